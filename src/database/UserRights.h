#pragma once
// The rights of a connected user. Each database keeps the rights of its own user (TDB::Rights),
// and the item model judges an item's read-only state and edit rights by the rights of the
// database that holds it: with two databases open under different users, the one opened last
// must not decide for the items of the other.
//
// The process-wide values below are those of the database opened last, as every successful
// TDatabase::Open sets them; they serve code that has no database at hand.
#include <cstdint>

struct TUserRights {
  /// This user's bit in the access masks.
  int64_t UserMask = 0;
  /// The masks of items this user may write; -1 (all bits) while an open is in progress.
  int64_t WriteAccessMask = 0;
  bool FullAccess = false;
  /// The user may not edit categories / field definitions / note icons.
  bool NoEditCategory = true, NoEditContField = true, NoEditNoteIcon = true;
};

extern int64_t UserMask;
extern int64_t WriteAccessMask;
extern bool FullAccess;
extern bool NoEditCategory, NoEditContField, NoEditNoteIcon;

/// Sets the process-wide values from one user's rights.
void SetGlobalUserRights(const TUserRights& Rights);
/// The process-wide values as one record.
TUserRights GlobalUserRights();
