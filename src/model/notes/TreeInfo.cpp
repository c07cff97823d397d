/*
 * Creates, loads, stores and deletes the named containers of an account. Rows pass through
 * ReadRows into items, and Store writes back a main row and a per-user row under separate flags,
 * with statements taken from the list's KindSQL, which has to be set before anything is stored.
 * Deleting with ToTrash moves the contents to the trash before the container's row goes, both in
 * one transaction. An item copies the list's default account when it is made, so a change of that
 * default reaches later items and not those already there.
 */
#include "model/notes/TreeInfo.h"
#include "model/core/ModelHelpers.h"

#include <QStringList>
#include <algorithm>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/TextTags.h"
#include "model/notes/NotesCommon.h"
#include "model/notes/Notes.h"
#include "platform/Errors.h"

namespace {
const QString kSubscription = QString::fromUtf16(SubscriptionPrefix);

// Throws for anything but a whole decimal number: " 12" gives 12, while "12x" and the empty part
// in "1,,2" are refused.
int64_t StrictID(const QString& S) {
  bool ok = false;
  const qlonglong v = S.trimmed().toLongLong(&ok, 10);
  if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return v;
}
}  // namespace

// --- TTreeInfo -----------------------------------------------------------------------------

TTreeInfo::TTreeInfo(TQIROItemList* List, TItemType ItemType)
    : TQIROItem(List, ItemType), FidAccount(static_cast<TTreeInfoList*>(List)->DefaultidAccount()), FColor(clNone) {}

TTreeInfoList* TTreeInfo::TreeList() const { return static_cast<TTreeInfoList*>(FList); }

QString TTreeInfo::GetFullText() const {
  throw EQIROError(QStringLiteral("A note tree or to-do list has no full text"));
}

void TTreeInfo::SetidAccount(int32_t Value) {
  if (Value == FidAccount) return;
  DoBeforeChange();
  FidAccount = Value;
  Touch();
}

void TTreeInfo::SetName(const QString& Value) { Change(FSubject, Value); }

void TTreeInfo::SetColor(int32_t Value) {
  if (NetworkReadOnly() || Value == FColor) return;
  FColor = Value;
  Touch();
}

// The selection belongs to the user's row, so it neither touches the container nor asks whether it
// is read-only.
void TTreeInfo::SetSelectedItem(int64_t Value) {
  if (Value == FSelectedItem) return;
  FSelectedItem = Value;
  FUserDataModified = true;
}

// Item must be a TTreeInfo. The account, the selected item and the subscription mark are not
// copied here.
void TTreeInfo::Assign(TQIROItem& Item, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  auto& src = static_cast<TTreeInfo&>(Item);
  FSubject = src.FSubject;
  SetColor(src.FColor);
  TQIROItem::Assign(Item, FullCopy);
}

void TTreeInfo::LoadFromQuery(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInteger());
  FLastChanged = SQL.Field(1).AsDateTime();
  QString name = SQL.Field(2).AsString();
  // The mark lives in the stored name: a row named with the prefix and "Work" loads as Name "Work"
  // with FSubs set, and BindMainRow puts the prefix back. Without that second half, storing the
  // container would lose the subscription.
  FSubs = name.startsWith(kSubscription);
  if (FSubs) name.remove(0, kSubscription.size());
  FSubject = name;
  FColor = SQL.Field(3).AsInteger();
  FSelectedItem = SQL.Field(4).AsInt64();
  FIndex = SQL.Field(5).AsInteger();
  FidEditor = SQL.Field(6).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(7).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(8).AsInt64());
  FidAccount = SQL.Field(9).AsInteger();
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
}

// The insert and the update number these parameters alike, with the id last, so New makes no
// difference.
void TTreeInfo::BindMainRow(TSQL& SQL, bool) {
  SQL.Params(0).SetDateTime(FLastChanged);
  BindText(SQL.Params(1), FSubs ? kSubscription + FSubject : FSubject);
  SQL.Params(2).SetInteger(FColor);
  SQL.Params(3).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(4).SetInt64(static_cast<int64_t>(FWriteAccess));
  SQL.Params(5).SetInteger(FidAccount);
  SQL.Params(6).SetInt64(FidItem);
}

void TTreeInfo::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInt64(FSelectedItem);
  SQL.Params(1).SetInteger(StoredIndex(FIndex));
  SQL.Params(2).SetInt64(FidItem);
}

void TTreeInfo::Store(bool InTransaction) {
  if (!FModified && !FUserDataModified) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  const TItemKindSQL& sql = FList->KindSQL();
  if (FModified) {
    // The main row goes first, so that a new container exists when its per-user row is written.
    UpdateOrInsert(db, sql.StoreUpdSQL, sql.StoreNewSQL, [this](TSQL& q) { BindMainRow(q, false); });
    FModified = false;
    FIsStored = true;
  }
  if (FUserDataModified) {
    UpdateOrInsert(db, sql.UserDataUpdSQL, sql.UserDataNewSQL, [this](TSQL& q) { BindUserData(q); });
    FUserDataModified = false;
  }
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TTreeInfoList -------------------------------------------------------------------------

TTreeInfoList::TTreeInfoList(TDB* DB, TItemType ItemType) : TItemListOf<TTreeInfo>(DB, ItemType) {}

std::unique_ptr<TQIROItem> TTreeInfoList::CreateItem() { return std::make_unique<TTreeInfo>(this, ItemType()); }

TTreeInfo* TTreeInfoList::AddNew() {
  auto item = CreateItem();
  TakeFreeID(*item);
  auto* t = static_cast<TTreeInfo*>(item.get());
  t->FSubject = NextNumberedName(*this, FNewName);
  // Counts on from the last item's own index, not from Count: after an item with index 7 the new
  // one gets 8, whatever gaps lie before it.
  if (Count() > 0) t->SetIndex(Get(Count() - 1)->Index() + 1);
  const TDateTime first = EncodeDateTime(2001, 1, 1);
  t->SetCreated(first);
  t->SetLastChanged(first);
  Add(std::move(item));
  return t;
}

// Does not empty the list, so that Load can call it once per batch.
void TTreeInfoList::ReadRows(TSQL& SQL) {
  // Loaded rows overwrite everything AddNew would set up, so the plain item is enough.
  while (!SQL.Eof()) {
    if (AcceptRowAt(SQL, 7)) Add(CreateItem())->LoadFromQuery(SQL);
    SQL.Next();
  }
  SQL.Close();
}

void TTreeInfoList::LoadFromQuery(TSQL& SQL) {
  Clear();
  ReadRows(SQL);
}

void TTreeInfoList::Load(const QString& IDs) {
  if (IDs.isEmpty()) return;
  // The ids go into the statement's text: only numbers are let through.
  QStringList ids;
  // All ids are checked before Clear, so a bad one throws while the old content is still there.
  // Writing them out again as numbers also drops blanks around them.
  for (const QString& s : IDs.split(u',')) ids << QString::number(StrictID(s));
  Clear();
  const QString key = QLatin1String(ItemIDFields[ItemType()]);
  for (qsizetype start = 0; start < ids.size(); start += LoadBatchSize) {
    const QString part = ids.mid(start, LoadBatchSize).join(u',');
    TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 in(%4)")
                                      .arg(LoadFields(), LoadTable(), key, part));
    ReadRows(*q);
  }
}

void TTreeInfoList::LoadAccount(int32_t idAccount) {
  // Remembered so that a later AddNew creates its container in this account. The rows come in the
  // kind's order, TreeIndex for note trees, which puts the highest index last, where AddNew looks
  // for it.
  FDefaultidAccount = idAccount;
  TSQLRef q = DB()->PrepareReadSQL(
      QStringLiteral("select %1 from %2 where idAccount=:P0 order by %3").arg(LoadFields(), LoadTable(), KindSQL().OrderBy));
  q->Params(0).SetInteger(idAccount);
  q->ExecQuery();
  LoadFromQuery(*q);
}

void TTreeInfoList::Store(bool InTransaction) {
  if (Count() == 0) return;
  if (!InTransaction) DB()->StartTransaction(1);
  for (int i = 0; i < Count(); ++i) Get(i)->Store(true);
  if (!InTransaction) DB()->CommitTransaction(1);
}

// Runs inside the caller's transaction, which must already be open. Without a contents list
// nothing happens; otherwise all live contents are loaded and then filtered by container.
void TTreeInfoList::TrashContents(const std::unordered_set<int64_t>& Containers) {
  std::unique_ptr<TQIROItemList> contents = CreateContentsList();
  if (!contents) return;
  contents->TakeItemEvents(*this);
  contents->LoadAll();
  // One pass of the contents list's own trash (the same statement for every item, children
  // first), taking the items from the last to the first.
  QStringList ids;
  for (int i = contents->Count() - 1; i >= 0; --i) {
    TQIROItem* item = contents->Get(i);
    if (Containers.count(ContainerOf(item))) ids << QString::number(item->idItem());
  }
  if (!ids.isEmpty()) contents->DeleteItems(ids.join(u','), true, true);
}

void TTreeInfoList::DeleteItem(TQIROItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL) {
  if (!Item || IndexOf(Item) < 0 || Item->ReadOnly()) return;
  Item->DoDelete();
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  // The database deletes the live contents of a deleted container: trashed first, they
  // survive in the trash.
  if (ToTrash) TrashContents({Item->idItem()});
  const QString view = QLatin1String(ItemEditViews[ItemType()]);
  const QString key = QLatin1String(ItemIDFields[ItemType()]);
  TSQLRef own;
  // A statement passed in must take the id as its first parameter; own keeps a local one alive
  // until it has run.
  TSQL* q = ASQL;
  if (!q) {
    own = db.PrepareWriteSQL(1, QStringLiteral("delete from %1 where %2=:P0").arg(view, key));
    q = own.get();
  }
  q->Params(0).SetInt64(Item->idItem());
  q->ExecQuery();
  if (!InTransaction) db.CommitTransaction(1);
  // Comes last, because the id is read from the item until here; if a statement throws, the item
  // stays in the list.
  Delete(IndexOf(Item));
}

void TTreeInfoList::DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) {
  if (IDs.isEmpty()) return;
  const QStringList parts = IDs.split(u',');
  std::vector<int64_t> ids;
  ids.reserve(static_cast<size_t>(parts.size()));
  for (const QString& s : parts) ids.push_back(StrictID(s));  // a bad entry fails before any deletion
  std::vector<TQIROItem*> doomed;
  std::unordered_set<TQIROItem*> seen;
  // Goes from the last id to the first. Ids not in the list and read-only items are skipped, and
  // seen drops repeats: "3,5,3" yields 3 and 5, since a second Delete would look for an item
  // already gone.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    TQIROItem* item = FindItem(*it);
    if (!item || item->ReadOnly() || !seen.insert(item).second) continue;
    item->DoDelete();
    doomed.push_back(item);
  }
  if (doomed.empty()) return;
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  if (ToTrash) {
    // The containers go into one set, so the contents are loaded once and not once for each
    // container.
    std::unordered_set<int64_t> containers;
    for (TQIROItem* item : doomed) containers.insert(item->idItem());
    TrashContents(containers);
  }
  QStringList remaining;
  for (TQIROItem* item : doomed) remaining << QString::number(item->idItem());
  db.ExecSQLBatch(1,
                  QStringLiteral("delete from %1 where %2=:P0")
                      .arg(QLatin1String(ItemEditViews[ItemType()]), QLatin1String(ItemIDFields[ItemType()])),
                  remaining.join(u','), true);
  if (!InTransaction) db.CommitTransaction(1);
  // The index is looked up each time, as a deletion moves the items behind it.
  for (TQIROItem* item : doomed) Delete(IndexOf(item));
}

// --- note trees ----------------------------------------------------------------------------

TNoteTreeInfoList::TNoteTreeInfoList(TDB* DB) : TTreeInfoList(DB, itNoteTree) {
  FNewName = GetLangStr(420) + u' ';
  // Filled by position: the main row's insert stands before its update, but the user row's update
  // before its insert.
  SetKindSQL({QString(), QStringLiteral("TreeIndex"),
              QStringLiteral("insert into NoteTreeEditView (LastChanged,Name,Color,ReadAccess,WriteAccess,idAccount,"
                             "idNoteTree) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)"),
              QStringLiteral("update NoteTreeEditView set LastChanged=:P0,Name=:P1,Color=:P2,ReadAccess=:P3,"
                             "WriteAccess=:P4,idAccount=:P5 where idNoteTree=:P6"),
              QStringLiteral("update NoteTreeUserDataView set SelectedNote=:P0,TreeIndex=:P1 where idNoteTree=:P2"),
              QStringLiteral("insert into NoteTreeUserDataView (SelectedNote,TreeIndex,idNoteTree) values(:P0,:P1,:P2)")});
}

std::unique_ptr<TQIROItemList> TNoteTreeInfoList::CreateContentsList() { return std::make_unique<TNoteList>(DB(), false); }

// The cast relies on CreateContentsList making a TNoteList.
int64_t TNoteTreeInfoList::ContainerOf(TQIROItem* Item) const { return static_cast<TNote*>(Item)->idTree(); }

int32_t GetDefaultNoteTree(TDB& DB, int32_t idAccount, bool InTransaction) {
  TNoteTreeInfoList trees(&DB);
  if (idAccount != 0)
    trees.LoadAccount(idAccount);
  else
    trees.LoadAll();
  // Takes the first match in load order. Nothing is written on this path; InTransaction matters
  // only when a tree has to be created.
  for (int i = 0; i < trees.Count(); ++i)
    if (!trees[i]->ReadOnly()) return trees[i]->idTree();
  TTreeInfo* t = trees.AddNew();
  if (idAccount != 0) t->SetidAccount(idAccount);
  t->Store(InTransaction);
  return t->idTree();
}
