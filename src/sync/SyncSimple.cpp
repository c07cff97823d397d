// The configuration kinds merged in the record shape: users, categories, background-sync
// settings, accounts, templates and PGP keys.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/Data.h"
#include "database/Users.h"
#include "mail/config/PGPKeys.h"
#include "model/config/Accounts.h"
#include "model/config/Categories.h"
#include "model/config/Templates.h"
#include "model/config/ThreadParams.h"
#include "model/config/Users.h"
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

namespace {

/// Stores both lists and the pairs, committed together (CommitWithPairs).
template <class L>
void StoreBoth(L& L1, L& L2, TSyncInfoList& Pairs) {
  // Both transactions are open before the first write, and the pairs are written after the records
  // they refer to. CommitWithPairs then ends the work on both databases and the pairs in one step.
  L1.DB()->StartTransaction(1);
  L2.DB()->StartTransaction(1);
  L1.Store(true);
  L2.Store(true);
  Pairs.Store(true, true);
  CommitWithPairs(*L1.DB(), *L2.DB(), Pairs);
}

// --- users -----------------------------------------------------------------------------------

class TUserKind : public TRecordKind<TUser> {
 public:
  // The user lists belong to the run and must be loaded before this constructor, which only
  // collects their records. The other kinds here own their lists and load them themselves.
  TUserKind(TSyncRun& Run, TSyncInfoList& Pairs) : FRun(Run), FPairs(Pairs) {
    for (int side : {1, 2}) {
      TUserList& l = List(side);
      for (int i = 0; i < l.Count(); ++i) FRecs[side].push_back(l[i]);
    }
  }
  TUserList& List(int Side) const { return Side == 1 ? *FRun.Users1 : *FRun.Users2; }
  /// Only the administrator can write users; the other side's list stays as it was, and making
  /// users there in memory alone would leave pairs without an id behind.
  bool Admin(int Side) const { return FRun.DB(Side).UserID() == 1; }

  int64_t RecordID(int, TRec r) const override { return R(r)->idUser(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override { return R(r)->Name(); }
  bool IsEqual(TRec a, TRec b) const override { return R(a)->Name() == R(b)->Name(); }
  // Runs for new and existing users alike, so everything a new user is to have, its name included,
  // must be set here. Finish later finds a new user by that name.
  void Copy(int, TRec s, TRec t) override {
    TUser* src = R(s);
    TUser* dst = R(t);
    // The source's mask is only tested for being zero; its bits are not carried over. With a
    // source mask of 4 and a target read mask of 8 the target gets 8, and with a source mask of 0
    // it gets 0.
    dst->SetWriteAccessMask(src->WriteAccessMask() != 0 ? dst->ReadAccessMask() : 0);
    dst->SetName(src->Name());
    dst->SetEditCategory(src->EditCategory());
    dst->SetEditContField(src->EditContField());
    dst->SetEditNoteIcon(src->EditNoteIcon());
    dst->SetFullAccess(src->FullAccess());
    dst->SetActive(src->Active());
    dst->SetFullName(src->FullName());
  }
  /// A row whose name the engine reserves (made by another client) is no user here: it is
  /// neither copied nor granted anything, and the run goes on.
  TRec AddNew(int Side, TRec Source) override {
    // Returning null makes no user on this side. The name is checked against the database that
    // would receive the user, not the one it comes from.
    if (!Admin(Side) || IsReservedUserName(FRun.DB(Side), R(Source)->Name())) return nullptr;
    return List(Side).AddNew();
  }
  bool MayDelete(int Side) const override { return Admin(Side); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteUser(R(r)->idUser()); }
  void Paired(TSyncInfo* p, TRec, TRec, int NewSide) override {
    // The new user has no id until stored: the pair remembers which side to fill in.
    if (NewSide) p->SetHash(NewSide);
  }
  // Users are stored and loaded again first, so that the new ones have ids; only then can the
  // marked pairs be completed and stored. After the reload, users are looked up afresh by id or
  // name instead of through the records collected for the merge.
  void Finish(const QString&, const QString&) override {
    bool any = false;
    for (int side : {1, 2}) {
      // A side without administrator rights is neither stored nor reloaded. If this holds for both
      // sides, the method returns before it touches the pairs.
      if (!Admin(side)) continue;
      List(side).Store();
      List(side).Load();
      any = true;
    }
    if (!any) return;
    TUserList& u1 = *FRun.Users1;
    TUserList& u2 = *FRun.Users2;
    for (int i = 0; i < FPairs.Count(); ++i) {
      TSyncInfo* p = FPairs[i];
      // Hash 1 means that the user was made in the first database: the pair knows only the second
      // side's id in idRecord. That id gives the name, and the name gives the new id. For example,
      // if idRecord 7 is "anna" and the first list now holds "anna" as 12, idLocalRecord becomes
      // 12.
      if (p->Hash() == 1) {
        const TUser* other = u2.FindUser(static_cast<int32_t>(p->idRecord()));
        const TUser* made = other ? u1.FindUser(other->Name()) : nullptr;
        // The mark is cleared even if the lookup fails, so it is not stored with the pair; the
        // missing id is then 0.
        p->SetHash(0);
        p->SetidLocalRecord(made ? made->idUser() : 0);
      } else if (p->Hash() == 2) {
        // The mirror case: the user was made in the second database, so the known id is
        // idLocalRecord and the one to fill in is idRecord.
        const TUser* other = u1.FindUser(static_cast<int32_t>(p->idLocalRecord()));
        const TUser* made = other ? u2.FindUser(other->Name()) : nullptr;
        p->SetHash(0);
        p->SetidRecord(made ? made->idUser() : 0);
      }
    }
    FPairs.Store(true, false);
  }

 private:
  TSyncRun& FRun;
  TSyncInfoList& FPairs;
};

// --- categories ------------------------------------------------------------------------------

class TCategoryKind : public TRecordKind<TCategory> {
 public:
  // FList holds the addresses of this object's own lists, so the object must stay where it was
  // built. Slot 0 is empty, which lets a side number of 1 or 2 serve as the index.
  TCategoryKind(TDB& DB1, TDB& DB2, TSyncInfoList& Pairs) : FL1(&DB1), FL2(&DB2), FPairs(Pairs), FList{nullptr, &FL1, &FL2} {
    for (int side : {1, 2}) {
      TCategoryList& l = List(side);
      // Only categories of the type ctCategory are loaded, so other types take no part in the
      // merge.
      l.Load(TCategoryTypes{ctCategory});
      for (int i = 0; i < l.Count(); ++i) FRecs[side].push_back(l[i]);
    }
  }
  TCategoryList& List(int Side) { return Side == 1 ? FL1 : FL2; }

  int64_t RecordID(int, TRec r) const override { return R(r)->idCategory(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override {
    const TCategory* c = R(r);
    // Ids below 100 are matched by number and the rest by name, in step with IsEqual. The prefixes
    // keep the two groups apart: id 5 gives "#5", while a category with id 120 that is named "#5"
    // gives "N#5".
    return c->idCategory() < 100 ? QStringLiteral("#%1").arg(c->idCategory()) : u'N' + c->Name();
  }
  bool IsEqual(TRec a, TRec b) const override {
    const TCategory* x = R(a);
    const TCategory* y = R(b);
    // Two categories below 100 pair by id even if their names differ. One below 100 never pairs
    // with one from 100 up, even if the names are the same.
    if (x->idCategory() < 100 && y->idCategory() < 100) return x->idCategory() == y->idCategory();
    return x->idCategory() >= 100 && y->idCategory() >= 100 && x->Name() == y->Name();
  }
  void Copy(int SourceSide, TRec s, TRec t) override {
    TCategory* dst = R(t);
    // Leaving here also records no position, so Place has nothing to move on a side that may not
    // be edited.
    if (!dst->List()->CanEdit()) return;
    const TCategory* src = R(s);
    dst->SetName(src->Name());
    dst->SetColor(src->Color());
    // The position is given once every copy is made: in a swap or a move each copy finds its
    // place held by a category whose own copy comes later.
    FPlaces[3 - SourceSide].push_back({dst, src->Index()});
    dst->SetLastChanged(src->LastChanged());
  }
  /// Without the right to edit categories a side gets none: a category made in memory only
  /// would leave a pair behind whose missing record a later run takes for a deletion.
  TRec AddNew(int Side, TRec) override { return List(Side).CanEdit() ? List(Side).AddNew() : nullptr; }
  // Goes through FList because List has no const form in this class.
  bool MayDelete(int Side) const override { return FList[Side]->CanEdit(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteCategory(R(r)->idCategory(), false); }
  // The positions must be settled before storing. Place works on one side at a time and returns at
  // once for a side that received no copies.
  void Finish(const QString&, const QString&) override {
    Place(1);
    Place(2);
    StoreBoth(FL1, FL2, FPairs);
  }

 private:
  /// Each copy of a side takes its source's position; a category that holds it moves to the
  /// place the copy leaves, so that the order is the source's and no two share a position
  /// (which loading would put apart and stamp as changed). The category moved keeps its
  /// LastChanged: it was not changed, only made room for; a copy keeps its source's.
  void Place(int Side) {
    if (FPlaces[Side].empty()) return;
    TCategoryList& l = List(Side);
    // Maps each position to the categories that hold it now. It is a list for each position
    // because two categories can share one, at least until all copies are placed.
    std::unordered_map<int32_t, std::vector<TCategory*>> at;
    for (int i = 0; i < l.Count(); ++i) at[l[i]->Index()].push_back(l[i]);
    // Keeps the map in step with the indexes. The category must be in the bucket of its current
    // index, since erase relies on finding it, so no index may change in this method except
    // through here. The time is read before SetIndex and put back after it.
    const auto move = [&at](TCategory* c, int32_t To) {
      std::vector<TCategory*>& from = at[c->Index()];
      from.erase(std::find(from.begin(), from.end(), c));
      const TDateTime lastChanged = c->LastChanged();
      c->SetIndex(To);
      c->SetLastChanged(lastChanged);
      at[To].push_back(c);
    };
    // Example of a swap, with A at 1 wanting 2 and B at 2 wanting 1: A moves to 2 and B, the
    // holder, to 1. When B's turn comes it is already in place and is skipped.
    for (const auto& [c, want] : FPlaces[Side]) {
      // Read now and not when the copy was recorded, because an earlier turn of this loop may have
      // moved this category to make room.
      const int32_t own = c->Index();
      if (own == want) continue;
      const std::vector<TCategory*>& holders = at[want];
      TCategory* holder = nullptr;
      // Searched from the back, so the category that came to this position last is the one that
      // gives way. The search must finish before the move below, which adds the copy itself to
      // this bucket.
      for (auto it = holders.rbegin(); it != holders.rend() && !holder; ++it)
        if (*it != c) holder = *it;
      move(c, want);
      // Only one holder moves, into the place that has just become free. If nobody held the wanted
      // position, the old one simply stays empty.
      if (holder) move(holder, own);
    }
  }

  TCategoryList FL1, FL2;
  TSyncInfoList& FPairs;
  // Indexed by side like FRecs, with slot 0 unused; Copy fills it and Place reads it.
  TCategoryList* FList[3];
  /// The categories copied to a side, each with the position of its source.
  std::vector<std::pair<TCategory*, int32_t>> FPlaces[3];
};

// --- background-synchronization settings -----------------------------------------------------

class TThreadParamKind : public TRecordKind<TThreadParam> {
 public:
  // Settings left out of FRecs are unknown to the merge, so they are neither paired, copied nor
  // deleted, though they remain in the loaded list.
  TThreadParamKind(TDB& DB1, TDB& DB2, TSyncInfoList& Pairs) : FL1(&DB1), FL2(&DB2), FPairs(Pairs) {
    for (int side : {1, 2}) {
      TThreadParamList& l = List(side);
      l.LoadAll();
      // The server's own settings belong to each database alone.
      for (int i = 0; i < l.Count(); ++i)
        if (l[i]->SyncType() != stQIROServer) FRecs[side].push_back(l[i]);
    }
  }
  TThreadParamList& List(int Side) { return Side == 1 ? FL1 : FL2; }

  int64_t RecordID(int, TRec r) const override { return R(r)->idThreadParam(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override { return R(r)->Name(); }
  bool IsEqual(TRec a, TRec b) const override { return R(a)->Name() == R(b)->Name(); }
  void Copy(int, TRec s, TRec t) override {
    const TThreadParam* src = R(s);
    TThreadParam* dst = R(t);
    dst->SetSyncType(src->SyncType());
    dst->SetName(src->Name());
    dst->SetURL(src->URL());
    dst->SetItemTypes(src->StoredItemTypes());
    dst->SetLogin(src->Login());
    dst->SetPassword(src->Password());
    // The parameters are compared as one joined text, and the target's are set only when they
    // differ.
    if (dst->Params().JoinedText() != src->Params().JoinedText()) dst->Params().SetText(src->Params().JoinedText());
    dst->SetRun(src->Run());
    dst->SetRunEvery(src->RunEvery());
    dst->SetDirection(src->Direction());
    dst->SetDeleteItems(src->DeleteItems());
  }
  TRec AddNew(int Side, TRec) override { return List(Side).AddNew(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteParam(R(r)->idThreadParam()); }
  // The settings and their pairs are committed together; the account merge uses the same kind of
  // pairs to match accounts.
  void Finish(const QString&, const QString&) override { StoreBoth(FL1, FL2, FPairs); }

 private:
  TThreadParamList FL1, FL2;
  TSyncInfoList& FPairs;
};

// --- accounts of tasks and calendars ----------------------------------------------------------

class TAccountKind : public TRecordKind<TAccount> {
 public:
  TAccountKind(TDB& DB1, TDB& DB2, TSyncInfoList& Pairs, const TSyncInfoList& Settings)
      : FL1(&DB1, itTask), FL2(&DB2, itTask), FPairs(Pairs), FSettings(Settings) {
    for (int side : {1, 2}) {
      TAccountList& l = List(side);
      l.Load();
      for (int i = 0; i < l.Count(); ++i) FRecs[side].push_back(l[i]);
    }
  }
  TAccountList& List(int Side) { return Side == 1 ? FL1 : FL2; }

  int64_t RecordID(int, TRec r) const override { return R(r)->idAccount(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  // Names play no part in pairing. Account 1 pairs with account 1, and accounts 7 and 12, for
  // example, pair only if the settings pairs hold these two ids together.
  bool IsEqual(TRec a, TRec b) const override {
    const int32_t x = R(a)->idAccount(), y = R(b)->idAccount();
    return (x == 1 && y == 1) || FSettings.FindIDs(x, y);
  }
  // Only the stored name, the position and the collapsed state are carried over. The id stays the
  // target's own, as it ties the account to its settings.
  void Copy(int, TRec s, TRec t) override {
    const TAccount* src = R(s);
    TAccount* dst = R(t);
    dst->SetName(src->StoredName());
    dst->SetIndex(src->Index());
    dst->SetCollapsed(src->Collapsed());
  }
  /// Accounts belong to the settings that made them: never made or deleted here.
  TRec AddNew(int, TRec) override { return nullptr; }
  // Together with AddNew returning null, this limits the merge to updating accounts that exist on
  // both sides.
  bool MayDelete(int) const override { return false; }
  void Finish(const QString&, const QString&) override {
    // The order of the accounts is stored by a call of its own after the accounts. The pairs come
    // last, and this kind does not use the joint commit of StoreBoth.
    FL1.Store(false);
    FL1.StoreIndex();
    FL2.Store(false);
    FL2.StoreIndex();
    FPairs.Store(true, false);
  }

 private:
  TAccountList FL1, FL2;
  TSyncInfoList& FPairs;
  const TSyncInfoList& FSettings;
};

// --- templates -------------------------------------------------------------------------------

class TTemplateKind : public TRecordKind<TTemplate> {
 public:
  TTemplateKind(TDB& DB1, TDB& DB2, TSyncInfoList& Pairs, const TSyncInfoList& Categories)
      : FL1(&DB1), FL2(&DB2), FPairs(Pairs), FCategories(Categories) {
    for (int side : {1, 2}) {
      TTemplateList& l = List(side);
      l.LoadAll();
      for (int i = 0; i < l.Count(); ++i) FRecs[side].push_back(l[i]);
    }
  }
  TTemplateList& List(int Side) { return Side == 1 ? FL1 : FL2; }

  int64_t RecordID(int, TRec r) const override { return R(r)->idTemplate(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  // The type is written in digits, so the first colon always ends it and a colon in the name
  // cannot confuse two keys. Type and name must both agree, as in IsEqual.
  QString MatchKey(int, TRec r) const override { return QString::number(R(r)->TemplateType()) + u':' + R(r)->Name(); }
  bool IsEqual(TRec a, TRec b) const override {
    return R(a)->TemplateType() == R(b)->TemplateType() && R(a)->Name() == R(b)->Name();
  }
  void Copy(int, TRec s, TRec t) override {
    const TTemplate* src = R(s);
    TTemplate* dst = R(t);
    dst->SetTemplateType(src->TemplateType());
    dst->SetName(src->Name());
    // Must come before the category is translated below, because the assigned text still names the
    // source's category id.
    if (dst->Text().Strings() != src->Text().Strings()) dst->Text().Assign(src->Text().Strings());
    dst->SetIndex(src->Index());
    dst->SetDefault(src->Default());
    // Templates of new to-dos and tasks name a category by its id.
    if ((src->TemplateType() == ttToDo || src->TemplateType() == ttTask) && dst->Text().IndexOfName(Cat) >= 0) {
      // The id is read from the source text, since the target may already hold a translated one.
      // If the source says 105 and PartnerID gives 212, the target's line becomes 212. A text that
      // is not a number reads as 0. A template without this line does not get one.
      const int64_t id = src->Text().Values(Cat).toLongLong();
      const QString partner = QString::number(PartnerID(FCategories, id, 0));
      if (dst->Text().Values(Cat) != partner) dst->Text().SetValues(Cat, partner);
    }
    // Set after all the other values, so that the time left on the copy is the source's.
    dst->SetLastChanged(src->LastChanged());
  }
  TRec AddNew(int Side, TRec) override { return List(Side).AddNew(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteTemplate(R(r)->idTemplate(), false); }
  void Finish(const QString&, const QString&) override { StoreBoth(FL1, FL2, FPairs); }

 private:
  // The name of the line in a template's text that holds the category id.
  inline static const QString Cat = QStringLiteral("Category");
  TTemplateList FL1, FL2;
  TSyncInfoList& FPairs;
  const TSyncInfoList& FCategories;
};

// --- PGP keys --------------------------------------------------------------------------------

class TPGPKeyKind : public TRecordKind<TPGPKey> {
 public:
  TPGPKeyKind(TDB& DB1, TDB& DB2, TSyncInfoList& Pairs) : FL1(&DB1), FL2(&DB2), FPairs(Pairs) {
    for (int side : {1, 2}) {
      TPGPKeyList& l = List(side);
      l.LoadAll();
      for (int i = 0; i < l.Count(); ++i) FRecs[side].push_back(l[i]);
    }
  }
  TPGPKeyList& List(int Side) { return Side == 1 ? FL1 : FL2; }

  int64_t RecordID(int, TRec r) const override { return R(r)->idKey(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override { return QString::number(R(r)->idKey()); }
  // A key has the same id in both databases, so the id alone decides and no table of other pairs
  // is needed.
  bool IsEqual(TRec a, TRec b) const override { return R(a)->idKey() == R(b)->idKey(); }
  void Copy(int, TRec s, TRec t) override {
    const TPGPKey* src = R(s);
    TPGPKey* dst = R(t);
    // Gives a newly made key the source's id; without it the two would not match by id in a later
    // run.
    dst->SetidKey(src->idKey());
    dst->SetPublicData(src->PublicData());
    dst->SetPrivateData(src->PrivateData());
    if (dst->Emails() != src->Emails()) dst->SetEmails(src->Emails());
    // Set outright, even if the setters above were given values that the key already held.
    dst->SetModified(true);
  }
  TRec AddNew(int Side, TRec) override { return List(Side).AddNew(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteKey(R(r)->idKey(), false); }
  void Finish(const QString&, const QString&) override { StoreBoth(FL1, FL2, FPairs); }

 private:
  TPGPKeyList FL1, FL2;
  TSyncInfoList& FPairs;
};

// The one place that sets the merge options for the kinds in this file. The kind must come with
// its records collected, which each constructor does; direction and the right to delete are the
// run's.
void RecordMerge(TSyncRun& Run, TMergeKind& Kind, TSyncInfoList& Pairs) {
  MergeKind(Kind, Pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, false, false});
}

}  // namespace

void AutoSyncUsers(TSyncRun& Run) {
  TSyncInfoList& pairs = Run.Pairs(skUsers);
  // Loaded before the kind is built, because its constructor reads these lists as they stand.
  Run.Users1->Load();
  Run.Users2->Load();
  TUserKind kind(Run, pairs);
  RecordMerge(Run, kind, pairs);
  // Built after the merge, when the lists have been reloaded and the pairs carry the ids of new
  // users.
  Run.BuildAccessMaps();
}

void AutoSyncCategories(TSyncRun& Run) {
  // These are the run's own pairs, not a local list, so the template merge can translate category
  // ids through them afterwards.
  TSyncInfoList& pairs = Run.Pairs(skCategories);
  TCategoryKind kind(Run.DB1, Run.DB2, pairs);
  RecordMerge(Run, kind, pairs);
}

void AutoSyncThreadParams(TSyncRun& Run) {
  TSyncInfoList& pairs = Run.Pairs(skThreadParams);
  TThreadParamKind kind(Run.DB1, Run.DB2, pairs);
  RecordMerge(Run, kind, pairs);
}

void AutoSyncAccounts(TSyncRun& Run) {
  // This list lives only for this call. It is declared before the kind, which holds a reference to
  // it, and so outlives it.
  auto pairs = GetSyncInfo(skAccounts, Run.DB1, Run.DB2, Run.SyncType);
  // Accounts match through the settings pairs, so the background-sync settings should be merged
  // earlier in the run for new settings to count.
  TAccountKind kind(Run.DB1, Run.DB2, *pairs, Run.Pairs(skThreadParams));
  RecordMerge(Run, kind, *pairs);
}

void AutoSyncTemplates(TSyncRun& Run) {
  auto pairs = GetSyncInfo(skTemplates, Run.DB1, Run.DB2, Run.SyncType);
  // The category pairs must be complete by now, as each copied to-do or task template may look up
  // its category in them.
  TTemplateKind kind(Run.DB1, Run.DB2, *pairs, Run.Pairs(skCategories));
  RecordMerge(Run, kind, *pairs);
}

// Needs no pairs but its own, so this merge does not depend on the order of the others in this
// file.
void AutoSyncPGPKeys(TSyncRun& Run) {
  auto pairs = GetSyncInfo(skPGPKeys, Run.DB1, Run.DB2, Run.SyncType);
  TPGPKeyKind kind(Run.DB1, Run.DB2, *pairs);
  RecordMerge(Run, kind, *pairs);
}
