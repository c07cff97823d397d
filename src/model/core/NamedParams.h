#pragma once
// Small helpers that touch item rows (the named parameters live in the database layer).
#include <QString>
#include <QStringList>
#include <cstdint>

#include "database/NamedParams.h"

class TDB;


/// Rewrites the assignee rows of a task (contact ids as decimal texts).
void StoreAssignees(TDB& DB, const QStringList& List, bool InTransaction, int64_t idTask);
/// Whether the item (for a task, its series) has a recurrence rule.
bool IsItemRepeating(TDB& DB, int64_t ID);
/// Stamps the item's row with the current time.
void SetItemLastChanged(TDB& DB, bool InTransaction, int64_t ID);
