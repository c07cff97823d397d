// Grants: the database's own code holds every right it needs, so a restricted user can
// write every kind of row through the views he was granted.
#include "SchemaRulesFixture.h"

namespace {

// The tests here write as ALICE, who has no full access, and judge a statement by the error text
// it leaves: an empty text means it went through. The rows of kKinds hang on the containers by
// fixed ids, so InsertContainers has to run before any of them.
class Grants : public TSchemaRulesTest {
 protected:
  void SetUp() override {
    TSchemaRulesTest::SetUp();
    // The three masks are user, read and write, and all carry the bit 2. The rows below are
    // written with ReadAccess and WriteAccess 2, so ALICE shares a bit with each of them. The last
    // argument is the full-access flag, passed as SQL text because NULL is a possible value as
    // well.
    AddUser("ALICE", 2, 2, 2, "0");
  }
  // Containers the rows of the table hang on, written by the restricted user.
  void InsertContainers(TDB& a) {
    // Parents come before children, because the database refuses a task without its calendar or a
    // message without its folder, and stores a note with an unknown parent at the root. The chains
    // are note tree 20, note 1000, tab 2000; calendar 10, task 100, reminder 601; to-do list 30,
    // to-do 400; mail account 200, folder 300, message 900. Contact 3000 and rule 50 stand alone.
    // kKinds refers to these numbers, so changing one here means changing it there too.
    for (const char* sql : {
             "insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name) values (20, 1, 2, 2, 't')",
             "insert into NoteEditView (idNote, idParent, ReadAccess, WriteAccess, idNoteTree, Title) values (1000, 0, 2, 2, 20, 'n')",
             "insert into NoteTabEditView (idNoteTab, idNote, ReadAccess, WriteAccess, Name) values (2000, 1000, 2, 2, 't')",
             "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) values (10, 1, 2, 2, 'c')",
             "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar, Title) values (100, 2, 2, 10, 't')",
             "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) values (30, 1, 2, 2, 'l')",
             "insert into ToDoEditView (idToDo, idParent, ReadAccess, WriteAccess, idList, Title) values (400, 0, 2, 2, 30, 't')",
             "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) values (3000, 1, 2, 2, 'c')",
             "insert into ReminderEditView (idReminder, idTask, ShowTime) values (601, 100, '2030-01-01')",
             "insert into MailAccountView (idAccount, Name, UseGlobalFolders) values (200, 'a', 0)",
             "insert into MailFolderView (idFolder, idParent, idAccount, Name, SyncType) values (300, 0, 200, 'f', 0)",
             "insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) values (900, 0, 300, 200, 's')",
             "insert into MailRuleView (idRule, Name) values (50, 'r')",
         }) {
      // ASSERT_EQ leaves only this helper, which therefore has to return void; the calling test
      // goes on. When a container fails, read this failure first, since rows that hang on it may
      // fail after it.
      ASSERT_EQ(ErrorOf([&] { Exec(a, sql); }), "") << sql;
    }
  }
};

// Every table, view, procedure, exception and generator a trigger or procedure depends on
// is granted to it. The failure lists the missing grants.
TEST_F(Grants, EveryTriggerAndProcedureHoldsTheRightsItsCodeNeeds) {
  // The query subtracts the rights held from the dependencies recorded by Firebird and words each
  // difference as a GRANT statement. A trigger T that uses table NOTES without a right on it gives
  // 'GRANT SELECT, INSERT, UPDATE, DELETE ON NOTES TO TRIGGER T'. Dependencies are recorded per
  // column, hence the distinct. The grantee's type is compared along with its name, so a right of
  // a user who happens to be called like a trigger does not count, and neither does one held
  // through PUBLIC.
  const QStringList missing = Column(Admin(), R"(
    select distinct 'GRANT ' ||
      case d.rdb$depended_on_type when 5 then 'EXECUTE ON PROCEDURE ' when 7 then 'USAGE ON EXCEPTION '
        when 14 then 'USAGE ON GENERATOR ' else 'SELECT, INSERT, UPDATE, DELETE ON ' end ||
      trim(d.rdb$depended_on_name) || ' TO ' ||
      case d.rdb$dependent_type when 2 then 'TRIGGER ' else 'PROCEDURE ' end || trim(d.rdb$dependent_name)
    from rdb$dependencies d
    where d.rdb$dependent_type in (2, 5) and d.rdb$depended_on_type in (0, 1, 5, 7, 14)
      and d.rdb$depended_on_name not starting with 'RDB$' and d.rdb$depended_on_name not starting with 'MON$'
      and not exists (select 1 from rdb$user_privileges p
        where p.rdb$user = d.rdb$dependent_name and p.rdb$user_type = d.rdb$dependent_type
          and p.rdb$relation_name = d.rdb$depended_on_name
          and p.rdb$privilege = case d.rdb$depended_on_type when 5 then 'X' when 7 then 'G'
                                 when 14 then 'G' else 'S' end))");
  // For a table or view the query looks for the select right alone; the writing rights are
  // exercised by the inserts, updates and deletes of ARestrictedUserWritesEveryKind. One
  // expectation on the whole list reports all gaps in a single run, one statement per line.
  EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}

// The three statements work on the same row and run in the order insert, update, delete. The row's
// own id differs from the container ids, except where the row belongs to a container, such as the
// user row of reminder 601 or of note 1000.
struct TKindCase {
  // Appears only in the trace of a failure, to tell which entry was running.
  const char* Kind;
  // May name containers, but no row of another entry, because each entry deletes its row before
  // the next one starts. Message 910, for example, goes into folder 300 of account 200, not into
  // folder 310 of the entry before it.
  const char* Insert;
  // NoViewMovesARowToAnotherUser cuts this text apart, so the view must be the second word, with
  // single spaces around it, and the condition must follow a lower-case ' where '. An update with
  // side effects has to stay off the containers: completing task 110 deletes that task's
  // reminders, while completing task 100 would take reminder 601, which a later entry needs.
  // Likewise folder 310 gets SyncType -1, not folder 300, whose messages would go.
  const char* Update;
  // Must match the inserted row and spare the containers, which later entries still use. It also
  // frees the fixed id.
  const char* Delete;
};

// One row of every kind, written through the views a restricted user holds; the triggers
// behind them write history, user data, pair rows and cascades on his behalf.
const TKindCase kKinds[] = {
    {"contact", "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) values (3100, 1, 2, 2, 's')",
     "update ContactEditView set Subject='t' where idContact=3100", "delete from ContactEditView where idContact=3100"},
    {"group", "insert into GroupEditView (idContact, idParent, idAccount, ReadAccess, WriteAccess, Subject) values (3200, 3000, 1, 2, 2, 's')",
     "update GroupEditView set Subject='t', ReadAccess=0 where idContact=3200", "delete from GroupEditView where idContact=3200"},
    {"note tree", "insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name) values (21, 1, 2, 2, 'n')",
     "update NoteTreeEditView set Name='t', ReadAccess=0 where idNoteTree=21", "delete from NoteTreeEditView where idNoteTree=21"},
    {"note", "insert into NoteEditView (idNote, idParent, ReadAccess, WriteAccess, idNoteTree, Title) values (1100, 1000, 2, 2, 20, 'n')",
     "update NoteEditView set Title='t', ReadAccess=0 where idNote=1100", "delete from NoteEditView where idNote=1100"},
    {"note tab", "insert into NoteTabEditView (idNoteTab, idNote, ReadAccess, WriteAccess, Name) values (2100, 1000, 2, 2, 'n')",
     "update NoteTabEditView set Name='t', Text='x' where idNoteTab=2100", "delete from NoteTabEditView where idNoteTab=2100"},
    {"calendar", "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) values (11, 1, 2, 2, 'c')",
     "update CalendarEditView set Name='t', ReadAccess=0 where idCalendar=11", "delete from CalendarEditView where idCalendar=11"},
    {"task", "insert into TaskEditView (idTask, ReadAccess, WriteAccess, Calendar, Title, Completion) values (110, 2, 2, 10, 't', 0)",
     "update TaskEditView set Title='u', Completion=100 where idTask=110", "delete from TaskEditView where idTask=110"},
    {"to-do list", "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) values (31, 1, 2, 2, 'l')",
     "update ToDoListEditView set Name='t', ReadAccess=0 where idToDoList=31", "delete from ToDoListEditView where idToDoList=31"},
    {"to-do", "insert into ToDoEditView (idToDo, idParent, ReadAccess, WriteAccess, idList, Title, ShowInSch) values (410, 400, 2, 2, 30, 't', 1)",
     "update ToDoEditView set Title='u', ReadAccess=0 where idToDo=410", "delete from ToDoEditView where idToDo=410"},
    {"password entry", "insert into PassEntryEditView (idPassEntry, ReadAccess, WriteAccess, Subject) values (5000, 2, 2, 's')",
     "update PassEntryEditView set Subject='t' where idPassEntry=5000", "delete from PassEntryEditView where idPassEntry=5000"},
    {"password group", "insert into PassGroupEditView (idPassGroup, idParent, ReadAccess, WriteAccess, Subject) values (5100, 0, 2, 2, 's')",
     "update PassGroupEditView set Subject='t', ReadAccess=0 where idPassGroup=5100", "delete from PassGroupEditView where idPassGroup=5100"},
    {"reminder", "insert into ReminderEditView (idReminder, idTask, ShowTime) values (600, 100, '2030-01-01')",
     "update ReminderEditView set ShowTime='2030-01-02' where idReminder=600", "delete from ReminderEditView where idReminder=600"},
    {"reminder user row", "insert into ReminderUserDataView (idReminder, ShowTime, Status) values (601, '2030-01-01', 0)",
     "update ReminderUserDataView set Status=2 where idReminder=601", "delete from ReminderUserDataView where idReminder=601"},
    {"attachment", "insert into AttachmentEditView (idAttachment, idParent, FileName, Size) values (700, 3000, 'f', 1)",
     "update AttachmentEditView set FileName='g' where idAttachment=700", "delete from AttachmentEditView where idAttachment=700"},
    {"anchor", "insert into AnchorEditView (idAnchor, idParent, Name, ItemNo) values (800, 2000, 'a', 1)",
     "update AnchorEditView set Name='b' where idAnchor=800", "delete from AnchorEditView where idAnchor=800"},
    {"link", "insert into Links (idLink, idItem, NonText, Link) values (810, 1000, 0, 'l')",
     "update Links set Link='m' where idLink=810", "delete from Links where idLink=810"},
    {"category", "insert into Categories (idCategory, Name, Color) values (150, 'c', 1)",
     "update Categories set Name='d' where idCategory=150", "delete from Categories where idCategory=150"},
    {"contact field", "insert into ContactFields (idField, Name, TaskCategory) values (150, 'f', 0)",
     "update ContactFields set TaskCategory=2, LastChanged=current_timestamp where idField=150", "delete from ContactFields where idField=150"},
    {"task field", "insert into TaskFields (idField, Name) values (150, 'f')",
     "update TaskFields set LastChanged=current_timestamp where idField=150", "delete from TaskFields where idField=150"},
    {"password field", "insert into PassEntryFields (idField, Name) values (150, 'f')",
     "update PassEntryFields set LastChanged=current_timestamp where idField=150", "delete from PassEntryFields where idField=150"},
    {"tag colour", "insert into TagColors (Tag, Color) values ('t', 1)",
     "update TagColors set Color=2 where Tag='t'", "delete from TagColors where Tag='t'"},
    {"mail account", "insert into MailAccountView (idAccount, Name, UseGlobalFolders) values (201, 'a', 1)",
     "update MailAccountView set Name='b' where idAccount=201", "delete from MailAccountView where idAccount=201"},
    {"mail folder", "insert into MailFolderView (idFolder, idParent, idAccount, Name, SyncType) values (310, 300, 200, 'f', 0)",
     "update MailFolderView set SyncType=-1 where idFolder=310", "delete from MailFolderView where idFolder=310"},
    {"message", "insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) values (910, 0, 300, 200, 's')",
     "update MessageView set Subject='t', idParent=900 where idMessage=910", "delete from MessageView where idMessage=910"},
    {"message address", "insert into MessageEmailView (idMessage, Email, EmailType) values (900, 'a@x', 0)",
     "update MessageEmailView set EmailType=1 where idMessage=900", "delete from MessageEmailView where idMessage=900"},
    {"mail rule", "insert into MailRuleView (idRule, Name) values (51, 'r')",
     "update MailRuleView set Name='s' where idRule=51", "delete from MailRuleView where idRule=51"},
    {"rule condition", "insert into MailRuleConditionView (idRule, idCondition, Field, NCheck, Text) values (50, 1, 0, 0, 't')",
     "update MailRuleConditionView set Text='u' where idRule=50", "delete from MailRuleConditionView where idRule=50"},
    {"rule action", "insert into MailRuleActionView (idRule, NAction, idFolder) values (50, 0, 300)",
     "update MailRuleActionView set NAction=1 where idRule=50", "delete from MailRuleActionView where idRule=50"},
    {"identity", "insert into MailIdentityView (idIdentity, idAccount, Email) values (60, 200, 'a@x')",
     "update MailIdentityView set Email='b@x' where idIdentity=60", "delete from MailIdentityView where idIdentity=60"},
    {"SMTP server", "insert into MailSmtpServerView (idServer, Server) values (70, 's')",
     "update MailSmtpServerView set Server='t' where idServer=70", "delete from MailSmtpServerView where idServer=70"},
    {"received message", "insert into ReceivedMessageView (idAccount, IDMESSAGE, MsgSize) values (200, 'm', 1)",
     "update ReceivedMessageView set MsgSize=2 where idAccount=200", "delete from ReceivedMessageView where idAccount=200"},
    {"template", "insert into TemplateView (idTemplate, Name) values (80, 't')",
     "update TemplateView set Name='u' where idTemplate=80", "delete from TemplateView where idTemplate=80"},
    {"background sync", "insert into ThreadView (idThread, Name) values (90, 't')",
     "update ThreadView set Name='u' where idThread=90", "delete from ThreadView where idThread=90"},
    {"PGP key", "insert into PGPKeyView (idKey, Emails) values (95, 'a@x')",
     "update PGPKeyView set Emails='b@x' where idKey=95", "delete from PGPKeyView where idKey=95"},
    {"pair row", "insert into SyncInfoView (SyncType, idDevice, idDatabase, idRecord, idLocalRecord) values (1, 1, 1, 1, 1)",
     "update SyncInfoView set Hash=2 where idLocalRecord=1", "delete from SyncInfoView where idLocalRecord=1"},
    {"named parameter", "insert into Param2View (idParent, Name, Text) values (0, 'p', 'v')",
     "update Param2View set Text='w' where Name='p'", "delete from Param2View where Name='p'"},
    {"participant", "insert into ParticipantView (idParticipant, idItem, idContact, Name) values (85, 100, 3000, 'p')",
     "update ParticipantView set Name='q' where idParticipant=85", "delete from ParticipantView where idParticipant=85"},
    {"position", "insert into IndexView (idParent, idItem, ItemIndex) values (0, 3000, 1)",
     "update IndexView set ItemIndex=2 where idItem=3000", "delete from IndexView where idItem=3000"},
    {"view settings", "insert into ViewParamView (idView, idParent, SortFields) values (1, 0, 'a')",
     "update ViewParamView set SortFields='b' where idView=1", "delete from ViewParamView where idView=1"},
    {"column layout", "insert into FieldEditView (idField, idTable, idParent, Width) values (1, 1, 0, 10)",
     "update FieldEditView set Width=20 where idField=1 and idTable=1", "delete from FieldEditView where idField=1 and idTable=1"},
    {"note user row", "insert into NoteUserDataView (idNote, Expanded) values (1000, 1)",
     "update NoteUserDataView set Expanded=0 where idNote=1000", "delete from NoteUserDataView where idNote=1000"},
    {"repeat rule", "insert into RepeatInfo (idTask, RepeatType) values (100, 1)",
     "update RepeatInfo set RepeatType=2 where idTask=100", "delete from RepeatInfo where idTask=100"},
};

// A restricted user with the ordinary grants can insert, update and delete a row of every
// kind.
TEST_F(Grants, ARestrictedUserWritesEveryKind) {
  TDB& a = As("ALICE");
  // Without these rows many inserts below would be refused for a missing parent, which would say
  // nothing about grants.
  InsertContainers(a);
  // EXPECT instead of ASSERT lets the loop go on after a failure, so one run names every kind that
  // lacks a right. An update or delete that matches no row is no SQL error, so after a failed
  // insert the two lines that follow can still pass.
  for (const TKindCase& k : kKinds) {
    SCOPED_TRACE(k.Kind);
    // The statement is printed with the error, because the error text alone may name a trigger or
    // a table behind the view and not the view written to.
    EXPECT_EQ(ErrorOf([&] { Exec(a, k.Insert); }), "") << k.Insert;
    EXPECT_EQ(ErrorOf([&] { Exec(a, k.Update); }), "") << k.Update;
    EXPECT_EQ(ErrorOf([&] { Exec(a, k.Delete); }), "") << k.Delete;
  }
  // The procedures count and walk the tables behind the views.
  EXPECT_EQ(Value(a, "select ItemCount from CategoryItemCount(0)"), 0);
  // Only the missing error counts here and the returned rows are dropped. ALICE needs the right to
  // execute the procedure, while the tables it reads are covered by the procedure's own rights.
  EXPECT_EQ(ErrorOf([&] { Column(a, "select IdItem from SelectSubToDos(0)"); }), "");
  // A user without the grants is stopped at the view.
  AddUser("EVE", 16, 16, 16, "0");
  // The revoke has to come before EVE's insert. It takes away this one view, so the refusal below
  // can be put down to the missing grant. The quoted name is matched exactly as stored, in upper
  // case.
  Exec(Admin(), "revoke all on ContactEditView from \"EVE\"");
  // 'no permission' is Firebird's own message for a missing privilege. The schema words its
  // refusals differently, as 'No rights to perform operation', so the text shows that EVE was
  // stopped by the grant and not by a rule on the row.
  EXPECT_TRUE(ErrorOf([&] {
                Exec(As("EVE"), "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess) values (1, 1, 1, 1)");
              }).contains("no permission"));
}

// No row of a per-user view moves into another user's set: a restricted user's update of
// IDUSER fails on every view that has the column, whatever else it changes.
TEST_F(Grants, NoViewMovesARowToAnotherUser) {
  TDB& a = As("ALICE");
  InsertContainers(a);
  // Counts the kinds really tested, for the check after the loop.
  int views = 0;
  for (const TKindCase& k : kKinds) {
    SCOPED_TRACE(k.Kind);
    const QString update = QString::fromUtf8(k.Update);
    // Takes the second word: "update ContactEditView set Subject='t' where idContact=3100" gives
    // ContactEditView.
    const QString view = update.section(' ', 1, 1);
    // Firebird stores unquoted names in upper case, hence the upper() and 'IDUSER'. The system
    // table lists the columns of tables and views alike, so entries that write a table directly,
    // such as Links, are looked up the same way. A kind without the column has no owner to change
    // and is skipped.
    if (Value(Admin(), "select count(*) from rdb$relation_fields where rdb$relation_name=upper('" + view +
                           "') and rdb$field_name='IDUSER'") == 0)
      continue;
    ++views;
    // ASSERT here, unlike in the test above: without the row the move would match nothing and
    // raise no refusal, and the next check would fail for the wrong reason.
    ASSERT_EQ(ErrorOf([&] { Exec(a, k.Insert); }), "") << k.Insert;
    // Keeps the entry's condition and replaces what it sets. The section from index 1 is
    // everything after the first ' where ', so a condition of two parts survives: for the column
    // layout it is 'idField=1 and idTable=1'.
    const QString move = "update " + view + " set idUser=1 where " + update.section(" where ", 1);
    // The text matters: 'no permission' would mean that ALICE lacks the update right, and the rule
    // would then not have been reached. The grant lets her in and the schema refuses the new
    // owner.
    EXPECT_TRUE(ErrorOf([&] { Exec(a, move); }).contains("No rights to perform operation")) << move.toStdString();
    // Clears the row, so the following kinds find the containers alone, as in the test above.
    EXPECT_EQ(ErrorOf([&] { Exec(a, k.Delete); }), "") << k.Delete;
  }
  // Keeps the test from passing empty: if the name lookup stopped matching, every kind would be
  // skipped and the loop would check nothing.
  EXPECT_GE(views, 20);
}

}  // namespace
