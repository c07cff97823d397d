#pragma once
// The main window: two panels, one per database (a local file with its data password, or a
// server with a path, a login, a password and a data password), three buttons that synchronize
// both ways or one way, and the menu. The fields come from the settings values when the window
// is made and go back into them when it is destroyed.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <functional>

/// A combo box that refills its list just before it drops down.
class TDropDownComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDropDownComboBox(QWidget* Parent = nullptr);
  std::function<void()> OnDropDown;
  void showPopup() override;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  /// Writes the fields back into the settings values (FormDestroy).
  ~TMainForm() override;

  /// Title, language texts, the language menu, the fields from the settings values.
  void FormCreate();
  /// The fields into the settings values: a password is kept only when the remember box of its
  /// panel is ticked.
  void FormDestroy();
  /// Enables the three buttons exactly when both panels are complete.
  void TextChange();
  /// Shows the local or the server page of a panel (1 or 2) as its radio buttons say.
  void DBRBClick(int Panel);
  /// The file dialog of a panel; on OK the file goes into its file box.
  void SelFileBtnClick(int Panel);
  /// Asks for a server name (there is no browsable network neighbourhood here).
  void SelServerBtnClick(int Panel);
  /// Fills the drop-downs from the histories "Servers", "Files" and "Logins".
  void ServerCBDropDown(QComboBox* Box);
  void FileCBDropDown(QComboBox* Box);
  void LoginCBDropDown(QComboBox* Box);
  /// A login chosen from the list: its password and data password go into the panel.
  void LoginCBClick(int Panel);
  /// Synchronizes: Direction 1 first to second, 2 second to first, 3 both ways.
  void SyncBtnClick(int Direction);
  void FileExitMIClick();
  void ToolsOptMIClick();
  /// Makes the language of a Language menu entry current and translates the window again.
  void ToolsLangMIClick(QAction* Item);
  void HelpContMIClick();
  void HelpEmailMIClick();
  void HelpAboutMIClick();

  /// The "mailto:" link of "E-mail to support".
  static QString SupportMailLink();
  /// The help file: the program's file name with the extension ".chm".
  QString HelpFile() const { return FHelpFile; }

  // Left panel (first database).
  QGroupBox* GroupBox1;
  QRadioButton* Local1RB;
  QRadioButton* Net1RB;
  QStackedWidget* PageControl1;
  TDropDownComboBox* LocFile1CB;
  QPushButton* LocSelFile1Btn;
  QLineEdit* LocPass1Ed;
  QCheckBox* LocRemember1CB;
  TDropDownComboBox* Server1CB;
  QPushButton* SelServer1Btn;
  TDropDownComboBox* NetFile1CB;
  QGroupBox* LoginGroup1;
  TDropDownComboBox* Login1CB;
  QLineEdit* NetPass1Ed;
  QLineEdit* NetDataPass1Ed;
  QCheckBox* NetRemember1CB;
  // Right panel (second database).
  QGroupBox* GroupBox3;
  QRadioButton* Local2RB;
  QRadioButton* Net2RB;
  QStackedWidget* PageControl2;
  TDropDownComboBox* LocFile2CB;
  QPushButton* LocalSelFile2Btn;
  QLineEdit* LocPass2Ed;
  QCheckBox* LocRemember2CB;
  TDropDownComboBox* Server2CB;
  QPushButton* SelServer2Btn;
  TDropDownComboBox* NetFile2CB;
  QGroupBox* LoginGroup2;
  TDropDownComboBox* Login2CB = nullptr;
  QLineEdit* NetPass2Ed;
  QLineEdit* NetDataPass2Ed;
  QCheckBox* NetRemember2CB;

  QPushButton* SyncBtn = nullptr;
  QPushButton* SyncZap2;  ///< ">>": first database to second
  QPushButton* SyncZap1;  ///< "<<": second database to first
  QFileDialog* OpenDialog1;

  QMenu* FileMI;
  QAction* FileExitMI;
  QMenu* ToolsMI;
  QAction* ToolsOptMI;
  QMenu* ToolsLangMI;
  QMenu* HelpMI;
  QAction* HelpContMI;
  QAction* HelpEmailMI;
  QAction* HelpAboutMI;

  /// Notification texts appended by the invitation handling of the mail rules; nothing in the
  /// window reads them.
  QStringList ToastQueue;

 private:
  /// The widgets of one panel, for the handlers shared by both.
  struct TPanel {
    QRadioButton *LocalRB, *NetRB;
    QStackedWidget* Pages;
    QComboBox *LocFile, *Server, *NetFile, *Login;
    QLineEdit *LocPass, *NetPass, *NetDataPass;
    QCheckBox *LocRemember, *NetRemember;
  };
  TPanel Panel(int Index) const;
  void BuildPanel(int Index);
  bool PanelComplete(int Index) const;
  /// Opens (a missing local file first created) the database of a panel and records it in
  /// the histories; false when it cannot be opened.
  bool OpenPanelDatabase(int Index, class TDatabase& DB);

  QString FHelpFile;
  bool FDestroyed = false;
};

/// Removes the first entry of Logins whose login part (the text before the first "|") equals
/// Login exactly; nothing when none does.
void DeleteLogin(QStringList& Logins, const QString& Login);

/// The program's main window while it exists.
extern TMainForm* MainForm;
