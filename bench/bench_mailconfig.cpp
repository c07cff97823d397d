// bench-deps: qiro_mail qiro_testsupport
// Retrieved-message records: storing and loading 100,000 records of one account on a real
// database, and the id lookups the synchronization makes for every record, whose time must stay
// flat as the list grows.
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>

#include "mail/config/RetrievedMessages.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

QString MessageID(uint64_t n) { return QStringLiteral("<%1.%2@mail.example.com>").arg(n).arg(n * 2654435761u); }

std::vector<TRetrievedMessageInfo> Records(int n) {
  std::vector<TRetrievedMessageInfo> r;
  r.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) r.push_back({MessageID(static_cast<uint64_t>(i)), EncodeDateTime(2024, 1, 1) + i / 1000.0});
  return r;
}

// Lookups of ids of the list and of ids it lacks, half each.
double NsPerLookup(const TRetrievedMessageInfoList& L, std::mt19937_64& rng) {
  const int lookups = 100000;
  std::vector<QString> keys;
  keys.reserve(lookups);
  for (int i = 0; i < lookups; ++i)
    keys.push_back(i % 2 ? L[static_cast<int>(rng() % L.Count())].ID : MessageID(rng() | (1ull << 62)));
  int64_t sink = 0;
  const auto t0 = Clock::now();
  for (const QString& k : keys) sink += L.IndexOfID(k);
  const auto t1 = Clock::now();
  if (sink == 42) std::puts("");
  return Secs(t0, t1) * 1e9 / lookups;
}
}  // namespace

int main() {
  std::mt19937_64 rng(1);
  std::printf("in memory: records / ns per IndexOfID (100,000 lookups each)\n");
  for (int n : {1000, 10000, 100000}) {
    TRetrievedMessageInfoList L;
    for (const TRetrievedMessageInfo& r : Records(n)) L.Add(r.ID, r.Date);
    std::printf("  %-7d %.1f\n", n, NsPerLookup(L, rng));
  }

  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  const std::vector<TRetrievedMessageInfo> records = Records(100000);
  auto t0 = Clock::now();
  StoreRetrievedMessageInfos(*db, 500, records, false);
  auto t1 = Clock::now();
  std::printf("store 100,000 records in one transaction: %.2f s\n", Secs(t0, t1));

  t0 = Clock::now();
  for (int i = 0; i < 1000; ++i) StoreRetrievedMessageInfo(*db, 501, MessageID(static_cast<uint64_t>(i)), Now());
  t1 = Clock::now();
  std::printf("store 1,000 records one transaction each: %.2f s\n", Secs(t0, t1));

  TRetrievedMessageInfoList L;
  t0 = Clock::now();
  LoadRetrievedMessageInfo(*db, 500, L);
  t1 = Clock::now();
  std::printf("load 100,000 records of one account: %.2f s (%d loaded)\n", Secs(t0, t1), L.Count());

  // The pass the synchronization makes: every record of one side looked up on the other.
  TRetrievedMessageInfoList other;
  LoadRetrievedMessageInfo(*db, 500, other);
  int missing = 0;
  t0 = Clock::now();
  for (const TRetrievedMessageInfo& r : L.Items()) missing += other.IndexOfID(r.ID) < 0;
  t1 = Clock::now();
  std::printf("match 100,000 records against 100,000: %.3f s (%d missing)\n", Secs(t0, t1), missing);
  return 0;
}
