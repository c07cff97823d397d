#pragma once
// The recurrence rule of a task or a to-do: a pattern, its start, how it ends, and the
// occurrence dates expanded from it. The rule is one row of RepeatInfo keyed by the item's id;
// the expanded dates are never stored, they are recomputed from the fields on every change.
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/DateTime.h"

class TBaseTask;

/// Stored ordinals.
enum TRepeatType : uint8_t {
  rtDaily = 0,
  rtWeekly = 1,
  rtMonthly1 = 2,  // a day of the month
  rtMonthly2 = 3,  // the n-th weekday of the month
  rtYearly1 = 4,   // a date of a month
  rtYearly2 = 5,   // the n-th weekday of a month
  rtWorkDays = 6,  // Monday to Friday
};

/// Stored ordinals.
enum TRepeatEndType : uint8_t { retOccurrence = 0, retDate = 1, retNoEnd = 2 };

/// Most dates one rule expands to.
constexpr int MaxRepeatDates = 4000;

class TRepeatInfo {
 public:
  /// A rule of Parent (not owned; may be null for a free-standing rule).
  explicit TRepeatInfo(TBaseTask* Parent);
  virtual ~TRepeatInfo();
  TRepeatInfo(const TRepeatInfo&) = delete;
  TRepeatInfo& operator=(const TRepeatInfo&) = delete;

  TBaseTask* Parent() const { return FParent; }

  /// Pattern bytes from StartDate: interval 1, its day, weekday, week of month and month;
  /// no regeneration. Pattern, end type, count and end date stay.
  void Reset();
  /// Copies every stored value of another rule; the parent stays.
  void Assign(const TRepeatInfo& RepeatInfo);
  /// The expanded date at Index; 0 outside the list.
  TDateTime GetDate(int Index) const;
  int DateCount() const { return static_cast<int>(FDates.size()); }
  const std::vector<TDateTime>& Dates() const { return FDates; }

  /// 0 means that no rule row exists.
  TDateTime StartDate() const { return FStartDate; }
  void SetStartDate(TDateTime Value);
  TRepeatType RepeatType() const { return FRepeatType; }
  void SetRepeatType(TRepeatType Value);
  TRepeatEndType RepeatEndType() const { return FRepeatEndType; }
  void SetRepeatEndType(TRepeatEndType Value);
  int32_t OccurCount() const { return FOccurCount; }
  void SetOccurCount(int32_t Value);
  TDateTime EndDate() const { return FEndDate; }
  void SetEndDate(TDateTime Value);
  uint8_t Number() const { return FNumber; }
  void SetNumber(uint8_t Value);
  uint8_t Day() const { return FDay; }
  void SetDay(uint8_t Value);
  /// Bit 0 Monday .. bit 6 Sunday.
  uint8_t WeekMask() const { return FWeekMask; }
  void SetWeekMask(uint8_t Value);
  /// 1 to 5; 5 is the last such weekday of the month.
  uint8_t WeekNumber() const { return FWeekNumber; }
  void SetWeekNumber(uint8_t Value);
  /// 1 (Monday) to 7 (Sunday).
  uint8_t WeekDay() const { return FWeekDay; }
  void SetWeekDay(uint8_t Value);
  uint8_t Month() const { return FMonth; }
  void SetMonth(uint8_t Value);
  int32_t Regenerate() const { return FRegenerate; }
  void SetRegenerate(int32_t Value) { FRegenerate = Value; }

  /// Removes the rule row (own transaction unless InTransaction); StartDate becomes 0.
  virtual void Delete(bool InTransaction);
  /// Reads the rule row of the parent; without one only StartDate becomes 0.
  virtual void Load();
  /// StoreInfo in a transaction of its own unless InTransaction.
  virtual void Store(bool InTransaction);
  /// Writes the rule row in the caller's write transaction 1; a rule without start date first
  /// takes the parent's start (or end) time.
  void StoreInfo();

  /// The rule as a sentence of the language texts.
  QString ToString() const;

  /// The 32-byte record; reading recomputes the dates.
  void StoreToStream(QIODevice& Stream) const;
  void LoadFromStream(QIODevice& Stream);

  /// The WeekNumber-th WeekDay of a month (5: the fifth when there is one, else the last);
  /// 0 for an impossible month.
  static int32_t EncodeDateMonthWeek(int Year, int Month, int WeekNumber, int WeekDay);

 protected:
  /// The first occurrence on or after Day.
  virtual int32_t GetFirstDate(int32_t Day) const;
  /// The occurrence after Day, Day being an occurrence.
  int32_t GetNextDate(int32_t Day) const;
  void CalculateDates();
  /// The parent's LastChanged := now (marks it modified).
  void TouchParent();

  TBaseTask* FParent;
  TDateTime FStartDate;
  TRepeatType FRepeatType = rtDaily;
  TRepeatEndType FRepeatEndType = retOccurrence;
  int32_t FOccurCount = 10;
  TDateTime FEndDate;
  uint8_t FNumber = 1;
  uint8_t FDay = 0;
  uint8_t FWeekMask = 0;
  uint8_t FWeekNumber = 0;
  uint8_t FWeekDay = 0;
  uint8_t FMonth = 0;
  int32_t FRegenerate = 0;
  std::vector<TDateTime> FDates;

 private:
  int32_t FirstDateOfPattern(int32_t Day) const;
};

/// The rule of a to-do: a rule that regenerates from the completion date starts on the day it
/// is given.
class TToDoRepeatInfo : public TRepeatInfo {
 public:
  using TRepeatInfo::TRepeatInfo;
  /// Moves the start to a day and recomputes the dates, leaving the weekdays and the parent
  /// as they are (the rule of a next occurrence).
  void MoveStartDate(TDateTime Value) {
    FStartDate = TDateTime(static_cast<double>(static_cast<int64_t>(Value.Value)));
    CalculateDates();
  }

 protected:
  int32_t GetFirstDate(int32_t Day) const override;
};
