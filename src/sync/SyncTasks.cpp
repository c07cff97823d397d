// The task family: calendars and tasks with their recurring series, the task view and the task
// attachments; the to-do family: to-do lists, to-do fields and to-dos, the to-do view and the
// to-do attachments. Calendars and to-do lists are both named containers of an account and
// merge alike.
#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/LangStr.h"
#include "model/config/Calendars.h"
#include "model/core/ModelHelpers.h"
#include "model/tasks/TaskFields.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"
#include "sync/SyncDateTasks.h"
#include "sync/SyncItems.h"
#include "sync/SyncNotes.h"

namespace {

/// Account 1 is everybody's; another account takes its partner through the settings pairs
/// (either orientation), else the target keeps its own.
int32_t AccountFor(TSyncRun& Run, int32_t Source, int32_t Own) {
  if (Source == 1) return 1;
  return static_cast<int32_t>(PartnerID(Run.Pairs(skThreadParams), Source, Own));
}

/// Two containers of accounts match when both belong to account 1 or their accounts are paired.
bool AccountsPaired(TSyncRun& Run, int32_t A, int32_t B) {
  return (A == 1 && B == 1) || Run.Pairs(skThreadParams).FindIDs(A, B);
}

/// The exact text of a time, for the keys under which equal records meet.
QString TimeKey(TDateTime T) { return QString::number(T.Value, 'g', 17); }

/// The records of both lists that the merge neither compares nor copies: each joined by its
/// only pair to a partner that has no other pair, neither changed since the pair was written,
/// and each alone in its list with its id. Quiet[Side][i] for the record at position i.
template <class L>
void FindQuiet(L& L1, L& L2, const TSyncInfoList& Pairs, std::vector<char> (&Quiet)[3]) {
  L* list[3] = {nullptr, &L1, &L2};
  // The position of each id in a side's list: an open-addressing table (a power of two of
  // size, at most half full), as every pair looks up both of its ids; -2 for an id that
  // several records share.
  struct TIndex {
    std::vector<int64_t> IDs;
    std::vector<int> At;  // -1: an empty slot
    size_t Mask = 0;
    size_t Slot(int64_t ID) const {
      return static_cast<size_t>((static_cast<uint64_t>(ID) * 0x9E3779B97F4A7C15ull) >> 32) & Mask;
    }
    explicit TIndex(const L& List) {
      size_t size = 16;
      while (size < static_cast<size_t>(List.Count()) * 2) size *= 2;
      IDs.assign(size, 0);
      At.assign(size, -1);
      Mask = size - 1;
      for (int i = 0; i < List.Count(); ++i) {
        const int64_t id = List[i]->idItem();
        size_t k = Slot(id);
        while (At[k] != -1 && IDs[k] != id) k = (k + 1) & Mask;
        At[k] = At[k] == -1 ? i : -2;
        IDs[k] = id;
      }
    }
    // The position of the one record of that id; -1 for none or several.
    int Find(int64_t ID) const {
      for (size_t k = Slot(ID); At[k] != -1; k = (k + 1) & Mask)
        if (IDs[k] == ID) return At[k] >= 0 ? At[k] : -1;
      return -1;
    }
  };
  // Each pair's record on either side (-1: none, or not one alone), and how many pairs name
  // each record.
  std::vector<int> at[3], named[3];
  for (int side : {1, 2}) {
    const TIndex index(*list[side]);
    at[side].resize(static_cast<size_t>(Pairs.Count()));
    named[side].assign(static_cast<size_t>(list[side]->Count()), 0);
    for (int k = 0; k < Pairs.Count(); ++k) {
      const int i = index.Find(side == 1 ? Pairs[k]->idLocalRecord() : Pairs[k]->idRecord());
      at[side][static_cast<size_t>(k)] = i;
      if (i >= 0) ++named[side][static_cast<size_t>(i)];
    }
  }
  for (int side : {1, 2}) Quiet[side].assign(static_cast<size_t>(list[side]->Count()), 0);
  for (int k = 0; k < Pairs.Count(); ++k) {
    const TSyncInfo* p = Pairs[k];
    const int a = at[1][static_cast<size_t>(k)];
    const int b = at[2][static_cast<size_t>(k)];
    if (a < 0 || b < 0 || named[1][static_cast<size_t>(a)] != 1 || named[2][static_cast<size_t>(b)] != 1 ||
        L1[a]->LastChanged() > p->LastChanged() || L2[b]->LastChanged() > p->LastChanged())
      continue;
    Quiet[1][static_cast<size_t>(a)] = 1;
    Quiet[2][static_cast<size_t>(b)] = 1;
  }
}

/// The records of a list that are not quiet (FindQuiet).
template <class L, class T>
std::vector<T*> NotQuiet(L& List, const std::vector<char>& Quiet) {
  std::vector<T*> out;
  for (int i = 0; i < List.Count(); ++i)
    if (!Quiet[static_cast<size_t>(i)]) out.push_back(List[i]);
  return out;
}

// --- calendars -------------------------------------------------------------------------------

/// Named containers of an account (calendars): equal by exact name and paired
/// accounts; a copy takes the account's partner, the access and the times, and is not noted for
/// the internal links.
template <class L, class T>
class TContainerKind : public TItemKind<L, T> {
 public:
  using TItemKind<L, T>::TItemKind;
  using TItemKind<L, T>::R;

  /// A calendar that holds a contact's date task stays while the contact does (SyncDateTasks.h).
  bool KeptFromDeletion(int Side, TRec r) const override {
    return TItemKind<L, T>::KeptFromDeletion(Side, r) || (FDates && FDates->KeepsCalendar(Side, R(r)->idItem()));
  }

  QString MatchKey(int, TRec r) const override { return R(r)->Name(); }
  bool IsEqual(TRec a, TRec b) const override {
    return R(a)->Name() == R(b)->Name() && AccountsPaired(this->FRun, R(a)->idAccount(), R(b)->idAccount());
  }
  void Copy(int SourceSide, TRec s, TRec t) override {
    // The item's read-only test (for a calendar its flag or missing rights, not only the flag).
    if (R(t)->TQIROItem::ReadOnly()) return;
    CopyItem(SourceSide, *R(s), *R(t));
  }
  void CopyItem(int S, T& Src, T& Dst) override {
    const int32_t own = Dst.idAccount();
    Dst.Assign(Src, false);
    Dst.SetidAccount(AccountFor(this->FRun, Src.idAccount(), own));
    CopyAccess(this->FRun, S, Src, Dst);
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    CopyTimes(this->FRun, S, Src, Dst, false);
  }

  /// Merges the two lists (loaded) without progress, cancel tests or transaction, second
  /// database first to last; both lists and the pairs are stored.
  static void Merge(TSyncRun& Run, L& L1, L& L2, TSyncInfoList& Pairs, const TDateTaskRule* Dates) {
    TContainerKind kind(Run, L1, L2, Pairs);
    kind.FDates = Dates;
    kind.Take();
    MergeKind(kind, Pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Item, true, false});
  }

 private:
  const TDateTaskRule* FDates = nullptr;
};

/// The ids of both sides' containers after their merge.
struct TLiveIDs {
  std::unordered_set<int64_t> IDs[3];
  template <class L>
  void Take(L& L1, L& L2) {
    for (int i = 0; i < L1.Count(); ++i) IDs[1].insert(L1[i]->idItem());
    for (int i = 0; i < L2.Count(); ++i) IDs[2].insert(L2[i]->idItem());
  }
};

using TLiveCalendars = TLiveIDs;

TLiveCalendars AutoSyncCalendars(TSyncRun& Run, TSyncInfoList& Pairs, const TDateTaskRule& Dates) {
  TCalendarList l1(&Run.DB1), l2(&Run.DB2);
  l1.LoadAll();
  l2.LoadAll();
  TContainerKind<TCalendarList, TCalendar>::Merge(Run, l1, l2, Pairs, &Dates);
  TLiveCalendars live;
  live.Take(l1, l2);
  return live;
}

// --- tasks -----------------------------------------------------------------------------------

/// The master of a recurring series is its own parent.
bool IsMaster(const TTask& T) { return T.idParent() == T.idItem(); }

/// The first database's tasks with the masters of series moved to the front, each one found
/// (from the second task on) put first: the masters in reverse order, then the first task,
/// then the others in order.
std::vector<TTask*> FirstOrder(const TTaskList& L) {
  std::vector<TTask*> out, rest;
  for (int i = L.Count() - 1; i >= 1; --i)
    if (IsMaster(*L[i])) out.push_back(L[i]);
  if (L.Count() > 0) out.push_back(L[0]);
  for (int i = 1; i < L.Count(); ++i)
    if (!IsMaster(*L[i])) out.push_back(L[i]);
  return out;
}

/// The second database's tasks with the masters moved to the end, from the second-to-last task
/// down to the first: the others in order, the last task, then the masters from the last one
/// found back; the merge takes this list from its end, so a master comes before its
/// occurrences.
std::vector<TTask*> SecondOrder(const TTaskList& L) {
  std::vector<TTask*> out;
  const int n = L.Count();
  for (int i = 0; i < n - 1; ++i)
    if (!IsMaster(*L[i])) out.push_back(L[i]);
  if (n > 0) out.push_back(L[n - 1]);
  for (int i = n - 2; i >= 0; --i)
    if (IsMaster(*L[i])) out.push_back(L[i]);
  return out;
}


/// The task list as the item kinds use it: stored without a progress window of its own. An
/// occurrence the run deletes (its partner went) leaves its master's change time alone: the
/// deletion is the other side's change arriving, and a master stamped with the run's time would
/// look edited to the next run and win over a later edit of its partner.
class TSyncTaskList : public TTaskList {
 public:
  explicit TSyncTaskList(TDB* DB) : TTaskList(DB) { SetDeletionTouchesMaster(false); }
  void Store(bool InTransaction) { TTaskList::Store(InTransaction, false); }
};

/// Reads the times of the tasks the merge may compare or copy, all but the quiet ones
/// (FindQuiet), and sorts both lists by them. A quiet task shows no times: it moves to the
/// front, among tasks the merge passes over, and the order of the rest stays as a read of every
/// row gives it (the masters put first and the first and last task of FirstOrder and
/// SecondOrder keep their places among them); whatever the merge compares it reads whole.
void LoadMergedTimes(TSyncTaskList& L1, TSyncTaskList& L2, const TSyncInfoList& Pairs) {
  std::vector<char> quiet[3];
  FindQuiet(L1, L2, Pairs, quiet);
  L1.LoadTimes(NotQuiet<TSyncTaskList, TTask>(L1, quiet[1]));
  L2.LoadTimes(NotQuiet<TSyncTaskList, TTask>(L2, quiet[2]));
  L1.SortByTimes();
  L2.SortByTimes();
}

class TTaskKind : public TItemKind<TSyncTaskList, TTask> {
 public:
  TTaskKind(TSyncRun& Run, TSyncTaskList& L1, TSyncTaskList& L2, TSyncInfoList& Pairs, TSyncInfoList& CalendarPairs,
            const TLiveCalendars& Live, const TDateTaskRule& Dates)
      : TItemKind(Run, L1, L2, Pairs), FCalendars(CalendarPairs), FLive(Live), FDates(Dates) {
    KnowOwners(TQIROItemList::TSideRows::Participants);
    KnowOwners(TQIROItemList::TSideRows::Reminders);
  }

  /// Takes the records in the order the merge needs: masters of series before their
  /// occurrences, so that an occurrence finds its master's partner.
  void TakeOrdered() {
    for (TTask* t : FirstOrder(List(1))) FRecs[1].push_back(t);
    for (TTask* t : SecondOrder(List(2))) FRecs[2].push_back(t);
  }

  QString MatchKey(int, TRec r) const override {
    return TimeKey(R(r)->StartTime()) + QChar(1) + TimeKey(R(r)->EndTime()) + QChar(1) + R(r)->Title();
  }
  bool IsEqual(TRec a, TRec b) const override {
    TTask* x = R(a);
    TTask* y = R(b);
    return x->StartTime() == y->StartTime() && x->EndTime() == y->EndTime() && x->Title() == y->Title() &&
           FCalendars.FindIDs(x->idCalendar(), y->idCalendar());
  }

  void CopyItem(int S, TTask& Src, TTask& Dst) override {
    // A calendar without a partner leaves the target in its own calendar (a new task in the
    // default one): the source's calendar id means nothing in the target's database, where
    // storing the task would fail for want of that calendar.
    const bool stored = Dst.IsStored();
    const int32_t ownCalendar = stored ? Dst.idCalendar() : 0;
    // The target is no contact's date task (the rule copies onto none), and a copy makes none:
    // it keeps what it was, a new one is a plain task.
    const int64_t ownContact = stored ? Dst.idContact() : 0;
    const int32_t ownField = stored ? Dst.idField() : 0;
    // The source's reminder rows are read for the copy; where neither side has a reminder
    // nor rows for one, the copy would make two empty lists that change nothing: none is made.
    if (!Src.NoReminders() || !Dst.NoReminders()) Src.Reminders();
    Dst.Assign(Src, false);
    Dst.SetContactField(ownContact, ownField);
    int64_t calendar = Partner(FCalendars, S, Src.idCalendar());
    // A pair whose calendar is gone from the target (kept for a survivor left out of the run)
    // is no partner either.
    if (!FLive.IDs[3 - S].count(calendar)) calendar = 0;
    if (calendar == 0) calendar = ownCalendar != 0 ? ownCalendar : List(3 - S).DefaultidCalendar();
    Dst.SetidCalendar(static_cast<int32_t>(calendar));
    CopyAccess(FRun, S, Src, Dst);
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    Dst.SetidCategory(static_cast<int32_t>(Partner(FRun.Pairs(skCategories), S, Src.CategoryOrNone().idCategory())));
    CopyParticipants(S, Src, Dst);
    CopySeries(S, Src, Dst);
    Dst.SetCategoryLastChanged(Src.CategoryLastChanged());
    CopyTimes(FRun, S, Src, Dst);
  }

  // A contact's date tasks are its own (SyncDateTasks.h): the merge deletes none, copies onto
  // none, and copies one to the other side only as a plain task where its contact has no
  // partner.
  bool KeptFromDeletion(int Side, TRec r) const override {
    return TItemKind::KeptFromDeletion(Side, r) || FDates.KeepsTask(Side, R(r)->idItem());
  }
  void Copy(int SourceSide, TRec s, TRec t) override {
    if (FDates.MayCopyOnto(3 - SourceSide, R(t)->idItem())) TItemKind::Copy(SourceSide, s, t);
  }
  TRec AddNew(int Side, TRec Source) override {
    return FDates.MayCopyAsNew(3 - Side, R(Source)->idItem()) ? TItemKind::AddNew(Side, Source) : nullptr;
  }

  /// A task made for one of the other side is stored at once (a master with its rule first),
  /// inside the kind's transaction.
  void Paired(TSyncInfo*, TRec R1, TRec R2, int NewSide) override {
    if (NewSide == 0) return;
    TTask* t = R(NewSide == 1 ? R1 : R2);
    StoreTask(*t);
    // Stored, it is kept only for its id and times, as a copied source is; a master whose
    // rule came with the copy keeps the rule for a later store.
    if (!FRuleCopied.count(t)) t->ReleaseContent();
  }

  void Finish(const QString& Delete1, const QString& Delete2) override {
    StatusNextStep();
    if (!Delete1.isEmpty()) List(1).DeleteItems(Delete1, true, true);
    if (!Delete2.isEmpty()) List(2).DeleteItems(Delete2, true, true);
    // Both sides' tasks and the pair rows commit together: a task made by a copy (stored in
    // Paired) and its pair row.
    StoreSide(1);
    StatusNextStep();
    StoreSide(2);
    FPairs.Store(true, true);
    CommitWithPairs(FRun, FPairs);
  }

 private:
  /// Participants with a contact come along only when the contact has a partner.
  void CopyParticipants(int S, TTask& Src, TTask& Dst) {
    // Two empty lists would change nothing: none is made.
    if (Src.NoParticipants() && Dst.NoParticipants()) return;
    TParticipantList& from = Src.Participants();
    TParticipantList& to = Dst.Participants();
    to.Clear();
    TSyncInfoList& contacts = FRun.Pairs(skContacts);
    for (int i = 0; i < from.Count(); ++i) {
      TParticipant* p = from[i];
      int64_t contact = 0;
      if (p->idContact() != 0) {
        contact = Partner(contacts, S, p->idContact());
        if (contact == 0) continue;
      }
      TParticipant* n = to.AddNew();
      n->Assign(*p, false);
      n->SetidContact(contact);
    }
  }

  /// The series: a master stays its own master with the source's rule; an occurrence joins
  /// the partner of its master; a task that left its series leaves it on the target too.
  void CopySeries(int S, TTask& Src, TTask& Dst) {
    if (Src.Repeating() != 0) {
      if (IsMaster(Src)) {
        Dst.SetSeriesParent(Dst.idItem());
        // Every master carries its rule (also one whose own fields were changed since).
        Src.RepeatInfo().Load();
        Dst.RepeatInfo().Assign(Src.RepeatInfo());
        FRuleCopied.insert(&Dst);
      } else if (const int64_t master = Partner(FPairs, S, Src.idParent())) {
        Dst.SetidParent(master);
      }
    } else if (Dst.Repeating() != 0 && IsMaster(Dst)) {
      // Only a master owns the rule: removing it for an occurrence would take its whole series.
      Dst.RepeatInfo().Delete(true);
    }
    Dst.SetRepeating(Src.Repeating());
  }

  /// A master whose rule came with a copy writes the rule first. A master that was only
  /// touched (a copied occurrence marks its series changed) has no rule loaded: writing it
  /// would replace its stored rule by a default one.
  void StoreTask(TTask& T) {
    if (IsMaster(T) && FRuleCopied.count(&T)) T.RepeatInfo().StoreInfo();
    T.Store(true);
  }

  void StoreSide(int Side) {
    TSyncTaskList& l = List(Side);
    const int n = l.Count();
    for (int i = 0; i < n; ++i) {
      TTask* t = l[i];
      if (t->Modified() || t->CategoryOrNone().Modified()) StoreTask(*t);
      StatusProgress(i + 1, n);
      CheckCancel();
    }
  }

  TSyncInfoList& FCalendars;
  const TLiveCalendars& FLive;
  std::unordered_set<TTask*> FRuleCopied;
  const TDateTaskRule& FDates;
};

// --- to-dos ------------------------------------------------------------------------------------

/// The to-do list as the item kinds use it: stored without a progress window of its own.
class TSyncToDoList : public TToDoList {
 public:
  using TToDoList::TToDoList;
  void Store(bool InTransaction) { TToDoList::Store(InTransaction, false); }
};

/// The ids of a database's to-dos that have a recurrence rule, read once.
std::unordered_set<int64_t> RuleOwners(TDB& DB) {
  return ReadIDSet(DB, QStringLiteral("select idTask from RepeatInfo where idTask in(select idToDo from ToDos)"));
}

/// Reads the per-user rows of the to-dos whose order the merge may depend on: all but the
/// quiet ones (FindQuiet). Those keep index 0, which moves them among the to-dos the merge
/// passes over and leaves the order of the rest as a read of every row gives it; whatever the
/// merge compares it reads whole, per-user row included.
void LoadMergedUserData(TSyncToDoList& L1, TSyncToDoList& L2, const TSyncInfoList& Pairs) {
  std::vector<char> quiet[3];
  FindQuiet(L1, L2, Pairs, quiet);
  L1.LoadUserData(NotQuiet<TSyncToDoList, TToDo>(L1, quiet[1]));
  L2.LoadUserData(NotQuiet<TSyncToDoList, TToDo>(L2, quiet[2]));
}

class TToDoKind : public TItemKind<TSyncToDoList, TToDo> {
 public:
  TToDoKind(TSyncRun& Run, TSyncToDoList& L1, TSyncToDoList& L2, TSyncInfoList& Pairs, TSyncInfoList& ListPairs,
            TSyncInfoList& FieldPairs, const TLiveIDs& LiveLists)
      : TItemKind(Run, L1, L2, Pairs), FLists(ListPairs), FFields(FieldPairs), FLive(LiveLists) {
    // Which to-dos own participants and reminders, read once per side on the first question.
    KnowOwners(TQIROItemList::TSideRows::Participants);
    KnowOwners(TQIROItemList::TSideRows::Reminders);
  }

  /// The rows and assignees every copy needs, read once per side instead of once per to-do
  /// (after the to-dos to copy were read whole).
  void PrepareCopies() override {
    for (int side : {1, 2}) {
      FRules[side] = RuleOwners(FRun.DB(side));
      List(side).LoadAssignees();
    }
  }

  QString MatchKey(int, TRec r) const override {
    return TimeKey(R(r)->StartTime()) + QChar(1) + TimeKey(R(r)->EndTime()) + QChar(1) + R(r)->Title();
  }
  bool IsEqual(TRec a, TRec b) const override {
    TToDo* x = R(a);
    TToDo* y = R(b);
    return x->StartTime() == y->StartTime() && x->EndTime() == y->EndTime() && x->Title() == y->Title() &&
           FLists.FindIDs(x->idList(), y->idList()) && FPairs.FindIDs(x->idParent(), y->idParent());
  }

  void CopyItem(int S, TToDo& Src, TToDo& Dst) override {
    const int T = 3 - S;
    const int32_t ownList = Dst.idList();
    Dst.Assign(Src, false);
    // A list without a live partner leaves the target in its own list (a new to-do in the
    // default one).
    int64_t list = Partner(FLists, S, Src.idList());
    if (list == 0 || !FLive.IDs[T].count(list)) list = ownList;
    Dst.SetidList(static_cast<int32_t>(list));
    Dst.SetidParent(Src.idParent() == 0 ? 0 : Partner(FPairs, S, Src.idParent()));
    CopyAccess(FRun, S, Src, Dst);
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    Dst.SetidCategory(static_cast<int32_t>(Partner(FRun.Pairs(skCategories), S, Src.CategoryOrNone().idCategory())));
    // Assignees whose contacts have no partner are left out.
    QStringList assignees;
    TSyncInfoList& contacts = FRun.Pairs(skContacts);
    for (const QString& id : Src.Assignees())
      if (const int64_t p = Partner(contacts, S, id.toLongLong())) assignees << QString::number(p);
    Dst.SetAssignees(assignees);
    TTaskFieldList& fields = Src.List()->Fields();
    for (int i = 0; i < fields.EnabledCount(); ++i)
      if (const int64_t p = Partner(FFields, S, fields[i]->idField()))
        Dst.SetFieldByIDHTML(static_cast<int32_t>(p), Src.GetFieldHTML(i));
    CopyRule(S, Src, Dst);
    Dst.SetFollowUpID(Src.FollowUpID() == 0 ? 0 : Partner(FRun.Pairs(skMessages), S, Src.FollowUpID()));
    Dst.SetCategoryLastChanged(Src.CategoryLastChanged());
    CopyTimes(FRun, S, Src, Dst);
  }

  /// A deletion reads what the light rows leave out (the read-only test, the trash paths).
  void DeleteQueued(int Side, const QString& IDs) override {
    if (!IDs.isEmpty()) List(Side).LoadDeletionColumns();
    TItemKind::DeleteQueued(Side, IDs);
  }
  void Finish(const QString& Delete1, const QString& Delete2) override {
    if (!Delete1.isEmpty()) List(1).LoadDeletionColumns();
    if (!Delete2.isEmpty()) List(2).LoadDeletionColumns();
    TItemKind::Finish(Delete1, Delete2);
  }

 private:
  /// A rule from day 10000 on comes along; otherwise the target loses its rule. Only to-dos
  /// with a rule row are asked for theirs.
  void CopyRule(int S, TToDo& Src, TToDo& Dst) {
    TDateTime start;
    if (FRules[S].count(Src.idItem())) {
      Src.RepeatInfo().Load();
      start = Src.RepeatInfo().StartDate();
    }
    if (start.Value >= 10000) {
      Dst.RepeatInfo().Assign(Src.RepeatInfo());
      // The rule is written with the to-do, which must therefore be stored.
      Dst.SetModified(true);
    } else if (FRules[3 - S].count(Dst.idItem())) {
      Dst.RepeatInfo().Delete(false);
      Dst.FreeRepeatInfo();
      FRules[3 - S].erase(Dst.idItem());
    } else {
      Dst.FreeRepeatInfo();
    }
  }

  TSyncInfoList& FLists;
  TSyncInfoList& FFields;
  const TLiveIDs& FLive;
  std::unordered_set<int64_t> FRules[3];
};

}  // namespace

/// Calendars (31), tasks (9), the task view (2) and task attachments (103).
void AutoSyncTasks(TSyncRun& Run) {
  StatusText(GetLangStr(1032));
  StatusProgressCount(14);
  auto calendarPairs = GetSyncInfo(skCalendars, Run.DB1, Run.DB2, Run.SyncType);
  const TDateTaskRule dates(Run);
  const TLiveCalendars live = AutoSyncCalendars(Run, *calendarPairs, dates);
  TSyncInfoList& taskPairs = Run.Pairs(skTasks);
  {
    TSyncTaskList l1(&Run.DB1), l2(&Run.DB2);
    // Ids and times first: when the merge has nothing to do they are all the run reads.
    if (!NothingToMerge(taskPairs, l1, l2)) {
      l1.LoadLightWithoutTimes();
      l2.LoadLightWithoutTimes();
      LoadMergedTimes(l1, l2, taskPairs);
      StatusNextStep();
      TTaskKind kind(Run, l1, l2, taskPairs, *calendarPairs, live, dates);
      kind.TakeOrdered();
      kind.UseTransactions();
      kind.ReleaseSources();
      MergeKind(kind, taskPairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Item, false, true});
    }
    SyncViewParams(Run, 2, &taskPairs, nullptr, nullptr);
  }
  AutoSyncAttachments(Run, itTask, taskPairs);
}

/// To-do lists (11), to-do fields (24), to-dos (10), the to-do view (3) and to-do attachments
/// (104).
void AutoSyncToDos(TSyncRun& Run) {
  StatusText(GetLangStr(1033));
  StatusProgressCount(16);
  auto listPairs = GetSyncInfo(skToDoLists, Run.DB1, Run.DB2, Run.SyncType);
  auto fieldPairs = GetSyncInfo(skToDoFields, Run.DB1, Run.DB2, Run.SyncType);
  TSyncInfoList& toDoPairs = Run.Pairs(skToDos);
  {
    TSyncToDoList l1(&Run.DB1), l2(&Run.DB2);
    l1.LoadLightWithoutUserData();
    // To-do lists are tree containers: they merge as the note trees do.
    TLiveIDs liveLists;
    {
      TToDoListInfoList t1(&Run.DB1), t2(&Run.DB2);
      AutoSyncTreeInfos(Run, t1, t2, *listPairs);
      liveLists.Take(t1, t2);
    }
    StatusNextStep();
    AutoSyncField(Run, l1.Fields(), l2.Fields(), *fieldPairs);
    l2.LoadLightWithoutUserData();
    LoadMergedUserData(l1, l2, toDoPairs);
    l1.SortByLevel(false);
    l2.SortByLevel(false);
    StatusNextStep();
    TToDoKind kind(Run, l1, l2, toDoPairs, *listPairs, *fieldPairs, liveLists);
    kind.Take();
    kind.ReleaseSources();
    ItemMerge(Run, kind, toDoPairs);
    SyncViewParams(Run, 3, &toDoPairs, listPairs.get(), nullptr);
  }
  AutoSyncAttachments(Run, itToDo, toDoPairs);
}
