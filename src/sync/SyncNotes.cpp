// The notes family: note trees (pair kind 5), notes (6), note tabs (7) with their anchors (29)
// and the attachments of notes; the note icons are in SyncNotesIcons.cpp.
#include "sync/SyncNotes.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "model/core/LinkLists.h"
#include "model/core/ModelHelpers.h"
#include "model/notes/Notes.h"
#include "model/notes/NotesCommon.h"
#include "model/notes/StickyNotes.h"
#include "model/notes/TreeInfo.h"
#include "sync/SyncItems.h"

namespace {

/// A key part for a reference: the id itself on the first side, its partner on the second
/// ("?" when it has none, which matches nothing).
QString RefKey(const TSyncInfoList& Pairs, int Side, int64_t ID) {
  if (Side == 1 || ID == 0) return QString::number(ID);
  int64_t partner = 0;
  return Pairs.FindID(ID, partner, false) ? QString::number(partner) : QStringLiteral("?");
}

// --- containers --------------------------------------------------------------------------------

class TTreeKind : public TItemKind<TTreeInfoList, TTreeInfo> {
 public:
  TTreeKind(TSyncRun& Run, TTreeInfoList& L1, TTreeInfoList& L2, TSyncInfoList& Pairs)
      : TItemKind(Run, L1, L2, Pairs), FSettings(Run.Pairs(skThreadParams)) {}

  QString MatchKey(int, TRec r) const override { return R(r)->Subject(); }
  bool IsEqual(TRec a, TRec b) const override {
    const TTreeInfo* x = R(a);
    const TTreeInfo* y = R(b);
    if (x->Subject() != y->Subject()) return false;
    return (x->idAccount() == 1 && y->idAccount() == 1) || FSettings.FindIDs(x->idAccount(), y->idAccount());
  }
  void CopyItem(int S, TTreeInfo& Src, TTreeInfo& Dst) override {
    const int32_t ownAccount = Dst.idAccount();
    Dst.Assign(Src, false);
    // Account 1 is everybody's; another one only through its settings' pair.
    if (Src.idAccount() == 1)
      Dst.SetidAccount(1);
    else
      Dst.SetidAccount(static_cast<int32_t>(PartnerID(FSettings, Src.idAccount(), ownAccount)));
    CopyAccess(FRun, S, Src, Dst);
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    CopyTimes(FRun, S, Src, Dst, false);
  }

 private:
  TSyncInfoList& FSettings;
};

// --- notes -------------------------------------------------------------------------------------

/// The sticky-window settings of a note, as the source of a copy has them.
struct TStickyState {
  int64_t idNote;
  int8_t Sticky;
  TSmallRect Rect;
  int32_t Color;
  bool StOnTop;
};

class TNoteKind : public TItemKind<TNoteList, TNote> {
 public:
  TNoteKind(TSyncRun& Run, TNoteList& L1, TNoteList& L2, TSyncInfoList& Pairs, TSyncInfoList& TreePairs,
            const std::unordered_set<int32_t>* LiveTrees)
      : TItemKind(Run, L1, L2, Pairs), FTrees(TreePairs), FIcons(Run.Pairs(skNoteIcons)), FLiveTrees(LiveTrees) {}

  /// The sticky windows of both sides, read once instead of asking per copied note.
  void PrepareCopies() override {
    for (int side : {1, 2}) {
      FSticky[side] = std::make_unique<TStickyNoteList>(&FRun.DB(side));
      FSticky[side]->LoadAll();
      for (int i = 0; i < FSticky[side]->Count(); ++i)
        FStickyByID[side][FSticky[side]->Get(i)->idItem()] = FSticky[side]->Get(i);
    }
  }

  /// Title, tree and parent: the second side's tree and parent through their partners.
  QString MatchKey(int Side, TRec r) const override {
    const TNote* n = R(r);
    return n->Subject() + QChar(1) + RefKey(FTrees, Side, n->idTree()) + QChar(1) + RefKey(FPairs, Side, n->idParent());
  }
  bool IsEqual(TRec a, TRec b) const override {
    const TNote* x = R(a);
    const TNote* y = R(b);
    return x->Subject() == y->Subject() && FTrees.FindIDs(x->idTree(), y->idTree()) &&
           FPairs.FindIDs(x->idParent(), y->idParent());
  }

  void CopyItem(int S, TNote& Src, TNote& Dst) override {
    const int32_t ownTree = Dst.idTree();
    Dst.Assign(Src, false);
    // A tree without a live partner does not exist on this side (the database refuses a note
    // in it): the note keeps its own tree (a new note the default one).
    const auto tree = static_cast<int32_t>(Partner(FTrees, S, Src.idTree()));
    Dst.SetidTree(tree != 0 && FLiveTrees[3 - S].count(tree) ? tree : ownTree);
    Dst.SetidParent(Src.idParent() == 0 ? 0 : Partner(FPairs, S, Src.idParent()));
    CopyAccess(FRun, S, Src, Dst);
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    Dst.SetIconIndex(Src.IconIndex() == -1 ? -1 : static_cast<int32_t>(Partner(FIcons, S, Src.IconIndex())));
    CopyTimes(FRun, S, Src, Dst);
    CopySticky(S, Src, Dst);
  }

  /// A new pair holds its two notes, as the merge makes the loaded pairs of two present notes
  /// hold theirs.
  void Paired(TSyncInfo* p, TRec R1, TRec R2, int) override {
    p->SetPLocalRecord(R1);
    p->SetPRecord(R2);
  }
  /// Every pair that joins two notes of the run gives both notes the pair as Tag, so that the
  /// tabs find the partner note.
  void TagPairs() {
    for (int i = 0; i < FPairs.Count(); ++i) {
      TSyncInfo* p = FPairs[i];
      if (!p->PLocalRecord() || !p->PRecord()) continue;
      R(p->PLocalRecord())->Tag = reinterpret_cast<intptr_t>(p);
      R(p->PRecord())->Tag = reinterpret_cast<intptr_t>(p);
    }
  }

  /// Deletions, notes, sticky windows and pairs go into the transactions of the copies.
  void Finish(const QString& Delete1, const QString& Delete2) override {
    if (!Delete1.isEmpty()) List(1).DeleteItems(Delete1, true, true);
    if (!Delete2.isEmpty()) List(2).DeleteItems(Delete2, true, true);
    List(1).Store(true);
    List(2).Store(true);
    // After the notes: a new note's window needs its note row.
    for (int side : {1, 2})
      for (const TStickyState& s : FStickyOut[side]) {
        TStickyNote n(FSticky[side].get());
        n.SetidItem(s.idNote);
        n.SetSticky(s.Sticky);
        n.SetRect(s.Rect);
        n.SetColor(s.Color);
        n.SetStOnTop(s.StOnTop);
        if (const TNote* own = List(side).FindItem(s.idNote)) n.SetSelectedTab(own->SelectedTab());
        n.SetModified(false);
        n.SetUserDataModified(true);
        n.Store(true);
      }
    FPairs.Store(true, true);
    CommitWithPairs(FRun, FPairs);
  }

 private:
  /// A sticky window follows its note: when either note has one, the source's settings (when
  /// it has a window) are written for the target.
  void CopySticky(int S, TNote& Src, TNote& Dst) {
    const int T = 3 - S;
    auto src = FStickyByID[S].find(Src.idItem());
    if (src == FStickyByID[S].end()) return;  // no window of the source: nothing to write
    const TStickyNote* n = src->second;
    FStickyOut[T].push_back(TStickyState{Dst.idItem(), n->Sticky(), n->Rect(), n->Color(), n->StOnTop()});
  }

  TSyncInfoList& FTrees;
  TSyncInfoList& FIcons;
  const std::unordered_set<int32_t>* FLiveTrees;  // [1], [2]: the trees of each side after their merge
  std::unique_ptr<TStickyNoteList> FSticky[3];
  std::unordered_map<int64_t, TStickyNote*> FStickyByID[3];
  std::vector<TStickyState> FStickyOut[3];
};

// --- note tabs ---------------------------------------------------------------------------------

/// A tab of the run: its light row, its note and, once made, the tab. The merge asks every tab
/// for its id, change time and access only, which the row answers; the tabs (and their notes' tab
/// lists) are made for the notes of the tabs it compares, copies, adds or deletes.
struct TTabRec {
  TNoteTabRow Row;
  TNote* Note;
  TNoteTab* Tab = nullptr;
  /// Whether Row.Index holds the tab's order position: read only for the tabs of notes with
  /// several tabs (their order) and of notes whose tabs are made.
  bool IndexKnown = false;
  /// A tab added to a note that has no other tab and gets no other one in the run: once
  /// copied and stored it is freed with its note's tab list, Row keeping its id and time.
  bool Alone = false;
  /// A tab that meets no tab of the other side (no note paired with its note has tabs): the
  /// merge can only copy it, and its copy waits for the end of the merge (see CopyDeferred).
  bool Deferred = false;
  /// A new tab for a deferred copy: Row.idTab holds its id, and the tab is made with the copy.
  bool Placeholder = false;
  /// Copied from in the run: once every tab of its note is, the note's tabs are freed.
  bool Copied = false;
};

class TTabKind : public TRecordKind<TTabRec> {
 public:
  TTabKind(TSyncRun& Run, TNoteList& L1, TNoteList& L2, TSyncInfoList& Pairs, TSyncInfoList& NotePairs)
      : FRun(Run), FPairs(Pairs), FNotes(NotePairs), FAnchors(Run.Pairs(skAnchors)) {
    FList[1] = &L1;
    FList[2] = &L2;
    for (int side : {1, 2}) {
      TNoteList& l = *FList[side];
      std::vector<TNoteTabRow> rows;
      std::vector<int> first;
      l.ReadLightTabRows(l.SelectStr(), rows, first, false);
      // Fixed from here on: the merge holds pointers to the records.
      FTabs[side].reserve(rows.size());
      FRanges[side].reserve(static_cast<size_t>(l.Count()));
      for (int i = 0; i < l.Count(); ++i) {
        const auto from = static_cast<size_t>(first[static_cast<size_t>(i)]);
        const auto to = static_cast<size_t>(first[static_cast<size_t>(i) + 1]);
        FRanges[side].push_back(TRange{l[i], static_cast<uint32_t>(FTabs[side].size()),
                                        static_cast<uint32_t>(FTabs[side].size() + (to - from)), false});
        for (size_t k = from; k < to; ++k) FTabs[side].push_back(TTabRec{rows[k], l[i]});
      }
      // The tabs of a note in their order: the order positions of the notes with several tabs.
      std::vector<TRange*> several;
      for (TRange& r : FRanges[side])
        if (r.To - r.From > 1) several.push_back(&r);
      const TUserOrder order = ReadIndexes(side, several);
      // NULL positions first, as the engine orders them; the order read among equal ones.
      for (TRange* r : several)
        std::stable_sort(FTabs[side].begin() + static_cast<std::ptrdiff_t>(r->From),
                         FTabs[side].begin() + static_cast<std::ptrdiff_t>(r->To),
                         [&order](const TTabRec& a, const TTabRec& b) {
                           return order.Key(a.Row.idTab) < order.Key(b.Row.idTab);
                         });
      std::sort(FRanges[side].begin(), FRanges[side].end(),
                [](const TRange& a, const TRange& b) { return a.Note < b.Note; });
    }
    // The notes that the other side's tabs may be added to, once for each such tab.
    for (int side : {1, 2})
      for (const TRange& r : FRanges[side])
        if (TNote* partner = PartnerNote(r.Note, 3 - side))
          FTargets[3 - side].insert(FTargets[3 - side].end(), r.To - r.From, partner);
    for (int side : {1, 2}) std::sort(FTargets[side].begin(), FTargets[side].end());
    // The first database's tabs in list order; the second's notes first to last, the tabs of
    // each from last to first (the merge takes the second side forward).
    for (TTabRec& t : FTabs[1]) FRecs[1].push_back(&t);
    for (size_t i = 0; i < FTabs[2].size();) {
      size_t j = i;
      while (j < FTabs[2].size() && FTabs[2][j].Note == FTabs[2][i].Note) ++j;
      for (size_t k = j; k > i; --k) FRecs[2].push_back(&FTabs[2][k - 1]);
      i = j;
    }
  }

  int64_t RecordID(int, TRec r) const override { return R(r)->Tab ? R(r)->Tab->idItem() : R(r)->Row.idTab; }
  TDateTime LastChanged(int, TRec r) const override {
    return R(r)->Tab ? R(r)->Tab->LastChanged() : R(r)->Row.LastChanged;
  }
  /// A tab not made is light: once its side is examined it takes part in no copy, unless its
  /// copy is deferred (its row answers).
  bool CanExport(int Side, TRec r) const override {
    if (const TNoteTab* t = R(r)->Tab) return Exportable(FExamined[Side], *t);
    return (!FExamined[Side] || R(r)->Deferred) && (IncludePrivate || R(r)->Row.ReadAccess != 0);
  }
  QString MatchKey(int Side, TRec r) const override {
    return Subject(r) + QChar(1) + RefKey(FNotes, Side, R(r)->Note->idItem());
  }
  /// A tab not made (deferred) meets none.
  bool IsEqual(TRec a, TRec b) const override {
    return R(a)->Tab && R(b)->Tab && Subject(a) == Subject(b) &&
           FNotes.FindIDs(R(a)->Note->idItem(), R(b)->Note->idItem());
  }

  /// A new tab under the partner of the source's note; none when that note has no partner.
  /// For a deferred source, a placeholder with the new tab's id: the tab is made with the copy.
  TRec AddNew(int Side, TRec Source) override {
    TNote* partner = PartnerNote(R(Source)->Note, Side);
    if (!partner) return nullptr;
    TTabRec& made = FNew.emplace_back(TTabRec{TNoteTabRow{}, partner});
    made.IndexKnown = true;
    if (R(Source)->Deferred) {
      made.Row.idTab = CreateID(itNoteTab);
      made.Placeholder = true;
    } else {
      MakeNew(Side, made);
    }
    return &made;
  }

  /// Makes the tab of a new record of Side (a placeholder's with its id). Tabs made in the first
  /// database go first (the second's are taken from last to first, so they end in their own
  /// order), and that note's tabs are numbered anew.
  void MakeNew(int Side, TTabRec& Made) {
    TNote* partner = Made.Note;
    TNoteTabList& tabs = MakeTabs(Side, partner);
    TNoteTab* t = tabs.AddNew();
    if (Made.Placeholder) t->SetidItem(Made.Row.idTab);
    t->MarkNew();
    if (Side == 1) {
      std::vector<std::unique_ptr<TQIROItem>> others;
      auto made = tabs.Extract(tabs.Count() - 1);
      while (tabs.Count() > 0) others.push_back(tabs.Extract(0));
      tabs.Add(std::move(made));
      for (auto& o : others) tabs.Add(std::move(o));
      for (int i = 0; i < tabs.Count(); ++i) tabs[i]->SetIndex(i);
      FRenumbered.insert(partner);
    }
    // The only tab of its note in this run: nothing renumbers, deletes or compares it later.
    // A note the notes' merge copied has a range too, an empty one (its list was read after).
    const TRange* read = Range(Side, partner);
    Made.Tab = t;
    Made.Alone = (!read || read->To == read->From) && tabs.Count() == 1 && Targets(Side, partner) == 1;
    Made.Placeholder = false;
  }

  void Copy(int S, TRec s, TRec t) override {
    if (R(t)->Placeholder) {
      FDeferredCopies[S].push_back({R(s), R(t)});
      return;
    }
    // A record with two pairs may meet a second copy after its first freed its tab; a tab
    // whose row went is not copied from or over.
    for (const auto& [side, r] : {std::pair{S, s}, std::pair{3 - S, t}}) {
      if (!R(r)->Tab) MakeTabs(side, R(r)->Note);
      if (!R(r)->Tab) return;
      if (R(r)->Tab->Light()) TQIROItemList::LoadContent({R(r)->Tab});
      if (R(r)->Tab->Light()) return;
    }
    CopyTab(S, R(s), R(t));
  }

  /// Copies the made tab of Source (of S) over the made tab of Target; frees them once no
  /// later step needs them.
  void CopyTab(int S, TTabRec* Source, TTabRec* Target) {
    TNoteTab& src = *Source->Tab;
    TNoteTab& dst = *Target->Tab;
    if (dst.ReadOnly() && dst.IsStored()) return;
    // A tab that owns no anchor row has nothing to read.
    if (AnchorOwners(S).count(src.idItem())) src.Anchors().Load();
    dst.Assign(src, false);
    CopyAccess(FRun, S, src, dst);
    dst.SetStatusReadOnly(src.StatusReadOnly());
    CopyTimes(FRun, S, src, dst);
    // Anchors pair by position; the target's were made anew by the copy. A tab without an
    // anchor list has no anchors: none is made for it (a list per copied tab costs memory).
    TAnchorList* a1 = (S == 1 ? src : dst).AnchorsIfAny();
    TAnchorList* a2 = (S == 1 ? dst : src).AnchorsIfAny();
    if (a1 && a2)
      for (int i = 0; i < a1->Count() && i < a2->Count(); ++i)
        if (!FAnchors.FindIDs((*a1)[i]->idAnchor(), (*a2)[i]->idAnchor()))
          FAnchors.Add((*a2)[i]->idAnchor(), (*a1)[i]->idAnchor(), QString());
    // Stored at once into the open transaction, which a cancel commits (see Cancelled).
    dst.Store(true);
    // Neither tab is written again in this run: their texts need not stay in memory.
    src.ReleaseFormatedText();
    dst.ReleaseFormatedText();
    if (TTabRec* made = Target; made->Alone && !dst.Modified() && !dst.UserDataModified()) {
      // The merge asks it for its id at most.
      made->Row.idTab = dst.idItem();
      made->Row.LastChanged = dst.LastChanged();
      made->Tab = nullptr;
      made->Alone = false;
      FRenumbered.erase(made->Note);
      made->Note->ReleaseTabs();
    }
    // So are the source's note's tabs once each of them was copied, when the note gets no tab
    // in the run: a tab is made again from its row should the merge need it once more.
    TTabRec* from = Source;
    if (TRange* range = Range(S, from->Note); range && range->Made && Targets(S, from->Note) == 0) {
      from->Copied = true;
      bool done = true;
      for (size_t k = range->From; k < range->To && done; ++k) {
        const TTabRec& t = FTabs[S][k];
        done = t.Copied && t.Tab && !t.Tab->Modified() && !t.Tab->UserDataModified();
      }
      if (done) {
        for (size_t k = range->From; k < range->To; ++k) {
          FTabs[S][k].Tab = nullptr;
          FTabs[S][k].Deferred = false;
        }
        range->Made = false;
        from->Note->ReleaseTabs();
      }
    }
  }

  /// The tabs to compare are made and read whole, with the other tabs of their notes (light);
  /// a tab that can only be copied is read with its copy (CopyDeferred), so that the tabs in
  /// memory at once do not grow with the tabs copied. The copies run in a write transaction on
  /// both databases, opened after the dead pairs (each of their deletions commits on its own).
  void Examine(int Side, const std::vector<TRec>& Recs) override {
    std::vector<TTabRec*> recs, later;
    std::vector<TRange*> ranges;  // of the deferred tabs
    recs.reserve(Recs.size());
    if (!Recs.empty()) KnowMayMeet();
    for (TRec r : Recs) (MayMeet(Side, R(r)->Note) ? recs : later).push_back(R(r));
    MakeTabsOf(Side, recs);
    for (TTabRec* r : later) {
      // Made with a note of the tabs above: read with them.
      if (r->Tab) {
        recs.push_back(r);
        continue;
      }
      r->Deferred = true;
      if (TRange* range = Range(Side, r->Note)) ranges.push_back(range);
    }
    // Their order positions now, in one pass for many of them.
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    ReadIndexes(Side, ranges);
    std::vector<TRec> tabs;
    tabs.reserve(recs.size());
    for (TTabRec* r : recs)
      if (r->Tab) tabs.push_back(r->Tab);
    ExamineRecords<TNoteTab>(tabs);
    FExamined[Side] = true;
    if (Side != 2) return;
    FRun.DB1.StartTransaction(1);
    FRun.DB2.StartTransaction(1);
    FOpen = true;
  }
  /// A cancel keeps the tab copies made so far (without their pairs: a later run pairs them
  /// again by name), as if each had been committed on its own, without a commit per tab.
  void Cancelled() { Commit(); }

  /// Queued deletions erase the tabs, in one transaction per side.
  void DeleteQueued(int Side, const QString& IDs) override {
    TDB& db = FRun.DB(Side);
    db.StartTransaction(1);
    DeleteTabs(Side, IDs);
    db.CommitTransaction(1);
  }
  /// Erases the tabs of those ids inside the open transaction of Side.
  void DeleteTabs(int Side, const QString& IDs) {
    std::unordered_map<TNoteTabList*, QStringList> byList;
    std::vector<TNoteTabList*> order;
    std::vector<int64_t> ids;
    // The tabs by id, made for the first deletion of the side: most runs delete none.
    if (!FByIDMade[Side]) {
      for (TTabRec* r : FRecs[Side]) FByID[Side].emplace(RecordID(Side, r), r);
      FByIDMade[Side] = true;
    }
    const QStringList named = IDs.split(u',');
    std::vector<TTabRec*> recs;
    for (const QString& s : named)
      if (auto it = FByID[Side].find(s.toLongLong()); it != FByID[Side].end()) recs.push_back(it->second);
    MakeTabsOf(Side, recs);
    for (const QString& s : named) {
      auto it = FByID[Side].find(s.toLongLong());
      if (it == FByID[Side].end()) continue;
      TNoteTab* tab = it->second->Tab;
      if (!tab) continue;
      TNoteTabList* l = tab->TabList();
      if (!byList.count(l)) order.push_back(l);
      byList[l] << s;
      ids.push_back(it->first);
    }
    if (order.empty()) return;
    // The lists free the tabs: the merge must not hand them out again.
    for (int64_t id : ids) {
      TTabRec* r = FByID[Side][id];
      FGone[Side].insert(r);
      r->Tab = nullptr;
      FByID[Side].erase(id);
    }
    for (TNoteTabList* l : order) l->DeleteItems(byList[l].join(u','), false, true);
  }
  bool Gone(int Side, TRec r) const override { return !FGone[Side].empty() && FGone[Side].count(R(r)) > 0; }

  /// The copies, the deletions and the pair rows commit together (CommitWithPairs): neither a
  /// copied tab without its pair row nor a pair row of an erased tab is left by a failing write.
  void Finish(const QString& Delete1, const QString& Delete2) override {
    if (!FOpen) {
      FRun.DB1.StartTransaction(1);
      FRun.DB2.StartTransaction(1);
      FOpen = true;
    }
    CopyDeferred(1);
    CopyDeferred(2);
    // The order of tabs that a new first tab moved down.
    for (TNote* n : FRenumbered) n->Tabs().Store(true);
    if (!Delete1.isEmpty()) DeleteTabs(1, Delete1);
    if (!Delete2.isEmpty()) DeleteTabs(2, Delete2);
    FPairs.Store(true, true);
    CommitWithPairs(FRun, FPairs);
    FOpen = false;
  }

 private:
  /// A copy the merge asked for, carried out at its end.
  struct TDeferredCopy {
    TTabRec* Source;
    TTabRec* Target;
  };
  /// The tabs of a note of Side in a run, as far as the merge knows them (their order).
  struct TRange {
    TNote* Note;
    uint32_t From, To;  // into FTabs: a range per note of a side, kept small
    bool Made;
  };

  static QString Subject(TRec r) { return R(r)->Tab ? R(r)->Tab->Subject() : QString(); }

  void Commit() {
    if (!FOpen) return;
    FRun.DB1.CommitTransaction(1);
    FRun.DB2.CommitTransaction(1);
    FOpen = false;
  }

  /// The tab list of a note of Side, with a light tab for each of its rows, made on the first
  /// need; it asks the note list's owners of links to other items (one read per database).
  TNoteTabList& MakeTabs(int Side, TNote* Note) {
    TNoteTabList& tabs = Note->Tabs();
    TRange* range = Range(Side, Note);
    if (!range || range->Made) {
      tabs.ShareOwners(*FList[Side]);
      return tabs;
    }
    ReadIndexes(Side, {range});
    range->Made = true;
    tabs.Clear();
    for (size_t k = range->From; k < range->To; ++k) FTabs[Side][k].Tab = tabs.AddLightRow(FTabs[Side][k].Row);
    tabs.MarkLight();
    tabs.ShareOwners(*FList[Side]);
    return tabs;
  }

  /// The deferred copies from Side, in the order the merge asked for them: the sources read
  /// in one pass over the side's tabs for many of them (else by id), each copied as its row
  /// comes and freed, the new tabs of a note made together in that order. A copy whose source
  /// row went meanwhile is dropped with its new tab and pair.
  void CopyDeferred(int Side) {
    std::vector<TDeferredCopy>& copies = FDeferredCopies[Side];
    if (copies.empty()) return;
    const int target = 3 - Side;
    // (source id, copy) sorted by id; the copies by the new tab's note, each note's in order.
    std::vector<std::pair<int64_t, size_t>> byID;
    std::vector<size_t> byNote(copies.size());
    byID.reserve(copies.size());
    for (size_t i = 0; i < copies.size(); ++i) {
      byID.emplace_back(copies[i].Source->Row.idTab, i);
      byNote[i] = i;
    }
    std::sort(byID.begin(), byID.end());
    const auto noteOf = [&copies](size_t i) { return copies[i].Target->Note; };
    std::stable_sort(byNote.begin(), byNote.end(), [&](size_t a, size_t b) { return noteOf(a) < noteOf(b); });
    std::vector<int64_t> ids;
    ids.reserve(byID.size());
    for (const auto& [id, i] : byID)
      if (ids.empty() || ids.back() != id) ids.push_back(id);
    std::vector<char> done(copies.size(), 0);
    size_t count = 0;
    // A cancel ends the copies here; the rest of the rows go by unread.
    bool cancelled = false;
    // A list of its own: the notes' lists are freed as their tabs are copied.
    const TNoteTabList reader(&FRun.DB(Side), copies.front().Source->Note);
    static_cast<const TQIROItemList&>(reader).ReadContentRows(ids, [&](TSQL& q) {
      if (cancelled) return;
      const int64_t id = q.Field(0).AsInt64();
      auto it = std::lower_bound(byID.begin(), byID.end(), std::pair<int64_t, size_t>{id, 0});
      for (; it != byID.end() && it->first == id; ++it) {
        if (done[it->second]) continue;
        TDeferredCopy& c = copies[it->second];
        if (c.Target->Placeholder) {
          const auto note = std::equal_range(byNote.begin(), byNote.end(), it->second,
                                             [&](size_t a, size_t b) { return noteOf(a) < noteOf(b); });
          for (auto k = note.first; k != note.second; ++k)
            if (TTabRec* t = copies[*k].Target; t->Placeholder) MakeNew(target, *t);
        }
        if (!c.Source->Tab) MakeTabs(Side, c.Source->Note);
        c.Source->Deferred = false;
        if (TNoteTab* src = c.Source->Tab; src && src->Light()) TQIROItemList::LoadContentFromRow(*src, q);
        done[it->second] = 1;
        if (c.Source->Tab && !c.Source->Tab->Light()) CopyTab(Side, c.Source, c.Target);
        StatusProgress(static_cast<int>(++count), static_cast<int>(copies.size()));
        cancelled = StatusCancel();
      }
    });
    // A cancel keeps the copies made (see Cancelled) and stores no pair.
    if (cancelled) throw ESyncCancelled();
    for (size_t i = 0; i < copies.size(); ++i)
      if (!done[i]) DropCopy(Side, copies[i]);
    copies.clear();
  }

  /// A deferred copy whose source row went: its new tab (when made with another of its note)
  /// and its pair go too.
  void DropCopy(int Side, const TDeferredCopy& Copy) {
    TTabRec* t = Copy.Target;
    const int64_t id = RecordID(3 - Side, t);
    if (TNoteTab* tab = t->Tab) {
      TNoteTabList& tabs = *tab->TabList();
      for (int i = 0; i < tabs.Count(); ++i)
        if (tabs[i] == tab) {
          tabs.Extract(i);
          break;
        }
      t->Tab = nullptr;
    }
    t->Placeholder = false;
    // Added in this run, not stored yet (and a transaction of its own would end the run's).
    if (const int at = FPairs.IndexOfSyncInfo(id, Side == 2); at >= 0) FPairs.DeleteFromList(at);
  }

  /// The notes of each side under a pair whose other note has tabs: only their tabs can meet an
  /// equal tab of the other side. Made for the first tabs examined (most runs examine none).
  void KnowMayMeet() {
    if (FMayMeetKnown) return;
    FMayMeetKnown = true;
    std::vector<int64_t> withTabs[3];
    for (int side : {1, 2}) {
      for (const TRange& r : FRanges[side])
        if (r.To > r.From) withTabs[side].push_back(r.Note->idItem());
      std::sort(withTabs[side].begin(), withTabs[side].end());
    }
    const auto has = [](const std::vector<int64_t>& v, int64_t id) { return std::binary_search(v.begin(), v.end(), id); };
    for (int k = 0; k < FNotes.Count(); ++k) {
      const TSyncInfo* p = FNotes[k];
      if (has(withTabs[2], p->idRecord())) FMayMeet[1].push_back(p->idLocalRecord());
      if (has(withTabs[1], p->idLocalRecord())) FMayMeet[2].push_back(p->idRecord());
    }
    for (int side : {1, 2}) std::sort(FMayMeet[side].begin(), FMayMeet[side].end());
  }
  bool MayMeet(int Side, const TNote* Note) const {
    return std::binary_search(FMayMeet[Side].begin(), FMayMeet[Side].end(), Note->idItem());
  }

  /// How many tabs of the other side have their note paired with this note of Side.
  size_t Targets(int Side, const TNote* Note) const {
    const auto r = std::equal_range(FTargets[Side].begin(), FTargets[Side].end(), Note);
    return static_cast<size_t>(r.second - r.first);
  }

  /// The range of a note of Side; nullptr for a note without tabs read.
  TRange* Range(int Side, const TNote* Note) {
    std::vector<TRange>& ranges = FRanges[Side];
    auto it = std::lower_bound(ranges.begin(), ranges.end(), Note,
                               [](const TRange& r, const TNote* n) { return r.Note < n; });
    return it == ranges.end() || it->Note != Note ? nullptr : &*it;
  }

  /// The order positions of the tabs of these notes of Side where not known yet, read in
  /// batches of ids (for a good part of all tabs in one pass); the positions read.
  TUserOrder ReadIndexes(int Side, const std::vector<TRange*>& Ranges) {
    std::vector<int64_t> ids;
    for (const TRange* r : Ranges)
      for (size_t k = r->From; k < r->To; ++k)
        if (!FTabs[Side][k].IndexKnown) ids.push_back(FTabs[Side][k].Row.idTab);
    TUserOrder order;
    if (ids.empty()) return order;
    order.ReadIDs(FRun.DB(Side), QStringLiteral("select idNoteTab,TabIndex from NoteTabUserDataView"),
                  QStringLiteral("idNoteTab"), ids, FTabs[Side].size());
    for (const TRange* r : Ranges)
      for (size_t k = r->From; k < r->To; ++k) {
        TTabRec& t = FTabs[Side][k];
        if (t.IndexKnown) continue;
        t.Row.Index = order.Index(t.Row.idTab);
        t.IndexKnown = true;
      }
    return order;
  }

  /// Makes the tabs of the notes of these records of Side, the order positions read for all
  /// together.
  void MakeTabsOf(int Side, const std::vector<TTabRec*>& Recs) {
    std::vector<TRange*> ranges;
    for (const TTabRec* t : Recs)
      if (TRange* r = Range(Side, t->Note); r && !r->Made) ranges.push_back(r);
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    ReadIndexes(Side, ranges);
    for (const TTabRec* t : Recs) MakeTabs(Side, t->Note);
  }

  /// The ids of a side's tabs that have anchors, read on the first copy from that side.
  const std::unordered_set<int64_t>& AnchorOwners(int Side) {
    if (!FAnchorOwnersRead[Side]) {
      FAnchorOwners[Side] = ReadIDSet(FRun.DB(Side), QStringLiteral("select distinct idParent from AnchorFullView"));
      FAnchorOwnersRead[Side] = true;
    }
    return FAnchorOwners[Side];
  }

  /// The partner (on Side) of a note of the other side, through the pair in its Tag.
  TNote* PartnerNote(TNote* Note, int Side) const {
    if (!Note || Note->Tag == 0) return nullptr;
    auto* p = reinterpret_cast<TSyncInfo*>(Note->Tag);
    return static_cast<TNote*>(Side == 1 ? p->PLocalRecord() : p->PRecord());
  }

  TSyncRun& FRun;
  TSyncInfoList& FPairs;
  TSyncInfoList& FNotes;
  TSyncInfoList& FAnchors;
  std::vector<TTabRec> FTabs[3];    // the tabs read, by note in list order
  std::vector<TRange> FRanges[3];   // by note address
  std::deque<TTabRec> FNew;         // the tabs the merge added
  std::vector<TNote*> FTargets[3];  // sorted: the partner of the note of each tab of the other side
  std::vector<int64_t> FMayMeet[3];  // sorted: the ids of the notes whose tabs may meet an equal tab
  bool FMayMeetKnown = false;
  std::vector<TDeferredCopy> FDeferredCopies[3];  // by source side
  std::unordered_set<int64_t> FAnchorOwners[3];
  bool FAnchorOwnersRead[3] = {};
  TNoteList* FList[3] = {};
  std::unordered_set<TNote*> FRenumbered;
  std::unordered_map<int64_t, TTabRec*> FByID[3];
  bool FByIDMade[3] = {};
  std::unordered_set<const TTabRec*> FGone[3];
  bool FExamined[3] = {};
  bool FOpen = false;
};

void AutoSyncNoteTabs(TSyncRun& Run, TNoteList& L1, TNoteList& L2, TSyncInfoList& NotePairs) {
  TSyncInfoList& pairs = Run.Pairs(skNoteTabs);
  StatusNextStep();
  TTabKind kind(Run, L1, L2, pairs, NotePairs);
  try {
    ItemMerge(Run, kind, pairs);
  } catch (const ESyncCancelled&) {
    kind.Cancelled();
    throw;
  }
}

/// The anchors' pairs: those whose anchor went on either side go, and the anchors of paired
/// tabs that have none pair by position.
void SyncAnchors(TSyncRun& Run) {
  // Anchor pairs whose anchor went on either side.
  TSyncInfoList& anchors = Run.Pairs(skAnchors);
  TAnchorList live1(&Run.DB1, 0), live2(&Run.DB2, 0);
  live1.LoadAll();
  live2.LoadAll();
  std::unordered_set<int32_t> ids1, ids2;
  for (int i = 0; i < live1.Count(); ++i) ids1.insert(live1[i]->idAnchor());
  for (int i = 0; i < live2.Count(); ++i) ids2.insert(live2[i]->idAnchor());
  for (int k = anchors.Count() - 1; k >= 0; --k) {
    TSyncInfo* p = anchors[k];
    if (!ids1.count(static_cast<int32_t>(p->idLocalRecord())) || !ids2.count(static_cast<int32_t>(p->idRecord())))
      anchors.Delete(k, false);
  }
  // The anchors of paired tabs that are still without pairs (tabs paired by the equality test,
  // as after a run stopped before writing its pairs) pair by position where their names agree.
  std::unordered_set<int32_t> paired1, paired2;
  for (int k = 0; k < anchors.Count(); ++k) {
    paired1.insert(static_cast<int32_t>(anchors[k]->idLocalRecord()));
    paired2.insert(static_cast<int32_t>(anchors[k]->idRecord()));
  }
  std::unordered_map<int64_t, std::vector<const TAnchor*>> byTab1, byTab2;
  for (int i = 0; i < live1.Count(); ++i) byTab1[live1[i]->idParent].push_back(live1[i]);
  for (int i = 0; i < live2.Count(); ++i) byTab2[live2[i]->idParent].push_back(live2[i]);
  TSyncInfoList& tabPairs = Run.Pairs(skNoteTabs);
  for (int k = 0; k < tabPairs.Count(); ++k) {
    const auto t1 = byTab1.find(tabPairs[k]->idLocalRecord());
    const auto t2 = byTab2.find(tabPairs[k]->idRecord());
    if (t1 == byTab1.end() || t2 == byTab2.end()) continue;
    for (size_t i = 0; i < t1->second.size() && i < t2->second.size(); ++i) {
      const TAnchor* a1 = t1->second[i];
      const TAnchor* a2 = t2->second[i];
      if (paired1.count(a1->idAnchor()) || paired2.count(a2->idAnchor()) || a1->Name() != a2->Name()) continue;
      anchors.Add(a2->idAnchor(), a1->idAnchor(), QString());
      paired1.insert(a1->idAnchor());
      paired2.insert(a2->idAnchor());
    }
  }
  anchors.Store(false, false);
}

/// Rows and First (see TNoteList::ReadLightTabRows) read for the notes in the order Before, put
/// in the list's order now: the rows of each note move with it.
void MoveTabRows(const TNoteList& L, const std::vector<const TNote*>& Before, std::vector<TNoteTabRow>& Rows,
                 std::vector<int>& First) {
  bool same = true;
  for (int i = 0; i < L.Count() && same; ++i) same = Before[static_cast<size_t>(i)] == L[i];
  if (same) return;
  std::vector<std::pair<const TNote*, int>> at;  // (note, position before), sorted
  at.reserve(Before.size());
  for (size_t i = 0; i < Before.size(); ++i) at.emplace_back(Before[i], static_cast<int>(i));
  std::sort(at.begin(), at.end());
  std::vector<TNoteTabRow> moved;
  moved.reserve(Rows.size());
  std::vector<int> movedFirst(static_cast<size_t>(L.Count()) + 1, 0);
  for (int i = 0; i < L.Count(); ++i) {
    const auto it = std::lower_bound(at.begin(), at.end(), std::pair<const TNote*, int>(L[i], -1));
    const auto from = static_cast<std::ptrdiff_t>(First[static_cast<size_t>(it->second)]);
    const auto to = static_cast<std::ptrdiff_t>(First[static_cast<size_t>(it->second) + 1]);
    moved.insert(moved.end(), Rows.begin() + from, Rows.begin() + to);
    movedFirst[static_cast<size_t>(i) + 1] = static_cast<int>(moved.size());
  }
  Rows = std::move(moved);
  First = std::move(movedFirst);
}

/// Whether neither the notes' merge nor the tabs' has anything to do (NothingToMerge of both),
/// asked from the ids and times of the notes and of their tabs alone.
bool NotesQuiet(TSyncRun& Run, const TNoteList& L1, const TNoteList& L2, const TSyncInfoList& NotePairs) {
  TItemStamps notes[3] = {{}, L1.ReadStamps(), L2.ReadStamps()};
  if (!NothingToMerge(NotePairs, notes)) return false;
  TItemStamps tabs[3] = {{}, L1.ReadTabStamps(notes[1]), L2.ReadTabStamps(notes[2])};
  return NothingToMerge(Run.Pairs(skNoteTabs), tabs);
}

/// Completes the notes of both lists (read by LoadLightStamps) and puts them in their list order
/// (by level, and among notes of one level by their per-user order) when a merge of the notes
/// or of their tabs may have anything to do. When neither has, neither merge asks a note for
/// more than its stamps, and the order of the records matters to neither. The tab rows read to
/// find that out are kept for the tab merge.
void OrderNotes(TSyncRun& Run, TNoteList& L1, TNoteList& L2, TSyncInfoList& NotePairs) {
  TNoteList* lists[3] = {nullptr, &L1, &L2};
  TItemStamps stamps[3];
  for (int side : {1, 2}) {
    const TNoteList& l = *lists[side];
    stamps[side].reserve(static_cast<size_t>(l.Count()));
    for (int i = 0; i < l.Count(); ++i) stamps[side].push_back(TItemStamp{l[i]->idItem(), l[i]->LastChanged()});
  }
  if (!NothingToMerge(NotePairs, stamps)) {
    for (int side : {1, 2}) {
      lists[side]->ReadLightRest();
      lists[side]->ReadLightOrder();
      lists[side]->SortByLevel(false);
    }
    return;
  }
  // The tab merge's records: the tabs of the notes as it reads them.
  std::vector<TNoteTabRow> rows[3];
  std::vector<int> first[3];
  for (int side : {1, 2}) {
    TNoteList& l = *lists[side];
    l.ReadLightTabRows(l.SelectStr(), rows[side], first[side], false);
    stamps[side].clear();
    stamps[side].reserve(rows[side].size());
    for (const TNoteTabRow& r : rows[side]) stamps[side].push_back(TItemStamp{r.idTab, r.LastChanged});
  }
  const bool ordered = !NothingToMerge(Run.Pairs(skNoteTabs), stamps);
  for (int side : {1, 2}) {
    TNoteList& l = *lists[side];
    if (ordered) {
      std::vector<const TNote*> before;
      before.reserve(static_cast<size_t>(l.Count()));
      for (int i = 0; i < l.Count(); ++i) before.push_back(l[i]);
      l.ReadLightRest();
      l.ReadLightOrder();
      l.SortByLevel(false);
      MoveTabRows(l, before, rows[side], first[side]);
    }
    l.KeepLightTabRows(std::move(rows[side]), std::move(first[side]));
  }
}

}  // namespace

void AutoSyncTreeInfos(TSyncRun& Run, TTreeInfoList& L1, TTreeInfoList& L2, TSyncInfoList& Pairs) {
  L1.Load();
  L2.Load();
  TTreeKind kind(Run, L1, L2, Pairs);
  kind.Take();
  MergeKind(kind, Pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Item, true, false});
}

void AutoSyncNotes(TSyncRun& Run) {
  StatusText(GetLangStr(1031));
  StatusProgressCount(20);
  TSyncInfoList& notePairs = Run.Pairs(skNotes);
  auto treePairs = GetSyncInfo(skNoteTrees, Run.DB1, Run.DB2, Run.SyncType);
  std::unordered_set<int32_t> liveTrees[3];
  {
    TNoteTreeInfoList t1(&Run.DB1), t2(&Run.DB2);
    AutoSyncTreeInfos(Run, t1, t2, *treePairs);
    for (TTreeInfoList* l : {static_cast<TTreeInfoList*>(&t1), static_cast<TTreeInfoList*>(&t2)})
      for (int i = 0; i < l->Count(); ++i) liveTrees[l == &t1 ? 1 : 2].insert(l->Get(i)->idTree());
  }
  {
    TNoteList l1(&Run.DB1, false), l2(&Run.DB2, false);
    StatusNextStep();
    // Ids and times first: when neither merge has anything to do they are all the run reads.
    const bool quiet = notePairs.Count() > 0 && NotesQuiet(Run, l1, l2, notePairs);
    if (!quiet) {
      // Light: the merge reads whole only the notes it compares or copies. Without pairs (a
      // first run) it reads nearly every note whole: they are read whole at once, in one pass a
      // side.
      if (notePairs.Count() == 0) {
        for (TNoteList* l : {&l1, &l2}) {
          l->LoadAll();
          l->SortByLevel(false);
        }
      } else {
        l1.LoadLightStamps();
        l2.LoadLightStamps();
        OrderNotes(Run, l1, l2, notePairs);
      }
    }
    StatusNextStep();
    if (!quiet) {
      TNoteKind kind(Run, l1, l2, notePairs, *treePairs, liveTrees);
      kind.Take();
      kind.UseTransactions();
      ItemMerge(Run, kind, notePairs);
      kind.TagPairs();
    }
    StatusNextStep();
    if (!quiet) AutoSyncNoteTabs(Run, l1, l2, notePairs);
    SyncAnchors(Run);
    // The notes go with their lists.
    for (int i = 0; i < notePairs.Count(); ++i) {
      notePairs[i]->SetPLocalRecord(nullptr);
      notePairs[i]->SetPRecord(nullptr);
    }
  }
  AutoSyncAttachments(Run, itNote, notePairs, &Run.Pairs(skNoteTabs));
}
