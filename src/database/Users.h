#pragma once
// The statement lists behind TDatabase::Grant, Revoke and DeleteUser.
#include <QStringList>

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
