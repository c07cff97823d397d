// Runs between databases opened by users with different rights: each item is judged by the
// rights of the database that holds it, not by those of the database opened last. Users
// deleted on one side leave both sides with their grants, in an ordinary user's world too.
#include "SyncFixture.h"
#include "model/config/Users.h"
#include "support/ChildRun.h"

// The second database is opened last by a user who may write nothing there: a change made on
// that side still reaches the first database, whose own user may write, and the second side's
// read-only record is not overwritten by a change of the first.
TEST_F(SyncTest, EachSideIsJudgedByTheRightsOfItsOwnUser) {
  AddContact(1, "Ann", "Lee");
  AddContact(1, "Bob", "Ray");
  ASSERT_TRUE(Sync(sdBoth));
  ChangeContact(2, "Ann", [](TContact& c) { c.SetFieldByID(cfLastName, QStringLiteral("Long")); });
  ChangeContact(1, "Bob", [](TContact& c) { c.SetFieldByID(cfLastName, QStringLiteral("Roe")); });

  TUserRights readOnly;
  readOnly.UserMask = 2;
  readOnly.WriteAccessMask = 0;
  readOnly.FullAccess = false;
  DB(2).Rights() = readOnly;
  SetGlobalUserRights(readOnly);  // as the open of the second database leaves them
  ASSERT_TRUE(Sync(sdBoth));

  EXPECT_EQ(Contacts(1), (QStringList{Row("Ann", "Long"), Row("Bob", "Roe")}));
  EXPECT_EQ(Contacts(2), (QStringList{Row("Ann", "Long"), Row("Bob", "Ray")}));
}

namespace {

/// A stored user with the rights the program grants an ordinary user; his id.
int32_t AddGrantedUser(TDatabase& DB, const QString& Name) {
  TUserList users(&DB);
  users.Load();
  TUser* u = users.AddNew();
  u->SetName(Name);
  u->SetActive(1);
  users.Store();
  DB.Grant(Name, false, false, false, false);
  users.Load();
  return users.FindUser(Name)->idUser();
}

int64_t PrivilegesOf(TDatabase& DB, const QString& Name) {
  return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from rdb$user_privileges where rdb$user='%1'").arg(Name));
}

}  // namespace

// Run by UserDeletionNeedsNoSecurityDatabase in a child whose engine cannot open its
// security database: a user deleted on one side, the administrator's open and a two-way run
// that deletes him on the other side each take his grants without it.
TEST_F(SyncTest, DISABLED_UserDeletedOnOneSide) {
  // Run as another user, whose other processes read this one's environment: it holds no
  // password of the test server.
  EXPECT_FALSE(qEnvironmentVariableIsSet("QIRO_TEST_SERVER_PASSWORD"));
  AddGrantedUser(DB(1), QStringLiteral("BOB"));
  ASSERT_TRUE(Sync(sdBoth));
  DB(2).Grant(QStringLiteral("BOB"), false, false, false, false);
  ASSERT_GT(PrivilegesOf(DB(2), QStringLiteral("BOB")), 0);
  // A login that holds grants but is no user (deleted before his grants went with him).
  DB(2).Grant(QStringLiteral("GONE"), true, false, false, false);

  TUserList users(&DB(1));
  users.Load();
  ASSERT_NO_THROW(users.DeleteUser(users.FindUser(QStringLiteral("BOB"))->idUser()));
  EXPECT_EQ(PrivilegesOf(DB(1), QStringLiteral("BOB")), 0);
  // The database's own service, as the user list uses it.
  const int32_t carol = AddGrantedUser(DB(1), QStringLiteral("CAROL"));
  DB(1).StartTransaction(1);
  ASSERT_NO_THROW(DB(1).DeleteUser(carol, 0));
  DB(1).CommitTransaction(1);
  EXPECT_EQ(PrivilegesOf(DB(1), QStringLiteral("CAROL")), 0);

  ASSERT_TRUE(Sync(sdBoth, siContacts, true));
  TUserList other(&DB(2));
  other.Load();
  EXPECT_EQ(other.FindUser(QStringLiteral("BOB")), nullptr);
  EXPECT_EQ(PrivilegesOf(DB(2), QStringLiteral("BOB")), 0);
  EXPECT_EQ(PrivilegesOf(DB(2), QStringLiteral("GONE")), 0) << "the administrator's open sweeps them";
}

// Deleting a user needs no security database: an ordinary user of a desktop cannot open the
// engine's (nor root while the machine's server holds it).
TEST(SyncUserDeletion, UserDeletionNeedsNoSecurityDatabase) {
  for (bool nobody : {false, true}) {
    if (nobody && !CanRunAsNobody()) continue;
    const TChildResult r = RunChildWithoutSecurityDatabase(QStringLiteral("SyncTest.DISABLED_UserDeletedOnOneSide"), nobody);
    EXPECT_TRUE(r.Passed) << (nobody ? "as nobody: " : "as root: ") << r.Output.toStdString();
  }
}

// A user row named like the grantee of all logins, made on one side by another client, is not
// carried to the other side (the program refuses the name), and the run goes on; the grants to
// all logins stay as they were on both sides.
TEST_F(SyncTest, UserNamedPublicIsNotCarriedOver) {
  AddContact(2, "Ann", "Lee");
  DB(2).ExecWriteSQL(1, QStringLiteral("insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) "
                                       "values ('PUBLIC',64,64,64,1)"),
                     false);
  ASSERT_TRUE(Sync(sdBoth));
  // What the upgrade does for every user: for this name it would give every login his rights.
  DB(2).Grant(QStringLiteral("PUBLIC"), true, true, true, false);
  for (int side : {1, 2}) {
    TUserList users(&DB(side));
    users.Load();
    EXPECT_EQ(users.FindUser(QStringLiteral("PUBLIC")) != nullptr, side == 2) << side;
    EXPECT_EQ(DB(side).ReadFieldAsInteger(QStringLiteral(
                  "select count(*) from rdb$user_privileges where rdb$user='PUBLIC' and rdb$relation_name in "
                  "('CONNECTIONS','USERS','SETDBVERSIONS','SETDBID')")),
              4)
        << side;
    EXPECT_EQ(DB(side).ReadFieldAsInteger(QStringLiteral(
                  "select count(*) from rdb$user_privileges where rdb$user='PUBLIC' and rdb$grantor<>'SYSDBA' and "
                  "rdb$relation_name not starting with 'RDB$' and rdb$relation_name not starting with 'MON$' and "
                  "rdb$relation_name not starting with 'SEC$'")),
              0)
        << side;
  }
  EXPECT_EQ(Contacts(1), QStringList{Row("Ann", "Lee")});
}

// On a server database another login made, a run with deletions deletes there a user deleted
// on the other side, whoever made his grants (the owner or a second login); his login keeps no
// right there, and the next run has nothing to do at the users.
TEST_F(SyncTest, RunDeletesUsersOfAnOwnerMadeServerDatabase) {
  QIRO_REQUIRE_TEST_SERVER();
  UseOwnedServer(2, {QStringLiteral("QSUSERA")}, {QStringLiteral("QSUSERB")});
  ASSERT_TRUE(Sync(sdBoth));
  {
    TUserList users(&DB(1));
    users.Load();
    for (const char* name : {"QSUSERA", "QSUSERB"}) {
      ASSERT_NE(users.FindUser(QLatin1String(name)), nullptr) << name;
      ASSERT_NO_THROW(users.DeleteUser(users.FindUser(QLatin1String(name))->idUser())) << name;
    }
  }
  bool done = false;
  ASSERT_NO_THROW(done = Sync(sdBoth, siContacts, true));
  EXPECT_TRUE(done);
  TUserList other(&DB(2));
  other.Load();
  for (const char* name : {"QSUSERA", "QSUSERB"}) {
    EXPECT_EQ(other.FindUser(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(PrivilegesOf(DB(2), QLatin1String(name)), 0) << name;
  }
  EXPECT_NE(other.FindUser(QStringLiteral("QSGRANTOR")), nullptr);
  ASSERT_TRUE(Sync(sdBoth, siContacts, true));
}

// Two server databases that share one identity (one a copy of the other), run by an ordinary
// user: he may not give either a new identity, since every user may read it, so the run stops
// before it changes anything; when he opens the second as its administrator, the second takes
// the new identity and the run pairs the records anew.
TEST_F(SyncTest, OnlyAnAdministratorGivesACopyANewIdentity) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer server = TestServer();
  UseServer(1);
  UseServer(2);
  const int32_t shared = DB(1).idDB();
  DB(2).ExecWriteSQL(1, QStringLiteral("update DBParams set ID=%1").arg(shared), false);
  MakeServerLogin(QStringLiteral("QSCOPY"));
  for (int side : {1, 2}) {
    AddGrantedUser(DB(side), QStringLiteral("QSCOPY"));
    DB(side).ExecWriteSQL(1, QStringLiteral("update Users set WriteAccessMask=-1 where Name='QSCOPY'"), false);
  }
  AddContact(1, "Ann", "Lee");
  const auto pairs = [&](int side) {
    return DB(side).ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfoView"));
  };
  for (int side : {1, 2}) {
    FUser[side] = QStringLiteral("QSCOPY");
    FLoginPassword[side] = server.LoginPassword;
  }
  Reopen();
  ASSERT_EQ(DB(2).idDB(), shared);
  EXPECT_THROW(Sync(sdBoth), EQIROError);
  EXPECT_EQ(DB(1).idDB(), shared);
  EXPECT_EQ(DB(2).idDB(), shared);
  EXPECT_EQ(Contacts(2), QStringList{});
  EXPECT_EQ(pairs(1) + pairs(2), 0);

  FUser[2] = server.User;
  FLoginPassword[2] = server.Password;
  Reopen();
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(DB(1).idDB(), shared);
  EXPECT_NE(DB(2).idDB(), shared);
  EXPECT_EQ(Contacts(2), (QStringList{Row("Ann", "Lee")}));
  FUser[1] = server.User;
  FLoginPassword[1] = server.Password;
  Reopen();
}
