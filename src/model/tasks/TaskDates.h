#pragma once
// Calendar arithmetic on day numbers (days since 1899-12-30) for recurrence rules, series and
// reminders. Values are wall-clock readings: adding days or months never shifts the time of
// day, so an occurrence keeps its local time across a daylight-saving change.
#include <QDate>
#include <cmath>
#include <cstdint>

#include "platform/DateTime.h"

namespace TaskDates {

/// Julian day of 1899-12-30, day 0 of TDateTime.
constexpr int64_t EpochJulianDay = 2415019;

/// The whole day of a value (its time of day dropped).
inline int32_t DayOf(TDateTime v) { return static_cast<int32_t>(std::trunc(v.Value)); }
inline TDateTime DateOf(TDateTime v) { return TDateTime(std::trunc(v.Value)); }

inline QDate ToQDate(int32_t day) { return QDate::fromJulianDay(EpochJulianDay + day); }
inline int32_t FromQDate(const QDate& d) { return static_cast<int32_t>(d.toJulianDay() - EpochJulianDay); }

/// ISO weekday, Monday 1 to Sunday 7 (day 0 was a Saturday).
inline int DayOfTheWeek(int32_t day) {
  int r = (day + 5) % 7;
  if (r < 0) r += 7;
  return r + 1;
}

inline int DaysInMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

/// The day of Year/Month/Day; false for an impossible month or day.
inline bool TryEncodeDate(int year, int month, int day, int32_t& result) {
  const QDate d(year, month, day);
  if (!d.isValid()) return false;
  result = FromQDate(d);
  return true;
}

/// The day moved on by whole calendar months, its day of the month clamped to the length of
/// the target month.
inline int32_t IncMonth(int32_t day, int months) {
  const QDate d = ToQDate(day);
  int64_t m = static_cast<int64_t>(d.year()) * 12 + (d.month() - 1) + months;
  const int year = static_cast<int>(m >= 0 ? m / 12 : (m - 11) / 12);
  const int month = static_cast<int>(m - static_cast<int64_t>(year) * 12) + 1;
  const int dim = QDate(year, month, 1).daysInMonth();
  return FromQDate(QDate(year, month, d.day() < dim ? d.day() : dim));
}

/// IncMonth of a date-time that keeps its time of day.
inline TDateTime IncMonth(TDateTime v, int months) {
  const double day = std::trunc(v.Value);
  return TDateTime(static_cast<double>(IncMonth(static_cast<int32_t>(day), months)) + (v.Value - day));
}

}  // namespace TaskDates
