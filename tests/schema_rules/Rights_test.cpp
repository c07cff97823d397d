// Who may change what beyond the item masks: a deleted user keeps no rights, a login without a
// USERS row passes no edit check, and DBPARAMS (the data password's hash) is the
// administrator's. Each rule runs on an embedded database, where the engine enforces SQL
// privileges for every name but SYSDBA as a server does, and on the test server with real
// server logins.
#include "SchemaRulesFixture.h"
#include "database/Database.h"
#include "database/Users.h"
#include "foundation/Params.h"
#include "sql/SqlScripts.h"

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

class Rights : public TSchemaRulesTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) {
      TSchemaRulesTest::SetUp();
    } else {
      QIRO_REQUIRE_TEST_SERVER();
      const TTestServer server = TestServer();
      FFile = TestServerDatabase(QStringLiteral("rights.fdb"));
      CreateEmptyDatabase(FFile, server.User, server.Password);
      FAdmin = OpenTestDB(FFile, server.User, server.Password);
      FAdmin->ExecSQLStrings(1, QString::fromUtf8(NewDBScript()), false, false);
      // Server logins of their own; a run that was stopped may have left them.
      for (const char* login : {"QSALICE", "QSMALLORY"}) {
        FAdmin->ExecSQLStrings(1, QStringLiteral("DROP USER %1").arg(login), false, true);
        FAdmin->ExecSQLStrings(1, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(login, kLoginPassword), false,
                               false);
      }
    }
    AddUser("QSALICE", 2, 2, 2, "0");
    // A contact every user may write.
    Exec(Admin(), "insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) "
                  "values (3000, 1, -1, -1, 'c')");
  }
  void TearDown() override {
    FFresh.clear();
    if (GetParam() && FAdmin)
      FAdmin->ExecSQLStrings(1, QStringLiteral("DROP USER QSALICE;DROP USER QSMALLORY"), false, true);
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

INSTANTIATE_TEST_SUITE_P(Where, Rights, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Embedded"; });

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
// row; the program version and a new identity go through procedures that write only those.
TEST_P(Rights, UsersOnlyReadDBParams) {
  TDB& a = As("QSALICE");
  EXPECT_EQ(Value(a, "select count(*) from DBParams"), 1);
  for (const char* sql : {"update DBParams set PasswordHash=0", "update DBParams set DBVersions='x'",
                          "delete from DBParams", "insert into DBParams (DBVersion) values (192)"})
    EXPECT_TRUE(ErrorOf([&] { Exec(a, sql); }).contains("no permission")) << sql;
  Exec(Admin(), "update DBParams set PasswordHash=77, CryptoAlg=1");
  Exec(a, "execute procedure SETDBVERSIONS('12.0, 13.0')");
  Exec(a, "execute procedure SETDBID(4711)");
  EXPECT_EQ(Column(Admin(), "select DBVersions from DBParams"), QStringList{"12.0, 13.0"});
  EXPECT_EQ(Value(Admin(), "select ID from DBParams"), 4711);
  EXPECT_EQ(Value(Admin(), "select PasswordHash from DBParams"), 77);
  EXPECT_EQ(Value(Admin(), "select CryptoAlg from DBParams"), 1);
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
