/*
 * Converts between day-count values, milliseconds, calendar parts and Qt date-times, and supplies
 * a clock that can be replaced. Day and time of day are handled apart, because the fraction runs
 * forward even in values before the epoch. The Qt conversions pass through the calendar parts.
 */
#include "platform/DateTime.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <mutex>

namespace {
std::mutex g_nowMutex;
std::function<TDateTime()> g_nowSource;
const QDate kEpoch(1899, 12, 30);
}  // namespace

TDateTime Now() {
  {
    std::lock_guard<std::mutex> lock(g_nowMutex);
    // The source runs with the mutex held, so it must not call Now() or SetNowSource() itself: the
    // mutex is not recursive.
    if (g_nowSource) return g_nowSource();
  }
  return QDateTimeToDateTime(QDateTime::currentDateTime());
}

void SetNowSource(std::function<TDateTime()> source) {
  std::lock_guard<std::mutex> lock(g_nowMutex);
  g_nowSource = std::move(source);
}

int64_t DateTimeToMSecs(TDateTime v) {
  // The day part counts whole days from the epoch; the time of day is |fraction| and always
  // runs forward from the start of that day.
  double days = std::trunc(v.Value);
  int64_t tms = std::llround(std::fabs(v.Value - days) * MSecsPerDay);
  // For -1.25 this gives -86400000 + 21600000 = -64800000.
  return static_cast<int64_t>(days) * 86400000LL + tms;
}

TDateTime MSecsToDateTime(int64_t msecs) {
  int64_t days = msecs / 86400000LL;
  int64_t tms = msecs % 86400000LL;
  // C++ division rounds toward zero, so a negative remainder is moved into the day before:
  // -64800000 becomes day -1 with 21600000 ms, which is -1.25 again.
  if (tms < 0) {
    tms += 86400000LL;
    --days;
  }
  double frac = static_cast<double>(tms) / MSecsPerDay;
  return TDateTime(days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  QDate d(year, month, day);
  if (!d.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return TDateTime();
  int64_t days = kEpoch.daysTo(d);
  int64_t tms = ((hour * 60LL + minute) * 60LL + second) * 1000LL + msec;
  double frac = static_cast<double>(tms) / MSecsPerDay;
  return TDateTime(days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac);
}

void DecodeDateTime(TDateTime v, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
  double dpart = std::trunc(v.Value);
  int64_t tms = std::llround(std::fabs(v.Value - dpart) * MSecsPerDay);
  int64_t days = static_cast<int64_t>(dpart);
  if (tms >= 86400000LL) {  // rounding reached the next day
    tms -= 86400000LL;
    days += (v.Value < 0 ? -1 : 1);
  }
  QDate d = kEpoch.addDays(days);
  year = d.year();
  month = d.month();
  day = d.day();
  hour = static_cast<int>(tms / 3600000);
  minute = static_cast<int>(tms / 60000 % 60);
  second = static_cast<int>(tms / 1000 % 60);
  msec = static_cast<int>(tms % 1000);
}

QDateTime DateTimeToQDateTime(TDateTime v) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(v, y, m, d, h, n, s, z);
  return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime QDateTimeToDateTime(const QDateTime& dt) {
  QDate d = dt.date();
  QTime t = dt.time();
  // An invalid date-time yields parts that EncodeDateTime rejects, so the result is the zero date.
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}
