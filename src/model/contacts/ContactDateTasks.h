#pragma once
// The yearly all-day tasks that mirror the date fields of contacts (birthdays, anniversaries)
// in the birthdays calendar. Contacts decide when a task is written, deleted and what it says;
// the tasks family loads and stores the task itself through the hooks below, which the
// program's start-up installs (InitItemModel; contacts do not link to the tasks family).
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/DateTime.h"

class TDB;
class TContact;
class TContactField;

/// One task to write: the task of (idField, idContact) when it exists, else a new one.
struct TContactDateTask {
  TDB* DB = nullptr;
  int64_t idContact = 0;
  int32_t idField = 0;
  /// This year's date (a 29 February that does not exist: the 28th) and the next day.
  TDateTime Start;
  TDateTime End;
  /// Month and day of the yearly rule (type rtYearly1, no end).
  int Month = 0;
  int Day = 0;
  /// The task's tagged title: a link to the contact, its name and the field's name.
  QString TitleHTML;
  /// A contact that is not public hands its read mask to the task (and the task becomes
  /// writable by the same users).
  bool SetAccess = false;
  uint64_t Access = 0;
  /// Only for a new task (its title is empty): its category (sets up the built-in birthday
  /// and anniversary categories when needed) and its calendar.
  std::function<int32_t()> NewTaskCategory;
  std::function<int32_t()> BirthdaysCalendar;
};

struct TContactTaskHooks {
  /// The id of the database's birthdays calendar, created when missing.
  std::function<int32_t(TDB& DB, bool InTransaction)> GetBirthdaysCalendar;
  /// Loads the task of the field and contact (or makes a new one; a task whose tagged title is
  /// empty counts as new and takes category, contact, field, all-day and calendar), sets start,
  /// end, access and title, stores the yearly rule and then the task, inside the open write
  /// transaction 1.
  std::function<void(const TContactDateTask& Task)> StoreDateTask;
};

/// Replaces the hooks (empty hooks: date tasks are only ever deleted); tests use this to watch
/// what would be written.
void SetContactTaskHooks(TContactTaskHooks Hooks);
const TContactTaskHooks& ContactTaskHooks();

/// The task's start: the date's month and day in the year of Today (the day before when that
/// date does not exist).
TDateTime ContactDateTaskStart(TDateTime Date, TDateTime Today);
/// Fields 15 and 60 keep their tasks in the built-in categories 8 and 9: creates the category
/// when the field names one that is missing, then stores the definition when it changed.
void PrepareDateFieldCategory(TDB& DB, TContactField& Field);
