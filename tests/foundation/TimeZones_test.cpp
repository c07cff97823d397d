// UTC and local time with the current zone's rules applied to each date's own year.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "foundation/TimeZones.h"

namespace {

TDateTime D(int y, int m, int d, int h = 0, int n = 0) { return EncodeDateTime(y, m, d, h, n); }

// Runs the process in a time zone for the life of the object.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    FHad = old != nullptr;
    if (FHad) FOld = old;
    setenv("TZ", zone, 1);
    tzset();
    RefreshTimeZone();
  }
  ~ZoneScope() {
    if (FHad)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    RefreshTimeZone();
  }

 private:
  bool FHad = false;
  std::string FOld;
};

}  // namespace

TEST(TimeZones, BerlinWinterAndSummer) {
  ZoneScope zone("Europe/Berlin");
  const TTimeZoneInformation tz = CurrentTimeZoneInformation();
  EXPECT_EQ(tz.Bias, -60);
  EXPECT_EQ(tz.DaylightBias, -60);
  EXPECT_EQ(tz.DaylightDate.wMonth, 3);
  EXPECT_EQ(tz.DaylightDate.wDay, 5);  // the last Sunday
  EXPECT_EQ(tz.DaylightDate.wHour, 2);
  EXPECT_EQ(tz.StandardDate.wMonth, 10);
  EXPECT_EQ(tz.StandardDate.wHour, 3);

  EXPECT_EQ(GetBiasForDate(D(2024, 1, 15, 12)), 60);
  EXPECT_EQ(GetBiasForDate(D(2024, 7, 15, 12)), 120);
  // 2024: daylight time from 31 March 2:00 to 27 October 3:00 (wall times).
  EXPECT_EQ(GetBiasForDate(D(2024, 3, 31, 1, 59)), 60);
  EXPECT_EQ(GetBiasForDate(D(2024, 3, 31, 2, 0)), 120);
  EXPECT_EQ(GetBiasForDate(D(2024, 10, 27, 2, 59)), 120);
  EXPECT_EQ(GetBiasForDate(D(2024, 10, 27, 3, 0)), 60);
  // 2023: March has only four Sundays, so "the last" is the fourth (26 March).
  EXPECT_EQ(GetBiasForDate(D(2023, 3, 26, 1, 59)), 60);
  EXPECT_EQ(GetBiasForDate(D(2023, 3, 26, 2, 0)), 120);
  // The current rules hold for every year, also before they were made.
  EXPECT_EQ(GetBiasForDate(D(1975, 7, 1)), 120);

  EXPECT_EQ(UTCToLocalDateTime(D(2024, 7, 15, 10)), D(2024, 7, 15, 12));
  EXPECT_EQ(LocalDateTimeToUTC(D(2024, 1, 15, 10)), D(2024, 1, 15, 9));
  EXPECT_EQ(UTCToLocalDateTime(TDateTime()), TDateTime());
  EXPECT_EQ(LocalDateTimeToUTC(TDateTime()), TDateTime(-60 / 1440.0));  // callers keep 0 themselves
}

TEST(TimeZones, SydneyHasSummerAroundNewYear) {
  ZoneScope zone("Australia/Sydney");
  const TTimeZoneInformation tz = CurrentTimeZoneInformation();
  EXPECT_EQ(tz.Bias, -600);
  EXPECT_GT(tz.DaylightDate.wMonth, tz.StandardDate.wMonth);  // southern rule
  EXPECT_EQ(GetBiasForDate(D(2024, 1, 15, 12)), 660);
  EXPECT_EQ(GetBiasForDate(D(2024, 7, 15, 12)), 600);
  // 2024: standard time from the first Sunday of April (7th, 3:00), daylight from the first
  // Sunday of October (6th, 2:00).
  EXPECT_EQ(GetBiasForDate(D(2024, 4, 7, 2, 59)), 660);
  EXPECT_EQ(GetBiasForDate(D(2024, 4, 7, 3, 0)), 600);
  EXPECT_EQ(GetBiasForDate(D(2024, 10, 6, 1, 59)), 600);
  EXPECT_EQ(GetBiasForDate(D(2024, 10, 6, 2, 0)), 660);
  EXPECT_EQ(UTCToLocalDateTime(D(2024, 1, 15, 0)), D(2024, 1, 15, 11));
}

TEST(TimeZones, TokyoKeepsOneOffset) {
  ZoneScope zone("Asia/Tokyo");
  const TTimeZoneInformation tz = CurrentTimeZoneInformation();
  EXPECT_EQ(tz.DaylightDate.wMonth, 0);
  for (TDateTime x : {D(2024, 1, 15), D(2024, 7, 15), D(1950, 7, 15)}) EXPECT_EQ(GetBiasForDate(x), 540);
  EXPECT_EQ(LocalDateTimeToUTC(D(2024, 7, 15, 9)), D(2024, 7, 15, 0));
}

TEST(TimeZones, LastWeekdayOfAMonth) {
  TSystemTime lastSunday;
  lastSunday.wMonth = 3;
  lastSunday.wDay = 5;
  lastSunday.wDayOfWeek = 0;
  lastSunday.wHour = 2;
  // March 2024 has five Sundays, March 2023 four: the fifth falls back to the fourth.
  EXPECT_EQ(GetDateTimeForBiasSystemTime(lastSunday, 2024), D(2024, 3, 31, 2));
  EXPECT_EQ(GetDateTimeForBiasSystemTime(lastSunday, 2023), D(2023, 3, 26, 2));
  TSystemTime secondTuesday = lastSunday;
  secondTuesday.wDay = 2;
  secondTuesday.wDayOfWeek = 2;
  EXPECT_EQ(GetDateTimeForBiasSystemTime(secondTuesday, 2024), D(2024, 3, 12, 2));

  TTimeZoneInformation ny;
  ASSERT_TRUE(GetTimeZoneInformationFor("America/New_York", ny));
  EXPECT_EQ(ny.Bias, 300);
  EXPECT_EQ(ny.DaylightDate.wMonth, 3);
  EXPECT_EQ(ny.DaylightDate.wDay, 2);  // the second Sunday of March
  EXPECT_EQ(GetBiasForDate(D(2024, 3, 10, 2), ny), -240);
  EXPECT_EQ(GetBiasForDate(D(2024, 3, 10, 1, 59), ny), -300);
  TTimeZoneInformation none;
  EXPECT_FALSE(GetTimeZoneInformationFor("Nowhere/Town", none));
}
