/*
 * Resolves users by name once, into a table of 64 target masks, so converting a mask needs no user
 * lookups.
 */
#include "sync/SyncAccess.h"

#include "model/config/Users.h"

namespace {

uint64_t TranslateBit(const TUserList& Source, const TUserList& Target, int Bit) {
  const TUser* s = Source.FindUserByMask(static_cast<int64_t>(uint64_t(1) << Bit));
  if (!s) return 0;
  const TUser* t = Target.FindUser(s->Name());
  return t ? static_cast<uint64_t>(t->Mask()) : 0;
}

}  // namespace

uint64_t ConvertAccess(const TUserList& Source, const TUserList& Target, uint64_t Mask) {
  return TAccessMap(Source, Target).Convert(Mask);
}

TAccessMap::TAccessMap(const TUserList& Source, const TUserList& Target) {
  for (int i = 0; i < 64; ++i) FBit[static_cast<size_t>(i)] = TranslateBit(Source, Target, i);
}

uint64_t TAccessMap::Convert(uint64_t Mask) const {
  // Bit by bit, the full mask would keep only the bits of users found in both lists.
  if (Mask == 0 || Mask == ~uint64_t(0)) return Mask;
  uint64_t result = 0;
  // If bit 1 maps to 8 and bit 2 to 0, mask 6 gives 8.
  for (int i = 0; i < 64; ++i)
    if (Mask & (uint64_t(1) << i)) result |= FBit[static_cast<size_t>(i)];
  return result;
}
