#include "AppFixture.h"

#include <QFileInfo>
#include <memory>

#include "app/AboutFrm.h"
#include "app/ExceptDlg.h"
#include "app/Main.h"
#include "foundation/LangStr.h"
#include "foundation/Messages.h"
#include "foundation/QIROUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LangForms.h"

namespace {

/// The main window over the fixture's databases, with the usage events recorded.
class MainFormTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetUsageEventHook([this](const QString& Name, const QString&, const QString&) { FEvents << Name; });
  }
  void TearDown() override {
    Form.reset();
    SetUsageEventHook(nullptr);
    AppTest::TearDown();
  }
  TMainForm& Make() {
    Form = std::make_unique<TMainForm>();
    return *Form;
  }
  /// The texts of the message boxes shown so far.
  QStringList Boxes() const {
    QStringList texts;
    for (const TFrontendCall& c : UI.Calls())
      if (c.Kind == TFrontendCall::MessageBox) texts << c.Caption + u':' + c.Text;
    return texts;
  }

  std::unique_ptr<TMainForm> Form;
  QStringList FEvents;
};

}  // namespace

// Every element carries its name, and the texts come from the language file by their ids.
TEST_F(MainFormTest, ElementsAndTexts) {
  TMainForm& f = Make();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("QIRO Synchronizer"));
  for (const char* name :
       {"GroupBox1", "GroupBox3", "Local1RB", "Net1RB", "Local2RB", "Net2RB", "PageControl1", "PageControl2",
        "LocFile1CB", "LocSelFile1Btn", "LocPass1Ed", "LocRemember1CB", "Server1CB", "SelServer1Btn", "NetFile1CB",
        "Login1CB", "NetPass1Ed", "NetDataPass1Ed", "NetRemember1CB", "LocFile2CB", "LocalSelFile2Btn",
        "LocPass2Ed", "LocRemember2CB", "Server2CB", "SelServer2Btn", "NetFile2CB", "Login2CB", "NetPass2Ed",
        "NetDataPass2Ed", "NetRemember2CB", "SyncBtn", "SyncZap2", "SyncZap1", "OpenDialog1"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(f.findChild<QObject*>(QString::fromLatin1(name)), nullptr);
  }
  EXPECT_EQ(f.Local1RB->text(), GetLangStr(5000));
  EXPECT_EQ(f.Net2RB->text(), GetLangStr(5001));
  EXPECT_EQ(f.SyncBtn->text(), GetLangStr(5005));
  EXPECT_EQ(f.SyncZap2->text(), QStringLiteral(">>"));
  EXPECT_EQ(f.SyncZap1->text(), QStringLiteral("<<"));
  EXPECT_EQ(f.NetRemember2CB->text(), GetLangStr(94));
  EXPECT_EQ(f.LoginGroup1->title(), GetLangStr(3303));
  EXPECT_EQ(f.FileMI->title(), GetLangStr(100));
  EXPECT_EQ(f.HelpAboutMI->text(), GetLangStr(167));
  EXPECT_EQ(f.NetPass1Ed->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.LocPass2Ed->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.ToolsLangMI->actions().size(), static_cast<qsizetype>(Languages.size()));
  EXPECT_EQ(f.centralWidget()->size(), QSize(762, 321));
  EXPECT_FALSE(f.SyncBtn->isEnabled());
}

// The buttons are enabled exactly when both panels are complete: a local panel needs its file,
// a server panel its server, path, login and password (the data password may be empty).
TEST_F(MainFormTest, ButtonsFollowTheCompletePanels) {
  TMainForm& f = Make();
  struct TCase {
    const char* Name;
    bool Net;
    QString File, Server, Path, Login, Password;
    bool Enabled;
  };
  const TCase cases[] = {
      {"local file, empty data password", false, "a.qiro", "", "", "", "", true},
      {"local without file", false, "", "srv", "/p", "U", "pw", false},
      {"server, empty data password", true, "", "srv", "/p", "U", "pw", true},
      {"server without password", true, "a.qiro", "srv", "/p", "U", "", false},
      {"server without login", true, "", "srv", "/p", "", "pw", false},
      {"server without path", true, "", "srv", "", "U", "pw", false},
      {"server without server", true, "", "", "/p", "U", "pw", false},
  };
  f.LocFile2CB->setEditText(QStringLiteral("b.qiro"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    (c.Net ? f.Net1RB : f.Local1RB)->setChecked(true);
    EXPECT_EQ(f.PageControl1->currentIndex(), c.Net ? 1 : 0);
    f.LocFile1CB->setEditText(c.File);
    f.Server1CB->setEditText(c.Server);
    f.NetFile1CB->setEditText(c.Path);
    f.Login1CB->setEditText(c.Login);
    f.NetPass1Ed->setText(c.Password);
    for (QPushButton* b : {f.SyncBtn, f.SyncZap1, f.SyncZap2}) EXPECT_EQ(b->isEnabled(), c.Enabled);
  }
  // Switching the panel to the other page decides the buttons at once.
  f.Local1RB->setChecked(true);
  EXPECT_FALSE(f.SyncBtn->isEnabled());
  f.LocFile1CB->setEditText(QStringLiteral("a.qiro"));
  EXPECT_TRUE(f.SyncBtn->isEnabled());
  f.Net2RB->setChecked(true);
  EXPECT_FALSE(f.SyncBtn->isEnabled());
}

// The fields start from the settings values; closing the window writes them back, keeping a
// password only when the remember box of its panel is ticked (the login is always kept).
TEST_F(MainFormTest, SettingsInAndOut) {
  DBType1 = 1;
  Server1 = QStringLiteral("srv"), NetFile1 = QStringLiteral("/db/a.qiro"), NetLogin1 = QStringLiteral("ANN");
  NetPass1 = QStringLiteral("pw1"), NetDataPass1 = QStringLiteral("data1"), NetRememb1 = true;
  LocDBFile2 = QStringLiteral("/tmp/b.qiro"), LocPass2 = QStringLiteral("pw2"), LocRememb2 = true;
  TMainForm& f = Make();
  EXPECT_TRUE(f.Net1RB->isChecked());
  EXPECT_EQ(f.PageControl1->currentIndex(), 1);
  EXPECT_TRUE(f.Local2RB->isChecked());
  EXPECT_EQ(f.Server1CB->currentText(), Server1);
  EXPECT_EQ(f.Login1CB->currentText(), QStringLiteral("ANN"));
  EXPECT_EQ(f.NetDataPass1Ed->text(), QStringLiteral("data1"));
  EXPECT_TRUE(f.NetRemember1CB->isChecked());
  EXPECT_EQ(f.LocFile2CB->currentText(), LocDBFile2);
  EXPECT_EQ(f.LocPass2Ed->text(), QStringLiteral("pw2"));
  EXPECT_TRUE(f.SyncBtn->isEnabled());

  f.NetRemember1CB->setChecked(false);
  f.LocRemember1CB->setChecked(true);
  f.LocPass1Ed->setText(QStringLiteral("kept"));
  f.LocRemember2CB->setChecked(false);
  f.Login2CB->setEditText(QStringLiteral("bob"));  // typed logins become capitals
  f.Net2RB->setChecked(true);
  Form.reset();
  EXPECT_EQ(DBType1, 1);
  EXPECT_EQ(DBType2, 1);
  EXPECT_EQ(NetLogin1, QStringLiteral("ANN"));
  EXPECT_TRUE(NetPass1.isEmpty());
  EXPECT_TRUE(NetDataPass1.isEmpty());
  EXPECT_FALSE(NetRememb1);
  EXPECT_EQ(LocPass1, QStringLiteral("kept"));
  EXPECT_TRUE(LocRememb1);
  EXPECT_TRUE(LocPass2.isEmpty());
  EXPECT_FALSE(LocRememb2);
  EXPECT_EQ(LocDBFile2, QStringLiteral("/tmp/b.qiro"));
  EXPECT_EQ(Server1, QStringLiteral("srv"));
}

// The login list shows the login part of every "Logins" entry that has one; choosing a login
// takes its password and data password, and ticks the remember box exactly when the password
// is not empty.
TEST_F(MainFormTest, ChoosingALogin) {
  LoginsHistory = {"ANN|secret|data", "||local", "GUEST||", "ANN|other|"};
  TMainForm& f = Make();
  f.Net1RB->setChecked(true);
  f.LoginCBDropDown(f.Login1CB);
  ASSERT_EQ(f.Login1CB->count(), 3);
  EXPECT_EQ(f.Login1CB->itemText(1), QStringLiteral("GUEST"));
  f.NetRemember1CB->setChecked(true);
  f.Login1CB->setCurrentIndex(1);
  f.LoginCBClick(1);
  EXPECT_TRUE(f.NetPass1Ed->text().isEmpty());
  EXPECT_FALSE(f.NetRemember1CB->isChecked());
  f.Login1CB->setCurrentIndex(0);
  emit f.Login1CB->activated(0);
  EXPECT_EQ(f.NetPass1Ed->text(), QStringLiteral("secret"));
  EXPECT_EQ(f.NetDataPass1Ed->text(), QStringLiteral("data"));
  EXPECT_TRUE(f.NetRemember1CB->isChecked());
  f.Login1CB->setCurrentIndex(2);
  f.LoginCBClick(1);
  EXPECT_EQ(f.NetPass1Ed->text(), QStringLiteral("other"));
  EXPECT_TRUE(f.NetDataPass1Ed->text().isEmpty());
  // The other drop-downs list their histories and keep what is typed.
  FilesHistory = {"/a.qiro", "/b.qiro"};
  f.LocFile1CB->setEditText(QStringLiteral("typed"));
  f.FileCBDropDown(f.LocFile1CB);
  EXPECT_EQ(f.LocFile1CB->count(), 2);
  EXPECT_EQ(f.LocFile1CB->currentText(), QStringLiteral("typed"));
}

// DeleteLogin removes only the first entry whose login part is the same, case-sensitively.
TEST(MainForm, DeleteLogin) {
  const struct {
    QString Login;
    QStringList After;
  } cases[] = {
      {"ANN", {"BOB|b|", "ANN|c|d", "||x"}},
      {"ann", {"ANN|a|", "BOB|b|", "ANN|c|d", "||x"}},
      {"AN", {"ANN|a|", "BOB|b|", "ANN|c|d", "||x"}},
      {"", {"ANN|a|", "BOB|b|", "ANN|c|d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Login.toStdString());
    QStringList logins = {"ANN|a|", "BOB|b|", "ANN|c|d", "||x"};
    DeleteLogin(logins, c.Login);
    EXPECT_EQ(logins, c.After);
  }
}

// A synchronization from the window: a local file that does not exist is created first, both
// databases are synchronized under the progress window, the end is reported by text 1717 and
// the usage event "Sync" is posted; the files go to the top of "Files", and a local panel whose
// remember box is ticked adds "||" and its data password to "Logins".
TEST_F(MainFormTest, SynchronizesIntoANewLocalFile) {
  AddContact(1, QStringLiteral("Ann"), QStringLiteral("First"));
  CloseBoth();
  FFile[2] = TempPath(QStringLiteral("new.qiro"));
  FilesHistory = {"/older.qiro", FFile[1].toUpper()};
  TMainForm& f = Make();
  f.LocFile1CB->setEditText(FFile[1]);
  f.LocFile2CB->setEditText(FFile[2]);
  f.LocRemember2CB->setChecked(true);
  ASSERT_TRUE(f.SyncBtn->isEnabled());
  f.SyncBtn->click();
  EXPECT_TRUE(QFileInfo::exists(FFile[2]));
  EXPECT_EQ(Boxes(), QStringList({GetLangStr(83) + u':' + GetLangStr(1717)}));
  EXPECT_EQ(UI.Count(TFrontendCall::StatusShow), 1);
  EXPECT_EQ(UI.Last(TFrontendCall::StatusShow)->Result, 1);  // with Cancel
  EXPECT_FALSE(UI.StatusShown());
  EXPECT_EQ(FEvents, QStringList({"Sync"}));
  EXPECT_EQ(FilesHistory, QStringList({FFile[2], FFile[1], "/older.qiro"}));
  EXPECT_EQ(LoginsHistory, QStringList({"||"}));
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
  EXPECT_EQ(Names(2), QStringList({"Ann"}));
}

// ">>" copies only into the second database, "<<" only into the first; a Cancel in the progress
// window is reported by text 1719.
TEST_F(MainFormTest, OneWayButtonsAndCancel) {
  AnnAndBob();
  TMainForm& f = Make();
  f.LocFile1CB->setEditText(FFile[1]);
  f.LocFile2CB->setEditText(FFile[2]);
  f.SyncZap2->click();
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
  CloseBoth();

  UI.OnCall = [this](const TFrontendCall& c) {
    if (c.Kind == TFrontendCall::StatusShow) UI.PressCancel();
  };
  UI.ClearCalls();
  f.SyncZap1->click();
  UI.OnCall = nullptr;
  EXPECT_EQ(Boxes(), QStringList({GetLangStr(83) + u':' + GetLangStr(1719)}));
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
  CloseBoth();

  f.SyncZap1->click();
  EXPECT_EQ(Names(1), QStringList({"Ann", "Bob"}));
}

// A database that cannot be opened ends the handler: no progress, no closing message, no
// history entry (the database layer has shown its own message).
TEST_F(MainFormTest, AFileThatIsNoDatabaseEndsTheHandler) {
  CloseBoth();
  const QString junk = TempPath(QStringLiteral("junk.qiro"));
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a database");
  file.close();
  TMainForm& f = Make();
  f.LocFile1CB->setEditText(FFile[1]);
  f.LocFile2CB->setEditText(junk);
  f.SyncBtn->click();
  EXPECT_EQ(UI.Count(TFrontendCall::StatusShow), 0);
  EXPECT_FALSE(Boxes().join(u'\n').contains(GetLangStr(1717)));
  EXPECT_TRUE(FEvents.isEmpty());
  EXPECT_EQ(FilesHistory, QStringList({FFile[1]}));
}

// The menu: Exit closes the window, a language entry translates it again, "E-mail to support"
// opens a mailto: link with the program's version.
TEST_F(MainFormTest, Menu) {
  TMainForm& f = Make();
  QStringList opened;
  SetShellOpenHandler([&](const QString& url) {
    opened << url;
    return true;
  });
  f.HelpEmailMI->trigger();
  SetShellOpenHandler(nullptr);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QStringLiteral("mailto:") + QLatin1String(MakerSupportAddress) +
                           QStringLiteral("?subject=QIROSync%20v.%2012.0&body=Dear%20Support,%0A%0AProblem%20description:"));

  f.SyncBtn->setText(QString());
  ASSERT_FALSE(f.ToolsLangMI->actions().isEmpty());
  f.ToolsLangMI->actions().first()->trigger();
  EXPECT_EQ(f.SyncBtn->text(), GetLangStr(5005));

  f.show();
  f.FileExitMI->trigger();
  EXPECT_FALSE(f.isVisible());
  f.ToastQueue << QStringLiteral("invitation accepted");
  EXPECT_EQ(MainForm, &f);
}

// A server panel: the server, the path and the login go to the top of their histories; of two
// entries with the same login the first is removed, and the new one (with its passwords, as the
// remember box is ticked) goes on top.
TEST_F(MainFormTest, ServerPanelRecordsItsLogin) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString conn = TestServerDatabase(QStringLiteral("app_window.qiro"));
  CopyTemplateDatabase(ExtractDBFileName(conn));
  const QString login = s.User.toUpper();
  CloseBoth();
  LoginsHistory = {login + "|old|", "OTHER||", login + "|older|x"};
  TMainForm& f = Make();
  f.LocFile1CB->setEditText(FFile[1]);
  f.Net2RB->setChecked(true);
  f.Server2CB->setEditText(ExtractServerName(conn));
  f.NetFile2CB->setEditText(ExtractDBFileName(conn));
  f.Login2CB->setEditText(login);
  f.NetPass2Ed->setText(s.Password);
  f.NetRemember2CB->setChecked(true);
  f.SyncBtn->click();
  EXPECT_EQ(Boxes(), QStringList({GetLangStr(83) + u':' + GetLangStr(1717)}));
  EXPECT_EQ(ServersHistory, QStringList({ExtractServerName(conn)}));
  EXPECT_EQ(FilesHistory, QStringList({ExtractDBFileName(conn), FFile[1]}));
  EXPECT_EQ(LoginsHistory, QStringList({login + u'|' + s.Password + u'|', "OTHER||", login + "|older|x"}));
}

// A run from the window on a database that another run holds shows the plain message in an
// error box (no report of an exception, no "completed") and changes nothing; once that run has
// ended, the window's run goes ahead.
TEST_F(MainFormTest, ARunOnADatabaseAnotherRunHoldsShowsAPlainMessage) {
  AnnAndBob();
  TMainForm& f = Make();
  f.LocFile1CB->setEditText(FFile[1]);
  f.LocFile2CB->setEditText(FFile[2]);
  {
    Reopen();
    TSyncHold other(DB(2));
    f.SyncBtn->click();
    EXPECT_EQ(Boxes(), QStringList({GetLangStr(mcError) + u':' + SafeFormat(GetLangStr(1037), {FFile[2]})}));
    EXPECT_FALSE(UI.StatusShown());
  }
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
  EXPECT_EQ(Names(2), QStringList({"Bob"}));
  CloseBoth();
  UI.ClearCalls();
  f.SyncBtn->click();
  EXPECT_EQ(Boxes(), QStringList({GetLangStr(83) + u':' + GetLangStr(1717)}));
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
}
