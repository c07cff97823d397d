#pragma once
// What the synchronization benchmarks share: two distinct databases made from the template in
// a temporary folder, opened with full rights, and a clock in seconds.
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "database/Data.h"
#include "support/TestSupport.h"

namespace SyncBench {

using Clock = std::chrono::steady_clock;
inline double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

/// Opens "s1.qiro" and "s2.qiro" in Dir as DB[1] and DB[2]; the second gets a database id of
/// its own, as two copies of one template would otherwise count as one file copied.
inline void OpenTwo(const QTemporaryDir& Dir, std::unique_ptr<TDB> (&DB)[3]) {
  for (int side : {1, 2}) {
    DB[side] = OpenTestDB(CopyTemplateDatabase(Dir.filePath(QStringLiteral("s%1.qiro").arg(side))));
    DB[side]->Rights() = TUserRights{-1, -1, true, false, false, false};
  }
  DB[2]->ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), 424242, false);
  DB[2]->Close();
  DB[2] = OpenTestDB(Dir.filePath(QStringLiteral("s2.qiro")));
  DB[2]->Rights() = TUserRights{-1, -1, true, false, false, false};
}

}  // namespace SyncBench
