#pragma once
// Shared pieces of the Firebird client wrapper: error conversion, connection-string rules and
// the process environment the embedded engine needs.
#include <ibase.h>

#include <QString>

#include "platform/Errors.h"

namespace fb {

/// Builds Firebird's message from a status vector: every line of fb_interpret joined by "\n".
QString StatusMessage(const ISC_STATUS* status);

/// Throws EDatabaseError with Firebird's message, GDS code and SQL code.
[[noreturn]] void ThrowStatus(const ISC_STATUS* status);

/// Throws as ThrowStatus when the status vector holds an error.
inline void Check(const ISC_STATUS* status) {
  if (status[0] == 1 && status[1] != 0) ThrowStatus(status);
}

/// Raises a client-side error (no engine involved), e.g. a misuse of a statement.
[[noreturn]] void Fail(const QString& message);

/// True when a connection string names a server ("host:path"); a name beginning with "/" and a
/// name whose only colon follows a drive letter ("c:...") are local.
bool IsRemoteName(const QString& name);

/// Prepares the environment of the embedded engine once per process, before the first attach:
/// when the system lock folder cannot be written by this user (an ordinary user on a machine
/// where the server package owns /tmp/firebird), FIREBIRD_LOCK is pointed at a private folder.
/// Returns the lock folder in use (empty = the engine's default).
QString PrepareEmbeddedEnvironment();

/// Keeps SIGINT and SIGTERM from ending the process's attachments while Decline is true.
/// From its first attachment on, the client library catches those two signals itself (calling
/// the handler that was in place before it as well) and, by default, shuts every attachment of
/// the process down from a thread of its own, under the feet of whatever runs on them: the
/// program then meets "connection shutdown" (or freed handles) at any later call. While Decline
/// is true that shutdown is refused through the library's shutdown callback, so what the signal
/// means is left to the program's own handlers. The callback is registered once per process;
/// a shutdown for any other reason (the process exiting) is never refused.
void DeclineSignalShutdown(bool Decline);

/// The lock-folder choice behind PrepareEmbeddedEnvironment, for tests: the folder to use for a
/// user whose system folder `systemLockDir` is (or is not) usable; empty = keep the default.
QString ChooseLockFolder(const QString& systemLockDir, unsigned uid);

}  // namespace fb
