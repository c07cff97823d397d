#pragma once
// The users of a database: login name, the user's own bit of the 64-bit access masks, the
// read and write masks the user's grants cover, the rights on shared definitions, full
// access, an activity state and a full name. Rows of the table Users are read and written
// past the item cipher.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DateTime.h"

class TDB;
class TUserList;

/// User bits are handed out from bits 0 to 31 only: item lists test read masks for private
/// rows as 32-bit values.
constexpr int MaxUserBits = 32;

class TUser {
 public:
  explicit TUser(TUserList* List) : FList(List) {}
  TUser(const TUser&) = delete;
  TUser& operator=(const TUser&) = delete;

  TUserList* List() const { return FList; }
  /// 0 until the user is stored and the list loaded again (the database assigns it).
  int32_t idUser() const { return FidUser; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  TDateTime LastChanged() const { return FLastChanged; }
  /// The user's own bit.
  int64_t Mask() const { return FMask; }
  int64_t ReadAccessMask() const { return FReadAccessMask; }
  void SetReadAccessMask(int64_t Value) { Set(FReadAccessMask, Value); }
  int64_t WriteAccessMask() const { return FWriteAccessMask; }
  void SetWriteAccessMask(int64_t Value) { Set(FWriteAccessMask, Value); }
  const QString& Name() const { return FName; }
  void SetName(const QString& Value) { Set(FName, Value); }
  bool EditCategory() const { return FEditCategory; }
  void SetEditCategory(bool Value) { Set(FEditCategory, Value); }
  bool EditContField() const { return FEditContField; }
  void SetEditContField(bool Value) { Set(FEditContField, Value); }
  bool EditNoteIcon() const { return FEditNoteIcon; }
  void SetEditNoteIcon(bool Value) { Set(FEditNoteIcon, Value); }
  bool FullAccess() const { return FFullAccess; }
  void SetFullAccess(bool Value) { Set(FFullAccess, Value); }
  int32_t Active() const { return FActive; }
  void SetActive(int32_t Value) { Set(FActive, Value); }
  const QString& FullName() const { return FFullName; }
  void SetFullName(const QString& Value) { Set(FFullName, Value); }
  /// A read-only user has the write mask 0; clearing it gives the write mask the read mask.
  bool ReadOnly() const { return FWriteAccessMask == 0; }
  void SetReadOnly(bool Value) { SetWriteAccessMask(Value ? 0 : FReadAccessMask); }
  /// Kept for callers; never loaded or stored.
  QString FBName;
  QString Password;

  /// A new user first takes a free bit; the write mask is forced to 0 or the read mask; then
  /// the row is inserted (new) or updated when modified. A new name that the engine reserves
  /// (IsReservedUserName) is refused with an EQIROError before anything is written.
  void Store(bool InTransaction);

 private:
  friend class TUserList;
  template <class T>
  void Set(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    FLastChanged = Now();
    FModified = true;
  }

  TUserList* FList;
  int32_t FidUser = 0;
  bool FModified = false;
  TDateTime FLastChanged;
  int64_t FMask = 0;
  int64_t FReadAccessMask = 1;
  int64_t FWriteAccessMask = 1;
  QString FName;
  QString FStoredName;  // the name of the row in the database
  bool FEditCategory = false;
  bool FEditContField = false;
  bool FEditNoteIcon = false;
  bool FFullAccess = false;
  int32_t FActive = 0;
  QString FFullName;
};

class TUserList {
 public:
  explicit TUserList(TDB* DB) : FDB(DB) {}
  TUserList(const TUserList&) = delete;
  TUserList& operator=(const TUserList&) = delete;

  TDB* DB() const { return FDB; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TUser* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TUser* Items(int Index) const { return Get(Index); }
  TUser* operator[](int Index) const { return Get(Index); }
  void Clear() { FItems.clear(); }
  int64_t UsedMask() const { return FUsedMask; }

  /// A new, unstored user (id 0).
  TUser* AddNew();
  /// From the last to the first; -1 when absent.
  int IndexOfUser(int32_t ID) const;
  TUser* FindUser(int32_t idUser) const;
  /// Exact, case-sensitive name.
  TUser* FindUser(const QString& Name) const;
  /// By the user's own bit (a separate name: an overload would take small ids for masks).
  TUser* FindUserByMask(int64_t Mask) const;
  /// The lowest of bits 0 to 31 not yet used, marked used. Raises EQIROError when all 32 are
  /// taken: two users must never share a bit.
  int64_t GetFreeMask();
  /// Deletes a user with his per-user rows and his bit in the items' masks; never user 1.
  void DeleteUser(int32_t ID);
  void Load();
  void Store();

 private:
  TDB* FDB;
  std::vector<std::unique_ptr<TUser>> FItems;
  int64_t FUsedMask = 0;
};


