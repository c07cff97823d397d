/*
 * Checks the conversions between day-count values, milliseconds and calendar fields, and the
 * replaceable clock.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

// Values survive the millisecond form exactly, on both sides of the epoch.
TEST(DateTime, MillisecondRoundTrip) {
  struct Case { double value; int64_t ms; };
  // Before the epoch the fraction still counts forward within its day: -1.25 is -86400000 +
  // 21600000 = -64800000, and -0.5 is day 0 at noon.
  const Case cases[] = {
      {0.0, 0}, {1.5, 129600000}, {-1.25, -64800000}, {45000.0 + 1.0 / MSecsPerDay, 3888000000001}, {-0.5, 43200000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToMSecs(TDateTime(c.value)), c.ms) << c.value;
  }
  for (int64_t ms : {0LL, 1LL, 86399999LL, 3888000000001LL, -64800000LL, -86400001LL}) {
    EXPECT_EQ(DateTimeToMSecs(MSecsToDateTime(ms)), ms) << ms;
  }
}

TEST(DateTime, EncodeDecode) {
  TDateTime v = EncodeDateTime(2026, 12, 12, 10, 39, 5, 123);
  int y, m, d, h, n, s, z;
  DecodeDateTime(v, y, m, d, h, n, s, z);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{2026, 12, 12, 10, 39, 5, 123}));
  EXPECT_EQ(EncodeDateTime(1899, 12, 30).Value, 0.0);
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6).Value, -1.25);
  // An impossible date gives the zero value, which 1899-12-30 also has.
  EXPECT_TRUE(EncodeDateTime(2026, 2, 30).IsZero());
}

TEST(DateTime, NowSourceIsReplaceable) {
  SetNowSource([] { return TDateTime(42.5); });
  EXPECT_EQ(Now().Value, 42.5);
  // An empty source restores the real clock; otherwise later tests would still read 42.5.
  SetNowSource({});
  EXPECT_GT(Now().Value, 40000.0);
}
