// bench-deps: qiro_foundation
// Figures of the debug log: 100,000 SQL-log-sized lines from one thread and from four, the
// closing ZIP of the file they make, and the trail's sample.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/Logs.h"
#include "foundation/Params.h"

namespace {
// The timer keeps running while this reads it, so callers restart it before the next stage. As an
// example, 100 ms over 100,000 calls print as 1.000 us/call.
void Report(const char* what, int n, const QElapsedTimer& t) {
  const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
  std::printf("%-40s %8d calls %10.2f ms %8.3f us/call\n", what, n, ms, ms * 1000.0 / n);
}
}  // namespace

int main() {
  QTemporaryDir dir;
  // Set before the log is created; the folder lies under dir, which deletes its content when main
  // returns.
  LogsFolder = dir.path() + QStringLiteral("/Logs/");
  const int n = 100000;
  const QString line = QStringLiteral("Prep select ID, Name, LastChanged from ContactFullView where ID = :P0");

  auto log = std::make_unique<TLog>(QStringLiteral("Bench"));
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) log->Add(line);
  Report("TLog::Add, one thread", n, t);

  t.restart();
  std::vector<std::thread> workers;
  for (int k = 0; k < 4; ++k)
    workers.emplace_back([&] {
      // Four workers with 25,000 lines each make the same 100,000 calls as the single thread, so
      // both rows divide elapsed time by the same count.
      for (int i = 0; i < n / 4; ++i) log->Add(line);
    });
  for (auto& w : workers) w.join();
  Report("TLog::Add, four threads", n, t);

  // Name and size are read while the log still exists, because reset() destroys it and leaves the
  // pointer null.
  const QString fileName = log->FileName();
  const qint64 size = QFileInfo(fileName).size();
  t.restart();
  log.reset();
  std::printf("%-40s %8lld bytes %9.2f ms\n", "closing (ZIP of the log)", static_cast<long long>(size),
              static_cast<double>(t.nsecsElapsed()) / 1e6);

  SetActiveControlSource([] { return QStringLiteral("MainForm PageControl1 TabSheet2 Edit1"); });
  t.restart();
  for (int i = 0; i < n; ++i) LogActiveControl();
  Report("LogActiveControl, same control", n, t);
  return 0;
}
