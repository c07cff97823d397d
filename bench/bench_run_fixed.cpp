// bench-deps: qiro_sync qiro_testsupport
// The fixed cost of a command-line run: the program (QIROSync beside this benchmark) started
// on two small databases (100 contacts a side, paired by a former run, nothing changed since)
// and timed from its start to its exit, against a process that only opens and closes both
// databases with the embedded engine. Both are whole processes started the same way, so the
// ratio is what the program adds to the engine's own open and close: its start, its reads and
// its close. Each is run several times, alternating, and the median is printed. The argument
// is the number of runs of each (default 5).
#include <ibase.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <string>

#include "SyncBench.h"
#include "support/ProgramRun.h"
#include "model/contacts/ContactLists.h"

extern char** environ;

namespace {
using SyncBench::Clock;
using SyncBench::Secs;

TDateTime Clk;

/// Runs Program with Args and the environment Env; its time from start to exit in seconds, or
/// a negative value when it failed.
double TimedProcess(const std::string& Program, const std::vector<std::string>& Args,
                    const std::vector<std::string>& Env) {
  std::vector<char*> argv{const_cast<char*>(Program.c_str())}, envp;
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : Env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, Program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double t = Secs(t0, Clock::now());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

/// The engine alone (run as this program with "engine FILE1 FILE2"): attaches to both files
/// through the embedded engine and detaches, as the program's own open and close do at least.
int EngineOnly(const char* File1, const char* File2) {
  const char* files[] = {File1, File2};
  isc_db_handle h[2] = {0, 0};
  QByteArray dpb;
  dpb.append(char(isc_dpb_version1));
  const QByteArray config = QByteArrayLiteral("Providers=Engine12");
  dpb.append(char(isc_dpb_config)).append(char(config.size())).append(config);
  const QByteArray user = QByteArrayLiteral("SYSDBA");
  dpb.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
  ISC_STATUS_ARRAY status;
  for (int i = 0; i < 2; ++i) {
    isc_attach_database(status, 0, files[i], &h[i], static_cast<short>(dpb.size()), dpb.constData());
    if (status[0] == 1 && status[1]) return 1;
  }
  for (int i = 0; i < 2; ++i) isc_detach_database(status, &h[i]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "engine") == 0) return EngineOnly(argv[2], argv[3]);
  InitLangFrom(ProgramFolder(), 0x0409);
  SetNowSource([] { return Clk; });
  const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 5;
  const int N = 100;

  QTemporaryDir dir;
  SyncBench::KeepIfAsked(dir);
  const SyncBench::TPlaces places(dir);
  std::unique_ptr<TDB> db[3];
  SyncBench::OpenTwo(places, db);
  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  {
    TContactList l(db[1].get(), false);
    for (int i = 0; i < N; ++i) {
      TContact* c = l.AddNew();
      c->SetFieldByID(cfFirstName, QStringLiteral("First%1").arg(i));
      c->SetFieldByID(cfLastName, QStringLiteral("Last%1").arg(i));
    }
    l.Store(false);
  }
  // The run that copies them over and pairs them; the program's runs find nothing to do.
  Synchronization(*db[1], *db[2], sdBoth, 1181, true);
  const std::string file[3] = {std::string(), places.File(1, QStringLiteral("s1.qiro")).toStdString(),
                               places.File(2, QStringLiteral("s2.qiro")).toStdString()};
  const int count = SyncBench::LiveCount(*db[2], "ContactEditView");
  for (int side : {1, 2}) db[side].reset();

  const QString config = dir.filePath(QStringLiteral("config"));
  QDir().mkpath(config + QStringLiteral("/QIRO Synchronizer"));
  {
    QFile ini(config + QStringLiteral("/QIRO Synchronizer/QIRO Synchronizer.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[Options]\nLanguageFile=English.lng\nDBType1=0\nDBType2=0\nSyncItems=1181\n"
                             "LocDBFile1=%1\nLocDBFile2=%2\n")
                  .arg(QString::fromStdString(file[1]), QString::fromStdString(file[2]))
                  .toUtf8());
  }
  // Without a display, the settings in the folder above; everything else as this process has it.
  const std::vector<std::string> env = ProgramEnvironment(config);

  const std::string program = (ProgramFolder() + QStringLiteral("QIROSync")).toStdString();
  const std::string self = (ProgramFolder() + QStringLiteral("bench_run_fixed")).toStdString();
  std::vector<double> run, engine;
  for (int i = 0; i < runs; ++i) {
    engine.push_back(TimedProcess(self, {"engine", file[1], file[2]}, env));
    run.push_back(TimedProcess(program, {"/direction:both"}, env));
  }
  if (*std::min_element(run.begin(), run.end()) < 0 || *std::min_element(engine.begin(), engine.end()) < 0) {
    std::printf("a run failed (the program or the engine alone ended with an error)\n");
    return 1;
  }
  const double r = SyncBench::Median(run), e = SyncBench::Median(engine);
  std::printf("N=%d contacts a side (%d paired), %d runs each: program start to exit %.3f s, engine open and close "
              "of both %.3f s: %.2fx (%.3f s more)\n",
              N, count, runs, r, e, r / e, r - e);
  return 0;
}
