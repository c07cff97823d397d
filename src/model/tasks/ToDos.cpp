#include "model/tasks/ToDos.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "database/Data.h"
#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "model/core/Attachments.h"
#include "model/core/NamedParams.h"
#include "model/core/StreamStrings.h"
#include "model/fields/FieldsData.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/TaskFields.h"
#include "platform/Errors.h"

using namespace TaskDates;

namespace {
// The insert and the update number their columns alike, with idToDo last as P22, so that
// BindMainRow can fill either one. A column added to one must go into the other at the same
// position, and the binding must move with it.
const QString ToDoInsertSQL = QStringLiteral(
    "insert into ToDoEditView (idParent,idList,Created,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,"
    "Completion,Completed,Category,ShowInSch,ReadAccess,WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating,"
    "FollowUpID,idToDo) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,"
    ":P18,:P19,:P20,:P21,:P22)");
// Parameters are bound by position: the follow-up id is the 22nd.
const QString ToDoUpdateSQL = QStringLiteral(
    "update ToDoEditView set idParent=:P0,idList=:P1,Created=:P2,LastChanged=:P3,Title=:P4,Text=:P5,StartTime=:P6,"
    "EndTime=:P7,Location=:P8,Priority=:P9,Completion=:P10,Completed=:P11,Category=:P12,ShowInSch=:P13,"
    "ReadAccess=:P14,WriteAccess=:P15,Text2=:P16,Tags=:P17,FieldsData=:P18,FieldsData2=:P19,Floating=:P20,"
    "FollowUpID=:P21 where idToDo=:P22");
const QString ToDoUserDataUpdSQL =
    QStringLiteral("update ToDoUserDataView set Expanded=:P0,ToDoIndex=:P1 where idToDo=:P2");
const QString ToDoUserDataNewSQL =
    QStringLiteral("insert into ToDoUserDataView (Expanded,ToDoIndex,idToDo) values(:P0,:P1,:P2)");
const QString ListAccessSQL = QStringLiteral("select ReadAccess from ToDoListEditView where idToDoList=:P0");

uint64_t ReadListAccess(TDB& DB, int32_t idList) { return static_cast<uint64_t>(DB.ReadFieldAsInt64(ListAccessSQL, idList)); }

// A date-time counts days, with the time of day as the fraction: 45000.5 has a time, 45000.0 has
// none. Midnight therefore means "date only" throughout, and a zero (unset) value has no time
// either.
bool HasTime(TDateTime v) { return v.Value != std::trunc(v.Value); }
TDateTime TimeOfDay(TDateTime v) { return TDateTime(v.Value - std::trunc(v.Value)); }
}  // namespace

// --- TToDo ---------------------------------------------------------------------------------

TToDo::TToDo(TQIROItemList* List) : TBaseTask(List, itToDo) {
  // A new to-do starts expanded, so its per-user row is written with it.
  FUserDataModified = true;
  // A new to-do has no assignee rows to read.
  FAssigneesLoaded = true;
}

// The rule was made with a pointer to this to-do, so it is freed while the to-do still exists as
// such, before the base destructor runs.
TToDo::~TToDo() { FreeRule(); }

// Follow-up id, assignees, their names and the time of the last rule check live in TRare, so a
// to-do without them does not pay for the space.
std::unique_ptr<TBaseTask::TExtras> TToDo::MakeExtras() const { return std::make_unique<TRare>(); }

// Null when the to-do sits in a list of another kind, such as a task list; callers then ask the
// database instead of the list's caches.
TToDoList* TToDo::ToDoList() const { return dynamic_cast<TToDoList*>(FList); }

// The access mask follows the list: once Change has taken the new id, the mask comes from the
// list's cache, or from a query when the to-do is not in a to-do list.
void TToDo::SetidList(int32_t Value) {
  if (!Change(FidList, Value)) return;
  TToDoList* list = ToDoList();
  SetAccess(list ? list->ListAccess(Value) : ReadListAccess(DB(), Value));
  SetStatusReadOnly(false);
}

// Expanding is a matter of the user's view, so only the per-user flag is set: the main row is not
// rewritten and its change time stays.
void TToDo::SetExpanded(bool Value) {
  if (Value == FExpanded) return;
  FExpanded = Value;
  FUserDataModified = true;
}

void TToDo::SetShowInSchedule(bool Value) {
  if (NetworkReadOnly() || Value == FShowInSchedule) return;
  // Without a start and an end there is no day to show the to-do on. The calendar getters below
  // rely on a shown to-do having at least one of them.
  if (Value && FStartTime.IsZero() && FEndTime.IsZero()) return;
  Change(FShowInSchedule, Value);
}

void TToDo::SetFloating(bool Value) {
  if (NetworkReadOnly() || Value == FFloating) return;
  // Floating means moving the due date along with today, so there must be one.
  if (Value && FEndTime.IsZero()) return;
  // A to-do that is already overdue moves to today at once, not just at the next Store.
  if (Change(FFloating, Value)) MoveFloating();
}

void TToDo::SetFollowUpID(int64_t Value) {
  // Comparing through the getter first means that setting 0 where there is no follow-up does not
  // create the extras.
  if (Value == FollowUpID()) return;
  Rare().FollowUpID = Value;
  Touch();
}

// A date-only end is stored as the midnight that closes the due day, so one day is taken off to
// get the day itself: end 45001.0 gives due 45000.0. An end with a time, such as 45000.75, is the
// due moment as it stands.
TDateTime TToDo::DueDate() const {
  if (FEndTime.IsZero() || HasTime(FEndTime)) return FEndTime;
  return FEndTime - 1.0;
}

// The inverse of DueDate: due 45000.0 is stored as end 45001.0, while 45000.75 and zero are stored
// unchanged. Adding a day to zero would turn "no due date" into a date.
void TToDo::SetDueDate(TDateTime Value) {
  if (Value.IsZero() || HasTime(Value))
    SetEndTime(Value);
  else
    SetEndTime(Value + 1.0);
}

// Children are found by scanning the whole list, so only loaded ones count, and a loop over
// ItemCount and Get rescans the list at each step.
int TToDo::ItemCount() const {
  int n = 0;
  for (int i = 0; i < FList->Count(); ++i)
    if (FList->Get(i)->idParent() == FidItem) ++n;
  return n;
}

TToDo* TToDo::Get(int Index) const {
  // Index is counted down for children only, because the right side of && is not evaluated for
  // other items. Past the last child the result is null.
  for (int i = 0; i < FList->Count(); ++i)
    if (FList->Get(i)->idParent() == FidItem && Index-- == 0) return dynamic_cast<TToDo*>(FList->Get(i));
  return nullptr;
}

// --- times ---------------------------------------------------------------------------------

bool TToDo::GetAllDay() const { return !HasTime(FStartTime) && !HasTime(FEndTime); }

// Without a start, a shown to-do begins on its due day: end 45001.0 and end 45000.75 both give
// 45000.0, the first by taking off a day, the second by dropping the time.
TDateTime TToDo::GetCalendarStartTime() const {
  if (!FShowInSchedule) return TDateTime();
  if (!FStartTime.IsZero()) return FStartTime;
  if (!HasTime(FEndTime)) return FEndTime - 1.0;
  return DateOf(FEndTime);
}

// Without an end, a shown to-do runs to the end of its start day: start 45000.4 gives 45001.0.
TDateTime TToDo::GetCalendarEndTime() const {
  if (!FShowInSchedule) return TDateTime();
  if (!FEndTime.IsZero()) return FEndTime;
  return DateOf(FStartTime) + 1.0;
}

void TToDo::SetStartTime(TDateTime Value) {
  if (NetworkReadOnly()) return;
  // Removing the last date also takes the to-do out of the schedule, which keeps the rule of
  // SetShowInSchedule.
  if (Value.IsZero() && FEndTime.IsZero()) FShowInSchedule = false;
  TBaseTask::SetStartTime(Value);
  // A date-only end must lie at least at the midnight after the start day. With end 45001.0, a new
  // start of 45003.4 pushes the end to 45004.0, so the to-do is due on the day it starts.
  if (!FStartTime.IsZero() && !FEndTime.IsZero() && !HasTime(FEndTime))
    SetEndTime(std::max(DateOf(FStartTime) + 1.0, FEndTime));
}

void TToDo::SetEndTime(TDateTime Value) {
  if (NetworkReadOnly()) return;
  TDateTime v = Value;
  if (v.IsZero()) {
    if (FStartTime.IsZero()) FShowInSchedule = false;
    // A to-do without a due date cannot float, as in SetFloating.
    FFloating = false;
  }
  // The end never precedes the start. For start 45000.5, a timed end of 45000.25 becomes 45000.5,
  // and a date-only end of 45000.0 becomes 45001.0, which means due on the start day.
  if (!FStartTime.IsZero() && !v.IsZero()) {
    if (HasTime(v)) {
      if (v < FStartTime) v = FStartTime;
    } else if (v < DateOf(FStartTime) + 1.0) {
      v = DateOf(FStartTime) + 1.0;
    }
  }
  TBaseTask::SetEndTime(v);
}

void TToDo::SetCompletion(int Value) {
  if (NetworkReadOnly()) return;
  // -1 stands for no completion at all, and GetFullText leaves its line out; 0 to 100 is a
  // percentage. Values outside are cut to these limits before the comparison, so 150 on a
  // completed to-do changes nothing.
  const int v = std::clamp(Value, -1, 100);
  if (v == FCompletion) return;
  TBaseTask::SetCompletion(v);
  // Remembered until Store, which then makes the next occurrence of a repeating to-do. It is set
  // just on the step to 100, as an unchanged value has returned above.
  if (v == 100) FSetCompleted = true;
}

void TToDo::SetidParent(int64_t Value) {
  TBaseTask::SetidParent(Value);
  // A child belongs to the same to-do list as its parent and takes over its access with it. This
  // works only for a parent loaded in the same list; otherwise the to-do keeps its list.
  if (auto* parent = dynamic_cast<TToDo*>(FList->FindItem(FidParent)); parent && FidParent != 0)
    SetidList(parent->FidList);
}

void TToDo::MoveFloating() {
  if (!FFloating || FCompletion >= 100) return;
  const TDateTime due = DueDate();
  const TDateTime today = DateOf(Now());
  // Days are compared, not times: a to-do due earlier today is not yet moved.
  if (DateOf(due) >= today) return;
  if (!FStartTime.IsZero() && !FEndTime.IsZero()) {
    const double days = today - DateOf(due);
    // The end goes first. With start 45000.4, end 45001.0 and three days to move, setting the
    // start first would make SetStartTime push the end to 45004.0, and adding the days again would
    // give 45007.0.
    SetEndTime(FEndTime + days);
    SetStartTime(FStartTime + days);
  } else {
    // The due time of day is kept: due 45000.75 with today 45003 becomes 45003.75, and date-only
    // 45000.0 becomes 45003.0, stored as end 45004.0.
    SetDueDate(today + TimeOfDay(due).Value);
  }
}

// --- assignees and rule --------------------------------------------------------------------

void TToDo::ClearAssigned() {
  TRare* r = RareIfAny();
  if (!r) return;
  r->IDs = QStringList();
  r->Names = QString();
}

// Reads the rows on first use. The reference points into the extras, or to a shared empty list
// when there are none, so take a copy before changing or freeing them.
const QStringList& TToDo::Assignees() {
  if (!FAssigneesLoaded) LoadAssignees();
  static const QStringList none;
  return RareIfAny() ? RareIfAny()->IDs : none;
}

const QString& TToDo::AssignedNames() {
  if (!FAssigneesLoaded) LoadAssignees();
  static const QString none;
  return RareIfAny() ? RareIfAny()->Names : none;
}

// The assignees have their own table and flag, but the to-do's change time must move too, so the
// main row is marked for writing along with them.
void TToDo::AssigneesEdited() {
  SetLastChanged(Now());
  FAssignessChanged = true;
  FModified = true;
}

void TToDo::SetAssignees(const QStringList& Value) {
  if (Assignees() == Value) return;
  Rare().IDs = Value;
  AssigneesEdited();
}

void TToDo::LoadAssignees() {
  // The loop below appends, so whatever was there must go first. The extras are asked for inside
  // the loop, so a to-do without assignees makes none.
  ClearAssigned();
  TSQLRef q = DB().PrepareReadSQL(
      QStringLiteral("select A.idContact,Subject from Assignees A left join ContactEditView C on "
                     "A.idContact=C.idContact where A.idTask=:P0 and Status=0"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  while (!q->Eof()) {
    TRare& a = Rare();
    a.IDs << QString::number(q->Field(0).AsInt64());
    if (!a.Names.isEmpty()) a.Names += QStringLiteral(", ");
    a.Names += q->Field(1).AsString();
    q->Next();
  }
  q->Close();
  FAssignessChanged = false;
  FAssigneesLoaded = true;
}

void TToDo::StoreAssignees() {
  // Past this test an empty list is passed on as well; that is how removing the last assignee
  // reaches the database.
  if (!FAssignessChanged) return;
  ::StoreAssignees(DB(), RareIfAny() ? RareIfAny()->IDs : QStringList(), true, FidItem);
  FAssignessChanged = false;
}

// Makes an empty rule on first use and does not read the stored one. Callers that need its dates
// use LoadedRepeatInfo.
TRepeatInfo& TToDo::RepeatInfo() {
  TExtras& x = Extras();
  if (!x.Rule) x.Rule = std::make_unique<TToDoRepeatInfo>(this);
  return static_cast<TToDoRepeatInfo&>(*x.Rule);
}

TRepeatInfo& TToDo::LoadedRepeatInfo() {
  TRepeatInfo& rule = RepeatInfo();
  // A zero start date marks a rule that has not been read. The cheap tests stand first, since
  // IsRepeating may cost a query.
  if (rule.StartDate().IsZero() && IsStored() && IsRepeating()) rule.Load();
  return rule;
}

bool TToDo::IsRepeating() {
  // The answer is kept until the to-do changes after the last check: asked at 10:00 and changed at
  // 10:05, it is looked up again. A to-do never checked compares against zero and so asks the
  // first time.
  if (FLastChanged > (RareIfAny() ? RareIfAny()->IsRepeatingLoaded : TDateTime())) {
    FIsRepeating = IsItemRepeating(DB(), FidItem);
    Rare().IsRepeatingLoaded = Now();
  }
  return FIsRepeating;
}

// Called from Store for a to-do just completed, with write transaction 1 open. It makes a copy on
// the next date, gives it the rule, attachments and children, and takes the rule off this to-do,
// which remains as a plain completed one. Without any date to count from it returns with
// everything as it was.
void TToDo::CreateNextOccurrence() {
  LoadedRepeatInfo();
  auto& rule = static_cast<TToDoRepeatInfo&>(*RuleIfAny());
  if (rule.StartDate().IsZero() && FStartTime.IsZero() && FEndTime.IsZero()) return;
  TDB& db = DB();
  // The day of the present occurrence, from the rule's start date if it has one, else the start,
  // else the due moment or due day as in DueDate.
  TDateTime base;
  if (!rule.StartDate().IsZero())
    base = rule.StartDate();
  else if (!FStartTime.IsZero())
    base = FStartTime;
  else if (HasTime(FEndTime))
    base = FEndTime;
  else
    base = FEndTime - 1.0;

  // The next day: from the rule's dates, or counted from the completion day.
  TDateTime next;
  if (rule.Regenerate() < 1) {
    // GetDate(0) may be the present occurrence itself. With base 45000 and dates 45000 and 45007,
    // the first is not later than the base, so 45007 is taken.
    next = rule.GetDate(0) > base ? rule.GetDate(0) : rule.GetDate(1);
  } else {
    // Here the interval counts from the day of completion, so finishing late shifts the following
    // dates. Regenerate 2 with completion on day 45000 gives 45002 for daily and 45014 for weekly,
    // and a yearly rule goes 24 months on.
    const int32_t done = DayOf(Completed());
    const int n = rule.Regenerate();
    int32_t day = done;
    switch (rule.RepeatType()) {
      case rtDaily: day = done + n; break;
      case rtWeekly:
      case rtWorkDays: day = done + n * 7; break;
      case rtMonthly1:
      case rtMonthly2: day = IncMonth(done, n); break;
      case rtYearly1:
      case rtYearly2: day = IncMonth(done, n * 12); break;
    }
    next = TDateTime(day);
  }

  // A rule whose dates are used up has no next occurrence (a to-do dated day 0 would be made).
  if (rule.OccurCount() > 0 && !next.IsZero()) {
    // The list may be a mixed one, so the kind of the new item is named instead of left to the
    // list.
    auto* list = static_cast<TBaseTaskList*>(FList);
    auto* n = static_cast<TToDo*>(list->AddNew(itToDo));
    n->Assign(*this, false);
    // The attachments move to the next occurrence below, rows and all: a copy of the list
    // read here would give it each one twice. Changes not yet written go first, so that the
    // move takes them along.
    n->FreeAttachments();
    if (TAttachmentList* a = AttachmentsIfAny()) a->Store(true, false);
    FreeAttachments();
    n->RepeatInfo().Assign(rule);
    n->SetidParent(FidParent);
    auto& nrule = static_cast<TToDoRepeatInfo&>(*n->RuleIfAny());
    // The new times go straight into the fields, so the setters' adjustments do not interfere.
    // Start 45000.5 and end 45001.25 with next day 45007 give 45007.5 and 45008.25: time of day
    // and duration stay. The copied rule starts at the new date, from which the following
    // occurrence is then counted.
    if (!FStartTime.IsZero()) {
      n->FStartTime = TimeOfDay(FStartTime) + next.Value;
      if (!FEndTime.IsZero()) n->FEndTime = FEndTime + (n->FStartTime - FStartTime);
      nrule.MoveStartDate(n->FStartTime);
    } else if (HasTime(FEndTime)) {
      n->FEndTime = TimeOfDay(FEndTime) + next.Value;
      nrule.MoveStartDate(n->FEndTime);
    } else {
      // Date only: next is the due day, so the stored end is the midnight after it, while the rule
      // gets the day itself.
      n->FEndTime = next + 1.0;
      nrule.MoveStartDate(next);
    }
    n->SetCompletion(-1);
    // The copied completion may have set this flag. Left standing, it would make the Store below
    // treat the new to-do as just completed and create yet another occurrence.
    n->FSetCompleted = false;

    // A scratch list gathers the reminders: those Assign already gave the new to-do, or else the
    // stored ones of this to-do.
    TReminderList reminders(this);
    if (TReminderList* own = n->RemindersIfAny()) reminders.Assign(*own, false);
    if (reminders.Count() == 0) reminders.Load(true);
    if (reminders.Count() > 0) {
      n->Reminders().Assign(reminders, false);
      // Reminders keep their distance to the to-do: if it moves from 45000.5 to 45007.5, each
      // reminder moves seven days. The end is the measure when there is no start.
      n->Reminders().ChangeTime(!FStartTime.IsZero() ? n->FStartTime - FStartTime : n->FEndTime - FEndTime);
    }
    if (rule.RepeatEndType() == retOccurrence) {
      // The count includes the present occurrence. From 3 the new to-do gets 2 and still repeats;
      // from 2 it gets 1 and loses the rule, as it is the last.
      nrule.SetOccurCount(rule.OccurCount() - 1);
      if (nrule.OccurCount() <= 1) n->FreeRepeatInfo();
    }
    n->Store(true);

    // By now the new to-do is written, and pending attachments were stored above, so one statement
    // moves all rows. The cached names follow them, and this to-do is left without any.
    db.ExecWriteSQL(1, QStringLiteral("update AttachmentEditView set idParent=%1 where idParent=%2").arg(n->FidItem).arg(FidItem),
                    true);
    n->FAttachmentNames = FAttachmentNames;
    n->FAttNamesLoaded = FAttNamesLoaded;
    FAttachmentNames.clear();

    // With at most two items the list holds no more than this to-do and its successor, so the
    // children are moved directly in the database. In a longer list the loaded children are moved
    // as objects and stored, which keeps them and their rows in agreement.
    if (FList->Count() <= 2) {
      db.ExecWriteSQL(1,
                      QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,idParent=%1 where idParent=%2")
                          .arg(n->FidItem)
                          .arg(FidItem),
                      true);
    } else {
      for (int i = 0; i < FList->Count(); ++i) {
        auto* child = dynamic_cast<TToDo*>(FList->Get(i));
        if (!child || child == n || child->idParent() != FidItem) continue;
        child->SetidParent(n->FidItem);
        child->Store(true);
      }
    }
  }
  // The rule goes from the database and from memory, also when no further date was found. A rule
  // left in memory would be written back at the end of Store, and completing this to-do again
  // would start a second series.
  rule.Delete(true);
  FreeRepeatInfo();
  FIsRepeating = false;
}

// --- rows ----------------------------------------------------------------------------------

namespace {
// The light columns of to-dos, in this order: a to-do that is not examined shows its id, time,
// its parent (the tree's order), its category (read through the category's setter, see
// ReadRow) and its read mask (the export test); the position of each load column among them, -1
// where absent. Every column costs the engine about as much as the row's read itself: the
// title, list, editor and write mask, which only a deletion reads (the read-only test, the
// trash path), come with TToDoList::LoadDeletionColumns. The per-user columns (Expanded, the
// order the tree is sorted by) come from a read of their own.
const char* const ToDoLightColumns = "idToDo,idParent,LastChanged,Category,ReadAccess";
// Entry 13 is 3, so ReadRow's load column 13 comes from Category, the fourth light column; entry 5
// is -1, so a light row brings no title. Changing the light columns' order means changing this map
// with it.
constexpr int8_t ToDoLightMap[] = {0,  1,  -1, -1, 2,  -1, -1, -1, -1, -1, -1, -1, -1, 3,  -1, -1, -1,
                                   -1, 4,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// The load columns a light row lacks that a deletion reads, in this order after the id.
const char* const ToDoDeletionColumns = "idToDo,idList,Title,idEditor,WriteAccess";
// One entry per load column (ItemLoadFields).
static_assert(std::size(ToDoLightMap) == 33);
}  // namespace

// No map: each load column stands at its own position.
void TToDo::LoadFromQuery(TSQL& SQL) { ReadRow(TRowColumns(SQL, nullptr)); }

void TToDo::LoadLightRow(TSQL& SQL) { ReadRow(TRowColumns(SQL, ToDoLightMap)); }

// Values go mostly straight into the fields, so reading a row does not count as a change. The
// column numbers are those of the load columns, which the map translates for a light row.
void TToDo::ReadRow(const TRowColumns& C) {
  SetidItem(C.Int64(0));
  FidParent = C.Int64(1);
  FidList = C.Int(2);
  FCreated = C.Time(3);
  FLastChanged = C.Time(4);
  TitleFromColumn(C.Text(5));
  TextFromColumns(C.Bytes(6), C.Bytes(20));
  FStartTime = C.Time(7);
  FEndTime = C.Time(8);
  FLocation = C.Text(9);
  FPriority = static_cast<int8_t>(C.Int(10));
  FCompletion = static_cast<int8_t>(C.Int(11));
  PutCompleted(C.Time(12));
  // Through the category's setter: a category that is not loaded afterwards stays changed.
  CategoryFromRow(C.Int(13));
  FExpanded = C.Int(14) == 1;
  FIndex = C.Int(15);
  FShowInSchedule = C.Int(16) == 1;
  FidEditor = C.Int(17);
  FReadAccess = static_cast<uint64_t>(C.Int64(18));
  FWriteAccess = static_cast<uint64_t>(C.Int64(19));
  FTags = C.Text(21);
  // BindMainRow splits the field data over two columns; here the halves are joined again.
  SetFieldsData(C.Bytes(22) + C.Bytes(23));
  FFloating = C.Int(24) == 1;
  // Zero is written only into extras that already exist: it must replace an old value on a reload,
  // but is no reason to create them.
  if (const int64_t followUp = C.Int64(25); followUp != 0 || FExtras) Rare().FollowUpID = followUp;
  // The reminder's columns end a whole row; a light row has none (and makes no reminder).
  if (C.Whole()) ReminderFromRow(C.SQL());
  // The flags are reset last, because setters used above, the category's among them, may have
  // raised them.
  FModified = false;
  FUserDataModified = false;
  FSetCompleted = false;
  FAttNamesLoaded = false;
  // The constructor took a new to-do as having no assignee rows; for one that was read they must
  // be asked for on first use.
  FAssigneesLoaded = false;
  FTextHTMLLinksLoaded = false;
  FSubjectHTMLLinksLoaded = false;
  FIsStored = true;
}

bool TToDo::DropContent() {
  // The title goes too (a deletion reads it: TToDoList::LoadDeletionColumns).
  TBaseTask::DropContent();
  ClearAssigned();
  FAssigneesLoaded = false;
  FreeRepeatInfo();
  // Comes last: the extras can count as empty only after the assignees and the rule are gone. Both
  // are read again when needed, the rule through LoadedRepeatInfo.
  FreeEmptyExtras();
  return true;
}

bool TToDo::NeedsStore() const {
  // Reminders and participants are looked at only if they are in memory, so the test itself loads
  // nothing.
  return FModified || FUserDataModified || Category().Modified() || FAssignessChanged ||
         (RemindersIfAny() && RemindersIfAny()->Modified()) || (ParticipantsIfAny() && ParticipantsIfAny()->Modified());
}

void TToDo::BindMainRow(TSQL& SQL, bool) {
  const auto [title, text, text2, fields] = CollapsedColumns(true);
  SQL.Params(0).SetInt64(FidParent);
  SQL.Params(1).SetInteger(FidList);
  SQL.Params(2).SetDateTime(FCreated);
  SQL.Params(3).SetDateTime(FLastChanged);
  SQL.Params(4).SetString(title);
  SQL.Params(5).SetBytes(text);
  SQL.Params(6).SetDateTime(FStartTime);
  SQL.Params(7).SetDateTime(FEndTime);
  SQL.Params(8).SetString(FLocation);
  SQL.Params(9).SetInteger(FPriority);
  SQL.Params(10).SetInteger(FCompletion);
  SQL.Params(11).SetDateTime(Completed());
  SQL.Params(12).SetInteger(CategoryOrNone().idCategory());
  SQL.Params(13).SetInteger(FShowInSchedule ? 1 : 0);
  SQL.Params(14).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(15).SetInt64(static_cast<int64_t>(FWriteAccess));
  SQL.Params(16).SetBlob(text2);
  SQL.Params(17).SetString(FTags);
  SQL.Params(18).SetBytes(fields.left(ToDoFieldsDataSplit));
  SQL.Params(19).SetBytes(fields.size() > ToDoFieldsDataSplit ? fields.mid(ToDoFieldsDataSplit) : QByteArray());
  SQL.Params(20).SetInteger(FFloating ? 1 : 0);
  SQL.Params(21).SetInt64(FollowUpID());
  SQL.Params(22).SetInt64(FidItem);
}

void TToDo::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInteger(FExpanded ? 1 : 0);
  // The column is a 16-bit integer, but a new to-do's index is the count of its list, which
  // passes that range in a list of many to-dos (a run copying 100,000 of them): beyond it the
  // order among siblings is kept up to the limit and the row is still written.
  SQL.Params(1).SetInteger(std::clamp<int32_t>(FIndex, -32768, 32767));
  SQL.Params(2).SetInt64(FidItem);
}

void TToDo::Store(bool InTransaction) {
  // Stands before the test below, since moving an overdue to-do is itself a change to be written,
  // even when nothing else was edited.
  MoveFloating();
  if (!NeedsStore()) return;
  TDB& db = DB();
  // With InTransaction the caller has write transaction 1 open and commits it; everything below
  // writes through it.
  if (!InTransaction) db.StartTransaction(1);
  if (FidList == 0) {
    // A to-do stored from a task list has no default list of its own list: it takes the
    // database's default to-do list.
    TToDoList* list = ToDoList();
    SetidList(list ? list->DefaultidList() : GetDefaultToDoList(db, 0, true));
  }
  TToDoList* list = ToDoList();
  // The next occurrence is made before this to-do's own row is written. A to-do list can suppress
  // it with BlockRepeat; a list of another kind cannot.
  if (FSetCompleted && !(list && list->BlockRepeat())) {
    // The rule in memory, or the stored one: a rule object made by a reader (the getter, a
    // stream) is empty until loaded.
    if (LoadedRepeatInfo().StartDate().Value > 1.0) CreateNextOccurrence();
  }
  const bool write = FModified || CategoryOrNone().Modified();
  bool New = false;
  // Decides between insert and update before anything of this to-do's row is written.
  if (write) New = !IsStored();
  DoStore();
  const TCategory& category = CategoryOrNone();
  // A category changed later than the to-do raises the to-do's change time. This must precede the
  // binding, or the row would carry the older time.
  if (category.Modified() && category.LastChanged() > FLastChanged) FLastChanged = category.LastChanged();
  if (write) {
    TSQLRef q = db.PrepareWriteSQL(1, New ? ToDoInsertSQL : ToDoUpdateSQL);
    BindMainRow(*q, New);
    q->ExecQuery();
    FModified = false;
    StoreLinks(New);
    if (TCategory* c = CategoryIfAny()) c->SetModified(false);
  }
  // Written apart from the main row, so a to-do that was just expanded or collapsed keeps its main
  // row and change time.
  if (FUserDataModified) {
    StoreUserDataRow(ToDoUserDataUpdSQL, ToDoUserDataNewSQL);
    FUserDataModified = false;
  }
  // The completion has been dealt with; kept, the flag would make a further Store create another
  // occurrence.
  FSetCompleted = false;
  // The reminder list takes precedence; the single reminder is written only when no list has been
  // made.
  if (TReminderList* l = RemindersIfAny())
    l->Store(true);
  else if (TReminder* r = ReminderIfAny())
    r->Store(true);
  if (TParticipantList* l = ParticipantsIfAny()) l->Store(true);
  StoreAssignees();
  if (TAttachmentList* a = AttachmentsIfAny()) a->Store(true, false);
  // A rule object that some getter made and nobody filled has a zero start date and must not
  // become a row. After CreateNextOccurrence there is no rule here at all.
  if (TRepeatInfo* rule = RuleIfAny(); rule && rule->StartDate().Value > 10000) rule->Store(true);
  FKnownNew = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- copy, text, streams -------------------------------------------------------------------

void TToDo::Assign(TQIROItem& Item, bool FullCopy) {
  // A network read-only to-do refuses an ordinary copy but accepts a full one.
  if (NetworkReadOnly() && !FullCopy) return;
  if (auto* src = dynamic_cast<TToDo*>(&Item)) {
    FidList = src->FidList;
    FShowInSchedule = src->FShowInSchedule;
    FFloating = src->FFloating;
    SetExpanded(src->FExpanded);
    if (FExtras || src->FollowUpID() != 0) Rare().FollowUpID = src->FollowUpID();
    // A copy, since the getter returns a reference into the source's extras. Asking may read the
    // source's assignees from the database.
    const QStringList assignees = src->Assignees();
    // Only a real difference marks the assignees as changed, so equal ones are not written again.
    if (Assignees() != assignees) {
      Rare().IDs = assignees;
      AssigneesEdited();
    }
    if (FExtras || src->FExtras) Rare().Names = src->RareIfAny() ? src->RareIfAny()->Names : QString();
    // Copies only a rule that is in memory. A caller that wants the stored rule loads it first, as
    // CreateNextOccurrence does.
    if (TRepeatInfo* rule = src->RuleIfAny())
      RepeatInfo().Assign(*rule);
    else
      FreeRepeatInfo();
    if (FullCopy) {
      // A full copy takes over the source's state, so the marks set just above give way to the
      // source's own.
      FAssignessChanged = src->FAssignessChanged;
      FAssigneesLoaded = src->FAssigneesLoaded;
    }
  }
  TBaseTask::Assign(Item, FullCopy);
}

QString TToDo::GetFullText() const {
  // Building the text may read reminders, assignees, rule and participants on first use, which
  // needs a non-const object.
  auto* self = const_cast<TToDo*>(this);
  const QString crlf = QStringLiteral("\r\n");
  const QString label = QStringLiteral(": ");
  const QString dateTime = FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat;
  QString s = FSubject + crlf + crlf;
  if (!FStartTime.IsZero()) s += GetLangStr(1918) + label + FormatDateTime(dateTime, FStartTime) + crlf;
  const TDateTime due = DueDate();
  if (!due.IsZero()) s += GetLangStr(1901) + label + FormatDateTime(dateTime, due) + crlf;
  // Trimming and adding two line ends leaves exactly one blank line after the title or the dates,
  // whichever came last.
  s = s.trimmed() + crlf + crlf;
  if (!FLocation.isEmpty()) s += GetLangStr(1938) + label + FLocation + crlf;
  const QString path = Path();
  if (!path.isEmpty()) s += GetLangStr(1966) + label + path + crlf;
  if (!ReminderTime().IsZero()) {
    QStringList times;
    TReminderList& list = self->Reminders();
    TDateTime before;
    for (int i = 0; i < list.Count(); ++i) {
      const TDateTime t = list[i]->Time();
      // The date is shown once per day: two reminders on one day print as date and time, then time
      // only.
      const bool sameDay = i > 0 && DayOf(t) == DayOf(before);
      times << FormatDateTime(sameDay ? FormatSettings.LongTimeFormat : dateTime, t);
      before = t;
    }
    s += GetLangStr(8532) + label + times.join(QStringLiteral(", ")) + crlf;
  }
  // The entries run from high to low: priority 1 picks entry 2, and -1 picks entry 4.
  if (FPriority != 0) s += GetLangStr(1915) + label + GetLangSubStr(865, 3 - FPriority) + crlf;
  if (FCompletion >= 0) s += GetLangStr(1903) + label + QString::number(FCompletion) + u'%' + crlf;
  if (Category().idCategory() != 0) s += GetLangStr(1916) + label + Category().Name() + crlf;
  const QString names = self->AssignedNames();
  if (!names.isEmpty()) s += GetLangStr(1917) + label + names + crlf;
  if (self->IsRepeating()) s += self->LoadedRepeatInfo().ToString() + crlf;
  TParticipantList& participants = self->Participants();
  if (participants.Count() > 0) {
    const QString organizer = OrganizerName();
    if (!organizer.isEmpty()) s += GetLangStr(6133) + u' ' + organizer + crlf;
    s += GetLangStr(6132) + u' ' + participants.AsTextList(false) + crlf;
  }
  QString result = (s.trimmed() + crlf + crlf + Text()).trimmed() + crlf;
  const TTaskFieldList& defs = List()->Fields();
  for (int i = 0; i < defs.EnabledCount(); ++i) {
    const QString v = GetField(i);
    if (!v.isEmpty()) result += crlf + v;
  }
  return result.trimmed();
}

void TToDo::GetReferencesItemsID(TItemRefList& IDs, bool BackTextOnly) {
  TBaseTask::GetReferencesItemsID(IDs, false);
  if (BackTextOnly) return;
  // A contact already referenced is not listed a second time, and neither is an assignee occurring
  // twice.
  std::unordered_set<QString> known;
  for (const auto& p : IDs) known.insert(p.first);
  for (const QString& id : Assignees())
    if (known.insert(id).second) IDs.append({id, 1});
}

// LoadFromStream reads these fields in exactly this order and with the same widths, so the two
// must change together.
void TToDo::StoreToStream(QIODevice& Stream) {
  TBaseTask::StoreToStream(Stream);
  WriteInt32(Stream, FidList);
  StoreStrToStream(Stream, StringsToCommaText(Assignees()));
  WriteUInt8(Stream, FShowInSchedule ? 1 : 0);
  WriteUInt8(Stream, FExpanded ? 1 : 0);
  WriteInt64(Stream, FollowUpID());
  // A rule is written in any case, empty if the to-do does not repeat, since the reader expects
  // one. Loading first makes sure that the stored rule goes out, not an empty object.
  LoadedRepeatInfo().StoreToStream(Stream);
}

void TToDo::LoadFromStream(QIODevice& Stream) {
  TBaseTask::LoadFromStream(Stream);
  FidList = ReadInt32(Stream);
  const QString assignees = LoadStrFromStream(Stream);
  // Assignees equal to those already known are not marked, which spares rewriting their rows.
  if (assignees != StringsToCommaText(Assignees())) {
    SetTextToStrings(assignees, Rare().IDs);
    FAssignessChanged = true;
  }
  FShowInSchedule = ReadUInt8(Stream) != 0;
  FExpanded = ReadUInt8(Stream) != 0;
  if (const int64_t followUp = ReadInt64(Stream); followUp != 0 || FExtras) Rare().FollowUpID = followUp;
  RepeatInfo().LoadFromStream(Stream);
  // Both flags are raised so that the next Store writes the main row and the per-user row of what
  // came from the stream.
  FModified = true;
  FUserDataModified = true;
}

// --- TToDoList -----------------------------------------------------------------------------

TToDoList::TToDoList(TDB* DB, bool Deleted) : TBaseTaskList(DB, itToDo) {
  // The first entry limits the list to live (Status 0) or trashed (Status 1) to-dos.
  SetKindSQL({Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0"), QString(), ToDoInsertSQL, ToDoUpdateSQL,
              ToDoUserDataUpdSQL, ToDoUserDataNewSQL});
}

void TToDoList::LoadLight() {
  LoadLightWithoutUserData();
  std::vector<TToDo*> all;
  all.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) all.push_back(Get(i));
  LoadUserData(all);
}

void TToDoList::LoadLightWithoutUserData() {
  Clear();
  // The load view finds each to-do's first active reminder with a query of its own per row,
  // which costs several times the read of the rows; a light load reads no reminder. The same
  // rows in the same order: the view's own access view, the per-user row of each to-do read
  // apart (a join per row costs more than one pass over that table).
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from ToDoEditView%2")
                                    .arg(QLatin1String(ToDoLightColumns),
                                         SelectStr().isEmpty() ? QString() : QStringLiteral(" where ") + SelectStr()));
  LoadLightFromQuery(*q);
}

void TToDoList::LoadDeletionColumns() {
  std::unordered_map<int64_t, TToDo*> light;
  // Only light to-dos are filled in; fully loaded ones have these values already, perhaps with
  // edits not yet stored.
  for (int i = 0; i < Count(); ++i)
    if (TToDo* t = Get(i); t->Light()) light.emplace(t->idItem(), t);
  if (light.empty()) return;
  // The light load's view without its condition: a row trashed since the light load (with its
  // to-do list) still gives what the load would have read, where the view shows it.
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from ToDoEditView").arg(QLatin1String(ToDoDeletionColumns)));
  for (; !q->Eof(); q->Next()) {
    auto it = light.find(q->Field(0).AsInt64());
    if (it == light.end()) continue;
    TToDo* t = it->second;
    t->FidList = q->Field(1).AsInteger();
    t->TitleFromColumn(q->Field(2).AsString());
    t->FidEditor = q->Field(3).AsInteger();
    t->FWriteAccess = static_cast<uint64_t>(q->Field(4).AsInt64());
  }
  q->Close();
}

void TToDoList::LoadUserData(const std::vector<TToDo*>& ToDos) {
  if (ToDos.empty()) return;
  // (id, to-do) sorted by id; a row goes to every to-do of its id, the first row of an id only.
  std::vector<std::pair<int64_t, TToDo*>> byID;
  byID.reserve(ToDos.size());
  for (TToDo* t : ToDos) byID.emplace_back(t->idItem(), t);
  std::sort(byID.begin(), byID.end());
  std::vector<char> done(byID.size(), 0);
  const auto take = [&](TSQL& q) {
    const int64_t id = q.Field(0).AsInt64();
    // A null pointer sorts before the real ones, so the search lands on the first entry of this id
    // and the loop runs through the rest.
    auto it = std::lower_bound(byID.begin(), byID.end(), std::make_pair(id, static_cast<TToDo*>(nullptr)));
    for (; it != byID.end() && it->first == id; ++it) {
      char& d = done[static_cast<size_t>(it - byID.begin())];
      if (d) continue;
      d = 1;
      it->second->FExpanded = q.Field(1).AsInteger() == 1;
      it->second->FIndex = q.Field(2).AsInteger();
    }
  };
  const QString columns = QStringLiteral("select idToDo,Expanded,ToDoIndex from ToDoUserDataView");
  // In a list of 1000, 250 to-dos or more are read in one pass. Rows of to-dos that were not asked
  // for find no entry in byID and are dropped.
  if (ToDos.size() * 4 >= static_cast<size_t>(Count())) {
    // Much of the list: one pass over the view costs less than a statement per batch.
    for (TSQLRef u = DB()->ExecReadSQL(columns); !u->Eof(); u->Next()) take(*u);
    return;
  }
  QString placeholders;
  // The statement always has LoadBatchSize placeholders, so its text is the same for each batch. A
  // short last batch fills the spare places with its first id: with three ids left, the fourth
  // place onward repeats the first, which adds no rows.
  for (int i = 0; i < LoadBatchSize; ++i) placeholders += (i ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(i);
  const QString sql = columns + QStringLiteral(" where idToDo in (%1)").arg(placeholders);
  for (size_t start = 0; start < byID.size(); start += LoadBatchSize) {
    const size_t n = std::min<size_t>(LoadBatchSize, byID.size() - start);
    TSQLRef q = DB()->PrepareReadSQL(sql);
    for (int i = 0; i < LoadBatchSize; ++i)
      q->Params(i).SetInt64(byID[start + (static_cast<size_t>(i) < n ? static_cast<size_t>(i) : 0)].first);
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) take(*q);
    q->Close();
  }
}

std::unique_ptr<TBaseTask> TToDoList::MakeItem(TItemType Kind) {
  if (Kind == itToDo) return std::make_unique<TToDo>(this);
  return TBaseTaskList::MakeItem(Kind);
}

void TToDoList::SetDefaultidAccount(int32_t Value) {
  if (Value == FDefaultidAccount) return;
  FDefaultidAccount = Value;
  // The default list belongs to the old account; zero makes DefaultidList look for one in the new
  // account.
  FDefaultidList = 0;
  FDefaultListAccess = 0;
}

int32_t TToDoList::DefaultidList() {
  // A list may have to be created here. Passing on whether write transaction 1 is open lets that
  // join it instead of starting its own.
  if (FDefaultidList == 0) SetDefaultidList(GetDefaultToDoList(*DB(), FDefaultidAccount, DB()->InTransaction(1)));
  return FDefaultidList;
}

void TToDoList::SetDefaultidList(int32_t Value) {
  if (Value == FDefaultidList) return;
  FDefaultidList = Value;
  // Read right away, so that ListAccess can answer for the default list without a query.
  FDefaultListAccess = ReadListAccess(*DB(), Value);
}

uint64_t TToDoList::ListAccess(int32_t idList) {
  // The test for 0 matters while no default is known: list 0 would otherwise match and get a mask
  // that was never read.
  if (idList == FDefaultidList && FDefaultidList != 0) return FDefaultListAccess;
  // Besides the default, only the last list asked for is remembered. Asking for 5, 5, 7, 5 with
  // another default costs three queries, so group to-dos by list where there are many.
  if (idList != FLastidList) {
    FLastidList = idList;
    FLastListAccess = ReadListAccess(*DB(), idList);
  }
  return FLastListAccess;
}

void TToDoList::LoadWhere(const QString& Condition) {
  // The condition is put into the SQL text after an "and", so one that contains "or" needs
  // brackets of its own.
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and %4").arg(LoadFields(), LoadTable(), SelectStr(), Condition));
  LoadFromQuery(*q);
}

void TToDoList::LoadAccount(int32_t idAccount) {
  // The account also becomes the default, so to-dos added afterwards go to one of its lists.
  SetDefaultidAccount(idAccount);
  LoadWhere(QStringLiteral("idList in(select idToDoList from ToDoListEditView where idAccount=%1)").arg(idAccount));
}

void TToDoList::LoadList(int32_t idList) { LoadWhere(QStringLiteral("idList=%1").arg(idList)); }

void TToDoList::LoadRepeat() { LoadWhere(QStringLiteral("idToDo in(select idTask from RepeatInfo)")); }

void TToDoList::LoadFloating() { LoadWhere(QStringLiteral("Completion<100 and Floating=1")); }

void TToDoList::LoadFollowUpFor(int64_t idItem) {
  Clear();
  TSQLRef q = DB()->PrepareReadSQL(
      QStringLiteral("select %1 from %2 where %3 and FollowUpID=:P0").arg(LoadFields(), LoadTable(), SelectStr()));
  q->Params(0).SetInt64(idItem);
  q->ExecQuery();
  LoadFromQuery(*q);
}

void TToDoList::LoadAssignees() {
  if (Count() == 0) return;
  // One query for all to-dos instead of one per to-do; each to-do gets its rows in the order
  // the database gives them, as its own query would.
  for (int i = 0; i < Count(); ++i) {
    // All are emptied before the query, because its rows are appended as they come.
    TToDo* t = Get(i);
    t->ClearAssigned();
  }
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select A.idTask,A.idContact,Subject from Assignees A left join ContactEditView C on "
                     "A.idContact=C.idContact where Status=0"));
  while (!q->Eof()) {
    // The query covers the assignees of the whole database; rows of to-dos outside this list are
    // passed over.
    if (TToDo* t = FindItem(q->Field(0).AsInt64())) {
      TToDo::TRare& a = t->Rare();
      a.IDs << QString::number(q->Field(1).AsInt64());
      if (!a.Names.isEmpty()) a.Names += QStringLiteral(", ");
      a.Names += q->Field(2).AsString();
    }
    q->Next();
  }
  q->Close();
  for (int i = 0; i < Count(); ++i) {
    Get(i)->FAssignessChanged = false;
    // To-dos without rows are marked too, or each would still send a query of its own on first
    // use.
    Get(i)->FAssigneesLoaded = true;
  }
}

void TToDoList::ClearAssigneesLoaded() {
  // The ids in memory stay as they are until the next access, which then reads them from the
  // database again.
  for (int i = 0; i < Count(); ++i) Get(i)->FAssigneesLoaded = false;
}

void TToDoList::Store(bool InTransaction, bool ShowStatus) {
  if (Count() == 0) return;
  if (ShowStatus) ::ShowStatus(GetLangStr(1003), Count(), false);
  SortByLevel(false);
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  Fields().Store(true);
  // Next occurrences made while storing are appended and stored by their makers.
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    if (ShowStatus) StatusProgress(i + 1, n);
    Get(i)->Store(true);
  }
  if (!InTransaction) db.CommitTransaction(1);
  if (ShowStatus) HideStatus();
}

void TToDoList::LoadFromStream(QIODevice& Stream) {
  TBaseTaskList::LoadFromStream(Stream);
  // Which to-dos of the stream exist in this database, read in batches.
  std::unordered_set<int64_t> existing;
  for (int start = 0; start < Count(); start += LoadBatchSize) {
    QStringList part;
    for (int i = start; i < std::min(Count(), start + LoadBatchSize); ++i) part << QString::number(Get(i)->idItem());
    TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select idToDo from ToDoEditView where idToDo in(%1)").arg(part.join(u',')));
    while (!q->Eof()) {
      existing.insert(q->Field(0).AsInt64());
      q->Next();
    }
    q->Close();
  }
  // Keyed by the parent ids as they came in the stream and built before any id changes, so
  // children are still found by the old id while the to-dos are renumbered one after another.
  std::unordered_multimap<int64_t, TToDo*> children;
  for (int i = 0; i < Count(); ++i) children.emplace(Get(i)->FidParent, Get(i));
  for (int i = 0; i < Count(); ++i) {
    TToDo* t = Get(i);
    const int64_t old = t->idItem();
    // A to-do unknown to this database keeps its id; only one that would collide with an existing
    // row gets a new one.
    if (!existing.count(old)) continue;
    const int64_t id = CreateID(itToDo);
    auto range = children.equal_range(old);
    // If 10 and its child 11 both exist, 10 gets a new id that goes into the child's idParent, and
    // then 11 is renumbered in its own turn.
    for (auto it = range.first; it != range.second; ++it) it->second->FidParent = id;
    t->SetidItem(id);
    // The copy has no row under its new id, so Store must insert it and leave the existing to-do
    // alone. Its reminders and links get new ids for the same reason.
    t->FIsStored = false;
    if (TReminderList* r = t->RemindersIfAny())
      for (int k = 0; k < r->Count(); ++k) (*r)[k]->SetidReminder(GetRandInt64());
    if (TLinkList* links = t->NonTextLinksIfAny()) links->RenewIDs();
  }
  for (int i = 0; i < Count(); ++i) {
    TToDo* t = Get(i);
    // A parent that did not come along in the stream leaves the to-do at the top level.
    if (t->FidParent > 0 && !FindItem(t->FidParent)) t->FidParent = 0;
  }
}

// --- to-do lists ---------------------------------------------------------------------------

TToDoListInfoList::TToDoListInfoList(TDB* DB) : TTreeInfoList(DB, itToDoList) {
  FNewName = GetLangStr(1926) + u' ';
  // Here too the insert and the update share one parameter order with the id last, for the main
  // row and for the per-user row.
  SetKindSQL({QString(), QStringLiteral("ListIndex"),
              QStringLiteral("insert into ToDoListEditView (LastChanged,Name,Color,ReadAccess,WriteAccess,idAccount,"
                             "idToDoList) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)"),
              QStringLiteral("update ToDoListEditView set LastChanged=:P0,Name=:P1,Color=:P2,ReadAccess=:P3,"
                             "WriteAccess=:P4,idAccount=:P5 where idToDoList=:P6"),
              QStringLiteral("update ToDoListUserDataView set SelectedToDo=:P0,ListIndex=:P1 where idToDoList=:P2"),
              QStringLiteral("insert into ToDoListUserDataView (SelectedToDo,ListIndex,idToDoList) values(:P0,:P1,:P2)")});
}

std::unique_ptr<TQIROItemList> TToDoListInfoList::CreateContentsList() { return std::make_unique<TToDoList>(DB(), false); }

// The cast relies on the item being a to-do, as those of the list made by CreateContentsList are.
int64_t TToDoListInfoList::ContainerOf(TQIROItem* Item) const { return static_cast<TToDo*>(Item)->idList(); }

// --- free functions ------------------------------------------------------------------------

void UndeleteToDos(TDB& DB, const QString& IDs, int32_t idList) {
  if (IDs.isEmpty()) return;
  // Settled before the transaction starts, since a list created here is stored in a transaction of
  // its own.
  if (idList == 0) idList = GetDefaultToDoList(DB, 0, false);
  DB.StartTransaction(1);
  // Comes first, because the repairs of list and parent below look at live to-dos only.
  DB.ExecSQLBatch(1, QStringLiteral("update ToDoEditView set Status=0 where idToDo=:P0"), IDs, true);
  // A restored to-do that was completed comes back as open with 0 percent; lower percentages are
  // kept.
  DB.ExecSQLBatch(1, QStringLiteral("update ToDoEditView set Completion=0 where idToDo=:P0 and Completion=100"), IDs, true);
  // To-dos whose list no longer exists go to the given or default list. The condition covers all
  // live to-dos, not just the restored ones.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update ToDoEditView set idList=%1 where Status=0 and idList not in(select idToDoList "
                                 "from ToDoListEditView)")
                      .arg(idList),
                  true);
  // "not exists" rather than "not in", as for notes: "not in" looks for a NULL among all live
  // to-dos once per child, which made restoring many to-dos quadratic.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update ToDoEditView T set idParent=0 where idParent<>0 and Status=0 and not "
                                 "exists(select 1 from ToDoEditView P where P.idToDo=T.idParent and P.Status=0)"),
                  true);
  DB.CommitTransaction(1);
}

int32_t GetDefaultToDoList(TDB& DB, int32_t idAccount, bool InTransaction) {
  TToDoListInfoList lists(&DB);
  if (idAccount != 0)
    lists.LoadAccount(idAccount);
  else
    lists.LoadAll();
  for (int i = 0; i < lists.Count(); ++i)
    if (!lists[i]->ReadOnly()) return lists[i]->idTree();
  TTreeInfo* t = lists.AddNew();
  // For account 0 the new list keeps the account it was created with.
  if (idAccount != 0) t->SetidAccount(idAccount);
  lists.Store(InTransaction);
  return t->idTree();
}

bool DeleteCompletedToDos(TDB& DB, bool InTransaction) { return false; }
