#pragma once
// The SQL log of the database layer: TDB writes its statements to a debug log named "SQL"
// while DebugMode is on.
#include "foundation/Logs.h"

/// When DebugMode is on: opens the "SQL" log (once) and points TDB's SQL log writer at it.
/// True when the log is open afterwards; a log that cannot be made leaves the lines dropped.
bool InstallSQLLog();
/// Called by TDB::LogAdd for a line under DebugMode while no writer is installed: opens the log
/// for the first such line of the process; false (the line is dropped) once it was opened,
/// tried or closed.
bool OpenSQLLogOnFirstLine();
/// Detaches TDB's writer and closes the SQL log, which leaves its ZIP archive. Runs by itself
/// at exit when it was not called.
void CloseSQLLog();
/// The file of the open SQL log; '' when none is open.
QString SQLLogFileName();
