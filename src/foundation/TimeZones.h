#pragma once
// Offsets between UTC and local time: the current time zone's yearly daylight-saving rules, and
// conversions of instants with the zone's real offset (mail dates are stored in UTC).
#include <QString>
#include <cstdint>

#include "platform/DateTime.h"

/// A calendar moment, or a yearly transition rule: month, weekday (0 = Sunday) and the
/// occurrence of that weekday in the month (1 to 5, 5 = the last).
struct TSystemTime {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

/// A zone's offsets in minutes (local = UTC - Bias - the bias of the period) and its two
/// transitions, each given as the local wall time just before it happens. A month of 0 in
/// either rule means the zone keeps no daylight saving.
struct TTimeZoneInformation {
  int32_t Bias = 0;
  int32_t StandardBias = 0;
  int32_t DaylightBias = 0;
  TSystemTime StandardDate;
  TSystemTime DaylightDate;
};

/// The rules in force now for an IANA zone id ("Europe/Berlin"); False for an unknown zone.
bool GetTimeZoneInformationFor(const QString& zoneId, TTimeZoneInformation& info);
/// The rules of the process's current time zone (read once, then kept).
TTimeZoneInformation CurrentTimeZoneInformation();
/// Reads the system's time zone again (after TZ or the system setting changed).
void RefreshTimeZone();

/// The moment a transition rule takes effect in Year (the last such weekday when the rule's
/// occurrence does not exist that year).
TDateTime GetDateTimeForBiasSystemTime(const TSystemTime& rule, int year);
/// Minutes to add to a UTC time to get local time on the date X.
int GetBiasForDate(TDateTime x);
int GetBiasForDate(TDateTime x, const TTimeZoneInformation& info);
/// The local time of the UTC instant X, with the zone's offset at that instant; 0 (no date)
/// stays 0.
TDateTime UTCToLocalDateTime(TDateTime x);
/// The UTC instant of the local time X, for every value (callers keep 0 for "no date"
/// themselves). The exact inverse of UTCToLocalDateTime wherever the local time exists; a time
/// skipped by a change is read with the offset before it, one that occurs twice as its first pass.
TDateTime LocalDateTimeToUTC(TDateTime x);
