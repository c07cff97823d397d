/*
 * Keeps the table Users and its in-memory list in step, and hands each new user one bit of the
 * access masks. Load fills the list and gathers the bits in use, so it has to run before new users
 * are stored; otherwise GetFreeMask would start from bits that rows already hold. Changes gather
 * in the user objects behind a modified flag until a store writes them through transaction 1.
 * Deleting writes to the database at once and then drops the list entry.
 */
#include "model/config/Users.h"

#include "database/Data.h"
#include "database/Users.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "platform/Errors.h"
#include "platform/text/CodePage.h"

// --- TUser ---------------------------------------------------------------------------------

void TUser::Store(bool InTransaction) {
  // Id 0 marks a user without a row. The name check comes before a bit is taken, so a refused name
  // uses none up. An existing user whose name is unchanged is not checked again.
  const bool New = FidUser == 0;
  if ((New || FName != FStoredName) && IsReservedUserName(*FList->DB(), FName))
    throw EQIROError(SafeFormat(GetLangStr(3328), {FName}));
  if (New) {
    // The new user starts out reading with his own bit alone: this replaces any read mask set
    // before the first store.
    FMask = FList->GetFreeMask();
    SetReadAccessMask(FMask);
  }
  // The write mask is either 0 (a read-only user) or the read mask.
  if (!ReadOnly()) SetWriteAccessMask(FReadAccessMask);
  if (!FModified) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(
      1, New ? QStringLiteral("insert into Users (LastChanged,ReadAccessMask,WriteAccessMask,Name,EditCategory,"
                              "EditContField,EditNoteIcon,FullAccess,UserActive,FullName,UserMask) "
                              "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10) /*$NoCr*/")
             : QStringLiteral("update Users set LastChanged=:P0,ReadAccessMask=:P1,WriteAccessMask=:P2,Name=:P3,"
                              "EditCategory=:P4,EditContField=:P5,EditNoteIcon=:P6,FullAccess=:P7,UserActive=:P8,"
                              "FullName=:P9 where idUser=:P10 /*$NoCr*/"));
  q->Params(0).SetDateTime(FLastChanged);
  q->Params(1).SetInt64(FReadAccessMask);
  q->Params(2).SetInt64(FWriteAccessMask);
  // The login name travels as code page bytes and Load turns it back with AnsiToString; the full
  // name is bound as a string.
  q->Params(3).SetBytes(StringToAnsi(FName));
  q->Params(4).SetInteger(FEditCategory ? 1 : 0);
  q->Params(5).SetInteger(FEditContField ? 1 : 0);
  q->Params(6).SetInteger(FEditNoteIcon ? 1 : 0);
  q->Params(7).SetInteger(FFullAccess ? 1 : 0);
  q->Params(8).SetInteger(FActive);
  q->Params(9).SetString(FFullName);
  // Parameter 10 has two meanings: the new user's bit in the insert, the row's id in the update.
  // An update therefore leaves UserMask as it is.
  if (New)
    q->Params(10).SetInt64(FMask);
  else
    q->Params(10).SetInteger(FidUser);
  q->ExecQuery();
  // The database numbers the new row: the user takes that id, so that storing it again
  // updates its row instead of inserting a second user with another bit. Its bit is its own.
  if (New) {
    // Read in the writing transaction: the row is not committed yet.
    TSQLRef id = db.PrepareWriteSQL(1, QStringLiteral("select idUser from Users where UserMask=:P0 /*$NoCr*/"));
    id->Params(0).SetInt64(FMask);
    id->ExecQuery();
    if (!id->Eof()) FidUser = id->Field(0).AsInteger();
    id->Close();
  }
  FModified = false;
  FStoredName = FName;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TUserList -----------------------------------------------------------------------------

TUser* TUserList::AddNew() {
  FItems.push_back(std::make_unique<TUser>(this));
  return FItems.back().get();
}

// Unstored users all have id 0, so a search for 0 finds the one added last.
int TUserList::IndexOfUser(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidUser == ID) return i;
  return -1;
}

TUser* TUserList::FindUser(int32_t idUser) const {
  const int i = IndexOfUser(idUser);
  return i < 0 ? nullptr : Get(i);
}

TUser* TUserList::FindUser(const QString& Name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FName == Name) return Get(i);
  return nullptr;
}

TUser* TUserList::FindUserByMask(int64_t Mask) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FMask == Mask) return Get(i);
  return nullptr;
}

// Example: with bits 0, 1 and 3 used (mask 11), bit 2 is the first free one, so 4 is returned and
// the used mask becomes 15. The bit counts as used from here on, before any row holds it.
int64_t TUserList::GetFreeMask() {
  for (int bit = 0; bit < MaxUserBits; ++bit) {
    const int64_t mask = int64_t(1) << bit;
    if ((FUsedMask & mask) == 0) {
      FUsedMask |= mask;
      return mask;
    }
  }
  throw EQIROError(QStringLiteral("No free user bit: a database holds at most %1 users.").arg(MaxUserBits));
}

// User 1 and unknown ids are ignored without an error. The list entry goes after the commit, so a
// failed deletion leaves the list as it was. Pointers to the deleted user are invalid afterwards.
void TUserList::DeleteUser(int32_t ID) {
  if (ID == 1) return;
  const int i = IndexOfUser(ID);
  if (i < 0) return;
  FDB->StartTransaction(1);
  try {
    DeleteUserRows(*FDB, ID, FItems[i]->FMask);
  } catch (...) {
    FDB->RollbackTransaction(1);
    throw;
  }
  FDB->CommitTransaction(1);
  FItems.erase(FItems.begin() + i);
}

void TUserList::Load() {
  // Rebuilt from the rows below. Clear frees the former TUser objects, so pointers from before a
  // Load must not be kept.
  FUsedMask = 0;
  Clear();
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral(
      "select idUser,LastChanged,UserMask,ReadAccessMask,WriteAccessMask,Name,EditCategory,EditContField,"
      "EditNoteIcon,FullAccess,UserActive,FullName from Users /*$NoCr*/"));
  while (!q->Eof()) {
    TUser* u = AddNew();
    // Fields are set directly, not through the setters, which would replace the loaded LastChanged
    // with the current time.
    u->FidUser = q->Field(0).AsInteger();
    u->FLastChanged = q->Field(1).AsDateTime();
    u->FMask = q->Field(2).AsInt64();
    u->FReadAccessMask = q->Field(3).AsInt64();
    u->FWriteAccessMask = q->Field(4).AsInt64();
    u->FName = AnsiToString(q->Field(5).AsByteArray());
    u->FStoredName = u->FName;
    u->FEditCategory = q->Field(6).AsInteger() == 1;
    u->FEditContField = q->Field(7).AsInteger() == 1;
    u->FEditNoteIcon = q->Field(8).AsInteger() == 1;
    u->FFullAccess = q->Field(9).AsInteger() == 1;
    u->FActive = q->Field(10).AsInteger();
    u->FFullName = q->Field(11).AsString();
    u->FModified = false;
    FUsedMask |= u->FMask;
    q->Next();
  }
  q->Close();
}

// One transaction spans the whole list, which is why the users are told not to open their own.
void TUserList::Store() {
  if (FItems.empty()) return;
  FDB->StartTransaction(1);
  for (auto& u : FItems) u->Store(true);
  FDB->CommitTransaction(1);
}
