#pragma once
// A test switch of the database layer: the n-th write statement handed out from now on (by
// any TDB, counted in the order of PrepareWriteSQL) raises a database error instead, so that a
// test can stop a long sequence of writes at every point in turn. Off unless a test turns it on.
//
//   InjectWriteFault(5);                  // the fifth write statement from now fails
//   ...run...;                            // raises EDatabaseError at that statement
//   InjectWriteFault(0);                  // off again; WriteStatementCount() counts on
#include <cstdint>

/// Turns the fault on for the n-th write statement from now (0: off); restarts the count.
void InjectWriteFault(int64_t N);
/// Write statements handed out since the last InjectWriteFault.
int64_t WriteStatementCount();
