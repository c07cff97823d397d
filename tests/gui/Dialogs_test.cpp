/*
 * Drives the password, login and message dialogs and the plain message boxes, and checks their
 * layout, button rules and results. Some tests call Prepare on a dialog and read its widgets
 * directly; others go through calls such as InputPassword with a TQtFrontend put in place by
 * TFrontendScope. Those calls block while the dialog is open, so the WhenModal handler that
 * answers it has to be set beforehand. The expected captions are those of the test language. The
 * clock, the remembered passwords and the link handler outlive a single test, so a test that
 * changes them puts them back at its end.
 */
#include "GuiTestEnv.h"
#include "foundation/Messages.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LoginDlg.h"
#include "foundation/gui/MsgDlg.h"
#include "foundation/gui/PassDlg.h"
#include "foundation/gui/QtFrontend.h"

#include <QMessageBox>
#include <gtest/gtest.h>

TEST(PasswordDialog, OKNeedsAPasswordUnlessEmptyIsAllowed) {
  TPasswordDialog d;
  TPasswordRequest r;
  d.Prepare(r, "");
  // The button state is right straight after Prepare, before anything has been typed, and then
  // follows each change of the field.
  EXPECT_FALSE(d.OKBtn->isEnabled());
  d.PasswordEd->insert("x");
  EXPECT_TRUE(d.OKBtn->isEnabled());
  d.PasswordEd->clear();
  EXPECT_FALSE(d.OKBtn->isEnabled());

  TPasswordDialog e;
  r.AllowEmpty = true;
  e.Prepare(r, "");
  EXPECT_TRUE(e.OKBtn->isEnabled());
  // The request has no caption, so the title falls back to text 90 of the test language.
  EXPECT_EQ(e.windowTitle(), "Password");
}

// A prompt of more than 100 characters widens the dialog; the layout follows the texts.
TEST(PasswordDialog, Geometry) {
  TPasswordRequest r;
  // 100 characters is the longest prompt that keeps the normal width of 289; one more gives 360.
  r.Prompt = QString(100, 'a');
  TPasswordDialog d100;
  d100.Prepare(r, "");
  EXPECT_EQ(d100.width(), 289);

  r.Prompt = QString(101, 'a');
  r.Text2 = "second";
  r.Caption = "db.fdb";
  TPasswordDialog d;
  d.Prepare(r, "");
  EXPECT_EQ(d.width(), 360);
  EXPECT_EQ(d.windowTitle(), "db.fdb");
  EXPECT_FALSE(d.RemembCB->isVisibleTo(&d));
  // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first free row and 12
  // is the gap below it.
  EXPECT_EQ(d.PasswordEd->y(), d.Label2->geometry().bottom() + 1 + 12);
  EXPECT_EQ(d.Label1->y(), d.PasswordEd->y() + 4);
  EXPECT_EQ(d.Label3->y(), d.PasswordEd->geometry().bottom() + 1 + 12);
  EXPECT_EQ(d.height(), d.Label3->geometry().bottom() + 1 + 48);
  // At the normal width of 289 the button ends at 180, which leaves 109 pixels to its right. The
  // wide dialog keeps that margin: 360 - 109 - 1 = 250 is the last column of the button.
  EXPECT_EQ(d.OKBtn->geometry().right(), 360 - (289 - 180) - 1) << "buttons keep to the right edge";
  EXPECT_EQ(d.CancelBtn->geometry().bottom(), d.height() - (155 - 146) - 1);

  // Without texts and without the remember option only the password row is left, with the label 4
  // pixels lower than the field.
  TPasswordDialog bare;
  bare.Prepare(TPasswordRequest(), "");
  EXPECT_EQ(bare.height(), 90);
  EXPECT_EQ(bare.PasswordEd->y(), 16);
  EXPECT_EQ(bare.Label1->y(), 20);

  TPasswordDialog remember;
  r.CanRemember = true;
  // The periods come from the three parts of text 89, so index 2 is the last one, "1 day".
  r.RemembIndex = 2;
  remember.Prepare(r, "");
  EXPECT_TRUE(remember.RemTimeCB->isVisibleTo(&remember));
  EXPECT_EQ(remember.RemTimeCB->count(), 3);
  EXPECT_EQ(remember.RemTimeCB->currentIndex(), 2);
  EXPECT_EQ(remember.RemembCB->text(), "Remember for");
  EXPECT_EQ(remember.height(), 155);
}

// Through the window frontend: the typed password comes back, remembered within its period.
TEST(PasswordDialog, InputPasswordRemembersThroughTheWindow) {
  TQtFrontend ui;
  TFrontendScope scope(ui);
  // Drops passwords remembered earlier, which could otherwise answer the first call without a
  // dialog.
  PasswordsFree();
  TDateTime clock = EncodeDateTime(2026, 3, 1, 9, 0);
  // The source reads the local variable by reference, so moving clock below moves the time the
  // program sees.
  SetNowSource([&] { return clock; });
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TPasswordDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->PasswordEd->insert("pw");
    d->RemembCB->setChecked(true);
    // Index 1 is "10 hours", the period that the two later calls fall inside and outside of.
    d->RemTimeCB->setCurrentIndex(1);
    d->OKBtn->click();
  });
  QString pw;
  ASSERT_TRUE(InputPassword(nullptr, "Prompt", pw, "", false, 42, ""));
  EXPECT_EQ(pw, "pw");
  // 9.9 hours later the password is still valid. No new WhenModal handler is set, because no
  // dialog is expected.
  clock = clock + 9.9 / 24;
  QString again;
  EXPECT_TRUE(InputPassword(nullptr, "Prompt", again, "", false, 42, "")) << "no dialog within ten hours";
  EXPECT_EQ(again, "pw");

  // Now 9.9 + 0.2 = 10.1 hours have passed, so the dialog has to appear again, with the period
  // chosen last time still selected.
  clock = clock + 0.2 / 24;
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TPasswordDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->RemTimeCB->currentIndex(), 1);
    d->CancelBtn->click();
  });
  // A cancelled prompt must not touch the caller's string, which is why it starts with a
  // recognizable value.
  QString kept = "kept";
  EXPECT_FALSE(InputPassword(nullptr, "Prompt", kept, "", false, 42, ""));
  EXPECT_EQ(kept, "kept");
  // The source refers to the local clock, so it has to be removed before the test returns.
  SetNowSource({});
  PasswordsFree();
}

// The box starts ticked only when a password is handed in, and OK needs both a login and a
// password.
TEST(LoginDialog, RememberedPasswordAndOKRule) {
  TLoginDialog d;
  d.Prepare("", "Server login", "sysdba", "masterkey");
  EXPECT_TRUE(d.RemembCB->isChecked());
  EXPECT_TRUE(d.OKBtn->isEnabled());
  EXPECT_EQ(d.GroupBox1->title(), "Server login");
  EXPECT_EQ(d.Label1->text(), "&Login:") << "a label with a focus control keeps its \"&\"";
  d.LoginEd->clear();
  EXPECT_FALSE(d.OKBtn->isEnabled());
  // The login is filled again first, so that only the empty password can disable the button.
  d.LoginEd->setText("u");
  d.PasswordEd->clear();
  EXPECT_FALSE(d.OKBtn->isEnabled());

  TLoginDialog e;
  e.Prepare("", "", "u", "");
  EXPECT_FALSE(e.RemembCB->isChecked());

  TQtFrontend ui;
  TFrontendScope scope(ui);
  WhenModal([](QWidget* w) {
    auto* l = qobject_cast<TLoginDialog*>(w);
    ASSERT_NE(l, nullptr);
    l->PasswordEd->insert("secret");
    l->OKBtn->click();
  });
  QString login = "u", password;
  // Starts as true to show that the call writes it back: with no stored password the box is
  // unticked, and the result is false.
  bool remember = true;
  ASSERT_TRUE(InputLogin("", "Login", login, remember, password));
  EXPECT_EQ(password, "secret");
  EXPECT_FALSE(remember);
}

TEST(MessageDialog, ButtonsAndCheckBox) {
  TMessageRequest r;
  r.Text = "Delete <b>all</b>?";
  r.YesTextId = 25;
  r.NoTextId = 26;
  // 0 gives the check box its standard text, while -1, used further down, leaves the box out.
  r.DontShowTextId = 0;
  TMessageDialog withBox;
  withBox.Prepare(r, false);
  EXPECT_TRUE(withBox.YesBtn->isVisibleTo(&withBox));
  EXPECT_TRUE(withBox.NoBtn->isVisibleTo(&withBox));
  EXPECT_FALSE(withBox.OKBtn->isVisibleTo(&withBox));
  EXPECT_EQ(withBox.YesBtn->text(), "Yes");
  EXPECT_TRUE(withBox.DontShowCB->isChecked()) << "Show false ticks the box";
  EXPECT_EQ(withBox.DontShowCB->text(), "Do not show again");
  EXPECT_EQ(withBox.windowTitle(), "QIRO Synchronizer");

  r.DontShowTextId = -1;
  // Only the Yes text is reset and NoTextId is still 26, so a Yes text of 0 alone is enough to
  // turn the dialog into one with an OK button.
  r.YesTextId = 0;
  TMessageDialog noBox;
  noBox.Prepare(r, true);
  EXPECT_FALSE(noBox.DontShowCB->isVisibleTo(&noBox));
  EXPECT_TRUE(noBox.OKBtn->isVisibleTo(&noBox));
  // The check box accounts for 25 pixels of height; without it the dialog is shorter by just that
  // much.
  EXPECT_EQ(withBox.height() - noBox.height(), 17 + 8);
  EXPECT_EQ(noBox.height() - noBox.OKBtn->y(), withBox.height() - withBox.OKBtn->y())
      << "buttons keep to the bottom edge";
}

TEST(MessageDialog, YesNoResults) {
  TQtFrontend ui;
  TFrontendScope scope(ui);
  struct Case {
    const char* press;  // "yes", "no", "close"
    bool result;
  };
  // Closing the window counts as No. The handler ticks the box before each answer, so show has to
  // come back false in all three cases.
  for (const Case& c : {Case{"yes", true}, Case{"no", false}, Case{"close", false}}) {
    std::string press = c.press;
    WhenModal([press](QWidget* w) {
      auto* d = qobject_cast<TMessageDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->DontShowCB->setChecked(true);
      if (press == "yes") d->YesBtn->click();
      else if (press == "no") d->NoBtn->click();
      else d->close();
    });
    bool show = true;
    EXPECT_EQ(ShowMessage("Sure?", show, 0, {}, 26, 25), c.result) << c.press;
    EXPECT_FALSE(show) << "Show takes the box's state whatever the answer";
  }
}

// A link opens with the desktop when the caller gives no handler.
TEST(MessageDialog, LinkClick) {
  QString opened;
  // Takes the place of the desktop, so no browser starts; it writes to a local variable and is
  // therefore removed at the end.
  SetShellOpenHandler([&](const QString& url) {
    opened = url;
    return true;
  });
  TMessageRequest r;
  r.Text = "<a href=\"http://example.org\">example</a>";
  TMessageDialog d;
  d.Prepare(r, true);
  d.show();
  // The link starts the text, so a point close to the top left corner lies on it.
  ClickAt(d.TagText1, QPoint(5, 5));
  EXPECT_EQ(opened, "http://example.org");

  QString handled;
  r.OnURLClick = [&](QObject* sender, const QString& url) {
    EXPECT_EQ(sender, &d);
    handled = url;
  };
  // Emptied so that the address from the first click can't be taken for a second call of the
  // desktop handler.
  opened.clear();
  d.Prepare(r, true);
  ClickAt(d.TagText1, QPoint(5, 5));
  EXPECT_EQ(handled, "http://example.org");
  EXPECT_TRUE(opened.isEmpty());
  SetShellOpenHandler({});
}

TEST(MessageBoxes, ButtonsByCaption) {
  TQtFrontend ui;
  TFrontendScope scope(ui);
  WhenModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Question");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(MsgBox(mcQuestion, "Go on?"), IDYES);
  WhenModal([](QWidget* w) { w->close(); });
  EXPECT_EQ(MsgBox(mcQuestion, "Go on?"), IDNO) << "closing a Yes/No box answers No";
  WhenModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->button(QMessageBox::Cancel)->click();
  });
  // This box shows the Critical icon and has a Cancel button, whose click comes back as IDCANCEL.
  EXPECT_EQ(MsgBox(81, "Disk full"), IDCANCEL);
}
