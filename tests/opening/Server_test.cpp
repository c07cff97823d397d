// A database on the test server: login, wrong login, and the login dialog of Open(FileName).
#include "opening/OpeningFixture.h"

class ServerTest : public TOpeningTest {
 protected:
  // The template database as a file of the test server; its connection string.
  QString ServerCopy(const QString& name) {
    const QString conn = TestServerDatabase(name);
    CopyTemplateDatabase(ExtractDBFileName(conn));
    return conn;
  }
};

TEST_F(ServerTest, OpensWithLogin) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString conn = ServerCopy("open_login.qiro");
  TDatabase db;
  ASSERT_TRUE(db.Open(conn, s.User, s.Password, QString())) << UI.Boxes().join('\n').toStdString();
  EXPECT_EQ(db.UserID(), 1);
  EXPECT_TRUE(db.SecurityServiceEnabled()) << "the administrator of a server may list its users";
  EXPECT_FALSE(db.BackupServiceEnabled()) << "tried for other users only";
  EXPECT_GE(db.GetConnectionsCount(), 1);
  EXPECT_TRUE(UI.Calls().empty());
  db.Close();
  EXPECT_FALSE(db.SecurityServiceEnabled());
}

TEST_F(ServerTest, WrongLoginGivesText3322) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString conn = ServerCopy("open_wrong.qiro");
  TDatabase db;
  EXPECT_FALSE(db.Open(conn, s.User, s.Password + "-wrong", QString()));
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(UI.Boxes(), QStringList{GetLangStr(3322)});
}

// Without a saved password the login dialog asks; the name is kept upper-cased, the password
// only when "remember" is ticked. Cancel opens nothing.
TEST_F(ServerTest, OpenByNameAsksForTheLogin) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString conn = ServerCopy("open_dialog.qiro");
  ::LoginName = s.User.toLower();
  UI.QueueLogin({true, s.User.toLower(), s.Password, false});
  {
    TDatabase db;
    QString name = conn;
    ASSERT_TRUE(db.Open(name)) << UI.Boxes().join('\n').toStdString();
    EXPECT_EQ(name, conn);
    EXPECT_EQ(::LoginName, s.User.toUpper());
    EXPECT_TRUE(::LoginPassword.isEmpty());
    ASSERT_EQ(UI.Count(TFrontendCall::InputLogin), 1);
    EXPECT_EQ(UI.Last(TFrontendCall::InputLogin)->Text, GetLangStr(3303));
  }
  UI.QueueLogin({false, {}, {}});
  TDatabase db;
  QString name = conn;
  EXPECT_FALSE(db.Open(name));
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 0);
}
