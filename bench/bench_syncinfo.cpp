// bench-deps: qiro_model qiro_testsupport
// The pair list: loading 100,000 rows from a real database, storing them, and lookups whose
// time must stay flat as the list grows.
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>

#include "model/core/SyncInfo.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Fill(TSyncInfoList& L, int n, std::mt19937_64& rng) {
  for (int i = 0; i < n; ++i) L.Add(static_cast<int64_t>(rng() >> 1), static_cast<int64_t>(i) * 7919 + 1, QString());
}

// Mixed IndexOfSyncInfo / FindID / FindIDs over ids of the list.
double NsPerLookup(TSyncInfoList& L, int lookups, std::mt19937_64& rng) {
  L.IndexOfSyncInfo(0, true);  // the index is built outside the timing
  std::vector<std::pair<int64_t, int64_t>> keys;
  keys.reserve(static_cast<size_t>(lookups));
  for (int i = 0; i < lookups; ++i) {
    TSyncInfo* s = L[static_cast<int>(rng() % L.Count())];
    keys.emplace_back(s->idLocalRecord(), s->idRecord());
  }
  int64_t sink = 0;
  const auto t0 = Clock::now();
  for (const auto& [local, remote] : keys) {
    sink += L.IndexOfSyncInfo(local, true);
    int64_t other = 0;
    sink += L.FindID(remote, other, false) ? other & 1 : 0;
    sink += L.FindIDs(local, remote);
  }
  const auto t1 = Clock::now();
  if (sink == 42) std::puts("");
  return Secs(t0, t1) * 1e9 / lookups / 3;
}
}  // namespace

int main() {
  std::mt19937_64 rng(1);
  std::printf("in memory: rows / ns per lookup (100,000 lookups each)\n");
  for (int n : {1000, 10000, 100000}) {
    TSyncInfoList L(nullptr, stQIROSync);
    Fill(L, n, rng);
    std::printf("  %-7d %.1f\n", n, NsPerLookup(L, 100000, rng));
  }

  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  {
    TSyncInfoList L(db.get(), stQIROSync);
    L.Load(1, 2);
    Fill(L, 100000, rng);
    const auto t0 = Clock::now();
    L.Store(false, false);
    std::printf("store 100,000 new rows: %.2f s\n", Secs(t0, Clock::now()));
  }
  TSyncInfoList L(db.get(), stQIROSync);
  const auto t0 = Clock::now();
  L.Load(1, 2);
  const auto t1 = Clock::now();
  std::printf("load %d rows: %.2f s\n", L.Count(), Secs(t0, t1));
  std::printf("lookups on the loaded list: %.1f ns each\n", NsPerLookup(L, 100000, rng));
  // After deletions positions come from the order tree.
  for (int i = 0; i < 1000; ++i) L.DeleteFromList(static_cast<int>(rng() % L.Count()));
  std::printf("lookups after 1,000 deletions: %.1f ns each\n", NsPerLookup(L, 100000, rng));
  return 0;
}
