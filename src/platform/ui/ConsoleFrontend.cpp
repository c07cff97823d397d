#include "platform/ui/ConsoleFrontend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace {

volatile std::sig_atomic_t g_signal = 0;  // the latest of the two signals received
volatile std::sig_atomic_t g_seen = 0;    // one bit per kind received: 1 SIGINT, 2 SIGTERM
int g_depth = 0;                          // TInterruptCancel objects alive

void OnInterrupt(int sig) {
  const std::sig_atomic_t bit = sig == SIGINT ? 1 : 2;
  // The second signal of a kind ends the process as that signal does by default, so that a run
  // which no longer reaches a cancel point can still be stopped. This is done here and not by a
  // one-shot handler: the database client library calls this handler from its own (it keeps the
  // handler it found when it put its own in place), and its handler stays.
  if (g_seen & bit) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered as this handler returns
    return;
  }
  g_seen = g_seen | bit;
  g_signal = sig;
}

void InstallInterrupts(struct sigaction* oldInt, struct sigaction* oldTerm);

/// Before a box or dialog of a run: the signals are the run's again while it waits. The
/// database client library takes them at its first attachment, and from its handler they do not
/// reach the box; a run wants them as Cancel anyway.
void TakeInterruptsBack() {
  if (g_depth > 0) InstallInterrupts(nullptr, nullptr);
}

}  // namespace

TConsoleFrontend::TConsoleFrontend(std::FILE* out, TFrontend* dialogs)
    : FOut(out), FDialogs(dialogs), FTerminal(isatty(fileno(out)) == 1) {}

int TConsoleFrontend::UnattendedResult(int flags) {
  switch (flags & MB_BUTTONMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

void TConsoleFrontend::ClearProgress() {
  if (FDrawn.isEmpty()) return;
  std::fputs("\r\033[K", FOut);
  FDrawn.clear();
}

void TConsoleFrontend::Write(const QString& line) {
  ClearProgress();
  QByteArray bytes = line.toUtf8();
  bytes.replace("\r\n", "\n").replace('\r', '\n');
  bytes.append('\n');
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), FOut);
  std::fflush(FOut);
  DrawProgress();
}

int TConsoleFrontend::MessageBox(QObject* owner, const QString& text, const QString& caption, int flags) {
  QString shown = text;
  if (!FRefusal.isEmpty() && text == FRefusal) shown += u'\n' + FRefusalHint;
  if (FDialogs) {
    // The console that started the run keeps what the box said, also once the box is gone.
    Write(caption.isEmpty() ? shown : caption + ": " + shown);
    TakeInterruptsBack();
    return FDialogs->MessageBox(owner, shown, caption, flags);
  }
  // A box offering OK and Cancel ends with the line that says what OK would do; nobody can
  // press it here (the answer is Cancel), so that line is left out.
  if ((flags & MB_BUTTONMASK) == MB_OKCANCEL) {
    const qsizetype last = shown.lastIndexOf(QChar(13));
    if (last > 0) shown.truncate(last);
  }
  Write(caption.isEmpty() ? shown : caption + ": " + shown);
  return UnattendedResult(flags);
}

void TConsoleFrontend::SetPasswordSources(const QString& dataPassword, const QString& login) {
  FDataPasswordSource = dataPassword;
  FLoginSource = login;
}

void TConsoleFrontend::SetLoginRefusal(const QString& refusal, const QString& hint) {
  FRefusal = refusal;
  FRefusalHint = hint;
}

bool TConsoleFrontend::InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) {
  const QString what = request.Caption.isEmpty() ? request.Prompt : request.Caption;
  if (FDialogs) {
    Write(QStringLiteral("A password is asked for in a dialog: ") + what);
    TakeInterruptsBack();
    return FDialogs->InputPassword(request, answer);
  }
  // The prompt comes with the password tried so far: none given, or one that was refused.
  QString line = answer.Password.isEmpty()
                     ? QStringLiteral("A password is needed and cannot be asked for on the command line: ") + what
                     : QStringLiteral("The password given is wrong: ") + what;
  if (!FDataPasswordSource.isEmpty())
    line += answer.Password.isEmpty() ? QStringLiteral("\nNo data password is saved (") + FDataPasswordSource + u')'
                                      : QStringLiteral("\nThe saved data password (") + FDataPasswordSource +
                                            QStringLiteral(") does not open it");
  Write(line);
  return false;
}

bool TConsoleFrontend::InputLogin(const QString& caption, const QString& groupCaption, QString& login,
                                  bool& remember, QString& password) {
  if (FDialogs) {
    Write(QStringLiteral("A login is asked for in a dialog: ") + (caption.isEmpty() ? groupCaption : caption));
    TakeInterruptsBack();
    return FDialogs->InputLogin(caption, groupCaption, login, remember, password);
  }
  QString line = QStringLiteral("A login is needed and cannot be asked for on the command line: ") +
                 (caption.isEmpty() ? groupCaption : caption);
  if (!FLoginSource.isEmpty()) line += QStringLiteral("\nNo server password is saved (") + FLoginSource + u')';
  Write(line);
  return false;
}

bool TConsoleFrontend::ShowMessage(const TMessageRequest& request, bool& show) {
  if (FDialogs) {
    TakeInterruptsBack();
    return FDialogs->ShowMessage(request, show);
  }
  Write(request.PlainText.isEmpty() ? request.Text : request.PlainText);
  // A plain message is only shown; a question is answered No.
  return request.YesTextId < 1 || request.NoTextId < 1;
}

// --- progress ------------------------------------------------------------------------------

void TConsoleFrontend::StatusShow(const TStatusWindowInfo& info) {
  if (FShown) return;
  FShown = true;
  FInfo = info;
  FCancelled = false;
  FText = info.Text;
  FCount = info.ProgressCount;
  FPosition = 0;
  DrawProgress();
}

void TConsoleFrontend::StatusHide() {
  ClearProgress();
  std::fflush(FOut);
  FShown = false;
  FInfo = TStatusWindowInfo();
}

void TConsoleFrontend::StatusSetText(const QString& text) {
  FText = text;
  DrawProgress();
}

void TConsoleFrontend::StatusSetPosition(int position) {
  FPosition = position;
  DrawProgress();
}

void TConsoleFrontend::StatusSetCount(int count) {
  FCount = count;
  FPosition = 0;
  DrawProgress();
}

void TConsoleFrontend::DrawProgress() {
  if (!FTerminal || !FShown) return;
  QString line = FText.simplified();
  if (FCount > 0) {
    const int percent = std::clamp(FPosition / FCount, 0, 100);
    line += QStringLiteral("%1%2%").arg(line.isEmpty() ? QString() : QStringLiteral("  ")).arg(percent);
  }
  // A line longer than the terminal would wrap, and "\r" would then rewrite only its end.
  winsize ws{};
  const int width = ioctl(fileno(FOut), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
  if (line.size() > width) line = line.left(width - 3) + QStringLiteral("...");
  const QByteArray bytes = line.toUtf8();
  if (bytes == FDrawn) return;
  std::fputs("\r\033[K", FOut);
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), FOut);
  std::fflush(FOut);
  FDrawn = bytes;
  // An empty line is nothing to clear later.
  if (FDrawn.isEmpty()) FDrawn = " ";
}

void TConsoleFrontend::ProcessMessages() {
  if (FDialogs) FDialogs->ProcessMessages();
  if (FShown && !FCancelled && TInterruptCancel::Received() != 0 && FInfo.OnCancel) {
    FCancelled = true;
    FInfo.OnCancel();
  }
}

// --- interrupts ----------------------------------------------------------------------------

namespace {

// (declared above)
void InstallInterrupts(struct sigaction* oldInt, struct sigaction* oldTerm) {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, oldInt);
  sigaction(SIGTERM, &sa, oldTerm);
}

}  // namespace

TInterruptCancel::TInterruptCancel() : FOuter(g_depth++ == 0) {
  if (!FOuter) return;
  g_signal = 0;
  g_seen = 0;
  InstallInterrupts(&FOldInt, &FOldTerm);
}

void TInterruptCancel::Reinstall() { InstallInterrupts(nullptr, nullptr); }

TInterruptCancel::~TInterruptCancel() {
  --g_depth;
  if (!FOuter) return;
  sigaction(SIGINT, &FOldInt, nullptr);
  sigaction(SIGTERM, &FOldTerm, nullptr);
}

int TInterruptCancel::Received() { return g_signal; }


void TInterruptCancel::IgnoreFromNowOn() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}
