// Rules the database keeps for the PIM items: rights, parents, cascades and history.
#include "SchemaRulesFixture.h"

namespace {

class PimRules : public TSchemaRulesTest {
 protected:
  void SetUp() override {
    TSchemaRulesTest::SetUp();
    AddUser("ALICE", 2, 2, 2, "0");
    AddUser("CAROL", 8, 8, 8, "0");
  }
  // A note tree 20 and a calendar 10 of ALICE, readable and writable by everybody.
  void AliceContainers() {
    TDB& a = As("ALICE");
    Exec(a, "insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name) "
            "values (20, 1, -1, -1, 'tree')");
    Exec(a, "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) "
            "values (10, 1, -1, -1, 'cal')");
  }
  void AddNote(TDB& db, int64_t id, int64_t parent, const QString& title = "n") {
    Exec(db, QStringLiteral("insert into NoteEditView (idNote, idParent, ReadAccess, WriteAccess, idNoteTree, "
                            "Title, LastChanged) values (%1, %2, -1, -1, 20, '%3', current_timestamp)")
                 .arg(id)
                 .arg(parent)
                 .arg(title));
  }
};

// A user who may write nothing (write mask 0, no full access) is refused every change,
// even of an item he edited last; a NULL full-access flag is no full access.
TEST_F(PimRules, WriteMaskZeroRefusesEveryChangeEvenToTheLastEditor) {
  AddUser("BOB", 4, 4, 0, "0");
  AddUser("DAVE", 16, 16, 0, "NULL");
  int64_t id = 7000;
  for (const char* name : {"BOB", "DAVE"}) {
    SCOPED_TRACE(name);
    const QString user = QLatin1String(name);
    TDB& db = As(user);
    ++id;
    Exec(db, QStringLiteral("insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) "
                            "values (%1, 1, -1, -1, 'mine')")
                 .arg(id));
    EXPECT_EQ(Value(Admin(), QStringLiteral("select idEditor from Contacts where idContact=%1").arg(id)),
              UserId(user));
    const QString err = ErrorOf([&] {
      Exec(db, QStringLiteral("update ContactEditView set Subject='changed' where idContact=%1").arg(id));
    });
    EXPECT_TRUE(err.contains("No rights to perform operation")) << err.toStdString();
    EXPECT_TRUE(ErrorOf([&] { Exec(db, QStringLiteral("delete from ContactEditView where idContact=%1").arg(id)); })
                    .contains("No rights to perform operation"));
  }
  // ALICE shares a bit with the row's write mask: she may change it.
  EXPECT_EQ(ErrorOf([&] { Exec(As("ALICE"), "update ContactEditView set Subject='x' where idContact=7001"); }), "");
}

// Another user's bit missing from the write mask refuses the change; the last editor passes.
TEST_F(PimRules, WriteMaskDecidesForOtherUsers) {
  Exec(As("ALICE"), "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) "
                    "values (7100, 1, -1, 2, 'alice only')");
  EXPECT_TRUE(ErrorOf([&] { Exec(As("CAROL"), "update ContactEditView set Subject='c' where idContact=7100"); })
                  .contains("No rights to perform operation"));
  EXPECT_EQ(ErrorOf([&] { Exec(As("ALICE"), "update ContactEditView set Subject='a' where idContact=7100"); }), "");
  // A change of a column nobody watches is no edit and needs no rights.
  EXPECT_EQ(ErrorOf([&] { Exec(As("CAROL"), "update ContactEditView set Colladr=0 where idContact=7100"); }), "");
}

// A note given its own descendant (or itself, or an invisible note) as parent is stored
// at the root instead of making a cycle.
TEST_F(PimRules, NoteParentThatWouldMakeACycleBecomesZero) {
  AliceContainers();
  TDB& a = As("ALICE");
  AddNote(a, 1000, 0);
  AddNote(a, 1001, 1000);
  AddNote(a, 1002, 1001);
  Exec(a, "update NoteEditView set idParent=1002 where idNote=1000");
  EXPECT_EQ(Value(Admin(), "select idParent from Notes where idNote=1000"), 0);
  Exec(a, "update NoteEditView set idParent=1001 where idNote=1001");
  EXPECT_EQ(Value(Admin(), "select idParent from Notes where idNote=1001"), 0);
  AddNote(a, 1003, 99999);
  EXPECT_EQ(Value(Admin(), "select idParent from Notes where idNote=1003"), 0);
  // A sound parent is kept.
  Exec(a, "update NoteEditView set idParent=1000 where idNote=1001");
  EXPECT_EQ(Value(Admin(), "select idParent from Notes where idNote=1001"), 1000);
  // The subtree lists each note before its children.
  AddNote(a, 1004, 1000);
  EXPECT_EQ(Column(a, "select IdItem from SelectSubNotes(1000)"), QStringList({"1001", "1002", "1004"}));
}

// Deleting a calendar keeps its tasks: they go to the trash.
TEST_F(PimRules, DeletingACalendarMovesItsTasksToTheTrash) {
  AliceContainers();
  TDB& a = As("ALICE");
  Exec(a, "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar, Title) values (100, -1, -1, 10, 't1')");
  Exec(a, "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar, Title) values (101, -1, -1, 10, 't2')");
  Exec(a, "delete from CalendarEditView where idCalendar=10");
  EXPECT_EQ(Value(Admin(), "select count(*) from Calendars where idCalendar=10"), 0);
  EXPECT_EQ(Column(Admin(), "select Status from Tasks where idTask in (100, 101) order by idTask"),
            QStringList({"1", "1"}));
  // A task for a calendar that is not there is refused.
  EXPECT_TRUE(ErrorOf([&] {
                Exec(a, "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar) values (102, -1, -1, 10)");
              }).contains("Calendar not exists"));
}

// Completing a live task deletes its reminders; other changes keep them.
TEST_F(PimRules, CompletingATaskDeletesItsReminders) {
  AliceContainers();
  TDB& a = As("ALICE");
  Exec(a, "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar, Title, Completion) "
          "values (100, -1, -1, 10, 't', 0)");
  Exec(a, "insert into ReminderEditView (idReminder, idTask, ShowTime) values (500, 100, '2030-01-01 10:00')");
  Exec(a, "insert into ReminderEditView (idReminder, idTask, ShowTime) values (501, 100, '2030-01-02 10:00')");
  EXPECT_EQ(Value(Admin(), "select count(*) from Reminders where idTask=100 and ItemType=3"), 2);
  EXPECT_EQ(Column(a, "select idReminder from NextReminder(3, 3, 3, 3)"), QStringList({"500"}));
  Exec(a, "update TaskEditView set Completion=50 where idTask=100");
  EXPECT_EQ(Value(Admin(), "select count(*) from Reminders where idTask=100"), 2);
  Exec(a, "update TaskEditView set Completion=100 where idTask=100");
  EXPECT_EQ(Value(Admin(), "select count(*) from Reminders where idTask=100"), 0);
}

// Deleting a contact removes everything that hangs on it.
TEST_F(PimRules, DeletingAContactLeavesNothingBehind) {
  AliceContainers();
  TDB& a = As("ALICE");
  Exec(a, "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) "
          "values (3300, 1, -1, -1, 'c')");
  Exec(a, "update ContactEditView set Subject='c2' where idContact=3300");  // a history row
  Exec(a, "insert into AttachmentEditView (idAttachment, idParent, FileName, Size) values (710, 3300, 'f', 1)");
  Exec(a, "insert into ReminderEditView (idReminder, idTask, ShowTime) values (610, 3300, '2030-01-01')");
  Exec(a, "insert into ReminderUserDataView (idReminder, ShowTime, Status) values (610, '2030-01-02', 0)");
  Exec(a, "insert into Links (idLink, idItem, NonText, Link) values (1, 3300, 0, 'x')");
  Exec(a, "insert into IndexView (idParent, idItem, ItemIndex) values (0, 3300, 1)");
  Exec(a, "insert into Assignees (idTask, idContact) values (12345, 3300)");
  Exec(a, "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar, idContact) values (120, -1, -1, 10, 3300)");
  EXPECT_EQ(Value(Admin(), "select count(*) from HistContacts where idContact=3300"), 1);
  EXPECT_EQ(Value(Admin(), "select ItemType from Reminders where idReminder=610"), 0);

  Exec(a, "delete from ContactEditView where idContact=3300");
  for (const char* leftover :
       {"select count(*) from Contacts where idContact=3300",
        "select count(*) from HistContacts where idContact=3300",
        "select count(*) from Attachments where idParent=3300",
        "select count(*) from Reminders where idTask=3300",
        "select count(*) from ReminderUserData where idReminder=610",
        "select count(*) from Links where idItem=3300",
        "select count(*) from Indices where idItem=3300",
        "select count(*) from Assignees where idContact=3300",
        "select count(*) from Tasks where idContact=3300"}) {
    EXPECT_EQ(Value(Admin(), leftover), 0) << leftover;
  }
}

// Deleting a group or a password group takes every user's positions inside it along, and
// only those.
TEST_F(PimRules, DeletingAGroupRemovesEveryUsersPositionsInIt) {
  struct TCase {
    const char* Insert;
    const char* Delete;
  };
  const TCase cases[] = {
      {"insert into GroupEditView (idContact, idParent, idAccount, ReadAccess, WriteAccess, Subject) "
       "values (%1, 0, 1, -1, -1, 'g')",
       "delete from GroupEditView where idContact=%1"},
      {"insert into PassGroupEditView (idPassGroup, idParent, ReadAccess, WriteAccess, Subject) "
       "values (%1, 0, -1, -1, 'p')",
       "delete from PassGroupEditView where idPassGroup=%1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Insert);
    Exec(Admin(), "delete from Indices");
    Exec(As("ALICE"), QString(c.Insert).arg(3400));
    Exec(As("ALICE"), QString(c.Insert).arg(3401));
    for (const char* user : {"ALICE", "CAROL"})
      for (int parent : {3400, 3401})
        Exec(As(user), QStringLiteral("insert into IndexView (idParent, idItem, ItemIndex) values (%1, 1, 0)").arg(parent));
    Exec(Admin(), "insert into IndexView (idParent, idItem, ItemIndex) values (3400, 2, 0)");
    Exec(As("ALICE"), QString(c.Delete).arg(3400));
    EXPECT_EQ(Value(Admin(), "select count(*) from Indices where idParent=3400"), 0);
    EXPECT_EQ(Value(Admin(), "select count(*) from Indices where idParent=3401"), 2);
  }
}

// Note history is kept once per transaction: two changes in one transaction give one
// earlier version, a change in a later transaction another.
TEST_F(PimRules, NoteHistoryIsOneRowPerTransaction) {
  AliceContainers();
  TDB& a = As("ALICE");
  AddNote(a, 1000, 0, "first");
  Exec(a, "insert into NoteTabEditView (idNoteTab, idNote, ReadAccess, WriteAccess, Name) values (2000, 1000, -1, -1, 'tab')");

  a.StartTransaction(1);
  a.ExecWriteSQL(1, "update NoteEditView set Title='second' where idNote=1000", true);
  a.ExecWriteSQL(1, "update NoteEditView set Title='third' where idNote=1000", true);
  a.ExecWriteSQL(1, "update NoteTabEditView set Name='tab2' where idNoteTab=2000", true);
  a.CommitTransaction(1);
  EXPECT_EQ(Column(Admin(), "select Title from HistNotes where idNote=1000"), QStringList({"first"}));
  // The tab's earlier version hangs on the note's version of the same transaction.
  EXPECT_EQ(Value(Admin(), "select count(*) from HistNoteTabs t join HistNotes n on n.idHistory=t.idNoteHistory "
                           "where t.idNoteTab=2000 and t.Name='tab'"),
            1);

  Exec(a, "update NoteEditView set Title='fourth' where idNote=1000");
  EXPECT_EQ(Column(Admin(), "select Title from HistNotes where idNote=1000 order by idHistory"),
            QStringList({"first", "third"}));

  // The history goes with the note.
  Exec(a, "delete from NoteEditView where idNote=1000");
  EXPECT_EQ(Value(Admin(), "select count(*) from HistNotes where idNote=1000"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from HistNoteTabs where idNote=1000"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from NoteTabs where idNote=1000"), 0);
}

// Taking the readers away from a group sends the private children of other users to the
// trash, at the root, still edited by their owner; the user who made the change needs no
// rights on those rows.
TEST_F(PimRules, PrivateChildrenOfOthersLeaveWithTheirParentsReaders) {
  Exec(As("ALICE"), "insert into GroupEditView (idContact, idParent, idAccount, ReadAccess, WriteAccess, Subject) "
                    "values (3200, 0, 1, -1, -1, 'g')");
  Exec(As("CAROL"), "insert into GroupEditView (idContact, idParent, idAccount, ReadAccess, WriteAccess, Subject) "
                    "values (3201, 3200, 1, 0, 0, 'private')");
  Exec(As("CAROL"), "insert into GroupEditView (idContact, idParent, idAccount, ReadAccess, WriteAccess, Subject) "
                    "values (3202, 3200, 1, 8, -1, 'shared')");
  EXPECT_EQ(Value(Admin(), "select idParent from Groups where idContact=3201"), 3200);

  Exec(As("ALICE"), "update GroupEditView set ReadAccess=0 where idContact=3200");
  EXPECT_EQ(Column(Admin(), "select Status || ',' || idParent || ',' || idEditor from Groups where idContact=3201"),
            QStringList({QStringLiteral("1,0,%1").arg(UserId("CAROL"))}));
  // A child with readers of its own is narrowed, not moved.
  EXPECT_EQ(Column(Admin(), "select Status || ',' || idParent || ',' || ReadAccess from Groups where idContact=3202"),
            QStringList({"0,3200,0"}));
}

// Widening a child widens its parent; a user bit given to a task reaches its calendar.
TEST_F(PimRules, ReadersSpreadUpToParentsAndContainers) {
  AliceContainers();
  TDB& a = As("ALICE");
  Exec(a, "update CalendarEditView set ReadAccess=2 where idCalendar=10");
  Exec(a, "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar) values (130, 8, 2, 10)");
  EXPECT_EQ(Value(Admin(), "select ReadAccess from Calendars where idCalendar=10"), 10);
  Exec(a, "insert into PassGroupEditView (idPassGroup, idParent, ReadAccess, WriteAccess, Subject) values (5100, 0, 2, 2, 'p')");
  Exec(a, "insert into PassGroupEditView (idPassGroup, idParent, ReadAccess, WriteAccess, Subject) values (5101, 5100, 2, 2, 'c')");
  Exec(a, "update PassGroupEditView set ReadAccess=10 where idPassGroup=5101");
  EXPECT_EQ(Value(Admin(), "select ReadAccess from PassGroups where idPassGroup=5100"), 10);
}

}  // namespace
