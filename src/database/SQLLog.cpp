#include "database/SQLLog.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "database/Data.h"
#include "platform/Errors.h"

namespace {
// Declared before the log, so that at exit the log goes first while its mutex still exists.
std::mutex g_sqlLogMutex;
std::unique_ptr<TLog> g_sqlLog;
// Set once the log was opened, tried, or closed: only the very first line opens it by itself.
std::atomic<bool> g_firstLineSeen{false};

void WriteSQLLog(const QString& str) {
  std::lock_guard<std::mutex> lock(g_sqlLogMutex);
  if (g_sqlLog) g_sqlLog->Add(str);
}
}  // namespace

bool InstallSQLLog() {
  if (!DebugMode) return false;
  g_firstLineSeen = true;
  {
    std::lock_guard<std::mutex> lock(g_sqlLogMutex);
    if (!g_sqlLog) {
      try {
        g_sqlLog = std::make_unique<TLog>(QStringLiteral("SQL"));
      } catch (const EQIROError&) {
        return false;  // a debugging aid must not stop the program
      }
    }
  }
  TDB::SetSQLLogWriter(&WriteSQLLog);
  return true;
}

bool OpenSQLLogOnFirstLine() {
  if (g_firstLineSeen.exchange(true)) return false;
  return InstallSQLLog();
}

void CloseSQLLog() {
  g_firstLineSeen = true;
  // TDB calls the writer under its own lock: detach it first, then no line can be on its way.
  TDB::SetSQLLogWriter(nullptr);
  std::unique_ptr<TLog> log;
  {
    std::lock_guard<std::mutex> lock(g_sqlLogMutex);
    log = std::move(g_sqlLog);
  }
}

QString SQLLogFileName() {
  std::lock_guard<std::mutex> lock(g_sqlLogMutex);
  return g_sqlLog ? g_sqlLog->FileName() : QString();
}
