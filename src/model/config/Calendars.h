#pragma once
// Calendars hold the tasks of an account. A calendar is a persistent item with a 32-bit id; its
// Subject is its name and its Index the user's position. A few calendars of account 1 are
// special (birthdays, to-dos, subscriptions) and keep their type in the column that otherwise
// holds the read-only flag: account 1 stores -1 for read-only and else the type; other
// accounts store the flag as 1 or 0.
//
// As with the other item kinds, TCalendar::ReadOnly() is the calendar's own flag, while the
// item's read-only test (the flag or missing rights) stays TQIROItem::ReadOnly() and
// NetworkReadOnly().
#include <QString>
#include <cstdint>
#include <memory>

#include "foundation/TextTags.h"
#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"

enum TCalendarType : uint8_t { ctTasks = 0, ctBirthdays = 1, ctToDos = 2, ctSubscription = 3 };

class TCalendarList;

class TCalendar : public TQIROItem {
 public:
  explicit TCalendar(TQIROItemList* List);

  int32_t idCalendar() const { return static_cast<int32_t>(FidItem); }
  int32_t idAccount() const { return FidAccount; }
  /// No read-only test.
  void SetidAccount(int32_t Value);
  /// Subject, or for an unnamed special calendar its language text.
  QString Name() const;
  void SetName(const QString& Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  /// The calendar's own read-only flag (see the file comment).
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TCalendarType CalendarType() const { return FCalendarType; }
  /// Only ordinary and subscription types can be set here.
  void SetCalendarType(TCalendarType Value);
  bool Selected() const { return FSelected; }
  void SetSelected(bool Value);
  /// Default reminder of the calendar's tasks in minutes; -1 for none.
  int32_t ReminderMinutesBefore() const { return FReminderMinutesBefore; }
  void SetReminderMinutesBefore(int32_t Value);
  bool DisableReminders() const { return FDisableReminders; }
  void SetDisableReminders(bool Value);
  /// The value of the ReadOnly column as stored.
  int32_t ReadOnlyColumn() const;

  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromQuery(TSQL& SQL) override;
  /// The shared row and the user's row, each by an update and, when no row matched, an
  /// insert; links and attachments are not written here.
  void Store(bool InTransaction) override;

 protected:
  bool GetNetworkReadOnly() const override;
  QString GetFullText() const override { return Name(); }
  void BindMainRow(TSQL& SQL, bool New) override;
  void BindUserData(TSQL& SQL) override;

 private:
  friend class TCalendarList;
  /// The change step of the shared fields: before-change event, value, time, Modified.
  template <class T>
  void SetShared(T& Field, const T& Value) {
    DoBeforeChange();
    Field = Value;
    Touch();
  }

  int32_t FidAccount = 1;
  TColor FColor = clNone;
  bool FReadOnly = false;
  bool FSelected = true;
  TCalendarType FCalendarType = ctTasks;
  int32_t FReminderMinutesBefore = -1;
  bool FDisableReminders = false;
};

class TCalendarList : public TItemListOf<TCalendar> {
 public:
  explicit TCalendarList(TDB* DB);

  /// Language text 121 and a blank: the stem of new calendars' names.
  QString NewName;
  int32_t DefaultidAccount = 1;

  /// A new calendar named NewName and the number after the highest one in use, placed last.
  TCalendar* AddNew();
  /// By shown name, exact comparison, from the last to the first; -1 when absent.
  int IndexOfCalendar(const QString& AName) const;
  TCalendar* FindCalendar(const QString& AName) const;
  /// Replaces the list by the calendars of a comma list of ids.
  void Load(const QString& ID) override;
  /// Replaces the list by the calendars of one account, in the user's order; new calendars
  /// go to that account.
  void LoadAccount(int32_t idAccount);
  void Store(bool InTransaction);

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override { return std::make_unique<TCalendar>(this); }
};
