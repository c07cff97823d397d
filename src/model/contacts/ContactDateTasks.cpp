#include "model/contacts/ContactDateTasks.h"

#include "model/config/Categories.h"
#include "model/tasks/TaskSeries.h"
#include "model/tasks/Tasks.h"

namespace {
TContactTaskHooks DefaultHooks() { return {GetBirthdaysCalendar, StoreContactDateTask}; }

TContactTaskHooks& Hooks() {
  static TContactTaskHooks hooks = DefaultHooks();
  return hooks;
}
}  // namespace

void SetContactTaskHooks(TContactTaskHooks H) { Hooks() = std::move(H); }
void ResetContactTaskHooks() { Hooks() = DefaultHooks(); }

void StoreContactDateTask(const TContactDateTask& T) {
  TTaskList tasks(T.DB);
  tasks.LoadForContactField(T.idField, T.idContact);
  TTask* task = tasks.Count() > 0 ? tasks[0] : tasks.AddNew();
  if (task->TitleHTML().isEmpty()) {
    task->Category().SetidCategory(T.NewTaskCategory());
    task->SetContactField(T.idContact, T.idField);
    task->SetAllDay(true);
    task->SetidCalendar(T.BirthdaysCalendar());
  }
  task->SetStartTime(T.Start);
  if (T.SetAccess) {
    task->SetAccess(T.Access);
    task->SetStatusReadOnly(false);
  }
  task->SetEndTime(T.End);
  task->SetTitleHTML(T.TitleHTML);
  TTaskRepeatInfo& rule = task->RepeatInfo();
  // The rule starts with the task first: a first start resets the rule's day to the start's
  // (28 February for a birthday on the 29th), which the date's own day then replaces. The
  // pattern comes before the end: a daily rule without end would expand 4000 dates first.
  rule.SetStartDate(T.Start);
  rule.SetRepeatType(rtYearly1);
  rule.SetRepeatEndType(retNoEnd);
  rule.SetMonth(static_cast<uint8_t>(T.Month));
  rule.SetDay(static_cast<uint8_t>(T.Day));
  rule.Store(true);
  task->Store(true);
}
const TContactTaskHooks& ContactTaskHooks() { return Hooks(); }

TDateTime ContactDateTaskStart(TDateTime Date, TDateTime Today) {
  int y, m, d, h, mi, s, ms, ty, tm, td;
  DecodeDateTime(Date, y, m, d, h, mi, s, ms);
  DecodeDateTime(Today, ty, tm, td, h, mi, s, ms);
  const TDateTime start = EncodeDateTime(ty, m, d);
  // 29 February of a common year: the day before.
  return start.IsZero() ? EncodeDateTime(ty, m, d - 1) : start;
}
