// Connection bookkeeping: one CONNECTIONS row per live attachment.
#include <unistd.h>

#include "SchemaRulesFixture.h"

namespace {

class Connections : public TSchemaRulesTest {
 protected:
  void SetUp() override {
    TSchemaRulesTest::SetUp();
    AddUser("ALICE", 2, 2, 2, "0");
  }
  static QString OwnRow() {
    return QStringLiteral("select count(*) from Connections where idConnection=current_connection "
                          "and UserName=current_user and RemotePID=%1")
        .arg(getpid());
  }
};

// An embedded attachment has no remote process id: this process's id stands in for it.
TEST_F(Connections, AnEmbeddedConnectionIsListedWithThisProcessId) {
  EXPECT_EQ(Value(Admin(), OwnRow()), 1);
  EXPECT_EQ(Value(As("ALICE"), OwnRow()), 1);
}

// A row left by a process that is gone is removed when the user connects again; a second
// attachment of the same process keeps the first one's row, and a closed attachment takes
// its own row away.
TEST_F(Connections, DeadConnectionsAreCleanedWhenTheUserConnects) {
  TDB& first = As("ALICE");
  const int64_t firstId = Value(first, "select current_connection from rdb$database");
  // The row of a client process that died without disconnecting.
  Exec(Admin(), QStringLiteral("insert into Connections (idConnection, UserName, ConnectTime, RemotePID) "
                               "values (999999, 'ALICE', current_timestamp, %1)")
                    .arg(getpid() + 100000));
  // A dead row of another user stays until that user connects.
  Exec(Admin(), QStringLiteral("insert into Connections (idConnection, UserName, ConnectTime, RemotePID) "
                               "values (999998, 'CAROL', current_timestamp, %1)")
                    .arg(getpid() + 100000));

  auto second = OpenTestDB(FFile, "ALICE");
  const int64_t secondId = Value(*second, "select current_connection from rdb$database");
  EXPECT_EQ(Value(Admin(), "select count(*) from Connections where idConnection=999999"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from Connections where idConnection=999998"), 1);
  EXPECT_EQ(Value(Admin(), QStringLiteral("select count(*) from Connections where idConnection in (%1, %2)")
                               .arg(firstId)
                               .arg(secondId)),
            2);

  second->Close();
  EXPECT_EQ(Value(Admin(), QStringLiteral("select count(*) from Connections where idConnection=%1").arg(secondId)), 0);
  EXPECT_EQ(Value(Admin(), QStringLiteral("select count(*) from Connections where idConnection=%1").arg(firstId)), 1);
}

// A failure inside the connect trigger must not lock the user out: here the trigger has
// lost its rights on the table, as in a database whose grants were never renewed.
TEST_F(Connections, AFailingConnectTriggerStillLetsTheUserIn) {
  Exec(Admin(), "revoke all on Connections from trigger DB_CONNECT0");
  std::unique_ptr<TDB> db;
  EXPECT_EQ(ErrorOf([&] { db = OpenTestDB(FFile, "ALICE"); }), "");
  ASSERT_TRUE(db && db->Connected());
  EXPECT_EQ(Value(*db, OwnRow()), 0);
  EXPECT_EQ(Value(*db, "select count(*) from Users"), Value(Admin(), "select count(*) from Users"));
}

}  // namespace
