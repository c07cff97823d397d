// bench-deps: qiro_model
// Pair-list lookups: the time per lookup must stay flat as the list grows.
#include <chrono>
#include <cstdio>
#include <random>

#include "model/core/SyncInfo.h"

namespace {
double NsPerLookup(int n, int lookups) {
  TSyncInfoList L(nullptr, stQIROSync);
  std::mt19937_64 rng(n);
  std::vector<int64_t> locals;
  locals.reserve(n);
  for (int i = 0; i < n; ++i) {
    const int64_t local = static_cast<int64_t>(rng() >> 1), remote = static_cast<int64_t>(rng() >> 1);
    L.Add(remote, local, QString());
    locals.push_back(local);
  }
  L.IndexOfSyncInfo(0, true);  // builds the index outside the timing
  int64_t sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < lookups; ++i) {
    const int64_t id = locals[rng() % locals.size()];
    sink += L.IndexOfSyncInfo(id, true);
    int64_t other = 0;
    sink += L.FindID(id, other, false) ? other & 1 : 0;
    sink += L.FindIDs(id, other);
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (sink == 42) std::puts("");
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / lookups / 3;
}
}  // namespace

int main() {
  std::printf("rows      ns/lookup (IndexOfSyncInfo, FindID, FindIDs mixed; 100000 rounds)\n");
  for (int n : {1000, 10000, 100000}) std::printf("%-9d %.1f\n", n, NsPerLookup(n, 100000));
  return 0;
}
