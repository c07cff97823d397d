#pragma once
// The statement lists behind TDatabase::Grant, Revoke and DeleteUser.
#include <QString>
#include <QStringList>
#include <cstdint>

class TDB;

/// One privilege phrase a line ("ALL ON ACCOUNTS", "SELECT ON USERVIEW", "EXECUTE ON PROCEDURE
/// EDITCHECK"), for "GRANT phrase TO user" and "REVOKE phrase FROM user": the ALL and SELECT
/// lines in the alphabetical order of their objects, then the EXECUTE lines.
const QStringList& GrantScript();
/// The statements that remove a user's own rows and hand his last edits to the administrator;
/// each ends in "=" and takes the user id.
const QStringList& DelUserScript();
/// The statements that clear a user's bit from the access masks of the items; each takes the
/// mask for every "%d". Masks open to everybody (-1) stay so.
const QStringList& ClearAccessScript();

/// Deletes a user in the caller's active write transaction 1: his own rows and his Users row
/// go, the items he edited last pass to the administrator, and for a non-zero mask his bit is
/// cleared from the items' read and write masks.
void DeleteUserRows(TDB& DB, int32_t idUser, int64_t UserMask);

/// Whether the engine gives Name, as a grantee, a meaning of its own, so that it cannot be a
/// user's name: PUBLIC (a grant to it is a grant to every login) and the engine's own namespace
/// (RDB$, MON$ and SEC$ names, the role RDB$ADMIN among them), in any case. SYSDBA is not among
/// them: it is user 1 of every local file, and a grant to the engine's administrator changes
/// nothing.
bool IsReservedUserName(const QString& Name);
/// The same, and also the names of the database's roles (a grant to a name that is a role's is
/// a grant to the role and to every login that holds it).
bool IsReservedUserName(TDB& DB, const QString& Name);
