#pragma once
// The rights of the user connected to one database, set when the database is opened. Items
// test their read-only state and edit rights against the rights of the database that holds
// them, so two open databases with different users never borrow each other's rights.
#include <cstdint>

class TDB;

struct TUserRights {
  int64_t UserMask = -1;
  /// The connected user's write mask; -1 while an open is in progress.
  int64_t WriteAccessMask = -1;
  bool FullAccess = true;
  bool NoEditCategory = false;
  bool NoEditContField = false;
  bool NoEditNoteIcon = false;
};

/// The rights that belong to DB (all rights until its open sets them).
TUserRights& UserRightsOf(const TDB& DB);
/// Forgets the rights kept for DB (a closed or freed database).
void ForgetUserRights(const TDB& DB);
