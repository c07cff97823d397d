#pragma once
// Named per-user parameters of a database (the Params2 rows of the connected user).
#include <QString>

class TDB;

/// The value of a named parameter of the connected user; empty when there is none.
QString LoadParam(TDB& DB, const QString& Name);
/// Stores a named parameter; an empty value deletes it.
void StoreParam(TDB& DB, const QString& Name, const QString& Value);
