/*
 * Keeps the settings of a list view in memory between Load and Store, and orders the view's data
 * list. Load reads the columns and then the sort fields and selection for one parent. Changes
 * raise modified flags, and Store writes the flagged parts, trying an update first and an insert
 * when no row was hit. Sort works out keys per item, lets the virtual CompareItem order plain
 * pointers and then refills the list. Tree views compare whole ancestor paths, which keeps a
 * subtree together behind its parent.
 */
#include "model/views/Views.h"

#include <algorithm>

#include "database/Data.h"
#include "foundation/QIROUtils.h"
#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"
#include "model/passwords/PassGroups.h"

namespace {
// Sort-field lists are plain 8-bit text in the database.
QString SortFieldsText(const QStringList& L) { return L.join(u',').trimmed(); }

// Blank parts are dropped, so "3, ,-4" gives "3" and "-4". Whether a part is a number is not
// checked here; SortField() falls back to the default for a first entry that is none.
QStringList SortFieldsFromText(const QString& S) {
  QStringList out;
  for (const QString& part : S.split(u',', Qt::SkipEmptyParts)) {
    const QString t = part.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

template <class T>
int Cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The low 32 bits of an id as a signed number. Comparing these values (rather than taking
// their difference, which wraps) keeps the order transitive, as a sort needs.
int32_t Low32(int64_t ID) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ID))); }

// The item and its ancestors in the list, root first; the item is last (at its level).
std::vector<TQIROItem*> AncestorPath(TQIROItem* Item) {
  const int level = Item->Level();  // also cuts a parent chain that loops
  std::vector<TQIROItem*> path(static_cast<size_t>(level) + 1);
  TQIROItem* p = Item;
  // Filled from the back: an item at level 2 goes to slot 2, its parent to slot 1 and the root to
  // slot 0.
  for (int d = level; d >= 0 && p; --d) {
    path[static_cast<size_t>(d)] = p;
    p = p->Parent();
  }
  return path;
}
}  // namespace

// --- TField --------------------------------------------------------------------------------

TField::TField(TFieldList* List) : FList(List) {}

void TField::SetVisible(bool Value) {
  // An equal value leaves the flag alone, so that TFieldList::Store can skip the row. SetWidth and
  // SetIndex keep the same rule.
  if (Value == FVisible) return;
  FVisible = Value;
  FModified = true;
}

void TField::SetWidth(int32_t Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  FModified = true;
}

void TField::SetIndex(int32_t Value) {
  if (Value == FIndex) return;
  FIndex = Value;
  FModified = true;
}

QString TField::Name() const { return FName.isEmpty() ? FList->View()->FieldName(FidField) : FName; }

// Relies on the column order of both selects in TFieldList::Load. Where the stored visibility or
// width is null, the default from columns 4 and 5 is taken: a null Visible with DefVisible 1 gives
// a visible column.
void TField::LoadFromQuery(TSQL& SQL) {
  FidField = SQL.Field(0).AsInteger();
  FVisible = (SQL.Field(1).IsNull() ? SQL.Field(4).AsInteger() : SQL.Field(1).AsInteger()) == 1;
  FWidth = SQL.Field(2).IsNull() ? SQL.Field(5).AsInteger() : SQL.Field(2).AsInteger();
  FIndex = SQL.Field(3).IsNull() ? -1 : SQL.Field(3).AsInteger();
  FidParent = SQL.Field(6).AsInt64();
  // A TField starts out modified; without this reset the next Store would write back every column
  // just loaded.
  FModified = false;
}

// Binds the update and the insert of TFieldList::Store alike, so both must number their parameters
// in this order.
void TField::StoreToQuery(TSQL& SQL) {
  SQL.Params(0).SetInteger(FVisible ? 1 : 0);
  SQL.Params(1).SetInteger(FWidth);
  SQL.Params(2).SetInteger(FIndex);
  SQL.Params(3).SetInteger(FidField);
  // The view's current parent is written, not the one the setting was read for. A general setting
  // that is changed while a parent is shown thus becomes that parent's own.
  SQL.Params(4).SetInt64(FList->View()->idParent());
  SQL.Params(5).SetInteger(FList->idTable());
  SQL.ExecQuery();
  FModified = false;
}

// --- TFieldList ----------------------------------------------------------------------------

TFieldList::TFieldList(TView* View) : FView(View), FidTable(View->idView()) {}

TFieldList::~TFieldList() = default;

bool TFieldList::Modified() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const auto& f) { return f->Modified(); });
}

TField* TFieldList::AddNew() {
  FItems.push_back(std::make_unique<TField>(this));
  return FItems.back().get();
}

TField* TFieldList::InsertNew(int Index) {
  // Out-of-range positions are pulled to the nearest end: in a list of three, -5 inserts at the
  // front and 99 appends. The column's own Index() is not set by this.
  Index = std::clamp(Index, 0, Count());
  return FItems.insert(FItems.begin() + Index, std::make_unique<TField>(this))->get();
}

void TFieldList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
}

void TFieldList::Clear() { FItems.clear(); }

int TFieldList::IndexOfField(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<size_t>(i)]->idField() == ID) return i;
  return -1;
}

TField* TFieldList::FindField(int32_t ID) const {
  const int i = IndexOfField(ID);
  return i < 0 ? nullptr : Items(i);
}

void TFieldList::Load() {
  // Unsaved column changes are dropped here, and TField pointers handed out earlier become
  // invalid.
  Clear();
  TDB& db = *FView->DB();
  TSQLRef q;
  if (FView->idParent() == 0) {
    q = db.PrepareReadSQL(
        QStringLiteral("select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,idParent from FieldFullView "
                       "where idTable=:P0 and idParent=0 order by FieldIndex,DefFieldIndex"));
    q->Params(0).SetInteger(FidTable);
  } else {
    // The parent's own settings, plus the general ones of the fields the parent does not set.
    q = db.PrepareReadSQL(
        QStringLiteral("select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,idParent from FieldFullView "
                       "where idTable=:P0 and idParent=:P1 union select idField,Visible,Width,FieldIndex,"
                       "DefVisible,DefWidth,idParent from FieldFullView where idTable=:P2 and (idParent is null or "
                       "idParent=0) and idField not in(select idField from FieldFullView where idTable=:P3 and "
                       "idParent=:P4) order by 4,5"));
    // Each placeholder has its own number, so the view id and the parent are bound again wherever
    // the text needs them.
    q->Params(0).SetInteger(FidTable);
    q->Params(1).SetInt64(FView->idParent());
    q->Params(2).SetInteger(FidTable);
    q->Params(3).SetInteger(FidTable);
    q->Params(4).SetInt64(FView->idParent());
  }
  q->ExecQuery();
  while (!q->Eof()) {
    AddNew()->LoadFromQuery(*q);
    q->Next();
  }
  q->Close();
}

void TFieldList::Store() {
  // Leaves before a transaction is opened when there is nothing to write.
  if (!Modified()) return;
  TDB& db = *FView->DB();
  db.StartTransaction(1);
  for (auto& f : FItems) {
    if (!f->Modified()) continue;
    TSQLRef q = db.PrepareWriteSQL(
        1, QStringLiteral("update FieldEditView set Visible=:P0,Width=:P1,FieldIndex=:P2 where idField=:P3 and "
                          "idParent=:P4 and idTable=:P5"));
    f->StoreToQuery(*q);
    // No row hit means that this parent has no stored setting for the field yet, as with a column
    // taken from the general settings or added by AddNew.
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(1, QStringLiteral("insert into FieldEditView (Visible,Width,FieldIndex,idField,idParent,"
                                               "idTable) values(:P0,:P1,:P2,:P3,:P4,:P5)"));
      f->StoreToQuery(*q);
    }
  }
  db.CommitTransaction(1);
}

void TFieldList::DeleteField(int Index) {
  if (Index < 0 || Index >= Count()) return;
  TDB& db = *FView->DB();
  db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(
      1, QStringLiteral("delete from FieldEditView where idField=:P0 and idTable=:P1 and idParent=:P2"));
  q->Params(0).SetInteger(Items(Index)->idField());
  q->Params(1).SetInteger(FidTable);
  q->Params(2).SetInt64(FView->idParent());
  q->ExecQuery();
  // A column that a non-zero parent merely takes over from the general settings has no row under
  // that parent. The delete then hits nothing and the column stays in the list.
  const int deleted = q->RowsAffected();
  db.CommitTransaction(1);
  if (deleted == 1) Delete(Index);
}

// With parent 0 this removes the general settings themselves, and the reload falls back to the
// defaults. Columns not yet stored are lost as well, because Load clears the list.
void TFieldList::Reset() {
  TDB& db = *FView->DB();
  db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("delete from FieldEditView where idTable=:P0 and idParent=:P1"));
  q->Params(0).SetInteger(FidTable);
  q->Params(1).SetInt64(FView->idParent());
  q->ExecQuery();
  db.CommitTransaction(1);
  Load();
}

// --- TView ---------------------------------------------------------------------------------

TView::TView(TDB* DB, int32_t idView) : FDB(DB), FidView(idView), FCollator(FormatSettings.Locale) {
  // The TFieldList constructor reads idView() from this view, so FidView has to be set before this
  // point.
  FFields = std::make_unique<TFieldList>(this);
  // Not every collation backend honours a case setting: the texts are compared in lower case.
  FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

TView::~TView() = default;

int32_t TView::SortField() const {
  if (FSortFields.isEmpty()) return FDefSortField;
  bool ok = false;
  const int v = FSortFields.first().trimmed().toInt(&ok);
  return ok ? v : FDefSortField;
}

void TView::SetSortField(int32_t Value) {
  if (Value == SortField()) return;
  FSortFields.clear();
  // An empty list stands for the default order, which Store writes as null instead of a number.
  if (Value != FDefSortField) FSortFields << QString::number(Value);
  FModified = true;
}

void TView::SetidParent(int64_t Value) {
  if (Value == FidParent) return;
  FidParent = Value;
  // The columns are not read again: the next Store writes the present ones under the new parent,
  // and the rows of the old parent stay as they are.
  for (int i = 0; i < FFields->Count(); ++i) (*FFields)[i]->SetModified(true);
  FModified = true;
}

void TView::SetSelectedID(int64_t Value) {
  if (Value == FSelectedID) return;
  FSelectedID = Value;
  FModified = true;
}

int32_t TView::GetFieldID(int Index) const {
  if (Index < 0 || Index >= FFields->Count()) return 0;
  return (*FFields)[Index]->idField();
}

void TView::AddSortFiled(int32_t idField) {
  FModified = true;
  const QString up = QString::number(idField), down = QString::number(-idField);
  for (QString& s : FSortFields) {
    if (s == up || s == down) {
      // The entry is turned where it stands and keeps its rank: "3","-4" with field 4 becomes
      // "3","4".
      s = s.startsWith(u'-') ? s.mid(1) : u'-' + s;
      return;
    }
  }
  FSortFields << up;
}

void TView::HideEmptyFields() {
  TQIROItemList* data = DataList();
  if (!data) return;
  for (int i = 0; i < FFields->Count(); ++i) {
    TField* f = (*FFields)[i];
    if (!f->Visible()) continue;
    bool empty = true;
    // The scan ends at the first text found. With no items at all nothing disproves emptiness, so
    // every visible column gets hidden.
    for (int j = 0; j < data->Count() && empty; ++j) empty = GetFieldText(data->Get(j), f->idField(), false).isEmpty();
    if (empty) f->SetVisible(false);
  }
}

QString TView::GetFieldText(TQIROItem*, int32_t, bool) { return QString(); }

// Gives keys only while Sort runs, and null for an item outside the data list. CompareByField then
// reads the values from the items, so it also works for a comparison made outside a sort.
const TView::TSortKeys* TView::SortKeys(TQIROItem* Item) const {
  if (!FSorting) return nullptr;
  auto it = FSortKeys.find(Item);
  return it == FSortKeys.end() ? nullptr : &it->second;
}

// The size of S picks the field and its sign the direction. Ties go to the time of the last change
// and then to the id; field 2 starts directly with the last change. With S = -3, "Alpha" against
// "beta" first gives -1, which is turned to 1, so "beta" comes first.
int TView::CompareByField(TQIROItem* A, TQIROItem* B, int32_t S) {
  if (A == B) return 0;
  const bool notes = A->List()->ItemType() == itNote;
  const TSortKeys* ka = SortKeys(A);
  const TSortKeys* kb = SortKeys(B);
  int r = 0;
  switch (std::abs(S)) {
    case 2:
      break;
    case 3:
      r = ka && kb ? ka->Subject.compare(kb->Subject) : FCollator.compare(A->Subject().toLower(), B->Subject().toLower());
      // A collator promises only the sign of its result. Bringing it to -1, 0 or 1 makes the
      // negation at the end free of overflow.
      r = Cmp(r, 0);
      break;
    case 4:
      if (ka && kb)
        r = Cmp(ka->Created, kb->Created);
      else
        r = notes ? Cmp(A->GetTreeCreated(), B->GetTreeCreated()) : Cmp(A->Created(), B->Created());
      break;
    default:
      r = Cmp(A->Index(), B->Index());
  }
  if (r == 0) {
    if (ka && kb)
      r = Cmp(ka->LastChanged, kb->LastChanged);
    else
      r = notes ? Cmp(A->GetTreeLastChanged(), B->GetTreeLastChanged()) : Cmp(A->LastChanged(), B->LastChanged());
  }
  if (r == 0) r = Cmp(Low32(A->idItem()), Low32(B->idItem()));
  // The sign is applied after the tie-breakers, so a descending sort turns those around too.
  return S < 0 ? -r : r;
}

void TView::Sort() {
  TQIROItemList* data = DataList();
  if (!data || data->Count() <= 1) return;
  // Per-item keys once: the collation key of the subject and, for notes, the earliest and
  // latest times of the subtree (one walk up from every item instead of a scan per compare).
  FSortKeys.clear();
  FSortKeys.reserve(static_cast<size_t>(data->Count()));
  const bool notes = data->ItemType() == itNote;
  for (int i = 0; i < data->Count(); ++i) {
    TQIROItem* it = data->Get(i);
    FSortKeys.emplace(it, TSortKeys{FCollator.sortKey(it->Subject().toLower()), it->Created(), it->LastChanged()});
  }
  if (notes) {
    for (int i = 0; i < data->Count(); ++i) {
      TQIROItem* it = data->Get(i);
      int guard = 0;
      // Each note offers its own times to all its ancestors, so the order of the items does not
      // matter: a note created on day 5 moves the key of a parent created on day 8 back to 5. The
      // guard ends the walk if the parent chain loops, and the walk also stops at an ancestor that
      // is not in the list.
      for (TQIROItem* p = it->Parent(); p && ++guard < 1000; p = p->Parent()) {
        auto k = FSortKeys.find(p);
        if (k == FSortKeys.end()) break;
        if (it->Created() < k->second.Created) k->second.Created = it->Created();
        if (it->LastChanged() > k->second.LastChanged) k->second.LastChanged = it->LastChanged();
      }
    }
  }
  // The comparison follows parents through the list, so the items stay in it while they are
  // sorted; then they are put back in the new order.
  std::vector<TQIROItem*> order;
  order.reserve(static_cast<size_t>(data->Count()));
  for (int i = 0; i < data->Count(); ++i) order.push_back(data->Get(i));
  FSorting = true;
  try {
    // CompareItem must be a consistent strict order here, as std::sort has undefined behaviour
    // otherwise.
    std::sort(order.begin(), order.end(), [this](TQIROItem* a, TQIROItem* b) { return CompareItem(a, b) < 0; });
  } catch (...) {
    // Left set, the flag would make later comparisons use keys that no longer match the items.
    FSorting = false;
    FSortKeys.clear();
    throw;
  }
  FSorting = false;
  FSortKeys.clear();
  // The sorted order holds plain pointers, so this map keeps the items alive and finds the owner
  // of each while the list is empty.
  std::unordered_map<TQIROItem*, std::unique_ptr<TQIROItem>> owned;
  owned.reserve(order.size());
  while (data->Count() > 0) {
    std::unique_ptr<TQIROItem> p = data->Extract(data->Count() - 1);
    // Taken before the move, since the order in which the arguments of emplace are evaluated is
    // not fixed.
    TQIROItem* raw = p.get();
    owned.emplace(raw, std::move(p));
  }
  for (TQIROItem* p : order) data->Add(std::move(owned[p]));
}

void TView::Load(int64_t idParent) {
  // Must come first: FFields->Load() asks the view for its parent to choose and bind its query.
  FidParent = idParent;
  FFields->Load();
  TSQLRef q = FDB->PrepareReadSQL(QStringLiteral("select SortFields,SelectedItem from ViewParamView where idView=:P0 and idParent=:P1"));
  q->Params(0).SetInteger(FidView);
  q->Params(1).SetInt64(FidParent);
  q->ExecQuery();
  if (q->Eof()) {
    FSortFields.clear();
    FSelectedID = 0;  // no row stores no selection
  } else {
    FSortFields = SortFieldsFromText(QString::fromLatin1(q->Field(0).AsByteArray()));
    FSelectedID = q->Field(1).AsInt64();
  }
  q->Close();
  FModified = false;
}

void TView::Store() {
  // The columns are committed in a transaction of their own, so they stay stored even if writing
  // the sort fields and selection fails. They are also written when FModified is not set.
  FFields->Store();
  if (!FModified) return;
  FDB->StartTransaction(1);
  // Shared by the update and the insert below, which therefore number their parameters alike.
  auto bind = [this](TSQL& q) {
    const QString text = SortFieldsText(FSortFields);
    if (text.isEmpty())
      q.Params(0).SetNull();
    else
      q.Params(0).SetBytes(text.toLatin1());
    q.Params(1).SetInt64(FSelectedID);
    q.Params(2).SetInteger(FidView);
    q.Params(3).SetInt64(FidParent);
    q.ExecQuery();
  };
  TSQLRef q = FDB->PrepareWriteSQL(
      1, QStringLiteral("update ViewParamView set SortFields=:P0,SelectedItem=:P1 where idView=:P2 and idParent=:P3"));
  bind(*q);
  if (q->RowsAffected() == 0) {
    q = FDB->PrepareWriteSQL(
        1, QStringLiteral("insert into ViewParamView (SortFields,SelectedItem,idView,idParent) values(:P0,:P1,:P2,:P3)"));
    bind(*q);
  }
  FModified = false;
  FDB->CommitTransaction(1);
}

// --- TTreeView -----------------------------------------------------------------------------

int TTreeView::CompareItem(TQIROItem* Item1, TQIROItem* Item2) {
  if (!Item1 || !Item2) return 0;
  const int32_t S = SortField();
  const std::vector<TQIROItem*> a = AncestorPath(Item1);
  const std::vector<TQIROItem*> b = AncestorPath(Item2);
  const size_t depth = std::min(a.size(), b.size());
  // Goes from the root down, and the first level where the ancestors differ decides. Items under
  // different roots are thus ordered by their roots, and siblings by themselves.
  for (size_t d = 0; d < depth; ++d) {
    const int r = CompareByField(a[d], b[d], S);
    if (r != 0) return r;
  }
  // One path is the start of the other, so the shorter one, the ancestor, goes first: 1 - 2 = -1
  // for a root and its child. The sort sign is not applied, so parents stay ahead in a descending
  // sort too.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// --- TPassGroupView ------------------------------------------------------------------------

TPassGroupView::TPassGroupView(TDB* DB) : TTreeView(DB, vidPassGroups) {
  // Field 3 is the subject in CompareByField; being positive, it sorts ascending.
  FDefSortField = 3;
  FGroups = std::make_unique<TPassGroupList>(DB, false);
}

TPassGroupView::~TPassGroupView() = default;

TQIROItemList* TPassGroupView::GetDataList() { return FGroups.get(); }
