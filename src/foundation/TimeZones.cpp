#include "foundation/TimeZones.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/dtrule.h>
#include <unicode/tzrule.h>
#include <unicode/unistr.h>

#include <QDate>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

namespace {

std::mutex g_tzMutex;
bool g_tzKnown = false;
TTimeZoneInformation g_tz;
std::unique_ptr<icu::TimeZone> g_zone;  // the current zone for conversions, made on first use
std::atomic<uint64_t> g_zoneGeneration{0};  // counts the changes of g_zone's zone

// 1970-01-01, where ICU's milliseconds start, as a day number of the stored format.
constexpr int64_t kUnixEpochMs = 25569LL * 86400000LL;

constexpr int32_t kDayMs = 86400000;

// An ICU yearly rule as a "n-th weekday of a month at a wall time" rule. BeforeOffsetMs is the
// zone's offset in force just before the transition, which turns UTC and standard-time rule
// times into the wall time that the rule form uses.
TSystemTime ToSystemTime(const icu::AnnualTimeZoneRule& rule, int32_t rawMs, int32_t beforeOffsetMs) {
  const icu::DateTimeRule* r = rule.getRule();
  TSystemTime st;
  st.wMonth = static_cast<uint16_t>(r->getRuleMonth() + 1);
  int dom = r->getRuleDayOfMonth();
  int weekday = r->getRuleDayOfWeek() - 1;  // ICU: 1 = Sunday
  switch (r->getDateRuleType()) {
    case icu::DateTimeRule::DOW: {
      int n = r->getRuleWeekInMonth();
      st.wDay = static_cast<uint16_t>(n < 0 || n > 4 ? 5 : n);
      break;
    }
    case icu::DateTimeRule::DOW_GEQ_DOM:  // "Sun>=8": the second Sunday
      st.wDay = static_cast<uint16_t>(std::min((dom - 1) / 7 + 1, 5));
      break;
    case icu::DateTimeRule::DOW_LEQ_DOM:  // "Sun<=31": the last Sunday
      st.wDay = static_cast<uint16_t>(dom >= 28 ? 5 : std::max(dom / 7, 1));
      break;
    case icu::DateTimeRule::DOM:
    default: {
      // A fixed day of the month: the weekday it falls on this year, at its occurrence.
      QDate d(QDate::currentDate().year(), st.wMonth, dom);
      weekday = d.isValid() ? d.dayOfWeek() % 7 : 0;
      st.wDay = static_cast<uint16_t>(std::min((dom - 1) / 7 + 1, 5));
      break;
    }
  }
  st.wDayOfWeek = static_cast<uint16_t>(weekday);
  int64_t ms = r->getRuleMillisInDay();
  switch (r->getTimeRuleType()) {
    case icu::DateTimeRule::UTC_TIME:
      ms += beforeOffsetMs;
      break;
    case icu::DateTimeRule::STANDARD_TIME:
      ms += beforeOffsetMs - rawMs;
      break;
    default:
      break;
  }
  ms = std::clamp<int64_t>(ms, 0, kDayMs - 1);
  st.wHour = static_cast<uint16_t>(ms / 3600000);
  st.wMinute = static_cast<uint16_t>(ms / 60000 % 60);
  st.wSecond = static_cast<uint16_t>(ms / 1000 % 60);
  st.wMilliseconds = static_cast<uint16_t>(ms % 1000);
  return st;
}

TTimeZoneInformation InfoOf(const icu::TimeZone& zone) {
  TTimeZoneInformation info;
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
  const int32_t raw = zone.getRawOffset();
  info.Bias = -raw / 60000;
  if (!basic) return info;
  icu::InitialTimeZoneRule* initial = nullptr;
  icu::AnnualTimeZoneRule* stdRule = nullptr;
  icu::AnnualTimeZoneRule* dstRule = nullptr;
  UErrorCode status = U_ZERO_ERROR;
  basic->getSimpleRulesNear(icu::Calendar::getNow(), initial, stdRule, dstRule, status);
  std::unique_ptr<icu::InitialTimeZoneRule> ownInitial(initial);
  std::unique_ptr<icu::AnnualTimeZoneRule> ownStd(stdRule), ownDst(dstRule);
  if (U_FAILURE(status)) return info;
  const int32_t rawNow = initial ? initial->getRawOffset() : raw;
  info.Bias = -rawNow / 60000;
  if (!stdRule || !dstRule) return info;
  const int32_t savings = dstRule->getDSTSavings();
  info.StandardBias = -stdRule->getDSTSavings() / 60000;
  info.DaylightBias = -savings / 60000;
  // Daylight time starts while standard time is in force, and ends while daylight time is.
  info.DaylightDate = ToSystemTime(*dstRule, rawNow, rawNow + stdRule->getDSTSavings());
  info.StandardDate = ToSystemTime(*stdRule, rawNow, rawNow + savings);
  return info;
}

}  // namespace

bool GetTimeZoneInformationFor(const QString& zoneId, TTimeZoneInformation& info) {
  const QByteArray id = zoneId.toUtf8();
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
  if (!zone || *zone == icu::TimeZone::getUnknown()) return false;
  info = InfoOf(*zone);
  return true;
}

TTimeZoneInformation CurrentTimeZoneInformation() {
  std::lock_guard<std::mutex> lock(g_tzMutex);
  if (!g_tzKnown) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    g_tz = zone ? InfoOf(*zone) : TTimeZoneInformation();
    g_tzKnown = true;
  }
  return g_tz;
}

void RefreshTimeZone() {
  std::lock_guard<std::mutex> lock(g_tzMutex);
  icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
  g_tzKnown = false;
  g_zone.reset();
  g_zoneGeneration.fetch_add(1, std::memory_order_release);
}

namespace {

// The offset in milliseconds (local minus UTC) in force at X, read as a UTC instant or as a
// local wall time. A wall time skipped by a change is read with the offset before the change
// (it comes out an hour later), one that occurs twice as its first pass.
int64_t ZoneOffsetFromZone(int64_t ms, bool local, int64_t& From, int64_t& To);

// One conversion's last answer in a thread: the span of times (UTC or local, [From, To)) that
// has one offset, with the zone it was read from. Times in a list are mostly close together,
// so most conversions are answered here, without the lock and the zone's search.
struct TOffsetSpan {
  uint64_t Generation = 0;
  int64_t From = 0, To = 0;  // empty until filled
  int64_t Offset = 0;
};

int64_t ZoneOffsetMs(TDateTime x, bool local) {
  thread_local TOffsetSpan spans[2];
  TOffsetSpan& span = spans[local ? 1 : 0];
  const int64_t ms = DateTimeToMSecs(x) - kUnixEpochMs;
  const uint64_t generation = g_zoneGeneration.load(std::memory_order_acquire);
  if (span.Generation == generation && ms >= span.From && ms < span.To) return span.Offset;
  int64_t from = 0, to = 0;
  const int64_t offset = ZoneOffsetFromZone(ms, local, from, to);
  span = TOffsetSpan{generation, from, to, offset};
  return offset;
}

// ZoneOffsetMs from the zone itself, with the span of times around MS that have the same
// offset (empty when the zone cannot tell). Between two changes of the zone, every UTC instant
// has one offset. A local time more than two days (more than any offset) from both changes
// can only be read with that offset, whatever the rule for skipped and repeated wall times.
int64_t ZoneOffsetFromZone(int64_t ms, bool local, int64_t& From, int64_t& To) {
  std::lock_guard<std::mutex> lock(g_tzMutex);
  From = To = 0;
  if (!g_zone) g_zone.reset(icu::TimeZone::createDefault());
  if (!g_zone) return 0;
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(g_zone.get());
  if (local && basic)
    basic->getOffsetFromLocal(static_cast<UDate>(ms), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
  else
    g_zone->getOffset(static_cast<UDate>(ms), local, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  const int64_t offset = int64_t(raw) + dst;
  if (!basic) return offset;
  // The changes around the UTC instant (for a local time, around the instant it gives).
  constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 4;
  const int64_t utc = local ? ms - offset : ms;
  icu::TimeZoneTransition before, after;
  int64_t from = basic->getPreviousTransition(static_cast<UDate>(utc), true, before)
                     ? static_cast<int64_t>(before.getTime())
                     : -kFar;
  int64_t to = basic->getNextTransition(static_cast<UDate>(utc), false, after) ? static_cast<int64_t>(after.getTime())
                                                                              : kFar;
  if (from > utc || to <= utc) return offset;  // not the changes around it: ask each time
  if (local) {
    constexpr int64_t kMargin = 2LL * kDayMs;
    from = from == -kFar ? from : from + offset + kMargin;
    to = to == kFar ? to : to + offset - kMargin;
    if (ms < from || ms >= to) return offset;
  }
  From = from;
  To = to;
  return offset;
}

}  // namespace

TDateTime GetDateTimeForBiasSystemTime(const TSystemTime& rule, int year) {
  const QDate first(year, rule.wMonth, 1);
  if (!first.isValid()) return TDateTime();
  const int firstWeekday = first.dayOfWeek() % 7;  // 0 = Sunday
  int day = 1 + (rule.wDayOfWeek - firstWeekday + 7) % 7 + (std::max<int>(rule.wDay, 1) - 1) * 7;
  while (day > first.daysInMonth()) day -= 7;
  return EncodeDateTime(year, rule.wMonth, day, rule.wHour, rule.wMinute, rule.wSecond, rule.wMilliseconds);
}

int GetBiasForDate(TDateTime x, const TTimeZoneInformation& info) {
  if (info.StandardDate.wMonth == 0 || info.DaylightDate.wMonth == 0) return -info.Bias;
  int y, m, d, h, n, s, z;
  DecodeDateTime(x, y, m, d, h, n, s, z);
  const TDateTime standardStart = GetDateTimeForBiasSystemTime(info.StandardDate, y);
  const TDateTime daylightStart = GetDateTimeForBiasSystemTime(info.DaylightDate, y);
  bool standard;
  if (info.DaylightDate.wMonth < info.StandardDate.wMonth)  // northern: daylight in mid-year
    standard = x >= standardStart || x < daylightStart;
  else  // southern: daylight over the turn of the year
    standard = x >= standardStart && x < daylightStart;
  return standard ? -info.Bias - info.StandardBias : -info.Bias - info.DaylightBias;
}

int GetBiasForDate(TDateTime x) { return GetBiasForDate(x, CurrentTimeZoneInformation()); }

// The conversions ask the zone for the offset at the instant itself: the yearly rules compare
// wall times, which a UTC value is not, and they know nothing of the zone's earlier rules.
TDateTime UTCToLocalDateTime(TDateTime x) {
  if (x.IsZero()) return x;
  return MSecsToDateTime(DateTimeToMSecs(x) + ZoneOffsetMs(x, false));
}

TDateTime LocalDateTimeToUTC(TDateTime x) { return MSecsToDateTime(DateTimeToMSecs(x) - ZoneOffsetMs(x, true)); }
