/*
 * Builds a modal form that asks for a login and a password and copies them out only when OK ends
 * it. The constructor lays out the controls, gives them Tags and translates them; Prepare then
 * puts in the caller's captions and start values. Each edit's textChanged signal leads to
 * UpdateOK, which keeps OK disabled while either field is empty. ExecLoginDialog drives these
 * steps in order on a dialog that lives for one call.
 */
#include "foundation/gui/LoginDlg.h"

#include "foundation/QIROUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LangForms.h"
#include "foundation/gui/SyncForms.h"

TLoginDialog::TLoginDialog(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setFixedSize(SPix(289), SPix(189));
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setGeometry(SPix(8), SPix(8), SPix(273), SPix(139));
  Label1 = new QLabel(GroupBox1);
  Label1->move(SPix(12), SPix(16));
  // Language text 97, fetched by SetLangStr at the end of the constructor.
  SetTag(Label1, -97);
  LoginEd = new QLineEdit(GroupBox1);
  LoginEd->setGeometry(SPix(12), SPix(32), SPix(245), SPix(21));
  LoginEd->setMaxLength(40);
  // Must precede SetLangStr, which deletes the "&" from a label without a buddy and so would lose
  // the shortcut.
  Label1->setBuddy(LoginEd);
  Label2 = new QLabel(GroupBox1);
  Label2->move(SPix(12), SPix(64));
  SetTag(Label2, -91);
  PasswordEd = new QLineEdit(GroupBox1);
  PasswordEd->setGeometry(SPix(12), SPix(80), SPix(245), SPix(21));
  PasswordEd->setMaxLength(40);
  PasswordEd->setEchoMode(QLineEdit::Password);
  Label2->setBuddy(PasswordEd);
  RemembCB = new QCheckBox(GroupBox1);
  RemembCB->setGeometry(SPix(16), SPix(112), SPix(241), SPix(17));
  SetTag(RemembCB, -94);
  OKBtn = new QPushButton(this);
  OKBtn->setGeometry(SPix(100), SPix(156), SPix(80), SPix(26));
  OKBtn->setDefault(true);
  SetTag(OKBtn, -10);
  CancelBtn = new QPushButton(this);
  CancelBtn->setGeometry(SPix(192), SPix(156), SPix(80), SPix(26));
  SetTag(CancelBtn, -11);
  // The code given to done() is what exec() returns in ExecLoginDialog.
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(LoginEd, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  connect(PasswordEd, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  SetLangStr(this);
  // The labels were only moved, not sized, so they take their size from the translated text, which
  // exists only now.
  for (QLabel* l : {Label1, Label2}) l->adjustSize();
  UpdateOK();
}

// Nothing is trimmed, so a field holding just blanks counts as filled.
void TLoginDialog::UpdateOK() { OKBtn->setEnabled(!LoginEd->text().isEmpty() && !PasswordEd->text().isEmpty()); }

void TLoginDialog::Prepare(const QString& Caption, const QString& GroupCaption, const QString& Login,
                           const QString& Password) {
  setWindowTitle(Caption);
  GroupBox1->setTitle(GroupCaption);
  LoginEd->setText(Login);
  PasswordEd->setText(Password);
  RemembCB->setChecked(!Password.isEmpty());
  UpdateOK();
}

bool ExecLoginDialog(const QString& Caption, const QString& GroupCaption, QString& Login, bool& Remember,
                     QString& Password) {
  TLoginDialog dialog(nullptr);
  dialog.Prepare(Caption, GroupCaption, Login, Password);
  dialog.setWindowModality(Qt::ApplicationModal);
  // Leaving here keeps the caller's login, password and remember flag untouched.
  if (dialog.exec() != mrOk) return false;
  Login = dialog.LoginEd->text();
  Password = dialog.PasswordEd->text();
  Remember = dialog.RemembCB->isChecked();
  return true;
}
