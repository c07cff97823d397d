#pragma once
// The process-wide random generator behind item and database ids.
#include <cstdint>

// --- random numbers -----------------------------------------------------------------------
// One unlocked process-wide state, seeded once at start-up from a high-resolution counter.

/// Advances the state and returns it scaled to [0, 1).
long double Random64();
/// The integer part of state x Range / 2^64 after one step.
int64_t Random64(uint64_t Range);
/// A value in [0, 2^31).
int32_t GetRandInt();
/// A value in [0, 2^63 - 1).
int64_t GetRandInt64();
/// Reseeds from the counter (done once at start-up).
void Randomize64();
/// The raw generator state; tests set it to make the ids they draw reproducible.
uint64_t Random64State();
void SetRandom64State(uint64_t state);

/// A random kind-less id of at least Min (database ids, record ids of the simple kinds).
int32_t CreateID(int32_t Min);

/// Draws with Draw until Taken answers false: the id of a new record that no record holds yet.
template <class TDraw, class TTaken>
auto DrawFreeID(TDraw&& Draw, TTaken&& Taken) -> decltype(Draw()) {
  auto id = Draw();
  while (Taken(id)) id = Draw();
  return id;
}

/// The classic process-wide linear congruential generator (seed x 134775813 + 1): avatar
/// colours are drawn from it and, for a stored colour 0, derived from an item id as seed.
extern uint32_t SysRandSeed;
/// The next draw in [0, Range).
uint32_t SysRandom(uint32_t Range);
