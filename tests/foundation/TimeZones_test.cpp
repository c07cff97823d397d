// UTC and local time: the current zone's yearly rules, and conversions at the zone's real offset.
#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/TimeZones.h"
#include "support/TestDates.h"
#include "support/TestZone.h"

TEST(TimeZones, BerlinWinterAndSummer) {
  TZoneScope zone("Europe/Berlin");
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
  EXPECT_NE(LocalDateTimeToUTC(TDateTime()), TDateTime());  // callers keep 0 themselves
}

// Conversions take the offset in force at the instant: a UTC value just after a change is not
// read against the local wall time of the change, and local time and back is exact wherever the
// local time exists.
TEST(TimeZones, ConversionsAroundChangesAreExactInverses) {
  struct Case {
    const char* Zone;
    TDateTime Utc, Local;
  };
  const Case cases[] = {
      // New York: daylight time from 8 March 2026 2:00 EST (7:00 UTC) to 1 November 2:00 EDT.
      {"America/New_York", D(2026, 3, 8, 3), D(2026, 3, 7, 22)},
      {"America/New_York", D(2026, 3, 8, 6, 59), D(2026, 3, 8, 1, 59)},
      {"America/New_York", D(2026, 3, 8, 7), D(2026, 3, 8, 3)},
      {"America/New_York", D(2026, 11, 1, 3), D(2026, 10, 31, 23)},
      {"America/New_York", D(2026, 11, 1, 5, 30), D(2026, 11, 1, 1, 30)},  // first 1:30 (EDT)
      {"America/New_York", D(2026, 11, 1, 7), D(2026, 11, 1, 2)},
      // Sydney: standard time from 5 April 2026 3:00 AEDT (16:00 UTC the day before), daylight
      // time from 4 October 2:00 AEST (16:00 UTC the day before).
      {"Australia/Sydney", D(2026, 4, 4, 15, 30), D(2026, 4, 5, 2, 30)},  // first 2:30 (AEDT)
      {"Australia/Sydney", D(2026, 4, 4, 17), D(2026, 4, 5, 3)},
      {"Australia/Sydney", D(2026, 10, 3, 15, 59), D(2026, 10, 4, 1, 59)},
      {"Australia/Sydney", D(2026, 10, 3, 16), D(2026, 10, 4, 3)},
  };
  for (const Case& c : cases) {
    TZoneScope zone(c.Zone);
    SCOPED_TRACE(std::string(c.Zone) + " " + DateTimeToQDateTime(c.Utc).toString(Qt::ISODate).toStdString());
    EXPECT_EQ(UTCToLocalDateTime(c.Utc), c.Local);
    EXPECT_EQ(LocalDateTimeToUTC(c.Local), c.Utc);
  }
  // Every quarter hour of the days around the changes: local to UTC and back is exact apart
  // from the wall times a spring change skips (they move on by the hour), UTC to local and back
  // apart from the second pass through the hour an autumn change repeats.
  struct Sweep {
    const char* Zone;
    TDateTime From;
    bool Spring;
  };
  for (const Sweep& s : {Sweep{"America/New_York", D(2026, 3, 7), true}, Sweep{"America/New_York", D(2026, 10, 31), false},
                         Sweep{"Australia/Sydney", D(2026, 4, 4), false}, Sweep{"Australia/Sydney", D(2026, 10, 3), true}}) {
    TZoneScope zone(s.Zone);
    SCOPED_TRACE(std::string(s.Zone) + " " + DateTimeToQDateTime(s.From).toString(Qt::ISODate).toStdString());
    int skipped = 0, folded = 0;
    for (int q = 0; q < 3 * 96; ++q) {
      const int64_t x = DateTimeToMSecs(s.From) + q * 900000LL;
      const int64_t back = DateTimeToMSecs(UTCToLocalDateTime(LocalDateTimeToUTC(MSecsToDateTime(x))));
      const int64_t round = DateTimeToMSecs(LocalDateTimeToUTC(UTCToLocalDateTime(MSecsToDateTime(x))));
      if (back != x) {
        EXPECT_EQ(back - x, 3600000) << q;
        ++skipped;
      }
      if (round != x) {
        EXPECT_EQ(x - round, 3600000) << q;
        ++folded;
      }
    }
    EXPECT_EQ(skipped, s.Spring ? 4 : 0);
    EXPECT_EQ(folded, s.Spring ? 0 : 4);
  }
}

// A thread remembers the span of its last conversion's offset: conversions in any order, in
// zones with every kind of change (a day skipped, half-hour daylight time, changes of the
// standard offset, none at all), near the changes and far from them, give the zone's own offset.
TEST(TimeZones, ConversionsInAnyOrderGiveTheZonesOffset) {
  constexpr int64_t kEpochMs = 25569LL * 86400000LL, kHour = 3600000, kDay = 24 * kHour;
  const int64_t from = DateTimeToMSecs(D(2005, 1, 1)) - kEpochMs, to = DateTimeToMSecs(D(2030, 1, 1)) - kEpochMs;
  for (const char* name : {"America/New_York", "Australia/Sydney", "Pacific/Apia", "Australia/Lord_Howe",
                           "Europe/Moscow", "Asia/Tokyo", "UTC"}) {
    TZoneScope scope(name);
    SCOPED_TRACE(name);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
    ASSERT_NE(basic, nullptr);
    // Times every 19 h 7 min, and around every change of the zone.
    std::vector<int64_t> times;
    for (int64_t t = from; t < to; t += 19 * kHour + 7 * 60000) times.push_back(t);
    icu::TimeZoneTransition change;
    for (UDate t = static_cast<UDate>(from); basic->getNextTransition(t, false, change) && change.getTime() < to;
         t = change.getTime())
      for (const int64_t d : std::initializer_list<int64_t>{-2 * kDay, -kDay - 1, -3 * kHour, -kHour - 1, -kHour, -1, 0, 1,
                                                            59 * 60000, kHour, 3 * kHour, kDay, 2 * kDay})
        times.push_back(static_cast<int64_t>(change.getTime()) + d);
    std::vector<int64_t> order = times;  // forward, then backward, then strided across
    order.insert(order.end(), times.rbegin(), times.rend());
    for (size_t k = 0; k < times.size(); ++k) order.push_back(times[k * 7919 % times.size()]);
    int wrong = 0;
    for (const int64_t t : order) {
      int32_t raw = 0, dst = 0;
      UErrorCode status = U_ZERO_ERROR;
      zone->getOffset(static_cast<UDate>(t), false, raw, dst, status);
      const int64_t utcOffset = int64_t(raw) + dst;
      basic->getOffsetFromLocal(static_cast<UDate>(t), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
      const int64_t localOffset = int64_t(raw) + dst;
      ASSERT_TRUE(U_SUCCESS(status));
      const TDateTime x = MSecsToDateTime(t + kEpochMs);
      if (UTCToLocalDateTime(x) != MSecsToDateTime(t + kEpochMs + utcOffset)) ++wrong;
      if (LocalDateTimeToUTC(x) != MSecsToDateTime(t + kEpochMs - localOffset)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TimeZones, SydneyHasSummerAroundNewYear) {
  TZoneScope zone("Australia/Sydney");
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
  TZoneScope zone("Asia/Tokyo");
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
