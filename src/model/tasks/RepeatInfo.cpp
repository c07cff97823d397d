/*
 * Expands a recurrence rule into its occurrence dates and carries the rule between its fields, its
 * RepeatInfo row, a byte stream and a readable sentence. Setters, copying and loading an existing
 * row or record lead to CalculateDates, which takes the first date from GetFirstDate, steps on
 * with GetNextDate and fills FDates. That step also writes back: it can move the start to the
 * first occurrence and derives the end date or the count. The setters therefore work on values the
 * previous call may have adjusted, and bulk copies assign the fields directly and expand once at
 * the end.
 */
#include "model/tasks/RepeatInfo.h"

#include <algorithm>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "model/core/StreamStrings.h"
#include "model/tasks/BaseTask.h"
#include "model/tasks/TaskDates.h"

using namespace TaskDates;

namespace {
// The column order is the Field index order in Load.
const QString LoadSQL = QStringLiteral(
    "select StartDate,RepeatType,RepeatEndType,OccurCount,EndDate,Number,NDay,WeekMask,WeekNumber,NWeekDay,NMonth,"
    "Regenerate from RepeatInfo where idTask=:P0");
// The parameters stand in the same order as in StoreNewSQL, idTask last, so that one binding in
// StoreInfo serves both statements.
const QString StoreUpdSQL = QStringLiteral(
    "update RepeatInfo set StartDate=:P0,RepeatType=:P1,RepeatEndType=:P2,OccurCount=:P3,EndDate=:P4,Number=:P5,"
    "NDay=:P6,WeekMask=:P7,WeekNumber=:P8,NWeekDay=:P9,NMonth=:P10,Regenerate=:P11 where idTask=:P12");
const QString StoreNewSQL = QStringLiteral(
    "insert into RepeatInfo (StartDate,RepeatType,RepeatEndType,OccurCount,EndDate,Number,NDay,WeekMask,WeekNumber,"
    "NWeekDay,NMonth,Regenerate,idTask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12)");

// Months of the horizon: a rule looks at most 130 years past its first date and 20 years
// past today.
constexpr int RuleHorizonMonths = 1560;
constexpr int TodayHorizonMonths = 240;

// Result is written only on success.
bool TryEncodeDateMonthWeek(int Year, int Month, int WeekNumber, int WeekDay, int32_t& Result) {
  // Out of these ranges the sum below lands outside the month: such a date is not one of the
  // pattern, and a rule read back from it would start somewhere else on every reading.
  if (WeekNumber < 1 || WeekNumber > 5 || WeekDay < 1 || WeekDay > 7) return false;
  int32_t first;
  if (!TryEncodeDate(Year, Month, 1, first)) return false;
  const int w = DayOfTheWeek(first);
  // With the first on a Thursday (w = 4), the second Tuesday gives first + 7 + 2 - 4, the 6th.
  // Tuesday comes before Thursday in the week, so the next line adds 7: the 13th.
  int32_t r = first + (WeekNumber - 1) * 7 + WeekDay - w;
  if (WeekDay < w) r += 7;
  const QDate d = ToQDate(r);
  // One week back is enough, as the fourth such weekday falls on the 28th at the latest.
  if (d.year() != Year || d.month() != Month) r -= 7;  // no fifth such weekday: the last one
  Result = r;
  return true;
}
}  // namespace

// During construction the virtual GetFirstDate is the base version, also for a to-do's rule; Reset
// has set FRegenerate to 0 by then, so both versions would agree.
TRepeatInfo::TRepeatInfo(TBaseTask* Parent) : FParent(Parent) { Reset(); }

TRepeatInfo::~TRepeatInfo() = default;

// For a start on Wednesday the 17th: day 17, mask 1 << 2 = 4, week number 16 / 7 + 1 = 3, weekday
// 3.
void TRepeatInfo::Reset() {
  const int32_t start = DayOf(FStartDate);
  const QDate d = ToQDate(start);
  const int wd = DayOfTheWeek(start);
  FNumber = 1;
  FDay = static_cast<uint8_t>(d.day());
  FWeekMask = static_cast<uint8_t>(1u << (wd - 1));
  // Days 1 to 7 give 1, and days 29 to 31 give 5, which the expansion reads as the last such
  // weekday.
  FWeekNumber = static_cast<uint8_t>((FDay - 1) / 7 + 1);
  FWeekDay = static_cast<uint8_t>(wd);
  FMonth = static_cast<uint8_t>(d.month());
  FRegenerate = 0;
  CalculateDates();
}

// Direct assignment keeps the values together: through the setters, a count or an end date would
// switch the end type and each step would recompute the others.
void TRepeatInfo::Assign(const TRepeatInfo& RepeatInfo) {
  FStartDate = RepeatInfo.FStartDate;
  FRepeatType = RepeatInfo.FRepeatType;
  FOccurCount = RepeatInfo.FOccurCount;
  FEndDate = RepeatInfo.FEndDate;
  FRepeatEndType = RepeatInfo.FRepeatEndType;
  FNumber = RepeatInfo.FNumber;
  FDay = RepeatInfo.FDay;
  FWeekMask = RepeatInfo.FWeekMask;
  FWeekNumber = RepeatInfo.FWeekNumber;
  FWeekDay = RepeatInfo.FWeekDay;
  FMonth = RepeatInfo.FMonth;
  FRegenerate = RepeatInfo.FRegenerate;
  CalculateDates();
}

TDateTime TRepeatInfo::GetDate(int Index) const {
  if (Index < 0 || Index >= DateCount()) return TDateTime();
  return FDates[static_cast<size_t>(Index)];
}

void TRepeatInfo::TouchParent() {
  if (FParent) FParent->SetLastChanged(Now());
}

// --- setters -------------------------------------------------------------------------------

void TRepeatInfo::SetStartDate(TDateTime Value) {
  // The time of day is dropped before the comparison, since a rule knows whole days only.
  const TDateTime v = DateOf(Value);
  if (v == FStartDate) return;
  // A first start has no earlier weekday to shift from, so the whole pattern is taken from the new
  // date.
  if (FStartDate.IsZero()) {
    FStartDate = v;
    Reset();
    return;
  }
  // The weekdays move with the start: a rule on Monday and Wednesday moved by one day runs on
  // Tuesday and Thursday.
  int k = (DayOf(v) - DayOf(FStartDate)) % 7;
  // The C++ remainder is negative for a move to an earlier date; one day back becomes six days
  // forward, the same weekday shift.
  if (k < 0) k += 7;
  FStartDate = v;
  const unsigned m = FWeekMask & 0x7Fu;
  // A rotation within seven bits: Monday and Wednesday (5) with k = 1 give 10, Tuesday and
  // Thursday. Sunday (64) shifts out at the top and returns as 64 >> 6 = 1, Monday.
  SetWeekMask(static_cast<uint8_t>(((m << k) | (m >> (7 - k))) & 0x7Fu));
  // Still needed when the mask stays equal and its setter returns early, as after a move by whole
  // weeks.
  CalculateDates();
  TouchParent();
}

// Reset discards the interval, days and month of the former pattern, so set the type before those
// values.
void TRepeatInfo::SetRepeatType(TRepeatType Value) {
  if (Value == FRepeatType) return;
  FRepeatType = Value;
  Reset();
}

// Each setter recomputes at once, and that may move the start. With a weekly rule starting on a
// Wednesday, a mask of Friday alone moves the start to that Friday; setting Wednesday again then
// lands on the following week's Wednesday.
#define QIRO_RULE_SETTER(Name, Type, Field) \
  void TRepeatInfo::Set##Name(Type Value) { \
    if (Value == Field) return;             \
    Field = Value;                          \
    CalculateDates();                       \
    TouchParent();                          \
  }
// The count and end date derived under the former end type are the starting values of the new one.
QIRO_RULE_SETTER(RepeatEndType, TRepeatEndType, FRepeatEndType)
QIRO_RULE_SETTER(Number, uint8_t, FNumber)
QIRO_RULE_SETTER(Day, uint8_t, FDay)
QIRO_RULE_SETTER(WeekMask, uint8_t, FWeekMask)
QIRO_RULE_SETTER(WeekNumber, uint8_t, FWeekNumber)
QIRO_RULE_SETTER(WeekDay, uint8_t, FWeekDay)
QIRO_RULE_SETTER(Month, uint8_t, FMonth)
#undef QIRO_RULE_SETTER

void TRepeatInfo::SetOccurCount(int32_t Value) {
  if (Value == FOccurCount) return;
  FOccurCount = Value;
  // Giving a count makes the count the end of the rule; the end date is then derived from it.
  FRepeatEndType = retOccurrence;
  CalculateDates();
  TouchParent();
}

void TRepeatInfo::SetEndDate(TDateTime Value) {
  const TDateTime v = DateOf(Value);
  if (v == FEndDate) return;
  FEndDate = v;
  // An end before the start does not survive the next call, which replaces it by the start plus
  // nine days.
  FRepeatEndType = retDate;
  CalculateDates();
  TouchParent();
}

// --- expansion -----------------------------------------------------------------------------

int32_t TRepeatInfo::EncodeDateMonthWeek(int Year, int Month, int WeekNumber, int WeekDay) {
  // 0 is returned for a week number or weekday out of range as well.
  int32_t r = 0;
  return TryEncodeDateMonthWeek(Year, Month, WeekNumber, WeekDay, r) ? r : 0;
}

int32_t TRepeatInfo::GetFirstDate(int32_t Day) const { return FirstDateOfPattern(Day); }

// GetNextDate calls this override too, so the later dates of a regenerating rule are not matched
// against the pattern either.
int32_t TToDoRepeatInfo::GetFirstDate(int32_t Day) const {
  if (FRegenerate > 0) return Day;
  return TRepeatInfo::GetFirstDate(Day);
}

// Where the pattern names no possible day, D itself comes back, so a caller cannot tell that from
// a match.
int32_t TRepeatInfo::FirstDateOfPattern(int32_t D) const {
  int32_t r = D;
  switch (FRepeatType) {
    case rtDaily:
      return D;
    case rtWeekly:
      // Seven days cover every weekday, so D is returned below only for a mask without any of the
      // seven bits.
      for (int i = 0; i < 7; ++i)
        if (FWeekMask & (1u << (DayOfTheWeek(D + i) - 1))) return D + i;
      return D;
    case rtWorkDays:
      for (int i = 0; i < 7; ++i)
        if (DayOfTheWeek(D + i) <= 5) return D + i;
      return D;
    case rtMonthly1: {
      int32_t m = D;
      // Once the day has passed, the search goes on by the rule's interval: day 15 with an
      // interval of 2, asked from 20 March, gives 15 May.
      if (ToQDate(m).day() > FDay) m = IncMonth(m, FNumber);
      const QDate q = ToQDate(m);
      // The clamp applies to the month found, not to FDay: day 31 gives 28 February and then 31
      // March again.
      if (!TryEncodeDate(q.year(), q.month(), std::min<int>(FDay, q.daysInMonth()), r)) return D;
      return r;
    }
    case rtMonthly2: {
      const QDate q = ToQDate(D);
      if (!TryEncodeDateMonthWeek(q.year(), q.month(), FWeekNumber, FWeekDay, r)) return D;
      // This month's weekday has already passed; the next month's cannot lie before D.
      if (r < D) {
        const QDate n = q.addMonths(1);
        if (!TryEncodeDateMonthWeek(n.year(), n.month(), FWeekNumber, FWeekDay, r)) return D;
      }
      return r;
    }
    case rtYearly1: {
      const int y = ToQDate(D).year();
      // A day of 29 February falls on the 28th in a common year and on the 29th again in a leap
      // year.
      auto clamped = [this](int year, int32_t& out) {
        if (FMonth < 1 || FMonth > 12) return false;
        return TryEncodeDate(year, FMonth, std::min<int>(FDay, DaysInMonth(year, FMonth)), out);
      };
      if (!clamped(y, r)) return D;
      if (r < D && !clamped(y + 1, r)) return D;
      return r;
    }
    case rtYearly2: {
      const int y = ToQDate(D).year();
      if (!TryEncodeDateMonthWeek(y, FMonth, FWeekNumber, FWeekDay, r)) return D;
      if (r < D && !TryEncodeDateMonthWeek(y + 1, FMonth, FWeekNumber, FWeekDay, r)) return D;
      return r;
    }
  }
  return D;
}

int32_t TRepeatInfo::GetNextDate(int32_t D) const {
  switch (FRepeatType) {
    case rtDaily:
      return D + FNumber;
    case rtWeekly:
    case rtWorkDays: {
      // With Monday and Wednesday every 2 weeks, Wednesday finds the Monday 5 days on and then
      // adds 7. A single weekday finds itself 7 days on, hence the comparison includes equality.
      int32_t e = GetFirstDate(D + 1);
      // Past Sunday into a new week: skip the weeks of the interval.
      if (DayOfTheWeek(e) <= DayOfTheWeek(D)) e += (FNumber - 1) * 7;
      return e;
    }
    case rtMonthly1:
      return GetFirstDate(IncMonth(D, FNumber));
    case rtMonthly2: {
      const QDate q = ToQDate(D);
      // The search starts on the first of the month because the weekday may come earlier than
      // before: after 14 January, a second Tuesday on 11 February would be passed over if searched
      // from the 14th.
      return GetFirstDate(IncMonth(FromQDate(QDate(q.year(), q.month(), 1)), FNumber));
    }
    case rtYearly1:
    case rtYearly2:
      // Going 31 days back catches a date that falls earlier next year. The second Tuesday of
      // January is the 14th in 2025 and the 13th in 2026; a search from 14 January 2026 would skip
      // to 2027.
      return GetFirstDate(IncMonth(D, FNumber * 12) - 31);
  }
  // A stored type outside the enumeration runs daily.
  return D + 1;
}

void TRepeatInfo::CalculateDates() {
  FDates.clear();
  // An unset start expands from day 1, but the write-back below leaves it at 0, the sign that no
  // rule exists.
  const int32_t first = GetFirstDate(FStartDate.Value > 1.0 ? DayOf(FStartDate) : 1);
  int limit = MaxRepeatDates;
  // The horizon moves with the current day, so an endless rule can expand to more dates later, and
  // a rule starting beyond it has none.
  double horizon = std::min(IncMonth(first, RuleHorizonMonths), IncMonth(DayOf(Now()), TodayHorizonMonths));
  if (FRepeatEndType == retOccurrence && FOccurCount < 0) FOccurCount = 0;
  // Start plus nine makes ten days, both ends included.
  if (FRepeatEndType == retDate && FEndDate < FStartDate) FEndDate = FStartDate + 9;
  if (FRepeatEndType == retOccurrence)
    limit = std::min(FOccurCount, MaxRepeatDates);
  else if (FRepeatEndType == retDate)
    horizon = std::min(horizon, FEndDate.Value);
  // An n-th weekday rule whose week number or weekday lies outside its range names no day of
  // any month: it has no occurrence. GetFirstDate's fallback to the date it was given would
  // otherwise repeat it on the first of every month.
  const bool nthWeekday = FRepeatType == rtMonthly2 || FRepeatType == rtYearly2;
  const bool matchesNoDay = nthWeekday && (FWeekNumber < 1 || FWeekNumber > 5 || FWeekDay < 1 || FWeekDay > 7);
  if (first != 0 && limit != 0 && first < horizon && !matchesNoDay) {
    FDates.reserve(static_cast<size_t>(limit));
    int32_t d = first;
    do {
      FDates.emplace_back(static_cast<double>(d));
      d = GetNextDate(d);
    } while (static_cast<int>(FDates.size()) < limit && d <= horizon);
  }
  // The start becomes the first occurrence: a weekly rule on Fridays given a Wednesday starts two
  // days later.
  if (!FDates.empty() && FStartDate.Value > 0) FStartDate = FDates.front();
  // Whichever value does not end the rule is derived: ten daily dates from day s give the end s +
  // 9, and that end date gives the count 10.
  if (FRepeatEndType != retDate) FEndDate = FDates.empty() ? FStartDate : FDates.back();
  if (FRepeatEndType != retOccurrence) FOccurCount = static_cast<int32_t>(FDates.size());
}

// --- database ------------------------------------------------------------------------------

void TRepeatInfo::Load() {
  TSQLRef q = FParent->DB().PrepareReadSQL(LoadSQL);
  q->Params(0).SetInt64(FParent->idItem());
  q->ExecQuery();
  // A zero start tells the caller that there is no row; LoadToExceptions tests for the same sign
  // before it loads.
  if (q->Eof()) {
    q->Close();
    FStartDate = TDateTime();
    return;
  }
  FStartDate = q->Field(0).AsDateTime();
  FRepeatType = static_cast<TRepeatType>(q->Field(1).AsInteger());
  FRepeatEndType = static_cast<TRepeatEndType>(q->Field(2).AsInteger());
  FOccurCount = q->Field(3).AsInteger();
  FEndDate = q->Field(4).AsDateTime();
  // Checked as an int, before narrowing: -1 cast to a byte would be an interval of 255.
  const int number = q->Field(5).AsInteger();
  FNumber = static_cast<uint8_t>(number < 1 ? 1 : number);
  FDay = static_cast<uint8_t>(q->Field(6).AsInteger());
  FWeekMask = static_cast<uint8_t>(q->Field(7).AsInteger());
  FWeekNumber = static_cast<uint8_t>(q->Field(8).AsInteger());
  FWeekDay = static_cast<uint8_t>(q->Field(9).AsInteger());
  FMonth = static_cast<uint8_t>(q->Field(10).AsInteger());
  FRegenerate = q->Field(11).AsInteger();
  q->Close();
  CalculateDates();
}

void TRepeatInfo::StoreInfo() {
  // Needs a parent. Setting a start on a rule without one also resets the pattern bytes to that
  // day.
  if (FStartDate.IsZero())
    SetStartDate(!FParent->StartTime().IsZero() ? FParent->StartTime() : FParent->EndTime());
  TDB& db = FParent->DB();
  auto bind = [this](TSQL& q) {
    q.Params(0).SetDateTime(FStartDate);
    q.Params(1).SetInteger(FRepeatType);
    q.Params(2).SetInteger(FRepeatEndType);
    q.Params(3).SetInteger(FOccurCount);
    q.Params(4).SetDateTime(FEndDate);
    q.Params(5).SetInteger(FNumber);
    q.Params(6).SetInteger(FDay);
    q.Params(7).SetInteger(FWeekMask);
    q.Params(8).SetInteger(FWeekNumber);
    q.Params(9).SetInteger(FWeekDay);
    q.Params(10).SetInteger(FMonth);
    q.Params(11).SetInteger(FRegenerate);
    q.Params(12).SetInt64(FParent->idItem());
    q.ExecQuery();
  };
  // Update first and insert only when no row was hit, which keeps one row per item without a
  // separate lookup.
  TSQLRef q = db.PrepareWriteSQL(1, StoreUpdSQL);
  bind(*q);
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, StoreNewSQL);
    bind(*q);
  }
}

void TRepeatInfo::Store(bool InTransaction) {
  TDB& db = FParent->DB();
  if (!InTransaction) db.StartTransaction(1);
  StoreInfo();
  if (!InTransaction) db.CommitTransaction(1);
}

void TRepeatInfo::Delete(bool InTransaction) {
  // An item without an id has no row to look for.
  if (FParent && FParent->idItem() != 0) {
    TDB& db = FParent->DB();
    // -1 is the result for no row; then no transaction is opened and the parent is not marked
    // changed.
    if (db.ReadFieldAsInt64(QStringLiteral("select idTask from RepeatInfo where idTask=:P0"), FParent->idItem()) != -1) {
      if (!InTransaction) db.StartTransaction(1);
      db.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), FParent->idItem(), true);
      if (!InTransaction) db.CommitTransaction(1);
      TouchParent();
    }
  }
  FStartDate = TDateTime();
}

// --- text and streams ----------------------------------------------------------------------

QString TRepeatInfo::ToString() const {
  // Numbers out of range give an empty name, as the month and weekday bytes are loaded unchecked.
  const auto monthName = [](int m) {
    return m >= 1 && m <= 12 ? FormatSettings.LongMonthNames.value(m - 1) : QString();
  };
  // LongDayNames starts on Sunday.
  const auto dayName = [](int wd) { return wd >= 1 && wd <= 7 ? FormatSettings.LongDayNames.value(wd % 7) : QString(); };
  // A regenerating rule is told by its interval and unit alone, without pattern days or end.
  if (FRegenerate > 0)
    return SafeFormat(GetLangStr(918), {QString::number(FRegenerate) + u' ' + GetLangSubStr(911, FRepeatType)});
  QString head;
  switch (FRepeatType) {
    case rtYearly1:
      head = monthName(FMonth) + u' ' + QString::number(FDay);
      break;
    case rtYearly2:
      head = GetLangSubStr(1814, FWeekNumber - 1) + u' ' + dayName(FWeekDay) + u' ' +
             SafeFormat(GetLangStr(915), {monthName(FMonth)});
      break;
    case rtWorkDays:
      // The same list as the units below, at the ordinal of rtWorkDays, but without an interval in
      // front.
      head = GetLangSubStr(911, 6);
      break;
    default:
      head = QString::number(FNumber) + u' ' + GetLangSubStr(911, FRepeatType);
  }
  QString result = SafeFormat(GetLangStr(910), {head});
  QString detail;
  if (FRepeatType == rtWeekly) {
    QStringList days;
    // This list starts on Monday like the mask bits, unlike LongDayNames.
    for (int i = 0; i < 7; ++i)
      if (FWeekMask & (1u << i)) days << GetLangSubStr(912, i);
    detail = days.join(QStringLiteral(", "));
  } else if (FRepeatType == rtMonthly1) {
    detail = SafeFormat(GetLangStr(914), {static_cast<int>(FDay)});
  } else if (FRepeatType == rtMonthly2) {
    detail = GetLangSubStr(1814, FWeekNumber - 1) + u' ' + dayName(FWeekDay);
  }
  if (!detail.isEmpty()) result += u' ' + SafeFormat(GetLangStr(913), {detail});
  result += QStringLiteral(". ");
  if (FRepeatEndType == retNoEnd)
    result += GetLangStr(917);
  else
    result += SafeFormat(GetLangStr(916), {FormatDateTime(FormatSettings.ShortDateFormat, FStartDate),
                                           FormatDateTime(FormatSettings.ShortDateFormat, FEndDate)});
  return result;
}

// Eight bytes, two 32-bit integers and two date-times make the 32 bytes; LoadFromStream must read
// them in exactly this order.
void TRepeatInfo::StoreToStream(QIODevice& Stream) const {
  WriteUInt8(Stream, FRepeatType);
  WriteUInt8(Stream, FRepeatEndType);
  WriteInt32(Stream, FOccurCount);
  WriteDateTime(Stream, FEndDate);
  WriteUInt8(Stream, FNumber);
  WriteUInt8(Stream, FDay);
  WriteUInt8(Stream, FWeekMask);
  WriteUInt8(Stream, FWeekNumber);
  WriteUInt8(Stream, FWeekDay);
  WriteUInt8(Stream, FMonth);
  WriteInt32(Stream, FRegenerate);
  WriteDateTime(Stream, FStartDate);
}

void TRepeatInfo::LoadFromStream(QIODevice& Stream) {
  FRepeatType = static_cast<TRepeatType>(ReadUInt8(Stream));
  FRepeatEndType = static_cast<TRepeatEndType>(ReadUInt8(Stream));
  FOccurCount = ReadInt32(Stream);
  FEndDate = ReadDateTime(Stream);
  // As the stored-row reader: an interval below 1 is 1 (0 would repeat one date).
  FNumber = std::max<uint8_t>(ReadUInt8(Stream), 1);
  FDay = ReadUInt8(Stream);
  FWeekMask = ReadUInt8(Stream);
  FWeekNumber = ReadUInt8(Stream);
  FWeekDay = ReadUInt8(Stream);
  FMonth = ReadUInt8(Stream);
  FRegenerate = ReadInt32(Stream);
  FStartDate = ReadDateTime(Stream);
  // Only now is the rule complete, as the start comes last in the record; an earlier expansion
  // would overwrite the count or end date just read.
  CalculateDates();
}
