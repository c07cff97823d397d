/*
 * Lays the rules of contact and group fields over the general field list. For built-in ids the
 * type, default name and address follow from the id; for other fields they come from the stored
 * row. An address is a run of five ids, its own field first and then four parts, while further
 * parts point to it by a stored parent id. The address field holds the name that its parts show or
 * build on. The list adds, finds and deletes these blocks with the base list's operations, which
 * keep enabled fields in front.
 */
#include "model/fields/ContactFields.h"

#include <algorithm>
#include <initializer_list>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/Random.h"
#include "model/core/ModelHelpers.h"
#include "model/core/StreamStrings.h"

namespace {
bool OneOf(int32_t id, std::initializer_list<int32_t> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The first field of the built-in address block holding id; 0 for none.
int32_t BuiltInAddress(int32_t id) {
  // Each block spans five ids, the address field and four parts: 29 lies within 27 to 31 and gives
  // 27, while 32 gives 0.
  for (int32_t a : {6, 27, 44, 85})
    if (id >= a && id <= a + 4) return a;
  return 0;
}

bool IsBuiltInPhone(int32_t id) {
  return OneOf(id, {3, 4, 23, 24, 32, 38, 39, 40, 41, 42, 50, 56, 57, 58, 59, 81, 82});
}

bool IsBuiltInInternet(int32_t id) {
  return OneOf(id, {5, 11, 12, 13, 14, 18, 25, 26, 33, 34, 35, 36, 49, 51, 52, 53, 54, 55, 61, 62, 63, 83, 84});
}

// Name fields of contacts are text whatever their row stores.
bool IsAlwaysText(int32_t id) { return id == 1 || id == 2 || id == 21; }

}  // namespace

// --- TContactField -------------------------------------------------------------------------

TContactField::TContactField(TContactFieldList* List) : TBaseField(List) {
  // A user address takes the ids after its own for its parts: keep the next id free.
  while (List->FindField(FidField + 1)) FidField = CreateID(FirstUserFieldID);
}

// The cast holds because the constructor accepts only a TContactFieldList.
TContactFieldList* TContactField::List() const { return static_cast<TContactFieldList*>(FList); }

TFieldType TContactField::GetFieldType() const {
  // Built-in address and phone ids report their type whatever FType holds.
  if (BuiltInAddress(FidField) != 0) return ftAddress;
  if (IsBuiltInPhone(FidField)) return ftPhone;
  // An address type stored on a low id outside the built-in blocks reads as text, which keeps that
  // field out of the address logic.
  if (FType == ftAddress && FidField <= 1000) return ftText;
  if (IsBuiltInInternet(FidField)) return ftInternet;
  if (FidField == 15 || FidField == 60) return ftDate;
  return FType;
}

int32_t TContactField::GetidParent() const {
  if (GetFieldType() != ftAddress) return 0;
  // A stored or previously found parent wins, so the search below runs at most until a parent is
  // known.
  if (FidParent != 0) return FidParent;
  if (const int32_t a = BuiltInAddress(FidField)) {
    FidParent = a;
    return a;
  }
  // Parts follow their address without gaps: walk down to the address field.
  int32_t id = FidField;
  // With address 20000 and parts up to 20004, none with a known parent, the walk from 20003 passes
  // 20002, 20001 and 20000, finds no field at 19999 and stops with 20000. A neighbour that already
  // knows its parent ends the walk early.
  for (;;) {
    const TContactField* prev = List()->FindField(id - 1);
    if (!prev || prev->GetFieldType() != ftAddress) break;
    if (prev->FidParent != 0) {
      id = prev->FidParent;
      break;
    }
    if (const int32_t a = BuiltInAddress(prev->FidField)) {
      id = a;
      break;
    }
    --id;
  }
  FidParent = id;
  return id;
}

void TContactField::SetidParent(int32_t Value) {
  if (NoEditRight() || Value == FidParent) return;
  FidParent = Value;
  Touch();
}

void TContactField::SetTaskCategory(int32_t Value) {
  if (Value == FTaskCategory) return;
  FTaskCategory = Value;
  Touch();
}

void TContactField::SetShowAtBottom(bool Value) {
  if (Value == FShowAtBottom) return;
  FShowAtBottom = Value;
  Touch();
}

QString TContactField::AddressName() const {
  if (GetFieldType() != ftAddress) return QString();
  const int32_t parent = idParent();
  // The address field answers for itself and a part looks its address up in the list. When that
  // field is missing or unnamed, the four built-in addresses fall back to a language text and a
  // user address gives an empty string.
  const TContactField* address = parent == FidField ? this : List()->FindField(parent);
  if (address && !address->FName.isEmpty()) return address->FName;
  switch (parent) {
    case 6: return GetLangStr(616);
    case 27: return GetLangStr(617);
    case 44: return GetLangStr(618);
    case 85: return GetLangStr(619);
    default: return QString();
  }
}

void TContactField::SetAddressName(const QString& Value) {
  if (GetFieldType() != ftAddress || NoEditRight()) return;
  // The name is written to the address field, so a call on a part renames the whole address and
  // marks that field, not the part, for storing.
  TContactField* address = List()->FindField(idParent());
  if (!address || Value == AddressName()) return;
  address->FName = Value;
  address->Touch();
}

QString TContactField::GetName() const {
  if (FidField == ContactNotesFieldID) return GetLangStr(226);
  const bool address = GetFieldType() == ftAddress;
  const int32_t parent = address ? idParent() : 0;
  // The address field's stored name is the address's name, not its own.
  QString name = address && parent == FidField ? QString() : FName;
  if (name.isEmpty() && FidField < 1000) name = GetLangStr(250 + FidField);
  // A part still without a name takes a text by its offset in the block: field 20002 of address
  // 20000 gets text 258.
  if (address && name.isEmpty()) name = GetLangStr(256 + (FidField - parent));
  // Parts of user addresses show the address name in front, so "Office" and "Gate" give "Office
  // Gate". Trimming removes the joining space when either side is empty.
  if (address && parent >= 1000) name = (AddressName() + u' ' + name).trimmed();
  return name;
}

void TContactField::SetName(const QString& Value) {
  if (NoEditRight() || GetName() == Value) return;
  if (GetFieldType() != ftAddress) {
    TBaseField::SetName(Value);
    return;
  }
  // A part keeps only its own word: neither the address's name nor the default part name.
  QString result = Value;
  const QString address = AddressName();
  // The address's own name is kept whole. From anything else its first occurrence is cut: under
  // the address "Office", "Office Gate" becomes "Gate", which GetName later puts together again.
  if (Value != address) {
    const int at = address.isEmpty() ? -1 : result.indexOf(address);
    if (at >= 0) result.remove(at, address.size());
    result = result.trimmed();
  }
  // A default text is stored as an empty name, so GetName goes on supplying it from the language
  // texts.
  if (result == GetLangStr(256 + (FidField - idParent()))) result.clear();
  if (result == FName) return;  // the stored name already says it
  FName = result;
  Touch();
}

void TContactField::LoadFromQuery(TSQL& SQL) {
  FidField = SQL.Field(0).AsInteger();
  FidParent = SQL.Field(1).AsInteger();
  FLastChanged = SQL.Field(2).AsDateTime();
  FEnabled = static_cast<int8_t>(SQL.Field(3).AsInteger());
  FName = SQL.Field(4).AsString();
  FType = IsAlwaysText(FidField) ? ftText : static_cast<TFieldType>(SQL.Field(5).AsInteger());
  FTaskCategory = SQL.Field(6).AsInteger();
  FShowAtBottom = SQL.Field(7).AsInteger() == 1;
  FIndex = SQL.Field(8).AsInteger();
  FValues = FieldValuesFromText(SQL.Field(9).AsString());
  FModified = false;
  FUserDataModified = false;
}

void TContactField::StoreToQuery(TSQL& SQL) {
  SQL.Params(0).SetDateTime(FLastChanged);
  SQL.Params(1).SetInteger(FEnabled);
  BindText(SQL.Params(2), FName);
  // The sign of GrIndex separates the two kinds: -1 for groups and 0 for contacts match the
  // selections by which ContactFieldSQL loads them.
  SQL.Params(3).SetInteger(List()->Group() ? -1 : 0);
  // The raw type is written here, not the one GetFieldType may derive from the id.
  SQL.Params(4).SetInteger(FType);
  SQL.Params(5).SetInteger(FTaskCategory);
  SQL.Params(6).SetInteger(FShowAtBottom ? 1 : 0);
  BindText(SQL.Params(7), FieldValuesToText(FValues));
  SQL.Params(8).SetInteger(FidParent);
  SQL.Params(9).SetInteger(FidField);
  SQL.ExecQuery();
  FModified = false;
}

void TContactField::StoreToStream(QIODevice& Stream) {
  TBaseField::StoreToStream(Stream);
  // The parent is written as resolved, not as stored, so the reader receives it even when the row
  // had none. LoadFromStream reads these three values in the same order after the base part.
  WriteInt32(Stream, idParent());
  WriteInt32(Stream, FTaskCategory);
  WriteUInt8(Stream, FShowAtBottom ? 1 : 0);
}

void TContactField::LoadFromStream(QIODevice& Stream) {
  TBaseField::LoadFromStream(Stream);
  FidParent = ReadInt32(Stream);
  FTaskCategory = ReadInt32(Stream);
  FShowAtBottom = ReadUInt8(Stream) != 0;
}

void TContactField::Assign(TBaseField& Field) {
  TBaseField::Assign(Field);
  // A source of another field class gives only the common properties. The parent id is left out,
  // as it refers to an address in the source's list.
  if (auto* source = dynamic_cast<TContactField*>(&Field)) {
    SetTaskCategory(source->FTaskCategory);
    SetShowAtBottom(source->FShowAtBottom);
  }
}

// --- TContactFieldList ---------------------------------------------------------------------

namespace {
// The column order of LoadFields is the order in which LoadFromQuery reads by position. Update and
// insert number their parameters alike, with the id last, so StoreToQuery can bind either; a new
// column has to be added in all of these places.
TFieldListSQL ContactFieldSQL(bool Group) {
  TFieldListSQL s;
  s.LoadTable = QStringLiteral("ContactFieldFullView");
  s.LoadFields = QStringLiteral(
      "idField,idParent,LastChanged,Enabled,Name,FieldType,TaskCategory,ShowAtBottom,FieldIndex,FieldValues");
  s.idNoteField = ContactNotesFieldID;
  s.SelectStr = Group ? QStringLiteral("GrIndex<0") : QStringLiteral("GrIndex>=0");
  s.UserDataTable = QStringLiteral("ContactFieldUserDataView");
  s.UpdateSQL = QStringLiteral(
      "update ContactFields set LastChanged=:P0,Enabled=:P1,Name=:P2,GrIndex=:P3,FieldType=:P4,TaskCategory=:P5,"
      "ShowAtBottom=:P6,FieldValues=:P7,idParent=:P8 where idField=:P9");
  s.InsertSQL = QStringLiteral(
      "insert into ContactFields (LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,"
      "FieldValues,idParent,idField) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9)");
  s.DeleteTable = QStringLiteral("ContactFields");
  return s;
}
}  // namespace

TContactFieldList::TContactFieldList(TDB* DB, bool Group) : TBaseFieldList(DB, ContactFieldSQL(Group)), FGroup(Group) {
  // Loading waits until here because it calls AddNew, which is still pure virtual while the base
  // constructor runs.
  LoadAll();
}

TBaseField* TContactFieldList::AddNew() {
  FItems.push_back(std::make_unique<TContactField>(this));
  // The field's constructor looks up ids in this list and can rebuild the position map before the
  // field is in it, so the map must be dropped after the insertion.
  Invalidate();
  return FItems.back().get();
}

int TContactFieldList::IndexOfField(const QString& Name, TFieldType FieldType, bool EnabledOnly) const {
  if (Name.isEmpty()) return -1;
  const int n = EnabledOnly ? FEnabledCount : Count();
  for (int i = 0; i < n; ++i) {
    const TContactField* f = Items(i);
    if (f->GetFieldType() != FieldType) continue;
    // The address field and its parts all answer to the address name, so the position returned for
    // an address is that of whichever comes first in the list.
    if ((FieldType == ftAddress ? f->AddressName() : f->GetName()) == Name) return i;
  }
  return -1;
}

int TContactFieldList::AddField(const QString& AName, TFieldType AFieldType) {
  if (NoEditField()) return -1;
  if (AFieldType == ftAddress) return AddAddress(AName, 0);
  // Disabled fields are searched too, so an existing one is enabled again instead of being added
  // twice.
  int P = IndexOfField(AName, AFieldType, false);
  if (P < 0) {
    P = AppendField(0);
    Items(P)->SetFieldType(AFieldType);
    Items(P)->SetName(AName);
  }
  return EnableField(P);
}

int TContactFieldList::AddAddress(const QString& AName, int32_t AID) {
  if ((AName.isEmpty() && AID == 0) || NoEditField()) return -1;
  int32_t id = AID;
  if (id == 0) {
    // The address and its parts take id to id + 4; the ids on either side stay free so that
    // no other field reads as one of its parts.
    auto free = [this](int32_t c) {
      for (int32_t k = c - 1; k <= c + 5; ++k)
        if (FindField(k)) return false;
      return true;
    };
    // The limit is tested first because the lambda computes c + 5, which would overflow near the
    // top of the range. A candidate of 20000 is accepted only if 19999 to 20005 are all unused.
    do id = CreateID(FirstUserFieldID);
    while (id > INT32_MAX - 5 || !free(id));
  }
  // An address that already shows this name is added without one. Otherwise a built-in address
  // showing its default text would get that text as a stored name.
  const TContactField* existing = FindField(id);
  const int P = !existing || existing->AddressName() != AName ? TBaseFieldList::AddField(AName, id)
                                                              : TBaseFieldList::AddField(QString(), id);
  if (P < 0) return -1;
  // The type follows the name: a new user field is still text while it is named, so the name is
  // stored whole.
  Items(P)->SetFieldType(ftAddress);
  // The parts take the four ids directly after the address, which is what lets GetidParent find it
  // by walking down.
  for (int32_t i = 1; i <= 4; ++i) {
    const int q = TBaseFieldList::AddField(QString(), id + i);
    if (q >= 0) Items(q)->SetFieldType(ftAddress);
  }
  return IndexOfField(id, false);
}

int TContactFieldList::IndexOfAddressField(const QString& AName, int32_t AidParent, bool EnabledOnly) const {
  const int n = EnabledOnly ? FEnabledCount : Count();
  for (int i = 0; i < n; ++i) {
    const TContactField* f = Items(i);
    // The address field is its own parent and has to be excluded. Names are compared as shown, so
    // for a user address AName includes the address name.
    if (f->idParent() == AidParent && f->idField() != AidParent && f->GetName() == AName &&
        (!EnabledOnly || f->IsEnabled()))
      return i;
  }
  return -1;
}

int TContactFieldList::AddAddressField(const QString& AName, int32_t AidParent, int32_t AID) {
  if ((AName.isEmpty() && AID == 0) || NoEditField()) return -1;
  int P;
  if (AID != 0) {
    P = TBaseFieldList::AddField(AName, AID);
  } else {
    // A part found disabled comes back into the enabled block: values live only there.
    P = IndexOfAddressField(AName, AidParent, false);
    P = P < 0 ? TBaseFieldList::AddField(QString(), 0) : EnableField(P);
  }
  if (P < 0) return -1;
  TContactField* f = Items(P);
  // A part first, then named: only a part's name drops the address's name (AName is the
  // name as shown, "Home Gate"), so that the stored name does not grow with every copy.
  f->SetFieldType(ftAddress);
  // The parent must be set before the name, because SetName asks for the address through it. A
  // further part's id need not follow the address, and without a stored parent the walk could take
  // the field for an address of its own.
  f->SetStoredidParent(AidParent);
  if (!AName.isEmpty()) f->SetName(AName);
  return P;
}

void TContactFieldList::DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction) {
  if (NoEditField()) return;
  TContactField* f = FindField(idField);
  if (!f) return;
  const int32_t parent = f->idParent();
  if (f->GetFieldType() == ftAddress && parent == idField) {
    TDB& db = *FDB;
    if (!InTransaction) db.StartTransaction(1);
    // The ids are collected before anything is deleted, since each deletion moves or removes
    // fields and would shift the positions under the loop. Further parts are included through
    // their parent id.
    std::vector<int32_t> ids;
    for (int i = Count() - 1; i >= 0; --i)
      if (Items(i)->idParent() == idField) ids.push_back(Items(i)->idField());
    // The deletions share one transaction, opened above or by the caller. Fields with built-in ids
    // are only disabled by this call.
    for (int32_t id : ids) BaseDeleteField(id, DeleteInDB, true);
    if (!InTransaction) db.CommitTransaction(1);
    return;
  }
  // Under parent 20000, field 20003 is caught here, while a further part with id 35000 goes on to
  // the ordinary deletion.
  if (f->GetFieldType() == ftAddress && idField > parent && idField <= parent + 4) {
    // A fixed part of an address lives as long as its address: only disabled.
    DisableField(IndexOfField(idField, false));
    return;
  }
  BaseDeleteField(idField, DeleteInDB, InTransaction);
}
