#pragma once
// The built program run as a subprocess, without a display and with a settings folder of the
// test's own, its output on a pseudo-terminal or on a pipe, for tests of what it does there (its
// progress line, its messages) and of what it leaves when a signal stops it.
//
//   const TProgramRun r = RunProgramOnTerminal({"/direction:both"}, config,
//       [](const QByteArray& out) { return out.contains("%") ? SIGINT : 0; });
//   EXPECT_EQ(r.Status, 130);
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

struct TProgramRun {
  int Status = -1;      ///< exit status; 1000 + signal when a signal ended the program
  QString Output;       ///< what the program wrote to its terminal or its pipe
  bool Signalled = false;  ///< the watcher's signal was sent
  qint64 SignalledAtMs = -1;  ///< when it was sent, in ms from the start
  qint64 EndedAtMs = -1;      ///< when the program's output ended, in ms from the start
};

/// What a watcher of a running program sees.
struct TProgramState {
  const QByteArray& Output;  ///< all output so far
  qint64 ElapsedMs;          ///< since the program was started
  pid_t Pid;
};

/// The test's environment for the program: no display, the settings under ConfigHome (as
/// XDG_CONFIG_HOME), and the sanitizer's list of used suppressions (no output of the program)
/// turned off.
std::vector<std::string> ProgramEnvironment(const QString& ConfigHome);

/// Runs the program of the build (QIROSync beside the test binary) with Args, its stdout and
/// stderr on a terminal Columns wide (Terminal) or on one pipe (stdin then reads nothing).
/// Watch, when given, is called after each read and about every millisecond and returns a
/// signal to send (0: none yet); once one is sent it is not called again. A run that has not
/// ended within TimeoutMs is killed and fails the test. Environment: further variables
/// ("DISPLAY=:5"). May be called from several threads.
TProgramRun RunProgram(const QStringList& Args, const QString& ConfigHome, bool Terminal,
                       const std::function<int(const TProgramState&)>& Watch = {}, int Columns = 80,
                       int TimeoutMs = 600000, const QStringList& Environment = {});

/// RunProgram on a terminal with a watcher of the output only.
TProgramRun RunProgramOnTerminal(const QStringList& Args, const QString& ConfigHome,
                                 const std::function<int(const QByteArray& Output)>& Watch = {}, int Columns = 80,
                                 int TimeoutMs = 600000);

/// True when process Pid runs the program (a child that has not yet started it still has the
/// test's own signal handlers and descriptors).
bool RunsProgram(pid_t Pid);
/// True when process Pid has a handler of its own for Signal (it neither ignores it nor lets it
/// end the process).
bool ProcessCatches(pid_t Pid, int Signal);
/// True when Signal has been sent to process Pid and not yet taken by it.
bool SignalPending(pid_t Pid, int Signal);
/// True when process Pid has File open (compared as an absolute path).
bool ProcessHasOpen(pid_t Pid, const QString& File);
