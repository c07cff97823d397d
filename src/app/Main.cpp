/*
 * Runs the main window, in which the user names two databases, each a local file or a file on a
 * server, and synchronizes them both ways or in one direction. The constructor builds two mirrored
 * panels, and FormCreate fills them from global settings, to which FormDestroy writes the fields
 * back. An edited field or a switched page leads to TextChange, which enables the sync buttons
 * while both panels are complete. A click opens the first database and then the second, adds what
 * was opened to the history lists, and runs the synchronization under a progress display. The
 * drop-down lists are refilled from those histories whenever they open.
 */
#include "app/Main.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenuBar>
#include <QValidator>
#include <QVBoxLayout>
#include <memory>

#include "app/AboutFrm.h"
#include "app/CommandPrompt.h"
#include "app/ExceptDlg.h"
#include "app/OptionsDlg.h"
#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/Messages.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LangForms.h"
#include "mail/rules/MailRules.h"
#include "sync/Sync.h"

// Set at the end of the constructor, once the widgets exist. The destructor clears it only if it
// still points to the form being destroyed, so a newer form's pointer survives.
TMainForm* MainForm = nullptr;

namespace {

/// Turns everything typed into capitals (server logins are upper-case).
class TUpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Nothing is refused: the text is rewritten in place through the reference and accepted, so
  // "bob" becomes "BOB" while it is typed.
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// The label has no text yet. Its string number is stored negated as the tag (3302 becomes -3302),
// like the tags of the buttons and menus, so it must be set before FormCreate calls SetLangStr on
// the form.
QLabel* TaggedLabel(const QString& Name, int Id, QWidget* Parent) {
  auto* label = new QLabel(Parent);
  label->setObjectName(Name);
  SetTag(label, -Id);
  return label;
}

QLineEdit* PasswordEdit(const QString& Name, QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(Name);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// NoInsert keeps Enter from adding the typed text to the list, whose items come from the histories
// alone.
TDropDownComboBox* EditableCombo(const QString& Name, QWidget* Parent) {
  auto* box = new TDropDownComboBox(Parent);
  box->setObjectName(Name);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

QPushButton* EllipsisButton(const QString& Name, QWidget* Parent) {
  auto* button = new QPushButton(QStringLiteral("..."), Parent);
  button->setObjectName(Name);
  button->setFixedWidth(28);
  return button;
}

/// The login part of a "Logins" entry: the text before the first "|".
QString LoginPart(const QString& Entry) { return Entry.section(u'|', 0, 0); }

/// Replaces the items of an editable box, keeping what is typed in it.
void FillItems(QComboBox* Box, const QStringList& Items, const QList<int>& Data = {}) {
  // Saved first because clearing and refilling an editable box also changes its edit text. The
  // blocker keeps those passing changes from reaching TextChange, which could otherwise see an
  // empty field and disable the sync buttons.
  const QString text = Box->currentText();
  const QSignalBlocker block(Box);
  Box->clear();
  // Data may be shorter than Items or empty; items beyond its end carry an invalid QVariant, which
  // LoginCBClick tests for.
  for (qsizetype i = 0; i < Items.size(); ++i) Box->addItem(Items[i], i < Data.size() ? QVariant(Data[i]) : QVariant());
  // Adding the first item can make it current. Selecting none clears the edit text, so the typed
  // text must be put back after this line, not before.
  Box->setCurrentIndex(-1);
  Box->setEditText(text);
}

}  // namespace

TDropDownComboBox::TDropDownComboBox(QWidget* Parent) : QComboBox(Parent) {}

// The hook runs before the base class opens the list, so the popup already shows the refilled
// items. A box without a hook opens as usual.
void TDropDownComboBox::showPopup() {
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

// Compares only the login part, so "BOB" removes "BOB|x|y" as well as a plain "BOB". It stops at
// the first match, and a login that is not found leaves the list unchanged.
void DeleteLogin(QStringList& Logins, const QString& Login) {
  for (qsizetype i = 0; i < Logins.size(); ++i)
    if (LoginPart(Logins[i]) == Login) {
      Logins.removeAt(i);
      return;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setFixedSize(762, 321);
  setCentralWidget(client);
  // Ties the window to the size its layout asks for, so with the fixed client area the user cannot
  // resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  GroupBox1 = new QGroupBox(client);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox3 = new QGroupBox(client);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  // Needs both group boxes, which become the panels' parents. The sync buttons do not exist yet,
  // so a signal sent during the build ends in TextChange's early return.
  BuildPanel(1);
  BuildPanel(2);

  SyncBtn = new QPushButton(client);
  SyncBtn->setObjectName(QStringLiteral("SyncBtn"));
  SetTag(SyncBtn, -5005);
  SyncZap2 = new QPushButton(QStringLiteral(">>"), client);
  SyncZap2->setObjectName(QStringLiteral("SyncZap2"));
  SyncZap1 = new QPushButton(QStringLiteral("<<"), client);
  SyncZap1->setObjectName(QStringLiteral("SyncZap1"));
  connect(SyncBtn, &QPushButton::clicked, this, [this] { SyncBtnClick(sdBoth); });
  connect(SyncZap2, &QPushButton::clicked, this, [this] { SyncBtnClick(sdToSecond); });
  connect(SyncZap1, &QPushButton::clicked, this, [this] { SyncBtnClick(sdToFirst); });

  auto* buttons = new QVBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SyncBtn);
  buttons->addWidget(SyncZap2);
  buttons->addWidget(SyncZap1);
  buttons->addStretch();
  auto* row = new QHBoxLayout(client);
  row->addWidget(GroupBox1, 1);
  row->addLayout(buttons);
  row->addWidget(GroupBox3, 1);

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setDefaultSuffix(QStringLiteral("qiro"));
  OpenDialog1->setNameFilter(QStringLiteral("*.qiro"));
  // AnyFile also accepts a name that does not exist yet; OpenPanelDatabase then creates that
  // database. The default suffix turns "data" into "data.qiro".
  OpenDialog1->setFileMode(QFileDialog::AnyFile);

  // A null parent puts the menu on the menu bar, otherwise it becomes a submenu. Titles stay empty
  // here, and the negated tag holds the string number.
  auto menu = [this](QMenu* parent, const char* name, int id) {
    QMenu* m = parent ? parent->addMenu(QString()) : menuBar()->addMenu(QString());
    m->setObjectName(QString::fromLatin1(name));
    SetTag(m, -id);
    return m;
  };
  auto item = [this](QMenu* parent, const char* name, int id, void (TMainForm::*handler)()) {
    QAction* a = parent->addAction(QString(), this, handler);
    a->setObjectName(QString::fromLatin1(name));
    SetTag(a, -id);
    return a;
  };
  FileMI = menu(nullptr, "FileMI", 100);
  FileExitMI = item(FileMI, "FileExitMI", 109, &TMainForm::FileExitMIClick);
  ToolsMI = menu(nullptr, "ToolsMI", 155);
  ToolsOptMI = item(ToolsMI, "ToolsOptMI", 156, &TMainForm::ToolsOptMIClick);
  ToolsLangMI = menu(ToolsMI, "ToolsLangMI", 158);
  HelpMI = menu(nullptr, "HelpMI", 42);
  HelpContMI = item(HelpMI, "HelpContMI", 161, &TMainForm::HelpContMIClick);
  HelpEmailMI = item(HelpMI, "HelpEmailMI", 162, &TMainForm::HelpEmailMIClick);
  HelpMI->addSeparator();
  HelpAboutMI = item(HelpMI, "HelpAboutMI", 167, &TMainForm::HelpAboutMIClick);

  MainForm = this;
  // Comes last because it reads and fills widgets of both panels and the language menu, all of
  // which must exist by then.
  FormCreate();
}

// The fields must be saved here in the body: the child widgets are still alive, and the base class
// deletes them only afterwards.
TMainForm::~TMainForm() {
  FormDestroy();
  if (MainForm == this) MainForm = nullptr;
}

// Builds one side under local names and then stores the pointers in that side's members. Index 1
// means the first side and any other value the second; it also goes into the object names, so
// "LocFile%1CB" becomes "LocFile1CB".
void TMainForm::BuildPanel(int Index) {
  const QString n = QString::number(Index);
  QGroupBox* group = Index == 1 ? GroupBox1 : GroupBox3;
  auto* localRB = new QRadioButton(group);
  localRB->setObjectName(QStringLiteral("Local%1RB").arg(n));
  SetTag(localRB, -5000);
  auto* netRB = new QRadioButton(group);
  netRB->setObjectName(QStringLiteral("Net%1RB").arg(n));
  SetTag(netRB, -5001);
  // Matches page 0, which the stacked widget shows first. It is set before the toggled signal is
  // connected, so no handler runs.
  localRB->setChecked(true);
  auto* pages = new QStackedWidget(group);
  pages->setObjectName(QStringLiteral("PageControl%1").arg(n));

  // Local page.
  auto* localPage = new QWidget(pages);
  localPage->setObjectName(QStringLiteral("LocalPage%1").arg(n));
  auto* locFile = EditableCombo(QStringLiteral("LocFile%1CB").arg(n), localPage);
  // The second side's name follows its member LocalSelFile2Btn, which departs from the first
  // side's pattern, so it cannot be formed from the number.
  auto* locSel = EllipsisButton(Index == 1 ? QStringLiteral("LocSelFile1Btn") : QStringLiteral("LocalSelFile2Btn"), localPage);
  auto* locPass = PasswordEdit(QStringLiteral("LocPass%1Ed").arg(n), localPage);
  auto* locRemember = new QCheckBox(localPage);
  locRemember->setObjectName(QStringLiteral("LocRemember%1CB").arg(n));
  SetTag(locRemember, -94);
  auto* lg = new QGridLayout(localPage);
  lg->addWidget(TaggedLabel(QStringLiteral("LocFileLab%1").arg(n), 3302, localPage), 0, 0, 1, 2);
  lg->addWidget(locFile, 1, 0);
  lg->addWidget(locSel, 1, 1);
  lg->addWidget(TaggedLabel(QStringLiteral("LocPassLab%1").arg(n), 5002, localPage), 2, 0, 1, 2);
  lg->addWidget(locPass, 3, 0, 1, 2);
  lg->addWidget(locRemember, 4, 0, 1, 2);
  lg->setRowStretch(5, 1);

  // Server page.
  auto* netPage = new QWidget(pages);
  netPage->setObjectName(QStringLiteral("NetPage%1").arg(n));
  auto* server = EditableCombo(QStringLiteral("Server%1CB").arg(n), netPage);
  auto* selServer = EllipsisButton(QStringLiteral("SelServer%1Btn").arg(n), netPage);
  auto* netFile = EditableCombo(QStringLiteral("NetFile%1CB").arg(n), netPage);
  auto* loginGroup = new QGroupBox(netPage);
  loginGroup->setObjectName(QStringLiteral("LoginGroup%1").arg(n));
  SetTag(loginGroup, -3303);
  auto* login = EditableCombo(QStringLiteral("Login%1CB").arg(n), loginGroup);
  // The box is the validator's parent and frees it.
  login->setValidator(new TUpperCaseValidator(login));
  auto* netPass = PasswordEdit(QStringLiteral("NetPass%1Ed").arg(n), loginGroup);
  auto* netDataPass = PasswordEdit(QStringLiteral("NetDataPass%1Ed").arg(n), loginGroup);
  auto* netRemember = new QCheckBox(loginGroup);
  netRemember->setObjectName(QStringLiteral("NetRemember%1CB").arg(n));
  SetTag(netRemember, -94);
  auto* ng = new QGridLayout(netPage);
  ng->addWidget(TaggedLabel(QStringLiteral("ServerLab%1").arg(n), 3301, netPage), 0, 0);
  ng->addWidget(server, 0, 1);
  ng->addWidget(selServer, 0, 2);
  ng->addWidget(TaggedLabel(QStringLiteral("NetFileLab%1").arg(n), 3302, netPage), 1, 0);
  ng->addWidget(netFile, 1, 1, 1, 2);
  ng->addWidget(loginGroup, 2, 0, 1, 3);
  auto* gg = new QGridLayout(loginGroup);
  gg->addWidget(TaggedLabel(QStringLiteral("LoginLab%1").arg(n), 5003, loginGroup), 0, 0);
  gg->addWidget(login, 0, 1);
  gg->addWidget(TaggedLabel(QStringLiteral("NetPassLab%1").arg(n), 5004, loginGroup), 1, 0);
  gg->addWidget(netPass, 1, 1);
  gg->addWidget(TaggedLabel(QStringLiteral("NetDataPassLab%1").arg(n), 5002, loginGroup), 2, 0);
  gg->addWidget(netDataPass, 2, 1);
  gg->addWidget(netRemember, 3, 0, 1, 2);

  pages->addWidget(localPage);  // index 0: the local button's page
  pages->addWidget(netPage);    // index 1: the server button's page

  auto* radios = new QHBoxLayout;
  radios->addWidget(localRB);
  radios->addWidget(netRB);
  radios->addStretch();
  auto* v = new QVBoxLayout(group);
  v->addLayout(radios);
  v->addWidget(pages, 1);

  // The members must be set before the connections below can fire, because the handlers reach the
  // controls through Panel. A new control needs a line in both branches.
  if (Index == 1) {
    Local1RB = localRB, Net1RB = netRB, PageControl1 = pages, LocFile1CB = locFile, LocSelFile1Btn = locSel;
    LocPass1Ed = locPass, LocRemember1CB = locRemember, Server1CB = server, SelServer1Btn = selServer;
    NetFile1CB = netFile, LoginGroup1 = loginGroup, Login1CB = login, NetPass1Ed = netPass;
    NetDataPass1Ed = netDataPass, NetRemember1CB = netRemember;
  } else {
    Local2RB = localRB, Net2RB = netRB, PageControl2 = pages, LocFile2CB = locFile, LocalSelFile2Btn = locSel;
    LocPass2Ed = locPass, LocRemember2CB = locRemember, Server2CB = server, SelServer2Btn = selServer;
    NetFile2CB = netFile, LoginGroup2 = loginGroup, Login2CB = login, NetPass2Ed = netPass;
    NetDataPass2Ed = netDataPass, NetRemember2CB = netRemember;
  }

  // One connection serves both buttons: they share a parent and exclude each other, so choosing
  // either one toggles the local button.
  connect(localRB, &QRadioButton::toggled, this, [this, Index] { DBRBClick(Index); });
  connect(locSel, &QPushButton::clicked, this, [this, Index] { SelFileBtnClick(Index); });
  connect(selServer, &QPushButton::clicked, this, [this, Index] { SelServerBtnClick(Index); });
  for (QComboBox* box : {static_cast<QComboBox*>(locFile), static_cast<QComboBox*>(server),
                         static_cast<QComboBox*>(netFile), static_cast<QComboBox*>(login)})
    connect(box, &QComboBox::editTextChanged, this, &TMainForm::TextChange);
  for (QLineEdit* edit : {locPass, netPass, netDataPass}) connect(edit, &QLineEdit::textChanged, this, &TMainForm::TextChange);
  // The hook is stored in the box it captures, so the captured pointer cannot outlive the box.
  server->OnDropDown = [this, server] { ServerCBDropDown(server); };
  locFile->OnDropDown = [this, locFile] { FileCBDropDown(locFile); };
  netFile->OnDropDown = [this, netFile] { FileCBDropDown(netFile); };
  login->OnDropDown = [this, login] { LoginCBDropDown(login); };
  // Activated is sent for a choice by the user, not for text set by the program, so the saved
  // login filled in by FormCreate does not overwrite the saved passwords.
  connect(login, &QComboBox::activated, this, [this, Index] { LoginCBClick(Index); });
}

// Gives both sides the same shape, so that the handlers need only an index. The values are matched
// by position: two boxes or two edits swapped here would still compile but act on the wrong field.
TMainForm::TPanel TMainForm::Panel(int Index) const {
  if (Index == 1)
    return {Local1RB, Net1RB, PageControl1, LocFile1CB, Server1CB, NetFile1CB, Login1CB,
            LocPass1Ed, NetPass1Ed, NetDataPass1Ed, LocRemember1CB, NetRemember1CB};
  return {Local2RB, Net2RB, PageControl2, LocFile2CB, Server2CB, NetFile2CB, Login2CB,
          LocPass2Ed, NetPass2Ed, NetDataPass2Ed, LocRemember2CB, NetRemember2CB};
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

void TMainForm::FormCreate() {
  QGuiApplication::setApplicationDisplayName(ProductName);
  setWindowTitle(ProductName);
  // The suffix is appended to the resolved path of the executable, not swapped for an extension:
  // "/opt/app/prog" gives "/opt/app/prog.chm".
  FHelpFile = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() + QStringLiteral(".chm");
  SetLangStr(this);
  CreateLanguagesMenu(ToolsLangMI, [this](QAction* item) { ToolsLangMIClick(item); });
  // Checking the server button unchecks the local one, whose signal makes DBRBClick turn the page.
  // With any value other than 1 the local page stays.
  if (DBType1 == 1) Net1RB->setChecked(true);
  if (DBType2 == 1) Net2RB->setChecked(true);
  struct TSaved {
    const QString &LocDBFile, &LocPass;
    bool LocRememb;
    const QString &Server, &NetFile, &NetLogin, &NetPass, &NetDataPass;
    bool NetRememb;
  };
  // Rows are matched to TSaved by position. They hold references to the global strings, not
  // copies, and serve only within this function.
  const TSaved saved[2] = {
      {LocDBFile1, LocPass1, LocRememb1, Server1, NetFile1, NetLogin1, NetPass1, NetDataPass1, NetRememb1},
      {LocDBFile2, LocPass2, LocRememb2, Server2, NetFile2, NetLogin2, NetPass2, NetDataPass2, NetRememb2}};
  for (int i = 1; i <= 2; ++i) {
    const TPanel p = Panel(i);
    const TSaved& s = saved[i - 1];
    p.LocFile->setEditText(s.LocDBFile);
    p.LocPass->setText(s.LocPass);
    p.LocRemember->setChecked(s.LocRememb);
    p.Server->setEditText(s.Server);
    p.NetFile->setEditText(s.NetFile);
    p.Login->setEditText(s.NetLogin);
    p.NetPass->setText(s.NetPass);
    p.NetDataPass->setText(s.NetDataPass);
    p.NetRemember->setChecked(s.NetRememb);
  }
  // The lambda captures this form, so FormDestroy has to reset the hook before the form is gone.
  MailRuleNotify = [this](const QString& Text) { ToastQueue.append(Text); };
  // Needed even though edits call it too: setting an empty saved value in an empty field sends no
  // signal, and the sync buttons would stay enabled as created.
  TextChange();
}

// Writes the fields to the globals that FormCreate reads. The flag makes a second call do nothing,
// so the settings are taken once, while the widgets exist.
void TMainForm::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  DBType1 = Net1RB->isChecked() ? 1 : 0;
  DBType2 = Net2RB->isChecked() ? 1 : 0;
  LocDBFile1 = LocFile1CB->currentText();
  LocDBFile2 = LocFile2CB->currentText();
  Server1 = Server1CB->currentText();
  Server2 = Server2CB->currentText();
  NetFile1 = NetFile1CB->currentText();
  NetFile2 = NetFile2CB->currentText();
  NetLogin1 = Login1CB->currentText();
  NetLogin2 = Login2CB->currentText();
  LocRememb1 = LocRemember1CB->isChecked();
  LocRememb2 = LocRemember2CB->isChecked();
  NetRememb1 = NetRemember1CB->isChecked();
  NetRememb2 = NetRemember2CB->isChecked();
  // A password is kept only while its box is ticked; otherwise the global is emptied, which also
  // drops a value loaded at the start. On a server panel one box governs both the login password
  // and the data password.
  LocPass1 = LocRememb1 ? LocPass1Ed->text() : QString();
  LocPass2 = LocRememb2 ? LocPass2Ed->text() : QString();
  NetPass1 = NetRememb1 ? NetPass1Ed->text() : QString();
  NetPass2 = NetRememb2 ? NetPass2Ed->text() : QString();
  NetDataPass1 = NetRememb1 ? NetDataPass1Ed->text() : QString();
  NetDataPass2 = NetRememb2 ? NetDataPass2Ed->text() : QString();
  MailRuleNotify = nullptr;
  ToastQueue.clear();
}

// ---------------------------------------------------------------------------------------------
// Fields

bool TMainForm::PanelComplete(int Index) const {
  // A local panel needs only a file name, and its password may be empty. A server panel needs
  // server, file, login and login password, while the data password stays optional.
  const TPanel p = Panel(Index);
  if (p.LocalRB->isChecked()) return !p.LocFile->currentText().isEmpty();
  return p.NetRB->isChecked() && !p.Server->currentText().isEmpty() && !p.NetFile->currentText().isEmpty() &&
         !p.Login->currentText().isEmpty() && !p.NetPass->text().isEmpty();
}

void TMainForm::TextChange() {
  // Called while the panels are being built, before the buttons exist.
  if (!SyncBtn || !Login2CB) return;
  // The one-way buttons need both panels as well, since each run opens both databases.
  const bool complete = PanelComplete(1) && PanelComplete(2);
  SyncBtn->setEnabled(complete);
  SyncZap2->setEnabled(complete);
  SyncZap1->setEnabled(complete);
}

void TMainForm::DBRBClick(int Index) {
  const TPanel p = Panel(Index);
  p.Pages->setCurrentIndex(p.NetRB->isChecked() ? 1 : 0);
  // The other page's fields decide the buttons now.
  TextChange();
}

void TMainForm::SelFileBtnClick(int Index) {
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  Panel(Index).LocFile->setEditText(OpenDialog1->selectedFiles().first());
  TextChange();
}

// The flag tells a cancelled dialog from a confirmed empty text: cancelling keeps the field, while
// confirming an empty name clears it. The sync buttons follow through the box's own text signal.
void TMainForm::SelServerBtnClick(int Index) {
  QComboBox* box = Panel(Index).Server;
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, GetLangStr(3304), GetLangStr(3301), QLineEdit::Normal, box->currentText(), &ok);
  if (ok) box->setEditText(name);
}

void TMainForm::ServerCBDropDown(QComboBox* Box) { FillItems(Box, ServersHistory); }

// Local files and server paths share one history, so either kind can show up in both file boxes.
void TMainForm::FileCBDropDown(QComboBox* Box) { FillItems(Box, FilesHistory); }

// Each item carries its position in LoginsHistory, because skipped entries shift the rows. With
// the history "||pw", "BOB|a|b" the list has one row, "BOB", whose data is 1, and LoginCBClick
// finds the passwords by that 1.
void TMainForm::LoginCBDropDown(QComboBox* Box) {
  QStringList logins;
  QList<int> entries;
  for (qsizetype i = 0; i < LoginsHistory.size(); ++i) {
    const QString login = LoginPart(LoginsHistory[i]);
    if (login.isEmpty()) continue;
    logins << login;
    entries << static_cast<int>(i);
  }
  FillItems(Box, logins, entries);
}

// Fills in the passwords stored with the chosen login: "BOB|a|b" gives "a" for the login and "b"
// for the data. A bare "BOB" has no such parts, so both fields are cleared.
void TMainForm::LoginCBClick(int Index) {
  const TPanel p = Panel(Index);
  QString password, dataPassword;
  const QVariant entry = p.Login->currentIndex() >= 0 ? p.Login->currentData() : QVariant();
  // The position dates from the last time the list was opened; the check covers a history that has
  // become shorter since.
  if (entry.isValid() && entry.toInt() < LoginsHistory.size()) {
    const QString& e = LoginsHistory[entry.toInt()];
    password = e.section(u'|', 1, 1);
    dataPassword = e.section(u'|', 2, 2);
  }
  p.NetPass->setText(password);
  p.NetDataPass->setText(dataPassword);
  // Follows the login password alone: an entry with only a data password leaves the box unticked.
  p.NetRemember->setChecked(!password.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Synchronization

bool TMainForm::OpenPanelDatabase(int Index, TDatabase& DB) {
  // The passwords and the login are handed over in globals set just before Open. The second
  // panel's call replaces the first's values, so the setting and the opening of one panel must
  // stay together. The histories change only after Open has succeeded.
  const TPanel p = Panel(Index);
  if (p.LocalRB->isChecked()) {
    QString file = p.LocFile->currentText();
    ::DataPassword = p.LocPass->text();
    // A name that does not exist yet is created first and then opened like any other file.
    if (!QFileInfo::exists(file)) DB.CreateDatabase(GetIBFileName(file));
    if (!DB.Open(file)) return false;
    AddToHistory(FilesHistory, file);
    // A local database has no login, so the entry starts with an empty one: "pw" is stored as
    // "||pw". LoginCBDropDown leaves such entries out of the list.
    if (p.LocRemember->isChecked()) AddToHistory(LoginsHistory, QStringLiteral("||") + p.LocPass->text());
    return true;
  }
  const QString server = ServerHostName(p.Server->currentText());
  const QString path = ServerPath(p.NetFile->currentText());
  // Host and path are joined by a colon, so "host" and "/data/a.qiro" become "host:/data/a.qiro".
  QString name = server + u':' + path;
  const QString login = p.Login->currentText();
  ::LoginName = login;
  ::LoginPassword = p.NetPass->text();
  ::DataPassword = p.NetDataPass->text();
  if (!DB.Open(name)) return false;
  AddToHistory(ServersHistory, server);
  AddToHistory(FilesHistory, path);
  // The old entry has to go first: with other passwords it is a different string, and the login
  // would then be listed twice.
  DeleteLogin(LoginsHistory, login);
  // With the box ticked the entry is "BOB|a|b", otherwise just "BOB", so a run with the box off
  // also forgets the passwords stored earlier for that login.
  AddToHistory(LoginsHistory, p.NetRemember->isChecked()
                                  ? login + u'|' + p.NetPass->text() + u'|' + p.NetDataPass->text()
                                  : login);
  return true;
}

void TMainForm::SyncBtnClick(int Direction) {
  // Declared in this order so that leaving the handler frees the second and then the first.
  auto first = std::make_unique<TDatabase>();
  if (!OpenPanelDatabase(1, *first)) return;
  auto second = std::make_unique<TDatabase>();
  // If this fails, the return frees the first database too. What the first panel added to the
  // histories stays.
  if (!OpenPanelDatabase(2, *second)) return;
  // From here on each way out must call HideStatus: the normal end and both catch branches do.
  ShowStatus(QString(), 0, true);
  bool cancelled = false;
  try {
    const bool done =
        Synchronization(*first, *second, static_cast<uint8_t>(Direction), SyncItems, AllowDelete, stQIROSync);
    // The Cancel flag lives in the progress record, which HideStatus frees.
    cancelled = !done || StatusCancel();
  } catch (const ESyncHeld& e) {
    // Another run holds a database: nothing was done, and that is all there is to say.
    HideStatus();
    // Shown after HideStatus, so the progress display is gone before the message waits for the
    // user.
    MsgBox(mcError, e.Message());
    return;
  } catch (...) {
    HideStatus();
    // Passed on so that it leaves the click handler and reaches the exception report; unwinding
    // frees both databases.
    throw;
  }
  HideStatus();
  // Both databases are released before the message box, so they are not kept open while it waits
  // for an answer. The order, second and then first, is the same as on the early exits.
  second.reset();
  first.reset();
  // String 1719 is for a run that was cancelled or returned false, 1717 for one that finished.
  ShowMessageBox(GetLangStr(cancelled ? 1719 : 1717), GetLangStr(mcInformation), MB_OK | MB_ICONINFORMATION);
  // Posted after a cancelled run as well, but not when a database failed to open or an exception
  // ended the run.
  UsageEvent(QStringLiteral("Sync"));
}

// ---------------------------------------------------------------------------------------------
// Menu

void TMainForm::FileExitMIClick() { close(); }

void TMainForm::ToolsOptMIClick() {
  // An options dialog that already exists is shown again instead of a second one being made. The
  // local one below lasts only until its call returns.
  if (OptionsDialog) {
    OptionsDialog->ShowParentModal();
    return;
  }
  TOptionsDialog dialog(this);
  dialog.ShowParentModal();
}

void TMainForm::ToolsLangMIClick(QAction* Item) {
  // The language is switched first, since the next call renews this window's texts from it.
  SetLanguage(Tag(Item));
  SetLangStr(this);
}

void TMainForm::HelpContMIClick() {
  // No help file is installed with the program on every system: then there is nothing to open.
  if (QFileInfo::exists(FHelpFile)) ShellOpen(FHelpFile);
}

// The text is already percent-encoded by hand: %20 is a space and %0A a line break. ProgramVersion
// is inserted as it is, so it must hold only characters allowed in a link.
QString TMainForm::SupportMailLink() {
  return QStringLiteral("mailto:") + QLatin1String(MakerSupportAddress) + QStringLiteral("?subject=QIROSync%20v.%20") +
         ProgramVersion + QStringLiteral("&body=Dear%20Support,%0A%0AProblem%20description:");
}

void TMainForm::HelpEmailMIClick() { ShellOpen(SupportMailLink()); }

void TMainForm::HelpAboutMIClick() { ShowAboutForm(this); }
