#pragma once
// The check of a contact's date tasks on one database, usable after any run: every live contact
// with a birthday or an anniversary has exactly one series for that date (a master and its
// occurrences, one row a year on the date's day), read by the contact's readers; no live date
// task belongs to a contact that is not live or lacks that date; a series is a date series in
// all its rows or in none.
#include <QStringList>

class TDB;

/// The breaches of the rule on a database, one readable line each ("side 2, contact 'Anna'
/// (123), birthday: 2 series"); empty when none.
QStringList DateTaskRuleViolations(TDB& DB, int Side);
/// The live rows (masters and occurrences) of date series on a database.
int DateTaskRows(TDB& DB);
