/*
 * Supplies the statements and row handling that put password-entry field definitions into the
 * generic field list: the constructor passes the table and column names to the base list and loads
 * at once, and each field reads and writes its row by position. The select list, both write
 * statements and the two row methods must therefore change together.
 */
#include "model/passwords/PassEntryFields.h"

#include "database/Data.h"
#include "foundation/LangStr.h"

namespace {
void BindText(TFbParam& P, const QString& S) {
  if (S.isEmpty())
    P.SetNull();
  else
    P.SetString(S);
}

TFieldListSQL PassEntryFieldSQL() {
  TFieldListSQL sql;
  sql.LoadTable = QStringLiteral("PassEntryFieldFullView");
  sql.LoadFields = QStringLiteral("idField,LastChanged,Enabled,Name,FieldType,FieldIndex");
  sql.UpdateSQL = QStringLiteral("update PassEntryFields set LastChanged=:P0,Enabled=:P1,Name=:P2,FieldType=:P3 where idField=:P4");
  // Numbers its parameters as the update does, id last, so one StoreToQuery serves both
  // statements.
  sql.InsertSQL =
      QStringLiteral("insert into PassEntryFields (LastChanged,Enabled,Name,FieldType,idField) values(:P0,:P1,:P2,:P3,:P4)");
  sql.UserDataTable = QStringLiteral("PassEntryFieldUserDataView");
  sql.DeleteTable = QStringLiteral("PassEntryFields");
  sql.idNoteField = pfNotes;
  return sql;
}
}  // namespace

// --- TPassEntryField -----------------------------------------------------------------------

TPassEntryField::TPassEntryField(TPassEntryFieldList* List) : TBaseField(List) {}

// SetMasked(false) on a type other than 1 returns early, so a type 2 stays 2; only leaving type 1
// resets it to 0.
void TPassEntryField::SetMasked(bool Value) {
  if (Value == Masked()) return;
  FType = Value ? static_cast<TFieldType>(1) : static_cast<TFieldType>(0);
  Touch();
}

QString TPassEntryField::GetName() const {
  if (FidField == pfNotes) return GetLangStr(226);
  // Built-in fields without a stored name have texts 6851 (title) and on.
  if (FName.isEmpty() && FidField < 1000) return GetLangStr(6050 + FidField);
  return FName;
}

void TPassEntryField::Assign(TBaseField& Field) {
  TBaseField::Assign(Field);
  if (auto* f = dynamic_cast<TPassEntryField*>(&Field)) SetMasked(f->Masked());
}

void TPassEntryField::LoadFromQuery(TSQL& SQL) {
  FidField = SQL.Field(0).AsInteger();
  FLastChanged = SQL.Field(1).AsDateTime();
  FEnabled = static_cast<int8_t>(SQL.Field(2).AsInteger());
  FName = SQL.Field(3).AsString();
  const int type = SQL.Field(4).AsInteger();
  // A stored type outside 0 to FieldTypeCount - 1, such as -1, is read as ftText, so the cast
  // cannot yield an undefined type.
  FType = type >= 0 && type < FieldTypeCount ? static_cast<TFieldType>(type) : ftText;
  FIndex = SQL.Field(5).AsInteger();
  FModified = false;
  FUserDataModified = false;
}

// FIndex is loaded with the row but is not written here.
void TPassEntryField::StoreToQuery(TSQL& SQL) {
  SQL.Params(0).SetDateTime(FLastChanged);
  SQL.Params(1).SetInteger(FEnabled);
  BindText(SQL.Params(2), FName);
  SQL.Params(3).SetInteger(FType);
  SQL.Params(4).SetInteger(FidField);
  SQL.ExecQuery();
  FModified = false;
}

// --- TPassEntryFieldList -------------------------------------------------------------------

TPassEntryFieldList::TPassEntryFieldList(TDB* DB) : TBaseFieldList(DB, PassEntryFieldSQL()) { LoadAll(); }

TBaseField* TPassEntryFieldList::AddNew() {
  FItems.push_back(std::make_unique<TPassEntryField>(this));
  Invalidate();
  return FItems.back().get();
}
