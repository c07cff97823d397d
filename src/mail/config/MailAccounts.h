#pragma once
// Mail accounts: the incoming mailbox settings, the default identity and outgoing server, the
// eight special-folder slots and the account's folder tree. Account 1 holds the global folders
// that accounts may share; account 2 stands for the combined view of all inboxes.
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "mail/config/MailIdentities.h"
#include "mail/config/MailRecords.h"
#include "mail/config/MailTypes.h"
#include "platform/DateTime.h"

class TMailAccount;
class TMailAccountList;
class TMailFolder;
class TMailFolderList;
class TSyncInfoList;

// --- Calls into the folder and message models ------------------------------------------------
// An account owns its folder list, but folders and messages are item kinds built on the item
// model, one layer of the mail model further on. These are the only calls the account side
// makes into them; they are defined with the folder model.

struct TMailFolderListDeleter {
  void operator()(TMailFolderList* Folders) const;
};
using TMailFolderListPtr = std::unique_ptr<TMailFolderList, TMailFolderListDeleter>;

/// A new, empty folder list of the account, on the database of the account's list.
TMailFolderListPtr NewMailFolderList(TMailAccount& Account);
/// Frees every folder of the list (no database access).
void ClearMailFolders(TMailFolderList& Folders);
/// The folder list's Load: replaces its folders with the account's rows.
void LoadMailFolders(TMailFolderList& Folders, int32_t idAccount);
/// The folder list's Store.
void StoreMailFolders(TMailFolderList& Folders, bool InTransaction);
/// Appends a new folder read from the current row, whose first columns are the folder load
/// columns (ItemLoadFields[itMailFolder]).
void ReadMailFolderRow(TMailFolderList& Folders, TSQL& SQL);
/// The folder of that id in the list, or none.
TMailFolder* FindMailFolder(const TMailFolderList& Folders, int64_t idFolder);
/// The folder's message counts as last refreshed (not stored).
void GetMailFolderCounts(const TMailFolder& Folder, int32_t& TotalCount, int32_t& UnreadCount);
/// Loads the messages of a folder (a message list's LoadFromFolder without threads) and tells
/// whether Match holds for the full sender text of one of them, stopping at the first.
bool AnyFolderMessageFrom(TDB& DB, int32_t idFolder, const std::function<bool(const QString& FromFull)>& Match);

// --- Accounts ------------------------------------------------------------------------------

class TMailAccount {
 public:
  /// A new account: a fresh id of at least 100, the defaults below, LastChanged now, modified.
  explicit TMailAccount(TMailAccountList* List);
  ~TMailAccount();
  TMailAccount(const TMailAccount&) = delete;
  TMailAccount& operator=(const TMailAccount&) = delete;

  TMailAccountList* List() const { return FList; }
  TDB* DB() const;

  int32_t idAccount() const { return FidAccount; }
  /// Sets the id itself, with no change step (the built-in accounts 1 and 2).
  void SetidAccount(int32_t Value) { FidAccount = Value; }
  TDateTime LastChanged() const { return FLastChanged; }
  /// Sets the time itself (a copy from another database); marks the account modified.
  void SetLastChanged(TDateTime Value);
  /// The stored name; for an unnamed account 1 or 2 its language text.
  QString Name() const;
  void SetName(const QString& Value);
  int32_t idIdentity() const { return FidIdentity; }
  void SetidIdentity(int32_t Value) { Change(FidIdentity, Value); }
  int8_t InProtocol() const { return FInProtocol; }
  void SetInProtocol(int8_t Value) { Change(FInProtocol, Value); }
  const QString& InServer() const { return FInServer; }
  void SetInServer(const QString& Value) { Change(FInServer, Value); }
  uint16_t InPort() const { return FInPort; }
  void SetInPort(uint16_t Value) { Change(FInPort, Value); }
  int8_t InSSL() const { return FInSSL; }
  void SetInSSL(int8_t Value) { Change(FInSSL, Value); }
  const QString& InLogin() const { return FInLogin; }
  void SetInLogin(const QString& Value) { Change(FInLogin, Value); }
  const QString& InPass() const { return FInPass; }
  void SetInPass(const QString& Value) { Change(FInPass, Value); }
  int32_t idOutServer() const { return FidOutServer; }
  void SetidOutServer(int32_t Value) { Change(FidOutServer, Value); }
  int32_t Timeout() const { return FTimeout; }
  void SetTimeout(int32_t Value) { Change(FTimeout, Value); }
  bool CheckStartup() const { return FCheckStartup; }
  void SetCheckStartup(bool Value) { Change(FCheckStartup, Value); }
  /// The polling interval; never negative (a negative value is taken as 0, since the stored
  /// column uses the sign for UseIdle).
  int32_t CheckEvery() const { return FCheckEvery; }
  void SetCheckEvery(int32_t Value) { Change(FCheckEvery, std::max(Value, 0)); }
  int32_t LeaveMsg() const { return FLeaveMsg; }
  void SetLeaveMsg(int32_t Value) { Change(FLeaveMsg, Value); }
  bool UseGlobalFolders() const { return FUseGlobalFolders; }
  void SetUseGlobalFolders(bool Value) { Change(FUseGlobalFolders, Value); }
  /// The folder id in a special-folder slot; 0 = none.
  int32_t SpecialFolders(TMailFolderType Type) const { return FSpecialFolders[Type]; }
  /// Also marks the slots for writing (an update leaves them alone otherwise).
  void SetSpecialFolders(TMailFolderType Type, int32_t Value);
  bool Expanded() const { return FExpanded; }
  /// Marks the account modified without touching LastChanged.
  void SetExpanded(bool Value);
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value) { Change(FIndex, Value); }
  bool InReceivingAll() const { return FInReceivingAll; }
  void SetInReceivingAll(bool Value) { Change(FInReceivingAll, Value); }
  bool EmptyTrashOnExit() const { return FEmptyTrashOnExit; }
  void SetEmptyTrashOnExit(bool Value) { Change(FEmptyTrashOnExit, Value); }
  bool SpamFilter() const { return FSpamFilter; }
  void SetSpamFilter(bool Value) { Change(FSpamFilter, Value); }
  /// Never negative, for the same reason as CheckEvery.
  int32_t SpamDeleteDays() const { return FSpamDeleteDays; }
  void SetSpamDeleteDays(int32_t Value) { Change(FSpamDeleteDays, std::max(Value, 0)); }
  bool UseIdle() const { return FUseIdle; }
  void SetUseIdle(bool Value) { Change(FUseIdle, Value); }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool SpecialFoldersModified() const { return FSpecialFoldersModified; }
  TMailOAuthService OAuthService() const { return MailServerOAuthService(FInServer); }
  /// Server quota figures; neither stored nor set here.
  int64_t QuotaUsage = 0;
  int64_t QuotaLimit = 0;

  /// The account's folder tree.
  TMailFolderList& Folders() const { return *FFolders; }
  /// The identities of this account, loaded on first use.
  TMailIdentityList& Identities();
  /// The default identity; made (and its id taken without a change step) when missing.
  TMailIdentity* DefIdentity();
  /// The outgoing server record; none when idOutServer names a row that does not exist; made
  /// (and its id taken without a change step) when idOutServer is 0.
  TMailSMTPServer* OutServer();
  /// The identity id for a message's sender text; 0 when none matches.
  int32_t FindIdentityID(const QString& AEmailAddresses);
  /// False when a message in the outbox was sent from one of this account's identities.
  bool IsOutboxEmpty();

  void LoadFolders();
  void StoreFolders(bool InTransaction);
  /// The folder of that id in the account's folder list, or none.
  TMailFolder* FindFolder(int64_t ID) const;

  // Folder upkeep (defined with the folder model).
  TMailFolder* FindFolder(const QString& FullName, QChar Separator, bool AllowAdd, const QString& FolderAttributes,
                          TSyncInfoList* SyncInfo);
  TMailFolder* FindFolder(const QString& FolderName, int64_t ParentID, bool AllowAdd,
                          const QString& FolderAttributes, bool SearchInSystemFolders, TSyncInfoList* SyncInfo);
  void CreateDefaultFolders();
  void CreateTemplatesFolder();
  void CreateSpamFolder();
  void CreateArchiveFolder();
  void SortFolders();
  void UpdateUnreadCount(int64_t idFolder);

  /// Writes the account when modified (update, else insert), in write transaction 1. The
  /// folder slots are written by an update only when they changed.
  void Store(bool InTransaction);
  /// Reads the current row of a statement with the list's load columns.
  void ReadRow(TSQL& SQL);

 private:
  friend class TMailAccountList;
  template <class V>
  void Change(V& Field, const V& Value) {
    if (Field == Value) return;
    Field = Value;
    FLastChanged = Now();
    FModified = true;
  }
  void BindRow(TSQL& SQL, bool WithFolders) const;

  TMailAccountList* FList;
  int32_t FidAccount = 0;
  TDateTime FLastChanged;
  QString FName;
  int32_t FidIdentity = 0;
  int8_t FInProtocol = 0;
  QString FInServer;
  uint16_t FInPort = 110;
  int8_t FInSSL = 0;
  QString FInLogin;
  QString FInPass;
  int32_t FidOutServer = 0;
  int32_t FTimeout = 60;
  bool FCheckStartup = true;
  int32_t FCheckEvery = 0;
  int32_t FLeaveMsg = 7;
  bool FUseGlobalFolders = false;
  std::array<int32_t, MailFolderTypeCount> FSpecialFolders{};
  TMailFolderListPtr FFolders;
  bool FModified = true;
  bool FExpanded = true;
  int32_t FIndex = 0;
  bool FInReceivingAll = true;
  bool FSpecialFoldersModified = false;
  std::unique_ptr<TMailSMTPServerList> FSMTPServers;
  std::unique_ptr<TMailIdentityList> FIdentities;
  bool FEmptyTrashOnExit = false;
  bool FSpamFilter = true;
  int32_t FSpamDeleteDays = 30;
  bool FUseIdle = true;
};

class TMailAccountList : public TMailRecordList<TMailAccount> {
 public:
  static const QString LoadFields;

  explicit TMailAccountList(TDB* DB) : TMailRecordList(DB) {}

  /// A new account placed at the end of the order (Index = the count before adding).
  TMailAccount* AddNew();
  int IndexOfAccount(int32_t idAccount) const;
  TMailAccount* FindAccount(int32_t idAccount) const;
  /// The folder of that id in the first account (list order) that holds it.
  TMailFolder* FindFolder(int64_t idFolder) const;
  /// Account 1, loaded or, when the database lacks it, made with its default folders and
  /// stored.
  TMailAccount* GlobalFolders();
  /// The user's default account; failing that the first account above 2, else the last one.
  TMailAccount* DefAccount();
  /// Adds account 2 (all inboxes) at the front of the list.
  TMailAccount* AddAllInboxes();
  int32_t AllInboxesTotalCount() const;
  int32_t AllInboxesUnreadCount() const;
  /// Deletes the row in a transaction of its own, then the account when the list holds it.
  void DeleteAccount(int32_t idAccount);
  void LoadAll();
  void Load(int32_t idAccount, bool ClearList);
  /// Fills the folder list of every account with one query over all folders of the user.
  void LoadFolders();
  /// Stores every account in one write transaction of its own.
  void Store();
  /// Stores every folder of every account in one write transaction of its own.
  void StoreFolders();

 private:
  void InboxCounts(int32_t& Total, int32_t& Unread) const;
};
