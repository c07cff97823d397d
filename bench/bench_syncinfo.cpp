// bench-deps: qiro_model qiro_testsupport
// The pair list: loading 100,000 rows from a real database, storing them, and lookups whose
// time must stay flat as the list grows.
#include <QTemporaryDir>
#include <algorithm>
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

// The same three questions answered by plain scans of the list, for comparison.
double NsPerLinearLookup(const TSyncInfoList& L, int lookups, std::mt19937_64& rng) {
  int64_t sink = 0;
  const auto t0 = Clock::now();
  for (int k = 0; k < lookups; ++k) {
    const TSyncInfo* s = L[static_cast<int>(rng() % L.Count())];
    const int64_t local = s->idLocalRecord(), remote = s->idRecord();
    for (int i = L.Count() - 1; i >= 0; --i)
      if (L[i]->idLocalRecord() == local) {
        sink += i;
        break;
      }
    for (int i = 0; i < L.Count(); ++i)
      if (L[i]->idLocalRecord() == remote || L[i]->idRecord() == remote) {
        sink += i;
        break;
      }
    for (int i = 0; i < L.Count(); ++i)
      if (L[i]->idLocalRecord() == local && L[i]->idRecord() == remote) {
        sink += i;
        break;
      }
  }
  const auto t1 = Clock::now();
  if (sink == 42) std::puts("");
  return Secs(t0, t1) * 1e9 / lookups / 3;
}

// On an indexed list whose records all share the empty IDStr: every record gets a new partner
// id; then every tenth record is dropped, from the end as the dead-pair pass drops them.
// (The list is an array, as deleting from it moves its tail; the largest size skips that part.)
std::pair<double, double> SecsForChanges(TSyncInfoList& L, std::mt19937_64& rng, bool Deletions) {
  L.IndexOfSyncInfo(0, true);
  const auto t0 = Clock::now();
  for (int i = 0; i < L.Count(); ++i) L[i]->SetidRecord(static_cast<int64_t>(rng() >> 1));
  const auto t1 = Clock::now();
  if (Deletions)
    for (int i = L.Count() - 1; i >= 0; i -= 10) L.DeleteFromList(i);
  return {Secs(t0, t1), Secs(t1, Clock::now())};
}
}  // namespace

int main() {
  std::mt19937_64 rng(1);
  std::printf("in memory: rows / ns per indexed lookup (100,000 lookups) / ns per linear scan / s for n key "
              "changes / s for n/10 deletions\n");
  for (int n : {1000, 10000, 100000, 1000000}) {
    TSyncInfoList L(nullptr, stQIROSync);
    Fill(L, n, rng);
    const double indexed = NsPerLookup(L, 100000, rng);
    const double linear = n <= 100000 ? NsPerLinearLookup(L, std::max(20, 2000000 / n), rng) : 0;
    const auto [changes, deletions] = SecsForChanges(L, rng, n <= 100000);
    // "-": not run at this size.
    const QByteArray linearText = n <= 100000 ? QByteArray::number(linear, 'f', 0) : QByteArray("-");
    const QByteArray deletionsText = n <= 100000 ? QByteArray::number(deletions, 'f', 3) : QByteArray("-");
    std::printf("  %-8d %8.1f %12s %8.3f %8s\n", n, indexed, linearText.constData(), changes,
                deletionsText.constData());
  }

  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  std::printf("database: rows / s to store them new / s to load them / ns per lookup on the loaded list "
              "(100,000 lookups)\n");
  int32_t kind = 1;
  for (int n : {1000, 10000, 100000}) {
    ++kind;
    {
      TSyncInfoList L(db.get(), stQIROSync);
      L.Load(1, kind);
      Fill(L, n, rng);
      const auto t0 = Clock::now();
      L.Store(false, false);
      std::printf("  %-8d %6.2f", n, Secs(t0, Clock::now()));
    }
    TSyncInfoList L(db.get(), stQIROSync);
    const auto t0 = Clock::now();
    L.Load(1, kind);
    const auto t1 = Clock::now();
    std::printf(" %6.2f %8.1f\n", Secs(t0, t1), NsPerLookup(L, 100000, rng));
    if (n == 100000) {
      // After deletions positions come from the order tree.
      for (int i = 0; i < 1000; ++i) L.DeleteFromList(static_cast<int>(rng() % L.Count()));
      std::printf("  lookups after 1,000 deletions: %.1f ns each\n", NsPerLookup(L, 100000, rng));
    }
  }
  return 0;
}
