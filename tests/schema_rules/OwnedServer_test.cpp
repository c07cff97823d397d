// A server database as real ones are: made by a login other than SYSDBA, with users whose
// grants that owner made and users whose grants a second login made. The administrator (the
// owner, or SYSDBA after the upgrade's renumbering of user 1) removes every grant whoever made
// it: at a user's deletion, in the cut-back of DBPARAMS to reading, and in the sweep of logins
// that are no users.
#include "SchemaRulesFixture.h"
#include "database/Database.h"
#include "database/Users.h"

namespace {

class OwnedServer : public TSchemaRulesTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    QIRO_REQUIRE_TEST_SERVER();
    FDB = MakeOwnedServerDatabase(GetParam() ? QStringLiteral("owned-sysdba.fdb") : QStringLiteral("owned.fdb"),
                                  {QStringLiteral("QSUSERA")}, {QStringLiteral("QSUSERB")}, GetParam());
    FFile = FDB.Connection;
    FAdmin = Connect(FDB.Administrator());
    static bool said[2] = {false, false};
    if (!said[GetParam()]) {
      said[GetParam()] = true;
      std::printf("fixture %s, administrator %s, grants (grantee grantor count):\n  %s\n",
                  qPrintable(FDB.Connection), qPrintable(FDB.Administrator()),
                  qPrintable(GrantSummary(*FAdmin).join("\n  ")));
    }
  }
  std::unique_ptr<TDB> Connect(const QString& user) override { return OpenTestDB(FFile, user, FDB.PasswordOf(user)); }
  // The program's open as the administrator.
  void AdministratorsOpen() {
    TDatabase db;
    ASSERT_TRUE(db.Open(FFile, FDB.Administrator(), FDB.PasswordOf(FDB.Administrator()), QString()));
    db.Close();
  }
  int64_t Rights(const QString& user, const QString& where = QStringLiteral("1=1")) {
    return Value(Admin(),
                 QStringLiteral("select count(*) from rdb$user_privileges where rdb$user='%1' and %2").arg(user, where));
  }
  TOwnedServerDatabase FDB;
};

INSTANTIATE_TEST_SUITE_P(Administrator, OwnedServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SysdbaAsUser1" : "Owner"; });

// The administrator deletes a user whoever made his grants; the login keeps no right.
TEST_P(OwnedServer, AdministratorDeletesUsersWhoeverGrantedThem) {
  for (const QString& user : FDB.OwnerGranted + FDB.GrantorGranted) {
    ASSERT_GT(Rights(user), 0) << user.toStdString();
    const int id = UserId(user);
    const int64_t mask = Value(Admin(), QStringLiteral("select UserMask from Users where idUser=%1").arg(id));
    const QString error = ErrorOf([&] {
      Admin().StartTransaction(1);
      DeleteUserRows(Admin(), id, mask);
      Admin().CommitTransaction(1);
    });
    if (!error.isEmpty()) Admin().RollbackTransaction(1);
    EXPECT_EQ(error.toStdString(), "") << user.toStdString();
    EXPECT_EQ(Value(Admin(), "select count(*) from Users where Name='" + user + "'"), 0) << user.toStdString();
    EXPECT_EQ(Rights(user), 0) << user.toStdString();
    EXPECT_NE(ErrorOf([&] { Exec(*Connect(user), "update TagColors set Color=2 where Tag='none'"); }), "")
        << user.toStdString();
  }
}

// After the administrator's open users only read DBPARAMS, whoever granted them more, and
// every user still opens the database.
TEST_P(OwnedServer, AdministratorsOpenLeavesUsersOnlyReadingDBParams) {
  AdministratorsOpen();
  for (const QString& user : FDB.OwnerGranted + FDB.GrantorGranted + QStringList{FDB.Grantor}) {
    EXPECT_EQ(Rights(user, "rdb$relation_name='DBPARAMS' and rdb$privilege<>'S'"), 0) << user.toStdString();
    EXPECT_GT(Rights(user, "rdb$relation_name='DBPARAMS' and rdb$privilege='S'"), 0) << user.toStdString();
    EXPECT_TRUE(ErrorOf([&] { Exec(*Connect(user), "update DBParams set PasswordHash=0"); }).contains("no permission"))
        << user.toStdString();
    TDatabase db;
    EXPECT_TRUE(db.Open(FFile, user, FDB.Password, QString())) << user.toStdString();
  }
}

// Logins whose user rows went without their grants (deleted by an older version, or by a
// client that bypassed the trigger) lose every grant at the administrator's open.
TEST_P(OwnedServer, AdministratorsOpenSweepsGrantsOfLoginsWithoutUserRow) {
  Exec(Admin(), "alter trigger USERS_AD0 inactive");
  Exec(Admin(), "delete from Users where Name in ('QSUSERA','QSUSERB')");
  Exec(Admin(), "alter trigger USERS_AD0 active");
  AdministratorsOpen();
  EXPECT_EQ(Rights("QSUSERA"), 0);
  EXPECT_EQ(Rights("QSUSERB"), 0);
  EXPECT_GT(Rights(FDB.Grantor), 0);
}

// A user named PUBLIC is refused by the program; when such a row is there all the same (made
// by another client), deleting it leaves the grants to all logins in place, and the
// administrator's open gives back those that are missing. Every user then still opens.
TEST_P(OwnedServer, PublicKeepsItsGrants) {
  const QString order = "select trim(rdb$privilege) || ' ' || trim(rdb$relation_name) from rdb$user_privileges "
                        "where rdb$user='PUBLIC' and rdb$relation_name in ('CONNECTIONS','USERS','SETDBVERSIONS',"
                        "'SETDBID') order by 1";
  const QStringList before = Column(Admin(), order);
  ASSERT_EQ(before.size(), 4) << before.join(", ").toStdString();
  Exec(Admin(), "insert into Users (Name, UserMask, ReadAccessMask, WriteAccessMask, UserActive) "
                "values ('PUBLIC', 1024, 1024, 1024, 1)");
  Admin().StartTransaction(1);
  const int id = UserId("PUBLIC");
  DeleteUserRows(Admin(), id, 1024);
  Admin().CommitTransaction(1);
  EXPECT_EQ(Column(Admin(), order), before);
  {
    TDatabase db;
    EXPECT_TRUE(db.Open(FFile, "QSUSERA", FDB.Password, QString()));
  }
  // Missing grants (gone with an older version's delete) come back.
  for (const char* sql : {"revoke select on USERS from PUBLIC", "revoke execute on procedure SETDBID from PUBLIC"})
    Exec(*Connect(FDB.Owner), sql);
  AdministratorsOpen();
  EXPECT_EQ(Column(Admin(), order), before);
  TDatabase db;
  EXPECT_TRUE(db.Open(FFile, "QSUSERB", FDB.Password, QString()));
}

}  // namespace
