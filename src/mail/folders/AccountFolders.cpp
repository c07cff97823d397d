// The folder upkeep of a mail account: finding server folders by path and name, recognising
// special folders by their attributes and usual names, making the standard, templates, spam and
// archive folders, sorting, and refreshing the message counts.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "mail/config/MailAccounts.h"
#include "mail/folders/MailFolders.h"
#include "model/core/SyncInfo.h"

namespace {

// The word a server's attributes carry for each type (none for templates).
const char* const AttributeWords[MailFolderTypeCount] = {"inbox", "outbox", "sent", "trash",
                                                         "drafts", "",      "junk", "archive"};

// Lower-case names, parted by commas, at the position of the type's slot. IsSystemFolderName
// compares them with a lower-cased folder name, so an entry with a capital letter would not match.
const char* const UsualNames[MailFolderTypeCount] = {
    "inbox,posteingang,входящие,posta in arrivo,recibidos,boîte de réception",
    "outbox,postausgang,ausgang,исходяшие,posta in uscita,salida,boîte d'envoi",
    "sent items,sent,sent mail,gesendete objekte,gesendet,отправленные,posta inviata,enviados,messages envoyés",
    "deleted items,trash,gelöschte objekte,papierkorb,корзина,удаленные,cestino,papelera,corbeille",
    "drafts,entwürfe,черновики,borradores,brouillons",
    "",
    "spam,junk,junk mail,junk email,спам,correo no deseado",
    "archive,archiv,архив,archivo,archivio"};

// Folders of Exchange-style servers that hold no mail.
const char* const NonMailFolders[] = {"Calendar", "Contacts", "Journal", "Notes", "Tasks", "Sync Issues"};

const QStringList& UsualNameList(int Type) {
  static const std::vector<QStringList> lists = [] {
    std::vector<QStringList> out;
    for (const char* names : UsualNames) {
      QStringList l;
      for (const QString& n : QString::fromUtf8(names).split(u',', Qt::SkipEmptyParts)) l << n.trimmed();
      out.push_back(l);
    }
    return out;
  }();
  return lists[static_cast<size_t>(Type)];
}

bool IsOutlookService(const TMailAccount& Account) {
  const TMailOAuthService s = Account.OAuthService();
  return s == mosOutlook || s == mosOffice365;
}

void EnsureFoldersLoaded(TMailAccount& Account) {
  if (Account.Folders().Count() == 0) Account.LoadFolders();
}

// The folder account 1 holds for a type when the account uses the global folders.
TMailAccount* GlobalAccount(TMailAccount& Account) {
  return Account.List() ? Account.List()->GlobalFolders() : nullptr;
}

// With global folders the folder is made in the account that holds them and this account takes
// over its id, so the slot must be copied after AddFolderToAccount has filled it. The Store here
// writes the changed slot of this account.
void CreateSpecialFolder(TMailAccount& Account, TMailFolderType Type, int32_t SyncType) {
  if (Account.UseGlobalFolders()) {
    TMailAccount* global = GlobalAccount(Account);
    if (!global) return;
    AddFolderToAccount(*global, Type, SyncType);
    Account.SetSpecialFolders(Type, global->SpecialFolders(Type));
    Account.Store(false);
  } else {
    AddFolderToAccount(Account, Type, SyncType);
  }
}

}  // namespace

bool IsSystemFolderAttrubutes(const QString& FolderAttributes, int Type) {
  // A type without an attribute word must fail here, since every text contains the empty string.
  if (Type < 0 || Type >= MailFolderTypeCount || !*AttributeWords[Type]) return false;
  return FolderAttributes.toLower().contains(QLatin1String(AttributeWords[Type]));
}

bool IsSystemFolderName(const QString& FolderName, int Type) {
  if (Type < 0 || Type >= MailFolderTypeCount) return false;
  const QString name = FolderName.toLower();
  if (name == GetLangSubStr(6000, Type).toLower()) return true;
  return UsualNameList(Type).contains(name);
}

int MailCompareFolders(TMailFolder* Folder1, TMailFolder* Folder2) {
  const int level1 = Folder1->Level(), level2 = Folder2->Level();
  if (level1 != level2) return level1 < level2 ? -1 : 1;
  const int type1 = Folder1->FolderType(), type2 = Folder2->FolderType();
  if ((type1 >= 0) != (type2 >= 0)) return type1 >= 0 ? -1 : 1;
  if (type1 >= 0) return type1 - type2;
  return QString::localeAwareCompare(Folder1->Name().toLower(), Folder2->Name().toLower());
}

void AddToAccount(TMailAccount& Account) {
  // A filled slot means the account has its templates folder, so a second call changes nothing.
  if (Account.SpecialFolders(mftTemplates) != 0) return;
  EnsureFoldersLoaded(Account);
  TMailFolderList& folders = Account.Folders();
  const TMailFolder* drafts = folders.FindItem(Account.SpecialFolders(mftDrafts));
  // Makes a gap right behind the drafts folder: with drafts at index 4, the folders at 5 and 6 go
  // to 6 and 7 and the new one takes 5. Without a drafts folder d is -1, the folders from 0 on
  // move up and the new one takes 0. The shift runs before AddNew, so the new folder is not moved
  // itself.
  const int32_t d = drafts ? drafts->Index() : -1;
  for (int i = 0; i < folders.Count(); ++i)
    if (folders[i]->Index() > d) folders[i]->SetIndex(folders[i]->Index() + 1);
  TMailFolder* f = folders.AddNew();
  Account.SetSpecialFolders(mftTemplates, static_cast<int32_t>(f->idItem()));
  f->SetSyncType(3);
  f->SetIndex(d + 1);
  folders.Store(false);
  Account.Store(false);
}

void AddFolderToAccount(TMailAccount& Account, int Type, int32_t SyncType) {
  const TMailFolderType type = TMailFolderType(Type);
  if (Account.SpecialFolders(type) != 0) return;
  EnsureFoldersLoaded(Account);
  // The null character as separator keeps a name with a slash or backslash in one piece, so the
  // search stays among the root folders. An existing root folder of that name is taken over before
  // a new one is made.
  TMailFolder* f = Account.FindFolder(GetLangSubStr(6000, Type), QChar(0), true, QString(), nullptr);
  if (!f) return;
  Account.SetSpecialFolders(type, static_cast<int32_t>(f->idItem()));
  f->SetSyncType(SyncType);
  f->SetAutoArchive(type != mftSpam);
  f->Store(false);
  Account.Store(false);
}

// --- TMailAccount -------------------------------------------------------------------------------

TMailFolder* TMailAccount::FindFolder(const QString& FullName, QChar Separator, bool AllowAdd,
                                      const QString& FolderAttributes, TSyncInfoList* SyncInfo) {
  // Splits off the last segment and resolves the rest by recursion: "Work/Team/May" with "/" gives
  // the parent path "Work/Team" and the name "May". Missing parents are added when AllowAdd is
  // set. A path that ends with the separator has an empty name and finds nothing.
  const qsizetype at = FullName.lastIndexOf(Separator);
  const QString parentPath = at < 0 ? QString() : FullName.left(at);
  const QString name = at < 0 ? FullName : FullName.mid(at + 1);
  if (name.isEmpty()) return nullptr;
  int64_t parentID = 0;
  if (!parentPath.isEmpty()) {
    // The attributes and SyncInfo describe the last segment, so the parent is searched without
    // them.
    TMailFolder* parent = FindFolder(parentPath, Separator, AllowAdd, QString(), nullptr);
    // A path whose parent does not exist names no folder (rather than a root folder of that name).
    if (!parent) return nullptr;
    parentID = parent->idItem();
  }
  return FindFolder(name, parentID, AllowAdd, FolderAttributes, true, SyncInfo);
}

TMailFolder* TMailAccount::FindFolder(const QString& FolderName, int64_t ParentID, bool AllowAdd,
                                      const QString& FolderAttributes, bool SearchInSystemFolders,
                                      TSyncInfoList* SyncInfo) {
  TMailFolderList& folders = Folders();
  for (int i = 0; i < folders.Count(); ++i) {
    TMailFolder* f = folders[i];
    if (f->idParent() != ParentID) continue;
    const int type = f->FolderType();
    // A special folder shows a translated name, so it is also matched by the server's attribute
    // or, where allowed, by a usual name of its type: "Trash" from the server finds the local
    // folder of type 3 whatever the user's language.
    const bool special = type >= 0 && (IsSystemFolderAttrubutes(FolderAttributes, type) ||
                                       (SearchInSystemFolders && IsSystemFolderName(FolderName, type)));
    if (!special && f->Name().compare(FolderName, Qt::CaseInsensitive) != 0) continue;
    // A folder that SyncInfo already lists is passed over, so two server folders do not end up on
    // one local folder.
    if (SyncInfo && SyncInfo->IndexOfSyncInfo(f->idItem(), true) >= 0) continue;
    // Keeps the server's name as the stored name; the shown one still comes from the type, see
    // TMailFolder::Name.
    if (type >= 0 && f->Name().compare(FolderName, Qt::CaseInsensitive) != 0) f->SetName(FolderName);
    return f;
  }
  if (!AllowAdd) return nullptr;
  TMailFolder* f = folders.AddNew();
  f->SetNoInferiors(FolderAttributes.toLower().contains(QLatin1String("noinferiors")));
  f->SetidParent(ParentID);
  f->SetName(FolderName);
  if (SearchInSystemFolders) {
    // The new folder takes the first type whose slot is still free and whose attribute word or
    // names fit. A type that has its folder is skipped, so a second "Sent" under another parent
    // becomes an ordinary folder.
    for (int t = 0; t < MailFolderTypeCount; ++t) {
      const TMailFolderType type = TMailFolderType(t);
      if (SpecialFolders(type) != 0) continue;
      if (!IsSystemFolderAttrubutes(FolderAttributes, t) && !IsSystemFolderName(FolderName, t)) continue;
      SetSpecialFolders(type, static_cast<int32_t>(f->idItem()));
      f->SetInToday(type == mftInbox);
      if (type == mftOutbox) f->SetSyncType(IsOutlookService(*this) ? 3 : 2);
      f->SetAutoArchive(type != mftSpam);
      break;
    }
  }
  if (IsOutlookService(*this)) {
    for (const char* nonMail : NonMailFolders) {
      const QString name = QString::fromLatin1(nonMail);
      // Just one folder per name is tried, the last in the list. The new folder is switched off
      // with -1 when it is that folder or lies below it.
      for (int i = folders.Count() - 1; i >= 0; --i) {
        TMailFolder* g = folders[i];
        if (g->Name() != name) continue;
        if (g == f || f->HasParent(g->idItem())) f->SetSyncType(-1);
        break;
      }
    }
  }
  return f;
}

void TMailAccount::CreateDefaultFolders() {
  // The new folders get no name: TMailFolder::Name takes it from the type once the slot holds the
  // id. This method calls no Store, that is left to the caller.
  for (int t = mftInbox; t <= mftDrafts; ++t) {
    const TMailFolderType type = TMailFolderType(t);
    if (SpecialFolders(type) != 0) continue;
    if (UseGlobalFolders()) {
      if (TMailAccount* global = GlobalAccount(*this); global && global != this)
        SetSpecialFolders(type, global->SpecialFolders(type));
      continue;
    }
    TMailFolder* f = Folders().AddNew();
    SetSpecialFolders(type, static_cast<int32_t>(f->idItem()));
    f->SetInToday(type == mftInbox);
  }
}

void TMailAccount::CreateTemplatesFolder() {
  if (UseGlobalFolders()) {
    TMailAccount* global = GlobalAccount(*this);
    if (!global) return;
    AddToAccount(*global);
    SetSpecialFolders(mftTemplates, global->SpecialFolders(mftTemplates));
    Store(false);
  } else {
    AddToAccount(*this);
  }
}

void TMailAccount::CreateSpamFolder() { CreateSpecialFolder(*this, mftSpam, 2); }

void TMailAccount::CreateArchiveFolder() { CreateSpecialFolder(*this, mftArchive, 3); }

void TMailAccount::SortFolders() {
  TMailFolderList& folders = Folders();
  const int n = folders.Count();
  // The order is worked out on plain pointers while the folders are still in the list, since the
  // comparison asks a folder for its type through the list's account. The stable sort keeps
  // folders that compare equal in their former order.
  std::vector<TMailFolder*> order;
  order.reserve(n);
  for (int i = 0; i < n; ++i) order.push_back(folders[i]);
  std::stable_sort(order.begin(), order.end(),
                   [](TMailFolder* a, TMailFolder* b) { return MailCompareFolders(a, b) < 0; });
  // Out from the end (no shifting), back in the sorted order.
  std::unordered_map<TMailFolder*, std::unique_ptr<TQIROItem>> owned;
  // Extract hands over ownership, so the map keeps the folders alive between the two loops and the
  // pointers in order stay valid.
  for (int i = n - 1; i >= 0; --i) {
    std::unique_ptr<TQIROItem> p = folders.Extract(i);
    auto* raw = static_cast<TMailFolder*>(p.get());
    owned.emplace(raw, std::move(p));
  }
  for (int i = 0; i < n; ++i) {
    folders.Add(std::move(owned[order[static_cast<size_t>(i)]]));
    order[static_cast<size_t>(i)]->SetIndex(i);
  }
  folders.Store(false);
}

void TMailAccount::UpdateUnreadCount(int64_t idFolder) {
  TMailFolderList& folders = Folders();
  TDB& db = *DB();
  if (idFolder != 0) {
    TMailFolder* f = folders.FindItem(idFolder);
    if (!f) return;
    f->TotalCount = db.ReadFieldAsInteger(QStringLiteral("select count(idMessage) from MessageView where idFolder=:P0"), idFolder);
    f->UnreadCount = f->ShowUnread() ? db.ReadFieldAsInteger(QStringLiteral("select count(idMessage) from MessageView "
                                                                            "where idFolder=:P0 and Unread=1"),
                                                             idFolder)
                                     : 0;
    return;
  }
  // Zeroed first, because the unread query returns no row for a folder without unread messages,
  // which would otherwise keep its old count.
  for (int i = 0; i < folders.Count(); ++i) {
    folders[i]->TotalCount = 0;
    folders[i]->UnreadCount = 0;
  }
  const auto fill = [&](const QString& sql, bool unread) {
    TSQLRef q = db.PrepareReadSQL(sql);
    q->Params(0).SetInteger(idAccount());
    q->ExecQuery();
    while (!q->Eof()) {
      if (TMailFolder* f = folders.FindItem(q->Field(0).AsInt64())) (unread ? f->UnreadCount : f->TotalCount) = q->Field(1).AsInteger();
      q->Next();
    }
    q->Close();
  };
  // The left join gives a folder without messages one row whose idMessage is null, which count
  // leaves out: the total is 0.
  fill(QStringLiteral("select F.idFolder,count(idMessage) from MailFolderView F left join MessageView M on "
                      "F.idFolder=M.idFolder where F.idAccount=:P0 group by F.idFolder"),
       false);
  // Bit 2 of InToday marks a folder that hides its unread count (see TMailFolder::BindMainRow).
  // Here the stored value decides, so a change of ShowUnread takes effect once the folder has been
  // stored.
  fill(QStringLiteral("select F.idFolder,count(idMessage) from MailFolderView F left join MessageView M on "
                      "F.idFolder=M.idFolder where F.idAccount=:P0 and BIN_AND(InToday,2)=0 and Unread=1 group by "
                      "F.idFolder"),
       true);
}
