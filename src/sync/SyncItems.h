#pragma once
// The item shape over two TQIROItemList-based lists: what every item kind shares (ids, times,
// the export test, trash deletions, stores), so that a kind adds only its equality test and its
// copy.
#include <QString>
#include <optional>
#include <unordered_set>
#include <vector>

#include "database/Data.h"
#include "foundation/Params.h"
#include "foundation/StatusFrm.h"
#include "model/core/QIROItem.h"
#include "model/core/ModelHelpers.h"
#include "model/core/QIROItemList.h"
#include "model/core/SyncInfo.h"
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

/// The access mask of Source, translated for Target's database, and its read-only status.
inline void CopyAccess(TSyncRun& Run, int SourceSide, TQIROItem& Source, TQIROItem& Target) {
  Target.SetAccess(Run.AccessFrom(SourceSide).Convert(Source.Access()));
}

/// The end of every item copy: Created and LastChanged as the source has them, and the
/// source's id for the internal-link step.
inline void CopyTimes(TSyncRun& Run, int SourceSide, TQIROItem& Source, TQIROItem& Target, bool NoteCopied = true) {
  Target.SetCreated(Source.Created());
  Target.SetLastChanged(Source.LastChanged());
  if (NoteCopied) Run.CopiedFrom(SourceSide).push_back(Source.idItem());
}

/// The partner of a reference of a SourceSide record through a pair list, 0 when unpaired.
inline int64_t Partner(const TSyncInfoList& Pairs, int SourceSide, int64_t ID) {
  return GetID(&Pairs, SourceSide == 1, ID);
}

/// Reads the records (of class T) named for examination whole, where they are light.
template <class T>
void ExamineRecords(const std::vector<TRec>& Recs) {
  std::vector<TQIROItem*> items;
  items.reserve(Recs.size());
  for (TRec r : Recs) items.push_back(static_cast<T*>(r));
  TQIROItemList::LoadContent(items);
}

/// The export test of a record; once its side is examined, a record still light (its row went
/// meanwhile, or it was not named) takes part in no copy: it has no content to give or keep.
inline bool Exportable(bool Examined, const TQIROItem& Item) {
  return Item.CanExport() && !(Examined && Item.Light() && !Item.Released());
}

/// The ids of the items of List that hold a private item: the ancestors of its private items
/// in a kind with parents, and the containers of private items (calendars, to-do lists, note
/// trees), read from their contents' rows.
inline std::unordered_set<int64_t> PrivateHolders(const TQIROItemList& List) {
  std::unordered_set<int64_t> ids;
  if (List.HasChildrenInList()) {
    for (int i = 0; i < List.Count(); ++i) {
      const TQIROItem* item = List.Get(i);
      if (item->CanExport()) continue;
      for (const TQIROItem* p = item->Parent(); p && ids.insert(p->idItem()).second; p = p->Parent()) {
      }
    }
  }
  const char* contents = nullptr;
  switch (List.ItemType()) {
    case itCalendar: contents = "select distinct Calendar from TaskEditView where Status=0 and ReadAccess=0"; break;
    case itToDoList: contents = "select distinct idList from ToDoEditView where Status=0 and ReadAccess=0"; break;
    case itNoteTree: contents = "select distinct idNoteTree from NoteEditView where Status=0 and ReadAccess=0"; break;
    default: break;
  }
  if (contents)
    for (int64_t id : ReadIDSet(*List.DB(), QLatin1String(contents))) ids.insert(id);
  return ids;
}

/// Whether a merge through Pairs of the records with these stamps (each side's ids and change
/// times) has nothing to do: every pair joins a record of each side, every record has exactly
/// one pair, no two records of a side share an id, and none changed since its pair was written.
/// Such a merge compares, copies, deletes and writes nothing, so a run asks this first, from
/// the stamps alone, and leaves the merge and the reading of its records out when the answer
/// is yes.
inline bool NothingToMerge(const TSyncInfoList& Pairs, const TItemStamps (&Stamps)[3]) {
  const auto n = static_cast<size_t>(Pairs.Count());
  if (Stamps[1].size() != n || Stamps[2].size() != n) return false;
  // Each side's positions by id: an open-addressing table (a power of two of size, at most
  // half full; an id and its position share a slot), as every pair looks up both of its ids.
  struct TSlot {
    int64_t ID;
    int64_t At;  // -1: an empty slot; else the position, -2 - the position once a pair named it
  };
  size_t size = 16;
  while (size < n * 2) size *= 2;
  const size_t mask = size - 1;
  const auto first = [mask](int64_t ID) {
    return static_cast<size_t>((static_cast<uint64_t>(ID) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  };
  std::vector<TSlot> table[3];
  for (int side : {1, 2}) {
    table[side].assign(size, TSlot{0, -1});
    for (size_t i = 0; i < n; ++i) {
      const int64_t id = Stamps[side][i].ID;
      size_t k = first(id);
      for (; table[side][k].At != -1; k = (k + 1) & mask)
        if (table[side][k].ID == id) return false;  // two records of one id
      table[side][k] = TSlot{id, static_cast<int64_t>(i)};
    }
  }
  // With as many pairs as records on each side, every record has exactly one pair when every
  // pair names a record of each side that no other pair named.
  const auto take = [&](int Side, int64_t ID, TDateTime PairTime) {
    for (size_t k = first(ID); table[Side][k].At != -1; k = (k + 1) & mask) {
      TSlot& s = table[Side][k];
      if (s.ID != ID) continue;
      if (s.At < 0) return false;
      const bool quiet = !(Stamps[Side][static_cast<size_t>(s.At)].LastChanged > PairTime);
      s.At = -2 - s.At;
      return quiet;
    }
    return false;
  };
  for (int k = 0; k < Pairs.Count(); ++k) {
    const TSyncInfo* p = Pairs[k];
    if (!take(1, p->idLocalRecord(), p->LastChanged()) || !take(2, p->idRecord(), p->LastChanged())) return false;
  }
  return true;
}

/// NothingToMerge of the stamps of two lists, read only where there are pairs: without any (a
/// first run) the records of either side are all to be copied, and lists without records give
/// a merge with nothing to do either way.
inline bool NothingToMerge(const TSyncInfoList& Pairs, const TQIROItemList& L1, const TQIROItemList& L2) {
  if (Pairs.Count() == 0) return false;
  const TItemStamps stamps[3] = {{}, L1.ReadStamps(), L2.ReadStamps()};
  return NothingToMerge(Pairs, stamps);
}

/// CommitWithPairs of the run's two databases.
inline void CommitWithPairs(TSyncRun& Run, TSyncInfoList& Pairs) { CommitWithPairs(Run.DB1, Run.DB2, Pairs); }

template <class L, class T>
class TItemKind : public TRecordKind<T> {
 public:
  using TRecordKind<T>::R;

  TItemKind(TSyncRun& Run, L& L1, L& L2, TSyncInfoList& Pairs) : FRun(Run), FPairs(Pairs) {
    FList[1] = &L1;
    FList[2] = &L2;
    // A copy reads the source's links to other items: read once which items have any.
    KnowOwners(TQIROItemList::TSideRows::NonTextLinks);
  }
  /// Both lists read once which of their items own rows of that sort (see TQIROItemList).
  void KnowOwners(TQIROItemList::TSideRows Rows) {
    FList[1]->KnowOwners(Rows);
    FList[2]->KnowOwners(Rows);
  }
  L& List(int Side) const { return *FList[Side]; }
  /// Takes the records from the lists as they are now.
  void Take() {
    for (int side : {1, 2}) {
      this->FRecs[side].clear();
      this->FRecs[side].reserve(static_cast<size_t>(FList[side]->Count()));
      for (int i = 0; i < FList[side]->Count(); ++i) this->FRecs[side].push_back(FList[side]->Get(i));
    }
  }
  /// The copies run inside a write transaction on both databases, opened once the dead pairs
  /// have been dropped (each drop commits on its own) and committed at the end of the kind.
  void UseTransactions() { FTransactions = true; }
  /// A copy's source gives back its content once copied (TQIROItem::ReleaseContent): for a
  /// kind whose later steps (Paired, Finish, what runs after the merge) read no content of a
  /// record that was a source.
  void ReleaseSources() { FReleaseSources = true; }
  /// The records the merge may compare or copy are read whole (the lists may be light).
  void Examine(int Side, const std::vector<TRec>& Recs) override {
    ExamineRecords<T>(Recs);
    FExamined[Side] = true;
    FNamed = FNamed || !Recs.empty();
    if (Side == 2 && FNamed) PrepareCopies();
    if (Side == 2 && FTransactions) {
      FRun.DB1.StartTransaction(1);
      FRun.DB2.StartTransaction(1);
    }
  }

  int64_t RecordID(int, TRec r) const override { return R(r)->idItem(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  bool CanExport(int Side, TRec r) const override { return Exportable(FExamined[Side], *R(r)); }
  /// A new item, or none where the connected user could not write it: the copy would leave it
  /// empty, and its pair would stand for a record that never got the source's values.
  TRec AddNew(int Side, TRec) override {
    L& l = List(Side);
    auto* item = l.AddNew();
    // A long random id is new to the database (a short one may meet a row by chance: its
    // store finds out).
    if (!IsShortIDType(l.ItemType())) item->MarkNew();
    if (!item->ReadOnly()) return item;
    l.Delete(l.Count() - 1);
    return nullptr;
  }
  /// Queued deletions go to trash. A child still joined by its pair to a live record stays
  /// where it is (the pair's copy moves it, as it moved on the other side), and whatever the
  /// list let go, children included, is gone for the rest of the merge.
  void DeleteQueued(int Side, const QString& IDs) override {
    std::unordered_set<int64_t> joined;
    for (int i = 0; i < FPairs.Count(); ++i) {
      const TSyncInfo* p = FPairs[i];
      if (p->PLocalRecord() && p->PRecord()) joined.insert(Side == 1 ? p->idLocalRecord() : p->idRecord());
    }
    L& l = List(Side);
    l.KeepChildren(std::move(joined));
    l.DeleteItems(IDs, true, false);
    l.KeepChildren({});
    std::unordered_set<TRec> left;
    left.reserve(static_cast<size_t>(l.Count()));
    for (int i = 0; i < l.Count(); ++i) left.insert(l.Get(i));
    for (T* r : this->FRecs[Side])
      if (!left.count(r)) FGone[Side].insert(r);
  }
  bool Gone(int Side, TRec r) const override { return !FGone[Side].empty() && FGone[Side].count(r) > 0; }
  /// A parent or a container of a private item (without IncludePrivate): its deletion would
  /// take the private item along (to trash with its parent, or erased with its container).
  bool KeptFromDeletion(int Side, TRec r) const override {
    if (IncludePrivate) return false;
    if (!FHolders[Side]) FHolders[Side] = PrivateHolders(List(Side));
    return !FHolders[Side]->empty() && FHolders[Side]->count(R(r)->idItem()) > 0;
  }
  void Copy(int SourceSide, TRec s, TRec t) override {
    if (R(t)->ReadOnly()) return;
    // A record with two pairs may meet a second copy after its first released it.
    for (T* r : {R(s), R(t)})
      if (r->Released()) TQIROItemList::LoadContent({r});
    CopyItem(SourceSide, *R(s), *R(t));
    if (FReleaseSources) R(s)->ReleaseContent();
  }
  /// The kind's copy; the target is not read-only.
  virtual void CopyItem(int SourceSide, T& Source, T& Target) = 0;
  /// Once both sides are examined, when the merge may compare or copy any record: what the
  /// kind reads for its copies (a run that finds nothing changed reads none of it).
  virtual void PrepareCopies() {}

  /// The stores of both lists and the pair rows go into one transaction on each database,
  /// committed together (CommitWithPairs). What the copies wrote on their way and the deletions
  /// (of records without pairs) are committed before: the stores read it back through the read
  /// transaction (a contact's date tasks that a copy adopted).
  void Finish(const QString& Delete1, const QString& Delete2) override {
    if (FTransactions) {
      FRun.DB1.CommitTransaction(1);
      FRun.DB2.CommitTransaction(1);
    }
    if (!Delete1.isEmpty()) List(1).DeleteItems(Delete1, true, false);
    if (!Delete2.isEmpty()) List(2).DeleteItems(Delete2, true, false);
    FRun.DB1.StartTransaction(1);
    FRun.DB2.StartTransaction(1);
    List(1).Store(true);
    List(2).Store(true);
    AfterStores();
    FPairs.Store(true, true);
    CommitWithPairs(FRun, FPairs);
  }
  /// What a kind writes once its records are stored, inside the transactions of the pair rows.
  virtual void AfterStores() {}

 protected:
  TSyncRun& FRun;
  TSyncInfoList& FPairs;
  L* FList[3] = {};
  bool FTransactions = false;
  bool FReleaseSources = false;
  bool FExamined[3] = {};
  bool FNamed = false;
  std::unordered_set<TRec> FGone[3];
  mutable std::optional<std::unordered_set<int64_t>> FHolders[3];
};

/// The item-shape merge of a kind: second database first to last, progress and cancel tests.
inline void ItemMerge(TSyncRun& Run, TMergeKind& Kind, TSyncInfoList& Pairs, bool SecondForward = true) {
  MergeKind(Kind, Pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Item, SecondForward, true});
}
