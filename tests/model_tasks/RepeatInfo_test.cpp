// Recurrence rules: golden tables of rules with their expected occurrence dates, the start-date
// setter's weekday rotation, the text form and the stream record. The expansion needs no
// database; the rule row is tested on a real one.
#include <gtest/gtest.h>

#include <QBuffer>

#include "TasksFixture.h"
#include "model/core/StreamStrings.h"
#include "model/tasks/RepeatInfo.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/Tasks.h"

namespace {
QString Day(TDateTime v) { return TaskDates::ToQDate(TaskDates::DayOf(v)).toString(Qt::ISODate); }

QStringList DateList(const TRepeatInfo& r) {
  QStringList out;
  for (TDateTime d : r.Dates()) out << Day(d);
  return out;
}

struct TRuleCase {
  const char* Name;
  TDateTime Start;
  TRepeatType Type;
  int Number = 1;
  int Day = -1, WeekMask = -1, WeekNumber = -1, WeekDay = -1, Month = -1;
  int Count = 0;            // > 0: ends after Count, < 0: that count as given
  TDateTime End;            // not zero: ends on that date
  QStringList Expected;
  const char* ExpectedStart = nullptr;
  const char* ExpectedEnd = nullptr;
};

class RepeatInfoGolden : public ::testing::TestWithParam<TRuleCase> {
 protected:
  void SetUp() override { SetNowSource([] { return D(2025, 3, 4, 10, 30); }); }
  void TearDown() override { SetNowSource(nullptr); }
};

// The rule is read from its stream record, so that all values take effect at once (each
// setter recomputes and may move the start date on to the first occurrence).
TEST_P(RepeatInfoGolden, ExpandsToTheExpectedDates) {
  const TRuleCase& c = GetParam();
  TRepeatInfo base(nullptr);
  base.SetStartDate(c.Start);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  WriteUInt8(b, c.Type);
  WriteUInt8(b, c.End.IsZero() ? retOccurrence : retDate);
  WriteInt32(b, c.Count);
  WriteDateTime(b, c.End);
  WriteUInt8(b, static_cast<uint8_t>(c.Number));
  WriteUInt8(b, static_cast<uint8_t>(c.Day >= 0 ? c.Day : base.Day()));
  WriteUInt8(b, static_cast<uint8_t>(c.WeekMask >= 0 ? c.WeekMask : base.WeekMask()));
  WriteUInt8(b, static_cast<uint8_t>(c.WeekNumber >= 0 ? c.WeekNumber : base.WeekNumber()));
  WriteUInt8(b, static_cast<uint8_t>(c.WeekDay >= 0 ? c.WeekDay : base.WeekDay()));
  WriteUInt8(b, static_cast<uint8_t>(c.Month >= 0 ? c.Month : base.Month()));
  WriteInt32(b, 0);
  WriteDateTime(b, base.StartDate());
  b.seek(0);
  TRepeatInfo r(nullptr);
  r.LoadFromStream(b);
  EXPECT_EQ(DateList(r), c.Expected);
  if (c.ExpectedStart) {
    EXPECT_EQ(Day(r.StartDate()), QString::fromLatin1(c.ExpectedStart));
  }
  if (c.ExpectedEnd) {
    EXPECT_EQ(Day(r.EndDate()), QString::fromLatin1(c.ExpectedEnd));
  }
  if (!c.End.IsZero()) {
    EXPECT_EQ(r.OccurCount(), c.Expected.size());
  }
}

constexpr int Mon = 1, Wed = 4, Fri = 16;

INSTANTIATE_TEST_SUITE_P(
    Rules, RepeatInfoGolden,
    ::testing::Values(
        TRuleCase{"DailyThree", D(2024, 3, 1), rtDaily, 1, -1, -1, -1, -1, -1, 3, {},
                  {"2024-03-01", "2024-03-02", "2024-03-03"}, "2024-03-01", "2024-03-03"},
        // An interval of 0 in a record reads as 1, as the stored row does.
        TRuleCase{"IntervalZeroReadsAsOne", D(2024, 3, 1), rtDaily, 0, -1, -1, -1, -1, -1, 3, {},
                  {"2024-03-01", "2024-03-02", "2024-03-03"}},
        TRuleCase{"EveryOtherDayOverLeapDay", D(2024, 2, 27), rtDaily, 2, -1, -1, -1, -1, -1, 4, {},
                  {"2024-02-27", "2024-02-29", "2024-03-02", "2024-03-04"}},
        // Whole days: the night of a daylight-saving change is an ordinary day.
        TRuleCase{"DailyAcrossDaylightSaving", D(2025, 3, 29), rtDaily, 1, -1, -1, -1, -1, -1, 3, {},
                  {"2025-03-29", "2025-03-30", "2025-03-31"}},
        TRuleCase{"EveryTwoWeeksMondayFriday", D(2025, 1, 6), rtWeekly, 2, -1, Mon | Fri, -1, -1, -1, 5, {},
                  {"2025-01-06", "2025-01-10", "2025-01-20", "2025-01-24", "2025-02-03"}},
        TRuleCase{"WeeklyStartOffPatternMovesStart", D(2025, 1, 7), rtWeekly, 1, -1, Mon | Wed, -1, -1, -1, 3, {},
                  {"2025-01-08", "2025-01-13", "2025-01-15"}, "2025-01-08", "2025-01-15"},
        TRuleCase{"MonthlyOnThe31st", D(2025, 1, 31), rtMonthly1, 1, 31, -1, -1, -1, -1, 5, {},
                  {"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30", "2025-05-31"}},
        TRuleCase{"MonthlyDayPassedBeginsNumberMonthsLater", D(2025, 1, 20), rtMonthly1, 2, 15, -1, -1, -1, -1, 2, {},
                  {"2025-03-15", "2025-05-15"}},
        TRuleCase{"LastFriday", D(2025, 1, 1), rtMonthly2, 1, -1, -1, 5, 5, -1, 4, {},
                  {"2025-01-31", "2025-02-28", "2025-03-28", "2025-04-25"}},
        TRuleCase{"SecondTuesdayPassedBeginsNextMonth", D(2025, 1, 20), rtMonthly2, 1, -1, -1, 2, 2, -1, 2, {},
                  {"2025-02-11", "2025-03-11"}},
        TRuleCase{"YearlyOnLeapDay", D(2024, 2, 29), rtYearly1, 1, 29, -1, -1, -1, 2, 5, {},
                  {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"}},
        TRuleCase{"LastMondayOfMay", D(2025, 1, 1), rtYearly2, 1, -1, -1, 5, 1, 5, 2, {},
                  {"2025-05-26", "2026-05-25"}},
        TRuleCase{"WorkDaysFromFriday", D(2025, 1, 3), rtWorkDays, 1, -1, -1, -1, -1, -1, 4, {},
                  {"2025-01-03", "2025-01-06", "2025-01-07", "2025-01-08"}},
        TRuleCase{"EndDateIncluded", D(2025, 1, 6), rtWeekly, 1, -1, Mon, -1, -1, -1, 0, D(2025, 1, 27),
                  {"2025-01-06", "2025-01-13", "2025-01-20", "2025-01-27"}},
        TRuleCase{"EndBeforeStartEndsNineDaysLater", D(2025, 1, 1), rtDaily, 1, -1, -1, -1, -1, -1, 0, D(2024, 12, 1),
                  {"2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05", "2025-01-06", "2025-01-07",
                   "2025-01-08", "2025-01-09", "2025-01-10"},
                  nullptr, "2025-01-10"},
        TRuleCase{"NegativeCountYieldsNothing", D(2025, 1, 1), rtDaily, 1, -1, -1, -1, -1, -1, -5, {}, {},
                  "2025-01-01", "2025-01-01"},
        // An n-th weekday rule whose week number or weekday lies outside its range names no day
        // of any month: it matches no date, with a count or an end date alike.
        TRuleCase{"MonthlyWeekNumberZeroMatchesNoDate", D(2025, 1, 15), rtMonthly2, 1, -1, -1, 0, 3, -1, 3, {}, {}},
        TRuleCase{"MonthlyWeekNumberSixMatchesNoDate", D(2025, 1, 15), rtMonthly2, 1, -1, -1, 6, 3, -1, 3, {}, {}},
        TRuleCase{"MonthlyWeekNumber255MatchesNoDate", D(2025, 1, 15), rtMonthly2, 1, -1, -1, 255, 3, -1, 3, {}, {}},
        TRuleCase{"MonthlyWeekdayZeroMatchesNoDate", D(2025, 1, 15), rtMonthly2, 1, -1, -1, 2, 0, -1, 3, {}, {}},
        TRuleCase{"MonthlyWeekdayEightMatchesNoDate", D(2025, 1, 15), rtMonthly2, 1, -1, -1, 2, 8, -1, 0,
                  D(2025, 6, 30), {}},
        TRuleCase{"YearlyWeekNumberSixMatchesNoDate", D(2025, 1, 15), rtYearly2, 1, -1, -1, 6, 1, 5, 3, {}, {}},
        TRuleCase{"YearlyWeekdayZeroMatchesNoDate", D(2025, 1, 15), rtYearly2, 1, -1, -1, 1, 0, 5, 3, {}, {}},
        // The edges of the ranges still match: the first Monday and the last Sunday.
        TRuleCase{"FirstMonday", D(2025, 1, 15), rtMonthly2, 1, -1, -1, 1, 1, -1, 2, {}, {"2025-02-03", "2025-03-03"}},
        TRuleCase{"LastSundayOfMarch", D(2025, 1, 15), rtYearly2, 1, -1, -1, 5, 7, 3, 2, {},
                  {"2025-03-30", "2026-03-29"}}),
    [](const auto& info) { return std::string(info.param.Name); });

class RepeatInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { SetNowSource([] { return D(2025, 3, 4, 10, 30); }); }
  void TearDown() override { SetNowSource(nullptr); }
};

// A negative count is stored as 0.
TEST_F(RepeatInfoTest, NegativeCountStoredAsZero) {
  TRepeatInfo r(nullptr);
  r.SetStartDate(D(2025, 1, 1));
  r.SetOccurCount(-5);
  EXPECT_EQ(r.OccurCount(), 0);
  EXPECT_EQ(r.DateCount(), 0);
  EXPECT_EQ(r.GetDate(0), TDateTime());
}

// Without end the dates reach 20 years past today (that day included) and never pass 4000.
TEST_F(RepeatInfoTest, NoEndStopsAtTheHorizonOrAtTheLimit) {
  TRepeatInfo monthly(nullptr);
  monthly.SetStartDate(D(2025, 3, 4));
  monthly.SetRepeatType(rtMonthly1);
  monthly.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(monthly.DateCount(), 241);
  EXPECT_EQ(Day(monthly.EndDate()), "2045-03-04");
  EXPECT_EQ(monthly.OccurCount(), 241);

  TRepeatInfo daily(nullptr);
  daily.SetStartDate(D(2025, 3, 4));
  daily.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(daily.DateCount(), MaxRepeatDates);
}

// The weekdays move with the start date, wrapping between Sunday and Monday.
TEST_F(RepeatInfoTest, MovingTheStartRotatesTheWeekdays) {
  TRepeatInfo r(nullptr);
  r.SetStartDate(D(2025, 1, 6));
  r.SetRepeatType(rtWeekly);
  r.SetWeekMask(Mon | Wed);
  r.SetStartDate(D(2025, 1, 5));
  EXPECT_EQ(r.WeekMask(), 0x40 | 0x02);  // Sunday and Tuesday

  TRepeatInfo s(nullptr);
  s.SetStartDate(D(2025, 1, 6));
  s.SetRepeatType(rtWeekly);
  s.SetWeekMask(Mon | Wed);
  s.SetStartDate(D(2025, 1, 14));  // 8 days later
  EXPECT_EQ(s.WeekMask(), 0x02 | 0x08);  // Tuesday and Thursday
}

// A first start date derives the pattern; the pattern type resets it.
TEST_F(RepeatInfoTest, ResetDerivesThePatternFromTheStart) {
  TRepeatInfo r(nullptr);
  r.SetStartDate(D(2025, 5, 30, 15, 0));  // a Friday, the fifth of May
  EXPECT_EQ(r.StartDate(), D(2025, 5, 30));
  EXPECT_EQ(r.Day(), 30);
  EXPECT_EQ(r.WeekMask(), Fri);
  EXPECT_EQ(r.WeekNumber(), 5);
  EXPECT_EQ(r.WeekDay(), 5);
  EXPECT_EQ(r.Month(), 5);
  EXPECT_EQ(r.Number(), 1);
}

TEST_F(RepeatInfoTest, EncodeDateMonthWeekGivesTheLastWhenNoFifth) {
  EXPECT_EQ(Day(TDateTime(TRepeatInfo::EncodeDateMonthWeek(2025, 2, 5, 5))), "2025-02-28");
  EXPECT_EQ(Day(TDateTime(TRepeatInfo::EncodeDateMonthWeek(2025, 1, 5, 5))), "2025-01-31");
  EXPECT_EQ(Day(TDateTime(TRepeatInfo::EncodeDateMonthWeek(2025, 1, 1, 1))), "2025-01-06");
  EXPECT_EQ(TRepeatInfo::EncodeDateMonthWeek(2025, 13, 1, 1), 0);
}

// An impossible month falls back to the date given instead of failing.
TEST_F(RepeatInfoTest, ImpossibleMonthFallsBack) {
  TRepeatInfo r(nullptr);
  r.SetStartDate(D(2025, 1, 1));
  r.SetRepeatType(rtYearly1);
  r.SetMonth(13);
  r.SetOccurCount(2);
  ASSERT_EQ(r.DateCount(), 2);
  EXPECT_EQ(Day(r.GetDate(0)), "2025-01-01");
}

TEST_F(RepeatInfoTest, ToDoRegeneratingRuleStartsOnTheDayGiven) {
  TToDoRepeatInfo r(nullptr);
  r.SetStartDate(D(2025, 1, 7));  // a Tuesday
  r.SetRepeatType(rtWeekly);
  r.SetRegenerate(2);
  r.SetWeekMask(Mon);
  r.SetOccurCount(1);
  EXPECT_EQ(Day(r.GetDate(0)), "2025-01-07");
}

TEST_F(RepeatInfoTest, TextForms) {
  TFormatGuard format;
  ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409));
  TRepeatInfo r(nullptr);
  r.SetStartDate(D(2025, 1, 6));
  r.SetRepeatType(rtWeekly);
  r.SetNumber(2);
  r.SetWeekMask(Mon | Fri);
  r.SetOccurCount(3);
  EXPECT_EQ(r.ToString(), "Every 2 week(s) on Monday, Friday. from 2025-01-06 to 2025-01-20");
  r.SetRepeatType(rtMonthly2);
  r.SetWeekNumber(5);
  r.SetWeekDay(5);
  r.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(r.ToString(), "Every 1 month(s) on last Friday. no end date");
  r.SetRepeatType(rtYearly2);
  r.SetWeekNumber(2);
  r.SetWeekDay(1);
  r.SetMonth(5);
  EXPECT_EQ(r.ToString(), "Every second Monday of May. no end date");
  r.SetRegenerate(3);
  EXPECT_EQ(r.ToString(), "Regenerate 3 year(s) after each one is completed");
  DoneLang();
}

TEST_F(RepeatInfoTest, StreamRecordIs32BytesAndRoundTrips) {
  TRepeatInfo r(nullptr);
  r.SetStartDate(D(2025, 1, 31));
  r.SetRepeatType(rtMonthly1);
  r.SetNumber(3);
  r.SetOccurCount(4);
  r.SetRegenerate(7);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  r.StoreToStream(b);
  EXPECT_EQ(b.size(), 32);
  b.seek(0);
  TRepeatInfo s(nullptr);
  s.LoadFromStream(b);
  EXPECT_EQ(DateList(s), DateList(r));
  EXPECT_EQ(s.Regenerate(), 7);
  EXPECT_EQ(s.Number(), 3);
}
// Records the reader adjusts (a start day below 1, a week pattern that never matches, a count
// beyond the expansion limit) are written so that one further reading changes nothing.
TEST_F(RepeatInfoTest, StreamRecordReadOnceIsAFixedPoint) {
  SetNowSource([] { return TDateTime(45000.5); });
  auto cycle = [](const QByteArray& In) {
    QBuffer in;
    in.setData(In);
    in.open(QIODevice::ReadOnly);
    TRepeatInfo r(nullptr);
    r.LoadFromStream(in);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    r.StoreToStream(out);
    return out.data();
  };
  // Found by fuzzing: monthly by an impossible weekday, a denormal start day.
  const QByteArray first = cycle(QByteArray::fromHex("030000000a00480000000000000000000000ffffffbfffffff008c56e6400000"));
  const QByteArray second = cycle(first);
  EXPECT_EQ(second.toHex(), first.toHex());
  EXPECT_EQ(cycle(second).toHex(), second.toHex());
  SetNowSource(nullptr);
}
}  // namespace
