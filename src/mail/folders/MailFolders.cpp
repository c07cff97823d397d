/*
 * Implements the folders of a mail account as rows of MailFolderView and as a flat list whose tree
 * exists through parent ids. A folder's type is not kept in its row: it is looked up in the
 * account's slots, and the shown name, the deletion limit and the handling of a delete depend on
 * it. Setters change memory and mark the folder; Store then writes a marked folder by update or,
 * if it has no row yet, by insert. DeleteFolder writes to the database at once. The free functions
 * at the end give the account side plain calls to the list.
 */
#include "mail/folders/MailFolders.h"

#include <unordered_set>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "mail/config/MailAccounts.h"
#include "mail/messages/MessageList.h"

// --- TMailFolder --------------------------------------------------------------------------------

TMailFolder::TMailFolder(TQIROItemList* List) : TQIROItem(List, itMailFolder) {}

TMailFolderList* TMailFolder::FolderList() const { return static_cast<TMailFolderList*>(FList); }

TMailAccount* TMailFolder::Account() const { return FolderList()->Account(); }

int TMailFolder::FolderType() const {
  // Searches the account's slots for this folder's id, so the type changes the moment a slot is
  // set or cleared. Without an account there are no slots and the folder is ordinary.
  const TMailAccount* account = Account();
  if (!account) return -1;
  for (int t = 0; t < MailFolderTypeCount; ++t)
    if (account->SpecialFolders(TMailFolderType(t)) == FidItem) return t;
  return -1;
}

int TMailFolder::HighFolderType() const {
  // The set of visited folders ends the walk when parent ids loop.
  std::unordered_set<const TQIROItem*> seen;
  for (const TQIROItem* f = this; f && seen.insert(f).second; f = f->Parent())
    if (const int t = static_cast<const TMailFolder*>(f)->FolderType(); t >= 0) return t;
  return -1;
}

QString TMailFolder::Name() const {
  const int t = FolderType();
  return t >= 0 ? GetLangSubStr(6000, t) : FSubject;
}

void TMailFolder::SetName(const QString& Value) {
  // A special folder shows a translated name; without the test against Name, storing back what the
  // user sees would overwrite the stored name.
  if (Value == Name() || Value == FSubject) return;
  FSubject = Value;
  Touch();
}

QString TMailFolder::GetPath() const {
  // For "May" below "Team" below the root folder "Work" the walk first gives "Team\" and then
  // "Work\Team\", and the result is "\Work\Team\". The folder's own name is not part of it.
  if (FidParent == 0) return QStringLiteral("\\");
  // The parent's path, then its name: the names of the ancestors up to the first one that is
  // not in the list (whose path is empty), or up to a top folder (whose path is "\"). A chain
  // that loops back has no path.
  QString path;
  std::unordered_set<const TQIROItem*> seen{this};
  const TQIROItem* p = FList->FindItem(FidParent);
  while (p) {
    if (!seen.insert(p).second) return QString();
    path.prepend(static_cast<const TMailFolder*>(p)->Name() + u'\\');
    if (p->idParent() == 0) return u'\\' + path;
    p = FList->FindItem(p->idParent());
  }
  return path;
}

void TMailFolder::SetSyncType(int32_t Value) {
  if (Value == FSyncType) return;
  if (FSyncType < 0) {
    // The recursion climbs through the switched-off ancestors and stops at the first one that is
    // on; they get 0, whatever Value is. Siblings and subfolders stay off.
    if (auto* parent = static_cast<TMailFolder*>(Parent()); parent && parent->FSyncType < 0) parent->SetSyncType(0);
  } else if (Value < 0) {
    // Each subfolder does the same for its own, so the whole branch goes off; one that already has
    // -1 returns at once.
    for (int i = 0; i < FList->Count(); ++i) {
      auto* f = static_cast<TMailFolder*>(FList->Get(i));
      if (f != this && f->FidParent == FidItem) f->SetSyncType(-1);
    }
  }
  FSyncType = Value;
  Touch();
}

int32_t TMailFolder::DeleteDays() const {
  // The account holds the limit for spam; the folder's own field is not read while the folder has
  // that type.
  if (FolderType() == mftSpam) return Account()->SpamDeleteDays();
  return FDeleteDays;
}

void TMailFolder::SetDeleteDays(int32_t Value) {
  if (FolderType() == mftSpam) Account()->SetSpamDeleteDays(Value);
  Change(FDeleteDays, Value);
}

void TMailFolder::SetShowUnread(bool Value) {
  Change(FShowUnread, Value);
  for (int i = 0; i < FList->Count(); ++i) {
    auto* f = static_cast<TMailFolder*>(FList->Get(i));
    if (f != this && f->FidParent == FidItem) f->SetShowUnread(Value);
  }
}

bool TMailFolder::HasSysSubFolder() const {
  for (int i = 0; i < FList->Count(); ++i) {
    auto* f = static_cast<TMailFolder*>(FList->Get(i));
    if (f != this && f->FidParent == FidItem && (f->FolderType() >= 0 || f->HasSysSubFolder())) return true;
  }
  return false;
}

bool TMailFolder::IsGmailFolder() const {
  const QString name = Name();
  return name == QLatin1String("[Gmail]") || name == QLatin1String("[Google Mail]");
}

void TMailFolder::LoadFromQuery(TSQL& SQL) {
  // Fields are taken by position, so the column list used by Load must keep this order. The
  // members are set directly, since the setters would mark the folder modified.
  SetidItem(SQL.Field(0).AsInt64());
  FidParent = SQL.Field(1).AsInteger();
  FLastChanged = SQL.Field(2).AsDateTime();
  FSubject = SQL.Field(3).AsString();
  FIndex = SQL.Field(4).AsInteger();
  FExpanded = SQL.Field(5).AsInteger() == 1;
  FSyncType = SQL.Field(6).AsInteger();
  // Two flags share the column: 1 is InToday and 2 hides the unread count, so 3 means in today
  // without an unread count.
  const int32_t inToday = SQL.Field(7).AsInteger();
  FInToday = (inToday & 1) != 0;
  FShowUnread = (inToday & 2) == 0;
  FNoInferiors = SQL.Field(8).AsInteger() == 1;
  // The sign carries AutoArchive: -30 reads as 30 days with AutoArchive, 30 as 30 days without it.
  const int32_t days = SQL.Field(9).AsInteger();
  FAutoArchive = days <= 0;
  FDeleteDays = days < 0 ? -days : days;
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
}

void TMailFolder::BindMainRow(TSQL& SQL, bool) {
  // The parameter numbers serve the update and the insert alike, so both statements must list the
  // columns in one order with idFolder last.
  const TMailAccount* account = Account();
  SQL.Params(0).SetInt64(FidParent);
  SQL.Params(1).SetInteger(account ? account->idAccount() : 0);
  SQL.Params(2).SetDateTime(FLastChanged);
  SQL.Params(3).SetString(FSubject);
  SQL.Params(4).SetInteger(FIndex);
  SQL.Params(5).SetInteger(FExpanded ? 1 : 0);
  SQL.Params(6).SetInteger(FSyncType);
  SQL.Params(7).SetInteger((FInToday ? 1 : 0) | (FShowUnread ? 0 : 2));
  SQL.Params(8).SetInteger(FNoInferiors ? 1 : 0);
  SQL.Params(9).SetInteger(FAutoArchive ? -FDeleteDays : FDeleteDays);
  SQL.Params(10).SetInt64(FidItem);
}

void TMailFolder::Store(bool InTransaction) {
  if (!FModified && !FUserDataModified) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(
      1, QStringLiteral("update MailFolderView set idParent=:P0,idAccount=:P1,LastChanged=:P2,Name=:P3,FolderIndex=:P4,"
                        "Expanded=:P5,SyncType=:P6,InToday=:P7,NoInferiors=:P8,DeleteDays=:P9 where idFolder=:P10"));
  BindMainRow(*q, false);
  q->ExecQuery();
  // The update hit no row, so the folder is new to the database.
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into MailFolderView (idParent,idAccount,LastChanged,Name,FolderIndex,"
                                             "Expanded,SyncType,InToday,NoInferiors,DeleteDays,idFolder) values(:P0,"
                                             ":P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)"));
    BindMainRow(*q, true);
    q->ExecQuery();
  }
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TMailFolderList ----------------------------------------------------------------------------

TMailFolderList::TMailFolderList(TDB* DB, TMailAccount* Account)
    : TItemListOf<TMailFolder>(DB, itMailFolder), FAccount(Account) {}

std::unique_ptr<TQIROItem> TMailFolderList::CreateItem() { return std::make_unique<TMailFolder>(this); }

void TMailFolderList::Load(int32_t idAccount) {
  TSQLRef q = DB()->PrepareReadSQL(QStringLiteral("select %1 from MailFolderView where idAccount=:P0").arg(LoadFields()));
  q->Params(0).SetInteger(idAccount);
  q->ExecQuery();
  LoadFromQuery(*q);
}

void TMailFolderList::Store(bool InTransaction) {
  if (Count() == 0) return;
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  for (int i = 0; i < Count(); ++i) Get(i)->Store(true);
  if (!InTransaction) db.CommitTransaction(1);
}

void TMailFolderList::DeleteFolder(int64_t idFolder) {
  TMailFolder* folder = FindItem(idFolder);
  if (!folder) return;
  TDB& db = *DB();
  const int32_t deleted = FAccount ? FAccount->SpecialFolders(mftDeletedItems) : 0;
  if (folder->HasParent(deleted)) {
    db.ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=:P0"), idFolder, false);
    // The database deletes the subfolders with it; the folder's own entry stays for the caller.
    RemoveDescendants(idFolder);
    return;
  }
  // The deleted-items folder itself, or a folder that holds it (such as a server's "[Gmail]"
  // folder above its trash), cannot move below it: the tree would loop. It stays where it is.
  if (deleted != 0) {
    const TMailFolder* d = FindItem(deleted);
    if (deleted == idFolder || (d && d->HasParent(idFolder))) return;
  }
  // Read before the slot is cleared below; afterwards the folder would have no type.
  const int type = folder->FolderType();
  folder->SetidParent(deleted);
  // Templates and archive lose their special role when deleted. From then on the stored name is
  // shown, so the translated name is written to the row. Such a type comes from an account's
  // slots, so FAccount is set here.
  if (type == mftTemplates || type == mftArchive) {
    const QString name = GetLangSubStr(6000, type);
    db.StartTransaction(1);
    db.PrepareWriteSQL(1, QStringLiteral("update MailAccountView set LastChanged=current_timestamp,%1=0 where idAccount=%2")
                              .arg(type == mftTemplates ? QStringLiteral("TemplatesFolder") : QStringLiteral("ArchiveFolder"))
                              .arg(FAccount->idAccount()))
        ->ExecQuery();
    TSQLRef q = db.PrepareWriteSQL(
        1, QStringLiteral("update MailFolderView set idParent=%1,LastChanged=current_timestamp,Name=:P0 where idFolder=%2")
               .arg(deleted)
               .arg(idFolder));
    q->Params(0).SetString(name);
    q->ExecQuery();
    db.CommitTransaction(1);
    // The slot is cleared before SetName: while the folder is still special, Name already returns
    // this text and SetName would ignore it.
    FAccount->SetSpecialFolders(TMailFolderType(type), 0);
    // In memory too, so that a later store of the folder does not write its old name back.
    folder->SetName(name);
  } else {
    db.ExecWriteSQL(1, QStringLiteral("update MailFolderView set idParent=%1,LastChanged=current_timestamp where idFolder=%2")
                           .arg(deleted)
                           .arg(idFolder),
                    false);
  }
}

// --- calls of the account side ------------------------------------------------------------------

void TMailFolderListDeleter::operator()(TMailFolderList* Folders) const { delete Folders; }

TMailFolderListPtr NewMailFolderList(TMailAccount& Account) {
  return TMailFolderListPtr(new TMailFolderList(Account.DB(), &Account));
}

void ClearMailFolders(TMailFolderList& Folders) { Folders.Clear(); }

void LoadMailFolders(TMailFolderList& Folders, int32_t idAccount) { Folders.Load(idAccount); }

void StoreMailFolders(TMailFolderList& Folders, bool InTransaction) { Folders.Store(InTransaction); }

void ReadMailFolderRow(TMailFolderList& Folders, TSQL& SQL) { Folders.AddForRow()->LoadFromQuery(SQL); }

TMailFolder* FindMailFolder(const TMailFolderList& Folders, int64_t idFolder) { return Folders.FindItem(idFolder); }

void GetMailFolderCounts(const TMailFolder& Folder, int32_t& TotalCount, int32_t& UnreadCount) {
  TotalCount = Folder.TotalCount;
  UnreadCount = Folder.UnreadCount;
}

bool AnyFolderMessageFrom(TDB& DB, int32_t idFolder, const std::function<bool(const QString& FromFull)>& Match) {
  // Loads the folder's messages into a list of its own and stops at the first match. FromFull may
  // have to read the header blob of a message with a query, so a search without a match is costly
  // in a large folder.
  TMessageList messages(&DB);
  messages.LoadFromFolder(idFolder, false);
  for (int i = 0; i < messages.Count(); ++i)
    if (Match(messages[i]->FromFull())) return true;
  return false;
}
