// To-dos on real databases: due dates and the schedule flags, the stored row with and without a
// data password, floating to-dos, next occurrences of repeating to-dos, restoring from the
// trash, pasted to-dos and the to-do lists.
#include <algorithm>
#include <gtest/gtest.h>

#include <QBuffer>

#include "TasksFixture.h"
#include "database/crypto/ItemCipher.h"
#include "foundation/Random.h"
#include "model/core/Attachments.h"
#include "model/tasks/TaskFields.h"
#include "model/tasks/ToDos.h"

namespace {
class ToDosTest : public TTasksDB {
 protected:
  /// A stored to-do due on a day (whole day), with a title.
  TToDo* NewToDo(TToDoList& L, const QString& Title, TDateTime Due) {
    TToDo* t = L.AddNew();
    t->SetTitle(Title);
    t->SetDueDate(Due);
    t->Store(false);
    return t;
  }
  int64_t Count(const QString& Where) { return Int("select count(*) from ToDos where " + Where); }
  void AddAttachment(int64_t idParent) {
    Exec(QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,idAttachment) "
                        "values('2025-01-01','a.txt',null,%1,0,%2)")
             .arg(idParent)
             .arg(CreateID(itAttachment)));
  }
  /// A daily rule starting on Day that ends after Count occurrences.
  void Daily(TToDo* T, TDateTime Day, int Count) {
    FClock = FClock + 1.0 / 1440;  // a change of the rule is a change of the to-do
    TRepeatInfo& r = T->RepeatInfo();
    r.SetStartDate(Day);
    r.SetRepeatType(rtDaily);
    r.SetOccurCount(Count);
  }
};

// A whole due day is kept as the following midnight; a due time as it is.
TEST_F(ToDosTest, DueDateAndScheduleFlags) {
  TToDoList L(FDB);
  TToDo* t = L.AddNew();
  t->SetDueDate(D(2025, 3, 10));
  EXPECT_EQ(t->EndTime(), D(2025, 3, 11));
  EXPECT_EQ(t->DueDate(), D(2025, 3, 10));
  EXPECT_TRUE(t->AllDay());
  t->SetDueDate(D(2025, 3, 10, 14));
  EXPECT_EQ(t->EndTime(), D(2025, 3, 10, 14));
  EXPECT_EQ(t->DueDate(), D(2025, 3, 10, 14));
  EXPECT_FALSE(t->AllDay());

  t->SetShowInSchedule(true);
  t->SetFloating(true);
  EXPECT_TRUE(t->ShowInSchedule());
  EXPECT_TRUE(t->Floating());
  EXPECT_EQ(t->CalendarStartTime(), D(2025, 3, 10));
  t->SetEndTime(TDateTime());
  EXPECT_FALSE(t->ShowInSchedule());
  EXPECT_FALSE(t->Floating());
  t->SetShowInSchedule(true);
  EXPECT_FALSE(t->ShowInSchedule());
  t->SetFloating(true);
  EXPECT_FALSE(t->Floating());

  // A whole-day end never lies before the day after the start.
  t->SetStartTime(D(2025, 3, 12, 9));
  t->SetEndTime(D(2025, 3, 11));
  EXPECT_EQ(t->EndTime(), D(2025, 3, 13));
  t->SetEndTime(D(2025, 3, 12, 8));
  EXPECT_EQ(t->EndTime(), D(2025, 3, 12, 9));
}

// Every column comes back as written, also through the item cipher of a protected database.
class ToDoRowTest : public ToDosTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Password, ToDoRowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; });

TEST_P(ToDoRowTest, RowRoundTrip) {
  TDB* db = FDB;
  if (GetParam()) {
    db = Open();
    db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
  }
  // A contact to assign.
  const int64_t contact = CreateID(itContact);
  db->StartTransaction(1);
  TSQLRef q = db->PrepareWriteSQL(1, QStringLiteral("insert into ContactEditView (idContact,Subject,Created,LastChanged,"
                                                    "idAccount,ReadAccess,WriteAccess) values(:P0,:P1,:P2,:P2,1,-1,-1)"));
  q->Params(0).SetInt64(contact);
  q->Params(1).SetString("Ann");
  q->Params(2).SetDateTime(D(2025, 1, 1));
  q->ExecQuery();
  db->CommitTransaction(1);
  TToDoList L(db);
  const int field = L.Fields().AddField("Note", 0);
  L.Fields().Items(field)->SetFieldType(ftText);
  TToDo* parent = NewToDo(L, "Parent", D(2025, 3, 1));
  TToDo* t = L.AddNew();
  t->SetTitle("Buy milk");
  const QString text = QString(1999, u'a') + QString::fromUtf8("\xc3\xa9") + "tail";
  t->SetText(text);
  t->SetStartTime(D(2025, 3, 5, 9));
  t->SetDueDate(D(2025, 3, 6, 17));
  t->SetLocation("Shop");
  t->SetPriority(2);
  t->SetCompletion(40);
  t->SetShowInSchedule(true);
  t->SetFloating(true);
  t->SetFollowUpID(123456789012345);
  t->SetidParent(parent->idItem());
  t->SetField(field, QString(1200, u'x'));
  t->SetTags("home");
  t->SetAssignees({QString::number(contact)});
  t->SetExpanded(false);
  t->Reminder().SetTime(D(2025, 3, 5, 8));
  L.Store(false);
  EXPECT_GT(t->idList(), 0);  // the default list, made on first need
  EXPECT_EQ(t->idList(), parent->idList());
  EXPECT_EQ(Int("select count(*) from Assignees"), 1);
  if (GetParam()) {
    EXPECT_NE(Str(QStringLiteral("select Location from ToDos where idToDo=%1").arg(t->idItem())), "Shop");
  }

  TToDoList M(db);
  M.LoadAll();
  M.LoadAssignees();  // all to-dos' assignees in one read
  ASSERT_EQ(M.Count(), 2);
  TToDo* u = M.FindItem(t->idItem());
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Title(), "Buy milk");
  EXPECT_EQ(u->Text(), text);
  EXPECT_EQ(u->StartTime(), D(2025, 3, 5, 9));
  EXPECT_EQ(u->DueDate(), D(2025, 3, 6, 17));
  EXPECT_EQ(u->Location(), "Shop");
  EXPECT_EQ(u->Priority(), 2);
  EXPECT_EQ(u->Completion(), 40);
  EXPECT_TRUE(u->ShowInSchedule());
  EXPECT_TRUE(u->Floating());
  EXPECT_EQ(u->FollowUpID(), 123456789012345);
  EXPECT_EQ(u->idParent(), parent->idItem());
  EXPECT_EQ(u->idList(), t->idList());
  EXPECT_EQ(u->GetField(field), QString(1200, u'x'));
  EXPECT_EQ(u->Tags(), "home");
  EXPECT_FALSE(u->Expanded());
  EXPECT_EQ(u->Assignees(), QStringList{QString::number(contact)});
  EXPECT_EQ(u->AssignedNames(), "Ann");
  EXPECT_EQ(u->Reminder().Time(), D(2025, 3, 5, 8));
  EXPECT_FALSE(u->Modified());
  EXPECT_EQ(u->ItemCount(), 0);
  EXPECT_EQ(M.FindItem(parent->idItem())->ItemCount(), 1);
  EXPECT_EQ(M.FindItem(parent->idItem())->Get(0), u);

  // An update writes the row again (the follow-up id is its last column before the id).
  u->SetFollowUpID(7);
  u->SetTitle("Buy bread");
  u->Store(false);
  TToDoList N(db);
  N.LoadAll();
  EXPECT_EQ(N.FindItem(t->idItem())->FollowUpID(), 7);
  EXPECT_EQ(N.FindItem(t->idItem())->Title(), "Buy bread");

  // A stream record carries everything, the id too.
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  u->StoreToStream(b);
  b.seek(0);
  TToDoList P(db);
  TToDo* w = P.AddNew();
  w->LoadFromStream(b);
  EXPECT_EQ(w->idItem(), u->idItem());
  EXPECT_EQ(w->Text(), text);
  EXPECT_EQ(w->Assignees(), QStringList{QString::number(contact)});
  EXPECT_EQ(w->FollowUpID(), 7);
  EXPECT_TRUE(w->ShowInSchedule());
}

// A to-do whose content was let go is light again: a change reads the content back first, so
// the row written keeps the text, location, tags and field values, and the reminder row stays.
TEST_F(ToDosTest, ReleasedContentIsReadBackBeforeAChange) {
  TToDoList L(FDB);
  const int field = L.Fields().AddField("Note", 0);
  L.Fields().Items(field)->SetFieldType(ftText);
  TToDo* t = L.AddNew();
  t->SetTitle("Buy milk");
  t->SetText("two litres");
  t->SetDueDate(D(2025, 3, 6, 17));
  t->SetLocation("Shop");
  t->SetTags("home");
  t->SetField(field, "organic");
  t->Reminder().SetTime(D(2025, 3, 5, 8));
  L.Store(false);

  TToDoList M(FDB);
  M.LoadAll();
  TToDo* u = M.FindItem(t->idItem());
  ASSERT_TRUE(u);
  u->ReleaseContent();
  ASSERT_TRUE(u->Light());
  EXPECT_TRUE(u->GetField(field).isEmpty());
  u->SetCompletion(40);
  EXPECT_FALSE(u->Light());
  EXPECT_EQ(u->GetField(field), "organic");
  u->Store(false);

  TToDoList N(FDB);
  N.LoadAll();
  TToDo* w = N.FindItem(t->idItem());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Title(), "Buy milk");
  EXPECT_EQ(w->Text(), "two litres");
  EXPECT_EQ(w->Location(), "Shop");
  EXPECT_EQ(w->Tags(), "home");
  EXPECT_EQ(w->GetField(field), "organic");
  EXPECT_EQ(w->Completion(), 40);
  EXPECT_EQ(w->DueDate(), D(2025, 3, 6, 17));
  EXPECT_EQ(w->Reminder().Time(), D(2025, 3, 5, 8));
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders")), 1);
}

// Letting the content go keeps the columns of the to-do's own row that the content does not
// hold: the completion time and the follow-up stay; the rule object goes.
TEST_F(ToDosTest, ReleasedContentKeepsCompletionAndFollowUp) {
  TToDoList L(FDB);
  TToDo* t = NewToDo(L, "Report", D(2025, 3, 6));
  t->SetFollowUpID(7);
  t->SetCompletion(100);
  t->Store(false);

  TToDoList M(FDB);
  M.LoadAll();
  TToDo* u = M.FindItem(t->idItem());
  ASSERT_TRUE(u);
  const TDateTime completed = u->Completed();
  ASSERT_FALSE(completed.IsZero());
  u->RepeatInfo();  // an empty rule object, never stored
  u->ReleaseContent();
  ASSERT_TRUE(u->Light());
  EXPECT_EQ(u->Completed(), completed);
  EXPECT_EQ(u->Completion(), 100);
  EXPECT_EQ(u->FollowUpID(), 7);
  EXPECT_FALSE(u->RepeatInfoIfAny());
  EXPECT_TRUE(u->Title().isEmpty());
}

// An overdue floating to-do moves to today when stored: both dates by the same days, or its
// due day alone with the same time of day.
TEST_F(ToDosTest, FloatingMovesToToday) {
  FClock = D(2025, 3, 10, 12);
  TToDoList L(FDB);
  TToDo* both = L.AddNew();
  both->SetStartTime(D(2025, 3, 6, 9));
  both->SetDueDate(D(2025, 3, 7, 18));
  both->SetFloating(true);
  both->Store(false);
  EXPECT_EQ(both->StartTime(), D(2025, 3, 9, 9));
  EXPECT_EQ(both->DueDate(), D(2025, 3, 10, 18));

  TToDo* due = L.AddNew();
  due->SetDueDate(D(2025, 3, 7, 15));
  due->SetFloating(true);
  due->Store(false);
  EXPECT_EQ(due->DueDate(), D(2025, 3, 10, 15));

  TToDo* done = L.AddNew();
  done->SetDueDate(D(2025, 3, 7));
  done->SetCompletion(100);
  done->SetFloating(true);
  done->Store(false);
  EXPECT_EQ(done->DueDate(), D(2025, 3, 7));
}

// Completing a repeating to-do makes the next one: on the rule's next date, one occurrence
// fewer, not completed, with the attachments (each once) and sub-to-dos of the completed one,
// whose rule row goes. Also when the completed to-do's attachments or its rule object (empty
// until loaded) were asked for first.
TEST_F(ToDosTest, CompletingARepeatingToDoMakesTheNext) {
  const char* touches[] = {"nothing", "attachments read", "rule object made", "streamed"};
  for (int touch = 0; touch < 4; ++touch) {
    SCOPED_TRACE(touches[touch]);
    for (const char* table : {"ToDos", "RepeatInfo", "Attachments"}) Exec(QStringLiteral("delete from %1").arg(table));
    TToDoList L(FDB);
    TToDo* t = NewToDo(L, "Daily", D(2025, 3, 4));
    Daily(t, D(2025, 3, 4), 5);
    t->Store(false);
    TToDo* child = L.AddNew();
    child->SetTitle("Child");
    child->SetidParent(t->idItem());
    child->Store(false);
    AddAttachment(t->idItem());
    ASSERT_EQ(Int(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(t->idItem())), 1);

    TToDoList M(FDB);
    M.LoadAll();
    TToDo* u = M.FindItem(t->idItem());
    if (touch == 1) {
      u->Attachments().Load(true);
      ASSERT_EQ(u->Attachments().Count(), 1);
    } else if (touch == 2) {
      u->RepeatInfo();
    } else if (touch == 3) {
      QBuffer b;
      b.open(QIODevice::WriteOnly);
      u->StoreToStream(b);
    }
    u->SetCompletion(100);
    u->Store(false);
    ASSERT_EQ(M.Count(), 3);
    TToDo* next = M[2];
    EXPECT_EQ(next->DueDate(), D(2025, 3, 5));
    EXPECT_EQ(next->Completion(), -1);
    EXPECT_EQ(next->Title(), "Daily");
    ASSERT_TRUE(next->RepeatInfoIfAny());
    EXPECT_EQ(next->RepeatInfoIfAny()->OccurCount(), 4);
    EXPECT_EQ(Int(QStringLiteral("select OccurCount from RepeatInfo where idTask=%1").arg(next->idItem())), 4);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(t->idItem())), 0);
    EXPECT_EQ(Int(QStringLiteral("select idParent from ToDos where idToDo=%1").arg(child->idItem())), next->idItem());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Attachments")), 1);
    EXPECT_EQ(Int(QStringLiteral("select idParent from Attachments")), next->idItem());
    EXPECT_EQ(Int(QStringLiteral("select Completion from ToDos where idToDo=%1").arg(t->idItem())), 100);
    EXPECT_FALSE(u->RepeatInfoIfAny());
  }
}

// The rule of the last occurrences, a blocked list, and a rule whose dates are used up.
TEST_F(ToDosTest, NextOccurrenceLimits) {
  struct Case {
    const char* Name;
    int Count;
    bool Block;
    int Made;       // new to-dos
    bool NextRule;  // the new one repeats
  } cases[] = {{"two left", 2, false, 1, false}, {"blocked", 5, true, 0, false}, {"last", 1, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec(QStringLiteral("delete from ToDos"));
    TToDoList L(FDB);
    TToDo* t = NewToDo(L, "R", D(2025, 3, 4));
    Daily(t, D(2025, 3, 4), c.Count);
    t->Store(false);
    TToDoList M(FDB);
    M.SetBlockRepeat(c.Block);
    M.LoadAll();
    M[0]->SetCompletion(100);
    M.Store(false);
    EXPECT_EQ(M.Count(), 1 + c.Made);
    EXPECT_EQ(Count("Status=0"), 1 + c.Made);
    if (c.Made) {
      EXPECT_EQ(M[1]->RepeatInfoIfAny() != nullptr, c.NextRule);
      EXPECT_EQ(Int(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(M[1]->idItem())), 0);
    }
    // A used-up rule makes no to-do on day 0.
    EXPECT_EQ(Count("EndTime<'1900-01-02'"), 0);
  }
}

// A rule that regenerates two weeks places the next to-do 14 days after the completion.
TEST_F(ToDosTest, RegenerateCountsFromTheCompletion) {
  TToDoList L(FDB);
  TToDo* t = NewToDo(L, "Weekly", D(2025, 3, 3));
  FClock = FClock + 1.0 / 1440;
  TRepeatInfo& r = t->RepeatInfo();
  r.SetStartDate(D(2025, 3, 3));
  r.SetRepeatType(rtWeekly);
  r.SetRepeatEndType(retNoEnd);
  r.SetRegenerate(2);
  t->Store(false);
  FClock = D(2025, 3, 8, 16);
  t->SetCompletion(100);
  t->Store(false);
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L[1]->DueDate(), D(2025, 3, 22));
  EXPECT_EQ(Int(QStringLiteral("select Regenerate from RepeatInfo where idTask=%1").arg(L[1]->idItem())), 2);
}

// Restored to-dos come back not completed, into a live list and under a live parent.
TEST_F(ToDosTest, UndeleteRestoresCompletedToDos) {
  TToDoList L(FDB);
  TToDo* parent = NewToDo(L, "Parent", D(2025, 3, 4));
  TToDo* t = L.AddNew();
  t->SetTitle("Done");
  t->SetCompletion(100);
  t->SetidParent(parent->idItem());
  t->Store(false);
  const int64_t id = t->idItem();
  L.DeleteItems(QString::number(parent->idItem()), true, false);
  ASSERT_EQ(Count("Status=1"), 2);
  Exec(QStringLiteral("delete from ToDoLists"));
  UndeleteToDos(*FDB, QString::number(id), 0);
  EXPECT_EQ(Count("Status=0"), 1);
  EXPECT_EQ(Int(QStringLiteral("select Completion from ToDos where idToDo=%1").arg(id)), 0);
  EXPECT_EQ(Int(QStringLiteral("select idParent from ToDos where idToDo=%1").arg(id)), 0);
  const int64_t list = Int(QStringLiteral("select idList from ToDos where idToDo=%1").arg(id));
  EXPECT_EQ(list, Int("select idToDoList from ToDoLists"));
  EXPECT_FALSE(DeleteCompletedToDos(*FDB, false));
  TToDoList M(FDB);
  EXPECT_FALSE(M.DeleteCompletedToDos(false));
  EXPECT_EQ(Count("Status=0"), 1);
}

// The sibling order of a to-do in a list of more than 32,767 to-dos still fits its column.
TEST_F(ToDosTest, LargeIndexStillStores) {
  TToDoList L(FDB);
  TToDo* t = L.AddNew();
  t->SetTitle("Far down");
  t->SetIndex(40000);
  t->Store(false);
  EXPECT_EQ(Int(QStringLiteral("select ToDoIndex from ToDoUserData where idToDo=%1").arg(t->idItem())), 32767);
}

// A value set to what it already is, an empty one past the last value included, leaves the
// stream record as it was.
TEST_F(ToDosTest, UnchangedValueLeavesTheRecord) {
  TToDoList L(FDB);
  const int first = L.Fields().AddField("Note", 0);
  const int last = L.Fields().AddField("Place", 0);
  TToDo* t = L.AddNew();
  t->SetTitle("A");
  t->SetField(first, "x");
  const QByteArray before = StreamBytes(*t);
  t->SetField(last, QString());
  t->SetFieldHTML(last, QString());
  t->SetField(first, "x");
  EXPECT_EQ(StreamBytes(*t), before);
}

// A field added for a copied definition never takes the id of another definition of the
// source (whose value the copy then wrote into it): the random state is set so that the new
// field draws the id the source's "Place" has.
TEST_F(ToDosTest, AddedFieldTakesNoIdOfAnotherSourceField) {
  SetRandom64State(0x5eed);
  const int32_t next = CreateID(FirstUserFieldID);
  TToDoList from(FDB);
  const int note = from.Fields().AddField("Note", 0);
  ASSERT_GE(from.Fields().AddField("Place", next), 0);
  TToDo* s = from.AddNew();
  s->SetTitle("A");
  s->SetField(note, "x");
  s->SetField(from.Fields().IndexOfField(next, false), "y");

  TToDoList to(FDB);  // the database's own definitions, without either field
  TToDo* t = to.AddNew();
  SetRandom64State(0x5eed);
  t->Assign(*s, false);
  for (const auto& [name, value] : {std::pair{"Note", "x"}, {"Place", "y"}}) {
    const int p = to.Fields().IndexOfFieldByName(name);
    ASSERT_GE(p, 0) << name;
    EXPECT_EQ(t->GetField(p), value) << name;
  }
}

// A to-do made here under a new id inserts its per-user row without looking for one; a later
// store of the same to-do updates that row instead of inserting a second one.
TEST_F(ToDosTest, AToDoKnownAsNewWritesItsUserRowOnce) {
  TToDoList L(FDB);
  TToDo* t = L.AddNew();
  t->MarkNew();
  t->SetTitle("New");
  t->SetIndex(3);
  t->Store(false);
  t->SetIndex(7);
  t->Store(false);
  const QString rows = QStringLiteral("select %2 from ToDoUserData where idToDo=%1").arg(t->idItem());
  EXPECT_EQ(Int(rows.arg(QStringLiteral("count(*)"))), 1);
  EXPECT_EQ(Int(rows.arg(QStringLiteral("ToDoIndex"))), 7);
}

// Pasted to-dos of this database become new ones; the tree inside the paste stays, links to
// parents outside it go.
TEST_F(ToDosTest, PastedToDosGetNewIds) {
  TToDoList L(FDB);
  TToDo* outer = NewToDo(L, "Outer", D(2025, 3, 4));
  TToDo* a = L.AddNew();
  a->SetTitle("A");
  a->SetidParent(outer->idItem());
  a->Store(false);
  TToDo* b = L.AddNew();
  b->SetTitle("B");
  b->SetidParent(a->idItem());
  b->Store(false);
  TToDoList copy(FDB);
  copy.Load(QStringLiteral("%1,%2").arg(a->idItem()).arg(b->idItem()));
  QBuffer s;
  s.open(QIODevice::ReadWrite);
  copy.StoreToStream(s);
  s.seek(0);
  TToDoList pasted(FDB);
  pasted.LoadFromStream(s);
  ASSERT_EQ(pasted.Count(), 2);
  EXPECT_NE(pasted[0]->idItem(), a->idItem());
  EXPECT_NE(pasted[1]->idItem(), b->idItem());
  EXPECT_EQ(pasted[0]->idParent(), 0);
  EXPECT_EQ(pasted[1]->idParent(), pasted[0]->idItem());
  pasted.Store(false);
  EXPECT_EQ(Count("Status=0"), 5);
}

// A category that is not among the loaded ones leaves the to-do changed: its next store writes
// the row with the time of loading.
TEST_F(ToDosTest, UnknownCategoryStaysChanged) {
  TToDoList L(FDB);
  TToDo* t = NewToDo(L, "Cat", D(2025, 3, 4));
  Exec(QStringLiteral("update ToDos set Category=98765,LastChanged='2025-01-01' where idToDo=%1").arg(t->idItem()));
  FClock = D(2025, 3, 9, 8);
  TToDoList M(FDB);
  M.LoadAll();
  EXPECT_TRUE(M[0]->Category().Modified());
  FClock = D(2025, 3, 9, 9);
  M.Store(false);
  EXPECT_EQ(Time(QStringLiteral("select LastChanged from ToDos where idToDo=%1").arg(t->idItem())), D(2025, 3, 9, 8));
}

// The default list is made once per account; trashing a list trashes its to-dos first.
TEST_F(ToDosTest, ToDoListsAndTheDefaultList) {
  const int32_t first = GetDefaultToDoList(*FDB, 1, false);
  EXPECT_GT(first, 0);
  EXPECT_EQ(GetDefaultToDoList(*FDB, 1, false), first);
  EXPECT_EQ(GetDefaultToDoList(*FDB, 0, false), first);
  TToDoListInfoList lists(FDB);
  lists.LoadAll();
  ASSERT_EQ(lists.Count(), 1);
  EXPECT_TRUE(lists[0]->Name().startsWith(GetLangStr(1926) + u' '));

  TToDoList L(FDB);
  TToDo* t = NewToDo(L, "In list", D(2025, 3, 4));
  EXPECT_EQ(t->idList(), first);
  lists.DeleteItem(first, true, false);
  EXPECT_EQ(Count("Status=1"), 1);
  EXPECT_EQ(Int("select count(*) from ToDoLists"), 0);
}

// The loaders add to the list: by list, by account, repeating, floating, follow-ups.
TEST_F(ToDosTest, Loaders) {
  TToDoList L(FDB);
  TToDo* plain = NewToDo(L, "Plain", D(2025, 3, 4));
  TToDo* rep = NewToDo(L, "Rep", D(2025, 3, 4));
  Daily(rep, D(2025, 3, 4), 3);
  rep->SetFloating(true);
  rep->SetFollowUpID(plain->idItem());
  rep->Store(false);
  TToDoList M(FDB);
  M.LoadList(plain->idList());
  EXPECT_EQ(M.Count(), 2);
  M.LoadRepeat();
  EXPECT_EQ(M.Count(), 3);
  M.LoadAccount(1);
  EXPECT_EQ(M.Count(), 5);
  M.LoadFloating();
  EXPECT_EQ(M.Count(), 6);
  M.LoadFollowUpFor(plain->idItem());
  ASSERT_EQ(M.Count(), 1);
  EXPECT_EQ(M[0]->idItem(), rep->idItem());
  EXPECT_TRUE(M[0]->IsRepeating());
}

// A light load reads the rows of LoadAll, in its order, with the per-user columns, but not the
// reminders; reading an item whole brings its reminder.
TEST_F(ToDosTest, LightLoadGivesTheRowsOfLoadAll) {
  TToDoList L(FDB);
  for (int i = 0; i < 6; ++i) {
    TToDo* t = NewToDo(L, QStringLiteral("To-do %1").arg(i), D(2025, 3, 5 + i % 3, 17));
    if (i % 2 == 0) t->Reminder().SetTime(D(2025, 3, 4, 8 + i));
    t->SetExpanded(i % 3 != 0);
    t->Store(false);
  }
  L.DeleteItems(QString::number(L[4]->idItem()), true, false);
  TToDoList all(FDB), light(FDB);
  all.LoadAll();
  light.LoadLight();
  ASSERT_EQ(light.Count(), all.Count());
  ASSERT_EQ(all.Count(), 5);
  std::vector<TQIROItem*> items;
  for (int i = 0; i < all.Count(); ++i) {
    EXPECT_EQ(light[i]->idItem(), all[i]->idItem());
    EXPECT_EQ(light[i]->Expanded(), all[i]->Expanded());
    EXPECT_TRUE(light[i]->Light());
    items.push_back(light[i]);
  }
  TQIROItemList::LoadContent(items);
  for (int i = 0; i < all.Count(); ++i) EXPECT_EQ(light[i]->Reminder().Time(), all[i]->Reminder().Time()) << i;
}
// The light rows without the per-user rows show every to-do collapsed at index 0; the per-user
// rows read afterwards for some of the to-dos give those, and only those, what LoadAll gives
// them: a few by their ids, much of the list in one pass over the rows.
TEST_F(ToDosTest, UserDataIsReadForTheNamedToDosOnly) {
  TToDoList L(FDB);
  for (int i = 0; i < 8; ++i) {
    TToDo* t = NewToDo(L, QStringLiteral("To-do %1").arg(i), D(2025, 3, 5 + i, 17));
    t->SetExpanded(i % 2 == 0);
    t->SetIndex(100 - i * 7);
    t->Store(false);
  }
  TToDoList all(FDB);
  all.LoadAll();
  ASSERT_EQ(all.Count(), 8);
  for (const std::vector<int>& named : {std::vector<int>{5}, std::vector<int>{0, 3, 6}, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}}) {
    SCOPED_TRACE(named.size());
    TToDoList light(FDB);
    light.LoadLightWithoutUserData();
    ASSERT_EQ(light.Count(), all.Count());
    std::vector<TToDo*> read;
    for (int i : named) read.push_back(light[i]);
    light.LoadUserData(read);
    for (int i = 0; i < all.Count(); ++i) {
      ASSERT_EQ(light[i]->idItem(), all[i]->idItem());
      const bool isNamed = std::find(named.begin(), named.end(), i) != named.end();
      EXPECT_EQ(light[i]->Expanded(), isNamed && all[i]->Expanded()) << i;
      EXPECT_EQ(light[i]->Index(), isNamed ? all[i]->Index() : 0) << i;
    }
  }
}
}  // namespace
