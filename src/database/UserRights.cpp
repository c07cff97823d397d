#include "database/UserRights.h"

#include <unordered_map>

// Kept beside TDB until the database object carries its rights itself.
namespace {
std::unordered_map<const TDB*, TUserRights>& Registry() {
  static std::unordered_map<const TDB*, TUserRights> map;
  return map;
}
}  // namespace

TUserRights& UserRightsOf(const TDB& DB) { return Registry()[&DB]; }

void ForgetUserRights(const TDB& DB) { Registry().erase(&DB); }
