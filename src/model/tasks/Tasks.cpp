/*
 * Carries a task between its database row, its object and its copy, text and stream forms, and
 * loads, sorts and stores whole lists of tasks. Setters bring values into range first, then pass a
 * real change on to the series: an untouched occurrence becomes a changed one and its master gets
 * a new change time. Rows are read by column position, light rows through a map. Storing writes
 * the main row first and then what hangs on it, inside one write transaction. Lists keep the
 * default calendar and access masks they have looked up, and the functions at the end find or
 * create those calendars.
 */
#include "model/tasks/Tasks.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>
#include <vector>

#include "database/Data.h"
#include "database/TakenIDs.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "model/config/Calendars.h"
#include "model/core/Attachments.h"
#include "model/core/NamedParams.h"
#include "model/core/StreamStrings.h"
#include "model/tasks/TaskDates.h"
#include "platform/Errors.h"

using namespace TaskDates;

namespace {
// Insert and update use the same parameter numbers, with idTask last as :P23, so BindMainRow
// serves both. A new column has to go into both texts at the same place, and the indexes after it
// move up in BindMainRow.
const QString TaskInsertSQL = QStringLiteral(
    "insert into TaskEditView (idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Category,"
    "Completion,Exclusive,Repeating,AllDay,Completed,idContact,idField,ReadAccess,WriteAccess,Text2,Tags,Calendar,"
    "GoogleMeeting,idTask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,"
    ":P18,:P19,:P20,:P21,:P22,:P23)");
const QString TaskUpdateSQL = QStringLiteral(
    "update TaskEditView set idParent=:P0,Created=:P1,LastChanged=:P2,StartTime=:P3,EndTime=:P4,Title=:P5,"
    "Location=:P6,Text=:P7,Priority=:P8,Category=:P9,Completion=:P10,Exclusive=:P11,Repeating=:P12,AllDay=:P13,"
    "Completed=:P14,idContact=:P15,idField=:P16,ReadAccess=:P17,WriteAccess=:P18,Text2=:P19,Tags=:P20,Calendar=:P21,"
    "GoogleMeeting=:P22 where idTask=:P23");
const QString CalendarAccessSQL = QStringLiteral("select ReadAccess from CalendarEditView where idCalendar=:P0");

// The mask is stored as a signed number and used as 64 bits: a stored -1 becomes a mask with every
// bit set.
uint64_t ReadCalendarAccess(TDB& DB, int32_t idCalendar) {
  return static_cast<uint64_t>(DB.ReadFieldAsInt64(CalendarAccessSQL, idCalendar));
}
}  // namespace

// --- TTask ---------------------------------------------------------------------------------

thread_local const TTask* TTask::FOccurrenceMade = nullptr;
// Both are set by MakeOccurrence for the length of its call. They let MarkSeriesChanged note once
// that the master is affected, instead of writing the master's row for every setter of every new
// occurrence. Being per thread, they do not disturb tasks made on another thread.
thread_local bool* TTask::FMasterTouched = nullptr;

TTask::TTask(TQIROItemList* List) : TBaseTask(List, itTask) {}

TTask::~TTask() {
  // The callback set in CategoryMade holds this task's pointer, so it is cut before the task goes.
  if (TCategory* c = CategoryIfAny()) c->OnChanged = nullptr;
  FreeRule();
}

// A change made on the category object itself passes no setter of the task. This callback does
// that setter's work: it renews the change time and marks the series.
void TTask::CategoryMade(TCategory& Category) {
  Category.OnChanged = [this](TCategory*) {
    SetLastChanged(Now());
    MarkSeriesChanged();
  };
}

bool TTask::DropContent() {
  TBaseTask::DropContent();
  FreeRule();
  FreeEmptyExtras();
  return true;
}

// The rule is made empty on first use, not loaded. GetFullText takes a zero StartDate as the sign
// that Load is still due. Code that only wants to know whether a rule exists should ask RuleIfAny,
// which Assign uses to avoid making one.
TTaskRepeatInfo& TTask::RepeatInfo() {
  TExtras& x = Extras();
  if (!x.Rule) x.Rule = std::make_unique<TTaskRepeatInfo>(this);
  return static_cast<TTaskRepeatInfo&>(*x.Rule);
}

// Null when the task sits in a list of another class; callers then have to manage without the
// list's defaults and stored masks.
TTaskList* TTask::TaskList() const { return dynamic_cast<TTaskList*>(FList); }

// Called after a real change. The master is told in the cheapest way there is: through its object
// when Parent finds it, through the flag while MakeOccurrence runs, else by an update of its row,
// inside the write transaction if one is open.
void TTask::MarkSeriesChanged() {
  // 1 is an occurrence as the rule made it, 2 one that was changed. Regenerating a series deletes
  // only rows that are not 2, so this step is what keeps a user's edit. It stands before the exit
  // below and so also applies to a master.
  if (FRepeating == 1) FRepeating = 2;
  const int64_t parent = FidParent;
  if (parent == 0 || parent == FidItem) return;
  if (TQIROItem* master = Parent())
    master->SetLastChanged(Now());
  else if (FOccurrenceMade == this)
    *FMasterTouched = true;
  else
    SetItemLastChanged(DB(), DB().InTransaction(1), parent);
}

void TTask::SetExclusive(bool Value) {
  if (Change(FExclusive, Value)) MarkSeriesChanged();
}

// Does not call MarkSeriesChanged, which would turn a 1 set here into 2 at once. MakeOccurrence
// relies on this: it sets the times first and then puts the state back to 1. A value of 0 also
// takes the task out of its series.
void TTask::SetRepeating(int8_t Value) {
  if (!Change(FRepeating, Value)) return;
  if (Value == 0) FidParent = 0;
}

void TTask::SetGoogleMeeting(const QString& Value) {
  if (Value == GoogleMeeting() || NetworkReadOnly()) return;
  DoBeforeChange();
  MoreMade().GoogleMeeting = Value;
  Touch();
}

// Most tasks have no contact, so the block for rare values is made only when there is something to
// keep. If it exists already, zeros are written too, or a reused task would keep the contact of
// its former row. GoogleMeetingFromRow follows the same rule.
void TTask::SetContactField(int64_t idContact, int32_t idField) {
  if (!FMore && idContact == 0 && idField == 0) return;
  TMore& m = MoreMade();
  m.idContact = idContact;
  m.idField = idField;
}

void TTask::GoogleMeetingFromRow(const QString& Value) {
  if (FMore || !Value.isEmpty()) MoreMade().GoogleMeeting = Value;
}

// True for a task without the all-day flag that lasts at least 24 hours and reaches into another
// day. The end is moved back one millisecond, so that midnight counts to the day before: Monday
// 0:00 to Tuesday 0:00 gives false, Monday 10:00 to Tuesday 10:00 gives true, and ending at 9:00
// gives false again.
bool TTask::AsAllDay() const {
  const TDateTime s = CalendarStartTime(), e = CalendarEndTime();
  return !FAllDay && e != s && DayOf(e - 1.0 / MSecsPerDay) != DayOf(s) && e - s >= 1.0;
}

void TTask::SetStartTime(TDateTime Value) {
  if (NetworkReadOnly()) return;
  const TDateTime v = FAllDay ? DateOf(Value) : Value;
  if (!Change(FStartTime, v)) return;
  // The old end goes through its setter again to restore the order of the times. The duration is
  // not kept: with 10:00 to 11:00, a start of 12:00 moves the end to 12:00, while a start of 9:00
  // leaves it at 11:00.
  SetEndTime(FEndTime);
  MarkSeriesChanged();
}

void TTask::SetEndTime(TDateTime Value) {
  if (NetworkReadOnly()) return;
  TDateTime v = Value;
  // The end of an all-day task is the midnight after its last day, so it lies at least one day
  // after the start. For a start on 5 March, an end of 5 March 14:00 is cut to 5 March 0:00 and
  // then raised to 6 March 0:00.
  if (FAllDay) {
    v = DateOf(v);
    if (v < FStartTime + 1.0) v = FStartTime + 1.0;
  } else if (v < FStartTime) {
    v = FStartTime;
  }
  // Compared only after the correction: a value that ends up as the present end must not mark the
  // occurrence as changed.
  if (v == FEndTime) return;
  TBaseTask::SetEndTime(v);
  MarkSeriesChanged();
}

// Each setter compares before it calls the base, because MarkSeriesChanged must not run for an
// equal value: that would turn a generated occurrence into a changed one. Compare is an expression
// evaluated inside the method, so it can name members.
#define QIRO_TASK_TEXT_SETTER(Name, Compare)                     \
  void TTask::Set##Name(const QString& Value) {                  \
    if (NetworkReadOnly() || Value == (Compare)) return;         \
    TBaseTask::Set##Name(Value);                                 \
    MarkSeriesChanged();                                         \
  }
QIRO_TASK_TEXT_SETTER(Title, FSubject)
QIRO_TASK_TEXT_SETTER(TitleHTML, SubjectHTML())
QIRO_TASK_TEXT_SETTER(Text, Text())
QIRO_TASK_TEXT_SETTER(TextHTML, More().TextHTML)
QIRO_TASK_TEXT_SETTER(Location, FLocation)
#undef QIRO_TASK_TEXT_SETTER

void TTask::SetPriority(int Value) {
  // The range is also what GetFullText needs: it uses 3 - FPriority as an index, which runs from 0
  // for priority 3 to 6 for priority -3.
  const int v = std::clamp(Value, -3, 3);
  if (NetworkReadOnly() || v == FPriority) return;
  TBaseTask::SetPriority(v);
  MarkSeriesChanged();
}

void TTask::SetCompletion(int Value) {
  // -1 stands for a task without a completion; GetFullText leaves the line out for it but prints
  // 0%.
  const int v = std::clamp(Value, -1, 100);
  if (NetworkReadOnly() || v == FCompletion) return;
  TBaseTask::SetCompletion(v);
  MarkSeriesChanged();
}

// Switching the flag on cuts the times to whole days: 5 March 10:00 to 11:00 becomes 5 March 0:00
// to 6 March 0:00. Switching it off leaves the times as they are.
void TTask::SetAllDay(bool Value) {
  if (!Change(FAllDay, Value) || !Value) return;
  FStartTime = DateOf(FStartTime);
  FEndTime = std::max(DateOf(FEndTime), FStartTime + 1.0);
}

// Saves one query per task when many tasks share a calendar. The default calendar's mask is kept
// apart from the map; a default of 0 means that none has been looked up yet, so it must not match
// a calendar id of 0.
uint64_t TTaskList::CalendarAccess(int32_t idCalendar) {
  if (idCalendar == FDefaultidCalendar && FDefaultidCalendar != 0) return FDefaultCalendarAccess;
  auto it = FCalendarAccess.find(idCalendar);
  if (it == FCalendarAccess.end()) it = FCalendarAccess.emplace(idCalendar, ReadCalendarAccess(*DB(), idCalendar)).first;
  return it->second;
}

// A task takes its access from its calendar, so the mask is replaced with the id, and what was
// kept of the old calendar is dropped.
void TTask::SetidCalendar(int32_t Value) {
  const int32_t old = FidCalendar;
  if (!Change(FidCalendar, Value)) return;
  TTaskList* list = TaskList();
  const uint64_t mask = list ? list->CalendarAccess(Value) : ReadCalendarAccess(DB(), Value);
  SetAccess(mask);
  SetStatusReadOnly(false);
  DropCalendar();
  // Going from 0 to a calendar is only the default being filled in, as GetidCalendar does, and
  // must not make an occurrence count as changed.
  if (old != 0) MarkSeriesChanged();
}

// A getter that can change the task: a task without a calendar takes the list's default here, and
// with it that calendar's access mask. Without a TTaskList the result stays 0.
int32_t TTask::GetidCalendar() {
  if (FidCalendar == 0)
    if (TTaskList* list = TaskList()) SetidCalendar(list->DefaultidCalendar());
  return FidCalendar;
}

// --- rows ----------------------------------------------------------------------------------

namespace {
// The light columns of tasks, in this order: a task that is not examined shows its id, time and
// series (its parent), the times the list is sorted by, its category (read through the
// category's setter, see ReadRow) and its read mask (the export test); the position of each
// load column among them, -1 where absent. Every column costs the engine about as much as the
// row's read itself: the editor, write mask and calendar, which only the copies read (a
// deletion of tasks makes no read-only test), come with the content.
const char* const TaskLightColumns = "idTask,idParent,LastChanged,StartTime,EndTime,Category,ReadAccess";
// The index is the load column, the value its place in the light select: column 4, StartTime, is
// found at place 3, column 15, Category, at 5 and column 19, ReadAccess, at 6. Column 2, Created,
// is not selected and has -1.
constexpr int8_t TaskLightMap[] = {0,  1,  -1, 2,  3,  4,  -1, -1, -1, -1, -1, -1, -1, -1, -1, 5,  -1,
                                   -1, -1, 6,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// The same without the times (TTaskList::LoadLightWithoutTimes): told apart by their number.
const char* const TaskTimelessColumns = "idTask,idParent,LastChanged,Category,ReadAccess";
// LoadLightRow picks the map by this count alone. It must equal the number of names in
// TaskTimelessColumns and differ from the seven in TaskLightColumns, or times and category would
// be read from the wrong places. The assertions below check only the length of the maps.
constexpr int TaskTimelessCount = 5;
constexpr int8_t TaskTimelessMap[] = {0,  1,  -1, 2,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3,  -1,
                                      -1, -1, 4,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
static_assert(std::size(TaskTimelessMap) == 33);
// One entry per load column (ItemLoadFields).
static_assert(std::size(TaskLightMap) == 33);
}  // namespace

void TTask::LoadFromQuery(TSQL& SQL) { ReadRow(TRowColumns(SQL, nullptr)); }

void TTask::LoadLightRow(TSQL& SQL) {
  const int count = SQL.FieldCount();
  ReadRow(TRowColumns(SQL, count == TaskTimelessCount ? TaskTimelessMap : TaskLightMap));
}

// Fills the fields directly instead of through the task's setters, so loading neither corrects
// values nor touches the series. Column numbers are those of the full load select; for a light row
// the map translates them.
void TTask::ReadRow(const TRowColumns& C) {
  SetidItem(C.Int64(0));
  FidParent = C.Int64(1);
  FCreated = C.Time(2);
  FLastChanged = C.Time(3);
  FStartTime = C.Time(4);
  FEndTime = C.Time(5);
  TitleFromColumn(C.Text(6));
  FLocation = C.Text(7);
  TextFromColumns(C.Bytes(8), C.Bytes(21));
  FPriority = static_cast<int8_t>(C.Int(9));
  FCompletion = static_cast<int8_t>(C.Int(10));
  FExclusive = C.Int(11) > 0;
  FRepeating = static_cast<int8_t>(C.Int(12));
  FAllDay = C.Int(13) > 0;
  PutCompleted(C.Time(14));
  CategoryFromRow(C.Int(15));
  SetContactField(C.Int64(16), C.Int(17));
  FidEditor = C.Int(18);
  FReadAccess = static_cast<uint64_t>(C.Int64(19));
  FWriteAccess = static_cast<uint64_t>(C.Int64(20));
  FTags = C.Text(22);
  FIndex = C.Int(23);
  FidCalendar = C.Int(24);
  GoogleMeetingFromRow(C.Text(25));
  // The reminder's columns end a whole row; a light row has none (and makes no reminder).
  if (C.Whole()) ReminderFromRow(C.SQL());
  // Cleared after all values are in, so nothing set on the way leaves the task marked: it now
  // equals its row, and NeedsStore must say no. The three loaded flags go too, since they
  // described the former content.
  FModified = false;
  FUserDataModified = false;
  FTextHTMLLinksLoaded = false;
  FSubjectHTMLLinksLoaded = false;
  FAttNamesLoaded = false;
  DropCalendar();
  // Makes a later Store use the update instead of the insert.
  FIsStored = true;
}

// Asks only the lists that exist already, so the test itself makes none.
bool TTask::NeedsStore() const {
  return FModified || (RemindersIfAny() && RemindersIfAny()->Modified()) || FUserDataModified ||
         (ParticipantsIfAny() && ParticipantsIfAny()->Modified());
}

void TTask::BindMainRow(TSQL& SQL, bool) {
  const auto [title, text, text2, fields] = CollapsedColumns(false);
  SQL.Params(0).SetInt64(FidParent);
  SQL.Params(1).SetDateTime(FCreated);
  SQL.Params(2).SetDateTime(FLastChanged);
  SQL.Params(3).SetDateTime(FStartTime);
  SQL.Params(4).SetDateTime(FEndTime);
  SQL.Params(5).SetString(title);
  SQL.Params(6).SetString(FLocation);
  SQL.Params(7).SetBytes(text);
  SQL.Params(8).SetInteger(FPriority);
  SQL.Params(9).SetInteger(CategoryOrNone().idCategory());
  SQL.Params(10).SetInteger(FCompletion);
  SQL.Params(11).SetInteger(FExclusive ? 1 : 0);
  SQL.Params(12).SetInteger(FRepeating);
  SQL.Params(13).SetInteger(FAllDay ? 1 : 0);
  SQL.Params(14).SetDateTime(Completed());
  SQL.Params(15).SetInt64(idContact());
  SQL.Params(16).SetInteger(idField());
  SQL.Params(17).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(18).SetInt64(static_cast<int64_t>(FWriteAccess));
  SQL.Params(19).SetBlob(text2);
  SQL.Params(20).SetString(FTags);
  SQL.Params(21).SetInteger(FidCalendar);
  SQL.Params(22).SetString(GoogleMeeting());
  SQL.Params(23).SetInt64(FidItem);
}

void TTask::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInteger(FIndex);
  SQL.Params(1).SetInt64(FidItem);
}

void TTask::Store(bool InTransaction) {
  if (!NeedsStore()) return;
  // Comes before FModified is read, because filling in the default calendar can itself change the
  // task.
  GetidCalendar();
  bool New = false;
  // FNewOccurrence forces an insert for a child that MakeOccurrence has just made. When only
  // reminders, participants or user data changed, New stays false and the main row is not written.
  if (FModified) New = FNewOccurrence || !IsStored();
  DoStore();
  TDB& db = DB();
  // Everything below is stored with true, as part of this transaction, so the row and its
  // dependents are committed together.
  if (!InTransaction) db.StartTransaction(1);
  if (FModified) {
    TSQLRef q = db.PrepareWriteSQL(1, New ? TaskInsertSQL : TaskUpdateSQL);
    BindMainRow(*q, New);
    q->ExecQuery();
    FModified = false;
    FNewOccurrence = false;
    StoreLinks(New);
  }
  if (FUserDataModified) {
    StoreUserDataRow(QStringLiteral("update TaskUserDataView set TaskIndex=:P0 where idTask=:P1"),
                     QStringLiteral("insert into TaskUserDataView (TaskIndex,idTask) values(:P0,:P1)"));
    FUserDataModified = false;
  }
  // Where the list exists it stands for all reminders, so the single one is not stored beside it.
  if (TReminderList* l = RemindersIfAny())
    l->Store(true);
  else if (TReminder* r = ReminderIfAny())
    r->Store(true);
  if (TParticipantList* l = ParticipantsIfAny()) l->Store(true);
  if (TAttachmentList* a = AttachmentsIfAny()) a->Store(true, false);
  FKnownNew = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- copy, text, streams -------------------------------------------------------------------

void TTask::Assign(TQIROItem& Item, bool FullCopy) {
  // A read-only task refuses a partial copy; a full copy goes through.
  if (NetworkReadOnly() && !FullCopy) return;
  // The source may be another kind of item; then only the base's part is copied.
  auto* src = dynamic_cast<TTask*>(&Item);
  if (src) {
    FExclusive = src->FExclusive;
    FAllDay = src->GetAllDay();
    SetContactField(src->idContact(), src->idField());
    GoogleMeetingFromRow(src->GoogleMeeting());
    // A child made from its own master does not carry the rule.
    // Two rules not made yet are equal as they are.
    if ((FullCopy || FidParent != src->FidItem) && (RuleIfAny() || src->RuleIfAny()))
      RepeatInfo().Assign(src->RepeatInfo());
  }
  TBaseTask::Assign(Item, FullCopy);
  // Set after the base copy, so that nothing done there can alter the state taken over. In a
  // partial copy this method leaves Repeating alone; MakeOccurrence sets it itself.
  if (FullCopy && src) FRepeating = src->Repeating();
}

QString TTask::GetFullText() const {
  // Reminders, participants and the rule are made on first use, which a const method could not do.
  auto* self = const_cast<TTask*>(this);
  const QString crlf = QStringLiteral("\r\n");
  const QString dateTime = FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat;
  QString s = FSubject + crlf + crlf;
  s += GetLangStr(1918) + QStringLiteral(": ") + FormatDateTime(dateTime, FStartTime) + crlf;
  // The stored end of an all-day task is the following midnight; one day is taken off, so that a
  // task stored as 5 to 6 March shows 5 March as its end.
  s += GetLangStr(833) + QStringLiteral(": ") + FormatDateTime(dateTime, FAllDay ? FEndTime - 1.0 : FEndTime) + crlf + crlf;
  if (!FLocation.isEmpty()) s += GetLangStr(1938) + QStringLiteral(": ") + FLocation + crlf;
  if (FPriority != 0) s += GetLangStr(1915) + QStringLiteral(": ") + GetLangSubStr(865, 3 - FPriority) + crlf;
  if (FCompletion >= 0) s += GetLangStr(1903) + QStringLiteral(": ") + QString::number(FCompletion) + u'%' + crlf;
  if (Category().idCategory() != 0) s += GetLangStr(1916) + QStringLiteral(": ") + Category().Name() + crlf;
  if (!ReminderTime().IsZero()) {
    QStringList durations;
    TReminderList& list = self->Reminders();
    for (int i = 0; i < list.Count(); ++i) durations << FormatDuration(false, list[i]->Time(), FStartTime);
    s += GetLangStr(8532) + QStringLiteral(": ") + durations.join(QStringLiteral(", ")) + crlf;
  }
  // A changed occurrence, state 2, no longer follows the rule and shows none. For the others the
  // rule comes from the task if it is the master, else from the master's object if Parent finds
  // it, else from the database.
  if (Repeating() == 1) {
    QString rule;
    if (FidParent == FidItem) {
      if (self->RepeatInfo().StartDate().IsZero()) self->RepeatInfo().Load();
      rule = self->RepeatInfo().ToString();
    } else if (auto* master = dynamic_cast<TTask*>(Parent())) {
      if (master->RepeatInfo().StartDate().IsZero()) master->RepeatInfo().Load();
      rule = master->RepeatInfo().ToString();
    } else {
      // A temporary task that carries the master's id reads the rule.
      TTaskList temp(&DB());
      TTask* t = temp.AddNew();
      t->FidItem = FidParent;
      t->RepeatInfo().Load();
      rule = t->RepeatInfo().ToString();
    }
    s += rule + crlf;
  }
  TParticipantList& participants = self->Participants();
  if (participants.Count() > 0) {
    const QString organizer = OrganizerName();
    if (!organizer.isEmpty()) s += GetLangStr(6133) + u' ' + organizer + crlf;
    s += GetLangStr(6132) + u' ' + participants.AsTextList(false) + crlf;
  }
  // The first trim removes the line breaks after the last heading line, so that exactly one blank
  // line precedes the text. The second removes that gap again when the text is empty.
  return (s.trimmed() + crlf + crlf + Text()).trimmed();
}

// Values carry no names or lengths, so LoadFromStream must read the same sizes in the same order.
// The rule is written even for a task that does not repeat, because the reader expects one in
// every stream.
void TTask::StoreToStream(QIODevice& Stream) {
  TBaseTask::StoreToStream(Stream);
  WriteUInt8(Stream, FExclusive ? 1 : 0);
  WriteUInt8(Stream, static_cast<uint8_t>(FRepeating));
  WriteUInt8(Stream, FAllDay ? 1 : 0);
  WriteInt64(Stream, idContact());
  WriteInt32(Stream, idField());
  RepeatInfo().StoreToStream(Stream);
  WriteInt32(Stream, idCalendar());
  StoreStrToStream(Stream, GoogleMeeting());
}

void TTask::LoadFromStream(QIODevice& Stream) {
  const int64_t id = FidItem;
  TBaseTask::LoadFromStream(Stream);
  // The task keeps the id it had before; the one in the stream belongs to the item it was written
  // from.
  SetidItem(id);
  FExclusive = ReadUInt8(Stream) != 0;
  FRepeating = static_cast<int8_t>(ReadUInt8(Stream));
  FAllDay = ReadUInt8(Stream) != 0;
  // Read in a statement of its own: C++ does not fix the order in which arguments are evaluated,
  // so two reads inside one call could swap contact and field.
  const int64_t contact = ReadInt64(Stream);
  SetContactField(contact, ReadInt32(Stream));
  RepeatInfo().LoadFromStream(Stream);
  // Set directly, without SetidCalendar, which would replace the access mask with the calendar's.
  FidCalendar = ReadInt32(Stream);
  DropCalendar();
  GoogleMeetingFromRow(LoadStrFromStream(Stream));
  FModified = true;
}

// --- TTaskList -----------------------------------------------------------------------------

TTaskList::TTaskList(TDB* DB, bool Deleted) : TBaseTaskList(DB, itTask) {
  // Status 1 marks the trash, where DeleteTask puts a row when it is not to be erased, and 0 the
  // live tasks.
  SetKindSQL({Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0"), QStringLiteral("StartTime,EndTime"),
              TaskInsertSQL, TaskUpdateSQL, QStringLiteral("update TaskUserDataView set TaskIndex=:P0 where idTask=:P1"),
              QStringLiteral("insert into TaskUserDataView (TaskIndex,idTask) values(:P0,:P1)")});
}

std::unique_ptr<TQIROItem> TTaskList::CreateItem() { return std::make_unique<TTask>(this); }

// The default calendar belongs to the account. Setting it to 0 makes DefaultidCalendar look it up
// anew on the next call.
void TTaskList::SetDefaultidAccount(int32_t Value) {
  if (Value == FDefaultidAccount) return;
  FDefaultidAccount = Value;
  FDefaultidCalendar = 0;
  FDefaultCalendarAccess = 0;
}

// May write to the database: GetDefaultCalendar creates a calendar when it finds no fitting one.
// It is told whether a write transaction is open, so that it works inside that one.
int32_t TTaskList::DefaultidCalendar() {
  if (FDefaultidCalendar == 0) SetDefaultidCalendar(GetDefaultCalendar(*DB(), FDefaultidAccount, DB()->InTransaction(1)));
  return FDefaultidCalendar;
}

void TTaskList::SetDefaultidCalendar(int32_t Value) {
  if (Value == FDefaultidCalendar) return;
  FDefaultidCalendar = Value;
  // Id and mask are set together, since CalendarAccess returns this mask for this id without a
  // further check.
  FDefaultCalendarAccess = ReadCalendarAccess(*DB(), Value);
}

int32_t TTaskList::ToDosidCalendar() {
  if (FToDosidCalendar == 0) FToDosidCalendar = GetToDosCalendar(*DB(), DB()->InTransaction(1));
  return FToDosidCalendar;
}

// Takes ids separated by commas and skips what is not a number or not in this list: from
// "12,x,,15" it deletes 12 and 15 if both are loaded.
void TTaskList::DeleteItems(const QString& ID, bool ToTrash, bool InTransaction) {
  if (ID.isEmpty()) return;
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  for (const QString& s : ID.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int64_t id = s.trimmed().toLongLong(&ok);
    if (!ok) continue;
    const int i = IndexOfItem(id);
    if (i < 0) continue;
    // Mode 0 deletes this occurrence only. For a master, DeleteTask commits and restarts the
    // transaction, so earlier deletions of this loop can be committed before the loop ends.
    DeleteTask(Get(i), 0, ToTrash, true);
    // Events of the deletion may have changed the list: find the task again.
    const int j = IndexOfItem(id);
    if (j >= 0) Delete(j);
  }
  if (!InTransaction) db.CommitTransaction(1);
}

void TTaskList::LoadLight() {
  Clear();
  // From the edit view: the load view joins each task's per-user row and its first reminder,
  // and the database sorts the rows with all their columns; that costs several times the read
  // of the rows themselves. Sorted here by the times, as LoadAll sorts them.
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select %1 from TaskEditView where %2").arg(QLatin1String(TaskLightColumns), SelectStr()));
  LoadLightFromQuery(*q);
  SortByTimes();
}

// Leaves the rows in the order the database gives them, as there are no times to sort by.
// LoadTimes can fill in the times later for the tasks that need them.
void TTaskList::LoadLightWithoutTimes() {
  Clear();
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select %1 from TaskEditView where %2").arg(QLatin1String(TaskTimelessColumns), SelectStr()));
  LoadLightFromQuery(*q);
}

TItemStamps TTaskList::ReadStamps() const {
  // The private rows are left out by the database (LoadRows tests the read mask of the rows
  // that have one): a column fewer to read.
  return ReadStampRows(*DB(), QStringLiteral("select idTask,LastChanged from %1 where (%2)%3")
                                  .arg(EditRowsSource(*DB(), itTask), SelectStr(),
                                       LoadPrivate() ? QString() : QStringLiteral(" and ReadAccess<>0")));
}

// Writes the time fields directly, so no task becomes modified. Several objects with the same id
// all get the times, and a task whose row is not found keeps what it had.
void TTaskList::LoadTimes(const std::vector<TTask*>& Tasks) {
  if (Tasks.empty()) return;
  std::unordered_map<int64_t, std::vector<TTask*>> byID;
  byID.reserve(Tasks.size());
  for (TTask* t : Tasks) byID[t->idItem()].push_back(t);
  const auto take = [&byID](TSQL& q) {
    auto it = byID.find(q.Field(0).AsInt64());
    if (it == byID.end()) return;
    for (TTask* t : it->second) {
      t->FStartTime = q.Field(1).AsDateTime();
      t->FEndTime = q.Field(2).AsDateTime();
    }
  };
  const QString columns = QStringLiteral("select idTask,StartTime,EndTime from TaskEditView where ");
  // The limit is a quarter of the list: of 1000 tasks, 250 lead to the single pass and 249 to
  // batches.
  if (Tasks.size() * 4 >= static_cast<size_t>(Count())) {
    // Much of the list: one pass over the view costs less than a statement per batch.
    for (TSQLRef q = DB()->ExecReadSQL(columns + SelectStr()); !q->Eof(); q->Next()) take(*q);
    return;
  }
  std::vector<int64_t> ids;
  ids.reserve(byID.size());
  for (const auto& e : byID) ids.push_back(e.first);
  // The text has the same number of placeholders for every batch, so one prepared statement can
  // serve them all.
  const QString sql = columns + SelectStr() + QStringLiteral(" and idTask in (%1)").arg(BatchPlaceholders());
  for (size_t start = 0; start < ids.size(); start += LoadBatchSize) {
    TSQLRef q = DB()->PrepareReadSQL(sql);
    BindBatch(*q, ids, start);
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) take(*q);
    q->Close();
  }
}

// Tasks with equal start and end keep the order they had.
void TTaskList::SortByTimes() {
  StableSort([](const TQIROItem* a, const TQIROItem* b) {
    const auto* x = static_cast<const TTask*>(a);
    const auto* y = static_cast<const TTask*>(b);
    if (x->StartTime() != y->StartTime()) return x->StartTime() < y->StartTime();
    return x->EndTime() < y->EndTime();
  });
}

// Condition is put last and as it is, so it may end with an "order by". One with "or" at its top
// level needs its own brackets, else it would escape the status test before it.
void TTaskList::LoadWhere(const QString& Condition) {
  Clear();
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and %4").arg(LoadFields(), LoadTable(), SelectStr(), Condition));
  LoadFromQuery(*q);
}

void TTaskList::LoadAccount(int32_t idAccount, TDateTime FromTime, TDateTime ToTime) {
  SetDefaultidAccount(idAccount);
  Clear();
  const QString inAccount =
      QStringLiteral("Calendar in(select idCalendar from CalendarEditView where idAccount=%1) order by StartTime,EndTime")
          .arg(idAccount);
  // Both limits must be given, else the whole account is loaded. A task counts if it overlaps the
  // span: for 10:00 to 12:00, one from 9:00 to 10:00 is left out and so is one starting at 12:00.
  // The extra test on equal times lets in a task of no length at exactly 10:00.
  if (!FromTime.IsZero() && !ToTime.IsZero()) {
    TSQLRef q = DB()->PrepareReadSQL(QStringLiteral("select %1 from %2 where %3 and (EndTime>:P0 or EndTime=:P1 and "
                                                    "EndTime=StartTime) and StartTime<:P2 and %4")
                                         .arg(LoadFields(), LoadTable(), SelectStr(), inAccount));
    q->Params(0).SetDateTime(FromTime);
    q->Params(1).SetDateTime(FromTime);
    q->Params(2).SetDateTime(ToTime);
    q->ExecQuery();
    LoadFromQuery(*q);
  } else {
    TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and %4").arg(LoadFields(), LoadTable(), SelectStr(), inAccount));
    LoadFromQuery(*q);
  }
}

void TTaskList::LoadCalendar(int32_t idCalendar) {
  LoadWhere(QStringLiteral("Calendar=%1 order by StartTime,EndTime").arg(idCalendar));
}

void TTaskList::LoadExclusive(int32_t idCalendar) {
  LoadWhere(QStringLiteral("Calendar=%1 and Exclusive>0 order by StartTime,EndTime").arg(idCalendar));
}

void TTaskList::LoadForContactField(int32_t idField, int64_t idContact) {
  // The ids as parameters: one prepared statement serves every contact of a long store.
  Clear();
  const QString sql = QStringLiteral("select %1 from %2 where %3 and idField=:P0 and idContact=:P1 order by StartTime,EndTime")
                          .arg(LoadFields(), LoadTable(), SelectStr());
  // Inside an open write transaction (a contact's store writing its date tasks) the series is
  // read through it: a series that transaction wrote or took over is not yet committed.
  TSQLRef q = DB()->InTransaction(1) ? DB()->PrepareWriteSQL(1, sql) : DB()->PrepareReadSQL(sql);
  q->Params(0).SetInteger(idField);
  q->Params(1).SetInt64(idContact);
  q->ExecQuery();
  LoadFromQuery(*q);
}

// Does not clear the list first: the series is added to what is already there.
void TTaskList::LoadSerie(int64_t idParent) {
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and idParent=%4 order by StartTime,EndTime")
                                    .arg(LoadFields(), LoadTable(), SelectStr())
                                    .arg(idParent));
  LoadFromQuery(*q);
}

// Brings in the masters of the occurrences in the list. They are collected before DeleteChild
// removes the children, whose parent ids would otherwise be lost: with children 11 and 12 of
// master 10, both go and row 10 is loaded once. Changed occurrences ask for no master.
void TTaskList::LoadRepeating(bool DeleteChild) {
  std::set<int64_t> masters;
  for (int i = Count() - 1; i >= 0; --i) {
    TTask* t = Get(i);
    if (t->idParent() != 0 && t->Repeating() != 2 && !FindItem(t->idParent())) masters.insert(t->idParent());
  }
  if (DeleteChild)
    for (int i = Count() - 1; i >= 0; --i) {
      TTask* t = Get(i);
      if (t->idParent() != 0 && t->idParent() != t->idItem()) Delete(i);
    }
  if (masters.empty()) return;
  // Batches keep each "in" list within the engine's limit.
  std::vector<int64_t> ids(masters.begin(), masters.end());
  for (size_t start = 0; start < ids.size(); start += LoadBatchSize) {
    QStringList part;
    for (size_t i = start; i < std::min(ids.size(), start + LoadBatchSize); ++i) part << QString::number(ids[i]);
    TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and idTask in(%4)")
                                      .arg(LoadFields(), LoadTable(), SelectStr(), part.join(u',')));
    LoadFromQuery(*q);
  }
}

void TTaskList::Store(bool InTransaction, bool ShowStatus) {
  if (Count() == 0) return;
  // The parameter of the same name hides the function, hence the leading colons.
  if (ShowStatus) ::ShowStatus(GetLangStr(1002), Count(), false);
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  for (int i = 0; i < Count(); ++i) {
    if (ShowStatus) StatusProgress(i + 1, Count());
    // Each task stores itself inside the list's transaction; unchanged ones return at once.
    Get(i)->Store(true);
  }
  if (!InTransaction) db.CommitTransaction(1);
  if (ShowStatus) HideStatus();
}

// --- special calendars ---------------------------------------------------------------------

int32_t GetDefaultCalendar(TDB& DB, int32_t idAccount, bool InTransaction) {
  // Takes the first writable task calendar in the order of the list, of any account when idAccount
  // is 0. If there is none, a new one is stored. The local list owns the calendar objects, so only
  // the id is handed out.
  TCalendarList calendars(&DB);
  if (idAccount != 0)
    calendars.LoadAccount(idAccount);
  else
    calendars.LoadAll();
  for (int i = 0; i < calendars.Count(); ++i) {
    TCalendar* c = calendars[i];
    if (!c->ReadOnly() && c->CalendarType() == ctTasks) return c->idCalendar();
  }
  TCalendar* c = calendars.AddNew();
  if (idAccount != 0) c->SetidAccount(idAccount);
  calendars.Store(InTransaction);
  return c->idCalendar();
}

namespace {
// Looks for the calendar of account 1 with this ReadOnly value and creates it on the first call.
// IndexValue is SQL text, a number or a subquery. It must not contain a percent sign with a digit,
// which the next arg call would take for its own place.
int32_t SpecialCalendar(TDB& DB, bool InTransaction, int ReadOnlyType, const QString& IndexValue) {
  const int32_t id = DB.ReadFieldAsInteger(
      QStringLiteral("select idCalendar from CalendarEditView where idAccount=1 and ReadOnly=%1").arg(ReadOnlyType));
  if (id > 0) return id;
  // One id goes into both inserts, tying the calendar to its user data.
  const int32_t newID = static_cast<int32_t>(
      DB.TakenIDs(QStringLiteral("CalendarEditView"), QStringLiteral("idCalendar"))
          .FreeID(CreateID(itCalendar), [] { return CreateID(itCalendar); }));
  const QString script =
      QStringLiteral(
          "insert into CalendarEditView (idAccount,LastChanged,Color,ReadOnly,ReadAccess,WriteAccess,idCalendar) "
          "values(1,'1.1.1',%1,%2,-1,-1,%3);insert into CalendarUserDataView (CalendarIndex,Selected,idCalendar) "
          "values(%4,1,%5)")
          .arg(TaskNoColor)
          .arg(ReadOnlyType)
          .arg(newID)
          .arg(IndexValue)
          .arg(newID);
  DB.ExecSQLStrings(1, script, InTransaction, false);
  return newID;
}
}  // namespace

int32_t GetBirthdaysCalendar(TDB& DB, bool InTransaction) {
  // The subquery puts the calendar behind the existing ones: with a highest index of 7 it gets 8.
  // The calendar for to-dos takes the fixed index 99 instead.
  return SpecialCalendar(DB, InTransaction, 1, QStringLiteral("(select max(CalendarIndex)+1 from CalendarUserDataView)"));
}

int32_t GetToDosCalendar(TDB& DB, bool InTransaction) { return SpecialCalendar(DB, InTransaction, 2, QStringLiteral("99")); }
