// The task family (calendars, tasks) and the to-do family (to-do lists, to-do fields, to-dos).
// Not merged yet: these run in the run's order and do nothing.
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

/// Calendars (31), tasks (9), the task view (2) and task attachments (103).
void AutoSyncTasks(TSyncRun& Run) {}

/// To-do lists (11), to-do fields (24), to-dos (10), the to-do view (3) and to-do attachments (104).
void AutoSyncToDos(TSyncRun& Run) {}
