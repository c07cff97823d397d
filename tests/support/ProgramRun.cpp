#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include "foundation/LangStr.h"

std::vector<std::string> ProgramEnvironment(const QString& ConfigHome) {
  std::vector<std::string> env;
  for (const QString& e : QProcessEnvironment::systemEnvironment().toStringList()) {
    const QString name = e.section(u'=', 0, 0);
    if (name == QLatin1String("DISPLAY") || name == QLatin1String("WAYLAND_DISPLAY") ||
        name == QLatin1String("QT_QPA_PLATFORM") || name == QLatin1String("XDG_CONFIG_HOME"))
      continue;
    env.push_back(e.toStdString() + (name == QLatin1String("LSAN_OPTIONS") ? ":print_suppressions=0" : ""));
  }
  env.push_back("XDG_CONFIG_HOME=" + ConfigHome.toStdString());
  return env;
}

TProgramRun RunProgramOnTerminal(const QStringList& Args, const QString& ConfigHome,
                                 const std::function<int(const QByteArray& Output)>& Watch, int Columns,
                                 int TimeoutMs) {
  const std::string program = (ProgramFolder() + QStringLiteral("QIROSync")).toStdString();
  std::vector<std::string> args{program};
  for (const QString& a : Args) args.push_back(a.toStdString());
  const std::vector<std::string> env = ProgramEnvironment(ConfigHome);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(Columns);
  ws.ws_row = 50;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  TProgramRun r;
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return r;
  }
  QByteArray out;
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 200) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program has ended (EIO once the terminal has no writer)
      out.append(buf, n);
    }
    if (Watch && !r.Signalled) {
      if (const int sig = Watch(out)) {
        ::kill(pid, sig);
        r.Signalled = true;
      }
    }
    if (timer.elapsed() > TimeoutMs) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  r.Output = QString::fromUtf8(out);
  return r;
}
