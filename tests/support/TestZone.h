#pragma once
// Runs the process in a time zone for the life of the object.
#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/TimeZones.h"

class TZoneScope {
 public:
  explicit TZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    FHad = old != nullptr;
    if (FHad) FOld = old;
    setenv("TZ", zone, 1);
    tzset();
    RefreshTimeZone();
  }
  ~TZoneScope() {
    if (FHad)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    RefreshTimeZone();
  }
  TZoneScope(const TZoneScope&) = delete;
  TZoneScope& operator=(const TZoneScope&) = delete;

 private:
  bool FHad = false;
  std::string FOld;
};

inline TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0) { return EncodeDateTime(y, m, d, h, n, s); }

/// Compares two dates to the millisecond.
#define EXPECT_DATE(actual, expected) \
  EXPECT_EQ(DateTimeToMSecs(actual), DateTimeToMSecs(expected)) << (actual).Value << " vs " << (expected).Value
