#pragma once
// The exception report: every exception that reaches the application's event handling, or
// ends a thread of the program, becomes a text report (program, exception, threads, the
// active-control trail, the stack, memory and display) that is posted as the usage event
// "Error" and shown in a dialog from which the user copies or mails it.
#include "app/ExceptTrack.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>
#include <functional>

/// Where "Send" mails the report.
inline constexpr const char* ErrorReportAddress = "errors@qiro-organizer.example";

// ---- Hooks to the rest of the program ----------------------------------------------------

/// Posts a usage event (name, value, text): GoogleAnalitics unless replaced (tests); an empty
/// function restores it.
using TUsageEventHook = std::function<void(const QString& Name, const QString& Value, const QString& Text)>;
void SetUsageEventHook(TUsageEventHook Hook);
/// Posts a usage event through the hook above.
void UsageEvent(const QString& Name, const QString& Value = QString(), const QString& Text = QString());
/// Texts a report includes when they are not empty: the log stack ("Object Logs:",
/// GetLogStack) and the active-control trail ("Active Controls:", GetActiveControlStack, read
/// on the main thread only). Replaceable by tests; an empty function restores the default.
using TReportTextSource = std::function<QString()>;
void SetLogStackSource(TReportTextSource Source);
void SetActiveControlStackSource(TReportTextSource Source);

// ---- The report --------------------------------------------------------------------------

/// Builds the report of an exception and posts the usage event "Error" with its message.
/// Under DebugMode the report is also saved as "Error_<time>.log" in the logs folder.
QString CreateReport(const TExceptionInfo& E);
/// The exceptions shown so far, one "hh:nn:ss.zzz  message" line each, oldest first.
QStringList& PrevExceptions();
/// Classes (as the report names them) shown by the plain error message instead of the report.
QStringList& IgnoredExceptionClasses();
/// The message as a report gives it: the exception's message, or the class name of a thrown
/// value that is no exception object, ending in ".".
QString ReportMessage(const TExceptionInfo& E);

class TExceptionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TExceptionDialog(QWidget* Owner = nullptr);

  /// An exception of the main thread: report, then the dialog unless one is already shown
  /// (a re-entered exception is reported and posted, and printed on stderr).
  static void ExceptionHandler(const std::exception_ptr& E);
  /// An exception that ended a thread (called on the main thread): report, then the dialog, or
  /// the plain error message while a dialog is shown.
  static void ExceptionThreadHandler(const TExceptionInfo& E);
  /// Shows the dialog modally for an exception and its report, then records it in
  /// PrevExceptions.
  static void ShowException(const TExceptionInfo& E, const QString& Report);
  /// True while a report dialog is on screen.
  static bool Showing();

  /// Fills the dialog (ShowException without showing it).
  void SetReport(const TExceptionInfo& E, const QString& Report);
  /// The upper text, a line break, and the report: what is copied and mailed.
  QString GetReportAsText() const;
  void SetDetailsVisible(bool Shown);
  bool DetailsVisible() const { return FDetailsVisible; }
  void DetailsBtnClick() { SetDetailsVisible(!FDetailsVisible); }
  /// Opens a new mail to the error-report address with the subject "Error log" and the report.
  void SendBtnClick();
  /// The "mailto:" link that SendBtnClick opens. Desktops pass links to the mail program as one
  /// argument, which the system limits (128 KiB): a longer report is shortened, with a note
  /// that the whole one is on the clipboard.
  static QString MailtoLink(const QString& Body, bool* Shortened = nullptr);

  QPlainTextEdit* TextMemo;
  QPushButton* OkBtn;
  QPushButton* SendBtn;
  QPushButton* DetailsBtn;
  QFrame* BevelDetails;
  QPlainTextEdit* DetailsMemo;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString FText;    // upper text, lines ended by CR LF
  QString FReport;  // the report, lines ended by CR LF
  int FFullHeight = 0;
  int FNonDetailsHeight = 0;
  bool FDetailsVisible = true;
};

/// Installs the hooks once: the report for exceptions of event handlers (through
/// TQIROApplication), of hooked threads and of std::terminate, exception tracking and the
/// fatal-signal hooks.
void InitializeHandler();
/// Removes everything InitializeHandler installed.
void UnInitializeHandler();
bool HandlerInstalled();

/// Runs a thread's body; an exception that would end the thread is described on it and
/// handed to ExceptionThreadHandler on the main thread (stderr when there is no event loop).
void RunHookedThread(const QString& Description, const std::function<void()>& Body);

/// The program's application object: an exception escaping an event handler goes to the
/// exception report instead of ending the program.
class TQIROApplication : public QApplication {
  Q_OBJECT
 public:
  TQIROApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
