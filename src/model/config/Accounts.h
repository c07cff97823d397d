#pragma once
// Accounts group the items of a database; account 1 is built in and always present and is
// named after the kind its list stands for. The name is shared by all users; the collapsed
// state and the position belong to the connected user.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/ItemTypes.h"
#include "platform/DateTime.h"

class TDB;
class TAccountList;

class TAccount {
 public:
  explicit TAccount(TAccountList* List) : FList(List) {}
  TAccount(const TAccount&) = delete;
  TAccount& operator=(const TAccount&) = delete;

  TAccountList* List() const { return FList; }
  int32_t idAccount() const { return FidAccount; }
  /// Written directly: the caller chooses the id of a new account.
  void SetidAccount(int32_t Value) { FidAccount = Value; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool UserDataModified() const { return FUserDataModified; }
  void SetUserDataModified(bool Value) { FUserDataModified = Value; }
  bool IndexModified() const { return FIndexModified; }
  void SetIndexModified(bool Value) { FIndexModified = Value; }
  TDateTime LastChanged() const { return FLastChanged; }
  void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
  /// Account 1 shows the language text of its list's kind; others their stored name.
  QString Name() const;
  const QString& StoredName() const { return FName; }
  void SetName(const QString& Value);
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value);
  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool Value);

  /// Writes the shared row and the user's row when modified (not the position).
  void Store(bool InTransaction);

 private:
  friend class TAccountList;
  void StoreIndex();

  TAccountList* FList;
  int32_t FidAccount = 0;
  bool FModified = false;
  bool FUserDataModified = false;
  bool FIndexModified = false;
  TDateTime FLastChanged;
  QString FName;
  int32_t FIndex = 0;
  bool FCollapsed = false;
};

class TAccountList {
 public:
  TAccountList(TDB* DB, TItemType ItemType);
  TAccountList(const TAccountList&) = delete;
  TAccountList& operator=(const TAccountList&) = delete;

  TDB* DB() const { return FDB; }
  TItemType ItemType() const { return FItemType; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TAccount* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TAccount* Items(int Index) const { return Get(Index); }
  TAccount* operator[](int Index) const { return Get(Index); }
  void Clear() { FItems.clear(); }
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }

  /// A new account with id 0 (the caller sets the id).
  TAccount* AddNew();
  /// From the last to the first; -1 when absent.
  int IndexOfAccount(int32_t ID) const;
  TAccount* FindAccount(int32_t ID) const;
  /// All accounts in the user's order (accounts without a position first, then by time).
  void Load();
  void Store(bool InTransaction);
  /// Writes the positions that changed, in a transaction of its own.
  void StoreIndex();

 private:
  TDB* FDB;
  TItemType FItemType;
  std::vector<std::unique_ptr<TAccount>> FItems;
};
