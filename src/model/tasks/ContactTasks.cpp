#include "model/tasks/ContactTasks.h"

#include "model/tasks/Tasks.h"

void StoreContactDateTask(const TContactDateTask& T) {
  TTaskList list(T.DB);
  list.LoadForContactField(T.idField, T.idContact);
  // The list is ordered by start: the first task is the master of the yearly series.
  TTask* task = list.Count() > 0 ? list[0] : list.AddNew();
  if (task->TitleHTML().isEmpty()) {
    task->SetidCategory(T.NewTaskCategory ? T.NewTaskCategory() : 0);
    task->SetContactField(T.idContact, T.idField);
    task->SetAllDay(true);
    if (T.BirthdaysCalendar) task->SetidCalendar(T.BirthdaysCalendar());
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
  // The rule writes the series (the master's idParent and Repeating in memory); the master's
  // own row follows.
  rule.Store(true);
  task->Store(true);
}
