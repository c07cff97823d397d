#pragma once
// Access masks between two databases: every user owns one bit, and the same person may own
// different bits in the two databases, so a mask is translated bit by bit through the users'
// names.
#include <array>
#include <cstdint>

class TUserList;

/// Translates a mask of the source database into the target's: each set bit whose source user
/// has a namesake (exact, case-sensitive) in the target becomes that user's bit; other bits are
/// dropped. 0 and the mask with all 64 bits set pass unchanged.
uint64_t ConvertAccess(const TUserList& Source, const TUserList& Target, uint64_t Mask);

/// ConvertAccess with the 64 bit translations worked out once for a pair of user lists.
class TAccessMap {
 public:
  TAccessMap() = default;
  TAccessMap(const TUserList& Source, const TUserList& Target);
  uint64_t Convert(uint64_t Mask) const;

 private:
  std::array<uint64_t, 64> FBit{};  // target bits for each source bit (0: dropped)
};
