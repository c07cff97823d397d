#include "model/config/Users.h"

#include "database/Data.h"
#include "platform/Errors.h"
#include "platform/text/CodePage.h"

namespace {
// Per-user rows go, the Users row goes, and what the user edited last passes to the
// administrator; each statement takes the user id appended.
const char* const DelUserScript[] = {
    "delete from ContactFieldUserData where idUser=", "update Contacts set idEditor=1 where idEditor=",
    "delete from Fields where idUser=",               "update Groups set idEditor=1 where idEditor=",
    "delete from GroupUserData where idUser=",        "delete from MailAccounts where idUser=",
    "delete from MailRules where idUser=",            "update Notes set idEditor=1 where idEditor=",
    "delete from NoteUserData where idUser=",         "update NoteTabs set idEditor=1 where idEditor=",
    "delete from NoteTabUserData where idUser=",      "update NoteTrees set idEditor=1 where idEditor=",
    "delete from NoteTreeUserData where idUser=",     "delete from Params where idUser=",
    "delete from PassEntryFieldUserData where idUser=", "update PassEntries set idEditor=1 where idEditor=",
    "delete from PassEntryUserData where idUser=",    "update PassGroups set idEditor=1 where idEditor=",
    "delete from PassGroupUserData where idUser=",    "delete from PGPKeys where idUser=",
    "delete from ReminderUserData where idUser=",     "delete from SyncInfo where idUser=",
    "delete from TaskFieldUserData where idUser=",    "update Tasks set idEditor=1 where idEditor=",
    "delete from Templates where idUser=",            "delete from Threads where idUser=",
    "update ToDos set idEditor=1 where idEditor=",    "delete from ToDoUserData where idUser=",
    "update ToDoLists set idEditor=1 where idEditor=", "delete from ToDoListUserData where idUser=",
    "delete from Users where idUser=",                "delete from ViewParams where idUser=",
};

// The item tables whose masks carry user bits. The bit is cleared only where it is set: a
// toggle would hand the freed bit (and so the next user who gets it) private and read-only
// items. Masks open to everybody (-1) stay as they are.
const char* const MaskTables[] = {"Contacts", "Groups",   "Notes",       "NoteTabs",   "NoteTrees",
                                  "Tasks",    "ToDos",    "ToDoLists",   "Calendars",  "PassEntries",
                                  "PassGroups"};
}  // namespace

void DatabaseDeleteUser(TDB& DB, int32_t idUser, int64_t UserMask) {
  for (const char* line : DelUserScript) DB.ExecWriteSQL(1, QLatin1String(line) + QString::number(idUser), true);
  if (UserMask == 0) return;
  for (const char* table : MaskTables)
    for (const char* column : {"ReadAccess", "WriteAccess"})
      DB.ExecWriteSQL(1,
                      QStringLiteral("update %1 set %2=BIN_AND(%2,BIN_NOT(%3)) where %2<>-1 and BIN_AND(%2,%3)<>0")
                          .arg(QLatin1String(table), QLatin1String(column))
                          .arg(UserMask),
                      true);
}

// --- TUser ---------------------------------------------------------------------------------

void TUser::Store(bool InTransaction) {
  const bool New = FidUser == 0;
  if (New) {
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
  q->Params(3).SetBytes(StringToAnsi(FName));
  q->Params(4).SetInteger(FEditCategory ? 1 : 0);
  q->Params(5).SetInteger(FEditContField ? 1 : 0);
  q->Params(6).SetInteger(FEditNoteIcon ? 1 : 0);
  q->Params(7).SetInteger(FFullAccess ? 1 : 0);
  q->Params(8).SetInteger(FActive);
  q->Params(9).SetString(FFullName);
  if (New)
    q->Params(10).SetInt64(FMask);
  else
    q->Params(10).SetInteger(FidUser);
  q->ExecQuery();
  FModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TUserList -----------------------------------------------------------------------------

TUser* TUserList::AddNew() {
  FItems.push_back(std::make_unique<TUser>(this));
  return FItems.back().get();
}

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

void TUserList::DeleteUser(int32_t ID) {
  if (ID == 1) return;
  const int i = IndexOfUser(ID);
  if (i < 0) return;
  FDB->StartTransaction(1);
  try {
    DatabaseDeleteUser(*FDB, ID, FItems[i]->FMask);
  } catch (...) {
    FDB->RollbackTransaction(1);
    throw;
  }
  FDB->CommitTransaction(1);
  FItems.erase(FItems.begin() + i);
}

void TUserList::Load() {
  FUsedMask = 0;
  Clear();
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral(
      "select idUser,LastChanged,UserMask,ReadAccessMask,WriteAccessMask,Name,EditCategory,EditContField,"
      "EditNoteIcon,FullAccess,UserActive,FullName from Users /*$NoCr*/"));
  while (!q->Eof()) {
    TUser* u = AddNew();
    u->FidUser = q->Field(0).AsInteger();
    u->FLastChanged = q->Field(1).AsDateTime();
    u->FMask = q->Field(2).AsInt64();
    u->FReadAccessMask = q->Field(3).AsInt64();
    u->FWriteAccessMask = q->Field(4).AsInt64();
    u->FName = AnsiToString(q->Field(5).AsByteArray());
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

void TUserList::Store() {
  if (FItems.empty()) return;
  FDB->StartTransaction(1);
  for (auto& u : FItems) u->Store(true);
  FDB->CommitTransaction(1);
}
