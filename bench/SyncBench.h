#pragma once
// What the synchronization benchmarks share: two distinct databases made from the template in
// a temporary folder, opened with full rights, and a clock in seconds.
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "database/Data.h"
#include "foundation/StatusFrm.h"
#include "model/core/SyncInfo.h"
#include "support/TestSupport.h"
#include "sync/Sync.h"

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

/// A two-way run of one scheduled kind (tasks, to-dos) over two databases of N items each:
/// half of them paired and unchanged, a quarter paired and changed since the last run, a
/// quarter new on each side; then a second run that finds nothing to do. Fill(item, tag, i)
/// gives an item its title and times; Clk is the clock the program reads.
template <class L, class F>
void RunScheduled(int N, TDateTime& Clk, int32_t PairKind, int32_t SyncItems, const char* Table, const char* Noun,
                  F Fill) {
  QTemporaryDir dir;
  std::unique_ptr<TDB> db[3];
  OpenTwo(dir, db);
  const auto live = [&](TDB& DB) {
    return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where Status=0").arg(QLatin1String(Table)));
  };

  const int paired = N * 3 / 4, fresh = N / 4;
  const auto s0 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  std::vector<int64_t> ids[3];
  for (int side : {1, 2}) {
    L l(db[side].get());
    for (int i = 0; i < paired; ++i) {
      auto* t = l.AddNew();
      Fill(t, QString(), i);
      ids[side].push_back(t->idItem());
    }
    for (int i = 0; i < fresh; ++i) Fill(l.AddNew(), side == 1 ? QStringLiteral("A") : QStringLiteral("B"), i);
    l.Store(false, false);
  }
  Clk = EncodeDateTime(2025, 1, 2, 10, 0);
  {
    TSyncInfoList pairs(db[1].get(), stQIROSync);
    pairs.Load(db[2]->idDB(), PairKind);
    for (int i = 0; i < paired; ++i) pairs.Add(ids[2][static_cast<size_t>(i)], ids[1][static_cast<size_t>(i)], QString());
    pairs.Store(false, false);
  }
  // A quarter of each side changed since: the first database's from the front of the paired
  // ones, the second's from their end.
  Clk = EncodeDateTime(2025, 1, 3, 10, 0);
  for (int side : {1, 2}) {
    L l(db[side].get());
    l.LoadAll();
    for (int i = 0; i < N / 4; ++i) {
      const int k = side == 1 ? i : paired - 1 - i;
      l.FindItem(ids[side][static_cast<size_t>(k)])->SetLocation(QStringLiteral("changed %1").arg(side));
    }
    l.Store(false, false);
  }
  const auto s1 = Clock::now();

  Clk = EncodeDateTime(2025, 1, 4, 10, 0);
  ShowStatus(QString(), 0, true);
  const auto t0 = Clock::now();
  Synchronization(*db[1], *db[2], sdBoth, SyncItems, true);
  const auto t1 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 5, 10, 0);
  Synchronization(*db[1], *db[2], sdBoth, SyncItems, true);
  const auto t2 = Clock::now();
  HideStatus();

  std::printf(
      "N=%6d  setup %7.2f s  two-way run %7.2f s (%.1f us per %s)  second run %6.2f s (%.1f us per %s)  "
      "%ss after: %d / %d\n",
      N, Secs(s0, s1), Secs(t0, t1), Secs(t0, t1) * 1e6 / (2.0 * N), Noun, Secs(t1, t2), Secs(t1, t2) * 1e6 / (2.0 * N),
      Noun, Noun, live(*db[1]), live(*db[2]));
  std::fflush(stdout);
}

}  // namespace SyncBench
