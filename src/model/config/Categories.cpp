/*
 * Keeps categories in memory in step with the table Categories. Setters compare first and pass
 * real changes to Changed, which stamps the time, sets FModified and fires OnChanged; loading
 * writes most fields directly and clears the flag, so a later Store writes just what has changed
 * since. The type has no column of its own: loading strips it from the stored name as a prefix and
 * storing puts it back. The list owns its categories, checks the edit right before adding by name,
 * copying in or deleting, and wraps a bulk Store in one transaction.
 */
#include "model/config/Categories.h"

#include <algorithm>

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "foundation/Random.h"
#include "model/core/StreamStrings.h"

// Indexed by the ordinal of TCategoryType, so the order must match the enum. Both non-empty
// prefixes are 16 characters long, which CategoryTypePrefixLength relies on when loading cuts them
// off.
const char* const CategoryTypePrefixes[3] = {"", "_$subscription$_", "_$googleshared$_"};

TCategoryType GetCategoryType(const QString& Name) {
  if (Name.startsWith(QLatin1String(CategoryTypePrefixes[ctSubscriptionCat]))) return ctSubscriptionCat;
  if (Name.startsWith(QLatin1String(CategoryTypePrefixes[ctGoogleShared]))) return ctGoogleShared;
  // Ordinary categories have to be the fallback: their prefix is empty and would match every name
  // if it were tested.
  return ctCategory;
}

// --- TCategory -----------------------------------------------------------------------------

TCategory::TCategory(TCategoryList* List) : FList(List), FLastChanged(Now()) {}

void TCategory::Changed() {
  // Time and flag are set before the event, so a handler already sees the category as modified.
  FLastChanged = Now();
  FModified = true;
  if (OnChanged) OnChanged(this);
}

QString TCategory::Name() const {
  // The id picks the part of language text 875: id 3 with an empty stored name shows
  // GetLangSubStr(875, 3). From 100 on, an empty name stays empty.
  if (FName.isEmpty() && FidCategory < 100) return GetLangSubStr(875, FidCategory);
  return FName;
}

void TCategory::SetidCategory(int32_t Value) {
  if (Value == FidCategory) return;
  FidCategory = Value;
  // Colour and type are written directly, so the whole reset ends in a single Changed call. Name
  // and index keep their values.
  if (Value == 0) {
    FColor = CategoryNoColor;
    FCategoryType = ctCategory;
  }
  Changed();
}

void TCategory::SetName(const QString& Value) {
  // Setting a built-in category to the text it already shows leaves FName empty, so it goes on
  // following the language.
  if (Value == Name()) return;
  FName = Value;
  Changed();
}

void TCategory::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TCategory::SetIndex(int32_t Value) {
  if (Value == FIndex) return;
  FIndex = Value;
  Changed();
}

void TCategory::SetCategoryType(TCategoryType Value) {
  if (Value == FCategoryType) return;
  FCategoryType = Value;
  Changed();
}

void TCategory::Assign(const TCategory* Category, bool FullCopy) {
  if (!Category) return;
  TChangedEvent saved;
  // Moving the handler out silences the setters below; the swap at the end puts it back.
  if (FullCopy) std::swap(saved, OnChanged);
  // The id goes first: SetName compares with a shown name that depends on it, and id 0 would wipe
  // a colour or type copied earlier.
  SetidCategory(Category->FidCategory);
  // A built-in category shown by its language text hands over no name of its own.
  if (!Category->FName.isEmpty() || Category->FidCategory >= 100) SetName(Category->Name());
  SetColor(Category->FColor);
  SetIndex(Category->FIndex);
  SetCategoryType(Category->FCategoryType);
  if (FullCopy) {
    // Copied after the setters, since each of them that changes something stamps the time and sets
    // the flag.
    FModified = Category->FModified;
    FLastChanged = Category->FLastChanged;
    std::swap(saved, OnChanged);
  }
}

// Reads the columns in the order of the select in TCategoryList::Load. The id setter may mark the
// category modified, so the flag is cleared at the end.
void TCategory::LoadFromQuery(TSQL& SQL) {
  SetidCategory(SQL.Field(0).AsInteger());
  if (FidCategory != 0) {
    FLastChanged = SQL.Field(1).AsDateTime();
    const QString stored = SQL.Field(2).AsString();
    FCategoryType = GetCategoryType(stored);
    // For example, "_$subscription$_Team" gives ctSubscriptionCat and the name "Team";
    // StoreToQuery joins the two again.
    FName = FCategoryType == ctCategory ? stored : stored.mid(CategoryTypePrefixLength);
    FColor = SQL.Field(3).AsInteger();
    FIndex = SQL.Field(4).AsInteger();
  }
  FModified = false;
}

// The id is bound last because the update needs it in its where clause; the insert lists its
// columns in the same order, so one binding serves both.
void TCategory::StoreToQuery(TSQL& SQL) {
  SQL.Params(0).SetDateTime(FLastChanged);
  SQL.Params(1).SetString(QLatin1String(CategoryTypePrefixes[FCategoryType]) + FName);
  SQL.Params(2).SetInteger(FColor);
  SQL.Params(3).SetInteger(FIndex);
  SQL.Params(4).SetInteger(FidCategory);
  SQL.ExecQuery();
  FModified = false;
}

void TCategory::Store(bool InTransaction) {
  // A free category (of a task, to-do or message) has no database to go to.
  if (!FModified || !FList || !FList->CanEdit()) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(
      1, QStringLiteral("update Categories set LastChanged=:P0,Name=:P1,Color=:P2,CategoryIndex=:P3 where idCategory=:P4"));
  StoreToQuery(*q);
  // No row matched, so the category is new to the table and is inserted with the same values.
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into Categories (LastChanged,Name,Color,CategoryIndex,idCategory) "
                                             "values(:P0,:P1,:P2,:P3,:P4)"));
    StoreToQuery(*q);
  }
  if (!InTransaction) db.CommitTransaction(1);
}

// Id 0 is written alone, and LoadFromStream stops at the same point. The two must keep the same
// order and widths, or whatever follows in the stream is misread. Index and time are not carried.
void TCategory::StoreToStream(QIODevice& Stream) const {
  WriteInt32(Stream, FidCategory);
  if (FidCategory == 0) return;
  StoreStrToStream(Stream, FName);
  WriteInt32(Stream, FColor);
  WriteUInt8(Stream, FCategoryType);
}

void TCategory::LoadFromStream(QIODevice& Stream) {
  SetidCategory(ReadInt32(Stream));
  if (FidCategory != 0) {
    FName = LoadStrFromStream(Stream);
    FColor = ReadInt32(Stream);
    const uint8_t type = ReadUInt8(Stream);
    // An unknown type byte would make a category that no prefix can store: read it as ordinary.
    FCategoryType = type <= ctGoogleShared ? static_cast<TCategoryType>(type) : ctCategory;
  }
  // Content from a stream has not been written to the table, so it counts as modified whatever the
  // id.
  FModified = true;
}

// --- TCategoryList -------------------------------------------------------------------------

TCategoryList::TCategoryList(TDB* DB) : FDB(DB) {}

bool TCategoryList::CanEdit() const { return !FDB->Rights().NoEditCategory; }

void TCategoryList::Delete(int Index) { FItems.erase(FItems.begin() + Index); }

TCategory* TCategoryList::AddNew() {
  auto c = std::make_unique<TCategory>(this);
  // The id is set directly and marks nothing. SetIndex then places the category one behind the
  // last, for example at 5 after 4; in an empty list the index stays at its default of -1.
  c->FidCategory = FreeID(CreateID(100));
  if (!FItems.empty()) c->SetIndex(FItems.back()->FIndex + 1);
  FItems.push_back(std::move(c));
  return FItems.back().get();
}

TCategory* TCategoryList::Append() {
  FItems.push_back(std::make_unique<TCategory>(this));
  return FItems.back().get();
}

int TCategoryList::IndexOfCategory(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidCategory == ID) return i;
  return -1;
}

int TCategoryList::IndexOfCategory(const QString& AName) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->Name() == AName) return i;
  return -1;
}

TCategory* TCategoryList::FindCategory(int32_t ID) const {
  const int i = IndexOfCategory(ID);
  return i < 0 ? nullptr : Get(i);
}

int32_t TCategoryList::FindCategory(const QString& AName, bool AllowAdd) {
  if (AName.isEmpty() || AName == GetLangStr(899)) return 0;
  const int i = IndexOfCategory(AName);
  if (i >= 0) return Get(i)->FidCategory;
  // Without the edit right the answer is 0, the same as for not found. A category added here
  // exists in memory alone until it is stored.
  if (!AllowAdd || !CanEdit()) return 0;
  TCategory* c = AddNew();
  c->SetName(AName);
  return c->FidCategory;
}

void TCategoryList::AddCategory(const TCategory* Category) {
  if (!Category || !CanEdit() || Category->FidCategory == 0 || IndexOfCategory(Category->FidCategory) >= 0) return;
  TCategory* c = AddNew();
  // The source's id replaces the one AddNew drew, and is claimed so that later draws avoid it. The
  // index from AddNew stays.
  c->FidCategory = Category->FidCategory;
  if (FDB) FDB->TakenIDs(QStringLiteral("Categories"), QStringLiteral("idCategory")).Claim(c->FidCategory);
  c->FName = Category->FName;
  c->FColor = Category->FColor;
  // The direct writes above bypass Changed, so the flag is set by hand for Store to pick the
  // category up.
  c->FModified = true;
}

void TCategoryList::DeleteCategory(int32_t idCategory, bool InTransaction) {
  if (!CanEdit()) return;
  // The row is deleted even when the list lacks the category, as it may after a Load of some
  // types. Pointers to a listed category become invalid below.
  FDB->ExecWriteSQL(1, QStringLiteral("delete from Categories where idCategory=:P0"), idCategory, InTransaction);
  const int i = IndexOfCategory(idCategory);
  if (i >= 0) Delete(i);
}

// Filters on the raw stored name, as the prefix is still on it there. The order repair turns
// indexes 0,1,1,1 into 0,1,2,3 and keeps gaps such as 0,1,5; it uses SetIndex, so moved categories
// are marked modified and the next Store saves them.
void TCategoryList::Load(TCategoryTypes Types) {
  Clear();
  TSQLRef q = FDB->ExecReadSQL(
      QStringLiteral("select idCategory,LastChanged,Name,Color,CategoryIndex from Categories order by CategoryIndex"));
  while (!q->Eof()) {
    if (Types.Contains(GetCategoryType(q->Field(2).AsString()))) Append()->LoadFromQuery(*q);
    q->Next();
  }
  q->Close();
  // Positions must rise from the third category on; the first two are taken as they are.
  for (int i = 2; i < Count(); ++i)
    FItems[i]->SetIndex(std::max(FItems[i]->FIndex, FItems[i - 1]->FIndex + 1));
}

void TCategoryList::Store(bool InTransaction) {
  if (FItems.empty()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  // Passes true because the transaction is already open here or at the caller. Rows of categories
  // taken out with Delete stay in the table.
  for (auto& c : FItems) c->Store(true);
  if (!InTransaction) FDB->CommitTransaction(1);
}
