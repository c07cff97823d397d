#include "foundation/Random.h"

#include <chrono>

namespace {
uint64_t g_random64State = 0;

uint64_t CounterValue() {
  return static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

// Seeded before main, once, like the id generator has always been.
struct Random64Seeder {
  Random64Seeder() { Randomize64(); }
} g_seeder;

uint64_t Step() {
  // Knuth's MMIX multiplier; unsigned arithmetic wraps modulo 2^64.
  g_random64State = g_random64State * 0x5851F42D4C957F2DULL + 1ULL;
  return g_random64State;
}
}  // namespace

void Randomize64() { g_random64State = CounterValue(); }
uint64_t Random64State() { return g_random64State; }
void SetRandom64State(uint64_t state) { g_random64State = state; }

long double Random64() { return static_cast<long double>(Step()) / 18446744073709551616.0L; }

int64_t Random64(uint64_t Range) {
  // Exact integer part of state * Range / 2^64, independent of long double's width.
  unsigned __int128 p = static_cast<unsigned __int128>(Step()) * Range;
  return static_cast<int64_t>(static_cast<uint64_t>(p >> 64));
}

int32_t GetRandInt() { return static_cast<int32_t>(Random64(uint64_t(1) << 31)); }
int64_t GetRandInt64() { return Random64(uint64_t(0x7FFFFFFFFFFFFFFFULL)); }

int32_t CreateID(int32_t Min) {
  int32_t v;
  do v = GetRandInt();
  while (v < Min);
  return v;
}

uint32_t SysRandSeed = 0;

uint32_t SysRandom(uint32_t Range) {
  SysRandSeed = SysRandSeed * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(SysRandSeed) * Range) >> 32);
}
