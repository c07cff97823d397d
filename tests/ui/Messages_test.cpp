/*
 * Checks what callers of the message, password and login dialogs get back, with no real dialog
 * shown. The fixture puts a scripted frontend in place and a clock the tests move by hand, so a
 * test queues an answer, makes the call, then reads the recorded request. Remembered passwords and
 * the time source outlive a single test, so they are reset around each one. The last test runs
 * without the fixture and reads back what the console frontend wrote to a temporary file.
 */
#include "foundation/LangStr.h"
#include "foundation/Messages.h"
#include "platform/ui/ConsoleFrontend.h"
#include "platform/ui/ScriptedFrontend.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MessagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the directory and its language file stay until the program ends, not just until
    // this function returns.
    static QTemporaryDir dir;
    QString name = dir.filePath("Test.lng");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Info]\nLanguageName=Test\nLanguageID=09\n[Texts]\n80=Error\n81=Error!\n82=Question\n83=Information\n");
    f.close();
    SetLanguage(AddLanguageFile(name));
  }
  void SetUp() override {
    PasswordsFree();
    // The lambda reads the fixture's own clock through this, so TearDown must replace it before
    // the fixture is destroyed.
    SetNowSource([this] { return clock; });
  }
  void TearDown() override {
    SetNowSource({});
    PasswordsFree();
  }
  TScriptedFrontend ui;
  // Declared after ui so that it is destroyed first: the scope never outlives the frontend it
  // refers to.
  TFrontendScope scope{ui};
  TDateTime clock = EncodeDateTime(2026, 1, 10, 12, 0);
};

}  // namespace

// The caption text decides the buttons and icon; the answer is the button pressed.
TEST_F(MessagesTest, MessageBoxByCaption) {
  struct Case {
    int caption;
    const char* text;
    int flags;
    int unattended;
  };
  const Case cases[] = {
      {mcError, "Error", MB_OK | MB_ICONERROR, IDOK},
      {mcErrorOKCancel, "Error!", MB_OKCANCEL | MB_ICONERROR, IDCANCEL},
      {mcQuestion, "Question", MB_YESNO | MB_ICONQUESTION, IDNO},
      {mcInformation, "Information", MB_OK | MB_ICONINFORMATION, IDOK},
  };
  // Nothing is queued here, so each box gets its unattended answer: Cancel or No where there is a
  // choice, OK where it is the only button.
  for (const Case& c : cases) {
    EXPECT_EQ(MsgBox(c.caption, "body"), c.unattended);
    const TFrontendCall* call = ui.Last(TFrontendCall::MessageBox);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Caption, c.text);
    EXPECT_EQ(call->Value, c.flags);
    EXPECT_TRUE(call->Unanswered);
  }
  ui.QueueMessageBox(IDYES);
  EXPECT_EQ(MsgBox(mcQuestion, "Sure?"), IDYES);
  EXPECT_EQ(ui.Last(TFrontendCall::MessageBox)->Text, "Sure?");
  EXPECT_FALSE(ui.Last(TFrontendCall::MessageBox)->Unanswered);
}

// A remembered password is given back without asking while its period lasts.
TEST_F(MessagesTest, RememberedPasswordPeriods) {
  struct Case {
    int period;
    double validDays;
  };
  // Validity in days by period index: 0 is ten minutes, 1 is ten hours, 2 is one day.
  const Case cases[] = {{0, 10.0 / 1440}, {1, 10.0 / 24}, {2, 1.0}};
  for (const Case& c : cases) {
    PasswordsFree();
    ui.ClearCalls();
    // An id for each period, 1000 to 1002, keeps the cases apart.
    const int64_t id = 1000 + c.period;
    ui.QueuePassword("secret", true, c.period);
    QString pw = "old";
    ASSERT_TRUE(InputPassword(nullptr, "Prompt", pw, "", false, id, ""));
    EXPECT_EQ(pw, "secret");
    EXPECT_TRUE(ui.PasswordRequests().back().CanRemember);

    TDateTime start = clock;
    // One second before the end. For period 0 that is 12:09:59 after a start at 12:00, and the
    // count of one prompt shows the stored password was used.
    clock = start + c.validDays - 1.0 / 86400;
    pw.clear();
    EXPECT_TRUE(InputPassword(nullptr, "Prompt", pw, "", false, id, ""));
    EXPECT_EQ(pw, "secret");
    EXPECT_EQ(ui.Count(TFrontendCall::InputPassword), 1) << "period " << c.period;

    // One second past the end, 12:10:01 for period 0, the prompt must return. Cancelling it leaves
    // the caller's text untouched.
    clock = start + c.validDays + 1.0 / 86400;
    ui.QueuePasswordCancel();
    pw = "kept";
    EXPECT_FALSE(InputPassword(nullptr, "Prompt", pw, "", false, id, ""));
    EXPECT_EQ(pw, "kept");
    EXPECT_EQ(ui.Count(TFrontendCall::InputPassword), 2);
    EXPECT_EQ(ui.PasswordRequests().back().RemembIndex, c.period) << "the period is preselected";
    clock = start;
  }
}

TEST_F(MessagesTest, PasswordNotRememberedWithoutTickOrID) {
  ui.QueuePassword("a", false, 0);
  QString pw;
  ASSERT_TRUE(InputPassword(nullptr, "", pw, "", false, 7, ""));
  TDateTime end;
  EXPECT_FALSE(RememberedPasswordEnd(7, end));

  ui.QueuePassword("b", true, 0);
  // This overload takes no id, so remembering isn't offered and the queued tick has no effect.
  ASSERT_TRUE(InputPassword(pw, "db.fdb"));
  EXPECT_EQ(pw, "b");
  EXPECT_FALSE(ui.PasswordRequests().back().CanRemember);
  EXPECT_EQ(ui.PasswordRequests().back().Caption, "db.fdb");
  EXPECT_FALSE(RememberedPasswordEnd(0, end));

  // An unknown period stores the password with no validity.
  ui.QueuePassword("c", true, 5);
  ASSERT_TRUE(InputPassword(nullptr, "", pw, "", false, 8, ""));
  ASSERT_TRUE(RememberedPasswordEnd(8, end));
  EXPECT_TRUE(end.IsZero());
  // The queued cancel tells the cases apart: a false result means the prompt was shown, whereas a
  // usable stored password would have returned true.
  ui.QueuePasswordCancel();
  EXPECT_FALSE(InputPassword(nullptr, "", pw, "", false, 8, ""));
}

TEST_F(MessagesTest, LoginPreTicksRememberAndKeepsValuesOnCancel) {
  QString login = "sysdba", password = "masterkey";
  bool remember = false;
  // The queued empty login and password must not reach the caller's variables, because the dialog
  // is cancelled.
  ui.QueueLogin({false, {}, {}, false});
  EXPECT_FALSE(InputLogin("", "Server", login, remember, password));
  EXPECT_EQ(ui.Last(TFrontendCall::InputLogin)->Value, 1) << "a given password ticks the box";
  EXPECT_EQ(login, "sysdba");
  EXPECT_FALSE(remember);

  ui.QueueLogin({true, "u", "p", true});
  EXPECT_TRUE(InputLogin("", "Server", login, remember, password));
  EXPECT_EQ(login, "u");
  EXPECT_EQ(password, "p");
  EXPECT_TRUE(remember);
}

TEST_F(MessagesTest, ShowMessageRequests) {
  bool show = true;
  ui.QueueMessage({false, false});
  EXPECT_FALSE(ShowMessage("<b>Delete</b> it?", show, 0, {}, 26, 25));
  EXPECT_FALSE(show);
  const TMessageRequest& r = ui.MessageRequests().back();
  EXPECT_EQ(r.PlainText, "Delete it?");
  EXPECT_EQ(r.YesTextId, 25);
  EXPECT_EQ(r.DontShowTextId, 0);

  // With no text id passed, the request carries -1, which differs from the 0 passed explicitly
  // above.
  EXPECT_TRUE(ShowMessage("plain"));
  EXPECT_EQ(ui.MessageRequests().back().DontShowTextId, -1);
}

TEST(ConsoleFrontend, WritesAndAnswersCancel) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  TConsoleFrontend console(out);
  TFrontendScope scope(console);
  EXPECT_EQ(ShowMessageBox("Disk full", "Error", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(ShowMessageBox("Go on?", "Question", MB_YESNO), IDNO);
  EXPECT_EQ(ShowMessageBox("Done", "Information", MB_OK), IDOK);
  QString pw = "x";
  EXPECT_FALSE(InputPassword(pw, "file.fdb"));
  EXPECT_EQ(pw, "x");
  QString login, password;
  bool remember = false;
  EXPECT_FALSE(InputLogin("", "Login", login, remember, password));
  bool show = true;
  // Given a yes text, the message is a question and the console declines it; the plain note below
  // returns true.
  EXPECT_FALSE(ShowMessage("Sure?", show, -1, {}, 26, 25));
  EXPECT_TRUE(ShowMessage("<i>Note</i>"));

  // Going back to the start also permits the switch from writing to reading on the same stream.
  std::rewind(out);
  char buf[1000] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  QString text = QString::fromUtf8(buf, static_cast<int>(n));
  EXPECT_TRUE(text.contains("Error: Disk full\n"));
  EXPECT_TRUE(text.contains("file.fdb"));
  EXPECT_TRUE(text.contains("Note\n"));
  EXPECT_FALSE(text.contains("<i>"));
}
