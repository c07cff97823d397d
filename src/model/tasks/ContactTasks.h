#pragma once
// The tasks family's side of the contacts' date tasks: the yearly all-day task that mirrors a
// contact's date field in the birthdays calendar.
#include "model/contacts/ContactDateTasks.h"

/// Loads the task of the field and contact (the earliest of its series) or makes a new one, sets
/// it up when it is new, sets start, end, access and title, stores the yearly rule and then the
/// task, all inside the caller's open write transaction 1.
void StoreContactDateTask(const TContactDateTask& Task);
