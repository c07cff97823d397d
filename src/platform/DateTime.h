#pragma once
// A point in time as the stored formats know it: days since 1899-12-30 as a double, the
// fraction being the time of day. Negative values keep their time of day as the absolute
// value of the fraction (-1.25 is 1899-12-29 06:00).
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

struct TDateTime {
  double Value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double v) : Value(v) {}
  constexpr bool IsZero() const { return Value == 0.0; }

  friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.Value == b.Value; }
  friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.Value <=> b.Value; }
  friend constexpr TDateTime operator+(TDateTime a, double days) { return TDateTime(a.Value + days); }
  friend constexpr TDateTime operator-(TDateTime a, double days) { return TDateTime(a.Value - days); }
  friend constexpr double operator-(TDateTime a, TDateTime b) { return a.Value - b.Value; }
};

constexpr double MSecsPerDay = 86400000.0;
/// The range of dates the stored formats hold: 0001-01-01 up to the end of 9999-12-31.
constexpr double MinDateTimeValue = -693593.0;
constexpr double MaxDateTimeValue = 2958466.0;  // exclusive
/// Whether a value is a date within that range (not NaN, not infinite).
constexpr bool IsValidDateTime(TDateTime v) { return v.Value >= MinDateTimeValue && v.Value < MaxDateTimeValue; }

/// The current local time; tests replace its source with SetNowSource.
TDateTime Now();
/// Replaces the clock behind Now(); an empty function restores the system clock.
void SetNowSource(std::function<TDateTime()> source);

/// Builds a value from calendar parts; invalid parts give a zero date.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
/// Splits a value into calendar parts (rounded to whole milliseconds).
void DecodeDateTime(TDateTime v, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);

/// Whole milliseconds since 1899-12-30 00:00, rounded to the nearest millisecond.
int64_t DateTimeToMSecs(TDateTime v);
TDateTime MSecsToDateTime(int64_t msecs);

/// Local calendar time, with no time-zone conversion (the value is a wall-clock reading).
QDateTime DateTimeToQDateTime(TDateTime v);
TDateTime QDateTimeToDateTime(const QDateTime& dt);
