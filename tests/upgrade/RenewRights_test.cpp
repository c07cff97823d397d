// A database of the current version made before the rules on rights gets them when its
// administrator opens it: the edit check that refuses logins without a USERS row, the trigger
// that revokes a deleted user's grants, read-only DBPARAMS for users, and no grants left to
// logins that are no users.
#include <QElapsedTimer>

#include <QFile>

#include "database/Upgrade.h"
#include "database/Users.h"
#include "mail/ModelHooks.h"
#include "upgrade/UpgradeFixture.h"

namespace {

class RenewRightsTest : public TUpgradeTest {};

TEST_F(RenewRightsTest, AdministratorsOpenBringsTheRightsUpToDate) {
  const QString file = Template();
  Exec(file,
       "SET TERM ^ ;\n"
       "DROP TRIGGER USERS_AD0^\n"
       "DROP PROCEDURE SETDBVERSIONS^\n"
       "DROP PROCEDURE SETDBID^\n"
       "CREATE OR ALTER PROCEDURE EDITCHECK (WRITEACCESS BIGINT, IDEDITOR SMALLINT) AS\n"
       "DECLARE VARIABLE ME SMALLINT; DECLARE VARIABLE WMASK BIGINT; DECLARE VARIABLE FULLACC SMALLINT;\n"
       "BEGIN\n"
       "  SELECT IDUSER, WRITEACCESSMASK, FULLACCESS FROM USERS WHERE NAME = USER INTO :ME, :WMASK, :FULLACC;\n"
       "  IF ((WMASK = 0 OR (ME <> :IDEDITOR AND BIN_AND(:WRITEACCESS, WMASK) = 0)) AND COALESCE(FULLACC, 0) <> 1) THEN\n"
       "    EXCEPTION NORIGHTS;\n"
       "END^\n"
       "SET TERM ; ^\n"
       "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values ('ALICE',2,2,2,1);\n"
       "grant all on DBPARAMS to ALICE;grant all on CONTACTEDITVIEW to ALICE;\n"
       "grant execute on procedure EDITCHECK to GHOST;grant all on CONTACTEDITVIEW to GHOST;\n"
       "grant all on TAGCOLORS to GHOST;\n"
       "insert into Contacts (idContact, idAccount, ReadAccess, WriteAccess, Subject) values (3000, 1, -1, -1, 'c');");
  {
    TDatabase db;
    ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString())) << Boxes().join('|').toStdString();
  }
  EXPECT_EQ(Value(file, "select count(*) from rdb$triggers where rdb$trigger_name='USERS_AD0'"), 1);
  EXPECT_EQ(Value(file, "select count(*) from rdb$procedures where rdb$procedure_name in ('SETDBVERSIONS','SETDBID')"), 2);
  // ALICE reads DBPARAMS and nothing more there; GHOST has no rights left at all.
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE' and "
                        "rdb$relation_name='DBPARAMS' and rdb$privilege<>'S'"),
            0);
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE' and "
                        "rdb$relation_name='DBPARAMS' and rdb$privilege='S'"),
            1);
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE' and "
                        "rdb$relation_name='CONTACTEDITVIEW'"),
            5);
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='GHOST'"), 0);
  // A login without a USERS row now fails the edit check.
  Exec(file, "grant all on CONTACTEDITVIEW to GHOST;grant execute on procedure EDITCHECK to GHOST");
  auto ghost = OpenTestDB(file, "GHOST");
  try {
    ghost->ExecWriteSQL(1, "update ContactEditView set Subject='g' where idContact=3000", false);
    ADD_FAILURE() << "the edit passed";
  } catch (const EQIROError& e) {
    EXPECT_TRUE(e.Message().contains("No rights to perform operation")) << e.Message().toStdString();
  }
}

// The to-do triggers of an older form are made anew at the administrator's open (a current
// one is left as it is).
TEST_F(RenewRightsTest, AdministratorsOpenRenewsAnOlderToDoTrigger) {
  const QString file = Template();
  Exec(file,
       "SET TERM ^ ;\n"
       "CREATE OR ALTER TRIGGER TODOS_AI0 FOR TODOS ACTIVE AFTER INSERT POSITION 0 AS BEGIN POST_EVENT 'TODO'; END^\n"
       "SET TERM ; ^\n");
  const QString source = "select count(*) from rdb$triggers where rdb$trigger_name='%1' and "
                         "rdb$trigger_source containing 'SHOWINSCH'";  // the current form's
  EXPECT_EQ(Value(file, source.arg("TODOS_AI0")), 0);
  for (int open = 0; open < 2; ++open) {
    TDatabase db;
    ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString())) << Boxes().join('|').toStdString();
  }
  EXPECT_EQ(Value(file, source.arg("TODOS_AI0")), 1);
}

// Grants another login made (an earlier administrator, the owner of a file made on a server)
// go with their grantee too: at a user's deletion, and in the sweep of the administrator's open
// for logins that are no users, which then finds nothing left to do at the next open.
TEST_F(RenewRightsTest, GrantsOfAnotherGrantorGoWithTheirLogins) {
  const QString file = Template();
  const QStringList gone{"QSGONE1", "QSGONE2", "QSGONE3", "QSGONE4", "QSGONE5"};
  auto grantAll = [&](const QString& f, const QStringList& logins) {
    auto db = OpenTestDB(f);
    db->StartTransaction(1);
    for (const QString& login : logins) {
      for (const QString& line : GrantScript())
        db->ExecWriteSQL(1, QStringLiteral("GRANT %1 TO USER %2 GRANTED BY QSOTHER").arg(line, login), true);
      for (const char* object : {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS", "DBPARAMS"})
        db->ExecWriteSQL(1, QStringLiteral("GRANT ALL ON %1 TO USER %2 GRANTED BY QSOTHER").arg(object, login), true);
    }
    db->CommitTransaction(1);
  };
  grantAll(file, gone + QStringList{"ALICE"});
  Exec(file, "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values ('ALICE',2,2,2,1)");
  const QString stale = "select count(*) from rdb$user_privileges where rdb$user starting with 'QSGONE'";
  ASSERT_EQ(Value(file, stale), 5 * Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE'"));
  std::printf("five stale logins with %lld grants each, all made by another grantor\n",
              static_cast<long long>(Value(file, stale) / 5));
  // A database stored with the trigger of an earlier version, which revokes object by object
  // as the current login.
  Exec(file,
       "SET TERM ^ ;\n"
       "CREATE OR ALTER TRIGGER USERS_AD0 FOR USERS ACTIVE AFTER DELETE POSITION 0 AS\n"
       "DECLARE VARIABLE OBJ VARCHAR(70);\n"
       "BEGIN\n"
       "  FOR SELECT DISTINCT TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = TRIM(OLD.NAME)\n"
       "      AND RDB$USER_TYPE = 8 AND RDB$OBJECT_TYPE = 0 INTO :OBJ DO\n"
       "  BEGIN\n"
       "    EXECUTE STATEMENT 'REVOKE ALL ON \"' || OBJ || '\" FROM \"' || TRIM(OLD.NAME) || '\"';\n"
       "    WHEN ANY DO BEGIN END\n"
       "  END\n"
       "END^\n");

  auto openTime = [&](const QString& f) {
    QElapsedTimer t;
    t.start();
    TDatabase db;
    EXPECT_TRUE(db.Open(f, "SYSDBA", LocalAdminPassword, QString())) << Boxes().join('|').toStdString();
    db.Close();
    return t.nsecsElapsed() / 1e6;
  };
  const double first = openTime(file);
  EXPECT_EQ(Value(file, stale), 0);
  EXPECT_EQ(Value(file, "select count(*) from rdb$triggers where rdb$trigger_name='USERS_AD0' and "
                        "rdb$trigger_source containing 'GRANTED BY'"),
            1);
  {
    auto db = OpenTestDB(file);
    db->StartTransaction(1);
    DeleteUserRows(*db, db->ReadFieldAsInteger("select idUser from Users where Name='ALICE'"), 2);
    db->CommitTransaction(1);
  }
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE'"), 0);
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='PUBLIC' and rdb$relation_name in "
                        "('CONNECTIONS','USERS','SETDBVERSIONS','SETDBID')"),
            4);
  // Figures for a look by hand: the opens after the sweep against those of a file that never
  // had such grants (no assertion: times vary with the machine).
  const QString clean = Template(QStringLiteral("clean.qiro"));
  openTime(clean);
  double withStale = 0, without = 0;
  for (int i = 0; i < 5; ++i) {
    withStale += openTime(file);
    without += openTime(clean);
  }
  std::printf("administrator's open: first (sweeps the five) %.0f ms; later opens %.0f ms on average, "
              "%.0f ms for a file without them (ratio %.2f)\n",
              first, withStale / 5, without / 5, withStale / without);
}

// A database of format 4.0 that another login made on a server, with users whose grants that
// owner and a second login made, and a row of SYSDBA's own beside the owner's user 1: SYSDBA's
// open converts it, SYSDBA takes user 1 and the owner a new id with his rows, the users keep
// their rights (reading DBPARAMS only), and SYSDBA then deletes users whoever granted them.
TEST_F(RenewRightsTest, UpgradeOfAnOwnerMadeServerDatabaseRenumbersUser1) {
  QIRO_REQUIRE_TEST_SERVER();
  const TOwnedServerDatabase d = MakeOwnedServerDatabase(QStringLiteral("upgrade-owned.qiro"), {QStringLiteral("QSUSERA")},
                                                         {QStringLiteral("QSUSERB")});
  const QString password = TestServer().Password;
  int ownersRows = 0;
  OpenTestDB(d.Connection, d.Owner, d.Password)->ExecWriteSQL(1, QStringLiteral("insert into Params (ViewMode) values (7)"), false);
  {
    auto sysdba = OpenTestDB(d.Connection, QStringLiteral("SYSDBA"), password);
    for (const char* script : {"revert_192_to_184.sql", "revert_184_to_182.sql", "revert_182_to_178.sql",
                               "revert_178_to_176.sql", "revert_176_to_160.sql", "revert_160_to_144.sql",
                               "revert_144_to_133.sql", "revert_133_to_128.sql", "revert_128_to_117.sql",
                               "revert_117_to_114.sql", "revert_114_to_101.sql", "revert_101_to_88.sql",
                               "revert_88_to_85.sql", "revert_85_to_80.sql", "revert_80_to_69.sql",
                               "revert_69_to_66.sql", "revert_66_to_64.sql"}) {
      QFile f(QStringLiteral(QIRO_UPGRADE_TEST_DIR "/") + QLatin1String(script));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << script;
      ASSERT_NO_THROW(sysdba->ExecSQLStrings(1, ExpandUpgradeScript(f.readAll()), false, false)) << script;
    }
    sysdba->ExecSQLStrings(1,
                           "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive) "
                           "values (20,'SYSDBA',1024,1024,1024,1,1)",
                           false, false);
    ownersRows = sysdba->ReadFieldAsInteger("select count(*) from ViewParams where idUser=1") +
                 sysdba->ReadFieldAsInteger("select count(*) from Params where idUser=1");
    ASSERT_EQ(sysdba->ReadFieldAsInteger("select DBVersion from DBParams"), 64);
  }
  InitItemModel();
  {
    TDatabase db;
    ASSERT_TRUE(db.Open(d.Connection, QStringLiteral("SYSDBA"), password, QString())) << Boxes().join('|').toStdString();
    db.Close();
  }
  SetUpgradeHooks({});
  auto sysdba = OpenTestDB(d.Connection, QStringLiteral("SYSDBA"), password);
  EXPECT_EQ(sysdba->ReadFieldAsInteger("select DBVersion from DBParams"), CurrentDBVersion);
  EXPECT_EQ(sysdba->ReadFieldAsInteger("select idUser from Users where Name='SYSDBA'"), 1);
  const int owner = sysdba->ReadFieldAsInteger("select idUser from Users where Name='QSOWNER'");
  EXPECT_GT(owner, 20);
  EXPECT_GT(ownersRows, 0);
  EXPECT_EQ(sysdba->ReadFieldAsInteger(QStringLiteral("select count(*) from ViewParams where idUser=%1").arg(owner)) +
                sysdba->ReadFieldAsInteger(QStringLiteral("select count(*) from Params where idUser=%1").arg(owner)),
            ownersRows);
  for (const QString& user : {QStringLiteral("QSUSERA"), QStringLiteral("QSUSERB")}) {
    auto count = [&](const char* where) {
      return sysdba->ReadFieldAsInteger(
          QStringLiteral("select count(*) from rdb$user_privileges where rdb$user='%1' and %2").arg(user, QLatin1String(where)));
    };
    EXPECT_GT(count("rdb$relation_name='CONTACTEDITVIEW'"), 0) << user.toStdString();
    EXPECT_EQ(count("rdb$relation_name='DBPARAMS' and rdb$privilege<>'S'"), 0) << user.toStdString();
    sysdba->StartTransaction(1);
    const int id = sysdba->ReadFieldAsInteger(QStringLiteral("select idUser from Users where Name='%1'").arg(user));
    try {
      DeleteUserRows(*sysdba, id, 0);
      sysdba->CommitTransaction(1);
    } catch (const EQIROError& e) {
      sysdba->RollbackTransaction(1);
      ADD_FAILURE() << user.toStdString() << ": " << e.Message().toStdString();
    }
    EXPECT_EQ(count("1=1"), 0) << user.toStdString();
  }
}

}  // namespace
