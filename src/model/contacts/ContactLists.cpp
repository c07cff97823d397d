/*
 * Holds contact groups with their members, and the list that loads, orders, stores and streams
 * either contacts or groups. The list's constructor fixes which of the two it handles and prepares
 * the matching SQL, whose parameter numbers the items' bind methods rely on. Group members are
 * read on first use and kept as id texts; changes wait behind a flag until the group is stored.
 * Positions within a group live in IndexView and are loaded and stored separately from the
 * contacts. Writing goes through transaction 1, opened here or by the caller.
 */
#include "model/contacts/ContactLists.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "model/contacts/ContactDateTasks.h"
#include "model/core/ModelHelpers.h"
#include "model/core/NamedParams.h"
#include "model/core/StreamStrings.h"
#include "model/views/GroupView.h"
#include "platform/Errors.h"

// --- TContactGroup -------------------------------------------------------------------------

TContactGroup::TContactGroup(TQIROItemList* List) : TContact(List, itContGroup) {}

// The expanded state is saved with the user data, so folding a group does not touch its change
// time.
void TContactGroup::SetExpanded(bool Value) {
  if (Value == FExpanded) return;
  FExpanded = Value;
  FUserDataModified = true;
}

// Creates an empty set without reading the database. GetContacts takes an existing set as loaded,
// so code that needs the stored members must call GetContacts first.
std::set<QString>& TContactGroup::Members() {
  if (!FContacts) FContacts = std::make_unique<std::set<QString>>();
  return *FContacts;
}

void TContactGroup::MembersChanged() {
  if (NetworkReadOnly()) return;
  FLastChanged = Now();
  FContactsModified = true;
}

const std::set<QString>& TContactGroup::GetContacts() {
  if (!FContacts) LoadContacts();
  return *FContacts;
}

bool TContactGroup::IsMember(int64_t idContact) { return GetContacts().count(QString::number(idContact)) > 0; }

// Reads the members afresh; membership changes not yet stored are dropped, and the flag is reset
// to match.
void TContactGroup::LoadContacts() {
  std::set<QString>& m = Members();
  m.clear();
  TSQLRef q = DB().PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  while (!q->Eof()) {
    m.insert(QString::number(q->Field(0).AsInt64()));
    q->Next();
  }
  q->Close();
  FContactsModified = false;
}

// Replaces the whole membership, so the old members need not be loaded. Unlike AddContact and
// DeleteContact, it writes at once in a transaction of its own.
void TContactGroup::SetContacts(const QStringList& Value) {
  if (NetworkReadOnly()) return;
  std::set<QString>& m = Members();
  m.clear();
  for (const QString& s : Value)
    if (!s.isEmpty()) m.insert(s);
  MembersChanged();
  StoreContacts(false);
}

void TContactGroup::AddContact(const QString& ID) {
  if (NetworkReadOnly() || ID.isEmpty()) return;
  // Loads the stored members before adding. Without this, the set would hold just the new id and
  // the next store would take it for the full membership.
  GetContacts();
  // An id that is already a member leaves the change time and the flag alone.
  if (Members().insert(ID).second) MembersChanged();
}

void TContactGroup::AddContacts(const QString& IDs) {
  if (NetworkReadOnly() || IDs.isEmpty()) return;
  // Example: "12, 15,,12" adds 12 and 15; the empty part is skipped, the blank trimmed and the
  // repeated 12 has no effect.
  for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) AddContact(id.trimmed());
}

void TContactGroup::DeleteContact(const QString& ID) {
  if (NetworkReadOnly()) return;
  GetContacts();
  if (Members().erase(ID) > 0) MembersChanged();
}

void TContactGroup::StoreContacts(bool InTransaction) {
  if (!FContactsModified) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  QStringList ids;
  for (const QString& s : Members()) ids << s;
  StoreAssignees(db, ids, true, FidItem);
  // Carries the time set by MembersChanged into the group's row, so that a change of members shows
  // as a change of the group.
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update GroupEditView set LastChanged=:P0 where idContact=:P1"));
  q->Params(0).SetDateTime(FLastChanged);
  q->Params(1).SetInt64(FidItem);
  q->ExecQuery();
  FContactsModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

void TContactGroup::LoadKindColumns(TSQL& SQL) {
  FidParent = SQL.Field(11).AsInt64();
  FIndex = SQL.Field(12).AsInteger();
  FExpanded = SQL.Field(13).AsInteger() == 1;
  FHasPicture = false;
}

// Parameter 9 is the one place where the two kinds' store statements differ in meaning: idParent
// for groups, AvaColor for contacts.
void TContactGroup::BindKindColumn(TSQL& SQL) { SQL.Params(9).SetInt64(FidParent); }

// The order fits both the update and the insert of GroupUserDataView, which number their
// parameters alike.
void TContactGroup::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInteger(FIndex);
  SQL.Params(1).SetInteger(FExpanded ? 1 : 0);
  SQL.Params(2).SetInt64(FidItem);
}

// A change of members alone is enough to have the group stored.
bool TContactGroup::NeedsStore() const { return TContact::NeedsStore() || FContactsModified; }

void TContactGroup::StoreSideRows(bool New) {
  TContact::StoreSideRows(New);
  StoreContacts(true);
}

// Members are taken over in a full copy between two groups, not in a plain one. If the source has
// not loaded its members, the copy's set is reset as well, so it reads them on first use by its
// own id.
void TContactGroup::Assign(TContact& Contact, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  auto* group = dynamic_cast<TContactGroup*>(&Contact);
  if (group) SetExpanded(group->FExpanded);
  TContact::Assign(Contact, FullCopy);
  if (FullCopy && group) {
    if (group->FContacts)
      FContacts = std::make_unique<std::set<QString>>(*group->FContacts);
    else
      FContacts.reset();
    FContactsModified = group->FContactsModified;
  }
}

// GetContacts loads the members if needed, so the stream holds them even for a group nobody has
// looked at. LoadFromStream must read in the same order: contact, expanded byte, comma-separated
// ids.
void TContactGroup::StoreToStream(QIODevice& Stream) {
  TContact::StoreToStream(Stream);
  WriteUInt8(Stream, FExpanded ? 1 : 0);
  QStringList ids;
  for (const QString& s : GetContacts()) ids << s;
  StoreStrToStream(Stream, ids.join(u','));
}

void TContactGroup::LoadFromStream(QIODevice& Stream) {
  TContact::LoadFromStream(Stream);
  FExpanded = ReadUInt8(Stream) != 0;
  std::set<QString>& m = Members();
  m.clear();
  for (const QString& s : LoadStrFromStream(Stream).split(u',', Qt::SkipEmptyParts)) m.insert(s.trimmed());
  // The members came from the stream, not from Assignees, so they are marked for the next store.
  MembersChanged();
}

// --- TContactList --------------------------------------------------------------------------

TContactList::TContactList(TDB* DB, bool Group, bool CollectedAdr, bool Deleted)
    : TItemListOf<TContact>(DB, Group ? itContGroup : itContact), FCollectedAdr(CollectedAdr), FDeleted(Deleted) {
  TItemKindSQL sql;
  // Example: an ordinary list selects "Status=0 and CollAdr=0", a list of deleted collected
  // addresses "Status=1 and CollAdr=1".
  sql.SelectStr = QStringLiteral("Status=%1 and CollAdr=%2").arg(Deleted ? 1 : 0).arg(CollectedAdr ? 1 : 0);
  const QString coll = CollectedAdr ? QStringLiteral(",CollAdr=1") : QString();
  if (Group) {
    // Updates and inserts number their parameters alike, with idContact last as P10, so the same
    // binding serves both. CollAdr is written as a constant to keep that numbering.
    sql.StoreUpdSQL = QStringLiteral(
                          "update GroupEditView set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,"
                          "FieldsData2=:P4,ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,idAccount=:P8,idParent=:P9%1 "
                          "where idContact=:P10")
                          .arg(coll);
    sql.StoreNewSQL = CollectedAdr
                          ? QStringLiteral(
                                "insert into GroupEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,"
                                "ReadAccess,WriteAccess,Tags,idAccount,idParent,idContact,CollAdr) "
                                "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,1)")
                          : QStringLiteral(
                                "insert into GroupEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,"
                                "ReadAccess,WriteAccess,Tags,idAccount,idParent,idContact) "
                                "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)");
    sql.UserDataUpdSQL = QStringLiteral("update GroupUserDataView set GroupIndex=:P0,Expanded=:P1 where idContact=:P2");
    sql.UserDataNewSQL = QStringLiteral("insert into GroupUserDataView (GroupIndex,Expanded,idContact) values(:P0,:P1,:P2)");
  } else {
    sql.StoreUpdSQL = QStringLiteral(
                          "update ContactEditView set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,"
                          "FieldsData2=:P4,ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,idAccount=:P8,AvaColor=:P9%1 "
                          "where idContact=:P10")
                          .arg(coll);
    sql.StoreNewSQL = CollectedAdr
                          ? QStringLiteral(
                                "insert into ContactEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,"
                                "ReadAccess,WriteAccess,Tags,idAccount,AvaColor,idContact,CollAdr) "
                                "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,1)")
                          : QStringLiteral(
                                "insert into ContactEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,"
                                "ReadAccess,WriteAccess,Tags,idAccount,AvaColor,idContact) "
                                "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)");
  }
  SetKindSQL(sql);
  FFields = std::make_unique<TContactFieldList>(DB, Group);
}

TContactList::~TContactList() {
  // The items read their field definitions while they are freed: free them first.
  Clear();
}

// Code that casts items of a group list to TContactGroup relies on this choice.
std::unique_ptr<TQIROItem> TContactList::CreateItem() {
  if (Group()) return std::make_unique<TContactGroup>(this);
  return std::make_unique<TContact>(this);
}

void TContactList::LoadFromQuery(TSQL& SQL) {
  TQIROItemList::LoadFromQuery(SQL);
  // The added contacts have no group names yet, so the names count as not loaded.
  FGrNamesLoaded = false;
}

void TContactList::Load(const QString& IDs) {
  Clear();
  LoadByIDs(ParseIDs(IDs), SelectStr());
  FGrNamesLoaded = false;
}

void TContactList::LoadAccount(int32_t idAccount) {
  FDefaultidAccount = idAccount;
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select %1 from %2 where %3 and idAccount=%4").arg(LoadFields(), LoadTable(), SelectStr()).arg(idAccount));
  LoadFromQuery(*q);
}

void TContactList::LoadGroups(const QString& IDs) {
  Clear();
  FGrNamesLoaded = false;
  const std::vector<int64_t> ids = ParseIDs(IDs);
  // The list is already cleared here, so a text without ids gives an empty list.
  if (ids.empty()) return;
  // Batches keep the "in" list within what Firebird accepts; a contact in groups of two
  // batches is kept once.
  std::unordered_set<int64_t> seen;
  for (size_t start = 0; start < ids.size(); start += LoadBatchSize) {
    QStringList part;
    for (size_t i = start; i < std::min(ids.size(), start + LoadBatchSize); ++i) part << QString::number(ids[i]);
    // The condition on idTask drops contacts without a membership, despite the left join.
    // "distinct" merges a contact that is in several groups of the same batch.
    TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select distinct %1 from %2 left join Assignees A on "
                                                 "A.idContact=C.idContact where %3 and idTask in(%4)")
                                      .arg(LoadFields(), LoadTable(), SelectStr(), part.join(u',')));
    while (!q->Eof()) {
      // AcceptRow is asked first, so a refused row is not noted as seen.
      if (AcceptRow(*q) && seen.insert(q->Field(0).AsInt64()).second) AddNew()->LoadFromQuery(*q);
      q->Next();
    }
    q->Close();
  }
}

void TContactList::LoadGroupNames() {
  if (Group() || Count() == 0) {
    FGrNamesLoaded = true;
    return;
  }
  // The names are appended further down; without this reset a second call would list them twice.
  for (int i = 0; i < Count(); ++i) Get(i)->SetGroupNames(QString());
  // The groups in the order the user's group view shows them (by name unless it says else).
  TGroupView view(DB());
  view.Load(0);
  // The groups belong to the local view, so the pointers collected in "order" are valid until this
  // method ends.
  TContactList& groups = view.Groups();
  groups.LoadAll();
  view.Sort();
  std::vector<TContactGroup*> order;
  for (int i = 0; i < groups.Count(); ++i) order.push_back(groups.GroupAt(i));
  // All memberships in one query instead of one per group.
  std::unordered_map<int64_t, std::vector<int64_t>> members;
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select idTask,idContact from Assignees"));
  while (!q->Eof()) {
    members[q->Field(0).AsInt64()].push_back(q->Field(1).AsInt64());
    q->Next();
  }
  q->Close();
  for (TContactGroup* g : order) {
    auto it = members.find(g->idItem());
    if (it == members.end()) continue;
    for (int64_t id : it->second)
      if (TContact* c = FindItem(id)) {
        const QString names = c->GroupNames();
        // Example: a contact in Family and Work, shown in that order, gets "Family" first and then
        // "Family, Work". Members that are not in this list are passed over.
        c->SetGroupNames(names.isEmpty() ? g->Subject() : names + QStringLiteral(", ") + g->Subject());
      }
  }
  FGrNamesLoaded = true;
}

void TContactList::LoadIndex(TContactGroup* Group) {
  TSQLRef q = DB()->PrepareReadSQL(QStringLiteral("select idItem,ItemIndex from IndexView where idParent=:P0"));
  q->Params(0).SetInt64(Group ? Group->idItem() : 0);
  q->ExecQuery();
  // The rows are collected and the query closed first, because IsMember may run a query of its own
  // to load the members.
  std::vector<std::pair<int64_t, int32_t>> rows;
  while (!q->Eof()) {
    rows.emplace_back(q->Field(0).AsInt64(), q->Field(1).AsInteger());
    q->Next();
  }
  q->Close();
  for (auto [id, index] : rows) {
    if (Group && !Group->IsMember(id)) continue;
    if (TContact* c = FindItem(id)) {
      c->SetIndex(index);
      // A position just loaded is no user change; left marked, it would be written again by
      // StoreIndex.
      c->SetUserDataModified(false);
    }
  }
}

void TContactList::StoreIndex(TContactGroup* Group) {
  if (Count() == 0) return;
  const int64_t idParent = Group ? Group->idItem() : 0;
  TDB& db = *DB();
  // The rows are rewritten as a whole, which drops those of contacts no longer here; a contact
  // whose order did not change gets its stored row back rather than losing it.
  std::unordered_map<int64_t, int32_t> stored;
  {
    // Must be read before the delete below, which removes the very rows that unchanged contacts
    // get back.
    TSQLRef r = db.PrepareReadSQL(QStringLiteral("select idItem,ItemIndex from IndexView where idParent=:P0"));
    r->Params(0).SetInt64(idParent);
    r->ExecQuery();
    while (!r->Eof()) {
      stored[r->Field(0).AsInt64()] = r->Field(1).AsInteger();
      r->Next();
    }
    r->Close();
  }
  db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("delete from IndexView where idParent=:P0"));
  q->Params(0).SetInt64(idParent);
  q->ExecQuery();
  for (int i = 0; i < Count(); ++i) {
    TContact* c = Get(i);
    if (Group && !Group->IsMember(c->idItem())) continue;
    if (c->UserDataModified()) {
      c->StoreIndex(idParent);
      continue;
    }
    const auto old = stored.find(c->idItem());
    // Neither moved nor stored before: the contact stays without a row. Example: with rows A=0 and
    // B=1 and only B moved to 5, A is reinserted with 0 and B writes its 5.
    if (old == stored.end()) continue;
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into IndexView (ItemIndex,idParent,idItem) values(:P0,:P1,:P2)"));
    q->Params(0).SetInteger(old->second);
    q->Params(1).SetInt64(idParent);
    q->Params(2).SetInt64(c->idItem());
    q->ExecQuery();
  }
  db.CommitTransaction(1);
}

// Searches from the last contact and respects case. The line break after each value keeps a match
// from running across two fields. An empty text matches the last contact.
int TContactList::FindText(const QString& Text) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TContact* c = Get(i);
    QString all;
    for (int k = 0; k < c->ValueCount(); ++k) all += c->GetField(k) + QStringLiteral("\r\n");
    if (all.contains(Text)) return i;
  }
  return -1;
}

void TContactList::SetGroupNames(const QString& ID, const QString& GroupNames) {
  if (!Group() || ID.isEmpty()) return;
  QStringList names;
  SetTextToStrings(GroupNames, names);
  SetGroupNames(ID, names);
}

void TContactList::SetGroupNames(const QString& ID, const QStringList& GroupNames) {
  if (!Group() || ID.isEmpty()) return;
  // Groups appended further down already get the contact there, so the first loop covers just
  // those present at the start.
  const int existing = Count();
  for (int i = 0; i < existing; ++i) {
    TContactGroup* g = GroupAt(i);
    // The names are the complete membership: with "Family" alone given, the contact joins Family
    // and leaves the other groups in the list. Nothing is written until the groups are stored.
    if (GroupNames.contains(g->Subject()))
      g->AddContact(ID);
    else
      g->DeleteContact(ID);
  }
  for (const QString& name : GroupNames) {
    if (IndexOfItem(name) >= 0) continue;
    auto* g = static_cast<TContactGroup*>(AddNew());
    g->SetFieldByID(cfGroupName, name);
    g->AddContact(ID);
  }
}

void TContactList::Store(bool InTransaction) {
  if (Count() == 0) return;
  StatusText(GetLangStr(1000));
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  // The field definitions are written in the same transaction, ahead of the contacts. An empty
  // list returns earlier and does not store them.
  FFields->Store(true);
  for (int i = 0; i < Count(); ++i) {
    Get(i)->Store(true);
    StatusProgress(i, Count() - 1);
  }
  if (!InTransaction) db.CommitTransaction(1);
}

int32_t TContactList::BirthdaysCalendar(bool InTransaction) {
  // The id is kept after the first success. While it is 0, or no hook is installed, the next call
  // tries again.
  if (FBirthdaysCalendar == 0 && ContactTaskHooks().GetBirthdaysCalendar)
    FBirthdaysCalendar = ContactTaskHooks().GetBirthdaysCalendar(*DB(), InTransaction);
  return FBirthdaysCalendar;
}

void TContactList::StoreToStream(QIODevice& Stream) {
  WriteUInt8(Stream, ItemType());
  FFields->StoreToStream(Stream);
  TQIROItemList::StoreToStream(Stream);
}

void TContactList::LoadFromStream(QIODevice& Stream) {
  Clear();
  // A stream of the other kind is refused after the list was cleared, so the result is an empty
  // list.
  if (ReadUInt8(Stream) != ItemType()) return;
  // The items are read into a list with the stream's own field definitions first, then assigned to
  // new items here, whose definitions stay those of this list.
  TContactList temp(DB(), Group());
  temp.Fields().LoadFromStream(Stream);
  const int32_t count = ReadInt32(Stream);
  for (int32_t i = 0; i < count; ++i) temp.AddNew()->LoadFromStream(Stream);
  // Positions in the pasted list by id (the last one of an id, as a search from the end finds).
  std::unordered_map<int64_t, int> position;
  position.reserve(static_cast<size_t>(temp.Count()));
  for (int i = 0; i < temp.Count(); ++i) position[temp[i]->idItem()] = i;
  const std::unordered_set<int64_t> stored = temp.StoredIDs();
  for (int i = 0; i < temp.Count(); ++i) {
    TContact* item = temp[i];
    TContact* added = AddNew();
    // An item whose id is not in the database is copied in full; one that is still stored gets a
    // plain copy.
    added->Assign(*item, stored.count(item->idItem()) == 0);
    if (item->idParent() != 0 && added->idItem() != item->idItem()) {
      // Both lists run in step, so a position in temp is also the position here. Example: items 10
      // and 11 (parent 10) arrive as 101 and 102; 10 is at position 0, so 102 gets the parent 101.
      // The check against Count limits this to parents already added.
      const auto p = position.find(item->idParent());
      if (p != position.end() && p->second < Count()) added->SetidParent(Get(p->second)->idItem());
    }
  }
  if (Group())
    for (int i = 0; i < Count(); ++i) {
      TContact* g = Get(i);
      // A group whose parent did not come along moves to the top level, so it does not point to a
      // group outside this list.
      if (g->idParent() > 0 && !FindItem(g->idParent())) g->SetidParent(0);
    }
}
