#pragma once
// The boundary between code without windows and whatever shows things to the user.
//
// Code below the application (database layer, item models, the synchronization engine) never
// includes QtWidgets. When it must tell the user something, ask for a password or a login, or
// report progress, it calls the foundation's functions (foundation/Messages.h for message
// boxes, passwords, logins and message dialogs; foundation/StatusFrm.h for progress), which
// reach the frontend installed here:
//
//   - TConsoleFrontend (installed by default): a command-line run without a display. Messages
//     and progress texts go to stderr; every prompt answers Cancel / No.
//   - TQtFrontend (foundation/gui/QtFrontend.h): the program's window mode; installed by the
//     program once its QApplication exists.
//   - TScriptedFrontend (platform/ui/ScriptedFrontend.h): tests. Records every call and returns
//     queued answers.
//
// A frontend receives texts that are already resolved (language texts looked up by the
// caller), so that frontends other than Qt need no language files.
//
// Threads: message boxes and dialogs are meant for the main thread (the database layer raises
// its messages as exceptions elsewhere, see IsMainThread). The progress methods are called only
// on the main thread: the progress records (foundation/StatusFrm.h) may be used from any
// thread and forward to the frontend only what the main thread reports.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

// Message-box flags and results. The values are the classic platform ones, which settings and
// callers may hold as plain integers.
enum : int {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_BUTTONMASK = 0x0F,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

/// What the password dialog needs to know (see InputPassword in foundation/Messages.h).
struct TPasswordRequest {
  QObject* Owner = nullptr;  ///< owner window (a QWidget in window mode), or none
  QString Prompt;            ///< text above the edit; may be empty
  QString Text2;             ///< second text below the edit; may be empty
  QString Caption;           ///< window caption; empty keeps the dialog's own
  bool AllowEmpty = false;   ///< OK allowed with an empty edit
  bool CanRemember = false;  ///< offer "remember for a period" (a non-zero password id)
  int RemembIndex = 0;       ///< period preselected when CanRemember
};

/// The user's answer to a password request. Password holds the current password on entry.
struct TPasswordAnswer {
  QString Password;
  bool Remember = false;  ///< the remember box was ticked (only when CanRemember)
  int RemembIndex = 0;    ///< chosen period: 0 ten minutes, 1 ten hours, 2 one day
};

/// The general message dialog: a tagged-text body, optional Yes/No buttons and a
/// "don't show again" box.
struct TMessageRequest {
  QObject* Owner = nullptr;
  QString Text;       ///< tagged text (foundation/TextTags.h)
  QString PlainText;  ///< the same without tags, for frontends that cannot draw tags
  int NoTextId = 0;   ///< language text of the No button; Yes/No only when both ids are >= 1
  int YesTextId = 0;
  int DontShowTextId = -1;  ///< < 0 no check box; 0 the standard text; > 0 that text
  /// Called for a click on a link; when empty the link is opened with the desktop.
  std::function<void(QObject* sender, const QString& url)> OnURLClick;
};

/// What the progress window shows when it appears.
struct TStatusWindowInfo {
  QString Title;  ///< caption; empty means the application title
  QString Text;
  int ProgressCount = 0;  ///< number of steps; <= 0 unknown, < 0 also means text only
  bool CanCancel = false;
  std::function<void()> OnCancel;  ///< the Cancel button (and the close box) call it
};

class TFrontend {
 public:
  virtual ~TFrontend() = default;

  /// A message box with the given flags (MB_*); returns the button pressed (ID*).
  virtual int MessageBox(QObject* owner, const QString& text, const QString& caption, int flags) = 0;
  /// Asks for a password; false on Cancel (the answer is then ignored).
  virtual bool InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) = 0;
  /// Asks for a server login; on true all three values are the user's.
  virtual bool InputLogin(const QString& caption, const QString& groupCaption, QString& login,
                          bool& remember, QString& password) = 0;
  /// The message dialog; true for OK or Yes. show takes the state of the "don't show" box
  /// (show = not ticked) whether or not the result is true.
  virtual bool ShowMessage(const TMessageRequest& request, bool& show) = 0;

  // Progress window, main thread only.
  /// Shows the window; does nothing while a window is shown.
  virtual void StatusShow(const TStatusWindowInfo& info) = 0;
  /// Removes the window, giving the other windows back.
  virtual void StatusHide() = 0;
  virtual bool StatusShown() const = 0;
  virtual void StatusSetText(const QString& text) = 0;
  /// Bar position in hundredths of a step.
  virtual void StatusSetPosition(int position) = 0;
  /// Makes the bar visible with count x 100 units and position 0.
  virtual void StatusSetCount(int count) = 0;
  /// Handles pending window events (the main thread's message pump during a long run).
  virtual void ProcessMessages() = 0;
};

/// The installed frontend (the console one unless another was installed).
TFrontend& Frontend();
/// Installs a frontend that the caller keeps alive; nullptr restores the console frontend.
/// Returns the one installed before.
TFrontend* SetFrontend(TFrontend* frontend);

/// True on the program's main thread: the thread of the QCoreApplication when one exists,
/// else the thread that started the process.
bool IsMainThread();

/// Installs a frontend for the lifetime of a scope (tests).
class TFrontendScope {
 public:
  explicit TFrontendScope(TFrontend& frontend) : FPrevious(SetFrontend(&frontend)) {}
  ~TFrontendScope() { SetFrontend(FPrevious); }
  TFrontendScope(const TFrontendScope&) = delete;
  TFrontendScope& operator=(const TFrontendScope&) = delete;

 private:
  TFrontend* FPrevious;
};
