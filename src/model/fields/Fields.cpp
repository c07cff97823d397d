/*
 * Implements field definitions and the ordered list that owns them, while descendants supply the
 * statements and the reading and binding of rows. The list keeps enabled fields in its first
 * FEnabledCount positions, and loading, enabling and disabling move fields to maintain that.
 * Changes set one of two flags, one for the definition and one for the user's order, and Store
 * later writes just the flagged rows. Ids are looked up in a map built on demand, which has to be
 * invalidated when positions or ids change.
 */
#include "model/fields/Fields.h"

#include <algorithm>

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/Random.h"
#include "model/core/StreamStrings.h"

QString FieldValuesToText(const QStringList& Values) { return Values.join(QStringLiteral("\r\n")); }

QStringList FieldValuesFromText(const QString& Text) {
  QStringList lines;
  if (Text.isEmpty()) return lines;
  QString t = Text;
  // The pair is replaced first; taken singly, its two characters would become two breaks with an
  // empty line between the choices.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  lines = t.split(u'\n');
  // A text of A, break, B, break splits into A, B and an empty piece, and only that last piece
  // goes. Empty lines further up stay.
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// --- TBaseField ----------------------------------------------------------------------------

TBaseField::TBaseField(TBaseFieldList* List) : FList(List) {
  // This id is a starting value: loading overwrites it, and AppendField replaces it when a
  // particular id is asked for.
  FidField = CreateID(FirstUserFieldID);
  FEnabled = -1;
  FLastChanged = Now();
}

bool TBaseField::NoEditRight() const { return FList->NoEditField(); }

void TBaseField::Touch() {
  FLastChanged = Now();
  FModified = true;
}

void TBaseField::SetIndex(int32_t Value) {
  if (Value == FIndex) return;
  FIndex = Value;
  FUserDataModified = true;
}

void TBaseField::SetValues(const QStringList& Values) {
  if (Values == FValues) return;
  FValues = Values;
  Touch();
}

void TBaseField::SetName(const QString& Value) {
  // The comparison uses the name as shown, so a default name supplied by a descendant is not
  // stored as the field's own when set unchanged.
  if (NoEditRight() || GetName() == Value) return;
  FName = Value;
  Touch();
}

void TBaseField::SetFieldType(TFieldType Value) {
  if (NoEditRight() || GetFieldType() == Value) return;
  FType = Value;
  Touch();
}

void TBaseField::Assign(TBaseField& Field) {
  // The source is read through its virtual getters, because it may derive name and type from its
  // id. Going through the setters here marks only what really differs.
  SetName(Field.GetName());
  SetIndex(Field.Index());
  SetFieldType(Field.GetFieldType());
  SetValues(Field.Values());
}

void TBaseField::Store(bool InTransaction) {
  if (!FModified && !FUserDataModified) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  const TFieldListSQL& sql = FList->SQL();
  if (FModified) {
    TSQLRef q = db.PrepareWriteSQL(1, sql.UpdateSQL);
    StoreToQuery(*q);
    // No row hit by the update means the definition is not in the table yet, so the same values
    // are bound again for the insert.
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(1, sql.InsertSQL);
      StoreToQuery(*q);
    }
    FModified = false;
  }
  // The position has its own row, so reordering fields does not rewrite the definition.
  if (FUserDataModified) {
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update %1 set FieldIndex=:P0 where idField=:P1").arg(sql.UserDataTable));
    q->Params(0).SetInteger(FIndex);
    q->Params(1).SetInteger(FidField);
    q->ExecQuery();
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(1, QStringLiteral("insert into %1 (FieldIndex,idField) values(:P0,:P1)").arg(sql.UserDataTable));
      q->Params(0).SetInteger(FIndex);
      q->Params(1).SetInteger(FidField);
      q->ExecQuery();
    }
    FUserDataModified = false;
  }
  if (!InTransaction) db.CommitTransaction(1);
}

void TBaseField::StoreToStream(QIODevice& Stream) {
  // LoadFromStream reads the same values in the same order and widths; a descendant adds its own
  // after them.
  WriteInt32(Stream, FidField);
  WriteUInt8(Stream, static_cast<uint8_t>(FEnabled));
  StoreStrToStream(Stream, FName);
  WriteUInt8(Stream, FType);
  StoreStrToStream(Stream, FieldValuesToText(FValues));
  WriteUInt8(Stream, FModified ? 1 : 0);
  WriteUInt8(Stream, FUserDataModified ? 1 : 0);
  WriteDateTime(Stream, FLastChanged);
}

void TBaseField::LoadFromStream(QIODevice& Stream) {
  FidField = ReadInt32(Stream);
  // The signed cast brings a byte of 255 back as -1, the state of a new field.
  FEnabled = static_cast<int8_t>(ReadUInt8(Stream));
  FName = LoadStrFromStream(Stream);
  const uint8_t type = ReadUInt8(Stream);
  // A type this program does not know reads as text rather than an out-of-range value.
  FType = type < FieldTypeCount ? static_cast<TFieldType>(type) : ftText;
  FValues = FieldValuesFromText(LoadStrFromStream(Stream));
  FModified = ReadUInt8(Stream) != 0;
  FUserDataModified = ReadUInt8(Stream) != 0;
  FLastChanged = ReadDateTime(Stream);
}

// --- TBaseFieldList ------------------------------------------------------------------------

TBaseFieldList::TBaseFieldList(TDB* DB, const TFieldListSQL& SQL) : FDB(DB), FSQL(SQL) {
  // A kind that brings its own statement keeps it. Otherwise a selection such as GrIndex<0 becomes
  // the where clause, and an empty one leaves the clause out.
  if (FSQL.LoadSQL.isEmpty())
    FSQL.LoadSQL = QStringLiteral("select %1 from %2%3 order by FieldIndex,DefFieldIndex")
                       .arg(FSQL.LoadFields, FSQL.LoadTable,
                            FSQL.SelectStr.isEmpty() ? QString() : QStringLiteral(" where ") + FSQL.SelectStr);
}

TBaseFieldList::~TBaseFieldList() = default;

const TUserRights& TBaseFieldList::Rights() const { return FDB->Rights(); }
bool TBaseFieldList::NoEditField() const { return Rights().NoEditContField; }

void TBaseFieldList::Clear() {
  FItems.clear();
  FEnabledCount = 0;
  Invalidate();
}

void TBaseFieldList::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  // Without this, removing an enabled field would let the first disabled one slip into the enabled
  // block.
  if (AIndex < FEnabledCount) --FEnabledCount;
  FItems.erase(FItems.begin() + AIndex);
  Invalidate();
}

// NewIndex is the position the field has afterwards: moving 0 to 2 in A, B, C gives B, C, A.
// FEnabledCount is left alone, so a caller moving a field across the border of the enabled block
// must adjust it.
void TBaseFieldList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex || CurIndex < 0 || CurIndex >= Count()) return;
  NewIndex = std::clamp(NewIndex, 0, Count() - 1);
  std::unique_ptr<TBaseField> f = std::move(FItems[CurIndex]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(f));
  Invalidate();
}

void TBaseFieldList::LoadAll() {
  TSQLRef q = FDB->ExecReadSQL(FSQL.LoadSQL);
  LoadFromQuery(*q);
}

void TBaseFieldList::LoadEnabled() {
  TSQLRef q = FDB->ExecReadSQL(
      QStringLiteral("select %1 from %2 where Enabled>0%3 order by FieldIndex,DefFieldIndex")
          .arg(FSQL.LoadFields, FSQL.LoadTable,
               FSQL.SelectStr.isEmpty() ? QString() : QStringLiteral(" and ") + FSQL.SelectStr));
  LoadFromQuery(*q);
}

void TBaseFieldList::LoadFromQuery(TSQL& SQL) {
  Clear();
  while (!SQL.Eof()) {
    TBaseField* f = AddNew();
    f->LoadFromQuery(SQL);
    if (f->IsEnabled()) {
      // With rows A enabled, B disabled and C enabled, C is appended behind B and then moved to
      // position 1, giving A, C, B with two enabled. Row order is kept within both groups.
      Move(Count() - 1, FEnabledCount);
      ++FEnabledCount;
    }
    SQL.Next();
  }
  SQL.Close();
  if (FSQL.idNoteField != 0) {
    // The notes are a value of every item but no row of the table: a field of their own,
    // last among the enabled ones, never written.
    TBaseField* f = AddNew();
    f->SetidField(FSQL.idNoteField);
    f->SetEnabled(1);
    f->SetLastChanged(TDateTime());
    f->SetModified(false);
    f->SetUserDataModified(false);
    Move(Count() - 1, FEnabledCount);
    ++FEnabledCount;
  }
  // Ids were set directly on the fields, so a map built during loading may be out of date.
  Invalidate();
}

void TBaseFieldList::StoreToStream(QIODevice& Stream) {
  WriteInt32(Stream, FEnabledCount);
  WriteInt32(Stream, Count());
  for (auto& f : FItems) f->StoreToStream(Stream);
}

void TBaseFieldList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t enabled = ReadInt32(Stream);
  const int32_t count = ReadInt32(Stream);
  // The fields were written in list order with the enabled ones in front, so they are appended
  // without moving and the count alone restores the block.
  for (int32_t i = 0; i < count; ++i) AddNew()->LoadFromStream(Stream);
  // A damaged count must not let the enabled block reach past the list.
  FEnabledCount = std::clamp(enabled, 0, Count());
  Invalidate();
}

QString TBaseFieldList::GetEnabledID() const {
  QStringList ids;
  for (int i = 0; i < FEnabledCount; ++i) ids << QString::number(FItems[i]->idField());
  return ids.join(u',');
}

int TBaseFieldList::IndexOfField(int32_t ID, bool EnabledOnly) const {
  if (!FPosValid) {
    FPos.clear();
    FPos.reserve(FItems.size());
    for (int i = 0; i < Count(); ++i) FPos[FItems[i]->idField()] = i;
    FPosValid = true;
  }
  auto it = FPos.find(ID);
  if (it == FPos.end()) return -1;
  // If an id sits at positions 1 and 5 and three fields are enabled, the map gives 5, which is
  // disabled, and the loop below finds 1.
  if (!EnabledOnly || it->second < FEnabledCount) return it->second;
  // Only damaged data holds an id twice: the last enabled one is what a search finds.
  for (int i = FEnabledCount - 1; i >= 0; --i)
    if (FItems[i]->idField() == ID) return i;
  return -1;
}

// The list keeps ownership. The pointer survives moves within the list but not Delete, Clear or a
// reload.
TBaseField* TBaseFieldList::FindField(int32_t ID) const {
  const int i = IndexOfField(ID, false);
  return i < 0 ? nullptr : FItems[i].get();
}

int TBaseFieldList::IndexOfFieldByName(const QString& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i]->GetName() == Name) return i;
  return -1;
}

int TBaseFieldList::EnableField(int P) {
  TBaseField* f = FItems[P].get();
  if (f->IsEnabled()) return P;
  f->SetEnabled(1);
  f->SetLastChanged(Now());
  f->SetModified(true);
  // The target is the first position behind the enabled block: with five fields, three of them
  // enabled, the one at 4 moves to 3 and the count becomes 4. The bound keeps the target inside
  // the list.
  const int target = std::min(FEnabledCount, Count() - 1);
  Move(P, target);
  ++FEnabledCount;
  return target;
}

int TBaseFieldList::AppendField(int32_t AID) {
  TBaseField* f = AddNew();
  if (AID != 0) f->SetidField(AID);
  // The id may just have been replaced directly, which the position map cannot notice.
  Invalidate();
  f->SetIndex(Count() - 1);
  return Count() - 1;
}

int TBaseFieldList::AddField(const QString& AName, int32_t AID) {
  if (NoEditField()) return -1;
  int P = -1;
  // A given id decides alone, and the name is then only applied. With neither id nor name, a new
  // field is added on each call.
  if (AID != 0)
    P = IndexOfField(AID, false);
  else if (!AName.isEmpty())
    P = IndexOfFieldByName(AName);
  if (P < 0) P = AppendField(AID);
  if (!AName.isEmpty()) FItems[P]->SetName(AName);
  return EnableField(P);
}

int TBaseFieldList::AddField(TBaseField& Field) {
  if (NoEditField()) return -1;
  const int P0 = Field.idField() >= FirstUserFieldID ? IndexOfFieldByName(Field.GetName())
                                                     : IndexOfField(Field.idField(), false);
  int P = P0;
  if (P < 0) {
    P = AppendField(0);
    // The new id must be free here and in the source list (but for the copied field's own id):
    // a copy that finds another source field under it writes that field's values into this one.
    auto taken = [&](int32_t id) {
      // The new field itself is at P, so only those before it are compared.
      for (int i = 0; i < P; ++i)
        if (FItems[i]->idField() == id) return true;
      return id != Field.idField() && Field.List() && Field.List()->FindField(id) != nullptr;
    };
    // Ids are chosen in the field's constructor, so a clash is resolved by dropping the field and
    // appending another.
    while (taken(FItems[P]->idField())) {
      Delete(P);
      P = AppendField(0);
    }
  }
  FItems[P]->Assign(Field);
  return EnableField(P);
}

int TBaseFieldList::DisableField(int P) {
  TBaseField* f = FItems[P].get();
  if (!f->IsEnabled()) return P;
  f->SetEnabled(0);
  f->SetLastChanged(Now());
  f->SetModified(true);
  if (P >= FEnabledCount) return P;
  // The count shrinks before the move so that the field lands just behind the block: with three
  // enabled, the one at 0 goes to 2 and two stay enabled.
  --FEnabledCount;
  Move(P, FEnabledCount);
  return FEnabledCount;
}

void TBaseFieldList::BaseDeleteField(int32_t idField, bool DeleteInDB, bool InTransaction) {
  if (NoEditField()) return;
  int P = IndexOfField(idField, false);
  if (P < 0) return;
  // Disabling may move the field, so the position must be taken anew for the Delete below.
  P = DisableField(P);
  // Built-in fields stop here: they stay in the list, disabled, and Store writes that state later.
  if (idField < FirstUserFieldID) return;
  if (DeleteInDB)
    FDB->ExecWriteSQL(1, QStringLiteral("delete from %1 where idField=:P0").arg(FSQL.DeleteTable), idField,
                      InTransaction);
  Delete(P);
}

void TBaseFieldList::DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction) {
  BaseDeleteField(idField, DeleteInDB, InTransaction);
}

void TBaseFieldList::Store(bool InTransaction) {
  if (!InTransaction) FDB->StartTransaction(1);
  // Each field is told that a transaction is open, so all changes are committed together.
  for (auto& f : FItems)
    if (FSQL.idNoteField == 0 || f->idField() != FSQL.idNoteField) f->Store(true);
  if (!InTransaction) FDB->CommitTransaction(1);
}
