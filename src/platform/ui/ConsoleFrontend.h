#pragma once
// The frontend of a run without a window: everything shown goes to stderr (or the stream
// given), and every question is answered with Cancel or No, so a command-line run never waits
// for a user who is not there.
//
// Progress: when the stream is a terminal, the progress window's text and position are shown
// on one line that is rewritten in place; on anything else (a log file, a scheduled run)
// progress prints nothing.
//
// A command-line run may give the messages and prompts to another frontend (the window one,
// when someone can answer its boxes) and keep only the progress here, a box's text written
// here too; and it may name the settings values that hold the passwords and the login, so that
// a refused password or login says where to put the right one.
#include "platform/ui/Frontend.h"

#include <csignal>
#include <cstdio>

class TConsoleFrontend : public TFrontend {
 public:
  /// dialogs: shows messages and prompts instead of this console (not owned); nullptr: here.
  explicit TConsoleFrontend(std::FILE* out = stderr, TFrontend* dialogs = nullptr);

  int MessageBox(QObject* owner, const QString& text, const QString& caption, int flags) override;
  bool InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) override;
  bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, bool& remember,
                  QString& password) override;
  bool ShowMessage(const TMessageRequest& request, bool& show) override;

  void StatusShow(const TStatusWindowInfo& info) override;
  void StatusHide() override;
  bool StatusShown() const override { return FShown; }
  void StatusSetText(const QString& text) override;
  void StatusSetPosition(int position) override;
  void StatusSetCount(int count) override;
  /// Where a window would pump its events: a pending interrupt (see TInterruptCancel) presses
  /// the progress window's Cancel.
  void ProcessMessages() override;

  /// Where the password a prompt would ask for is kept, named in the console's refusal:
  /// dataPassword for data passwords, login for server log-ins (e.g. "LocPass1 in ..."). Empty
  /// names say nothing of the kind.
  void SetPasswordSources(const QString& dataPassword, const QString& login);
  /// A message box whose text is refusal (the database layer's refusal of a login) gets hint
  /// as a line of its own, on the console and in a box alike. Empty texts: none.
  void SetLoginRefusal(const QString& refusal, const QString& hint);

  /// True when the stream shows the progress line (it is a terminal).
  bool ShowsProgress() const { return FTerminal; }
  /// Writes a line; a progress line being shown is cleared first.
  void Write(const QString& line);

  /// The answer a box with these flags gets when nobody can answer: OK for a plain box,
  /// otherwise Cancel, or No when there is no Cancel button.
  static int UnattendedResult(int flags);

 private:
  void DrawProgress();
  void ClearProgress();
  std::FILE* FOut;
  TFrontend* FDialogs;
  bool FTerminal;
  bool FShown = false;
  TStatusWindowInfo FInfo;
  bool FCancelled = false;
  QString FText;
  int FCount = 0;
  int FPosition = 0;
  QByteArray FDrawn;  ///< the progress line on the terminal now; empty: none
  QString FDataPasswordSource, FLoginSource;
  QString FRefusal, FRefusalHint;
};

/// For its lifetime SIGINT and SIGTERM no longer end the process: they are recorded, and the
/// console frontend turns them into the progress window's Cancel at the next progress call.
/// A second signal of the same kind ends the process as usual (a run that does not stop).
/// Objects may nest (the program's, then a run's): the outermost one installs the handlers,
/// starts with no signal received and puts the former handlers back when it goes.
class TInterruptCancel {
 public:
  TInterruptCancel();
  ~TInterruptCancel();
  TInterruptCancel(const TInterruptCancel&) = delete;
  TInterruptCancel& operator=(const TInterruptCancel&) = delete;

  /// Takes the two signals back from a handler that replaced the program's. The database client
  /// library sets up handlers of its own at the first attachment (and calls the program's from
  /// them); see fb::DeclineSignalShutdown for what else they would do.
  void Reinstall();

  /// The signal received while one is installed (SIGINT or SIGTERM, the latest); 0 when none.
  static int Received();

  /// Ignores the two signals from now on, for the rest of the process: once a run has committed
  /// all it writes there is nothing left for them to cancel, and the program's last steps go on
  /// undisturbed. Received() keeps the one that came before.
  static void IgnoreFromNowOn();

 private:
  bool FOuter;
  struct sigaction FOldInt {}, FOldTerm {};
};
