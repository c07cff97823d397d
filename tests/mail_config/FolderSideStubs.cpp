/*
 * Keeps an account's folders in a list in memory and moves them to and from rows of
 * MailFolderView. Loading replaces the list with one account's rows, and storing writes each
 * folder back by its id. Sender checks never touch the database: they read the global table
 * StubFolderSenders.
 */
#include "FolderSideStubs.h"

#include "database/Data.h"
#include "foundation/Random.h"
#include "model/core/ItemTypes.h"

QMap<int32_t, QStringList> StubFolderSenders;

TMailFolder* TMailFolderList::AddNew() {
  // The list owns the folder; the returned pointer survives later additions, since only the
  // unique_ptr moves, but dies when the list is cleared.
  Items.push_back(std::make_unique<TMailFolder>());
  Items.back()->idFolder = CreateID(100);
  return Items.back().get();
}

void TMailFolderListDeleter::operator()(TMailFolderList* Folders) const { delete Folders; }

TMailFolderListPtr NewMailFolderList(TMailAccount& Account) { return TMailFolderListPtr(new TMailFolderList(&Account)); }

void ClearMailFolders(TMailFolderList& Folders) { Folders.Items.clear(); }

void ReadMailFolderRow(TMailFolderList& Folders, TSQL& SQL) {
  TMailFolder* f = Folders.AddNew();
  // Replaces the id AddNew just made. Positions 0 and 3 depend on the column order ItemTable
  // gives; the counts stay 0.
  f->idFolder = SQL.Field(0).AsInt64();
  f->Name = SQL.Field(3).AsString();
}

void LoadMailFolders(TMailFolderList& Folders, int32_t idAccount) {
  ClearMailFolders(Folders);
  TDB& db = *Folders.Account()->DB();
  TSQLRef q = db.PrepareReadSQL(QStringLiteral("select %1 from MailFolderView where idAccount=:P0")
                                    .arg(ItemTable(ItemLoadFields, itMailFolder)));
  q->Params(0).SetInteger(idAccount);
  q->ExecQuery();
  while (!q->Eof()) {
    ReadMailFolderRow(Folders, *q);
    q->Next();
  }
  q->Close();
}

void StoreMailFolders(TMailFolderList& Folders, bool InTransaction) {
  // An empty list opens no transaction and deletes no rows.
  if (Folders.Items.empty()) return;
  TDB& db = *Folders.Account()->DB();
  // With InTransaction true, the caller has to commit.
  if (!InTransaction) db.StartTransaction(1);
  for (const auto& f : Folders.Items) {
    // Matching on idFolder updates a row that exists and inserts one otherwise; either way
    // idParent becomes 0.
    TSQLRef q = db.PrepareWriteSQL(
        1, QStringLiteral("update or insert into MailFolderView (idParent,idAccount,LastChanged,Name,idFolder) "
                          "values(0,:P0,current_timestamp,:P1,:P2) matching (idFolder)"));
    q->Params(0).SetInteger(Folders.Account()->idAccount());
    q->Params(1).SetString(f->Name);
    q->Params(2).SetInt64(f->idFolder);
    q->ExecQuery();
  }
  if (!InTransaction) db.CommitTransaction(1);
}

TMailFolder* FindMailFolder(const TMailFolderList& Folders, int64_t idFolder) {
  for (const auto& f : Folders.Items)
    if (f->idFolder == idFolder) return f.get();
  return nullptr;
}

void GetMailFolderCounts(const TMailFolder& Folder, int32_t& TotalCount, int32_t& UnreadCount) {
  TotalCount = Folder.TotalCount;
  UnreadCount = Folder.UnreadCount;
}

bool AnyFolderMessageFrom(TDB&, int32_t idFolder, const std::function<bool(const QString&)>& Match) {
  // A folder missing from the table gives an empty list, hence false.
  for (const QString& from : StubFolderSenders.value(idFolder))
    if (Match(from)) return true;
  return false;
}

// The standard folders of a new account (inbox to drafts), each named after its slot.
void TMailAccount::CreateDefaultFolders() {
  for (int t = mftInbox; t <= mftDrafts; ++t) {
    // A filled slot is kept, so a second call adds only what is missing.
    if (SpecialFolders(TMailFolderType(t)) != 0) continue;
    TMailFolder* f = Folders().AddNew();
    f->Name = QStringLiteral("Folder %1").arg(t);
    SetSpecialFolders(TMailFolderType(t), static_cast<int32_t>(f->idFolder));
  }
}
