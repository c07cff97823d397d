// Program entry: the unit initializations, the command-line synchronization, else the main
// window and its event loop, then the shut-down in the reverse order.
//
// Without a display ($DISPLAY, $WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset) the program makes
// no window at all: only the command-line synchronization runs, with messages on stderr and
// every question answered Cancel; a command line that asks for none, or names no databases,
// prints the usage where a display would show the main window. A command-line run does the
// same whenever nobody could answer a box: a platform that shows no window (offscreen,
// minimal) or a standard input that is no terminal (a service, a scheduled run, a test).
// "--help", "-h" and "/?" print the usage and "/create:FILE" makes a new empty database, both
// without a window.
//
// Exit statuses: 0 a run or the main window ended normally (a request for help, a database made); 1 a database could not be opened,
// the run failed (its message on stderr, or in a message box with a display; what it had not
// committed rolled back) or the settings could not be saved; 2 no run was asked for, or the
// settings name no databases, without a display; 130 and 143 a run cancelled by SIGINT or
// SIGTERM (also one waiting on a box: the signal answers it with Cancel).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/CommandPrompt.h"
#include "app/ExceptDlg.h"
#include "app/Main.h"
#include "app/OptionsDlg.h"
#include "foundation/LangStr.h"
#include "foundation/Messages.h"
#include "foundation/Logs.h"
#include "foundation/Params.h"
#include "foundation/Random.h"
#include "foundation/StatusFrm.h"
#include "foundation/gui/ActiveControls.h"
#include "foundation/gui/QtFrontend.h"
#include "mail/CharSets.h"
#include "mail/ModelHooks.h"
#include "model/notes/StickyNotes.h"
#include "platform/firebird/FbClient.h"
#include "platform/ui/ConsoleFrontend.h"

namespace {

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

/// True when a box of a command-line run can be answered: a display whose platform shows
/// windows, and a user at a terminal who started the run.
bool BoxesCanBeAnswered() {
  if (!HasDisplay()) return false;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM").split(':').first().trimmed().toLower();
  if (platform == "offscreen" || platform == "minimal" || platform == "minimalegl") return false;
  return isatty(STDIN_FILENO) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A command line that asks for a run takes SIGINT and SIGTERM as Cancel from the start to the
  // end of the program: one that comes before the run cancels it before it opens anything, one
  // that comes after it leaves the run's own status. The handlers are never put back, as the
  // process still works after main (its exit steps): the object stays reachable to the end.
  static TInterruptCancel* interrupts = nullptr;
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const bool run = CommandLineDirection(args) != 0;
  if (run) interrupts = new TInterruptCancel;
  const bool help = IsHelpRequest(args);
  const QString create = CommandLineCreateFile(args);
  const bool window = run ? BoxesCanBeAnswered() : HasDisplay() && !help && create.isEmpty();
  // The application object comes first: the initializations below use its event loop and,
  // with a display, its windows.
  std::unique_ptr<QCoreApplication> app;
  if (window)
    app = std::make_unique<TQIROApplication>(argc, argv);
  else
    app = std::make_unique<QCoreApplication>(argc, argv);

  // With a display, what start-up and shut-down have to say shows in message boxes: the
  // window frontend comes before the language files are read and stays until the settings
  // have been saved.
  std::unique_ptr<TQtFrontend> frontend;
  if (window) {
    frontend = std::make_unique<TQtFrontend>();
    SetFrontend(frontend.get());
  }

  // Unit initializations (the cipher formats and the header coder register themselves when
  // the program's static data is set up).
  InitParam();
  InitLang();  // ends the program when no language file can be loaded
  if (window) {
    InstallActiveControlTrail();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      SetStickyScreenSize(screen->virtualSize().width(), screen->virtualSize().height());
  }
  fb::PrepareEmbeddedEnvironment();
  Randomize64();
  InitItemModel();  // before any database is opened
  InitializeHandler();

  int exitCode = 0;
  TCommandLineResult result = TCommandLineResult::Done;
  if (help)
    std::printf("%s\n", CommandLineUsage().toLocal8Bit().constData());
  else if (!create.isEmpty())
    exitCode = CreateDatabaseFile(create);
  else
    result = RunCommandLineReporting(app->arguments().mid(1), window, exitCode);
  if (result == TCommandLineResult::Cancelled) {
    exitCode = CancelSignal() != 0 ? 128 + CancelSignal() : 1;
  } else if (result != TCommandLineResult::Done && window) {
    // The window handles the signals as any program does.
    delete interrupts;
    interrupts = nullptr;
    // The SQL scripts are compiled into the program, so no data module is made here.
    auto mainForm = std::make_unique<TMainForm>();
    OptionsDialog = new TOptionsDialog(mainForm.get());
    mainForm->show();
    exitCode = app->exec();
    // The main window writes its fields into the settings values as it goes.
    OptionsDialog = nullptr;
    mainForm.reset();
  } else if (result == TCommandLineResult::NotOpened) {
    exitCode = 1;
  } else if (result != TCommandLineResult::Done) {
    std::fprintf(stderr, "%s\n%s\n",
                 result == TCommandLineResult::NoDatabases
                     ? "No databases are saved in the settings for the command line."
                     : "No synchronization ran: the command line asks for none, and without a display there is "
                       "no main window.",
                 CommandLineUsage().toLocal8Bit().constData());
    exitCode = 2;
  }

  // Unit finalizations, in the reverse order.
  UnInitializeHandler();
  StopTimer();
  if (!DoneParam()) exitCode = exitCode == 0 ? 1 : exitCode;
  SetFrontend(nullptr);
  frontend.reset();
  UnregisterCharSetHeaderCoder();
  StatusListClear();
  DoneLang();
  return exitCode;
}
