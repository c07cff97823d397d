/*
 * Holds one set of user rights in process-wide variables, written whole by SetGlobalUserRights and
 * copied out whole by GlobalUserRights, with no lock around either.
 */
#include "database/UserRights.h"

int64_t UserMask = 0;
int64_t WriteAccessMask = 0;
bool FullAccess = false;
// These start true and FullAccess false, so the restrictive values hold until rights are set.
bool NoEditCategory = true, NoEditContField = true, NoEditNoteIcon = true;

void SetGlobalUserRights(const TUserRights& Rights) {
  UserMask = Rights.UserMask;
  WriteAccessMask = Rights.WriteAccessMask;
  FullAccess = Rights.FullAccess;
  NoEditCategory = Rights.NoEditCategory;
  NoEditContField = Rights.NoEditContField;
  NoEditNoteIcon = Rights.NoEditNoteIcon;
}

TUserRights GlobalUserRights() {
  TUserRights r;
  r.UserMask = UserMask;
  r.WriteAccessMask = WriteAccessMask;
  r.FullAccess = FullAccess;
  r.NoEditCategory = NoEditCategory;
  r.NoEditContField = NoEditContField;
  r.NoEditNoteIcon = NoEditNoteIcon;
  return r;
}
