#include "model/core/QIROItemList.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>
#include <array>

#include "database/Data.h"
#include "database/TakenIDs.h"
#include "model/core/Attachments.h"
#include "model/core/LinkLists.h"
#include "model/core/ModelHelpers.h"
#include "model/core/QIROItem.h"
#include "model/core/StreamStrings.h"
#include "platform/Errors.h"

namespace {
int64_t StrictInt64(const QString& S) {
  bool ok = false;
  const qlonglong v = S.trimmed().toLongLong(&ok, 10);
  if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return v;
}
}  // namespace

QString BatchPlaceholders() {
  QString s;
  for (int i = 0; i < LoadBatchSize; ++i) s += (i ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(i);
  return s;
}

void BindBatch(TSQL& Q, const std::vector<int64_t>& IDs, size_t Start) {
  const size_t n = std::min<size_t>(LoadBatchSize, IDs.size() - Start);
  for (int i = 0; i < LoadBatchSize; ++i) Q.Params(i).SetInt64(IDs[Start + (static_cast<size_t>(i) < n ? i : 0)]);
}

namespace {
// The kinds' load texts converted once and shared: a list is made for every note's tabs, and
// each converted its own copy of these long texts.
std::array<QString, ItemTypeCount> Converted(const char* const* Texts) {
  std::array<QString, ItemTypeCount> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = QLatin1String(Texts[i]);
  return out;
}
const QString& KindLoadView(TItemType Type) {
  static const std::array<QString, ItemTypeCount> texts = Converted(ItemLoadViews);
  return texts[Type];
}
const QString& KindLoadFields(TItemType Type) {
  static const std::array<QString, ItemTypeCount> texts = Converted(ItemLoadFields);
  return texts[Type];
}
}  // namespace

TQIROItemList::TQIROItemList(TDB* DB, TItemType ItemType)
    : FItemType(ItemType),
      FDB(DB),
      FLoadTable(KindLoadView(ItemType)),
      FLoadFields(KindLoadFields(ItemType)) {
  static const TItemKindSQL none;
  FSQL = &none;
}

TQIROItemList::~TQIROItemList() {
  // Freeing a list clears it first, so OnClear fires for a non-empty list; items are freed
  // here while the derived part is already gone, which they do not need.
  if (!FItems.empty() && FEvents && FEvents->OnClear) FEvents->OnClear(this);
  FItems.clear();
}

void TQIROItemList::SetKindSQL(const TItemKindSQL& SQL) {
  FOwnSQL = std::make_unique<TItemKindSQL>(SQL);
  FSQL = FOwnSQL.get();
}

void TQIROItemList::SetSelectStr(const QString& S) {
  if (!FOwnSQL) SetKindSQL(*FSQL);
  FOwnSQL->SelectStr = S;
}

TQIROItemList::TEvents& TQIROItemList::Events() {
  if (!FEvents) FEvents = std::make_unique<TEvents>();
  return *FEvents;
}

void TQIROItemList::TakeItemEvents(const TQIROItemList& From) {
  const TEvents* e = From.FEvents.get();
  if (!e) return;
  if (e->OnBeforeChange) Events().OnBeforeChange = e->OnBeforeChange;
  if (e->OnStore) Events().OnStore = e->OnStore;
  if (e->OnDelete) Events().OnDelete = e->OnDelete;
}

void TQIROItemList::KeepChildren(std::unordered_set<int64_t> IDs) {
  if (IDs.empty())
    FKeptChildren.reset();
  else
    FKeptChildren = std::make_unique<std::unordered_set<int64_t>>(std::move(IDs));
}

bool TQIROItemList::HasChildrenInList() const {
  return TItemTypes{itContGroup, itNote, itToDo, itMailFolder, itPassGroup}.Contains(FItemType);
}

// --- membership and the id index ------------------------------------------------------------

TQIROItem* TQIROItemList::AddNew() {
  // A new item also where rows are read (a kind may add one among them).
  const TRowDefaults* rows = std::exchange(FRowDefaults, nullptr);
  std::unique_ptr<TQIROItem> item;
  try {
    item = CreateItem();
  } catch (...) {
    FRowDefaults = rows;
    throw;
  }
  FRowDefaults = rows;
  TakeFreeID(*item);
  return Add(std::move(item));
}

TQIROItem* TQIROItemList::AddForRow() {
  TRowsScope rows(*this);
  return Add(CreateItem());
}

TQIROItemList::TRowsScope::TRowsScope(TQIROItemList& List) : FList(List), FDefaults{}, FOuter(List.FRowDefaults) {
  if (FOuter) return;
  TDB& db = *List.FDB;
  TQIROItem::NewItemAccess(db, FDefaults.ReadAccess, FDefaults.WriteAccess);
  FDefaults.idEditor = db.UserID();
  FDefaults.Now = Now();
  List.FRowDefaults = &FDefaults;
}

TQIROItemList::TRowsScope::~TRowsScope() { FList.FRowDefaults = FOuter; }

void TQIROItemList::TakeFreeID(TQIROItem& Item) {
  // 56 random bits: a repeat is not to be expected; a list without a database keeps the draw.
  if (!IsShortIDType(FItemType) || !FDB) return;
  // Mail folders have no edit view of their own.
  const bool folder = FItemType == itMailFolder;
  TTakenIDs& taken =
      FDB->TakenIDs(folder ? QStringLiteral("MailFolderView") : QString::fromLatin1(ItemEditViews[FItemType]),
                    folder ? QStringLiteral("idFolder") : QString::fromLatin1(ItemIDFields[FItemType]));
  const TItemType kind = FItemType;
  Item.FidItem = taken.FreeID(Item.FidItem, [kind] { return CreateID(kind); },
                              [this](int64_t id) { return FindItem(id) != nullptr; });
}

TQIROItem* TQIROItemList::Add(std::unique_ptr<TQIROItem> Item) {
  TQIROItem* p = Item.get();
  FItems.push_back(std::move(Item));
  if (FIndex) IndexAdd(p);
  return p;
}

void TQIROItemList::IndexAdd(TQIROItem* Item) const {
  // With a duplicate id the later item wins, as a search from the end would find it.
  auto [it, inserted] = FIndex->IDs.try_emplace(Item->FidItem, Item);
  if (!inserted && it->second != Item) {
    it->second = Item;
    ++FIndex->DuplicateIDs;
  }
}

void TQIROItemList::IndexRemove(TQIROItem* Item) const {
  auto it = FIndex->IDs.find(Item->FidItem);
  if (it == FIndex->IDs.end() || it->second != Item) return;
  FIndex->IDs.erase(it);
  if (FIndex->DuplicateIDs == 0) return;
  // Another item with the same id (only in damaged data) takes the entry back.
  for (int i = Count() - 1; i >= 0; --i) {
    TQIROItem* other = Get(i);
    if (other != Item && other->FidItem == Item->FidItem) {
      FIndex->IDs[other->FidItem] = other;
      break;
    }
  }
}

void TQIROItemList::IdChanging(TQIROItem* Item, int64_t NewID) {
  if (!FIndex) return;
  IndexRemove(Item);
  auto [it, inserted] = FIndex->IDs.try_emplace(NewID, Item);
  if (!inserted && it->second != Item) {
    it->second = Item;
    ++FIndex->DuplicateIDs;
  }
}

void TQIROItemList::Delete(int Index) { Extract(Index).reset(); }

std::unique_ptr<TQIROItem> TQIROItemList::Extract(int Index) {
  auto it = FItems.begin() + Index;
  std::unique_ptr<TQIROItem> item = std::move(*it);
  FItems.erase(it);
  if (FIndex) IndexRemove(item.get());
  return item;
}

void TQIROItemList::RemoveSet(const std::unordered_set<TQIROItem*>& Items) {
  if (Items.empty()) return;
  if (FIndex)
    for (TQIROItem* p : Items) {
      auto it = FIndex->IDs.find(p->FidItem);
      if (it != FIndex->IDs.end() && it->second == p) FIndex->IDs.erase(it);
    }
  std::erase_if(FItems, [&](const std::unique_ptr<TQIROItem>& p) { return Items.count(p.get()) > 0; });
  // A surviving duplicate of a removed id must stay findable.
  if (FIndex && FIndex->DuplicateIDs > 0)
    for (auto& p : FItems) FIndex->IDs.try_emplace(p->FidItem, p.get());
}

void TQIROItemList::Clear() {
  if (!FItems.empty() && FEvents && FEvents->OnClear) FEvents->OnClear(this);
  FIndex.reset();
  FItems.clear();
}

QString TQIROItemList::GetID() const {
  QStringList ids;
  ids.reserve(Count());
  for (auto& p : FItems) ids << QString::number(p->FidItem);
  return ids.join(u',');
}

int TQIROItemList::IndexOf(const TQIROItem* Item) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i].get() == Item) return i;
  return -1;
}

int TQIROItemList::IndexOfItem(int64_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidItem == ID) return i;
  return -1;
}

TQIROItem* TQIROItemList::FindItem(int64_t ID) const {
  if (ID == 0 || ID == -1 || FItems.empty()) return nullptr;
  if (!FIndex) {
    FIndex = std::make_unique<TIndex>();
    FIndex->IDs.reserve(FItems.size());
    for (auto& p : FItems) IndexAdd(p.get());
  }
  auto it = FIndex->IDs.find(ID);
  return it == FIndex->IDs.end() ? nullptr : it->second;
}

int TQIROItemList::IndexOfItem(const QString& Subject) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->Subject() == Subject) return i;
  return -1;
}

TQIROItem* TQIROItemList::FindItem(const QString& Subject) const {
  const int i = IndexOfItem(Subject);
  return i < 0 ? nullptr : Get(i);
}

void TQIROItemList::RemoveDescendants(int64_t idParent) {
  // One pass over a parent -> children map instead of a scan per level; a cycle in the data
  // ends because every item is taken once.
  std::unordered_multimap<int64_t, TQIROItem*> children;
  for (auto& p : FItems) children.emplace(p->idParent(), p.get());
  std::unordered_set<TQIROItem*> doomed;
  std::vector<int64_t> todo{idParent};
  while (!todo.empty()) {
    const int64_t id = todo.back();
    todo.pop_back();
    auto [b, e] = children.equal_range(id);
    for (auto it = b; it != e; ++it)
      if (doomed.insert(it->second).second) todo.push_back(it->second->FidItem);
  }
  RemoveSet(doomed);
}

QString TQIROItemList::GetFullText() const {
  static const QString sep = QStringLiteral("\r\n\r\n") + QString(25, u'-') + QStringLiteral("\r\n\r\n");
  QStringList parts;
  for (auto& p : FItems) parts << p->FullText();
  return parts.join(sep);
}

// --- loading -------------------------------------------------------------------------------

int TQIROItemList::ReadAccessColumn() const {
  const QStringList cols = FLoadFields.split(u',');
  for (int i = 0; i < cols.size(); ++i)
    if (cols[i].trimmed().compare(QLatin1String("ReadAccess"), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool TQIROItemList::AcceptRow(TSQL& SQL) const {
  if (FLoadPrivate) return true;
  // Found once per column list, not once per row.
  if (FReadAccessColumn == kUnknownColumn) FReadAccessColumn = ReadAccessColumn();
  return AcceptRowAt(SQL, FReadAccessColumn);
}

bool TQIROItemList::AcceptRowAt(TSQL& SQL, int Column) const {
  // The whole 64-bit mask: a mask of users 32 to 63 only is not private.
  return FLoadPrivate || Column < 0 || SQL.Field(Column).AsInt64() != 0;
}

void TQIROItemList::LoadFromQuery(TSQL& SQL) {
  Clear();
  TRowsScope rows(*this);
  while (!SQL.Eof()) {
    if (AcceptRow(SQL)) AddForRow()->LoadFromQuery(SQL);
    SQL.Next();
  }
  SQL.Close();
}

void TQIROItemList::LoadAll() { LoadAllWith(FLoadFields); }

void TQIROItemList::LoadAllWith(const QString& Fields, const std::vector<int>& Map) {
  Clear();
  QString condition;
  if (!FSQL->SelectStr.isEmpty()) condition = QStringLiteral(" where ") + FSQL->SelectStr;
  if (!FSQL->OrderBy.isEmpty()) condition += QStringLiteral(" order by ") + FSQL->OrderBy;
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from %2%3").arg(Fields, FLoadTable, condition));
  if (!Map.empty()) q->SetFieldMap(Map);
  // Every kind's reader of the load columns makes an item per row and reads the row into it.
  TRowsScope rows(*this);
  LoadFromQuery(*q);
}

TItemStamps TQIROItemList::ReadStamps() const {
  // The id and the change time as the load columns spell them (a view may be joined), and
  // the private rows left out by the database where AcceptRow would leave them out.
  const QStringList cols = FLoadFields.split(u',');
  QString changed = QStringLiteral("LastChanged");
  for (const QString& c : cols)
    if (c.trimmed().endsWith(QLatin1String("LastChanged"), Qt::CaseInsensitive)) {
      changed = c.trimmed();
      break;
    }
  QString condition = FSQL->SelectStr;
  const int access = FLoadPrivate ? -1 : ReadAccessColumn();
  if (access >= 0) {
    const QString test = cols[access].trimmed() + QStringLiteral("<>0");
    condition = condition.isEmpty() ? test : QStringLiteral("(%1) and %2").arg(condition, test);
  }
  if (!condition.isEmpty()) condition = QStringLiteral(" where ") + condition;
  // A load from the edit view (under an alias or not) reads its table where that gives the same rows.
  QString from = FLoadTable;
  const QString view = QLatin1String(ItemEditViews[ItemType()]);
  if (from == view || from.startsWith(view + u' ')) from.replace(0, view.size(), EditRowsSource(*FDB, ItemType()));
  return ReadStampRows(*FDB, QStringLiteral("select %1,%2 from %3%4").arg(cols.front().trimmed(), changed, from, condition));
}

QString EditRowsSource(TDB& DB, TItemType Type) {
  const QString view = QLatin1String(ItemEditViews[Type]);
  const QString table = QLatin1String(ItemEditTables[Type]);
  if (table.isEmpty()) return view;
  // Asked at each read: a run may change the user's own row before it reads.
  const int whole = DB.ReadFieldAsInteger(
      QStringLiteral("select count(*) from rdb$relations r where r.rdb$relation_name='%1' and "
                     "(current_user='SYSDBA' or r.rdb$owner_name=current_user) and "
                     "(select u.FullAccess from Users u where u.Name=current_user)=1")
          .arg(table.toUpper()));
  return whole > 0 ? table : view;
}

TItemStamps ReadStampRows(TDB& DB, const QString& SQL) {
  TItemStamps stamps;
  TSQLRef q = DB.ExecReadSQL(SQL);
  for (; !q->Eof(); q->Next()) stamps.push_back(TItemStamp{q->Field(0).AsInt64(), q->Field(1).AsDateTime()});
  q->Close();
  return stamps;
}

// The light forms of one kind's column list.
struct TQIROItemList::TLightForms {
  QString NullFields;  // LightFields
  TLightColumns Columns;
};

const TQIROItemList::TLightForms& TQIROItemList::LightForms() const {
  // Asked once per list, and a light load of notes makes a list of tabs for every note: the
  // last answer is kept, the others are worked out once per column list.
  thread_local TItemType lastType = TItemType(-1);
  thread_local QString lastFields;
  thread_local std::shared_ptr<const TLightForms> last;
  if (last && lastType == FItemType && lastFields == FLoadFields) return *last;
  static thread_local QHash<QString, std::shared_ptr<const TLightForms>> known;
  const QString key = QString::number(FItemType) + u':' + FLoadFields;
  std::shared_ptr<const TLightForms>& found = known[key];
  if (!found) {
    // The same view, condition and order as LoadAll, so the same rows in the same order: only
    // the wide columns go, which dominate what a read of every row costs (its sort above all).
    const QStringList content =
        QString::fromLatin1(ItemContentFields[FItemType]).split(u',', Qt::SkipEmptyParts);
    const QStringList cols = FLoadFields.split(u',');
    auto forms = std::make_shared<TLightForms>();
    QStringList nulled, kept;
    std::vector<int> map;
    for (const QString& c : cols) {
      const bool isContent = std::any_of(content.begin(), content.end(), [&c](const QString& name) {
        return c.trimmed().compare(name, Qt::CaseInsensitive) == 0;
      });
      nulled << (isContent ? QStringLiteral("null") : c);
      map.push_back(isContent ? -1 : static_cast<int>(kept.size()));
      if (!isContent) kept << c;
    }
    forms->NullFields = nulled.join(u',');
    if (kept.size() < cols.size()) forms->Columns = {kept.join(u','), std::move(map)};
    else forms->Columns.Fields = FLoadFields;
    found = std::move(forms);
  }
  lastType = FItemType;
  lastFields = FLoadFields;
  last = found;
  return *last;
}

QString TQIROItemList::LightFields() const { return LightForms().NullFields; }

const TQIROItemList::TLightColumns& TQIROItemList::LightColumns() const { return LightForms().Columns; }

void TQIROItemList::MarkLight() {
  if (LightFields() == FLoadFields) return;  // a kind without content columns has no light form
  for (auto& p : FItems) p->FLight = true;
}

void TQIROItemList::LoadLight() {
  // Only the columns read: the engine builds and sends every column of a row, a null too.
  const TLightColumns& light = LightColumns();
  LoadAllWith(light.Fields, light.Map);
  MarkLight();
}

void TQIROItemList::LoadContent(const std::vector<TQIROItem*>& Items) {
  // (id, item) sorted by id, the items of one id in the order given: a flat table, as it
  // names a good part of a large list.
  std::vector<std::pair<int64_t, TQIROItem*>> byID;
  byID.reserve(Items.size());
  for (TQIROItem* item : Items)
    if (item->FLight) byID.emplace_back(item->FidItem, item);
  if (byID.empty()) return;
  const TQIROItemList& list = *byID.front().second->FList;
  std::stable_sort(byID.begin(), byID.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto first = [&byID](int64_t id) {
    return std::lower_bound(byID.begin(), byID.end(), id, [](const auto& e, int64_t v) { return e.first < v; });
  };
  // The ids in the order the items were given, each once.
  std::vector<int64_t> ids;
  std::vector<char> named(byID.size(), 0);
  for (TQIROItem* item : Items) {
    if (!item->FLight) continue;
    char& n = named[static_cast<size_t>(first(item->FidItem) - byID.begin())];
    if (!n) ids.push_back(item->FidItem);
    n = 1;
  }
  named = {};
  const std::function<void(TSQL&)> fill = [&](TSQL& q) {
    const int64_t id = q.Field(0).AsInt64();
    for (auto it = first(id); it != byID.end() && it->first == id; ++it)
      if (it->second->FLight) LoadContentFromRow(*it->second, q);
  };
  list.ReadContentRows(ids, fill);
}

void TQIROItemList::LoadContentFromRow(TQIROItem& Item, TSQL& Row) {
  // The row as it is stored, under what the item was given since it was read: its state of
  // change, its time and its place (an order changed, a master touched by its occurrence).
  const bool modified = Item.FModified, userData = Item.FUserDataModified;
  const TDateTime lastChanged = Item.FLastChanged;
  const int32_t index = Item.FIndex;
  Item.FLight = false;
  Item.FReleased = false;
  Item.LoadFromQuery(Row);
  Item.FModified = modified;
  Item.FUserDataModified = userData;
  Item.FLastChanged = lastChanged;
  if (userData) Item.FIndex = index;
}

void TQIROItemList::ReadContentRows(const std::vector<int64_t>& IDs, const std::function<void(TSQL&)>& Row) const {
  if (IDs.size() > 1 && IDs.size() * 4 >= static_cast<size_t>(Count())) {
    // Much of the list (a first run): one pass over the view, unsorted, costs less than a
    // statement per id, and on a server far less than a round trip per id.
    const QString where = FSQL->SelectStr.isEmpty() ? QString() : QStringLiteral(" where ") + FSQL->SelectStr;
    TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from %2%3").arg(FLoadFields, FLoadTable, where));
    for (; !q->Eof(); q->Next()) Row(*q);
    q->Close();
    return;
  }
  ReadRowsByIDs(FLoadFields, IDs, QString(), Row);
}

void TQIROItemList::Load(const QString& ID) {
  std::vector<int64_t> ids;
  for (const QString& s : ID.split(u',', Qt::SkipEmptyParts)) ids.push_back(StrictInt64(s));
  LoadByIDs(ids, FSQL->SelectStr);
}

void TQIROItemList::LoadByIDs(const std::vector<int64_t>& IDs, const QString& Condition) {
  if (IDs.empty()) return;
  // Rows come back in the database's order; they are put in the order of the ids, as one
  // query per id would give them. Each id is read once.
  std::vector<int64_t> unique;
  {
    std::unordered_set<int64_t> seen;
    for (int64_t id : IDs)
      if (seen.insert(id).second) unique.push_back(id);
  }
  std::unordered_map<int64_t, std::unique_ptr<TQIROItem>> found;
  TRowsScope rows(*this);
  ReadRowsByIDs(FLoadFields, unique, Condition, [&](TSQL& q) {
    if (!AcceptRow(q)) return;
    std::unique_ptr<TQIROItem> item = CreateItem();
    item->LoadFromQuery(q);
    const int64_t id = item->idItem();
    found.try_emplace(id, std::move(item));
  });
  for (int64_t id : unique)
    if (auto it = found.find(id); it != found.end()) Add(std::move(it->second));
}

void TQIROItemList::ReadRowsByIDs(const QString& Fields, const std::vector<int64_t>& IDs, const QString& Condition,
                                  const std::function<void(TSQL&)>& Row) const {
  if (IDs.empty()) return;
  // One prepared text, run once per id: an "in" list of more than one id over the access rules
  // of the load views is read by a pass over the whole table for every statement (10,000 to-dos
  // in batches of 1,000 took 4 s, in batches of 10 took 10 s), while one id is found through
  // the key's index (10,000 in 0.2 s).
  const QString key = FLoadFields.section(u',', 0, 0).trimmed();
  const QString sql = QStringLiteral("select %1 from %2 where %3=:P0%4")
                          .arg(Fields, FLoadTable, key,
                               Condition.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(Condition));
  for (int64_t id : IDs) {
    TSQLRef q = FDB->PrepareReadSQL(sql);
    q->Params(0).SetInt64(id);
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) Row(*q);
    q->Close();
  }
}

std::unordered_set<int64_t> TQIROItemList::StoredIDs() const {
  std::unordered_set<int64_t> stored;
  std::vector<int64_t> ask;
  for (const auto& p : FItems) {
    if (p->FIsStored)
      stored.insert(p->FidItem);
    else
      ask.push_back(p->FidItem);
  }
  const QString key = QLatin1String(ItemIDFields[FItemType]);
  const QString view = QLatin1String(ItemEditViews[FItemType]);
  for (size_t start = 0; start < ask.size(); start += LoadBatchSize) {
    QStringList part;
    for (size_t i = start; i < std::min(ask.size(), start + LoadBatchSize); ++i) part << QString::number(ask[i]);
    TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from %2 where %1 in (%3)").arg(key, view, part.join(u',')));
    while (!q->Eof()) {
      stored.insert(q->Field(0).AsInt64());
      q->Next();
    }
    q->Close();
  }
  return stored;
}

void TQIROItemList::LoadHistory(int32_t idHistory) {
  Clear();
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from %2 where idHistory=%3")
                                 .arg(QLatin1String(ItemHistLoadFields[FItemType]),
                                      QLatin1String(ItemHistViews[FItemType]))
                                 .arg(idHistory));
  {
    TRowsScope rows(*this);
    LoadFromQuery(*q);
  }
  if (!FItems.empty()) FItems.front()->SetHistory(true);
}

void TQIROItemList::LoadAttachments(bool LoadData) {
  for (auto& p : FItems) p->Attachments().Load(LoadData);
}

void TQIROItemList::LoadNonTextLinks() {
  for (auto& p : FItems) p->NonTextLinks().Load();
}

void TQIROItemList::ClearAttNamesLoaded() {
  for (auto& p : FItems) p->FAttNamesLoaded = false;
}

void TQIROItemList::KnowOwners(TSideRows Rows) {
  std::shared_ptr<TOwners>& o = FOwners[static_cast<int>(Rows)];
  if (!o) o = std::make_shared<TOwners>();
}

void TQIROItemList::ShareOwners(const TQIROItemList& From) {
  for (int i = 0; i < 3; ++i)
    if (From.FOwners[i]) FOwners[i] = From.FOwners[i];
}

bool TQIROItemList::MayOwn(TSideRows Rows, int64_t ID) {
  if (!FOwners[static_cast<int>(Rows)]) return true;
  TOwners& o = *FOwners[static_cast<int>(Rows)];
  if (!o.Read) {
    static const char* const sqls[] = {"select distinct idItem from Links where NonText=1",
                                       "select distinct idItem from ParticipantView",
                                       "select distinct idTask from ReminderActiveView"};
    o.IDs = ReadIDSet(*FDB, QLatin1String(sqls[static_cast<int>(Rows)]));
    o.Read = true;
  }
  return o.IDs.count(ID) > 0;
}

// --- deleting ------------------------------------------------------------------------------

bool TQIROItemList::GoesToTrash(bool ToTrash) const { return ToTrash && FSQL->SelectStr.contains(QLatin1String("Status")); }

TSQL& TQIROItemList::PrepareDeleteSQL(bool Trash) {
  const QString view = QLatin1String(ItemEditViews[FItemType]);
  const QString key = QLatin1String(ItemIDFields[FItemType]);
  const QString sql =
      Trash ? QStringLiteral("update %1 set Status=1,Deleted=current_timestamp,Path=:P0 where %2=:P1").arg(view, key)
            : QStringLiteral("delete from %1 where %2=:P0").arg(view, key);
  return *FDB->PrepareWriteSQL(1, sql);
}

void TQIROItemList::BuildChildMap(TChildMap& Children) const {
  Children.reserve(FItems.size());
  for (int i = 0; i < Count(); ++i) Children.emplace(Get(i)->idParent(), std::make_pair(i, Get(i)));
}

void TQIROItemList::DeleteOne(TQIROItem* Item, bool Trash, TSQL& Q, std::unordered_set<TQIROItem*>& Removed,
                              TChildMap* Children) {
  if (!Item || Removed.count(Item) || Item->ReadOnly()) return;
  Item->DoDelete();
  if (Trash) {
    if (HasChildrenInList()) {
      // Children first, from the end of the list, each with the path it had.
      std::vector<std::pair<int, TQIROItem*>> kids;
      auto [b, e] = Children->equal_range(Item->idItem());
      for (auto it = b; it != e; ++it) kids.push_back(it->second);
      std::sort(kids.begin(), kids.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
      for (auto& kid : kids)
        if (kid.second != Item && !(FKeptChildren && FKeptChildren->count(kid.second->idItem())))
          DeleteOne(kid.second, Trash, Q, Removed, Children);
    }
    Q.Params(0).SetString(Item->Path());
    Q.Params(1).SetInt64(Item->idItem());
  } else {
    Q.Params(0).SetInt64(Item->idItem());
  }
  Q.ExecQuery();
  Removed.insert(Item);
  // Gone from the id index at once, so later paths and lookups no longer see it.
  if (FIndex) {
    auto it = FIndex->IDs.find(Item->FidItem);
    if (it != FIndex->IDs.end() && it->second == Item) FIndex->IDs.erase(it);
  }
}

void TQIROItemList::DeleteItem(int64_t idItem, bool ToTrash, bool InTransaction, TSQL* ASQL) {
  DeleteItem(FindItem(idItem), ToTrash, InTransaction, ASQL);
}

void TQIROItemList::DeleteItem(TQIROItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL) {
  if (!Item || Item->ReadOnly()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  const bool trash = GoesToTrash(ToTrash);
  TSQL& q = ASQL ? *ASQL : PrepareDeleteSQL(trash);
  TChildMap children;
  if (trash && HasChildrenInList()) BuildChildMap(children);
  std::unordered_set<TQIROItem*> removed;
  DeleteOne(Item, trash, q, removed, &children);
  if (!InTransaction) FDB->CommitTransaction(1);
  if (!removed.empty()) ItemsDeleted(removed);
  RemoveSet(removed);
}

void TQIROItemList::DeleteItems(const QString& ID, bool ToTrash, bool InTransaction) {
  if (ID.isEmpty()) return;
  const QStringList ids = ID.split(u',');
  if (!InTransaction) FDB->StartTransaction(1);
  const bool trash = GoesToTrash(ToTrash);
  TSQL& q = PrepareDeleteSQL(trash);
  TChildMap children;
  if (trash && HasChildrenInList()) BuildChildMap(children);
  std::unordered_set<TQIROItem*> removed;
  for (const QString& s : ids) {
    TQIROItem* item = FindItem(StrictInt64(s));
    if (item) DeleteOne(item, trash, q, removed, &children);
  }
  if (!InTransaction) FDB->CommitTransaction(1);
  if (!removed.empty()) ItemsDeleted(removed);
  RemoveSet(removed);
}

// --- streams and order ---------------------------------------------------------------------

void TQIROItemList::StoreToStream(QIODevice& Stream) {
  WriteInt32(Stream, Count());
  for (auto& p : FItems) p->StoreToStream(Stream);
}

void TQIROItemList::StableSort(const std::function<bool(const TQIROItem*, const TQIROItem*)>& Less) {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&](const std::unique_ptr<TQIROItem>& a, const std::unique_ptr<TQIROItem>& b) { return Less(a.get(), b.get()); });
}

void TQIROItemList::SortByLevel(bool Desc) {
  // (level, index, position) of each item: the sort moves small keys, and a list already in
  // order (most often: nothing has a parent and the indexes grow) is left as it is.
  struct TKey {
    int Level;
    int32_t Index;
    size_t Pos;
  };
  const size_t n = FItems.size();
  std::vector<TKey> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) keys.push_back({FItems[i]->Level(), FItems[i]->Index(), i});
  const auto less = [Desc](const TKey& a, const TKey& b) {
    if (a.Level != b.Level) return Desc ? a.Level > b.Level : a.Level < b.Level;
    return Desc ? a.Index > b.Index : a.Index < b.Index;
  };
  if (std::is_sorted(keys.begin(), keys.end(), less)) return;
  std::stable_sort(keys.begin(), keys.end(), less);
  std::vector<std::unique_ptr<TQIROItem>> sorted;
  sorted.reserve(n);
  for (const TKey& k : keys) sorted.push_back(std::move(FItems[k.Pos]));
  FItems = std::move(sorted);
}
