#include "database/Upgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

#include "database/Database.h"
#include "database/RightsRenewal.h"
#include "database/UpgradeConversions.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "foundation/StatusFrm.h"
#include "sql/SqlScripts.h"

namespace {

// The oldest version whose step scripts this program carries.
constexpr uint16_t OldestUpgradableVersion = 32;

bool Succeeds(TDatabase& DB, const QString& SQL) {
  try {
    TSQLRef q = DB.ExecReadSQL(SQL);
    q->Close();
    return true;
  } catch (const EQIROError&) {
    return false;
  }
}

bool ColumnExists(TDatabase& DB, const QString& Table, const QString& Column) {
  return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from rdb$relation_fields where "
                                              "rdb$relation_name='%1' and rdb$field_name='%2'")
                                   .arg(Table, Column)) > 0;
}

// Runs a step script strictly (the first failing statement aborts) or leniently (failing
// statements are skipped).
void RunScript(TDatabase& DB, const QByteArray& Script, bool Lenient) {
  DB.ExecSQLStrings(1, ExpandUpgradeScript(Script), false, Lenient);
}

QString BackupCopyName(const QString& DatabaseFile) {
  const QFileInfo info(DatabaseFile);
  QString base = DatabaseFile;
  if (!info.suffix().isEmpty()) base.chop(info.suffix().size() + 1);
  return base + QStringLiteral(".backup_convert_") +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".qiro.bak");
}

// Copies the database file aside before anything changes; false when the user cancelled or
// the copy of a local file failed (he is told so): the conversion cannot be undone, so it never
// runs without its copy. A database on a server cannot be copied from here and is converted
// without one.
bool CopyAside(TDatabase& DB) {
  ShowStatusText(QString(), GetLangStr(2601), true);
  const QString file = ExtractDBFileName(DB.DatabaseName());
  const bool local = ExtractServerName(DB.DatabaseName()).isEmpty();
  const QString copy = local ? GetNewFileName(BackupCopyName(file)) : QString();
  DB.CloseDataBase();
  TCopyResult result = TCopyResult::Failed;
  try {
    if (local) result = CopyFileWithProgress(file, copy);
    DB.OpenDataBase();
  } catch (...) {
    HideStatus();
    throw;
  }
  HideStatus();
  if (local && result == TCopyResult::Failed) {
    DBMessage(QStringLiteral("The database was not converted: its copy \"%1\" could not be written (is the disk "
                             "full, or may the folder not be written?). Nothing has been changed.")
                  .arg(QDir::toNativeSeparators(copy)));
    return false;
  }
  return result != TCopyResult::Cancelled;
}

// The steps, each run when the version found is at most its threshold.
TUpgradeHooks& Hooks() {
  static TUpgradeHooks hooks;
  return hooks;
}

// A new id of the hook that no row of Table holds yet: short ids have 24 random bits.
int32_t FreeTableID(TDatabase& DB, const QString& Table, const QString& Key, const std::function<int32_t()>& NewID) {
  return DrawFreeID(NewID, [&](int32_t id) {
    return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=%3").arg(Table, Key).arg(id)) > 0;
  });
}

// The first calendar: every task goes into it, tasks of contacts into the birthdays calendar.
void CreateFirstCalendar(TDatabase& DB) {
  const int32_t id = FreeTableID(DB, QStringLiteral("Calendars"), QStringLiteral("idCalendar"), Hooks().NewCalendarID);
  DB.StartTransaction(1);
  DB.ExecSQLStrings(1,
                    QStringLiteral("insert into Calendars (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,"
                                   "Color) values(%1,1,-1,-1,'1.1.1',%2);insert into CalendarUserData (idCalendar,"
                                   "Selected,CalendarIndex) values(%1,1,0);update Tasks set Calendar=%1")
                        .arg(id)
                        .arg(536870911),
                    true, false);
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("update Calendars set Name=:P0 where idCalendar=:P1"));
  q->Params(0).SetString(GetLangStr(121) + QStringLiteral(" 1"));
  q->Params(1).SetInt64(id);
  q->ExecQuery();
  if (DB.ReadFieldAsInt64(QStringLiteral("select idTask from TaskEditView where idContact>0")) > 0) {
    const int32_t birthdays = Hooks().GetBirthdaysCalendar(DB, true);
    DB.ExecWriteSQL(1, QStringLiteral("update Tasks set Calendar=%1 where idContact>0").arg(birthdays), true);
  }
  DB.CommitTransaction(1);
}

// The default layout rows of the hidden columns that came with 6.5, and the default columns of
// table 5, where a database lacks them.
void AddDefaultLayoutRows(TDatabase& DB) {
  static const char* const insert =
      "insert into Fields (idUser,idField,idTable,idParent,Visible,Width,FieldIndex) values (-1,%1,%2,0,%3,%4,%5)";
  struct TRow {
    int Field, Table, Visible, Width, Index;
  };
  const auto rows = [](std::initializer_list<TRow> list) {
    QStringList sql;
    for (const TRow& r : list)
      sql << QString::fromLatin1(insert).arg(r.Field).arg(r.Table).arg(r.Visible).arg(r.Width).arg(r.Index);
    return sql.join(QLatin1Char(';'));
  };
  if (DB.ReadFieldAsInt64(QStringLiteral("select idField from Fields where idField=95")) < 1)
    DB.ExecSQLStrings(1,
                      rows({{95, 1, 0, 120, 31}, {218, 2, 0, 120, 16}, {320, 3, 0, 120, 18}, {713, 7, 0, 120, 13},
                            {895, 8, 0, 120, 10}}),
                      false, false);
  if (DB.ReadFieldAsInt64(QStringLiteral("select idField from Fields where idTable=5")) < 1)
    DB.ExecSQLStrings(1,
                      rows({{506, 5, 1, 220, 0}, {511, 5, 1, 120, 1}, {514, 5, 1, 100, 2}, {513, 5, 0, 100, 3},
                            {520, 5, 0, 100, 4}}),
                      false, false);
}

// Outgoing servers that the step to 5.0 made one per account are merged where user, server,
// port, encryption and login are the same: the accounts of a duplicate take the first server.
void MergeDuplicateSMTPServers(TDatabase& DB) {
  struct TServer {
    int64_t ID;
    QString Key;
  };
  std::vector<TServer> servers;
  {
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select idServer,idUser,Server,Port,SSL,Login from MailSMTPServers"));
    for (; !q->Eof(); q->Next()) {
      QStringList key;
      for (int i = 1; i <= 5; ++i) key << q->Field(i).AsString();
      servers.push_back({q->Field(0).AsInt64(), key.join(QLatin1Char('|'))});
    }
    q->Close();
  }
  for (size_t i = 0; i < servers.size(); ++i)
    for (size_t j = i + 1; j < servers.size();) {
      if (servers[j].Key != servers[i].Key) {
        ++j;
        continue;
      }
      DB.ExecSQLStrings(1,
                        QStringLiteral("update MailAccounts set idOutServer=%1 where idOutServer=%2;"
                                       "delete from MailSMTPServers where idServer=%2")
                            .arg(servers[i].ID)
                            .arg(servers[j].ID),
                        false, false);
      servers.erase(servers.begin() + static_cast<std::ptrdiff_t>(j));
    }
}

// The first to-do list, named by text 1926 and " 1": every to-do goes into it. Its id is one of
// the to-do list kind, as the item model gives every list (a kind-less id would be taken for an
// item of another kind where the model reads the kind from an id).
void CreateFirstToDoList(TDatabase& DB) {
  const int32_t id = FreeTableID(DB, QStringLiteral("ToDoLists"), QStringLiteral("idToDoList"), Hooks().NewToDoListID);
  DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("insert into ToDoLists (idToDoList,LastChanged,Name,Color) "
                                                   "values(%1,current_time,:P0,536870911)")
                                        .arg(id));
  q->Params(0).SetString(GetLangStr(1926) + QStringLiteral(" 1"));
  q->ExecQuery();
  q = DB.PrepareWriteSQL(1, QStringLiteral("update ToDos set idList=:P0"));
  q->Params(0).SetInt64(id);
  q->ExecQuery();
  DB.CommitTransaction(1);
}

// The sub-steps of 2.0 (32), then the script to 2.2.
void RunStepsFrom32(TDatabase& DB, int SubVersion) {
  // Reminders of to-dos get their own item type; those of contacts that are gone go.
  if (SubVersion <= 2)
    DB.ExecSQLStrings(1,
                      QStringLiteral("update Reminders set ItemType=4 where idTask in(select idToDo from ToDos);"
                                     "delete from Reminders where ItemType=0 and idTask not in(select idContact "
                                     "from Contacts)"),
                      false, false);
  // The column is committed before anything records this sub-step: after a stop further on it
  // is there already, with the id that it got then.
  if (SubVersion <= 3 && !ColumnExists(DB, QStringLiteral("DBPARAMS"), QStringLiteral("ID")))
    DB.ExecSQLStrings(
        1, QStringLiteral("alter table DBParams add ID INTEGER;COMMIT;update DBParams set ID=%1").arg(CreateID(1)),
        false, false);
  if (SubVersion <= 5) {
    if (DB.ReadFieldAsInt64(QStringLiteral("select ID from DBParams")) == 0)
      DB.ExecWriteSQL(1, QStringLiteral("update DBParams set ID=%1").arg(CreateID(1)), false);
    if (!Succeeds(DB, QStringLiteral("select ItemCount from CategoryItemCount(0)")))
      RunScript(DB, AddCatItCount(), false);
    DB.ExecWriteSQL(1, QStringLiteral("delete from DBParams where DBVersion is null"), false);
  }
  RunScript(DB, To22Script(), false);
}

// A container of notes or to-dos (note trees, to-do lists) as the restore below needs it.
struct TContainerKind {
  const char* Items;       // the item table
  const char* ItemKey;     // its id column
  const char* Container;   // the item's container column
  const char* Table;       // the container table
  const char* Key;         // its id column
  const char* UserData;    // its per-user table
  const char* Index;       // the per-user order column
  int NameText;            // language text of a new container's name
  std::function<int32_t()> TUpgradeHooks::*NewID;
  bool TrashToo;           // items in the trash also move into the default container
};

// The first container that the administrator sees, in his order, as the item model finds its
// default one; made (named by NameText and " 1") when there is none.
int32_t DefaultContainer(TDatabase& DB, const TContainerKind& Kind) {
  const int32_t found = DB.ReadFieldAsInteger(
      QStringLiteral("select first 1 C.%1 from %2 C left join %3 D on D.%1=C.%1 and D.idUser=1 where C.ReadAccess<>0 "
                     "order by D.%4, C.%1")
          .arg(QLatin1String(Kind.Key), QLatin1String(Kind.Table), QLatin1String(Kind.UserData),
               QLatin1String(Kind.Index)));
  if (found != 0) return found;
  const int32_t id =
      FreeTableID(DB, QLatin1String(Kind.Table), QLatin1String(Kind.Key), Hooks().*Kind.NewID);
  DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(
      1, QStringLiteral("insert into %1 (%2,ReadAccess,WriteAccess,LastChanged,idEditor,Name,Color) "
                        "values(:P0,-1,-1,'1.1.2001',1,:P1,536870911)")
             .arg(QLatin1String(Kind.Table), QLatin1String(Kind.Key)));
  q->Params(0).SetInt64(id);
  q->Params(1).SetString(GetLangStr(Kind.NameText) + QStringLiteral(" 1"));
  q->ExecQuery();
  DB.CommitTransaction(1);
  return id;
}

// What 3.2 ran as a restore from the trash with nothing to restore: live notes and to-dos whose
// container is gone move into the default one (to-dos in the trash too), and live ones whose
// parent is not live become top-level. The item model's restore reads the tables of the
// current version; this one works on those of 3.2, as the administrator, who sees every row.
void RestoreOrphanedNotesAndToDos(TDatabase& DB) {
  const TContainerKind kinds[] = {
      {"Notes", "idNote", "idNoteTree", "NoteTrees", "idNoteTree", "NoteTreeUserData", "TreeIndex", 420,
       &TUpgradeHooks::NewNoteTreeID, false},
      // A to-do of 3.2 in the trash without its list would come back from it into no list.
      {"ToDos", "idToDo", "idList", "ToDoLists", "idToDoList", "ToDoListUserData", "ListIndex", 1926,
       &TUpgradeHooks::NewToDoListID, true}};
  for (const TContainerKind& k : kinds) {
    const int32_t container = DefaultContainer(DB, k);
    const QString items = QLatin1String(k.Items), key = QLatin1String(k.ItemKey);
    DB.StartTransaction(1);
    DB.ExecWriteSQL(1,
                    QStringLiteral("update %1 set %2=%3 where %6%2 not in(select %4 from %5)")
                        .arg(items, QLatin1String(k.Container))
                        .arg(container)
                        .arg(QLatin1String(k.Key), QLatin1String(k.Table),
                             k.TrashToo ? QString() : QStringLiteral("Status=0 and ")),
                    true);
    DB.ExecWriteSQL(1,
                    QStringLiteral("update %1 I set idParent=0 where idParent<>0 and Status=0 and not exists(select 1 "
                                   "from %1 P where P.%2=I.idParent and P.Status=0)")
                        .arg(items, key),
                    true);
    DB.CommitTransaction(1);
  }
}

// The program's part of the step from 49, after its script has written version 50: a bit for
// every active user, the administrator's full rights, the restore of orphaned notes and to-dos.
void FinishStep49(TDatabase& DB) {
  AssignUserBits(DB);
  DB.ExecWriteSQL(1, QStringLiteral("update Users set EditNoteIcon=1,FullAccess=1 where idUser=1"), false);
  RestoreOrphanedNotesAndToDos(DB);
}

// SubVersion orders the sub-steps inside some steps (DBParams.DBSubVersion).
void RunSteps(TDatabase& DB, uint16_t Version, int SubVersion) {
  // A conversion from 49 that stopped after its script left active users without a bit; it is
  // finished on the next open. Giving every active user his bit anew is harmless then: nobody
  // could open the database in between, so no item carries a user's bit yet.
  const bool unfinished49 =
      Version == 50 &&
      DB.ReadFieldAsInteger(QStringLiteral("select count(*) from Users where UserActive>0 and UserMask is null")) > 0;
  // Checked before anything changes: the step from 160 writes its version before the first
  // calendar exists, so a later failure would leave the tasks without one for good.
  if (Version <= 160 && (!Hooks().NewCalendarID || !Hooks().GetBirthdaysCalendar))
    throw EQIROError(QStringLiteral("The calendar functions of the conversion are not installed"));
  if (Version <= 88 && !ThreadingHeaderParser())
    throw EQIROError(QStringLiteral("The header parser of the conversion is not installed"));
  if ((Version <= 49 || unfinished49) && (!Hooks().NewNoteTreeID || !Hooks().NewToDoListID))
    throw EQIROError(QStringLiteral("The note-tree and to-do-list functions of the conversion are not installed"));
  if (Version <= 32) RunStepsFrom32(DB, SubVersion);
  if (Version <= 34) {
    // Triggers and procedures of 2.5 and the tables of given-up devices: each may be there in
    // another form already, so a failure of either script is no reason to stop.
    try {
      RunScript(DB, To25_0Script(), false);
    } catch (const EQIROError&) {
    }
    try {
      RunScript(DB, To25_1Script(), false);
    } catch (const EQIROError&) {
    }
    RunScript(DB, To25_2Script(), false);
    SubVersion = 0;
  }
  if (Version <= 37) {
    if (SubVersion < 1) RunScript(DB, To251Script(), false);
    RunScript(DB, To27Script(), false);
    SubVersion = 0;
  }
  if (Version <= 39) {
    if (SubVersion < 1) RunScript(DB, To271Script(), false);
    if (SubVersion <= 1) RunScript(DB, To272Script(), false);
    // With the category counts in place a failing statement of the script is skipped; without
    // them the first failure stops the conversion.
    const bool lenient = Succeeds(DB, QStringLiteral("select ItemCount from CategoryItemCount(0)"));
    RunScript(DB, To30Script(), lenient);
    CreateFirstToDoList(DB);
    SubVersion = 0;
  }
  if (Version <= 48) {
    if (SubVersion < 1) {
      // Databases of 3.0 that lost every visible default column of table 7 get them anew.
      if (DB.ReadFieldAsInt64(QStringLiteral(
              "select count(idField) from Fields where idUser<0 and idTable=7 and Visible>0")) == 0)
        RunScript(DB, Fix30(), false);
      RunScript(DB, To301Script(), false);
    }
    if (SubVersion <= 1) RunScript(DB, To302Script(), false);
    RunScript(DB, To31Script(), false);
    DB.StartTransaction(1);
    InsertBuiltInNoteIcons(DB);
    DB.CommitTransaction(1);
  }
  if (Version <= 49) {
    RunScript(DB, To32Script(), true);
    FinishStep49(DB);
    // The script has done what the sub-steps of 3.2 did.
    SubVersion = 5;
  } else if (unfinished49) {
    FinishStep49(DB);
  }
  if (Version <= 50) {
    if (SubVersion <= 4) RunScript(DB, To325Script(), false);
    DB.ExecWriteSQL(1, QStringLiteral("update Users set ReadAccessMask=0,WriteAccessMask=0 where ReadAccessMask is null"),
                    false);
    DB.StartTransaction(1);
    ConvertTextsToHTML(DB);
    DB.CommitTransaction(1);
    RunScript(DB, To352Script(), true);
  }
  if (Version <= 53) {
    // The edit view of contact fields was given up; a database may lack it already.
    DB.ExecSQLStrings(1, QStringLiteral("DROP VIEW CONTACTFIELDEDITVIEW"), false, true);
    RunScript(DB, To37Script(), false);
  }
  if (Version <= 55) RunScript(DB, To40Script(), true);
  if (Version <= 64) {
    RunScript(DB, To42Script(), true);
    DB.StartTransaction(1);
    ConvertMessageDatesToUTC(DB);
    DB.CommitTransaction(1);
  }
  if (Version <= 66) {
    try {
      DB.ExecSQLStrings(1,
                        QStringLiteral("ALTER TRIGGER REMINDERS_BD0 INACTIVE;COMMIT;delete from Reminders where "
                                       "idTask=0 or ItemType is null;ALTER TRIGGER REMINDERS_BD0 ACTIVE"),
                        false, false);
    } catch (...) {
      // The switch-off is committed before the delete: the trigger must not stay off for good.
      if (DB.InTransaction(1)) DB.RollbackTransaction(1);
      DB.ExecSQLStrings(1, QStringLiteral("ALTER TRIGGER REMINDERS_BD0 ACTIVE"), false, true);
      throw;
    }
    // The attachment names are rewritten below without the rights check of their update trigger.
    RunScript(DB, To45Script() + "ALTER TRIGGER ATTACHMENTS_BU0 INACTIVE^\n", true);
    try {
      DB.StartTransaction(1);
      SplitLongTexts(DB);
      ConvertAttachmentNames(DB);
      DB.ExecSQLStrings(1,
                        QStringLiteral("ALTER TRIGGER ATTACHMENTS_BU0 ACTIVE;update Messages M set idAccount=(select "
                                       "idAccount from MailFolders where idFolder=M.idFolder) where idAccount not "
                                       "in(select idAccount from MailAccounts)"),
                        true, false);
      DB.CommitTransaction(1);
    } catch (...) {
      // The script has written its version already: the trigger must not stay off for good.
      if (DB.InTransaction(1)) DB.RollbackTransaction(1);
      DB.ExecSQLStrings(1, QStringLiteral("ALTER TRIGGER ATTACHMENTS_BU0 ACTIVE"), false, true);
      throw;
    }
  }
  if (Version <= 69) {
    RunScript(DB, To50Script(), true);
    MergeDuplicateSMTPServers(DB);
  }
  if (Version <= 80) RunScript(DB, To55Script(), true);
  if (Version <= 85) RunScript(DB, To58Script(), true);
  // Message columns of an unfinished step from 5.8 go, so that its script adds them anew.
  if (Version == 88 && Succeeds(DB, QStringLiteral("select first 1 idMessageStr from Messages")))
    DB.ExecSQLStrings(1,
                      QStringLiteral("CREATE VIEW MESSAGEVIEW AS select idMessage from Messages;COMMIT;"
                                     "ALTER TABLE MESSAGES DROP IDMESSAGESTR,DROP IDTHREAD,DROP MDNSENT"),
                      false, true);
  if (Version <= 88) {
    DB.ExecSQLStrings(1,
                      QStringLiteral("update MailIdentities I set idUser=(select idUser from MailAccounts A where "
                                     "I.idIdentity=A.idIdentity);update MailSMTPServers S set idUser=(select "
                                     "Max(idUser) from MailAccounts A where S.idServer=A.idOutServer)"),
                      false, true);
    RunScript(DB, To65Script(), true);
    RebuildMessageThreading(DB);
    // The text id of sync rows had another name before.
    if (!Succeeds(DB, QStringLiteral("select first 1 IDStr from SyncInfo")))
      DB.ExecSQLStrings(1,
                        QStringLiteral("DROP VIEW SYNCINFOVIEW;COMMIT;ALTER TABLE SYNCINFO ALTER IDSTRD TO IDSTR;"
                                       "COMMIT;") +
                            CurrentStatement(QStringLiteral("CREATE VIEW SYNCINFOVIEW")),
                        false, false);
  }
  if (Version <= 101) {
    AddDefaultLayoutRows(DB);
    RunScript(DB, To72Script(), true);
  }
  if (Version <= 114) RunScript(DB, To75Script(), true);
  if (Version <= 117) {
    RunScript(DB, To80Script(), false);
    DB.StartTransaction(1);
    SetAddressFieldParents(DB);
    DB.CommitTransaction(1);
  }
  if (Version <= 128) RunScript(DB, To85Script(), false);
  if (Version <= 133) RunScript(DB, To90Script(), true);
  if (Version <= 144) RunScript(DB, To100Script(), true);
  if (Version <= 160) {
    RunScript(DB, To110Script(), true);
    CreateFirstCalendar(DB);
  }
  if (Version <= 176) RunScript(DB, To112Script(), true);
  if (Version <= 178) {
    RunScript(DB, To116Script(), true);
    DB.ExecSQLStrings(1,
                      QStringLiteral("SET TERM ^ ;\n") + CurrentStatement(QStringLiteral("CREATE TRIGGER DB_CONNECT0")) +
                          QStringLiteral("^\n"),
                      false, true);
    // Keys are rebuilt only while nobody else works in the database.
    if (DB.GetConnectionsCount() <= 1)
      DB.ExecSQLStrings(1,
                        QStringLiteral("ALTER TABLE PARAMS2 DROP CONSTRAINT PK_PARAMS2;COMMIT;"
                                       "ALTER TABLE PARAMS2 ADD CONSTRAINT PK_PARAMS2 PRIMARY KEY (IDUSER, NAME);COMMIT;"
                                       "ALTER TABLE FIELDS DROP CONSTRAINT PK_FIELDS;COMMIT;"
                                       "ALTER TABLE FIELDS ADD CONSTRAINT PK_FIELDS PRIMARY KEY (IDUSER, IDFIELD, "
                                       "IDPARENT, IDTABLE);COMMIT"),
                        false, true);
    DB.ExecSQLStrings(1,
                      QStringLiteral("delete from RepeatInfo where EndDate<'1.1.1911';"
                                     "GRANT SELECT,DELETE ON TODOLISTS TO TRIGGER ACCOUNTS_AD0"),
                      false, false);
    // A column that is wider already cannot be narrowed: then it stays as it is.
    DB.ExecSQLStrings(1, QStringLiteral("ALTER TABLE PARAMS ALTER DROPBOXREVISION TYPE VARCHAR(40)"), false, true);
    DB.ExecSQLStrings(1,
                      QStringLiteral("SET TERM ^ ;\n") +
                          CurrentStatement(QStringLiteral("CREATE TRIGGER TASKUSERDATA_BI0")) + QStringLiteral("^\n"),
                      false, false);
    // Tabs of notes that are gone or in the trash go into the trash.
    DB.ExecWriteSQL(1,
                    QStringLiteral("update NoteTabs set Status=1 where Status=0 and idNote not in(select idNote from "
                                   "Notes where Status=0)"),
                    false);
  }
  if (Version <= 182) {
    RunScript(DB, To118Script(), true);
    // Notes of a tree and tasks of a calendar that are gone go into the trash.
    DB.ExecSQLStrings(1,
                      QStringLiteral("update Notes set Status=1 where Status=0 and idNoteTree not in(select idNoteTree "
                                     "from NoteTrees);update Tasks set Status=1 where Status=0 and Calendar not "
                                     "in(select idCalendar from Calendars)"),
                      false, false);
    QString grants = QStringLiteral("SET TERM ^ ;\n");
    for (const char* table : {"ACCOUNTUSERDATA", "CALENDARS", "CONTACTS", "GROUPS", "NOTETREES", "TODOLISTS"})
      grants += QStringLiteral("GRANT SELECT,DELETE ON %1 TO TRIGGER ACCOUNTS_AD0^\n").arg(QLatin1String(table));
    grants += QStringLiteral(
        "GRANT SELECT,DELETE ON INDICES TO TRIGGER CONTACTS_AD0^\n"
        "GRANT SELECT,DELETE ON ATTACHMENTS TO TRIGGER CONTACTS_BD0^\n"
        "GRANT SELECT,DELETE ON INDICES TO TRIGGER GROUPS_AD0^\n");
    grants += CurrentStatement(QStringLiteral("CREATE TRIGGER ACCOUNTS_AD0")) + QStringLiteral("^\n");
    DB.ExecSQLStrings(1, grants, false, false);
  }
  if (Version <= 184) {
    RunScript(DB, To120Script(), false);
    // The grants of every other user take in the objects of the new schema.
    struct TUserGrant {
      QString Name;
      bool EditCategory, EditContField, EditNoteIcon;
    };
    std::vector<TUserGrant> users;
    {
      TSQLRef q = DB.ExecReadSQL(QStringLiteral(
          "select Name,EditCategory,EditContField,EditNoteIcon from Users where idUser<>1 and UserActive>0 /*$NoCr*/"));
      for (; !q->Eof(); q->Next())
        users.push_back({q->Field(0).AsString().trimmed(), q->Field(1).AsInteger() == 1,
                         q->Field(2).AsInteger() == 1, q->Field(3).AsInteger() == 1});
      q->Close();
    }
    for (const TUserGrant& u : users) DB.Grant(u.Name, u.EditCategory, u.EditContField, u.EditNoteIcon, false);
  }
}

}  // namespace

void SetUpgradeHooks(TUpgradeHooks Value) { Hooks() = std::move(Value); }
const TUpgradeHooks& UpgradeHooks() { return Hooks(); }

QString ExpandUpgradeScript(const QByteArray& Script) {
  QString out;
  const QStringList lines = QString::fromLatin1(Script).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    // Whole-line comments go: a piece of the script must not begin with one (SET TERM would
    // not be recognised) nor consist of one.
    if (trimmed.startsWith(QLatin1String("--"))) continue;
    const bool without = trimmed.startsWith(QLatin1String("@WITHOUT "));
    if (without || trimmed.startsWith(QLatin1String("@CURRENT "))) {
      QString head = trimmed.mid(9);
      QStringList columns;
      if (without) {
        columns = head.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
        head = head.section(QLatin1Char(' '), 1);
      }
      const QChar term = head.isEmpty() ? QChar() : head.back();
      if (term == QLatin1Char('^') || term == QLatin1Char(';')) head.chop(1);
      QString statement = CurrentStatement(head.trimmed());
      // A column is never the first of its list, so it goes with the comma before it.
      for (const QString& column : columns)
        statement.remove(QRegularExpression(QStringLiteral("\\s*,\\s*(\\w+\\.)?%1\\b").arg(column),
                                            QRegularExpression::CaseInsensitiveOption));
      out += statement + term + QLatin1Char('\n');
      continue;
    }
    out += line + QLatin1Char('\n');
  }
  return out;
}

QString CurrentStatement(const QString& Head) {
  QString text = NewDBStatement(Head);
  if (text.isEmpty()) throw EQIROError(QStringLiteral("\"%1\" is missing from the new-database script").arg(Head));
  static const QRegularExpression replaceable(QStringLiteral("^CREATE (VIEW|TRIGGER|PROCEDURE) "),
                                              QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = replaceable.match(text);
  if (m.hasMatch()) text = QStringLiteral("CREATE OR ALTER ") + text.mid(7);
  return text;
}

uint16_t OldestUpgradableDBVersion() { return OldestUpgradableVersion; }

namespace {

// The sub-version that a database of the current version keeps while its tables and columns
// differ from those of a new database: every open compares them again until they agree.
constexpr int StructureDiffersMark = -1;

// The tables of a new database with their columns, from its script.
const std::map<QString, std::set<QString>>& NewDBColumns() {
  static const std::map<QString, std::set<QString>> tables = [] {
    std::map<QString, std::set<QString>> result;
    QString script = QString::fromLatin1(NewDBScript());
    script.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    static const QRegularExpression create(QStringLiteral("CREATE TABLE\\s+(\\w+)\\s*\\((.*?)\\)\\s*[;^]"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression name(QStringLiteral("^\\s*(\\w+)"));
    for (auto it = create.globalMatch(script); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      std::set<QString>& columns = result[m.captured(1).toUpper()];
      // The definitions, split at the commas outside parentheses.
      const QString body = m.captured(2);
      int depth = 0;
      qsizetype start = 0;
      for (qsizetype i = 0; i <= body.size(); ++i) {
        const QChar c = i < body.size() ? body[i] : QLatin1Char(',');
        if (c == QLatin1Char('(')) ++depth;
        if (c == QLatin1Char(')')) --depth;
        if (c != QLatin1Char(',') || depth > 0) continue;
        const QString word = name.match(body.mid(start, i - start)).captured(1).toUpper();
        start = i + 1;
        if (!word.isEmpty() && word != QLatin1String("CONSTRAINT") && word != QLatin1String("PRIMARY") &&
            word != QLatin1String("UNIQUE") && word != QLatin1String("FOREIGN") && word != QLatin1String("CHECK"))
          columns.insert(word);
      }
    }
    return result;
  }();
  return tables;
}

// What keeps the tables and columns of the database from those of a new database, as a text
// for the user; empty when nothing does. Tables that a new database lacks (those of given-up
// devices) are harmless and so are columns beyond its own, unless a row cannot be written
// without a value for them.
QString StructureDifference(TDatabase& DB) {
  std::map<QString, std::set<QString>> found;
  std::set<QString> required;  // "TABLE.COLUMN" of columns beyond a new database's that need a value
  const std::map<QString, std::set<QString>>& expected = NewDBColumns();
  TSQLRef q = DB.ExecReadSQL(QStringLiteral(
      "select trim(r.rdb$relation_name),trim(rf.rdb$field_name),iif(coalesce(rf.rdb$null_flag,f.rdb$null_flag,0)=1 "
      "and rf.rdb$default_source is null and f.rdb$default_source is null,1,0) from rdb$relations r left join "
      "rdb$relation_fields rf on rf.rdb$relation_name=r.rdb$relation_name left join rdb$fields f on "
      "f.rdb$field_name=rf.rdb$field_source where r.rdb$view_blr is null and coalesce(r.rdb$system_flag,0)=0"));
  for (; !q->Eof(); q->Next()) {
    const QString table = q->Field(0).AsString(), column = q->Field(1).AsString();
    std::set<QString>& columns = found[table];
    if (column.isEmpty()) continue;
    columns.insert(column);
    if (q->Field(2).AsInteger() == 1) required.insert(table + QLatin1Char('.') + column);
  }
  q->Close();
  QStringList differences;
  for (const auto& [table, columns] : expected) {
    const auto it = found.find(table);
    if (it == found.end()) {
      differences << QStringLiteral("the table %1 is missing").arg(table);
      continue;
    }
    for (const QString& column : columns)
      if (!it->second.count(column)) differences << QStringLiteral("the column %1.%2 is missing").arg(table, column);
    for (const QString& column : it->second)
      if (!columns.count(column) && required.count(table + QLatin1Char('.') + column))
        differences << QStringLiteral("the column %1.%2 is not one of this version").arg(table, column);
  }
  if (differences.isEmpty()) return QString();
  return QStringLiteral("The database does not have the structure of this version of the program: %1. It is not "
                        "opened, so that nothing is stored into it that it cannot hold; a step of its conversion "
                        "could not be carried out on it.")
      .arg(differences.join(QStringLiteral("; ")));
}

// The built-in note icons that a conversion from 3.0 lacks when it stopped after the script
// that wrote 3.1 and before their rows.
void AddMissingBuiltInNoteIcons(TDatabase& DB) {
  std::set<int> present;
  {
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select idNoteIcon from NoteIcons where idNoteIcon between 0 and 72"));
    for (; !q->Eof(); q->Next()) present.insert(q->Field(0).AsInteger());
    q->Close();
  }
  if (present.size() == 73) return;
  DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged) values(:P0,'1.1.1')"));
  for (int i = 0; i <= 72; ++i) {
    if (present.count(i)) continue;
    q->Params(0).SetInt64(i);
    q->ExecQuery();
  }
  DB.CommitTransaction(1);
}

}  // namespace

bool UpgradeDatabase(TDatabase& DB, uint16_t& Version) {
  int subVersion = 0;
  {
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select DBVersion,DBSubVersion from DBParams"));
    Version = q->Eof() || q->Field(0).IsNull() ? 0 : static_cast<uint16_t>(q->Field(0).AsInteger());
    subVersion = q->Eof() || q->Field(1).IsNull() ? 0 : q->Field(1).AsInteger();
    q->Close();
  }
  // Up to 4.0 the SYSDBA login could own a row of its own beside user 1: the row and the mail
  // of that login become user 1's (only in a database that is converted below).
  if (Version <= 64 && Version >= OldestUpgradableVersion && DB.UserID() != 1 &&
      DB.ReadFieldAsString(QStringLiteral("select CURRENT_USER from RDB$DATABASE"))
              .trimmed()
              .compare(AdminUserName, Qt::CaseInsensitive) == 0) {
    const int32_t old = DB.UserID();
    QString sql;
    // Another login's row may hold id 1 (one that made the database on a server): he takes a new
    // id, with every row of his, before SYSDBA takes 1.
    if (DB.ReadFieldAsInteger(QStringLiteral("select count(*) from Users where idUser=1")) > 0) {
      int32_t id = DB.ReadFieldAsInteger(QStringLiteral("select max(idUser) from Users"));
      bool generator = true;
      try {
        id = std::max(id, DB.ReadFieldAsInteger(QStringLiteral("select gen_id(GEN_USERS_ID,0) from rdb$database")));
      } catch (const EQIROError&) {
        generator = false;
      }
      ++id;
      if (generator) sql += QStringLiteral("SET GENERATOR GEN_USERS_ID TO %1;").arg(id);
      TSQLRef q = DB.ExecReadSQL(QStringLiteral(
          "select trim(f.rdb$relation_name) from rdb$relation_fields f join rdb$relations r on "
          "r.rdb$relation_name=f.rdb$relation_name where f.rdb$field_name='IDUSER' and r.rdb$view_blr is null and "
          "coalesce(r.rdb$system_flag,0)=0"));
      for (; !q->Eof(); q->Next())
        sql += QStringLiteral("update %1 set idUser=%2 where idUser=1;").arg(q->Field(0).AsString()).arg(id);
      q->Close();
    }
    sql += QStringLiteral("update Users set idUser=1 where Name=USER");
    for (const char* table : {"MailAccounts", "MailFolders", "Messages", "MailRules", "MailRuleConditions",
                              "MailRuleActions", "ReminderUserData"})
      sql += QStringLiteral(";update %1 set idUser=1 where idUser=%2").arg(QLatin1String(table)).arg(old);
    DB.ExecSQLStrings(1, sql, false, false);
    DB.SetUserID(1);
  }
  const bool admin = DB.UserID() == 1;

  // A conversion that ended in another structure is not used until the structure is mended.
  if (Version == CurrentDBVersion && subVersion == StructureDiffersMark) {
    const QString difference = StructureDifference(DB);
    if (!difference.isEmpty()) throw EQIROError(difference);
    if (admin) DB.ExecWriteSQL(1, QStringLiteral("update DBParams set DBSubVersion=0"), false);
  }

  if (Version > CurrentDBVersion || (Version < CurrentDBVersion && !admin)) return false;
  if (!admin) return true;

  if (Version < CurrentDBVersion) {
    // A database marked 6.5 whose messages lack the columns of that version stopped inside the
    // step from 5.8: it is taken for 5.8.
    if (Version == 101 && !Succeeds(DB, QStringLiteral("select first 1 idMessageStr from Messages"))) Version = 88;
    if (Version < OldestUpgradableVersion) {
      DBMessage(SafeFormat(QStringLiteral("The database has the older format %d.%d. This version of the program "
                                          "converts databases of format %d.%d or newer only and does not open it."),
                           {Version >> 4, Version & 15, OldestUpgradableVersion >> 4, OldestUpgradableVersion & 15}));
      return false;
    }
    if (!CopyAside(DB)) return false;
    RunSteps(DB, Version, subVersion);
    if (Version <= 49) AddMissingBuiltInNoteIcons(DB);
    // Lenient steps skip what fails on a database: one that ends without a table or column of
    // this version must not be used as if it had them.
    const QString difference = StructureDifference(DB);
    if (!difference.isEmpty()) {
      DB.ExecWriteSQL(1, QStringLiteral("update DBParams set DBSubVersion=%1").arg(StructureDiffersMark), false);
      throw EQIROError(difference);
    }
  }

  // The administrator's closing steps: the to-do triggers in their current form.
  RenewStaleObjects(DB, {QStringLiteral("TRIGGER TODOS_AI0"), QStringLiteral("TRIGGER TODOS_AU0")}, false);
  RenewRights(DB);
  // Named parameters must begin with a capital letter; with a data password the stored names
  // are enciphered and cannot be judged.
  if (DB.Password().isEmpty())
    DB.ExecWriteSQL(1, QStringLiteral("delete from Params2 where ASCII_VAL(Name)<65 or ASCII_VAL(Name)>90"), false);
  return true;
}
