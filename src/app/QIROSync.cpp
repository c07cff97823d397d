// Program entry: the unit initializations, the command-line synchronization, else the main
// window and its event loop, then the shut-down in the reverse order.
//
// Without a display ($DISPLAY, $WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset) the program makes
// no window at all: only the command-line synchronization runs, with messages on stderr and
// every question answered Cancel; a command line that asks for none, or a database that cannot
// be opened, ends the program with exit code 1 where a display would show the main window.
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "app/CommandPrompt.h"
#include "app/ExceptDlg.h"
#include "app/Main.h"
#include "app/OptionsDlg.h"
#include "foundation/LangStr.h"
#include "foundation/Logs.h"
#include "foundation/Params.h"
#include "foundation/Random.h"
#include "foundation/StatusFrm.h"
#include "foundation/gui/ActiveControls.h"
#include "foundation/gui/QtFrontend.h"
#include "mail/CharSets.h"
#include "mail/ModelHooks.h"
#include "platform/firebird/FbClient.h"

namespace {

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  const bool window = HasDisplay();
  // The application object comes first: the initializations below use its event loop and,
  // with a display, its windows.
  std::unique_ptr<QCoreApplication> app;
  if (window)
    app = std::make_unique<TQIROApplication>(argc, argv);
  else
    app = std::make_unique<QCoreApplication>(argc, argv);

  // Unit initializations (the cipher formats and the header coder register themselves when
  // the program's static data is set up).
  InitParam();
  InitLang();  // ends the program when no language file can be loaded
  if (window) InstallActiveControlTrail();
  fb::PrepareEmbeddedEnvironment();
  Randomize64();
  InitItemModel();  // before any database is opened
  InitializeHandler();

  std::unique_ptr<TQtFrontend> frontend;
  if (window) {
    frontend = std::make_unique<TQtFrontend>();
    SetFrontend(frontend.get());
  }

  int exitCode = 0;
  if (!SynchrCommandPrompt(app->arguments().mid(1))) {
    if (window) {
      // The SQL scripts are compiled into the program, so no data module is made here.
      auto mainForm = std::make_unique<TMainForm>();
      OptionsDialog = new TOptionsDialog(mainForm.get());
      mainForm->show();
      exitCode = app->exec();
      // The main window writes its fields into the settings values as it goes.
      OptionsDialog = nullptr;
      mainForm.reset();
    } else {
      std::fprintf(stderr, "%s: no synchronization ran, and without a display there is no main window.\n",
                   qPrintable(ProductName));
      exitCode = 1;
    }
  }

  // Unit finalizations, in the reverse order.
  SetFrontend(nullptr);
  frontend.reset();
  UnInitializeHandler();
  StopTimer();
  if (!DoneParam()) exitCode = exitCode == 0 ? 1 : exitCode;
  UnregisterCharSetHeaderCoder();
  StatusListClear();
  DoneLang();
  return exitCode;
}
