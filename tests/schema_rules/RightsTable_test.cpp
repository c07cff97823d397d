// The table of rights: every table, view and procedure that users hold a right on (as the
// database's own RDB$USER_PRIVILEGES lists them, so that a new one joins by itself) against the
// roles a database meets, each cell a write tried and rolled back. The expected answer of
// every cell is written below; an object without a line fails the test until it is classified.
// It runs on an embedded database, where the engine enforces SQL privileges for every name but
// SYSDBA as a server does, and on the test server with real logins.
#include <iostream>
#include <map>

#include "SchemaRulesFixture.h"
#include "sql/SqlScripts.h"
#include "database/Users.h"

namespace {

// The roles, in the order of the expected answers: the administrator (SYSDBA, user 1), a user
// who may write the items of the fixture, one who may only read them, a switched-off user
// (who could write them), a login whose grants outlived its USERS row, and a user named like
// the engine's administrator role.
const char* const kRoleNames[] = {"admin", "writer", "reader", "off", "no row", "role name"};
// The index into this array is the role number r used everywhere below: it picks the group in an
// Expected string, the slot in FRefused and the seeded numbers. SetUp also names roles by bare
// index (1, 2, 3 and 5 get a USERS row, 1, 3 and 4 the extra grants), so moving an entry means
// changing those places and every expected answer too.
const char* const kRoleLogins[] = {"SYSDBA", "QTWRITER", "QTREADER", "QTOFF", "QTNOROW", "RDB$ADMIN"};
// Must equal the length of both arrays above and the number of groups in each Expected string;
// nothing ties them together at compile time.
constexpr int kRoles = 6;

// One object: an insert, an update and a delete (%N is a number of the cell's own, so that an
// insert does not meet the seeded rows; %S the number of the role's own seeded row), and the
// expected answers, one group per role in the
// order above: "IUD" where the insert, update and delete write, "-" where they are refused
// (an error, or no row written). Own: a per-user object; each user writes his own row into
// it before the cells run (the switched-off user while he was still on).
struct TObjectRights {
  // The name in upper case, exactly as the system tables store it: it is matched letter for letter
  // against the names read from the database.
  const char* Object;
  // Run with two sets of numbers: for an Own object SetUp seeds with %N = 100 + r, and the cells
  // then try %N = 2 + r. For the writer (r = 1) "61%N" becomes 61101 when seeding and 613 in a
  // cell, so the two rows do not clash.
  const char* Insert;
  // Has to match a row that is already there, from kFixture or from the user's own seeding,
  // because an update that finds no row counts as refused.
  const char* Update;
  // Like Update, it needs a row to hit. The rollback after each cell puts the row back, so the
  // next role's delete finds it again.
  const char* Delete;
  // Six groups of three characters, split at single spaces. The whole string is also compared with
  // the answers joined by single spaces, so a doubled space or a missing group shows up as a
  // difference. "I--" in the third place means that the reader may insert but neither update nor
  // delete.
  const char* Expected;
  // Tells SetUp to run Insert once as each user who can connect. Without it, the Update and Delete
  // of such an object, most of which have no where clause, would depend on rows nobody wrote.
  bool Own = false;
};

// The items of the fixture: contact 3000, group 3200, note 3300 with tab 3310, task 3400,
// to-do 3500, password entry 3600 and group 3700, calendar 3800, note tree 3900 and to-do
// list 4000, all readable by everyone and writable by the writer (bit 2). The rows beside
// them belong to them: links, repeat rule, group members, attachment, anchor, reminder.
const TObjectRights kObjects[] = {
    // Rows beside the items: they take the rights of their item.
    {"LINKS", "insert into Links (idLink, idItem, NonText, Link) values (50%N, 3000, 0, 'l')",
     "update Links set Link='m' where idItem=3000", "delete from Links where idItem=3000",
     "IUD IUD --- --- --- ---"},
    {"REPEATINFO", "insert into RepeatInfo (idTask, StartDate, RepeatType) values (3500, '2025-01-01', 1)",
     "update RepeatInfo set RepeatType=2 where idTask=3400", "delete from RepeatInfo where idTask=3400",
     "IUD IUD --- --- --- ---"},
    {"ASSIGNEES", "insert into Assignees (idTask, idContact) values (3700, 3600)",
     "update Assignees set idContact=3001 where idTask=3200", "delete from Assignees where idTask=3200",
     "IUD IUD --- --- --- ---"},
    {"MESSAGESTRANS", "insert into MessagesTrans (idMessage, Detected) values (6001, 'x')",
     "update MessagesTrans set Hidden=1 where idMessage=6000", "delete from MessagesTrans where idMessage=6000",
     "IUD --- --- --- --- ---"},
    // Rows every user shares.
    {"ACCOUNTS", "insert into Accounts (idAccount, Name) values (7%N, 'a')",
     "update Accounts set Name='b' where idAccount=1", "delete from Accounts where idAccount=70",
     "IUD IUD IUD --- --- ---"},
    {"TAGCOLORS", "insert into TagColors (Tag, Color) values ('u%N', 1)", "update TagColors set Color=2 where Tag='t'",
     "delete from TagColors where Tag='t'", "IUD IUD IUD --- --- ---"},
    {"TASKFIELDS", "insert into TaskFields (idField, ItemType, Name) values (51%N, 3, 'f')",
     "update TaskFields set Name='g' where idField=5100", "delete from TaskFields where idField=5100",
     "IUD IUD IUD --- --- ---"},
    {"PASSENTRYFIELDS", "insert into PassEntryFields (idField, Name) values (52%N, 'f')",
     "update PassEntryFields set Name='g' where idField=5200", "delete from PassEntryFields where idField=5200",
     "IUD IUD IUD --- --- ---"},
    {"CONTACTFIELDS", "insert into ContactFields (idField, idParent, Name) values (53%N, 0, 'f')",
     "update ContactFields set Name='g' where idField=5300", "delete from ContactFields where idField=5300",
     "IUD IUD IUD --- --- ---"},
    {"CATEGORIES", "insert into Categories (idCategory, Name) values (10%N, 'c')",
     "update Categories set Name='d' where idCategory=100", "delete from Categories where idCategory=100",
     "IUD IUD --- --- --- ---"},
    {"NOTEICONS", "insert into NoteIcons (idNoteIcon, IconIndex) values (20%N, 9)",
     "update NoteIcons set IconIndex=8 where idNoteIcon=200", "delete from NoteIcons where idNoteIcon=200",
     "IUD IUD --- --- --- ---"},
    // The items, through their views.
    {"CONTACTEDITVIEW", "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) values "
                        "(30%N, 1, -1, 2, 'c')",
     "update ContactEditView set Subject='d' where idContact=3000", "delete from ContactEditView where idContact=3000",
     "IUD IUD I-- --- --- ---"},
    {"GROUPEDITVIEW", "insert into GroupEditView (idContact, idParent, idAccount, ReadAccess, WriteAccess, Subject) "
                      "values (32%N, 0, 1, -1, 2, 'g')",
     "update GroupEditView set Subject='h' where idContact=3200", "delete from GroupEditView where idContact=3200",
     "IUD IUD I-- --- --- ---"},
    {"NOTEEDITVIEW", "insert into NoteEditView (idNote, idParent, idNoteTree, Status, ReadAccess, WriteAccess, Title) "
                     "values (33%N, 0, 3900, 0, -1, 2, 'n')",
     "update NoteEditView set Title='o' where idNote=3300", "delete from NoteEditView where idNote=3300",
     "IUD IUD I-- --- --- ---"},
    {"NOTETABEDITVIEW", "insert into NoteTabEditView (idNoteTab, idNote, Status, ReadAccess, WriteAccess, Name) "
                        "values (34%N, 3300, 0, -1, 2, 't')",
     "update NoteTabEditView set Name='u' where idNoteTab=3310", "delete from NoteTabEditView where idNoteTab=3310",
     "IUD IUD --- --- --- ---"},
    {"TASKEDITVIEW", "insert into TaskEditView (idTask, idParent, Calendar, ReadAccess, WriteAccess, Title) values "
                     "(35%N, 0, 3800, -1, 2, 't')",
     "update TaskEditView set Title='u' where idTask=3400", "delete from TaskEditView where idTask=3400",
     "IUD IUD I-- --- --- ---"},
    {"TODOEDITVIEW", "insert into ToDoEditView (idToDo, idParent, idList, Status, ReadAccess, WriteAccess, Title) "
                     "values (36%N, 0, 4000, 0, -1, 2, 't')",
     "update ToDoEditView set Title='u' where idToDo=3500", "delete from ToDoEditView where idToDo=3500",
     "IUD IUD I-- --- --- ---"},
    {"PASSENTRYEDITVIEW", "insert into PassEntryEditView (idPassEntry, ReadAccess, WriteAccess, Subject) values "
                          "(37%N, -1, 2, 'p')",
     "update PassEntryEditView set Subject='q' where idPassEntry=3600",
     "delete from PassEntryEditView where idPassEntry=3600", "IUD IUD I-- --- --- ---"},
    {"PASSGROUPEDITVIEW", "insert into PassGroupEditView (idPassGroup, idParent, Status, ReadAccess, WriteAccess, "
                          "Subject) values (38%N, 0, 0, -1, 2, 'p')",
     "update PassGroupEditView set Subject='q' where idPassGroup=3700",
     "delete from PassGroupEditView where idPassGroup=3700", "IUD IUD I-- --- --- ---"},
    {"CALENDAREDITVIEW", "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) values "
                         "(39%N, 1, -1, 2, 'c')",
     "update CalendarEditView set Name='d' where idCalendar=3800", "delete from CalendarEditView where idCalendar=3800",
     "IUD IUD I-- --- --- ---"},
    {"NOTETREEEDITVIEW", "insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name) values "
                         "(40%N, 1, -1, 2, 'n')",
     "update NoteTreeEditView set Name='o' where idNoteTree=3900", "delete from NoteTreeEditView where idNoteTree=3900",
     "IUD IUD I-- --- --- ---"},
    {"TODOLISTEDITVIEW", "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) values "
                         "(41%N, 1, -1, 2, 't')",
     "update ToDoListEditView set Name='u' where idToDoList=4000", "delete from ToDoListEditView where idToDoList=4000",
     "IUD IUD I-- --- --- ---"},
    {"ATTACHMENTEDITVIEW", "insert into AttachmentEditView (idAttachment, idParent, FileName) values (54%N, 3000, 'f')",
     "update AttachmentEditView set FileName='g' where idAttachment=5400",
     "delete from AttachmentEditView where idAttachment=5400", "IUD IUD --- --- --- ---"},
    {"ANCHOREDITVIEW", "insert into AnchorEditView (idAnchor, idParent, Name) values (55%N, 3310, 'a')",
     "update AnchorEditView set Name='b' where idAnchor=5500", "delete from AnchorEditView where idAnchor=5500",
     "IUD IUD --- --- --- ---"},
    {"REMINDEREDITVIEW", "insert into ReminderEditView (idReminder, idTask, ShowTime) values (56%N, 3400, '2030-01-01')",
     "update ReminderEditView set MessageText='m' where idReminder=5600",
     "delete from ReminderEditView where idReminder=5600", "IUD IUD --- --- --- ---"},
    {"REMINDERACTIVEVIEW", "insert into ReminderActiveView (idReminder, idTask, ShowTime) values (57%N, 3400, "
                           "'2030-01-01')",
     "update ReminderActiveView set MessageText='m' where idReminder=5600",
     "delete from ReminderActiveView where idReminder=5600", "--- --- --- --- --- ---"},
    {"TRASHVIEW", "insert into TrashView (ItemType, idItem) values (0, 1)", "update TrashView set Subject='x'",
     "delete from TrashView", "--- --- --- --- --- ---"},
    // History: written by the items' triggers; users may clear what they see.
    {"HISTCONTACTVIEW", "insert into HistContactView (idEditor, idContact, ReadAccess, WriteAccess, Subject) values (1, 3000, -1, 2, "
                        "'h')",
     "update HistContactView set Subject='i' where idContact=3000", "delete from HistContactView where idContact=3000",
     "IUD IUD --- --- --- ---"},
    {"HISTGROUPVIEW", "insert into HistGroupView (idEditor, idContact, ReadAccess, WriteAccess, Subject) values (1, 3200, -1, 2, 'h')",
     "update HistGroupView set Subject='i' where idContact=3200", "delete from HistGroupView where idContact=3200",
     "IUD IUD --- --- --- ---"},
    {"HISTNOTEVIEW", "insert into HistNoteView (idEditor, idNote, ReadAccess, WriteAccess, Title) values (1, 3300, -1, 2, 'h')",
     "update HistNoteView set Title='i' where idNote=3300", "delete from HistNoteView where idNote=3300",
     "IUD IUD --- --- --- ---"},
    {"HISTNOTETABVIEW", "insert into HistNoteTabView (idNoteHistory, idEditor, idNoteTab, idNote, ReadAccess, WriteAccess, Name) values (1, 1, 3310, "
                        "3300, -1, 2, 'h')",
     "update HistNoteTabView set Name='i' where idNoteTab=3310", "delete from HistNoteTabView where idNoteTab=3310",
     "IUD IUD --- --- --- ---"},
    {"HISTPASSENTRYVIEW", "insert into HistPassEntryView (idEditor, idPassEntry, ReadAccess, WriteAccess, Subject) values (1, 3600, "
                          "-1, 2, 'h')",
     "update HistPassEntryView set Subject='i' where idPassEntry=3600",
     "delete from HistPassEntryView where idPassEntry=3600", "IUD IUD --- --- --- ---"},
    {"HISTTASKVIEW", "insert into HistTaskView (idEditor, idTask, ReadAccess, WriteAccess, Title) values (1, 3400, -1, 2, 'h')",
     "update HistTaskView set Title='i' where idTask=3400", "delete from HistTaskView where idTask=3400",
     "IUD IUD --- --- --- ---"},
    {"HISTTODOVIEW", "insert into HistToDoView (idEditor, idToDo, ReadAccess, WriteAccess, Title) values (1, 3500, -1, 2, 'h')",
     "update HistToDoView set Title='i' where idToDo=3500", "delete from HistToDoView where idToDo=3500",
     "IUD IUD --- --- --- ---"},
    // Each user's own rows: seeded by each user, written by their owner only.
    {"ACCOUNTUSERDATAVIEW", "insert into AccountUserDataView (idAccount, Collapsed) values (%N, 0)",
     "update AccountUserDataView set Collapsed=1", "delete from AccountUserDataView", "IUD IUD IUD --- --- ---", true},
    {"CALENDARUSERDATAVIEW", "insert into CalendarUserDataView (idCalendar, Selected) values (%N, 0)",
     "update CalendarUserDataView set Selected=1", "delete from CalendarUserDataView", "IUD IUD IUD --- --- ---", true},
    {"CONTACTFIELDUSERDATAVIEW", "insert into ContactFieldUserDataView (idField, FieldIndex) values (%N, 0)",
     "update ContactFieldUserDataView set FieldIndex=1", "delete from ContactFieldUserDataView",
     "IUD IUD IUD --- --- ---", true},
    {"FIELDEDITVIEW", "insert into FieldEditView (idField, idTable, idParent, Visible) values (%N, 1, 0, 1)",
     "update FieldEditView set Visible=0", "delete from FieldEditView", "IUD IUD IUD --- --- ---", true},
    {"GROUPUSERDATAVIEW", "insert into GroupUserDataView (idContact, Expanded) values (%N, 0)",
     "update GroupUserDataView set Expanded=1", "delete from GroupUserDataView", "IUD IUD IUD --- --- ---", true},
    {"INDEXVIEW", "insert into IndexView (idParent, idItem, ItemIndex) values (0, %N, 0)",
     "update IndexView set ItemIndex=1", "delete from IndexView", "IUD IUD IUD --- --- ---", true},
    {"NOTEUSERDATAVIEW", "insert into NoteUserDataView (idNote, Expanded) values (%N, 0)",
     "update NoteUserDataView set Expanded=1", "delete from NoteUserDataView", "IUD IUD IUD --- --- ---", true},
    {"NOTETABUSERDATAVIEW", "insert into NoteTabUserDataView (idNoteTab, CarPos) values (%N, 0)",
     "update NoteTabUserDataView set CarPos=1", "delete from NoteTabUserDataView", "IUD IUD IUD --- --- ---", true},
    {"NOTETREEUSERDATAVIEW", "insert into NoteTreeUserDataView (idNoteTree, TreeIndex) values (%N, 0)",
     "update NoteTreeUserDataView set TreeIndex=1", "delete from NoteTreeUserDataView", "IUD IUD IUD --- --- ---",
     true},
    {"PASSENTRYFIELDUSERDATAVIEW", "insert into PassEntryFieldUserDataView (idField, FieldIndex) values (%N, 0)",
     "update PassEntryFieldUserDataView set FieldIndex=1", "delete from PassEntryFieldUserDataView",
     "IUD IUD IUD --- --- ---", true},
    {"PASSENTRYUSERDATAVIEW", "insert into PassEntryUserDataView (idPassEntry, SelPage) values (%N, 0)",
     "update PassEntryUserDataView set SelPage=1", "delete from PassEntryUserDataView", "IUD IUD IUD --- --- ---",
     true},
    {"PASSGROUPUSERDATAVIEW", "insert into PassGroupUserDataView (idPassGroup, Expanded) values (%N, 0)",
     "update PassGroupUserDataView set Expanded=1", "delete from PassGroupUserDataView", "IUD IUD IUD --- --- ---",
     true},
    {"REMINDERUSERDATAVIEW", "insert into ReminderUserDataView (idReminder, Status) values (%N, 0)",
     "update ReminderUserDataView set Status=1", "delete from ReminderUserDataView", "IUD IUD IUD --- --- ---", true},
    {"TASKFIELDUSERDATAVIEW", "insert into TaskFieldUserDataView (idField, FieldIndex) values (%N, 0)",
     "update TaskFieldUserDataView set FieldIndex=1", "delete from TaskFieldUserDataView", "IUD IUD IUD --- --- ---",
     true},
    {"TASKUSERDATAVIEW", "insert into TaskUserDataView (idTask, TaskIndex) values (%N, 0)",
     "update TaskUserDataView set TaskIndex=1", "delete from TaskUserDataView", "IUD IUD IUD --- --- ---", true},
    {"TODOUSERDATAVIEW", "insert into ToDoUserDataView (idToDo, Expanded) values (%N, 0)",
     "update ToDoUserDataView set Expanded=1", "delete from ToDoUserDataView", "IUD IUD IUD --- --- ---", true},
    {"TODOLISTUSERDATAVIEW", "insert into ToDoListUserDataView (idToDoList, ListIndex) values (%N, 0)",
     "update ToDoListUserDataView set ListIndex=1", "delete from ToDoListUserDataView", "IUD IUD IUD --- --- ---",
     true},
    {"PARAMVIEW", "insert into ParamView (ViewMode) values (%N)", "update ParamView set ViewMode=9",
     "delete from ParamView", "-UD -UD -UD --- --- ---", true},
    {"PARAM2VIEW", "insert into Param2View (idParent, Name, Text) values (0, 'N%N', 'x')",
     "update Param2View set Text='y'", "delete from Param2View", "IUD IUD IUD --- --- ---", true},
    {"VIEWPARAMVIEW", "insert into ViewParamView (idView, idParent, SelectedItem) values (%N, 0, 0)",
     "update ViewParamView set SelectedItem=1", "delete from ViewParamView", "IUD IUD IUD --- --- ---", true},
    {"SYNCINFOVIEW", "insert into SyncInfoView (SyncType, idDevice, idDatabase, idRecord, idLocalRecord) values (1, 77, "
                     "1, %N, %N)",
     "update SyncInfoView set Hash=5", "delete from SyncInfoView", "IUD IUD IUD --- --- ---", true},
    {"TEMPLATEVIEW", "insert into TemplateView (idTemplate, Name) values (%N, 't')", "update TemplateView set Name='u'",
     "delete from TemplateView", "IUD IUD IUD --- --- ---", true},
    {"THREADVIEW", "insert into ThreadView (idThread, Name) values (%N, 't')", "update ThreadView set Name='u'",
     "delete from ThreadView", "IUD IUD IUD --- --- ---", true},
    {"PGPKEYVIEW", "insert into PGPKeyView (idKey, Emails) values (%N, 'a@x')", "update PGPKeyView set Emails='b@x'",
     "delete from PGPKeyView", "IUD IUD IUD --- --- ---", true},
    {"PARTICIPANTVIEW", "insert into ParticipantView (idParticipant, idItem, idContact, Name) values (%N, 3400, 3000, 'p')",
     "update ParticipantView set Name='q'", "delete from ParticipantView", "IUD IUD IUD --- --- ---", true},
    {"MAILACCOUNTVIEW", "insert into MailAccountView (idAccount, Name) values (8%N, 'm')",
     "update MailAccountView set Name='n'", "delete from MailAccountView", "IUD IUD IUD --- --- ---", true},
    {"MAILFOLDERVIEW", "insert into MailFolderView (idFolder, idParent, idAccount, Name) values (9%N, 0, 8%S, 'f')",
     "update MailFolderView set Name='g'", "delete from MailFolderView", "IUD IUD IUD --- --- ---", true},
    {"MAILIDENTITYVIEW", "insert into MailIdentityView (idIdentity, idAccount, Email) values (%N, 8%S, 'a@x')",
     "update MailIdentityView set Email='b@x'", "delete from MailIdentityView", "IUD IUD IUD --- --- ---", true},
    {"MAILSMTPSERVERVIEW", "insert into MailSMTPServerView (idServer, Server) values (%N, 's')",
     "update MailSMTPServerView set Server='t'", "delete from MailSMTPServerView", "IUD IUD IUD --- --- ---", true},
    {"MESSAGEVIEW", "insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) values (61%N, 0, 9%S, 8%S, "
                    "'s')",
     "update MessageView set Subject='t'", "delete from MessageView", "IUD IUD IUD --- --- ---", true},
    {"MESSAGEEMAILVIEW", "insert into MessageEmailView (idMessage, Email, EmailType) values (%N, 'a@x', 0)",
     "update MessageEmailView set EmailType=1", "delete from MessageEmailView", "IUD IUD IUD --- --- ---", true},
    {"MAILRULEVIEW", "insert into MailRuleView (idRule, Name) values (%N, 'r')", "update MailRuleView set Name='s'",
     "delete from MailRuleView", "IUD IUD IUD --- --- ---", true},
    {"MAILRULECONDITIONVIEW", "insert into MailRuleConditionView (idRule, idCondition, Text) values (1, %N, 'c')",
     "update MailRuleConditionView set Text='d'", "delete from MailRuleConditionView", "IUD IUD IUD --- --- ---", true},
    {"MAILRULEACTIONVIEW", "insert into MailRuleActionView (idRule, nAction, Text) values (%N, 0, 'a')",
     "update MailRuleActionView set Text='b'", "delete from MailRuleActionView", "IUD IUD IUD --- --- ---", true},
    {"RECEIVEDMESSAGEVIEW", "insert into ReceivedMessageView (idAccount, idMessage) values (8%S, 'm%N')",
     "update ReceivedMessageView set MsgSize=5", "delete from ReceivedMessageView", "IUD IUD IUD --- --- ---", true},
    // Read only for users.
    {"DBPARAMS", "insert into DBParams (DBVersion) values (1)", "update DBParams set DBVersions='x'",
     "delete from DBParams", "IUD --- --- --- --- ---"},
    {"USERS", "insert into Users (Name, UserMask, ReadAccessMask, WriteAccessMask, UserActive) values ('QTNEW%N', 64, 64, 64, 1)", "update Users set FullName='x'",
     "delete from Users where Name='QTREADER'", "IUD --- --- --- --- ---"},
    {"CONNECTIONS", "insert into Connections (idConnection, UserName) values (-%N, 'x')",
     "update Connections set RemotePID=RemotePID+1", "delete from Connections", "IUD --- --- --- --- ---"},
    {"ATTACHMENTNAMEVIEW", "insert into AttachmentNameView (idAttachment) values (1)",
     "update AttachmentNameView set FileName='x'", "delete from AttachmentNameView", "-UD --- --- --- --- ---"},
    {"USERVIEW", "insert into UserView (Name) values ('x')", "update UserView set FullName='x'", "delete from UserView",
     "-UD --- --- --- --- ---"},
};

// Read-only views users hold SELECT on: no write passes for anyone (they join or unite their
// tables), so one line for all of them.
const char* const kReadOnlyViews[] = {
    "ACCOUNTFULLVIEW",        "ANCHORFULLVIEW",   "ATTACHMENTFULLVIEW", "CALENDARFULLVIEW",
    "CONTACTFIELDFULLVIEW",   "FIELDFULLVIEW",    "GROUPFULLVIEW",      "NOTEFULLVIEW",       "NOTETABFULLVIEW",
    "NOTETREEFULLVIEW",       "PASSENTRYFIELDFULLVIEW", "PASSENTRYFULLVIEW", "PASSGROUPFULLVIEW", "REMINDERFULLVIEW",
    "TASKFIELDFULLVIEW",      "TASKFULLVIEW",     "TODOFULLVIEW",       "TODOLISTFULLVIEW"};

// The procedures, each called once per role: "+" where the call passes, "-" where refused.
struct TProcedureRights {
  // Upper case, as stored in the system tables; it is the key by which the granted name finds its
  // line.
  const char* Procedure;
  // Sent as it stands: %N and %S are not replaced here, so each role makes the very same call with
  // the numbers of the fixture's rows.
  const char* Call;
  // One mark per role, separated by single spaces. The test reads it by plain index, so it must
  // hold all six marks.
  const char* Expected;
};
// A "+" says only that the call raised no error; what it returns is not looked at, so a select
// that yields no row still passes. The 300 in the SETDBID call is the ID that the last statement
// of kFixture writes into DBParams. The last mark is "-" on each line because a role that cannot
// connect is counted as refused.
const TProcedureRights kProcedures[] = {
    {"EDITCHECK", "execute procedure EDITCHECK(2, 1)", "+ + - - - -"},
    {"SETDBID", "execute procedure SETDBID(4711, 300)", "+ - - - - -"},
    {"SETDBVERSIONS", "execute procedure SETDBVERSIONS('x')", "+ + + + + -"},
    {"CATEGORYITEMCOUNT", "select * from CATEGORYITEMCOUNT(1)", "+ + + + + -"},
    {"GROUPHASPARENT", "select * from GROUPHASPARENT(3200, 0)", "+ + + + + -"},
    {"MAILFOLDERHASPARENT", "select * from MAILFOLDERHASPARENT(91, 0)", "+ + + + + -"},
    {"MESSAGEHASPARENT", "select * from MESSAGEHASPARENT(6000, 0)", "+ + + + + -"},
    {"NEXTREMINDER", "select * from NEXTREMINDER(3, 4, 0, 1)", "+ + + + + -"},
    {"NOTEHASPARENT", "select * from NOTEHASPARENT(3300, 0)", "+ + + + + -"},
    {"PASSGROUPHASPARENT", "select * from PASSGROUPHASPARENT(3700, 0)", "+ + + + + -"},
    {"SELECTSUBGROUPS", "select * from SELECTSUBGROUPS(3200)", "+ + + + + -"},
    {"SELECTSUBNOTES", "select * from SELECTSUBNOTES(3300)", "+ + + + + -"},
    {"SELECTSUBPASSGROUPS", "select * from SELECTSUBPASSGROUPS(3700)", "+ + + + + -"},
    {"SELECTSUBTODOS", "select * from SELECTSUBTODOS(3500)", "+ + + + + -"},
    {"TODOHASPARENT", "select * from TODOHASPARENT(3500, 0)", "+ + + + + -"},
};

// The fixture's rows, written by the administrator.
const char* const kFixture[] = {
    "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, Name) values (3800, 1, -1, 2, 'c')",
    "insert into NoteTreeEditView (idNoteTree, idAccount, ReadAccess, WriteAccess, Name) values (3900, 1, -1, 2, 'n')",
    "insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) values (4000, 1, -1, 2, 't')",
    "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) values (3000, 1, -1, 2, 'c')",
    "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) values (3001, 1, -1, 2, 'd')",
    "insert into GroupEditView (idContact, idParent, idAccount, ReadAccess, WriteAccess, Subject) values "
    "(3200, 0, 1, -1, 2, 'g')",
    "insert into NoteEditView (idNote, idParent, idNoteTree, Status, ReadAccess, WriteAccess, Title) values "
    "(3300, 0, 3900, 0, -1, 2, 'n')",
    "insert into NoteTabEditView (idNoteTab, idNote, Status, ReadAccess, WriteAccess, Name) values "
    "(3310, 3300, 0, -1, 2, 't')",
    "insert into TaskEditView (idTask, idParent, Calendar, ReadAccess, WriteAccess, Title) values "
    "(3400, 0, 3800, -1, 2, 't')",
    "insert into ToDoEditView (idToDo, idParent, idList, Status, ReadAccess, WriteAccess, Title) values "
    "(3500, 0, 4000, 0, -1, 2, 't')",
    "insert into PassEntryEditView (idPassEntry, ReadAccess, WriteAccess, Subject) values (3600, -1, 2, 'p')",
    "insert into PassGroupEditView (idPassGroup, idParent, Status, ReadAccess, WriteAccess, Subject) values "
    "(3700, 0, 0, -1, 2, 'p')",
    "insert into Links (idLink, idItem, NonText, Link) values (5000, 3000, 0, 'l')",
    "insert into RepeatInfo (idTask, StartDate, RepeatType) values (3400, '2025-01-01', 1)",
    "insert into Assignees (idTask, idContact) values (3200, 3000)",
    "insert into TagColors (Tag, Color) values ('t', 1)",
    "insert into Accounts (idAccount, Name) values (70, 'a')",
    "insert into TaskFields (idField, ItemType, Name) values (5100, 3, 'f')",
    "insert into PassEntryFields (idField, Name) values (5200, 'f')",
    "insert into ContactFields (idField, idParent, Name) values (5300, 0, 'f')",
    "insert into Categories (idCategory, Name) values (100, 'c')",
    "insert into NoteIcons (idNoteIcon, IconIndex) values (200, 9)",
    "insert into AttachmentEditView (idAttachment, idParent, FileName) values (5400, 3000, 'f')",
    "insert into AnchorEditView (idAnchor, idParent, Name) values (5500, 3310, 'a')",
    "insert into ReminderEditView (idReminder, idTask, ShowTime) values (5600, 3400, '2030-01-01')",
    "insert into MailAccountView (idAccount, Name) values (80, 'm')",
    "insert into MailFolderView (idFolder, idParent, idAccount, Name) values (90, 0, 80, 'f')",
    "insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) values (6000, 0, 90, 80, 's')",
    "insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) values (6001, 0, 90, 80, 't')",
    "insert into MessagesTrans (idMessage, Detected) values (6000, 'x')",
    "insert into HistContactView (idEditor, idContact, ReadAccess, WriteAccess, Subject) values (1, 3000, -1, 2, 'h')",
    "insert into HistGroupView (idEditor, idContact, ReadAccess, WriteAccess, Subject) values (1, 3200, -1, 2, 'h')",
    "insert into HistNoteView (idEditor, idNote, ReadAccess, WriteAccess, Title) values (1, 3300, -1, 2, 'h')",
    "insert into HistNoteTabView (idNoteHistory, idEditor, idNoteTab, idNote, ReadAccess, WriteAccess, Name) values (1, 1, 3310, 3300, -1, 2, 'h')",
    "insert into HistPassEntryView (idEditor, idPassEntry, ReadAccess, WriteAccess, Subject) values (1, 3600, -1, 2, 'h')",
    "insert into HistTaskView (idEditor, idTask, ReadAccess, WriteAccess, Title) values (1, 3400, -1, 2, 'h')",
    "insert into HistToDoView (idEditor, idToDo, ReadAccess, WriteAccess, Title) values (1, 3500, -1, 2, 'h')",
    "update DBParams set ID=300",
};

// The parameter chooses where the database lives: false for the embedded one of the base class,
// true for the test server. SetUp builds schema, users, grants and rows; after that the test
// reaches the database as a given role through Writes and Passes, which both ask Role for the
// connection. FFile, FAdmin and FOpened come from the base class and serve both modes.
class RightsTable : public TSchemaRulesTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The order matters: schema, then USERS rows and grants, then the fixture's rows, then each
  // user's own rows, then the switching off, and last the dropping of the connections. Each stage
  // is committed before another connection has to see it.
  void SetUp() override {
    // The embedded run leaves the making of the database to the base class; from the USERS rows
    // onwards both modes share the same code.
    if (!GetParam()) {
      TSchemaRulesTest::SetUp();
    } else {
      // Stands before the first use of the server's settings, since everything else in this branch
      // depends on them.
      QIRO_REQUIRE_TEST_SERVER();
      const TTestServer server = TestServer();
      // Kept in the member because Connect opens the same file again for each role.
      FFile = TestServerDatabase(QStringLiteral("rightstable.fdb"));
      // The base SetUp is not called on this branch, so the steps are made here, in an order that
      // cannot change: the empty file, the administrator's connection to it, then the schema
      // script that the later inserts and grants refer to.
      CreateEmptyDatabase(FFile, server.User, server.Password);
      FAdmin = OpenTestDB(FFile, server.User, server.Password);
      FAdmin->ExecSQLStrings(1, QString::fromUtf8(NewDBScript()), false, false);
      // Real logins of their own.
      for (int r = 1; r < kRoles; ++r) MakeServerLogin(QLatin1String(kRoleLogins[r]));
    }
    // Users: (login, user mask, write mask, edit flags); all read every item of the fixture.
    struct TUser {
      // An index into kRoleLogins, not a user number: 1 gives QTWRITER and 5 gives RDB$ADMIN.
      int Role;
      // Mask is the user's own bit, Write the bits he may write with. The fixture's items carry
      // WriteAccess 2: the writer has 2 and the switched-off user 10 (8 + 2), so both share that
      // bit, while 4 for the reader and 16 for the last user do not.
      int Mask, Write;
      // Fills EditCategory, EditContField and EditNoteIcon alike, as the one argument replaces
      // each %4 in the statement. The matching table grants are made by role index further down
      // and have to be kept in step with it.
      bool Edit;
    };
    // The administrator's connection writes all that follows except the users' own rows, which
    // each user has to write himself.
    TDB& a = Admin();
    a.StartTransaction(1);
    // Role 4 is left out on purpose: a login that holds grants but has no USERS row is one of the
    // cases tested. QTOFF starts with UserActive 1 like the others, because he still has rows of
    // his own to write. The read mask of -1 has all bits set, so what separates these users is
    // writing.
    for (const TUser& u : {TUser{1, 2, 2, true}, TUser{2, 4, 4, false}, TUser{3, 8, 10, true}, TUser{5, 16, 16, false}})
      a.ExecWriteSQL(1, QStringLiteral("insert into Users (Name, UserMask, ReadAccessMask, WriteAccessMask, FullAccess, "
                                   "EditCategory, EditContField, EditNoteIcon, UserActive) values ('%1', %2, -1, %3, 0, "
                                   "%4, %4, %4, 1)")
                        .arg(kRoleLogins[u.Role])
                        .arg(u.Mask)
                        .arg(u.Write)
                            .arg(u.Edit ? 1 : 0),
                      true);
    // The grants the program gives a user (with or without the edit flags), each as the
    // program makes it, to the name as a quoted identifier.
    for (int r = 1; r < kRoles; ++r) {
      // The quotes make the name an identifier taken literally, with the dollar sign and the case
      // as they are; kRoleLogins therefore has to hold the upper case form under which the logins
      // are known.
      const QString user = QStringLiteral("\"%1\"").arg(kRoleLogins[r]);
      // Each line of the script is the middle of a statement, the privileges and the object,
      // without "grant" in front or "to" behind. The same lines go to all five roles, so the
      // differences between their answers come from the USERS rows and the extra grants below.
      for (const QString& line : GrantScript())
        a.ExecWriteSQL(1, QStringLiteral("grant %1 to %2").arg(line, user), true);
      // The writer, the switched-off user and the login without a row get full rights on these
      // tables. For the last two the expected answers are still "---", which shows that a grant
      // alone does not let a write through. The reader goes without, and is expected to be refused
      // on CATEGORIES and NOTEICONS.
      if (r == 1 || r == 3 || r == 4)
        for (const char* object : {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS"})
          a.ExecWriteSQL(1, QStringLiteral("grant all on %1 to %2").arg(QLatin1String(object), user), true);
    }
    // Firebird carries out grants when the transaction commits, and other connections see the
    // USERS rows only from then on.
    a.CommitTransaction(1);
    // A second transaction, so that the fixture's rows are written with users and grants already
    // in place.
    a.StartTransaction(1);
    // Runs from top to bottom, and the array is ordered for that: calendar 3800 comes before task
    // 3400, note 3300 before its tab 3310, and account 80 before folder 90 and message 6000. A new
    // row belongs after the rows it names.
    for (const char* sql : kFixture) a.ExecWriteSQL(1, QString::fromLatin1(sql), true);
    // Needed before the users connect below: their own transactions could not see uncommitted rows
    // of the administrator.
    a.CommitTransaction(1);
    // Each user's own rows, the switched-off user's before he is switched off. (The engine
    // refuses a login named like one of its roles: that user never connects.)
    for (int r = 0; r < kRoles; ++r) {
      // The first connection of each role is made here. A login that is refused is remembered, so
      // the cells later do not try it again.
      TDB* db = Role(r);
      if (!db) continue;
      // One transaction holds all of a user's rows. A statement that fails undoes only its own
      // work, so the rows written before it stay and the loop can go on.
      db->StartTransaction(1);
      // The order of kObjects counts here: MAILACCOUNTVIEW writes account 8101 for the writer,
      // MAILFOLDERVIEW then names it as 8%S, and MESSAGEVIEW names both folder 9101 and account
      // 8101. A new Own line that uses %S has to stand after the line that makes the row.
      for (const TObjectRights& o : kObjects)
        if (o.Own) {
          // A refusal is no failure at this point, since the login without a USERS row is expected
          // to be refused. When a row is missing for a user who should have it, his update and
          // delete find nothing and his cells answer "-" in place of "U" and "D", so the test
          // still reports it.
          try {
            // The number is 100 + r, the same value that %S stands for, so later statements of the
            // same role can name this row. With r from 0 to 5 the seeded numbers run from 100 to
            // 105, and the cells use 2 to 7.
            db->ExecWriteSQL(1, Numbered(o.Insert, 100 + r, r), true);
          } catch (const EQIROError&) {
          }
        }
      // The rows must outlast this connection, which is dropped at the end of SetUp, and be there
      // for the cells to update and delete.
      db->CommitTransaction(1);
    }
    // His write mask, edit flags and grants all stay as they were, so the "---" expected of him
    // tests UserActive and not a missing right.
    Exec(a, QStringLiteral("update Users set UserActive=0 where Name='QTOFF'"));
    // Fresh connections: the switched-off state and every grant are as the cells meet them.
    FOpened.clear();
  }
  // The roles' connections go first, so that none is still open on the database when the base
  // class takes down its part. The call does no harm when SetUp ended early: googletest runs
  // TearDown then as well, and the container is simply empty.
  void TearDown() override {
    FOpened.clear();
    TSchemaRulesTest::TearDown();
  }
  // Replaces the base class's way of opening a connection, so that As, and Role with it, works the
  // same in both modes. The caller owns the connection returned; a refused login leaves as an
  // EQIROError, which Role catches.
  std::unique_ptr<TDB> Connect(const QString& user) override {
    if (!GetParam()) return TSchemaRulesTest::Connect(user);
    // On the server the administrator has a password of his own, and all the test's logins share
    // LoginPassword.
    return OpenTestDB(FFile, user, user == QLatin1String("SYSDBA") ? TestServer().Password : TestServer().LoginPassword);
  }
  // The role's connection; null when the engine refuses the login.
  TDB* Role(int r) {
    // The administrator's connection is the one the fixture holds from SetUp, so role 0 is never
    // looked up by login and never marked as refused.
    if (r == 0) return &Admin();
    // Without this each cell of a refused role would try the login again: three attempts per
    // object and one per procedure.
    if (FRefused[r]) return nullptr;
    try {
      // Only a borrowed pointer: the connection is kept by the fixture, and the pointer must not
      // be used after FOpened.clear(). Asking again after that gives a fresh connection.
      return &As(QString::fromLatin1(kRoleLogins[r]));
    } catch (const EQIROError&) {
      // Holds for the rest of the test. Writes and Passes turn the null into false, so every cell
      // of this role reads "-".
      FRefused[r] = true;
      return nullptr;
    }
  }
  // Indexed by role. It is not reset together with FOpened, so a refusal met while seeding still
  // counts in the cells. Googletest makes a new fixture object for each test, so the embedded run
  // and the server run do not share it.
  bool FRefused[kRoles] = {};
  // A statement with %N (a number of its own) and %S (the number of the role's own rows).
  static QString Numbered(const char* SQL, int N, int r) {
    // Each occurrence is replaced, which SYNCINFOVIEW needs for its two %N. In a cell of the
    // writer (N = 3, r = 1) the values "61%N, 0, 9%S, 8%S" become "613, 0, 9101, 8101": a new
    // message in the folder and account he seeded himself. Other marks, such as %O and %C, pass
    // through unchanged.
    return QString::fromLatin1(SQL)
        .replace(QLatin1String("%N"), QString::number(N))
        .replace(QLatin1String("%S"), QString::number(100 + r));
  }

  // True when the statement wrote (no error, at least one row); always rolled back.
  bool Writes(int r, const QString& sql) {
    TDB* d = Role(r);
    // A role that cannot connect cannot write, so its cell is "-" like any other refusal.
    if (!d) return false;
    TDB& db = *d;
    // Each cell has a transaction of its own, so it starts from the seeded rows whatever the cell
    // before it did.
    db.StartTransaction(1);
    bool wrote = false;
    // Only the program's own database error counts as a refusal; any other exception leaves the
    // function and fails the test.
    try {
      // The statement lives inside the try block, so its reference is gone before the rollback
      // below.
      TSQLRef q = db.ExecWriteSQL(1, sql, true);
      // An update or delete whose where clause finds no row raises no error in SQL. The count is
      // what tells a write from a statement that ran and changed nothing, as when a view hides the
      // row from this user.
      wrote = q->RowsAffected() > 0;
    } catch (const EQIROError&) {
    }
    // Reached after success and after an error alike. The administrator's "delete from Links"
    // would otherwise take away the row that the writer's update and delete need next.
    db.RollbackTransaction(1);
    return wrote;
  }
  // The counterpart of Writes for procedures. It does not count rows, because a call can succeed
  // without changing any; only an error makes it a refusal.
  bool Passes(int r, const QString& sql) {
    TDB* d = Role(r);
    if (!d) return false;
    TDB& db = *d;
    // Calls that only read also run in the write transaction, so that both kinds of procedure take
    // the same path and can be undone in the same way.
    db.StartTransaction(1);
    bool passed = true;
    try {
      TSQLRef q = db.ExecWriteSQL(1, sql, true);
      // A "select * from" call leaves a cursor open, which is closed before the rollback; an
      // "execute procedure" call has none to close.
      if (q->StatementType() == TFbStatementType::Select) q->Close();
    } catch (const EQIROError&) {
      passed = false;
    }
    // Undoes whatever the procedure changed, so that the next role meets the same database: the
    // administrator's SETDBID call must not alter what the writer's call finds.
    db.RollbackTransaction(1);
    return passed;
  }
};

// The parameter names end the test names, as in
// Where/RightsTable.EveryObjectUsersHoldARightOnAnswersAsClassified/Embedded, so one of the two
// runs can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Where, RightsTable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Embedded"; });

// Works in both directions: each object found in the privileges must have a line, and each line
// must be found in the privileges. In between, the cells of every classified object are tried role
// by role. The checks are EXPECTs, so one run reports all the wrong cells and not just the first.
TEST_P(RightsTable, EveryObjectUsersHoldARightOnAnswersAsClassified) {
  // The objects: what any user or PUBLIC holds a right on, read from the database itself.
  std::map<QString, int> granted;  // name -> object type (0 a table or view, 5 a procedure)
  {
    // The system table has a row per privilege and grantee, hence the distinct. User type 8 keeps
    // the grants made to users, PUBLIC among them, and leaves out those held by triggers, views or
    // procedures. SYSDBA and the owner of the database are excluded because they hold rights on
    // what they create, which says nothing about what a user was granted. The names are padded in
    // the system tables, so they are trimmed before they serve as keys.
    TSQLRef q = Admin().ExecReadSQL(
        "select distinct trim(rdb$relation_name), rdb$object_type from rdb$user_privileges where rdb$user_type=8 and "
        "rdb$user<>'SYSDBA' and rdb$relation_name not starting with 'RDB$' and rdb$relation_name not starting with "
        "'MON$' and rdb$relation_name not starting with 'SEC$' and rdb$user not in (select rdb$owner_name from rdb$relations where "
        "rdb$relation_name='RDB$DATABASE') /*$NoCr*/");
    // The type is kept beside the name, because it decides whether the object is written to or
    // called.
    for (; !q->Eof(); q->Next()) granted[q->Field(0).AsString()] = q->Field(1).AsInteger();
    q->Close();
  }
  // The pointers lead into the constant arrays, which live as long as the program, so nothing is
  // copied or freed.
  std::map<QString, const TObjectRights*> objects;
  // A second line for the same object would take the place of the first, so an object gets a
  // single line.
  for (const TObjectRights& o : kObjects) objects[QLatin1String(o.Object)] = &o;
  std::map<QString, const TProcedureRights*> procedures;
  for (const TProcedureRights& p : kProcedures) procedures[QLatin1String(p.Procedure)] = &p;
  // A line in the form of kObjects for the views that refuse every write, so they run through the
  // same loop. %O stands for the view and %C for one of its columns; setting a column to itself
  // gives a valid update without knowing the view's columns beforehand.
  const TObjectRights readOnly{"", "insert into %O (%C) values (NULL)", "update %O set %C=%C", "delete from %O",
                               "--- --- --- --- --- ---"};
  // Compares the exact upper case name, as the other lookups do.
  auto isReadOnly = [](const QString& name) {
    for (const char* v : kReadOnlyViews)
      if (name == QLatin1String(v)) return true;
    return false;
  };

  // Only for the summary at the end: a procedure adds one cell per role, a table or view three.
  int cells = 0;
  // Collected and reported together after the loop, so that one run names all the objects that
  // still need a line.
  QStringList unclassified;
  for (const auto& [name, type] : granted) {
    // Any other type goes on to the tables and views below, and lands among the unclassified
    // unless it has a line there.
    if (type == 5) {
      const auto it = procedures.find(name);
      // A procedure without a line is noted and not called, as there are no arguments to call it
      // with.
      if (it == procedures.end()) {
        unclassified << name;
        continue;
      }
      const QStringList expected = QString::fromLatin1(it->second->Expected).split(QLatin1Char(' '));
      // The cell is counted in the loop's step, together with the role.
      for (int r = 0; r < kRoles; ++r, ++cells)
        EXPECT_EQ(Passes(r, QString::fromLatin1(it->second->Call)) ? "+" : "-", expected[r].toStdString())
            << qPrintable(name) << " called by the " << kRoleNames[r];
      // A procedure has no insert, update or delete, so the part below is skipped.
      continue;
    }
    const TObjectRights* o = nullptr;
    QString column;
    // kObjects is asked first, so a view named in both places is tested with its own statements
    // and answers.
    if (const auto it = objects.find(name); it != objects.end()) {
      o = it->second;
    } else if (isReadOnly(name)) {
      o = &readOnly;
      // Takes the first column by position from the system tables. With no row found, value(0)
      // gives an empty string where a plain index would be out of range.
      column = Column(Admin(), "select first 1 trim(rdb$field_name) from rdb$relation_fields where "
                               "rdb$relation_name='" + name + "' order by rdb$field_position").value(0);
    } else {
      unclassified << name;
      continue;
    }
    // One group per role, in the order of kRoleLogins.
    const QStringList expected = QString::fromLatin1(o->Expected).split(QLatin1Char(' '));
    // The order has to match the letters in "IUD", which are picked by the same index below.
    const char* const ops[] = {o->Insert, o->Update, o->Delete};
    // Collects the groups of all roles in the format of Expected, for the line printed on a
    // difference.
    QString answers;
    for (int r = 0; r < kRoles; ++r) {
      QString actual;
      for (int op = 0; op < 3; ++op, ++cells) {
        // Adding 2 keeps the cells clear of the fixture's rows: with 0 the administrator's "10%N"
        // would be category 100 and his "7%N" account 70, both already there. As it is, he tries
        // 102 and 72.
        QString sql = Numbered(ops[op], 2 + r, r);
        // These marks occur in the read-only line alone; for a line of kObjects both replacements
        // leave the statement as it is.
        sql.replace(QLatin1String("%O"), name);
        sql.replace(QLatin1String("%C"), column);
        // A write gives the letter of its operation and a refusal a dash, so the place in the
        // group stays fixed: an insert that passes, followed by a refused update and delete, gives
        // "I--".
        actual += Writes(r, sql) ? QLatin1Char("IUD"[op]) : QLatin1Char('-');
      }
      // Compared group by group, so the message names the role concerned. value(r) gives an empty
      // string when the line has too few groups, which then fails as a difference.
      EXPECT_EQ(actual.toStdString(), expected.value(r).toStdString())
          << qPrintable(name) << " written by the " << kRoleNames[r];
      // A space goes before each group but the first, which gives exactly the spacing of an
      // Expected string.
      answers += (r ? QStringLiteral(" ") : QString()) + actual;
    }
    // Printed only when something differs: the whole row of actual answers, laid out like the
    // Expected string, so that the two can be set side by side.
    if (answers != QLatin1String(o->Expected)) std::cout << "  " << qPrintable(name) << ": " << qPrintable(answers) << std::endl;
  }
  // Comparing with an empty list, and not just asking whether it is empty, makes googletest print
  // the names.
  EXPECT_EQ(unclassified, QStringList{}) << "objects users hold a right on without a line in the table of rights";
  // Every line of the table stands for an object users hold a right on.
  for (const TObjectRights& o : kObjects) EXPECT_TRUE(granted.count(QLatin1String(o.Object))) << o.Object;
  // The same check for procedures: a line whose procedure was renamed, dropped or lost its grants
  // would otherwise never be tried and go unnoticed.
  for (const TProcedureRights& p : kProcedures) EXPECT_TRUE(granted.count(QLatin1String(p.Procedure))) << p.Procedure;
  // The number of cells shows how much was really tried, since unclassified objects add nothing to
  // it.
  std::cout << "[ rights table ] " << granted.size() << " objects, " << kRoles << " roles, " << cells << " cells ("
            << (GetParam() ? "server" : "embedded") << ")" << std::endl;
}

}  // namespace
