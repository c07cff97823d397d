#pragma once
// The built program run as a subprocess on a pseudo-terminal, without a display and with a
// settings folder of the test's own, for tests of what it does on a terminal (its progress
// line, its messages) and of what it leaves when a signal stops it.
//
//   const TProgramRun r = RunProgramOnTerminal({"/direction:both"}, config,
//       [](const QByteArray& out) { return out.contains("%") ? SIGINT : 0; });
//   EXPECT_EQ(r.Status, 130);
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

struct TProgramRun {
  int Status = -1;      ///< exit status; 1000 + signal when a signal ended the program
  QString Output;       ///< what the program wrote to its terminal
  bool Signalled = false;  ///< the watcher's signal was sent
};

/// The test's environment for the program: no display, the settings under ConfigHome (as
/// XDG_CONFIG_HOME), and the sanitizer's list of used suppressions (no output of the program)
/// turned off.
std::vector<std::string> ProgramEnvironment(const QString& ConfigHome);

/// Runs the program of the build (QIROSync beside the test binary) with Args on a terminal
/// Columns wide. Watch, when given, sees all output so far after each read and returns a
/// signal to send (0: none yet); once one is sent it is not called again. A run that has not
/// ended within TimeoutMs is killed and fails the test.
TProgramRun RunProgramOnTerminal(const QStringList& Args, const QString& ConfigHome,
                                 const std::function<int(const QByteArray& Output)>& Watch = {}, int Columns = 80,
                                 int TimeoutMs = 600000);
