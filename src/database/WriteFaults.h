#pragma once
// A test switch of the database layer: the n-th write statement handed out from now on (by
// any TDB, counted in the order of PrepareWriteSQL) raises a database error instead, so that a
// test can stop a long sequence of writes at every point in turn. Off unless a test turns it on.
//
//   InjectWriteFault(5);                  // the fifth write statement from now fails
//   ...run...;                            // raises EDatabaseError at that statement
//   InjectWriteFault(0);                  // off again; WriteStatementCount() counts on
//
// Beside it a count of every statement executed through a TSQL, for benchmarks that report how
// many round trips a run makes per item:
//
//   const TStatementCount before = StatementCount();
//   ...run...;
//   const TStatementCount made = StatementCount() - before;   // made.Reads, made.Writes
#include <cstdint>

/// Turns the fault on for the n-th write statement from now (0: off); restarts the count.
void InjectWriteFault(int64_t N);
/// Write statements handed out since the last InjectWriteFault.
int64_t WriteStatementCount();

/// Statements executed through any TDB since the process began: Reads counts the SELECTs
/// executed (each opens a cursor), Writes every other execution (inserts, updates, deletes,
/// procedures, scripts' statements).
struct TStatementCount {
  int64_t Reads = 0;
  int64_t Writes = 0;
  int64_t Total() const { return Reads + Writes; }
  TStatementCount operator-(const TStatementCount& Other) const {
    return {Reads - Other.Reads, Writes - Other.Writes};
  }
};
TStatementCount StatementCount();
