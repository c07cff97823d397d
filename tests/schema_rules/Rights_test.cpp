// Who may change what beyond the item masks: a deleted or switched-off user keeps no rights, a
// login without a USERS row passes no edit check, rows stay with their user, stored names never
// run as SQL, and DBPARAMS (the data password's hash, the database's identity) is the
// administrator's. Each rule runs on an embedded database, where the engine enforces SQL
// privileges for every name but SYSDBA as a server does, and on the test server with real
// server logins.
#include "SchemaRulesFixture.h"
#include "database/Database.h"
#include "database/Users.h"
#include "foundation/Params.h"
#include "sql/SqlScripts.h"

#include <QRegularExpression>

namespace {

// Writes that an ordinary user with the program's grants may make and a deleted user may not:
// an item behind the edit check and tables without one. Each may run again (rights are checked
// whether or not a row matches).
const char* const kUserWrites[] = {
    "update ContactEditView set Subject='x' where idContact=3000",
    "update TagColors set Color=2 where Tag='none'",
    "update Links set Link='m' where idLink=-1",
    "update Accounts set LastChanged=current_timestamp where idAccount=1",
};

// The logins this test makes on the server, made up per run.
const QString kLoginPassword = TestServer().LoginPassword;

// Where the rules run: an embedded file, a database of the test server that SYSDBA made, and
// one that another login made (SYSDBA its user 1 after the upgrade's renumbering), whose users'
// grants a second login makes.
enum TWhere { kEmbedded = 0, kServer = 1, kOwnedServer = 2 };

class Rights : public TSchemaRulesTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    if (!GetParam()) {
      TSchemaRulesTest::SetUp();
    } else {
      QIRO_REQUIRE_TEST_SERVER();
      const TTestServer server = TestServer();
      if (GetParam() == kOwnedServer) {
        FFile = MakeOwnedServerDatabase(QStringLiteral("rights-owned.fdb"), {}, {}, true).Connection;
        FAdmin = OpenTestDB(FFile, server.User, server.Password);
        FGrantor = QStringLiteral("QSGRANTOR");
      } else {
        FFile = TestServerDatabase(QStringLiteral("rights.fdb"));
        CreateEmptyDatabase(FFile, server.User, server.Password);
        FAdmin = OpenTestDB(FFile, server.User, server.Password);
        FAdmin->ExecSQLStrings(1, QString::fromUtf8(NewDBScript()), false, false);
      }
      // Server logins of their own.
      for (const char* login : {"QSALICE", "QSMALLORY"}) MakeServerLogin(QLatin1String(login));
    }
    AddUser("QSALICE", 2, 2, 2, "0");
    // A contact every user may write.
    Exec(Admin(), "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) "
                  "values (3000, 1, -1, -1, 'c')");
  }
  void TearDown() override {
    FFresh.clear();
    TSchemaRulesTest::TearDown();
  }
  std::unique_ptr<TDB> Connect(const QString& user) override {
    if (!GetParam()) return TSchemaRulesTest::Connect(user);
    return OpenTestDB(FFile, user, user == QLatin1String("SYSDBA") ? TestServer().Password : kLoginPassword);
  }
  // A fresh connection: the engine keeps the rights of an attachment as they were at its start.
  TDB& Fresh(const QString& user) {
    FFresh.push_back(Connect(user));
    return *FFresh.back();
  }
  std::vector<std::unique_ptr<TDB>> FFresh;
};

INSTANTIATE_TEST_SUITE_P(Where, Rights, ::testing::Values(kEmbedded, kServer, kOwnedServer), [](const auto& info) {
  return info.param == kOwnedServer ? "OwnedServer" : info.param == kServer ? "Server" : "Embedded";
});

// Deleting a user takes his grants with his row: his login can neither change items nor write
// the tables that have no edit check.
TEST_P(Rights, DeletedUserKeepsNoRights) {
  for (const char* sql : kUserWrites) EXPECT_EQ(ErrorOf([&] { Exec(Fresh("QSALICE"), sql); }), "") << sql;
  Admin().StartTransaction(1);
  DeleteUserRows(Admin(), UserId("QSALICE"), 2);
  Admin().CommitTransaction(1);
  for (const char* sql : kUserWrites) EXPECT_NE(ErrorOf([&] { Exec(Fresh("QSALICE"), sql); }), "") << sql;
  EXPECT_EQ(Value(Admin(), "select count(*) from rdb$user_privileges where rdb$user='QSALICE'"), 0);
}

// A login that holds the grants but has no USERS row (a user deleted before his grants were
// revoked with him) passes no edit check.
TEST_P(Rights, EditCheckRefusesLoginsWithoutUsersRow) {
  GrantUser("QSMALLORY");
  for (const char* sql : {"update ContactEditView set Subject='m' where idContact=3000",
                          "delete from ContactEditView where idContact=3000"})
    EXPECT_TRUE(ErrorOf([&] { Exec(As("QSMALLORY"), sql); }).contains("No rights to perform operation")) << sql;
  EXPECT_EQ(Value(Admin(), "select count(*) from Contacts where idContact=3000 and Subject='c'"), 1);
}

// DBPARAMS holds the data password's hash: users read it and may not change, add or delete a
// row; the program version and the administrator's new identity go through procedures that
// write only those.
TEST_P(Rights, UsersOnlyReadDBParams) {
  TDB& a = As("QSALICE");
  EXPECT_EQ(Value(a, "select count(*) from DBParams"), 1);
  for (const char* sql : {"update DBParams set PasswordHash=0", "update DBParams set DBVersions='x'",
                          "delete from DBParams", "insert into DBParams (DBVersion) values (192)"})
    EXPECT_TRUE(ErrorOf([&] { Exec(a, sql); }).contains("no permission")) << sql;
  Exec(Admin(), "update DBParams set PasswordHash=77, CryptoAlg=1, ID=300");
  Exec(a, "execute procedure SETDBVERSIONS('12.0, 13.0')");
  Exec(Admin(), "execute procedure SETDBID(4711, 300)");
  EXPECT_EQ(Column(Admin(), "select DBVersions from DBParams"), QStringList{"12.0, 13.0"});
  EXPECT_EQ(Value(Admin(), "select ID from DBParams"), 4711);
  EXPECT_EQ(Value(Admin(), "select PasswordHash from DBParams"), 77);
  EXPECT_EQ(Value(Admin(), "select CryptoAlg from DBParams"), 1);
}

// The identity decides how the pairs of every later run match, and every user may read it:
// naming it proves nothing, so only the administrator gives the database a new one.
TEST_P(Rights, OnlyTheAdministratorTakesANewIdentity) {
  Exec(Admin(), "update DBParams set ID=300");
  for (const char* sql : {"execute procedure SETDBID(4711)", "execute procedure SETDBID(4711, 301)",
                          "execute procedure SETDBID(4711, NULL)", "execute procedure SETDBID(4711, 300)"})
    EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), sql); }).contains("No rights to perform operation")) << sql;
  EXPECT_EQ(Value(Admin(), "select ID from DBParams"), 300);
  Exec(Admin(), "execute procedure SETDBID(4711, 300)");
  EXPECT_EQ(Value(Admin(), "select ID from DBParams"), 4711);
  Exec(Admin(), "execute procedure SETDBID(5)");
  EXPECT_EQ(Value(Admin(), "select ID from DBParams"), 5);
}

// A user switched off passes no edit check with any client, as a deleted one; switched on
// again, he writes as before.
TEST_P(Rights, SwitchedOffUserPassesNoEditCheck) {
  const char* const edits[] = {"update ContactEditView set Subject='x' where idContact=3000",
                               "delete from ContactEditView where idContact=3000"};
  for (const char* active : {"0", "NULL", "2"}) {
    Exec(Admin(), QStringLiteral("update Users set UserActive=%1 where Name='QSALICE'").arg(active));
    for (const char* sql : edits)
      EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), sql); }).contains("No rights to perform operation"))
          << active << ": " << sql;
  }
  EXPECT_EQ(Value(Admin(), "select count(*) from Contacts where idContact=3000 and Subject='c'"), 1);
  Exec(Admin(), "update Users set UserActive=1 where Name='QSALICE'");
  for (const char* sql : edits) EXPECT_EQ(ErrorOf([&] { Exec(Fresh("QSALICE"), sql); }), "") << sql;
}

// A user cannot move his rows into another user's set: a pair row moved to the administrator
// would make the administrator's next run act on it. The administrator moves rows.
TEST_P(Rights, RowsStayWithTheirUser) {
  TDB& a = As("QSALICE");
  Exec(a, "insert into SyncInfoView (SyncType, idDevice, idDatabase, idRecord, idLocalRecord) "
          "values (1, 77, 1, 999999, 3000)");
  Exec(a, "insert into TemplateView (idTemplate, Name) values (80, 't')");
  Exec(a, "insert into PGPKeyView (idKey, Emails) values (95, 'a@x')");
  for (const char* sql : {"update SyncInfoView set idUser=1", "update TemplateView set idUser=1",
                          "update PGPKeyView set idUser=1 where idKey=95", "update SyncInfoView set idUser=-1"})
    EXPECT_TRUE(ErrorOf([&] { Exec(a, sql); }).contains("No rights to perform operation")) << sql;
  const int alice = UserId("QSALICE");
  EXPECT_EQ(Value(Admin(), QStringLiteral("select count(*) from SyncInfo where idUser=%1").arg(alice)), 1);
  EXPECT_EQ(Value(Admin(), "select count(*) from SyncInfo where idUser<>" + QString::number(alice)), 0);
  // His own rows stay his to change.
  EXPECT_EQ(ErrorOf([&] { Exec(a, "update SyncInfoView set Hash=5, idUser=idUser"); }), "");
  Exec(Admin(), QStringLiteral("update SyncInfo set idUser=1 where idUser=%1").arg(alice));
  EXPECT_EQ(Value(Admin(), "select count(*) from SyncInfo where idUser=1"), 1);
}

// A grantee's name is a name, never SQL: the administrator's open, which cuts back the write
// rights of others on DBPARAMS and sweeps the grants of logins that are no users, runs each
// revoke and grant on its own.
TEST_P(Rights, GranteeNamesNeverRunAsSQL) {
  const QString evil = QStringLiteral(";GRANT ALL ON USERS TO PUBLIC;");
  Exec(Admin(), "grant all on DBParams to \"" + evil + "\"");  // as older versions granted users
  Exec(Admin(), "grant select on ContactEditView to \"" + evil + "\"");
  TDatabase db;
  ASSERT_TRUE(db.Open(FFile, "SYSDBA", GetParam() ? TestServer().Password : QString(), QString()));
  db.Close();
  EXPECT_EQ(Column(Admin(), "select trim(rdb$privilege) from rdb$user_privileges where rdb$user='PUBLIC' and "
                            "rdb$relation_name='USERS'"),
            QStringList{"S"});
  EXPECT_EQ(Value(Admin(), "select count(*) from rdb$user_privileges where rdb$user='" + evil + "'"), 0);
  EXPECT_NE(ErrorOf([&] { Exec(Fresh("QSALICE"), "update Users set FullAccess=1 where Name=CURRENT_USER"); }), "");
  EXPECT_EQ(Value(Admin(), "select FullAccess from Users where Name='QSALICE'"), 0);
}

// A database made before these rules gets them at its administrator's next open: switched-off
// users, the identity, rows kept with their users and a user's delete without a revoke on
// all objects.
TEST_P(Rights, AdministratorsOpenBringsTheRulesToOlderDatabases) {
  QString old = QStringLiteral("SET TERM ^ ;\n");
  for (const QString& t : Column(Admin(), "select rdb$trigger_name from rdb$triggers where trim(rdb$trigger_name) like "
                                          "'%\\_BU9' escape '\\' or trim(rdb$trigger_name) similar to '%\\_(EDIT|ACTIVE)' "
                                          "escape '\\'"))
    old += QStringLiteral("DROP TRIGGER %1^\n").arg(t);
  old += QStringLiteral(
      "DROP PROCEDURE ITEMEDITCHECK^\nDROP PROCEDURE ACTIVECHECK^\n"
      "CREATE OR ALTER TRIGGER FIELDS_BI0 FOR FIELDS ACTIVE BEFORE INSERT POSITION 0 AS\n"
      "BEGIN IF (NEW.IDUSER IS NULL) THEN NEW.IDUSER = (SELECT IDUSER FROM USERS WHERE NAME = USER); END^\n");
  old += QStringLiteral(
      "CREATE OR ALTER PROCEDURE SETDBID (ID INTEGER) AS BEGIN UPDATE DBPARAMS SET ID = :ID; END^\n"
      "DROP PROCEDURE ADMINCHECK^\n"
      "CREATE OR ALTER PROCEDURE EDITCHECK (WRITEACCESS BIGINT, IDEDITOR SMALLINT) AS\n"
      "DECLARE VARIABLE ME SMALLINT; DECLARE VARIABLE WMASK BIGINT; DECLARE VARIABLE FULLACC SMALLINT;\n"
      "BEGIN\n"
      "  SELECT IDUSER, WRITEACCESSMASK, FULLACCESS FROM USERS WHERE NAME = USER INTO :ME, :WMASK, :FULLACC;\n"
      "  IF (ROW_COUNT = 0) THEN EXCEPTION NORIGHTS;\n"
      "  IF ((WMASK = 0 OR (ME <> :IDEDITOR AND BIN_AND(:WRITEACCESS, WMASK) = 0)) AND COALESCE(FULLACC, 0) <> 1)\n"
      "    THEN EXCEPTION NORIGHTS;\n"
      "END^\n"
      "CREATE OR ALTER TRIGGER USERS_AD0 FOR USERS ACTIVE AFTER DELETE POSITION 0 AS\n"
      "BEGIN\n"
      "  IF (TRIM(OLD.NAME) <> '' AND UPPER(TRIM(OLD.NAME)) <> 'SYSDBA') THEN\n"
      "    EXECUTE STATEMENT 'REVOKE ALL ON ALL FROM \"' || REPLACE(TRIM(OLD.NAME), '\"', '\"\"') || '\"';\n"
      "END^\n");
  Admin().ExecSQLStrings(1, old, false, false);
  Exec(Admin(), "update DBParams set ID=300");
  Exec(Fresh("QSALICE"), "insert into SyncInfoView (SyncType, idDevice, idDatabase, idRecord, idLocalRecord) "
                         "values (1, 77, 1, 999999, 3000)");
  {
    TDatabase db;
    ASSERT_TRUE(db.Open(FFile, "SYSDBA", GetParam() ? TestServer().Password : QString(), QString()));
    db.Close();
  }
  EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), "update SyncInfoView set idUser=1"); })
                  .contains("No rights to perform operation"));
  EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), "execute procedure SETDBID(4711)"); })
                  .contains("No rights to perform operation"));
  Exec(Admin(), "update Users set UserActive=0 where Name='QSALICE'");
  EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), "update ContactEditView set Subject='x' where idContact=3000"); })
                  .contains("No rights to perform operation"));
  EXPECT_EQ(Value(Admin(), "select count(*) from rdb$triggers where rdb$trigger_name='USERS_AD0' and "
                           "rdb$trigger_source containing 'ON ALL'"),
            0);
}

// Column layouts: a user adds his own, never one for another user nor the defaults every
// user reads (user -1); the administrator adds any.
TEST_P(Rights, AUserAddsColumnLayoutsForHimselfOnly) {
  const QString insert = QStringLiteral(
      "insert into FieldEditView (idUser, idField, idTable, idParent, Visible) values (%1, %2, 1, 0, 1)");
  for (const char* user : {"1", "-1"})
    EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), insert.arg(QLatin1String(user)).arg(940)); })
                    .contains("No rights to perform operation"))
        << user;
  EXPECT_EQ(Value(Admin(), "select count(*) from Fields where idField=940"), 0);
  Exec(Fresh("QSALICE"), insert.arg(UserId("QSALICE")).arg(941));
  Exec(Fresh("QSALICE"), "insert into FieldEditView (idField, idTable, idParent, Visible) values (942, 1, 0, 1)");
  EXPECT_EQ(Value(Admin(), QStringLiteral("select count(*) from Fields where idField in (941, 942) and idUser=%1")
                               .arg(UserId("QSALICE"))),
            2);
  Exec(Admin(), insert.arg(-1).arg(943));
  EXPECT_EQ(Value(Admin(), "select count(*) from Fields where idField=943 and idUser=-1"), 1);
}

// A database made before the editor checks of the rows beside the items (links, repeat rules,
// list members, shared rows) gets them at its administrator's next open.
TEST_P(Rights, AdministratorsOpenBringsTheEditorChecksToOlderDatabases) {
  Exec(Admin(), "insert into Links (idLink, idItem, NonText, Link) values (5000, 3000, 0, 'l')");
  Exec(Admin(), "insert into TagColors (Tag, Color) values ('t', 1)");
  Exec(Admin(), "update ContactEditView set WriteAccess=1 where idContact=3000");
  QString old = QStringLiteral("SET TERM ^ ;\n");
  for (const QString& t : Column(Admin(), "select rdb$trigger_name from rdb$triggers where "
                                          "trim(rdb$trigger_name) similar to '%\\_(EDIT|ACTIVE)' escape '\\'"))
    old += QStringLiteral("DROP TRIGGER %1^\n").arg(t);
  old += QStringLiteral(
      "DROP PROCEDURE ITEMEDITCHECK^\nDROP PROCEDURE ACTIVECHECK^\n"
      "CREATE OR ALTER TRIGGER FIELDS_BI0 FOR FIELDS ACTIVE BEFORE INSERT POSITION 0 AS\n"
      "BEGIN IF (NEW.IDUSER IS NULL) THEN NEW.IDUSER = (SELECT IDUSER FROM USERS WHERE NAME = USER); END^\n");
  Admin().ExecSQLStrings(1, old, false, false);
  ASSERT_EQ(Value(Admin(), "select count(*) from rdb$procedures where rdb$procedure_name='ITEMEDITCHECK'"), 0);
  {
    TDatabase db;
    ASSERT_TRUE(db.Open(FFile, "SYSDBA", GetParam() ? TestServer().Password : QString(), QString()));
    db.Close();
  }
  EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), "delete from Links where idItem=3000"); })
                  .contains("No rights to perform operation"));
  EXPECT_TRUE(ErrorOf([&] {
                Exec(Fresh("QSALICE"), "insert into FieldEditView (idUser, idField, idTable, idParent) values (-1, 7, 1, 0)");
              }).contains("No rights to perform operation"));
  Exec(Admin(), "update Users set UserActive=0 where Name='QSALICE'");
  EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), "update TagColors set Color=2"); }).contains("No rights"));
  EXPECT_TRUE(ErrorOf([&] { Exec(Fresh("QSALICE"), "insert into Accounts (idAccount, Name) values (9, 'a')"); })
                  .contains("No rights"));
  EXPECT_EQ(Value(Admin(), "select count(*) from Links where idItem=3000"), 1);
  const QString script = QString::fromLatin1(NewDBScript());
  EXPECT_EQ(Value(Admin(), "select count(*) from rdb$triggers where trim(rdb$trigger_name) similar to "
                           "'%\\_(EDIT|ACTIVE)' escape '\\'"),
            script.count(QRegularExpression(QStringLiteral("CREATE TRIGGER \\w+_(EDIT|ACTIVE) "))));
}

// A user opens the database as the program does and records the program's version, though
// he may not write DBPARAMS himself.
TEST_P(Rights, AUserRecordsTheProgramVersionOnOpening) {
  Exec(Admin(), "update DBParams set DBVersions='11.0'");
  TDatabase db;
  ASSERT_TRUE(db.Open(FFile, "QSALICE", GetParam() ? kLoginPassword : QString(), QString()));
  db.Close();
  EXPECT_EQ(Column(Admin(), "select DBVersions from DBParams"), QStringList{"11.0, " + ProgramVersion});
}

class OwnerRights : public TTempDirTest {};

// The engine's administrator and the database's owner pass the edit check without a USERS row.
TEST_F(OwnerRights, AdministratorAndOwnerPassWithoutUsersRow) {
  for (const char* owner : {"SYSDBA", "QSOWNER"}) {
    const QString file = TempPath(QStringLiteral("%1.fdb").arg(owner));
    CreateEmptyDatabase(file, owner);
    auto db = OpenTestDB(file, owner);
    db->ExecSQLStrings(1, QString::fromUtf8(NewDBScript()), false, false);
    db->ExecWriteSQL(1, QStringLiteral("delete from Users"), false);
    EXPECT_NO_THROW(db->ExecSQLStrings(1, QStringLiteral("execute procedure EDITCHECK(0, 99)"), false, false)) << owner;
  }
}

}  // namespace
