#pragma once
// Two whole databases compared as a user sees them: every row of every table a run
// synchronizes, read straight from the tables (one statement a table), without the ids each
// database gives its own rows, with references to other rows mapped through the run's pair
// lists, user ids read as user names and access masks as the names of their users. Each
// table is compared as a multiset of such rows, so a row doubled on one side, a series with
// occurrences of its own, a lost reminder or tab, a link to the wrong partner all show.
//
//   const WholeState::TResult r = WholeState::Compare(db1, db2);
//   EXPECT_TRUE(r.Equal()) << r.Differences.toStdString() << steps;
//   std::printf("%s\n", qPrintable(r.Summary()));
//
// First and Second are the run's databases in either order (the pair lists answer both).
// The tables come from the database's own list of tables, so a new table joins by itself; the
// knowledge of its columns (which is its own id, which refers to what) is in one table in
// WholeState.cpp, and a column named like an id that has no entry there fails the check.
//
// Only databases without a data password are compared: with one, most text columns hold each
// database's own cipher text (another key stream a side), which says nothing about what the
// program reads; the cipher's round trip through a run is the crypto tests' business.
#include <QString>
#include <QStringList>
#include <cstdint>

class TDB;

namespace WholeState {

struct TResult {
  int Tables = 0;       // tables compared
  int64_t Rows = 0;     // rows of the first database compared
  QString Differences;  // empty when equal: per table the rows only one side holds
  QStringList DifferingTables;

  bool Equal() const { return Differences.isEmpty(); }
  /// "whole state: 41 tables, 5230 rows equal" (or "... differ").
  QString Summary() const;
};

/// LeftOut: columns ("TABLE.COLUMN") the caller knows to differ, for a reason it states where
/// it calls.
TResult Compare(TDB& First, TDB& Second, const QStringList& LeftOut = {});

}  // namespace WholeState
