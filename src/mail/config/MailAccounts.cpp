/*
 * Reads, changes and stores mail accounts, and ties them to their identities, outgoing servers and
 * folders. LoadAll and Load append accounts that ReadRow fills; setters mark them modified, and
 * Store writes them back and drops the marks. The column lists, parameter numbers and positions in
 * ReadRow and BindRow form one contract and have to change together. Identities and servers are
 * fetched on first use and owned by the account. Ids 1 and 2 are built in, so naming, creation and
 * the choice of a default treat them apart.
 */
#include "mail/config/MailAccounts.h"

#include <unordered_map>

#include "foundation/LangStr.h"
#include "foundation/Random.h"
#include "mail/MimeHeaders.h"
#include "model/core/ItemTypes.h"

using namespace MailRecord;

namespace {
// The stored CheckEvery and SpamFilter columns carry a flag in their sign: a negative value is
// the bitwise complement of the number.
int32_t PackSigned(int32_t Value, bool Negative) { return Negative ? ~Value : Value; }
// Undoes PackSigned: 10 with the flag is stored as ~10 = -11 and comes back as 10 with Negative
// set. Zero can carry the flag too, as -1.
int32_t UnpackSigned(int32_t Stored, bool& Negative) {
  Negative = Stored < 0;
  return Negative ? ~Stored : Stored;
}

// %1 takes nothing or the folder columns. The id is P27 in both forms, so the short statement has
// 20 parameters (P0 to P18 and P27) and the long one 28; Store and BindRow rely on these counts
// and on the id coming last.
const QString AccountUpdateSQL = QStringLiteral(
    "update MailAccountView set LastChanged=:P0,Name=:P1,idIdentity=:P2,InProtocol=:P3,InServer=:P4,InPort=:P5,"
    "InSSL=:P6,InLogin=:P7,idOutServer=:P8,Timeout=:P9,CheckStartup=:P10,CheckEvery=:P11,LeaveMsg=:P12,"
    "UseGlobalFolders=:P13,Expanded=:P14,AccountIndex=:P15,InReceivingAll=:P16,EmptyTrashOnExit=:P17,"
    "SpamFilter=:P18%1 where idAccount=:P27");
// BindRow writes slot t to parameter 19 + t, so this column order has to agree with the slot order
// and with fields 15 to 22 in ReadRow.
const QString AccountFolderColumns = QStringLiteral(
    ",InboxFolder=:P19,OutboxFolder=:P20,SentFolder=:P21,DelFolder=:P22,DraftsFolder=:P23,TemplatesFolder=:P24,"
    "SpamFolder=:P25,ArchiveFolder=:P26");
const QString AccountInsertSQL = QStringLiteral(
    "insert into MailAccountView (LastChanged,Name,idIdentity,InProtocol,InServer,InPort,InSSL,InLogin,"
    "idOutServer,Timeout,CheckStartup,CheckEvery,LeaveMsg,UseGlobalFolders,Expanded,AccountIndex,InReceivingAll,"
    "EmptyTrashOnExit,SpamFilter,InboxFolder,OutboxFolder,SentFolder,DelFolder,DraftsFolder,TemplatesFolder,"
    "SpamFolder,ArchiveFolder,idAccount) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,"
    ":P14,:P15,:P16,:P17,:P18,:P19,:P20,:P21,:P22,:P23,:P24,:P25,:P26,:P27)");
}  // namespace

// --- TMailAccount ---------------------------------------------------------------------------

TMailAccount::TMailAccount(TMailAccountList* List)
    : FList(List), FidAccount(CreateID(100)), FLastChanged(Now()) {
  FFolders = NewMailFolderList(*this);
}

TMailAccount::~TMailAccount() = default;

TDB* TMailAccount::DB() const { return FList->DB(); }

void TMailAccount::SetLastChanged(TDateTime Value) {
  if (Value == FLastChanged) return;
  FLastChanged = Value;
  FModified = true;
}

QString TMailAccount::Name() const {
  if (FName.isEmpty()) {
    if (FidAccount == 1) return GetLangStr(6068);
    if (FidAccount == 2) return GetLangStr(6093);
  }
  return FName;
}

void TMailAccount::SetName(const QString& Value) {
  // Compared with the shown name, not FName: giving an unnamed account 1 its own language text
  // changes nothing, so the name goes on following the language.
  if (Value == Name()) return;
  FName = Value;
  FLastChanged = Now();
  FModified = true;
}

void TMailAccount::SetSpecialFolders(TMailFolderType Type, int32_t Value) {
  if (FSpecialFolders[Type] == Value) return;
  FSpecialFolders[Type] = Value;
  FLastChanged = Now();
  FModified = true;
  // Without this mark Store leaves the folder columns out of an update, and the new slot value
  // would not reach the row.
  FSpecialFoldersModified = true;
}

void TMailAccount::SetExpanded(bool Value) {
  if (FExpanded == Value) return;
  FExpanded = Value;
  FModified = true;
}

TMailIdentityList& TMailAccount::Identities() {
  // The list is bound to the id the account has at this first call, so SetidAccount has to come
  // earlier. Later calls return the same list without a query.
  if (!FIdentities) {
    FIdentities = std::make_unique<TMailIdentityList>(DB(), FidAccount);
    FIdentities->LoadAll();
  }
  return *FIdentities;
}

TMailIdentity* TMailAccount::DefIdentity() {
  TMailIdentityList& identities = Identities();
  TMailIdentity* identity = nullptr;
  if (FidIdentity != 0) {
    identity = identities.FindIdentity(FidIdentity);
    if (!identity) {
      // The identity may belong to another account and so be missing from the loaded list. This
      // looks it up by id alone and appends it.
      identities.Load(FidIdentity);
      identity = identities.FindIdentity(FidIdentity);
    }
  }
  if (!identity) {
    // Taken without a change step: a caller that wants it kept stores both explicitly.
    identity = identities.AddNew();
    FidIdentity = identity->idIdentity();
  }
  return identity;
}

TMailSMTPServer* TMailAccount::OutServer() {
  if (!FSMTPServers) FSMTPServers = std::make_unique<TMailSMTPServerList>(DB());
  if (FidOutServer != 0) {
    TMailSMTPServer* server = FSMTPServers->FindServer(FidOutServer);
    if (server) return server;
    // Load empties the server list first, so a pointer from an earlier call must not be kept
    // across a change of idOutServer.
    FSMTPServers->Load(FidOutServer);
    return FSMTPServers->FindServer(FidOutServer);
  }
  TMailSMTPServer* server = FSMTPServers->AddNew();
  FidOutServer = server->idServer();
  return server;
}

// Tries the default identity before the whole list. IndexOfIdentity takes the last match, so when
// two identities share the same sender text, this order lets the default one win.
int32_t TMailAccount::FindIdentityID(const QString& AEmailAddresses) {
  TMailIdentity* def = DefIdentity();
  if (def->FromText() == AEmailAddresses) return def->idIdentity();
  const TEmailAddressList addresses = ParseAddressList(AEmailAddresses.toLower());
  if (!addresses.isEmpty()) {
    const TEmailAddressItem& first = addresses.first();
    if (def->Email() == first.Address || (!first.Name.isEmpty() && first.Name == def->UserName()))
      return def->idIdentity();
  }
  TMailIdentityList& identities = Identities();
  const int i = identities.IndexOfIdentity(AEmailAddresses);
  return i < 0 ? 0 : identities[i]->idIdentity();
}

// Judges by sender, not by the number of messages, so mail of other accounts in a shared outbox
// does not count. A sender text that names no address does count if the account has identities,
// since IndexOfIdentity then gives the last one.
bool TMailAccount::IsOutboxEmpty() {
  TMailIdentityList& identities = Identities();
  return !AnyFolderMessageFrom(*DB(), FSpecialFolders[mftOutbox], [&identities](const QString& FromFull) {
    return identities.IndexOfIdentity(FromFull) != -1;
  });
}

void TMailAccount::LoadFolders() { LoadMailFolders(*FFolders, FidAccount); }

void TMailAccount::StoreFolders(bool InTransaction) { StoreMailFolders(*FFolders, InTransaction); }

TMailFolder* TMailAccount::FindFolder(int64_t ID) const { return FindMailFolder(*FFolders, ID); }

void TMailAccount::ReadRow(TSQL& SQL) {
  FidAccount = SQL.Field(0).AsInteger();
  FLastChanged = SQL.Field(1).AsDateTime();
  FName = SQL.Field(2).AsString();
  FidIdentity = SQL.Field(3).AsInteger();
  FInProtocol = static_cast<int8_t>(SQL.Field(4).AsInteger());
  FInServer = ReadAnsi(SQL.Field(5));
  FInPort = static_cast<uint16_t>(SQL.Field(6).AsInteger());
  FInSSL = static_cast<int8_t>(SQL.Field(7).AsInteger());
  // SplitPackedLogin leaves both strings alone when the column has no bar, so older values have to
  // be cleared first.
  FInLogin.clear();
  FInPass.clear();
  SplitPackedLogin(ReadAnsi(SQL.Field(8)), FInLogin, FInPass);
  FidOutServer = SQL.Field(9).AsInteger();
  FTimeout = SQL.Field(10).AsInteger();
  FCheckStartup = ReadBool(SQL.Field(11));
  const int32_t checkEvery = SQL.Field(12).AsInteger();
  FLeaveMsg = SQL.Field(13).AsInteger();
  FUseGlobalFolders = ReadBool(SQL.Field(14));
  for (int t = 0; t < MailFolderTypeCount; ++t) FSpecialFolders[t] = SQL.Field(15 + t).AsInteger();
  FExpanded = ReadBool(SQL.Field(23));
  FIndex = SQL.Field(24).AsInteger();
  FInReceivingAll = ReadBool(SQL.Field(25));
  FEmptyTrashOnExit = ReadBool(SQL.Field(26));
  // A negative column means the filter is on: -31 gives 30 days with the filter, 30 gives 30 days
  // without it.
  FSpamDeleteDays = UnpackSigned(SQL.Field(27).AsInteger(), FSpamFilter);
  bool noIdle = false;
  // Here a negative column turns the member off: -11 gives an interval of 10 without idle, 10 the
  // same interval with it.
  FCheckEvery = UnpackSigned(checkEvery, noIdle);
  FUseIdle = !noIdle;
  FModified = false;
  FSpecialFoldersModified = false;
}

void TMailAccount::BindRow(TSQL& SQL, bool WithFolders) const {
  SQL.Params(0).SetDateTime(FLastChanged);
  BindUtf8(SQL.Params(1), FName);
  SQL.Params(2).SetInteger(FidIdentity);
  SQL.Params(3).SetInteger(FInProtocol);
  BindAnsi(SQL.Params(4), FInServer);
  SQL.Params(5).SetInteger(FInPort);
  SQL.Params(6).SetInteger(FInSSL);
  BindAnsi(SQL.Params(7), FInLogin + u'|' + FInPass);
  SQL.Params(8).SetInteger(FidOutServer);
  SQL.Params(9).SetInteger(FTimeout);
  BindBool(SQL.Params(10), FCheckStartup);
  // Relies on the setter keeping the interval at 0 or more: an unflagged -5 would be read back as
  // 4 with idle off.
  SQL.Params(11).SetInteger(PackSigned(FCheckEvery, !FUseIdle));
  SQL.Params(12).SetInteger(FLeaveMsg);
  BindBool(SQL.Params(13), FUseGlobalFolders);
  BindBool(SQL.Params(14), FExpanded);
  SQL.Params(15).SetInteger(FIndex);
  BindBool(SQL.Params(16), FInReceivingAll);
  BindBool(SQL.Params(17), FEmptyTrashOnExit);
  SQL.Params(18).SetInteger(PackSigned(FSpamDeleteDays, FSpamFilter));
  if (WithFolders)
    for (int t = 0; t < MailFolderTypeCount; ++t) SQL.Params(19 + t).SetInteger(FSpecialFolders[t]);
  // The id is parameter 19 in the short update and 27 otherwise, so its place comes from the
  // count.
  SQL.Params(SQL.ParamCount() - 1).SetInteger(FidAccount);
}

void TMailAccount::Store(bool InTransaction) {
  if (!FModified) return;
  // The binder learns from the parameter count which statement it fills: 20 is an update without
  // slots, 28 an update with them or an insert. Only with more than 20 are the slots bound.
  StoreRow(*DB(), AccountUpdateSQL.arg(FSpecialFoldersModified ? AccountFolderColumns : QString()),
           AccountInsertSQL, [this](TSQL& q) { BindRow(q, q.ParamCount() > 20); }, InTransaction);
  // The marks go only after StoreRow has returned; if it throws, the account stays modified.
  FModified = false;
  FSpecialFoldersModified = false;
}

// --- TMailAccountList -----------------------------------------------------------------------

const QString TMailAccountList::LoadFields = QStringLiteral(
    "idAccount,LastChanged,Name,idIdentity,InProtocol,InServer,InPort,InSSL,InLogin,idOutServer,Timeout,"
    "CheckStartup,CheckEvery,LeaveMsg,UseGlobalFolders,InboxFolder,OutboxFolder,SentFolder,DelFolder,DraftsFolder,"
    "TemplatesFolder,SpamFolder,ArchiveFolder,Expanded,AccountIndex,InReceivingAll,EmptyTrashOnExit,SpamFilter");

TMailAccount* TMailAccountList::AddNew() {
  auto account = std::make_unique<TMailAccount>(this);
  account->FidAccount = FreeID(account->FidAccount, QStringLiteral("MailAccountView"), QStringLiteral("idAccount"));
  account->FIndex = Count();
  return Append(std::move(account));
}

// With a repeated id the last account wins. Load can append an id already listed, so the newest
// copy is the one found.
int TMailAccountList::IndexOfAccount(int32_t idAccount) const {
  return IndexOfLast([idAccount](const TMailAccount& a) { return a.idAccount() == idAccount; });
}

TMailAccount* TMailAccountList::FindAccount(int32_t idAccount) const {
  const int i = IndexOfAccount(idAccount);
  return i < 0 ? nullptr : Items(i);
}

TMailFolder* TMailAccountList::FindFolder(int64_t idFolder) const {
  for (const auto& account : FItems)
    if (TMailFolder* folder = account->FindFolder(idFolder)) return folder;
  return nullptr;
}

TMailAccount* TMailAccountList::GlobalFolders() {
  if (TMailAccount* account = FindAccount(1)) return account;
  Load(1, false);
  if (TMailAccount* account = FindAccount(1)) return account;
  TMailAccount* account = AddNew();
  // The id has to be 1 before anything is stored, or the row would go in under the random id from
  // AddNew.
  account->SetidAccount(1);
  account->CreateDefaultFolders();
  account->Store(false);
  account->StoreFolders(false);
  return account;
}

TMailAccount* TMailAccountList::DefAccount() {
  const int32_t id = FDB->ReadFieldAsInteger(
      QStringLiteral("select idAccount from MailAccountView where idAccount=(select MailDefAccount from ParamView)"));
  if (TMailAccount* account = FindAccount(id)) return account;
  Load(id, false);
  if (TMailAccount* account = FindAccount(id)) return account;
  if (FItems.empty()) return nullptr;
  // Passes over the built-in accounts: ids 2, 1, 105 give 105, while 2 and 1 alone fall through to
  // the last, account 1.
  for (const auto& account : FItems)
    if (account->idAccount() > 2) return account.get();
  return FItems.back().get();
}

TMailAccount* TMailAccountList::AddAllInboxes() {
  TMailAccount* account = AddNew();
  account->SetidAccount(2);
  account->SetInReceivingAll(false);
  Move(Count() - 1, 0);
  return account;
}

void TMailAccountList::InboxCounts(int32_t& Total, int32_t& Unread) const {
  Total = 0;
  Unread = 0;
  for (const auto& account : FItems) {
    // A folder is an inbox when the inbox slot of its own account names it.
    const int32_t inbox = account->SpecialFolders(mftInbox);
    // Searches the account's own folders only. A slot that names a folder held by another account
    // finds nothing here, so a shared inbox is not added once per account that uses it.
    const TMailFolder* folder = inbox == 0 ? nullptr : account->FindFolder(inbox);
    if (!folder) continue;
    int32_t total = 0, unread = 0;
    GetMailFolderCounts(*folder, total, unread);
    Total += total;
    Unread += unread;
  }
}

int32_t TMailAccountList::AllInboxesTotalCount() const {
  int32_t total = 0, unread = 0;
  InboxCounts(total, unread);
  return total;
}

int32_t TMailAccountList::AllInboxesUnreadCount() const {
  int32_t total = 0, unread = 0;
  InboxCounts(total, unread);
  return unread;
}

void TMailAccountList::DeleteAccount(int32_t idAccount) {
  DeleteRow(QStringLiteral("delete from MailAccountView where idAccount=:P0"), idAccount,
            [idAccount](const TMailAccount& a) { return a.idAccount() == idAccount; });
}

void TMailAccountList::LoadAll() {
  Clear();
  TSQLRef q =
      FDB->ExecReadSQL(QStringLiteral("select %1 from MailAccountView order by AccountIndex,idAccount").arg(LoadFields));
  ReadRows(*q, [this] { return Append(std::make_unique<TMailAccount>(this)); });
}

void TMailAccountList::Load(int32_t idAccount, bool ClearList) {
  if (ClearList) Clear();
  TSQLRef q = FDB->PrepareReadSQL(QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(LoadFields));
  q->Params(0).SetInteger(idAccount);
  q->ExecQuery();
  ReadRows(*q, [this] { return Append(std::make_unique<TMailAccount>(this)); });
}

void TMailAccountList::LoadFolders() {
  if (FItems.empty()) return;
  // The account of each row by its id: the last account of that id, as FindAccount gives it.
  std::unordered_map<int32_t, TMailAccount*> accounts;
  for (const auto& account : FItems) {
    // The rows below are appended, so without this a second call would double the folders.
    ClearMailFolders(account->Folders());
    accounts[account->idAccount()] = account.get();
  }
  TSQLRef q = FDB->ExecReadSQL(
      QStringLiteral("select %1,idAccount from MailFolderView").arg(ItemTable(ItemLoadFields, itMailFolder)));
  // idAccount is selected behind the folder columns, which ReadMailFolderRow expects first, so it
  // is the last field however many there are.
  const int accountColumn = q->FieldCount() - 1;
  while (!q->Eof()) {
    const auto it = accounts.find(q->Field(accountColumn).AsInteger());
    if (it != accounts.end()) ReadMailFolderRow(it->second->Folders(), *q);
    q->Next();
  }
  q->Close();
}

void TMailAccountList::Store() { TMailRecordList::Store(false); }

void TMailAccountList::StoreFolders() {
  FDB->StartTransaction(1);
  // True says that transaction 1 is already open, so the folders of all accounts are committed
  // together.
  for (const auto& account : FItems) StoreMailFolders(account->Folders(), true);
  FDB->CommitTransaction(1);
}
