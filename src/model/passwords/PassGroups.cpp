/*
 * Keeps password groups in memory and writes them back in three independent parts: the main row,
 * the per-user row and the membership rows, each guarded by its own modified flag. Membership is
 * read lazily, so a null set means "not read yet" and differs from an empty one. Changes to it go
 * through MembersChanged, and StorePassEntries later replaces the rows as a whole. The list runs
 * both stores for every group in one transaction, and when reading a stream it renumbers groups
 * whose ids are already in use.
 */
#include "model/passwords/PassGroups.h"

#include <unordered_map>
#include <vector>

#include "database/Data.h"
#include "model/core/Attachments.h"
#include "model/core/ModelHelpers.h"
#include "model/core/StreamStrings.h"

namespace {

// A member id as the Assignees row needs it; 0 for a text that is no number.
int64_t MemberID(const QString& S, bool& Ok) {
  // Ok has to be tested by the caller, because the text "0" also gives 0 but with Ok true.
  const qlonglong v = S.trimmed().toLongLong(&Ok, 10);
  return Ok ? v : 0;
}
}  // namespace

// --- TPassGroup ----------------------------------------------------------------------------

TPassGroup::TPassGroup(TQIROItemList* List) : TQIROItem(List, itPassGroup) {}

TPassGroup::~TPassGroup() = default;

void TPassGroup::SetTitle(const QString& Value) { Change(FSubject, Value); }

void TPassGroup::SetIconIndex(int32_t Value) {
  if (Value == FIconIndex) return;
  // Runs before the assignment, while the group still holds its old icon.
  DoBeforeChange();
  FIconIndex = Value;
  Touch();
}

// Marks only the per-user row: opening or closing a node leaves LastChanged and the main row
// alone.
void TPassGroup::SetExpanded(bool Value) {
  if (Value == FExpanded) return;
  FExpanded = Value;
  FUserDataModified = true;
}

std::set<QString>& TPassGroup::Members() {
  if (!FPassEntries) FPassEntries = std::make_unique<std::set<QString>>();
  return *FPassEntries;
}

// Leaves FModified unset, so Store may skip this group; that is why StorePassEntries writes
// LastChanged itself.
void TPassGroup::MembersChanged() {
  FLastChanged = Now();
  FPassEntriesModified = true;
}

const std::set<QString>& TPassGroup::PassEntries() {
  if (!FPassEntries) LoadPassEntries();
  return *FPassEntries;
}

// Changes still pending from AddPassEntry or DeletePassEntry are written too, even when Value
// equals the current set, since the store at the end looks only at the flag.
void TPassGroup::SetPassEntries(const QStringList& Value) {
  if (NetworkReadOnly()) return;
  std::set<QString> next(Value.begin(), Value.end());
  // A list that was never read says nothing of the stored rows: they are replaced as well.
  const bool unread = !FPassEntries;
  std::set<QString>& members = Members();
  if (unread || next != members) {
    members = std::move(next);
    MembersChanged();
  }
  StorePassEntries(false);
}

// An id already present leaves the flag and the stamp untouched. Ids are compared as text, so "10"
// sorts before "9".
void TPassGroup::AddPassEntry(const QString& ID) {
  if (ID.isEmpty()) return;
  PassEntries();
  if (Members().insert(ID).second) MembersChanged();
}

void TPassGroup::AddPassEntries(const QString& ID) {
  for (const QString& id : ID.split(u',', Qt::SkipEmptyParts)) AddPassEntry(id);
}

void TPassGroup::DeletePassEntry(const QString& ID) {
  PassEntries();
  if (Members().erase(ID) > 0) MembersChanged();
}

void TPassGroup::ClearPassEntries() {
  PassEntries();
  if (Members().empty()) return;
  Members().clear();
  MembersChanged();
}

// Replaces whatever the set holds, so additions and removals not yet stored are dropped together
// with their flag.
void TPassGroup::LoadPassEntries() {
  // Reading what is stored is no change of the group: LastChanged stays as loaded.
  std::set<QString>& members = Members();
  members.clear();
  TSQLRef q = DB().PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  while (!q->Eof()) {
    members.insert(QString::number(q->Field(0).AsInt64()));
    q->Next();
  }
  q->Close();
  FPassEntriesModified = false;
}

void TPassGroup::StorePassEntries(bool InTransaction) {
  if (!FPassEntriesModified) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  // Old rows go first and the set is then inserted afresh; with an empty set only the delete
  // remains, which is how ClearPassEntries reaches the database. Both steps share one transaction,
  // so the group is not committed with its members half written.
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("delete from Assignees where idTask=:P0"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  if (FPassEntries && !FPassEntries->empty()) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
    for (const QString& id : *FPassEntries) {
      bool ok = false;
      const int64_t member = MemberID(id, ok);
      if (!ok) continue;  // a text that names no entry makes no row
      q->Params(0).SetInt64(FidItem);
      q->Params(1).SetInt64(member);
      q->ExecQuery();
    }
  }
  q = db.PrepareWriteSQL(1, QStringLiteral("update PassGroupEditView set LastChanged=:P0 where idPassGroup=:P1"));
  q->Params(0).SetDateTime(FLastChanged);
  q->Params(1).SetInt64(FidItem);
  q->ExecQuery();
  if (!InTransaction) db.CommitTransaction(1);
  FPassEntriesModified = false;
}

// A full copy passes the read-only test. Item must really be a TPassGroup, as the cast is
// unchecked. The setters flag a change only where the values differ, and this method copies no
// members itself.
void TPassGroup::Assign(TQIROItem& Item, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  auto& g = static_cast<TPassGroup&>(Item);
  FSubject = g.FSubject;
  SetExpanded(g.FExpanded);
  SetIconIndex(g.FIconIndex);
  TQIROItem::Assign(Item, FullCopy);
}

// Columns are taken by position, so the select list must keep this order. The modified flags are
// cleared and the membership is left as it was; for a new group that means unread until
// PassEntries is called.
void TPassGroup::LoadFromQuery(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInt64());
  FidParent = SQL.Field(1).AsInt64();
  FCreated = SQL.Field(2).AsDateTime();
  FLastChanged = SQL.Field(3).AsDateTime();
  FSubject = SQL.Field(4).AsString();
  FIconIndex = SQL.Field(5).AsInteger();
  FExpanded = SQL.Field(6).AsInteger() == 1;
  FIndex = SQL.Field(7).AsInteger();
  FidEditor = SQL.Field(8).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(9).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(10).AsInt64());
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
}

// The flag for a new row is ignored because insert and update number their parameters alike, with
// the id as :P7 in both.
void TPassGroup::BindMainRow(TSQL& SQL, bool) {
  SQL.Params(0).SetInt64(FidParent);
  SQL.Params(1).SetDateTime(FCreated);
  SQL.Params(2).SetDateTime(FLastChanged);
  BindText(SQL.Params(3), FSubject);
  SQL.Params(4).SetInteger(FIconIndex);
  SQL.Params(5).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(6).SetInt64(static_cast<int64_t>(FWriteAccess));
  SQL.Params(7).SetInt64(FidItem);
}

void TPassGroup::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInteger(FExpanded ? 1 : 0);
  SQL.Params(1).SetInteger(FIndex);
  SQL.Params(2).SetInt64(FidItem);
}

// Membership changes alone do not get past the first test; callers must also run StorePassEntries,
// as the list's Store does.
void TPassGroup::Store(bool InTransaction) {
  if (!FModified && !FUserDataModified) return;
  DoStore();
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  const TItemKindSQL& sql = FList->KindSQL();
  if (FModified) {
    // The same binding is used for the update and, if that matched no row, for the insert, so a
    // false flag is right for both.
    UpdateOrInsert(db, sql.StoreUpdSQL, sql.StoreNewSQL, [this](TSQL& q) { BindMainRow(q, false); });
    FModified = false;
    FIsStored = true;
  }
  if (FUserDataModified) {
    UpdateOrInsert(db, sql.UserDataUpdSQL, sql.UserDataNewSQL, [this](TSQL& q) { BindUserData(q); });
    FUserDataModified = false;
  }
  if (TAttachmentList* atts = AttachmentsIfAny()) atts->Store(true, false);
  if (!InTransaction) db.CommitTransaction(1);
}

// After the base part come one byte for the expanded state, a 32-bit icon index and the comma text
// of member ids; LoadFromStream must read them in this order. Members not read yet are fetched
// from the database here.
void TPassGroup::StoreToStream(QIODevice& Stream) {
  TQIROItem::StoreToStream(Stream);
  WriteUInt8(Stream, FExpanded ? 1 : 0);
  WriteInt32(Stream, FIconIndex);
  const std::set<QString>& members = PassEntries();
  StoreStrToStream(Stream, QStringList(members.begin(), members.end()).join(u','));
}

void TPassGroup::LoadFromStream(QIODevice& Stream) {
  TQIROItem::LoadFromStream(Stream);
  FExpanded = ReadUInt8(Stream) != 0;
  FIconIndex = ReadInt32(Stream);
  const QStringList ids = LoadStrFromStream(Stream).split(u',', Qt::SkipEmptyParts);
  // Members() rather than PassEntries(): the stream replaces the set, so stored rows need not be
  // read. Marking it changed makes the next StorePassEntries write the rows under whatever id the
  // group has by then, which allows the list to renumber it after loading.
  std::set<QString>& members = Members();
  members = std::set<QString>(ids.begin(), ids.end());
  MembersChanged();
}

// --- TPassGroupList ------------------------------------------------------------------------

TPassGroupList::TPassGroupList(TDB* DB, bool Deleted) : TItemListOf<TPassGroup>(DB, itPassGroup) {
  SetKindSQL({Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0"), QString(),
              QStringLiteral("insert into PassGroupEditView (idParent,Created,LastChanged,Subject,IconIndex,ReadAccess,"
                             "WriteAccess,idPassGroup) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)"),
              QStringLiteral("update PassGroupEditView set idParent=:P0,Created=:P1,LastChanged=:P2,Subject=:P3,"
                             "IconIndex=:P4,ReadAccess=:P5,WriteAccess=:P6 where idPassGroup=:P7"),
              QStringLiteral("update PassGroupUserDataView set Expanded=:P0,GroupIndex=:P1 where idPassGroup=:P2"),
              QStringLiteral("insert into PassGroupUserDataView (Expanded,GroupIndex,idPassGroup) values(:P0,:P1,:P2)")});
}

std::unique_ptr<TQIROItem> TPassGroupList::CreateItem() { return std::make_unique<TPassGroup>(this); }

void TPassGroupList::Load(const QString& ID) {
  Clear();
  // The ids are read as numbers and sent in batches, never pasted into the statement.
  TQIROItemList::Load(ID);
}

void TPassGroupList::Store(bool InTransaction) {
  if (Count() == 0) return;
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  // Passing true makes each group join the transaction opened above, or the caller's, instead of
  // starting its own.
  for (int i = 0; i < Count(); ++i) {
    Get(i)->Store(true);
    Get(i)->StorePassEntries(true);
  }
  if (!InTransaction) db.CommitTransaction(1);
}

// Works in three passes: read all groups, renumber those whose ids are taken, then cut parents not
// in the list. With groups 5 (parent 0) and 6 (parent 5), where only 5 is taken and the new id is
// 90, group 5 becomes 90 and 6 keeps its id with parent 90.
void TPassGroupList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t count = ReadInt32(Stream);
  for (int32_t i = 0; i < count; ++i) AddNew()->LoadFromStream(Stream);
  // Children by parent, so that renaming a group reaches its children without a scan.
  std::unordered_multimap<int64_t, TPassGroup*> children;
  for (int i = 0; i < Count(); ++i) children.emplace(Get(i)->FidParent, Get(i));
  const std::unordered_set<int64_t> stored = StoredIDs();
  for (int i = 0; i < Count(); ++i) {
    TPassGroup* g = Get(i);
    if (stored.count(g->idItem()) == 0) continue;
    const int64_t oldID = g->idItem();
    const int64_t newID = CreateID(itPassGroup);
    auto [b, e] = children.equal_range(oldID);
    // The children are collected first because erasing the old key ends the iterators into its
    // range; they are then entered under the new id so the map keeps matching FidParent.
    std::vector<TPassGroup*> moved;
    for (auto it = b; it != e; ++it) {
      it->second->FidParent = newID;
      moved.push_back(it->second);
    }
    children.erase(oldID);
    for (TPassGroup* c : moved) children.emplace(newID, c);
    g->SetidItem(newID);
  }
  // Has to follow the renumbering, when ids and parents are final. A group whose parent is not in
  // the list moves to the top level with parent 0 instead of pointing at an unrelated group here.
  for (int i = 0; i < Count(); ++i) {
    TPassGroup* g = Get(i);
    if (g->FidParent > 0 && !FindItem(g->FidParent)) g->FidParent = 0;
  }
}
