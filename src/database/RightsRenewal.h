#pragma once
// The administrator's closing step for the users' rights, and the revoke of every right a
// grantee holds.
#include <QString>
#include <QStringList>

class TDB;
class TDatabase;

/// Run at every open by the administrator. Databases made before the current rules on users'
/// rights get them once (the procedures and triggers of the new-database script that keep
/// rows with their users, refuse switched-off users and guard the database's identity, and
/// their grants). The editor checks of the rows beside the items and of each user's own rows
/// are made anew, with their grants, whenever their stored text differs from the current
/// one. Then write rights on DBPARAMS held by anybody but the administrators are cut
/// back to reading, and the grants of logins that are no users go. Each statement may fail
/// (an administrator who is no engine administrator on a server cannot revoke others' grants)
/// without keeping the database from opening.
void RenewRights(TDatabase& DB);

/// Makes anew, with the grants the new-database script gives them, those of Objects
/// ("PROCEDURE NAME", "TRIGGER NAME") whose stored text differs from the script's or that are
/// missing: one read of the catalogue when all are current. NoShowError as for
/// TDB::ExecSQLStrings.
void RenewStaleObjects(TDB& DB, const QStringList& Objects, bool NoShowError = true);

/// Revokes every right that the user Grantee holds on an object of the database, one
/// statement an object, each in a transaction of its own; a revoke that fails is skipped.
/// (A revoke on all objects at once makes the engine open its security database, which an
/// ordinary user of a local file cannot read.) Grantee is a name, written as a quoted
/// identifier; PUBLIC is the keyword.
void RevokeEveryRight(TDB& DB, const QString& Grantee);
