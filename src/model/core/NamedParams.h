#pragma once
// Named per-user parameters of a database, and small helpers that touch item rows.
#include <QString>
#include <QStringList>
#include <cstdint>

class TDB;

/// The value of a named parameter of the connected user; empty when there is none.
QString LoadParam(TDB& DB, const QString& Name);
/// Stores a named parameter; an empty value deletes it.
void StoreParam(TDB& DB, const QString& Name, const QString& Value);

/// Rewrites the assignee rows of a task (contact ids as decimal texts).
void StoreAssignees(TDB& DB, const QStringList& List, bool InTransaction, int64_t idTask);
/// Whether the item (for a task, its series) has a recurrence rule.
bool IsItemRepeating(TDB& DB, int64_t ID);
/// Stamps the item's row with the current time.
void SetItemLastChanged(TDB& DB, bool InTransaction, int64_t ID);
