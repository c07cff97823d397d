#include <QDir>
#include <QScopeGuard>
#include <ctime>

#include "database/Upgrade.h"
#include "foundation/TimeZones.h"
#include "mail/ModelHooks.h"
#include "model/core/ItemTypes.h"
#include "model/tasks/Tasks.h"
#include "upgrade/UpgradeFixture.h"

namespace {

QStringList BackupCopies(const QString& dir) {
  return QDir(dir).entryList({QStringLiteral("old.backup_convert_*.qiro.bak")}, QDir::Files);
}

}  // namespace

// The administrator's open of a 184 database copies it aside and converts it: afterwards its
// structure is exactly that of a new database, and it is marked 192.
TEST_F(TUpgradeTest, AdministratorUpgradesToTheStructureOfANewDatabase) {
  const QString old = OldVersion(184);
  Exec(old, "insert into Params2 (Name,Text) values ('Tags','x')");
  UpgradeAndCompare(old);
  // The named parameters kept their rows, now under parent 0.
  EXPECT_EQ(Value(old, "select count(*) from Params2 where Name='Tags' and idParent=0"), 1);
  ASSERT_EQ(BackupCopies(TempDir()).size(), 1);
  // The copy is the database as it was before the conversion.
  EXPECT_EQ(Value(TempPath(BackupCopies(TempDir())[0]), "select DBVersion from DBParams"), 184);
}

// Cancel during the copy aside refuses the open and leaves the database as it was.
TEST_F(TUpgradeTest, CancelOfTheCopyChangesNothing) {
  const QString old = OldVersion(184);
  const QStringList before = Structure(old);
  UI.OnCall = [this](const TFrontendCall&) {
    if (UI.StatusShown()) UI.PressCancel();
  };
  TDatabase db;
  EXPECT_FALSE(db.Open(old, "SYSDBA", LocalAdminPassword, QString()));
  UI.OnCall = nullptr;
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(Structure(old), before);
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), 184);
  EXPECT_TRUE(BackupCopies(TempDir()).isEmpty());
}

// Another user may not convert: text 2607, nothing changed, no copy.
TEST_F(TUpgradeTest, NonAdministratorIsRefused) {
  const QString old = OldVersion(184);
  Exec(old,
       "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values ('ALICE',2,2,2,1);"
       "grant all on DBPARAMS to ALICE;grant all on PARAMVIEW to ALICE;grant all on PARAM2VIEW to ALICE;");
  TDatabase db;
  EXPECT_FALSE(db.Open(old, "ALICE", "", QString()));
  EXPECT_EQ(Boxes(), QStringList{GetLangStr(2607)});
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), 184);
  EXPECT_TRUE(BackupCopies(TempDir()).isEmpty());
}

// A failing strict step leaves the version of the last finished script (here the step from
// 182 has finished, the strict one from 184 fails); once the cause is gone, the next open
// resumes there and completes.
TEST_F(TUpgradeTest, InterruptedStepResumesOnTheNextOpen) {
  const QString old = OldVersion(182);
  Exec(old, "create table MAILICONS (X integer)");
  {
    TDatabase db;
    EXPECT_THROW(db.Open(old, "SYSDBA", LocalAdminPassword, QString()), EQIROError);
    EXPECT_FALSE(db.Connected());
  }
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), 184);
  EXPECT_EQ(Value(old, "select count(*) from rdb$relations where rdb$relation_name='PARTICIPANTS'"), 1);
  Exec(old, "drop table MAILICONS");
  UpgradeAndCompare(old);
}

// A database older than the oldest step carried here is refused unchanged, with a message that
// names the oldest format converted.
TEST_F(TUpgradeTest, TooOldIsRefusedNamingTheOldestConvertedFormat) {
  const QString old = OldVersion(184);
  Exec(old, QStringLiteral("update DBParams set DBVersion=%1").arg(OldestUpgradableDBVersion() - 1));
  TDatabase db;
  EXPECT_FALSE(db.Open(old, "SYSDBA", LocalAdminPassword, QString()));
  ASSERT_EQ(Boxes().size(), 1);
  const int oldest = OldestUpgradableDBVersion(), found = oldest - 1;
  EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("%1.%2").arg(found >> 4).arg(found & 15)) &&
              Boxes()[0].contains(QStringLiteral("%1.%2").arg(oldest >> 4).arg(oldest & 15)))
      << Boxes()[0].toStdString();
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), found);
  EXPECT_TRUE(BackupCopies(TempDir()).isEmpty());
}

// A database marked 101 whose messages lack the message-id column is one of 88 whose step did
// not finish: it is converted from 88 and gets the message columns and their contents again.
TEST_F(TUpgradeTest, MarkedAs101WithoutMessageColumnsIsConvertedFrom88) {
  const QString old = UpgradeFrom(
      101,
      "drop index MESSAGES_IDX3;create or alter view MESSAGEVIEW as select IDMESSAGE, IDPARENT, IDFOLDER, "
      "IDACCOUNT, IDUSER, IDTHREAD, CREATED, LASTCHANGED, SUBJECT, HEADERS, BODY, BODYTEXT, SENT, RECEIVED, STATUS, "
      "UNREAD, MSGSIZE, CHARSET, FLAGGED, TAGS, PGPFLAGS, MDNSENT from MESSAGES;commit;"
      "alter table Messages drop IDMESSAGESTR;commit;"
      "insert into MailAccounts (idAccount,Name) values (1,'a');"
      "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');",
      [](const QString& old) {
        auto db = OpenTestDB(old);
        db->StartTransaction(1);
        TSQLRef q = db->PrepareWriteSQL(
            1, QStringLiteral("insert into Messages (idMessage,idFolder,Created,Headers) values(1,10,'1.1.2020',:P0)"));
        q->Params(0).SetBlob(qCompress(QByteArray("Message-ID: <a@x>\r\n")).mid(4));
        q->ExecQuery();
        db->CommitTransaction(1);
        db->Close();
      });
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select idMessageStr from Messages where idMessage=1")), "a@x");
  check->Close();
}

// Every administrator open of an unprotected database drops named parameters whose name does
// not begin with a capital letter A-Z.
TEST_F(TUpgradeTest, AdministratorOpenRemovesNamedParametersWithoutCapitalInitial) {
  const QString file = Template();
  Exec(file,
       "insert into Params2 (Name,Text) values ('Tags','1');insert into Params2 (Name,Text) values ('tags','2');"
       "insert into Params2 (Name,Text) values ('1x','3');insert into Params2 (Name,Text) values ('Zed','4');"
       "insert into Params2 (Name,Text) values ('[x','5');");
  TDatabase db;
  ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  db.Close();
  EXPECT_EQ(Value(file, "select count(*) from Params2"), 2);
  EXPECT_EQ(Value(file, "select count(*) from Params2 where Name in ('Tags','Zed')"), 2);
}

// From 182 the steps run one after the other; the step to 184 also puts tasks whose calendar
// is gone into the trash, and the step to 192 renews the grants of the other users, so that
// they reach the objects that came with the conversion.
TEST_F(TUpgradeTest, UpgradeFrom182RunsBothStepsAndTrashesOrphanedTasks) {
  const QString old = OldVersion(182);
  Exec(old,
       "insert into Calendars (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,Color) values (5,1,-1,-1,'1.1.1',0);"
       "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Calendar) values (70,-1,-1,'kept',5);"
       "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Calendar) values (71,-1,-1,'orphan',5);"
       "alter trigger CALENDARS_AD0 inactive;alter trigger CALENDARS_BD0 inactive;COMMIT;"
       "update Tasks set Calendar=6 where idTask=71;"
       "delete from Calendars where idCalendar=6;alter trigger CALENDARS_AD0 active;alter trigger CALENDARS_BD0 active;");

  Exec(old, "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values ('ALICE',2,2,2,1)");
  UpgradeAndCompare(old);
  EXPECT_GT(Value(old, "select count(*) from rdb$user_privileges where rdb$user='ALICE' and "
                       "rdb$relation_name='PARTICIPANTVIEW'"),
            0);
  EXPECT_EQ(Value(old, "select Status from Tasks where idTask=70"), 0);
  EXPECT_EQ(Value(old, "select Status from Tasks where idTask=71"), 1);
}

// From 178 contacts and groups, from 176 also note trees and to-do lists come to account 1.
TEST_F(TUpgradeTest, UpgradeGivesItemsOfEarlierVersionsAccount1) {
  struct TCase {
    uint16_t Version;
    const char* Inserts;
    std::vector<const char*> Accounts;  // each reads the account of one inserted row
  };
  const TCase cases[] = {
      {178,
       "insert into Contacts (idContact,ReadAccess,WriteAccess,Subject) values (9,-1,-1,'c');"
       "insert into Groups (idContact,idParent,ReadAccess,WriteAccess,Subject) values (8,0,-1,-1,'g');",
       {"select idAccount from Contacts where idContact=9", "select idAccount from Groups where idContact=8"}},
      {176,
       "insert into NoteTrees (idNoteTree,ReadAccess,WriteAccess,Name) values (9,-1,-1,'t');"
       "insert into ToDoLists (idToDoList,ReadAccess,WriteAccess,Name) values (8,-1,-1,'l');",
       {"select idAccount from NoteTrees where idNoteTree=9", "select idAccount from ToDoLists where idToDoList=8"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    const QString old = OldVersion(c.Version, QStringLiteral("old%1.qiro").arg(c.Version));
    Exec(old, c.Inserts);
    UpgradeAndCompare(old);
    for (const char* sql : c.Accounts) EXPECT_EQ(Value(old, sql), 1) << sql;
  }
}

// From 160: every task goes into a new first calendar named by text 121, a contact's task into
// the birthdays calendar.
TEST_F(TUpgradeTest, UpgradeFrom160CreatesTheFirstCalendar) {
  const QString old = UpgradeFrom(
      160,
      "insert into Calendars (idCalendar,ReadAccess,WriteAccess,LastChanged,Color) values (5,-1,-1,'1.1.1',0);"
      "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Calendar) values (70,-1,-1,'plain',5);"
      "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Calendar,idContact) values (71,-1,-1,'birthday',5,9);"
      "alter trigger CALENDARS_AD0 inactive;alter trigger CALENDARS_BD0 inactive;COMMIT;"
      "delete from Calendars;alter trigger CALENDARS_AD0 active;alter trigger CALENDARS_BD0 active;");
  auto check = OpenTestDB(old);
  const int64_t first = check->ReadFieldAsInt64("select Calendar from Tasks where idTask=70");
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select Name from Calendars where idCalendar=%1").arg(first)),
            GetLangStr(121) + " 1");
  EXPECT_EQ(check->ReadFieldAsInt64(QStringLiteral("select idAccount from Calendars where idCalendar=%1").arg(first)), 1);
  const int64_t birthdays = check->ReadFieldAsInt64("select Calendar from Tasks where idTask=71");
  EXPECT_NE(birthdays, first);
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from Calendars"), 2);
  check->Close();
}

// Without the item model's calendar functions the conversion from 160 refuses before changing
// anything.
TEST_F(TUpgradeTest, UpgradeFrom160NeedsTheCalendarFunctions) {
  const QString old = OldVersion(160);
  TDatabase db;
  EXPECT_THROW(db.Open(old, "SYSDBA", LocalAdminPassword, QString()), EQIROError);
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), 160);
}

// With a data password the stored names are enciphered: nothing is removed.
TEST_F(TUpgradeTest, ProtectedDatabaseKeepsItsNamedParameters) {
  const QString file = Template();
  {
    TDatabase db;
    ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
    ASSERT_TRUE(db.ChangePassword(QStringLiteral("secret"), craRijndael_128));
    db.Close();
  }
  Exec(file, "insert into Params2 (Name,Text) values ('x1','1')");
  TDatabase db;
  ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QStringLiteral("secret")));
  db.Close();
  EXPECT_EQ(Value(file, "select count(*) from Params2 where Name='x1'"), 1);
}

// From 144: calendars, the history of items and the new columns come; password entries get no
// icon (-1), and the layout row 714 of the message list is renewed.
TEST_F(TUpgradeTest, UpgradeFrom144AddsCalendarsAndHistory) {
  const QString old = UpgradeFrom(
      144,
      "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject) values (9,-1,-1,'p');"
      "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,idCreator,idEditor) values (70,-1,-1,'plain',1,1);"
      "update Fields set Width=99 where idField=714 and idUser=-1;");
  EXPECT_EQ(Value(old, "select IconIndex from PassEntries where idPassEntry=9"), -1);
  EXPECT_EQ(Value(old, "select count(*) from Tasks T join Calendars C on C.idCalendar=T.Calendar where idTask=70"), 1);
  EXPECT_EQ(Value(old, "select Width from Fields where idField=714 and idUser=-1"), 28);
  // The history triggers run: a changed task keeps its earlier version.
  Exec(old, "update Tasks set Title='changed' where idTask=70");
  EXPECT_GT(Value(old, "select count(*) from HistTasks where idTask=70"), 0);
}

// From 133: anchors and tag colours come, and every attachment gets its size.
TEST_F(TUpgradeTest, UpgradeFrom133SizesTheAttachments) {
  const QString old = UpgradeFrom(
      133,
      "insert into Attachments (idAttachment,idParent,LastChanged,FileName,Data) values (5,-1,'1.1.1','a','abcde')");
  EXPECT_EQ(Value(old, "select Size from Attachments where idAttachment=5"), 5);
}

// From 128: links get their text flag 0; a to-do ending at midnight ends a day later, one
// without an end keeps it.
TEST_F(TUpgradeTest, UpgradeFrom128MovesMidnightEndsOfToDos) {
  const QString old = UpgradeFrom(
      128,
      "insert into Links (idLink,idItem,Link) values (3,4,'x');"
      "insert into ToDoLists (idToDoList,ReadAccess,WriteAccess,Name) values (1,-1,-1,'l');"
      "insert into ToDos (idToDo,idList,ReadAccess,WriteAccess,Title,EndTime) values (7,1,-1,-1,'a','2020-05-01 00:00');"
      "insert into ToDos (idToDo,idList,ReadAccess,WriteAccess,Title,EndTime) values (8,1,-1,-1,'b','2020-05-01 10:00');"
      "insert into ToDos (idToDo,idList,ReadAccess,WriteAccess,Title,EndTime) values (9,1,-1,-1,'c','1899-12-30 00:00');");
  EXPECT_EQ(Value(old, "select NonText from Links where idLink=3"), 0);
  EXPECT_EQ(Value(old, "select count(*) from ToDos where idToDo=7 and EndTime='2020-05-02 00:00'"), 1);
  EXPECT_EQ(Value(old, "select count(*) from ToDos where idToDo=8 and EndTime='2020-05-01 10:00'"), 1);
  EXPECT_EQ(Value(old, "select count(*) from ToDos where idToDo=9 and EndTime='1899-12-30 00:00'"), 1);
}

// From 117: the parts of the built-in addresses come under their address, and every address
// field (type 7) heads itself and the ids up to 4 above it.
TEST_F(TUpgradeTest, UpgradeFrom117GivesContactFieldsTheirParents) {
  const QString old = UpgradeFrom(
      117,
      "insert into ContactFields (idField,LastChanged,Enabled,FieldType,DefFieldIndex) values (200,'1.1.1',1,7,50);"
      "insert into ContactFields (idField,LastChanged,Enabled,FieldType,DefFieldIndex) values (203,'1.1.1',1,7,51);"
      "insert into ContactFields (idField,LastChanged,Enabled,FieldType,DefFieldIndex) values (205,'1.1.1',1,7,52);");
  EXPECT_EQ(Value(old, "select idParent from ContactFields where idField=8"), 6);
  EXPECT_EQ(Value(old, "select idParent from ContactFields where idField=29"), 27);
  EXPECT_EQ(Value(old, "select idParent from ContactFields where idField=203"), 200);
  EXPECT_EQ(Value(old, "select idParent from ContactFields where idField=205"), 205);
}

// From 114 the steps run up to 192 one after the other; the token of the online storage is
// widened without losing what it held.
TEST_F(TUpgradeTest, UpgradeFrom114KeepsTheStorageToken) {
  const QString old = UpgradeFrom(114, "insert into Params (idUser,DropboxToken) values (1,'abc')");
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select DropboxToken from Params where idUser=1")), "abc");
  check->Close();
}

// From 101: the default layout rows of the hidden columns and of table 5 come where they are
// missing, and a completion of 0 becomes -1 (not started).
TEST_F(TUpgradeTest, UpgradeFrom101AddsTheDefaultLayoutRows) {
  const QString old =
      UpgradeFrom(101,
                  "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,idCreator,idEditor,Completion) "
                  "values (70,-1,-1,'t',1,1,0);"
                  "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,idCreator,idEditor,Completion) "
                  "values (71,-1,-1,'t',1,1,50);");
  EXPECT_EQ(Value(old, "select FieldIndex from Fields where idUser=-1 and idField=95 and idTable=1 and Visible=0"), 31);
  EXPECT_EQ(Value(old, "select Width from Fields where idUser=-1 and idField=895 and idTable=8"), 120);
  EXPECT_EQ(Value(old, "select count(*) from Fields where idUser=-1 and idTable=5"), 5);
  EXPECT_EQ(Value(old, "select Width from Fields where idUser=-1 and idField=506"), 220);
  EXPECT_EQ(Value(old, "select Completion from Tasks where idTask=70"), -1);
  EXPECT_EQ(Value(old, "select Completion from Tasks where idTask=71"), 50);
}

// From 88: the message columns and the address index come, and the threading rebuild fills
// them for the messages already stored; the text id of sync rows gets its present name.
TEST_F(TUpgradeTest, UpgradeFrom88RebuildsMessageThreading) {
  const QString old = UpgradeFrom(
      88,
      "insert into MailAccounts (idAccount,Name) values (1,'a');"
      "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');",
      [](const QString& old) {
        auto db = OpenTestDB(old);
        db->StartTransaction(1);
        TSQLRef q = db->PrepareWriteSQL(
            1, QStringLiteral("insert into Messages (idMessage,idFolder,Created,Headers) values(:P0,10,:P1,:P2)"));
        const QByteArray headers[] = {"Message-ID: <a@x>\r\nFrom: Ann <Ann@X.com>\r\nTo: b@y.com\r\n",
                                      "Message-ID: <b@x>\r\nIn-Reply-To: <a@x>\r\n"};
        for (int i = 0; i < 2; ++i) {
          q->Params(0).SetInt64(i + 1);
          q->Params(1).SetDateTime(TDateTime(45000.0 + i / 1440.0));
          q->Params(2).SetBlob(qCompress(headers[i]).mid(4));
          q->ExecQuery();
        }
        db->CommitTransaction(1);
        db->Close();
      });
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select idMessageStr from Messages where idMessage=1")), "a@x");
  EXPECT_EQ(check->ReadFieldAsInt64("select idParent from Messages where idMessage=2"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from MessageEmails where idMessage=1"), 2);
  check->Close();
}

// From 85: every mail rule condition gets an id, shared address groups and items that nobody
// could write become writable by all, and the contact fields of 5.8 come.
TEST_F(TUpgradeTest, UpgradeFrom85GivesConditionsIdsAndWriteAccess) {
  const QString old = UpgradeFrom(
      85,
      "insert into MailRuleConditions (idRule,idUser,Field,NCheck,Text) values (1,1,0,0,'a');"
      "insert into Groups (idContact,idParent,ReadAccess,WriteAccess,Subject,CollAdr) values (8,0,5,5,'g',1);"
      "insert into Contacts (idContact,ReadAccess,WriteAccess,Subject) values (9,0,0,'nobody');"
      "insert into Contacts (idContact,ReadAccess,WriteAccess,Subject) values (10,0,4,'some');");
  EXPECT_EQ(Value(old, "select count(*) from MailRuleConditions where idCondition is not null"), 1);
  EXPECT_EQ(Value(old, "select ReadAccess+WriteAccess from Groups where idContact=8"), -2);
  EXPECT_EQ(Value(old, "select WriteAccess from Contacts where idContact=9"), -1);
  EXPECT_EQ(Value(old, "select WriteAccess from Contacts where idContact=10"), 4);
  EXPECT_EQ(Value(old, "select count(*) from ContactFields where idField between 60 and 63"), 4);
}

// From 80: the parameters get the account of the online storage; sync rows of kind 7 go.
TEST_F(TUpgradeTest, UpgradeFrom80DropsSyncRowsOfKind7) {
  const QString old = UpgradeFrom(
      80,
      "insert into SyncInfo (idUser,SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values (1,7,1,1,1,1);"
      "insert into SyncInfo (idUser,SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values (1,8,1,1,1,1);");
  EXPECT_EQ(Value(old, "select count(*) from SyncInfo where SyncType=7"), 0);
  EXPECT_EQ(Value(old, "select count(*) from SyncInfo where SyncType=8"), 1);
}

// From 69: each account's sender identity and outgoing server move into tables of their own
// under the account's id; servers that are the same for user, server, port, encryption and
// login are merged into the first, whose id the accounts of the others take.
TEST_F(TUpgradeTest, UpgradeFrom69MovesIdentitiesAndMergesDuplicateServers) {
  const QString old = UpgradeFrom(
      69,
      "insert into MailAccounts (idAccount,idUser,Name,UserName,Email,OutServer,OutPort,OutSSL,OutLogin) "
      "values (1,1,'a','Ann','ann@x.com','smtp.x.com',25,0,'ann');"
      "insert into MailAccounts (idAccount,idUser,Name,UserName,Email,OutServer,OutPort,OutSSL,OutLogin) "
      "values (2,1,'b','Ann B','b@x.com','smtp.x.com',25,0,'ann');"
      "insert into MailAccounts (idAccount,idUser,Name,UserName,Email,OutServer,OutPort,OutSSL,OutLogin) "
      "values (3,1,'c','Ann C','c@x.com','smtp.x.com',25,0,'other');"
      "insert into MailAccounts (idAccount,idUser,Name,UserName,Email,OutServer,OutPort,OutSSL,OutLogin) "
      "values (4,1,'d','Ann D','d@x.com','smtp.x.com',25,0,'ann');");
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select Email from MailIdentities where idIdentity=2")), "b@x.com");
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from MailAccounts where idIdentity=idAccount"), 4);
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select list(idServer) from (select idServer from MailSMTPServers "
                                                    "order by idServer)")),
            "1,3");
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select list(idOutServer) from (select idOutServer from "
                                                    "MailAccounts order by idAccount)")),
            "1,1,3,1");
  check->Close();
}

// From 66: long texts and field data keep their head in the new text column and the rest in the
// blob beside it, attachment names in the ANSI code page become UTF-8, messages of an account
// that is gone take the account of their folder, reminders without an item go.
TEST_F(TUpgradeTest, UpgradeFrom66SplitsLongTextsAndRepairsAccounts) {
  const QString old = UpgradeFrom(
      66,
      "insert into Contacts (idContact,ReadAccess,WriteAccess,Subject,FieldsData) "
      "values (9,-1,-1,'c',rpad('',3000,'a')||'tail');"
      "insert into Contacts (idContact,ReadAccess,WriteAccess,Subject,FieldsData) values (10,-1,-1,'c','short');"
      "insert into NoteTrees (idNoteTree,ReadAccess,WriteAccess,Name) values (1,-1,-1,'t');"
      "insert into Notes (idNote,idParent,ReadAccess,WriteAccess,Title,idNoteTree) values (20,0,-1,-1,'n',1);"
      "insert into NoteTabs (idNoteTab,idNote,ReadAccess,WriteAccess,Name,Text) "
      "values (21,20,-1,-1,'t',rpad('',4000,'b')||'rest');"
      "insert into Attachments (idAttachment,idParent,FileName) values (3,9,'plain.txt');"
      "insert into MailAccounts (idAccount,idUser,Name) values (1,1,'a');"
      "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');"
      "insert into Messages (idMessage,idFolder,idAccount,Created) values (30,10,99,'1.1.2020');"
      "insert into Messages (idMessage,idFolder,idAccount,Created) values (31,10,1,'1.1.2020');"
      "insert into Reminders (idReminder,idTask,ItemType) values (40,0,3);"
      "insert into Reminders (idReminder,idTask,ItemType) values (41,9,0);",
      [](const QString& old) {
        auto db = OpenTestDB(old);
        db->StartTransaction(1);
        TSQLRef q = db->PrepareWriteSQL(1, "insert into Attachments (idAttachment,idParent,FileName) values (4,9,:P0)");
        q->Params(0).SetBytes("\xe9t\xe9.txt");
        q->ExecQuery();
        db->CommitTransaction(1);
        db->Close();
      });
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsString("select FieldsData from Contacts where idContact=9"), QString(3000, 'a'));
  EXPECT_EQ(check->ReadFieldAsString("select FieldsData2 from Contacts where idContact=9"), "tail");
  EXPECT_EQ(check->ReadFieldAsString("select FieldsData from Contacts where idContact=10"), "short");
  EXPECT_EQ(check->ReadFieldAsString("select Text from NoteTabs where idNoteTab=21"), QString(4000, 'b'));
  EXPECT_EQ(check->ReadFieldAsString("select Text2 from NoteTabs where idNoteTab=21"), "rest");
  EXPECT_EQ(check->ReadFieldAsUTF8String("select FileName from Attachments where idAttachment=4"),
            QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt"));
  EXPECT_EQ(check->ReadFieldAsString("select FileName from Attachments where idAttachment=3"), "plain.txt");
  EXPECT_EQ(check->ReadFieldAsInt64("select idAccount from Messages where idMessage=30"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from Reminders where idReminder in (40,41)"), 1);
  // The attachment trigger that was off for the conversion is on again.
  EXPECT_EQ(check->ReadFieldAsInt64(
                "select coalesce(rdb$trigger_inactive,0) from rdb$triggers where rdb$trigger_name='ATTACHMENTS_BU0'"),
            0);
  check->Close();
}

// From 64: message dates in local time become UTC, each by the rules of its own date; the value
// lists of contact fields are kept in their longer column; empty texts become NULL. The SYSDBA
// login's own row (here user 5) and its mail become user 1's.
TEST_F(TUpgradeTest, UpgradeFrom64TakesMessageDatesToUTC) {
  // In a zone with summer time, so that the conversion shows and follows each date's rules.
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  tzset();
  RefreshTimeZone();
  const auto restore = qScopeGuard([&] {
    if (zone.isNull()) qunsetenv("TZ"); else qputenv("TZ", zone);
    tzset();
    RefreshTimeZone();
  });
  const QString old = UpgradeFrom(
      64,
      "update Users set idUser=5 where Name='SYSDBA';"
      "insert into MailAccounts (idAccount,idUser,Name) values (1,5,'a');"
      "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');"
      "insert into Messages (idMessage,idFolder,idAccount,Created,Sent,Received) "
      "values (30,10,1,'2024-07-01 12:00','2024-01-15 08:30','2024-07-01 12:00');"
      "update ContactFields set FieldValues='x|y' where idField=1;"
      "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Text,idCreator,idEditor) values (70,-1,-1,'t','',1,1);");
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsDateTime("select Created from Messages where idMessage=30"),
            EncodeDateTime(2024, 7, 1, 10, 0, 0, 0));
  EXPECT_EQ(check->ReadFieldAsDateTime("select Sent from Messages where idMessage=30"),
            EncodeDateTime(2024, 1, 15, 7, 30, 0, 0));
  EXPECT_EQ(check->ReadFieldAsString("select FieldValues from ContactFields where idField=1"), "x|y");
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from Tasks where idTask=70 and Text is null"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select idUser from Users where Name='SYSDBA'"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from MailAccounts where idUser=5"), 0);
  EXPECT_EQ(check->ReadFieldAsInt64("select idUser from MailFolders where idFolder=10"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select idUser from Messages where idMessage=30"), 1);
  check->Close();
}

// From 55: password entries and sync threads come with their built-in fields and default
// columns; an SSL setting of 1 takes its new code 2.
TEST_F(TUpgradeTest, UpgradeFrom55AddsPasswordEntries) {
  const QString old = UpgradeFrom(
      55,
      "insert into MailAccounts (idAccount,idUser,Name,InSSL,OutSSL) values (1,1,'a',1,1);"
      "insert into MailAccounts (idAccount,idUser,Name,InSSL,OutSSL) values (2,1,'b',0,3);");
  EXPECT_EQ(Value(old, "select count(*) from MailAccounts where idAccount=1 and InSSL=2"), 1);
  EXPECT_EQ(Value(old, "select count(*) from MailSMTPServers where idServer=1 and SSL=2"), 1);
  EXPECT_EQ(Value(old, "select count(*) from MailSMTPServers where idServer=2 and SSL=3"), 1);
  EXPECT_EQ(Value(old, "select count(*) from PassEntryFields"), 5);
  EXPECT_EQ(Value(old, "select count(*) from PassEntryFields where FieldType=1"), 2);
  EXPECT_EQ(Value(old, "select count(*) from Fields where idUser=-1 and idTable=8"), 11);
  // The password triggers work: a new entry is stamped with its creator.
  Exec(old, "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject) values (9,-1,-1,'p')");
  EXPECT_EQ(Value(old, "select idCreator from PassEntries where idPassEntry=9"), 1);
}

// From 53: the given-up edit view of contact fields goes, series and contact fields get their new
// columns and the fields 58 and 59 come; the rows already there stay.
TEST_F(TUpgradeTest, UpgradeFrom53DropsTheContactFieldEditView) {
  const QString old = UpgradeFrom(53, "insert into RepeatInfo (idTask,RepeatType) values (70,1);");
  EXPECT_EQ(Value(old, "select count(*) from ContactFields where idField in (58,59)"), 2);
  EXPECT_EQ(Value(old, "select RepeatType from RepeatInfo where idTask=70"), 1);
}

// From 50 (sub-version 4): the changed default columns of tasks and to-dos come anew; "<" and ">"
// in task and to-do titles and texts and in the note field (99) of contact field data become
// HTML entities (the record's length follows); accounts of protocol 0 receive all messages.
TEST_F(TUpgradeTest, UpgradeFrom50ConvertsTextsToHTML) {
  const QString old = UpgradeFrom(
      50,
      "update Fields set Width=5 where idUser=-1 and idField=216;"
      "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Text,idCreator,idEditor) "
      "values (70,-1,-1,'a<b>','x>y',1,1);"
      "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Text,idCreator,idEditor) "
      "values (71,-1,-1,'plain','text',1,1);"
      "insert into Contacts (idContact,ReadAccess,WriteAccess,Subject,FieldsData) "
      "values (9,-1,-1,'c','000000010002hi000000630003a<b');"
      "insert into MailAccounts (idAccount,idUser,Name,InProtocol) values (1,1,'a',0);"
      "insert into MailAccounts (idAccount,idUser,Name,InProtocol) values (2,1,'b',1);");
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsString("select Title from Tasks where idTask=70"), "a&lt;b&gt;");
  EXPECT_EQ(check->ReadFieldAsString("select Text from Tasks where idTask=70"), "x&gt;y");
  EXPECT_EQ(check->ReadFieldAsString("select Title from Tasks where idTask=71"), "plain");
  EXPECT_EQ(check->ReadFieldAsString("select FieldsData from Contacts where idContact=9"),
            "000000010002hi000000630006a&lt;b");
  EXPECT_NE(check->ReadFieldAsInt64("select Width from Fields where idUser=-1 and idField=216"), 5);
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from MailAccounts where InReceivingAll=1"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select InReceivingAll from MailAccounts where idAccount=1"), 1);
  check->Close();
}

// From 49: every active user gets a bit of his own (as user, read and write mask), an inactive
// one none; the private flag of items becomes their masks (0 shared: all may read and write, 1:
// all may read, 2: nobody else may read) and the editor their creator; live notes and to-dos
// whose container is gone move into the first one (a new list when there is none; to-dos in the
// trash too), and live ones whose parent is in the trash become top-level.
TEST_F(TUpgradeTest, UpgradeFrom49GivesUsersBitsAndItemsMasks) {
  const QString old = UpgradeFrom(
      49,
      "insert into Users (idUser,Name,AccessLevel,UserActive) values (2,'ALICE',1,1);"
      "insert into Users (idUser,Name,AccessLevel,UserActive) values (3,'BOB',1,1);"
      "insert into Users (idUser,Name,AccessLevel,UserActive) values (4,'CAROL',1,0);"
      "insert into Contacts (idContact,idEditor,Subject,Private) values (10,2,'shared',0);"
      "insert into Contacts (idContact,idEditor,Subject,Private) values (11,3,'read only',1);"
      "insert into Contacts (idContact,idEditor,Subject,Private) values (12,2,'private',2);"
      "insert into NoteTrees (idNoteTree,idEditor,Name,Private) values (5,1,'shared',0);"
      "insert into NoteTrees (idNoteTree,idEditor,Name,Private) values (7,1,'private',2);"
      "insert into Notes (idNote,idEditor,Title,idNoteTree,Private) values (20,2,'read only',5,1);"
      "insert into Notes (idNote,idEditor,Title,idNoteTree) values (21,2,'tree gone',999);"
      "insert into Notes (idNote,idEditor,Title,idNoteTree,Status) values (23,2,'trashed',5,1);"
      "insert into Notes (idNote,idParent,idEditor,Title,idNoteTree) values (22,23,2,'parent trashed',5);"
      "insert into ToDos (idToDo,idEditor,Title,idList,Private) values (30,3,'private',998,2);"
      "insert into ToDos (idToDo,idEditor,Title,idList,Status) values (31,3,'trashed',997,1);");
  auto check = OpenTestDB(old);
  int64_t given = 0;
  for (int user = 1; user <= 3; ++user) {
    SCOPED_TRACE(user);
    const int64_t bit = check->ReadFieldAsInt64(QStringLiteral("select UserMask from Users where idUser=%1").arg(user));
    EXPECT_TRUE(bit > 0 && (bit & (bit - 1)) == 0 && bit < (int64_t{1} << 32)) << bit;
    EXPECT_EQ(given & bit, 0);
    given |= bit;
    EXPECT_EQ(check->ReadFieldAsInt64(QStringLiteral("select count(*) from Users where idUser=%1 and "
                                                     "ReadAccessMask=%2 and WriteAccessMask=%2")
                                          .arg(user)
                                          .arg(bit)),
              1);
  }
  EXPECT_EQ(check->ReadFieldAsInt64("select ReadAccessMask+WriteAccessMask from Users where idUser=4"), 0);
  EXPECT_EQ(check->ReadFieldAsInt64("select FullAccess+EditNoteIcon from Users where idUser=1"), 2);
  struct TRow {
    const char* Select;  // ReadAccess, WriteAccess and the creator (0 for a kind without)
    int64_t Read, Write, Creator;
  };
  const TRow rows[] = {
      {"select ReadAccess,WriteAccess,idCreator from Contacts where idContact=10", -1, -1, 2},
      {"select ReadAccess,WriteAccess,idCreator from Contacts where idContact=11", -1, 0, 3},
      {"select ReadAccess,WriteAccess,idCreator from Contacts where idContact=12", 0, -1, 2},
      {"select ReadAccess,WriteAccess,0 from NoteTrees where idNoteTree=7", 0, -1, 0},
      {"select ReadAccess,WriteAccess,idCreator from Notes where idNote=20", -1, 0, 2},
      {"select ReadAccess,WriteAccess,idCreator from ToDos where idToDo=30", 0, -1, 3},
  };
  for (const TRow& r : rows) {
    TSQLRef q = check->ExecReadSQL(QLatin1String(r.Select));
    ASSERT_FALSE(q->Eof()) << r.Select;
    EXPECT_EQ(q->Field(0).AsInt64(), r.Read) << r.Select;
    EXPECT_EQ(q->Field(1).AsInt64(), r.Write) << r.Select;
    EXPECT_EQ(q->Field(2).AsInt64(), r.Creator) << r.Select;
    q->Close();
  }
  EXPECT_EQ(check->ReadFieldAsInt64("select idNoteTree from Notes where idNote=21"), 5);
  EXPECT_EQ(check->ReadFieldAsInt64("select Status from Notes where idNote=21"), 0);
  EXPECT_EQ(check->ReadFieldAsInt64("select idParent from Notes where idNote=22"), 0);
  EXPECT_EQ(check->ReadFieldAsInt64("select Status from Notes where idNote=23"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from NoteTrees"), 2);
  const int64_t list = check->ReadFieldAsInt64("select idList from ToDos where idToDo=30");
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select Name from ToDoLists where idToDoList=%1").arg(list)),
            GetLangStr(1926) + " 1");
  EXPECT_EQ(GetItemType(list), itToDoList);
  EXPECT_EQ(check->ReadFieldAsInt64("select idList from ToDos where idToDo=31"), list);
  EXPECT_EQ(check->ReadFieldAsInt64("select Status from ToDos where idToDo=31"), 1);
  check->Close();
}

// From 48 (before its sub-steps): the address groups collected by 3.0 go, the 73 note icons
// come, users of access level 0 may edit them; default columns of table 7 that are still visible
// keep the layout rows as they are.
TEST_F(TUpgradeTest, UpgradeFrom48DropsCollectedGroupsAndAddsNoteIcons) {
  const QString old = UpgradeFrom(
      48,
      "insert into Users (idUser,Name,AccessLevel,UserActive) values (2,'ALICE',0,1);"
      "insert into Users (idUser,Name,AccessLevel,UserActive) values (3,'BOB',1,1);"
      "insert into Groups (idContact,idEditor,Subject,CollAdr) values (40,1,'collected',1);"
      "insert into Groups (idContact,idEditor,Subject,CollAdr) values (41,1,'own',0);"
      "update Fields set Width=1 where idUser=-1 and idField=213;");
  EXPECT_EQ(Value(old, "select count(*) from Groups where idContact=40"), 0);
  EXPECT_EQ(Value(old, "select count(*) from Groups where idContact=41"), 1);
  EXPECT_EQ(Value(old, "select count(*) from NoteIcons where idNoteIcon between 0 and 72"), 73);
  EXPECT_EQ(Value(old, "select EditNoteIcon from Users where idUser=2"), 1);
  EXPECT_EQ(Value(old, "select coalesce(EditNoteIcon,0) from Users where idUser=3"), 0);
  EXPECT_EQ(Value(old, "select Width from Fields where idUser=-1 and idField=213"), 1);
}

// A database of 3.0 without a visible default column of table 7 gets those rows, and the rows
// 213 to 215 and 313 to 315, anew.
TEST_F(TUpgradeTest, UpgradeFrom48RestoresLostDefaultColumns) {
  const QString old = UpgradeFrom(48,
                                  "update Fields set Visible=0 where idUser=-1 and idTable=7;"
                                  "update Fields set Width=1 where idUser=-1 and idField in (213,315);");
  const QString fresh = Template(QStringLiteral("fresh.qiro"));
  for (const char* sql : {"select Width from Fields where idUser=-1 and idField=213",
                          "select Width from Fields where idUser=-1 and idField=315",
                          "select count(*) from Fields where idUser=-1 and idTable=7",
                          "select count(*) from Fields where idUser=-1 and idTable=7 and Visible>0"})
    EXPECT_EQ(Value(old, sql), Value(fresh, sql)) << sql;
}

// Without the item model's note-tree and to-do-list functions the conversion from 49 refuses
// before changing anything.
TEST_F(TUpgradeTest, UpgradeFrom49NeedsTheContainerFunctions) {
  const QString old = OldVersion(49);
  const QStringList before = Structure(old);
  InitItemModel();
  TUpgradeHooks hooks = UpgradeHooks();
  hooks.NewNoteTreeID = nullptr;
  SetUpgradeHooks(hooks);
  const auto clear = qScopeGuard([] { SetUpgradeHooks({}); });
  TDatabase db;
  EXPECT_THROW(db.Open(old, "SYSDBA", LocalAdminPassword, QString()), EQIROError);
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), 49);
  EXPECT_EQ(Structure(old), before);
}

// From 39 (2.7): mail and to-do lists come; every to-do goes into one new list named by text
// 1926 and " 1"; contact 0 goes while a contact of id 1 stays; pair rows whose local record is
// paired twice for one sync type, device and database go, a pair of its own stays.
TEST_F(TUpgradeTest, UpgradeFrom39PutsEveryToDoIntoTheFirstList) {
  const QString old = UpgradeFrom(
      39,
      "insert into ToDos (idToDo,idEditor,Title) values (7,1,'a');"
      "insert into ToDos (idToDo,idParent,idEditor,Title) values (8,7,1,'b');"
      "insert into Contacts (idContact,idEditor,Subject) values (0,1,'zero');"
      "insert into Contacts (idContact,idEditor,Subject) values (1,1,'one');"
      "alter trigger SYNCINFO_BI0 inactive;COMMIT;"
      "insert into SyncInfo (idUser,SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values (1,5,1,2,100,50);"
      "insert into SyncInfo (idUser,SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values (2,5,1,2,101,50);"
      "insert into SyncInfo (idUser,SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values (1,5,1,3,102,50);"
      "insert into SyncInfo (idUser,SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values (1,5,1,2,103,51);"
      "alter trigger SYNCINFO_BI0 active;");
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsInt64("select count(*) from ToDoLists"), 1);
  const int64_t list = check->ReadFieldAsInt64("select idToDoList from ToDoLists");
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select Name from ToDoLists where idToDoList=%1").arg(list)),
            GetLangStr(1926) + " 1");
  EXPECT_EQ(check->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where idList=%1").arg(list)), 2);
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select list(idContact) from Contacts")), "1");
  EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select list(idRecord) from (select idRecord from SyncInfo order "
                                                    "by idRecord)")),
            "102,103");
  check->Close();
}

// From 37 and from 34 the steps of 2.5 and 2.7 run before the others: the rows already there
// stay, and the user rows of notes from before sticky notes are no sticky notes (-1).
TEST_F(TUpgradeTest, UpgradeFrom37And34KeepTheirRows) {
  struct TCase {
    uint16_t Version;
    const char* Setup;
    const char* Check;  // counts the rows that must be there afterwards: 1
  };
  const TCase cases[] = {
      {37, "insert into Attachments (idAttachment,idParent,FileName) values (5,9,'a.txt')",
       "select count(*) from Attachments where idAttachment=5 and FileName='a.txt'"},
      {34,
       "insert into NoteTrees (idNoteTree,idEditor,Name) values (1,1,'t');"
       "insert into Notes (idNote,idParent,idEditor,Title,idNoteTree) values (20,0,1,'n',1);"
       "insert into NoteUserData (idNote,idUser,Expanded) values (20,1,1)",
       "select count(*) from NoteUserData where idNote=20 and Sticky=-1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    EXPECT_EQ(Value(UpgradeFrom(c.Version, c.Setup), c.Check), 1);
  }
}

// From 32: by sub-version, reminders of to-dos take their own item type and reminders of contacts
// that are gone go (up to 2), the database gets an id (up to 3, and whenever it is 0), and rows
// of the parameters without a version go.
TEST_F(TUpgradeTest, UpgradeFrom32RunsItsSubSteps) {
  const char* reminders =
      "alter trigger REMINDERS_BI0 inactive;COMMIT;"
      "insert into ToDos (idToDo,idEditor,Title) values (7,1,'a');"
      "insert into Contacts (idContact,idEditor,Subject) values (9,1,'c');"
      "insert into Reminders (idReminder,idTask,ItemType,ShowTime) values (40,7,0,'2100-01-01');"
      "insert into Reminders (idReminder,idTask,ItemType,ShowTime) values (41,9,0,'2100-01-01');"
      "insert into Reminders (idReminder,idTask,ItemType,ShowTime) values (42,99,0,'2100-01-01');"
      "alter trigger REMINDERS_BI0 active;COMMIT;"
      "insert into DBParams (DBVersion) values (null);";
  struct TCase {
    const char* Setup;
    const char* Types;  // the item types of the reminders left, by id
    int64_t ID;         // the database id afterwards; 0: any new one
  };
  const TCase cases[] = {
      {"", "4,0", 0},
      // Sub-version 4 with an id of 0 (the column is there already): the reminders are left alone.
      {"alter table DBParams add ID INTEGER;COMMIT;update DBParams set DBSubVersion=4,ID=0;", "0,0,0", 0},
      // Sub-version 3 whose column came in a run that stopped further on: it keeps its id.
      {"alter table DBParams add ID INTEGER;COMMIT;update DBParams set DBSubVersion=3,ID=777;", "0,0,0", 777},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Types);
    const QString old = UpgradeFrom(32, QLatin1String(c.Setup) + QLatin1String(reminders));
    EXPECT_EQ(Value(old, "select count(*) from DBParams"), 1);
    if (c.ID != 0)
      EXPECT_EQ(Value(old, "select ID from DBParams"), c.ID);
    else
      EXPECT_NE(Value(old, "select ID from DBParams"), 0);
    auto check = OpenTestDB(old);
    EXPECT_EQ(check->ReadFieldAsString(QStringLiteral("select list(ItemType) from (select ItemType from Reminders "
                                                      "order by idReminder)")),
              QLatin1String(c.Types));
    check->Close();
  }
}

// A conversion from 49 that stops after its script (here a user row that may not change) is at
// 50 with users without a bit; the next open gives them their bits and completes.
TEST_F(TUpgradeTest, UpgradeFrom49StoppedAfterItsScriptIsFinishedOnTheNextOpen) {
  const QString old = OldVersion(49);
  Exec(old,
       "insert into Users (idUser,Name,AccessLevel,UserActive) values (2,'ALICE',1,1);"
       "SET TERM ^ ;CREATE EXCEPTION STOPHERE 'stop'^CREATE TRIGGER USERS_STOP FOR USERS ACTIVE BEFORE UPDATE "
       "POSITION 9 AS BEGIN IF (NEW.IDUSER = 2) THEN EXCEPTION STOPHERE; END^");
  InitItemModel();
  const auto clear = qScopeGuard([] { SetUpgradeHooks({}); });
  {
    TDatabase db;
    EXPECT_THROW(db.Open(old, "SYSDBA", LocalAdminPassword, QString()), EQIROError);
  }
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), 50);
  Exec(old, "DROP TRIGGER USERS_STOP;DROP EXCEPTION STOPHERE;");
  UpgradeAndCompare(old);
  EXPECT_EQ(Value(old, "select count(*) from Users where UserActive>0 and UserMask>0"), 2);
  EXPECT_EQ(Value(old, "select FullAccess from Users where idUser=1"), 1);
}

// From 64 the SYSDBA login's own row becomes user 1 also beside another user 1: that user takes a
// new id with his rows first, and later users get ids beyond it.
TEST_F(TUpgradeTest, UpgradeFrom64RenumbersAnotherUser1BeforeSYSDBA) {
  const QString old = UpgradeFrom(
      64,
      "update Users set idUser=5 where Name='SYSDBA';"
      "insert into Users (idUser,Name,UserActive,UserMask,ReadAccessMask,WriteAccessMask) values (1,'ADMIN',1,2,2,2);"
      // The insert triggers give rows the id of the login that makes them (SYSDBA's).
      "insert into MailAccounts (idAccount,Name) values (1,'sysdba');"
      "insert into MailAccounts (idAccount,Name) values (2,'admin');"
      "update MailAccounts set idUser=1 where idAccount=2;"
      "delete from Params;insert into Params (ContPrintFields) values ('admin');update Params set idUser=1;");
  auto check = OpenTestDB(old);
  EXPECT_EQ(check->ReadFieldAsInt64("select idUser from Users where Name='SYSDBA'"), 1);
  const int64_t admin = check->ReadFieldAsInt64("select idUser from Users where Name='ADMIN'");
  EXPECT_GT(admin, 5);
  EXPECT_EQ(check->ReadFieldAsInt64("select idUser from MailAccounts where idAccount=1"), 1);
  EXPECT_EQ(check->ReadFieldAsInt64("select idUser from MailAccounts where idAccount=2"), admin);
  EXPECT_EQ(check->ReadFieldAsString("select ContPrintFields from Params where idUser=" + QString::number(admin)),
            "admin");
  check->Close();
  Exec(old, "insert into Users (Name,UserActive,UserMask,ReadAccessMask,WriteAccessMask) values ('LATER',1,4,4,4)");
  EXPECT_GT(Value(old, "select idUser from Users where Name='LATER'"), admin);
}

// A delete of step 66 that fails leaves the reminders' delete trigger on, as it found it.
TEST_F(TUpgradeTest, FailedReminderDeleteOfStep66LeavesItsTriggerOn) {
  const QString old = OldVersion(66);
  Exec(old,
       "insert into Reminders (idReminder,idTask,ItemType) values (40,0,3);"
       "SET TERM ^ ;CREATE EXCEPTION STOPHERE 'stop'^CREATE TRIGGER REMINDERS_STOP FOR REMINDERS ACTIVE BEFORE "
       "DELETE POSITION 9 AS BEGIN EXCEPTION STOPHERE; END^");
  InitItemModel();
  const auto clear = qScopeGuard([] { SetUpgradeHooks({}); });
  {
    TDatabase db;
    EXPECT_THROW(db.Open(old, "SYSDBA", LocalAdminPassword, QString()), EQIROError);
  }
  EXPECT_EQ(Value(old, "select coalesce(rdb$trigger_inactive,0) from rdb$triggers where "
                       "rdb$trigger_name='REMINDERS_BD0'"),
            0);
  Exec(old, "DROP TRIGGER REMINDERS_STOP;DROP EXCEPTION STOPHERE;");
  UpgradeAndCompare(old);
  EXPECT_EQ(Value(old, "select count(*) from Reminders where idReminder=40"), 0);
}

// A conversion that stopped after the script of 3.1 and before the note icons gets them later.
TEST_F(TUpgradeTest, UpgradeFrom49AddsMissingNoteIcons) {
  const QString old = UpgradeFrom(49, "delete from NoteIcons where idNoteIcon between 0 and 72");
  EXPECT_EQ(Value(old, "select count(*) from NoteIcons where idNoteIcon between 0 and 72"), 73);
}

// A lenient step that fails on a database (here a column that may not be added to the tasks)
// does not end in a database of the current version used as if it were whole: the open stops with
// a message naming the column, and so does every later open until it is there.
TEST_F(TUpgradeTest, ConversionEndingInAnotherStructureStops) {
  const QString old = OldVersion(182);
  Exec(old,
       "SET TERM ^ ;CREATE EXCEPTION STOPHERE 'stop'^CREATE TRIGGER TASKS_STOP ACTIVE BEFORE ALTER TABLE POSITION 0 "
       "AS BEGIN IF (RDB$GET_CONTEXT('DDL_TRIGGER','OBJECT_NAME')='TASKS') THEN EXCEPTION STOPHERE; END^");
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    TDatabase db;
    try {
      db.Open(old, "SYSDBA", LocalAdminPassword, QString());
      ADD_FAILURE() << "opened";
    } catch (const EQIROError& e) {
      EXPECT_TRUE(e.Message().contains("TASKS.GOOGLEMEETING")) << e.Message().toStdString();
    }
    EXPECT_FALSE(db.Connected());
  }
  EXPECT_EQ(Value(old, "select DBVersion from DBParams"), CurrentDBVersion);
  // Mended by hand, it opens again.
  Exec(old, "DROP TRIGGER TASKS_STOP;DROP EXCEPTION STOPHERE;COMMIT;ALTER TABLE TASKS ADD GOOGLEMEETING VARCHAR(1000)");
  TDatabase db;
  EXPECT_TRUE(db.Open(old, "SYSDBA", LocalAdminPassword, QString()));
  db.Close();
  EXPECT_EQ(Value(old, "select DBSubVersion from DBParams"), 0);
}
