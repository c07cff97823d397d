/*
 * Reads and writes the definitions of one item kind's fields with SQL text that is built once per
 * list. The list's constructor puts the kind into the select and loads at once. Rows are read and
 * parameters bound by position, so the column lists here and the indexes in the field's load and
 * store methods must change together.
 */
#include "model/tasks/TaskFields.h"

#include "database/Data.h"

namespace {
TFieldListSQL TaskFieldSQL(TItemType ParentItemType) {
  TFieldListSQL s;
  s.LoadTable = QStringLiteral("TaskFieldFullView");
  s.LoadFields = QStringLiteral("idField,LastChanged,Name,FieldIndex,FieldType,FieldValues");
  s.LoadSQL = QStringLiteral("select %1 from %2 where ItemType=%3 order by FieldIndex")
                  .arg(s.LoadFields, s.LoadTable)
                  .arg(static_cast<int>(ParentItemType));
  s.UserDataTable = QStringLiteral("TaskFieldUserDataView");
  // Update and insert number their parameters alike, with idField last, so StoreToQuery can bind
  // either one.
  s.UpdateSQL = QStringLiteral(
      "update TaskFields set ItemType=:P0,LastChanged=:P1,Name=:P2,FieldType=:P3,FieldValues=:P4 where idField=:P5");
  s.InsertSQL = QStringLiteral(
      "insert into TaskFields (ItemType,LastChanged,Name,FieldType,FieldValues,idField) values(:P0,:P1,:P2,:P3,:P4,:P5)");
  s.DeleteTable = QStringLiteral("TaskFields");
  return s;
}
}  // namespace

TTaskField::TTaskField(TTaskFieldList* List) : TBaseField(List) {}

TTaskFieldList* TTaskField::List() const { return static_cast<TTaskFieldList*>(FList); }

void TTaskField::LoadFromQuery(TSQL& SQL) {
  FidField = SQL.Field(0).AsInteger();
  FName = SQL.Field(2).AsString();
  FIndex = SQL.Field(3).AsInteger();
  FType = static_cast<TFieldType>(SQL.Field(4).AsInteger());
  FValues = FieldValuesFromText(SQL.Field(5).AsString());
  FLastChanged = SQL.Field(1).AsDateTime();
  FModified = false;
  FUserDataModified = false;
  FEnabled = 1;
}

void TTaskField::StoreToQuery(TSQL& SQL) {
  SQL.Params(0).SetInteger(List()->ParentItemType());
  SQL.Params(1).SetDateTime(FLastChanged);
  SQL.Params(2).SetString(FName);
  SQL.Params(3).SetInteger(FType);
  // The stored value list ends every value with a line break.
  QString values;
  for (const QString& v : FValues) values += v + QStringLiteral("\r\n");
  SQL.Params(4).SetString(values);
  SQL.Params(5).SetInteger(FidField);
  SQL.ExecQuery();
  FModified = false;
}

TTaskFieldList::TTaskFieldList(TDB* DB, TItemType ParentItemType)
    : TBaseFieldList(DB, TaskFieldSQL(ParentItemType)), FParentItemType(ParentItemType) {
  // Called from this body, not the base's: only from here on does a virtual call reach this
  // class's AddNew.
  LoadAll();
}

TBaseField* TTaskFieldList::AddNew() {
  // The list owns the field; the returned pointer is good only while the list keeps it.
  FItems.push_back(std::make_unique<TTaskField>(this));
  Invalidate();
  return FItems.back().get();
}
