/*
 * Starts the program under test on a pseudo-terminal or a pipe, gathers what it prints and lets a
 * watcher send it one signal at a chosen moment. RunProgram forks, then loops over poll, read and
 * the watcher until the output ends or the time is up, and only then reaps the child. The
 * remaining helpers read /proc, so that a watcher given the pid can tell how far the program has
 * come.
 */
#include "support/ProgramRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <mutex>

#include "foundation/LangStr.h"

std::vector<std::string> ProgramEnvironment(const QString& ConfigHome) {
  std::vector<std::string> env;
  for (const QString& e : QProcessEnvironment::systemEnvironment().toStringList()) {
    const QString name = e.section(u'=', 0, 0);
    if (name == QLatin1String("DISPLAY") || name == QLatin1String("WAYLAND_DISPLAY") ||
        name == QLatin1String("QT_QPA_PLATFORM") || name == QLatin1String("XDG_CONFIG_HOME"))
      continue;
    // The option is joined with a colon to the value already there; without LSAN_OPTIONS in the
    // environment nothing is added.
    env.push_back(e.toStdString() + (name == QLatin1String("LSAN_OPTIONS") ? ":print_suppressions=0" : ""));
  }
  env.push_back("XDG_CONFIG_HOME=" + ConfigHome.toStdString());
  return env;
}

TProgramRun RunProgram(const QStringList& Args, const QString& ConfigHome, bool Terminal,
                       const std::function<int(const TProgramState&)>& Watch, int Columns, int TimeoutMs,
                       const QStringList& Environment) {
  const std::string program = (ProgramFolder() + QStringLiteral("QIROSync")).toStdString();
  std::vector<std::string> args{program};
  for (const QString& a : Args) args.push_back(a.toStdString());
  std::vector<std::string> env = ProgramEnvironment(ConfigHome);
  for (const QString& e : Environment) env.push_back(e.toStdString());
  // argv and envp point into the strings of args and env, which must not change from here until
  // execve. Both are built before the fork, because a child forked from a process with several
  // threads may not safely allocate memory.
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  TProgramRun r;
  int master = -1;
  pid_t pid = -1;
  // Other threads may start programs at the same time: none may inherit this one's terminal or
  // pipe, or its end would not be seen until their program ends too. The descriptors that a
  // child must inherit exist only while this lock is held.
  static std::mutex forking;
  std::unique_lock<std::mutex> lock(forking);
  if (Terminal) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(Columns);
    ws.ws_row = 50;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      execve(program.c_str(), argv.data(), envp.data());
      // Reached only if execve fails; _exit ends the copy of the test process without running its
      // exit handlers, and the caller sees Status 127.
      _exit(127);
    }
    if (master >= 0) fcntl(master, F_SETFD, FD_CLOEXEC);
  } else {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return r;
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid = fork();
    if (pid == 0) {
      // Descriptors made by dup2 lack close-on-exec, so 0, 1 and 2 survive execve while the
      // originals close.
      dup2(null, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(null);
    // With the write end still open here, read would never report the end of the output.
    close(fds[1]);
    master = fds[0];
  }
  lock.unlock();
  if (pid < 0) {
    ADD_FAILURE() << "the program could not be started";
    if (master >= 0) close(master);
    return r;
  }
  QByteArray out;
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // While a watcher waits for its moment it looks about every millisecond.
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, Watch && !r.Signalled ? 1 : 200) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program has ended (EIO once the terminal has no writer, EOF on a pipe)
      out.append(buf, n);
    }
    // The watcher is asked after a poll with or without new output and is given all output so far.
    // Zero means keep waiting; the first other value is sent as a signal and ends the watching.
    if (Watch && !r.Signalled) {
      if (const int sig = Watch(TProgramState{out, timer.elapsed(), pid})) {
        ::kill(pid, sig);
        r.Signalled = true;
        r.SignalledAtMs = timer.elapsed();
      }
    }
    if (timer.elapsed() > TimeoutMs) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid, SIGKILL);
      break;
    }
  }
  r.EndedAtMs = timer.elapsed();
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit keeps its code, 0 to 255; death by a signal is moved above that range, so
  // SIGKILL gives 1009.
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  r.Output = QString::fromUtf8(out);
  return r;
}

TProgramRun RunProgramOnTerminal(const QStringList& Args, const QString& ConfigHome,
                                 const std::function<int(const QByteArray& Output)>& Watch, int Columns,
                                 int TimeoutMs) {
  std::function<int(const TProgramState&)> watch;
  if (Watch) watch = [&](const TProgramState& s) { return Watch(s.Output); };
  return RunProgram(Args, ConfigHome, true, watch, Columns, TimeoutMs);
}

bool RunsProgram(pid_t Pid) {
  char target[4096];
  const QByteArray link = QStringLiteral("/proc/%1/exe").arg(Pid).toLatin1();
  const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
  // readlink adds no terminator, so the length comes from n. Between fork and execve the link
  // still names the test binary and the answer is false.
  return n > 0 && QByteArray(target, n) == QFile::encodeName(QFileInfo(ProgramFolder() + QStringLiteral("QIROSync")).canonicalFilePath());
}

namespace {

/// Bit Signal of the mask on line Field of /proc/Pid/status.
bool StatusBit(pid_t Pid, const char* Field, int Signal) {
  QFile f(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(Field)) {
      bool ok = false;
      const qulonglong mask = line.mid(qstrlen(Field)).trimmed().toULongLong(&ok, 16);
      // Signal 1 is bit 0: for SIGTERM, 15, the hex mask 4000 shifted right by 14 leaves 1.
      return ok && (mask >> (Signal - 1) & 1) != 0;
    }
  return false;
}

}  // namespace

bool ProcessCatches(pid_t Pid, int Signal) { return StatusBit(Pid, "SigCgt:", Signal); }

// A signal sent to the process waits in ShdPnd, one sent to a single thread in SigPnd.
bool SignalPending(pid_t Pid, int Signal) {
  return StatusBit(Pid, "ShdPnd:", Signal) || StatusBit(Pid, "SigPnd:", Signal);
}

bool ProcessHasOpen(pid_t Pid, const QString& File) {
  const QByteArray wanted = QFile::encodeName(QFileInfo(File).absoluteFilePath());
  const QByteArray folder = QStringLiteral("/proc/%1/fd").arg(Pid).toLatin1();
  DIR* dir = opendir(folder.constData());
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    char target[4096];
    const ssize_t n = readlinkat(dirfd(dir), e->d_name, target, sizeof target - 1);
    // The kernel's link text is compared as it stands, so a file deleted while open, marked
    // (deleted), does not match.
    if (n > 0 && QByteArray(target, n) == wanted) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}
