// Tasks on a real database: the task base's setters and field values, reminders, the rule
// row, the task row, special calendars, series and their deletion.
#include <gtest/gtest.h>

#include <QBuffer>

#include "TasksFixture.h"
#include "model/config/Calendars.h"
#include "model/fields/FieldsData.h"
#include "model/tasks/TaskFields.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"
#include "platform/Errors.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {
class TasksTest : public TTasksDB {
 protected:
  /// A stored task from Start for one hour, with a title.
  TTask* NewTask(TTaskList& L, const QString& Title, TDateTime Start) {
    TTask* t = L.AddNew();
    t->SetTitle(Title);
    t->SetStartTime(Start);
    t->SetEndTime(Start + 1.0 / 24);
    t->Store(false);
    return t;
  }
  /// Adds a field definition of the task kind and reloads nothing: the list passed sees it.
  int AddField(TTaskList& L, const QString& Name, TFieldType Type, const QStringList& Values = {}) {
    const int i = L.Fields().AddField(Name, 0);
    L.Fields().Items(i)->SetFieldType(Type);
    L.Fields().Items(i)->SetValues(Values);
    return i;
  }
};

// End before start moves the start; start after end moves the end; a zero end moves nothing.
TEST_F(TasksTest, BaseTimesKeepTheirOrder) {
  TTaskList L(FDB);
  TTask* t = L.AddNew();
  t->TBaseTask::SetStartTime(D(2025, 1, 10, 9));
  t->TBaseTask::SetEndTime(D(2025, 1, 9, 9));
  EXPECT_EQ(t->StartTime(), D(2025, 1, 9, 9));
  t->TBaseTask::SetStartTime(D(2025, 1, 12));
  EXPECT_EQ(t->EndTime(), D(2025, 1, 12));
  t->TBaseTask::SetEndTime(TDateTime());
  EXPECT_EQ(t->StartTime(), D(2025, 1, 12));
}

TEST_F(TasksTest, CompletionRules) {
  TTaskList L(FDB);
  TTask* t = L.AddNew();
  t->Reminder().SetTime(D(2025, 3, 5));
  FClock = D(2025, 3, 4, 12);
  t->SetCompletion(150);
  EXPECT_EQ(t->Completion(), 100);
  EXPECT_EQ(t->Completed(), FClock);
  EXPECT_TRUE(t->Reminder().Time().IsZero());
  t->SetCompletion(-5);
  EXPECT_EQ(t->Completion(), -1);
  EXPECT_TRUE(t->Completed().IsZero());
  t->SetCompleted(D(2025, 2, 1));
  EXPECT_EQ(t->Completion(), 100);
  EXPECT_EQ(t->Completed(), D(2025, 2, 1));
  t->SetCompleted(TDateTime());
  EXPECT_EQ(t->Completion(), 0);
}

TEST_F(TasksTest, AllDayAndEndOnStartDay) {
  TTaskList L(FDB);
  TTask* t = L.AddNew();
  t->SetStartTime(D(2025, 1, 10, 10));
  t->SetEndTime(D(2025, 1, 10, 11));
  t->SetAllDay(true);
  EXPECT_EQ(t->StartTime(), D(2025, 1, 10));
  EXPECT_EQ(t->EndTime(), D(2025, 1, 11));
  t->SetEndTime(D(2025, 1, 10, 15));
  EXPECT_EQ(t->EndTime(), D(2025, 1, 11));
}

// Yes/no, check-list and date fields normalize what is written; the field-data string holds
// only real values and survives a store and load.
TEST_F(TasksTest, FieldValuesAndFieldData) {
  TTaskList L(FDB);
  const int yn = AddField(L, "Done", ftYesNo, {"Ja", "Nein"});
  const int cl = AddField(L, "Tags", ftCheckList, {"a", "b"});
  const int dt = AddField(L, "When", ftDate);
  const int tx = AddField(L, "Note", ftText);
  L.Fields().Store(false);
  TTask* t = L.AddNew();
  EXPECT_EQ(t->GetField(yn), "Nein");  // never written
  t->SetField(yn, "Ja");
  EXPECT_EQ(t->FieldValues()[yn], "1");
  EXPECT_EQ(t->GetField(yn), "Ja");
  t->SetField(yn, "maybe");
  EXPECT_EQ(t->GetField(yn), "Nein");
  t->SetField(cl, "b, x, a");
  EXPECT_EQ(t->FieldValues()[cl], "b,a");
  EXPECT_EQ(t->GetField(cl), "b, a");
  t->SetField(dt, "no date");
  EXPECT_EQ(t->GetField(dt), "");
  t->SetField(tx, "hello <world>");
  const QByteArray data = t->GetFieldsData();
  QStringList ids;
  ParseFieldsData(data, [&](int32_t id, const QByteArray& v) { ids << QString::number(id) + u'=' + QString::fromUtf8(v); });
  EXPECT_EQ(ids, QStringList({QString::number(L.Fields()[yn]->idField()) + "=0",
                              QString::number(L.Fields()[cl]->idField()) + "=b,a",
                              QString::number(L.Fields()[tx]->idField()) + "=hello &lt;world&gt;"}));
  TTaskList M(FDB);
  TTask* u = M.AddNew();
  u->SetFieldsData(data);
  EXPECT_EQ(u->GetField(tx), "hello <world>");
  EXPECT_EQ(u->GetFieldHTML(tx), "hello &lt;world&gt;");
  EXPECT_THROW(t->SetField(L.Fields().Count(), "x"), EQIROError);
}

// An item of another kind than its list keeps its field-data string byte for byte.
TEST_F(TasksTest, ForeignKindKeepsFieldData) {
  TTaskList L(FDB);
  TTask* t = L.AddNew();
  t->SetidItem(CreateID(itToDo));
  const QByteArray raw("0000ABCD0003\xff\x01z", 15);
  t->SetFieldsData(raw);
  EXPECT_EQ(t->GetFieldsData(), raw);
}

// The task row keeps every value; the tagged text is split after 2000 bytes, also inside a
// character, and joined again.
TEST_F(TasksTest, TaskRowRoundTrip) {
  TTaskList L(FDB);
  TTask* t = L.AddNew();
  t->SetTitle("Title\tone");
  t->SetStartTime(D(2025, 4, 1, 9));
  t->SetEndTime(D(2025, 4, 1, 10));
  const QString text = QString(1999, u'a') + QString::fromUtf8("\xc3\xa9") + "tail";
  t->SetText(text);
  t->SetLocation("Room 1");
  t->SetPriority(5);
  t->SetExclusive(true);
  t->SetGoogleMeeting("meet");
  t->Reminder().SetTime(D(2025, 4, 1, 8));
  t->Reminder().SetRunProgram("prog.exe");
  t->Reminder().SetEmail("a@b.c");
  t->Store(false);
  EXPECT_GT(t->idCalendar(), 0);  // the default calendar, made for the account
  EXPECT_EQ(Int(QStringLiteral("select octet_length(Text) from Tasks")), 2000);
  EXPECT_EQ(Str(QStringLiteral("select RunProgram from Reminders")), "prog.exe\ta@b.c");

  TTaskList M(FDB);
  M.LoadAll();
  ASSERT_EQ(M.Count(), 1);
  TTask* u = M[0];
  EXPECT_EQ(u->Title(), "Title one");
  EXPECT_EQ(u->Text(), text);
  EXPECT_EQ(u->Location(), "Room 1");
  EXPECT_EQ(u->Priority(), 3);
  EXPECT_TRUE(u->Exclusive());
  EXPECT_EQ(u->GoogleMeeting(), "meet");
  EXPECT_EQ(u->idCalendar(), t->idCalendar());
  EXPECT_EQ(u->Reminder().Time(), D(2025, 4, 1, 8));
  EXPECT_EQ(u->Reminder().RunProgram(), "prog.exe");
  EXPECT_EQ(u->Reminder().Email(), "a@b.c");
  EXPECT_FALSE(u->Modified());

  QBuffer b;
  b.open(QIODevice::ReadWrite);
  u->StoreToStream(b);
  b.seek(0);
  TTask* w = M.AddNew();
  const int64_t own = w->idItem();
  w->LoadFromStream(b);
  EXPECT_EQ(w->idItem(), own);
  EXPECT_EQ(w->Text(), text);
  EXPECT_EQ(w->Reminders().Count(), 1);
}

// A task whose content was let go (a synchronization keeps a copied source only for its id and
// times) is light again: a change reads the content back first, so the row written keeps every
// value and the reminder row stays; a task with unsaved changes keeps its content.
TEST_F(TasksTest, ReleasedContentIsReadBackBeforeAChange) {
  TTaskList L(FDB);
  TTask* t = L.AddNew();
  t->SetTitle("Planning");
  t->SetStartTime(D(2025, 4, 1, 9));
  t->SetEndTime(D(2025, 4, 1, 10));
  t->SetText("Agenda");
  t->SetLocation("Room 1");
  t->SetGoogleMeeting("meet");
  t->SetTags("work");
  t->Reminder().SetTime(D(2025, 4, 1, 8));
  t->Store(false);

  TTaskList M(FDB);
  M.LoadAll();
  TTask* u = M[0];
  u->SetPriority(2);
  u->ReleaseContent();
  EXPECT_FALSE(u->Light());
  EXPECT_EQ(u->Location(), "Room 1");

  TTaskList N(FDB);
  N.LoadAll();
  TTask* v = N[0];
  v->ReleaseContent();
  ASSERT_TRUE(v->Light());
  EXPECT_TRUE(v->Released());
  EXPECT_TRUE(v->Location().isEmpty());
  EXPECT_TRUE(v->Text().isEmpty());
  v->SetPriority(1);
  EXPECT_FALSE(v->Light());
  EXPECT_EQ(v->Location(), "Room 1");
  v->Store(false);

  TTaskList P(FDB);
  P.LoadAll();
  ASSERT_EQ(P.Count(), 1);
  TTask* w = P[0];
  EXPECT_EQ(w->Title(), "Planning");
  EXPECT_EQ(w->Text(), "Agenda");
  EXPECT_EQ(w->Location(), "Room 1");
  EXPECT_EQ(w->GoogleMeeting(), "meet");
  EXPECT_EQ(w->Tags(), "work");
  EXPECT_EQ(w->Priority(), 1);
  EXPECT_EQ(w->StartTime(), D(2025, 4, 1, 9));
  EXPECT_EQ(w->Reminder().Time(), D(2025, 4, 1, 8));
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders")), 1);
}

TEST_F(TasksTest, LoadByIdsSkipsMissingRows) {
  TTaskList L(FDB);
  TTask* t = NewTask(L, "one", D(2025, 4, 1, 9));
  TTaskList M(FDB);
  M.Load(QString::number(CreateID(itTask)) + u',' + QString::number(t->idItem()));
  ASSERT_EQ(M.Count(), 1);
  EXPECT_EQ(M[0]->Title(), "one");
}

// A reminder changed through a setter marks its task and becomes the main reminder; a list
// with a reminder without time rewrites all rows of the task.
TEST_F(TasksTest, ReminderListMirrorsAndRewrites) {
  TTaskList L(FDB);
  TTask* t = NewTask(L, "r", D(2025, 4, 1, 9));
  FClock = D(2025, 3, 5);
  TReminderList& list = t->Reminders();
  TReminder* a = list.AddNew();
  a->SetTime(D(2025, 4, 1, 8));
  EXPECT_TRUE(t->Modified());
  EXPECT_EQ(t->LastChanged(), FClock);
  EXPECT_EQ(t->Reminder().Time(), D(2025, 4, 1, 8));
  list.AddNew()->SetTime(D(2025, 4, 1, 7));
  t->Store(false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders")), 2);
  list[0]->SetTime(TDateTime());
  list.Store(false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders")), 1);
  // A single reminder without time deletes every reminder row of its item.
  t->Reminder().ClearTime();
  t->Reminder().Store(false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders")), 0);
}

// A birthday of 3 May 1980 stored on 10 May 2024 two days ahead writes the years 2025 to 2044.
TEST_F(TasksTest, ContactFieldReminderWritesTwentyYears) {
  const int64_t contact = CreateID(itContact);
  Exec(QStringLiteral("insert into ContactEditView (idContact,idAccount,Created,LastChanged,Subject,ReadAccess,WriteAccess) "
                      "values(%1,1,current_timestamp,current_timestamp,'C',-1,-1)")
           .arg(contact));
  FClock = D(2024, 5, 10, 12);
  TContFieldReminder r(FDB, contact, 15);
  r.SetTime(D(1980, 5, 3));
  r.Store(2, false, false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders where idField=15")), 20);
  EXPECT_EQ(Time(QStringLiteral("select min(ShowTime) from Reminders")), D(2025, 5, 1));
  EXPECT_EQ(Time(QStringLiteral("select max(ShowTime) from Reminders")), D(2044, 5, 1));
  EXPECT_EQ(Str(QStringLiteral("select first 1 MessageText from Reminders order by ShowTime")), "!  4520250503");
  EXPECT_EQ(r.Time(), D(1980, 5, 3));
  TContFieldReminder back(FDB, contact, 15);
  back.Load();
  EXPECT_EQ(back.Time(), D(2025, 5, 1));
  EXPECT_EQ(back.MessageText(), "");
  r.SetMessageText("Call");
  r.Store(2, true, false);
  back.Load();
  EXPECT_EQ(back.MessageText(), "Call");
  r.SetTime(TDateTime());
  r.Store(2, true, false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders")), 0);
}

// The rule row: a rule without start takes the task's start; Number 0 loads as 1.
TEST_F(TasksTest, RuleRowStoreAndLoad) {
  TTaskList L(FDB);
  TTask* t = NewTask(L, "rule", D(2025, 1, 6, 9));
  t->RepeatInfo().TRepeatInfo::Store(false);
  EXPECT_EQ(Time(QStringLiteral("select StartDate from RepeatInfo")), D(2025, 1, 6));
  Exec(QStringLiteral("update RepeatInfo set Number=0"));
  TRepeatInfo r(t);
  r.Load();
  EXPECT_EQ(r.Number(), 1);
  EXPECT_EQ(r.StartDate(), D(2025, 1, 6));
  r.TRepeatInfo::Delete(false);
  EXPECT_TRUE(r.StartDate().IsZero());
  EXPECT_EQ(Int(QStringLiteral("select count(*) from RepeatInfo")), 0);
  r.Load();
  EXPECT_TRUE(r.StartDate().IsZero());
}

TEST_F(TasksTest, SpecialCalendars) {
  const int32_t todos = GetToDosCalendar(*FDB, false);
  EXPECT_GT(todos, 0);
  EXPECT_EQ(GetToDosCalendar(*FDB, false), todos);
  EXPECT_EQ(Int(QStringLiteral("select CalendarIndex from CalendarUserDataView where idCalendar=%1").arg(todos)), 99);
  const int64_t before = Int(QStringLiteral("select max(CalendarIndex) from CalendarUserDataView"));
  const int32_t birthdays = GetBirthdaysCalendar(*FDB, false);
  EXPECT_EQ(Int(QStringLiteral("select CalendarIndex from CalendarUserDataView where idCalendar=%1").arg(birthdays)),
            before + 1);
  EXPECT_EQ(GetBirthdaysCalendar(*FDB, false), birthdays);
}

// Series: storing a daily rule of five writes four children one day apart with the master's
// time of day (also across a daylight-saving change); a changed child survives regeneration.
TEST_F(TasksTest, SeriesStoreAndRegenerate) {
  TTaskList L(FDB);
  TTask* m = NewTask(L, "daily", D(2025, 3, 28, 9, 15));
  m->RepeatInfo().SetOccurCount(5);
  m->RepeatInfo().Store(false);
  m->Store(false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where idParent=%1 and idTask<>idParent").arg(m->idItem())), 4);
  EXPECT_EQ(Time(QStringLiteral("select max(StartTime) from Tasks")), D(2025, 4, 1, 9, 15));
  EXPECT_EQ(Time(QStringLiteral("select max(EndTime) from Tasks")), D(2025, 4, 1, 10, 15));

  TTaskList S(FDB);
  S.LoadSerie(m->idItem());
  ASSERT_EQ(S.Count(), 5);
  TTask* child = S[2];
  FClock = D(2025, 3, 6);
  child->SetTitle("changed");
  EXPECT_EQ(child->Repeating(), 2);
  EXPECT_EQ(S.FindItem(m->idItem())->LastChanged(), FClock);  // master in the list: in memory
  child->Store(false);
  m->RepeatInfo().Store(false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Repeating=2")), 1);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where idParent=%1 and idTask<>idParent").arg(m->idItem())), 5);
}

// Deleting the master alone hands the series and its rule to the earliest live child, and the
// caller's open write transaction is committed on the way.
TEST_F(TasksTest, DeletingTheMasterPromotesTheEarliestChild) {
  TTaskList L(FDB);
  TTask* m = NewTask(L, "daily", D(2025, 3, 10, 9));
  m->RepeatInfo().SetOccurCount(3);
  m->RepeatInfo().Store(false);
  m->Store(false);
  const int64_t first = Int(QStringLiteral("select first 1 idTask from Tasks where idTask<>idParent order by StartTime"));
  FDB->StartTransaction(1);
  TTask* other = L.AddNew();
  other->SetTitle("written before");
  other->SetStartTime(D(2025, 5, 1));
  other->Store(true);
  DeleteTask(m, dtmThis, false, true);
  FDB->RollbackTransaction(1);  // undoes only what came after the commit
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Title='written before'")), 1);
  EXPECT_EQ(Int(QStringLiteral("select idTask from RepeatInfo")), m->idItem());
  DeleteTask(m, dtmThis, false, false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(m->idItem())), 0);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(first)), 2);
  EXPECT_EQ(Int(QStringLiteral("select idTask from RepeatInfo")), first);
}

TEST_F(TasksTest, DeleteModes) {
  TTaskList L(FDB);
  TTask* m = NewTask(L, "daily", D(2025, 3, 10, 9));
  m->RepeatInfo().SetOccurCount(4);
  m->RepeatInfo().Store(false);
  m->Store(false);
  TTaskList S(FDB);
  S.LoadSerie(m->idItem());
  ASSERT_EQ(S.Count(), 4);
  FClock = D(2025, 3, 7);
  DeleteTask(S[1], dtmThis, true, false);  // one child to the trash
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Status=1")), 1);
  EXPECT_GT(Time(QStringLiteral("select LastChanged from Tasks where idTask=%1").arg(m->idItem())), D(2025, 3, 7));
  DeleteTask(S[2], dtmThisAndLater, true, false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where Status=1")), 3);
  DeleteTask(S[0], dtmSeries, false, false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks")), 0);
  // A task outside any series goes by its id; ids not in the list delete nothing.
  TTask* single = NewTask(L, "single", D(2025, 6, 1));
  L.DeleteItems(QString::number(CreateID(itTask)), false, false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks")), 1);
  L.DeleteItems(QString::number(single->idItem()), false, false);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks")), 0);
}
}  // namespace

namespace {
class TaskLoadersTest : public TTasksDB {};

// The loaders select by contact field and complete a set of series members with their masters.
TEST_F(TaskLoadersTest, ContactFieldAndRepeatingLoaders) {
  TTaskList L(FDB);
  TTask* birthday = L.AddNew();
  birthday->SetTitle("birthday");
  birthday->SetStartTime(D(2025, 5, 3));
  birthday->SetContactField(4711, 15);
  birthday->Store(false);
  TTask* m = L.AddNew();
  m->SetTitle("series");
  m->SetStartTime(D(2025, 3, 10, 9));
  m->SetEndTime(D(2025, 3, 10, 10));
  m->RepeatInfo().SetOccurCount(3);
  m->RepeatInfo().Store(false);
  m->Store(false);

  TTaskList F(FDB);
  F.LoadForContactField(15, 4711);
  ASSERT_EQ(F.Count(), 1);
  EXPECT_EQ(F[0]->Title(), "birthday");

  TTaskList R(FDB);
  R.LoadTimeInterval(TItemTypes{itTask}, D(2025, 3, 11), D(2025, 3, 13));
  ASSERT_EQ(R.Count(), 2);  // the two children
  R.LoadRepeating(true);
  ASSERT_EQ(R.Count(), 1);
  EXPECT_EQ(R[0]->idItem(), m->idItem());
}
}  // namespace

namespace {
// Checks that a record of the kind of List, written by Item with the given distinct dates in it,
// reads, and that each of those dates replaced by a value that is no date is a read error.
template <class TList, class TItem>
void ExpectBadDatesRejected(TList& List, TItem* Item, const std::vector<TDateTime>& Dates) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300, 2958466.0, -693594.0};
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  Item->StoreToStream(b);
  const QByteArray record = b.data();
  auto read = [&](const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    List.AddNew()->LoadFromStream(in);
  };
  EXPECT_NO_THROW(read(record));
  for (TDateTime d : Dates) {
    const uint64_t bits = std::bit_cast<uint64_t>(d.Value);
    const qsizetype at = record.indexOf(QByteArray(reinterpret_cast<const char*>(&bits), 8));
    ASSERT_GE(at, 0) << d.Value;
    for (double v : bad) {
      QByteArray broken = record;
      broken.replace(at, 8, QByteArray(reinterpret_cast<const char*>(&v), 8));
      EXPECT_THROW(read(broken), EQIROError) << d.Value << " replaced by " << v;
    }
  }
}
}  // namespace

// A pasted or imported task or to-do record whose dates are no dates (NaN, infinite, a day
// number beyond the year 9999 or before the year 1) fails as a stream read error, whichever
// date of the record it is: start, end, completion, reminder, the rule's end and start. The
// same record with its own dates reads.
TEST_F(TasksTest, StreamDatesOutOfRangeAreReadErrors) {
  // Distinct dates, so that each is found in the record by its bytes.
  const std::vector<TDateTime> dates = {D(2025, 4, 1, 9, 1), D(2025, 4, 1, 10, 2), D(2025, 4, 2, 11, 3),
                                        D(2025, 4, 1, 8, 4), D(2025, 6, 7), D(2025, 4, 3)};
  auto fill = [&](auto* t) {
    t->SetTitle("dates");
    t->SetStartTime(dates[0]);
    t->SetEndTime(dates[1]);
    t->SetCompleted(dates[2]);
    t->Reminder().SetTime(dates[3]);
    t->RepeatInfo().SetStartDate(dates[5]);
    t->RepeatInfo().SetEndDate(dates[4]);
  };
  TTaskList tasks(FDB);
  TTask* task = tasks.AddNew();
  fill(task);
  ExpectBadDatesRejected(tasks, task, dates);
  TToDoList todos(FDB);
  TToDo* todo = todos.AddNew();
  fill(todo);
  ExpectBadDatesRejected(todos, todo, dates);
}
