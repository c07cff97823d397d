#pragma once
// Mail folders: one row of MailFolderView each, a tree per mail account through idParent. The
// account names up to eight of its folders as special (inbox, outbox, ...) in its folder slots;
// a folder reads its type from there. Setters store a changed value, stamp LastChanged and mark
// the folder modified; they test no read-only state and fire no OnBeforeChange.
#include <QString>
#include <cstdint>

#include "mail/config/MailTypes.h"
#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"

class TMailAccount;
class TMailFolderList;

class TMailFolder : public TQIROItem {
 public:
  explicit TMailFolder(TQIROItemList* List);

  TMailFolderList* FolderList() const;
  /// The account whose folders the list holds (none for a list without account).
  TMailAccount* Account() const;

  /// A special folder shows the name of its type in the user's language.
  QString Name() const;
  /// Ignored when the value is the shown name or the stored one.
  void SetName(const QString& Value);
  /// The slot of the account that holds this folder, else -1.
  int FolderType() const;
  /// FolderType of this folder or of its nearest ancestor that has one; -1 when none has.
  int HighFolderType() const;

  int32_t UnreadCount = 0;
  int32_t TotalCount = 0;
  int64_t QuotaUsage = 0;
  int64_t QuotaLimit = 0;

  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value) { Change(FExpanded, Value); }
  int32_t SyncType() const { return FSyncType; }
  /// Switching a folder on switches its switched-off ancestors on (to 0); switching it off
  /// switches its whole subtree off.
  void SetSyncType(int32_t Value);
  bool InToday() const { return FInToday; }
  void SetInToday(bool Value) { Change(FInToday, Value); }
  bool NoInferiors() const { return FNoInferiors; }
  bool NoInferios() const { return FNoInferiors; }
  void SetNoInferiors(bool Value) { FNoInferiors = Value; }
  /// The spam folder's limit is the account's SpamDeleteDays.
  int32_t DeleteDays() const;
  void SetDeleteDays(int32_t Value);
  bool ShowUnread() const { return FShowUnread; }
  /// Also sets the value on every subfolder, changed or not.
  void SetShowUnread(bool Value);
  bool AutoArchive() const { return FAutoArchive; }
  void SetAutoArchive(bool Value) { Change(FAutoArchive, Value); }

  /// Some direct subfolder is special or has a special folder below it.
  bool HasSysSubFolder() const;
  bool IsGmailFolder() const;

  void Store(bool InTransaction) override;
  void LoadFromQuery(TSQL& SQL) override;

 protected:
  QString GetPath() const override;
  QString GetFullText() const override { return Name(); }
  void BindMainRow(TSQL& SQL, bool New) override;

 private:
  template <class V>
  void Change(V& Field, const V& Value) {
    if (Field == Value) return;
    Field = Value;
    Touch();
  }

  bool FExpanded = true;
  int32_t FSyncType = 1;
  bool FInToday = false;
  bool FNoInferiors = false;
  int32_t FDeleteDays = 0;
  bool FShowUnread = true;
  bool FAutoArchive = true;
};

class TMailFolderList : public TItemListOf<TMailFolder> {
 public:
  TMailFolderList(TDB* DB, TMailAccount* Account);

  TMailAccount* Account() const { return FAccount; }

  /// Replaces the list by the folders of the account.
  void Load(int32_t idAccount);
  /// Every folder in one write transaction (its own unless InTransaction).
  void Store(bool InTransaction);
  /// A folder inside the deleted-items tree is deleted (its subfolders leave the list); any
  /// other folder is moved below the deleted-items folder.
  void DeleteFolder(int64_t idFolder);

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;

 private:
  TMailAccount* FAccount;
};

/// Whether a server's folder attributes (any case) name the type; never for mftTemplates.
bool IsSystemFolderAttrubutes(const QString& FolderAttributes, int Type);
/// Whether a folder name (any case) is the type's name in the user's language or a usual name.
bool IsSystemFolderName(const QString& FolderName, int Type);
/// The templates folder of an account, placed after its drafts folder.
void AddToAccount(TMailAccount& Account);
/// The special folder of a type, an existing root folder of the type's name or a new one.
void AddFolderToAccount(TMailAccount& Account, int Type, int32_t SyncType);
/// Sort order: by level, special folders first, by type, then by name (any case).
int MailCompareFolders(TMailFolder* Folder1, TMailFolder* Folder2);
