/*
 * Loads accounts with their collapsed state and position, and writes back only what changed. Three
 * flags steer the writing: a new name marks the shared row, a new collapsed state the user's row,
 * a new position the IndexView row. The list's Store covers the first two and StoreIndex the
 * third, so a caller that changed all of them needs both. Each write tries an update first and
 * inserts when no row matched.
 */
#include "model/config/Accounts.h"

#include "database/Data.h"
#include "foundation/LangStr.h"

// --- TAccount ------------------------------------------------------------------------------

QString TAccount::Name() const {
  // SetName still changes the stored name of account 1, but only StoredName shows it.
  if (FidAccount != 1) return FName;
  switch (FList->ItemType()) {
    case itNote:
      return GetLangStr(492);
    case itContact:
      return GetLangStr(237);
    case itToDo:
      return GetLangStr(3954);
    default:
      return GetLangStr(3950);
  }
}

void TAccount::SetName(const QString& Value) {
  if (Value == FName) return;
  FName = Value;
  FLastChanged = Now();
  FModified = true;
}

// A new position leaves LastChanged and FModified alone, so Store skips it and StoreIndex has to
// write it.
void TAccount::SetIndex(int32_t Value) {
  if (Value == FIndex) return;
  FIndex = Value;
  FIndexModified = true;
}

void TAccount::SetCollapsed(bool Value) {
  if (Value == FCollapsed) return;
  FCollapsed = Value;
  FUserDataModified = true;
}

// With InTransaction true the caller has opened the transaction and must commit it; otherwise both
// rows go into one transaction opened here.
void TAccount::Store(bool InTransaction) {
  if (!FModified && !FUserDataModified) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  if (FModified) {
    // Serves the update and the insert alike, so both statements must keep the same parameter
    // order, with the id last.
    auto bind = [this](TSQL& q) {
      q.Params(0).SetDateTime(FLastChanged);
      q.Params(1).SetString(FName);
      q.Params(2).SetInteger(FidAccount);
      q.ExecQuery();
    };
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update Accounts set LastChanged=:P0,Name=:P1 where idAccount=:P2"));
    bind(*q);
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(1, QStringLiteral("insert into Accounts (LastChanged,Name,idAccount) values(:P0,:P1,:P2)"));
      bind(*q);
    }
    FModified = false;
  }
  if (FUserDataModified) {
    auto bind = [this](TSQL& q) {
      q.Params(0).SetInteger(FCollapsed ? 1 : 0);
      q.Params(1).SetInteger(FidAccount);
      q.ExecQuery();
    };
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update AccountUserDataView set Collapsed=:P0 where idAccount=:P1"));
    bind(*q);
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(1, QStringLiteral("insert into AccountUserDataView (Collapsed,idAccount) values(:P0,:P1)"));
      bind(*q);
    }
    FUserDataModified = false;
  }
  if (!InTransaction) db.CommitTransaction(1);
}

// Opens no transaction itself; the list's StoreIndex puts one around the whole run.
void TAccount::StoreIndex() {
  if (!FIndexModified) return;
  TDB& db = *FList->DB();
  auto bind = [this](TSQL& q) {
    q.Params(0).SetInteger(FIndex);
    q.Params(1).SetInteger(FidAccount);
    q.ExecQuery();
  };
  // Only the account's own top-level row: positions of other kinds share the view.
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update IndexView set ItemIndex=:P0 where idItem=:P1 and idParent=0"));
  bind(*q);
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into IndexView (ItemIndex,idItem,idParent) values(:P0,:P1,0)"));
    bind(*q);
  }
  FIndexModified = false;
}

// --- TAccountList --------------------------------------------------------------------------

TAccountList::TAccountList(TDB* DB, TItemType ItemType) : FDB(DB), FItemType(ItemType) {}

TAccount* TAccountList::AddNew() {
  FItems.push_back(std::make_unique<TAccount>(this));
  return FItems.back().get();
}

// Where ids repeat the last entry wins: of two new accounts still at id 0, the one added later is
// found.
int TAccountList::IndexOfAccount(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidAccount == ID) return i;
  return -1;
}

TAccount* TAccountList::FindAccount(int32_t ID) const {
  const int i = IndexOfAccount(ID);
  return i < 0 ? nullptr : Get(i);
}

// Destroys the present accounts first, so pointers taken from the list earlier no longer hold.
void TAccountList::Load() {
  Clear();
  TSQLRef q = FDB->ExecReadSQL(
      QStringLiteral("select idAccount,LastChanged,Name,ItemIndex,Collapsed from AccountFullView left join IndexView "
                     "on idItem=idAccount order by ItemIndex,LastChanged"));
  while (!q->Eof()) {
    TAccount* a = AddNew();
    a->FidAccount = q->Field(0).AsInteger();
    a->FLastChanged = q->Field(1).AsDateTime();
    // Set directly, since SetName would stamp the change time with now and leave a freshly loaded
    // account marked as modified.
    a->FName = q->Field(2).AsString();
    a->FIndex = q->Field(3).AsInteger();
    a->FCollapsed = q->Field(4).AsInteger() == 1;
    q->Next();
  }
  q->Close();
}

void TAccountList::Store(bool InTransaction) {
  if (FItems.empty()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  for (auto& a : FItems) a->Store(true);
  if (!InTransaction) FDB->CommitTransaction(1);
}

void TAccountList::StoreIndex() {
  if (FItems.empty()) return;
  FDB->StartTransaction(1);
  // Unchanged positions keep their rows, so the stored order stays whole without deleting
  // and rewriting every top-level position of every kind.
  for (auto& a : FItems) a->StoreIndex();
  FDB->CommitTransaction(1);
}
