/*
 * Loads, edits and saves templates of the table TemplateView. Edits through the setters or the
 * text lines stamp the time and set FModified, while LoadRows fills the fields directly and clears
 * the flag. Store therefore writes just the changed templates, by update first and insert if no
 * row matched. The list owns its templates, and both load methods replace whatever it held.
 */
#include "model/config/Templates.h"

#include "database/Data.h"
#include "foundation/Random.h"

// --- TTemplate -----------------------------------------------------------------------------

TTemplate::TTemplate(TTemplateList* List) : FList(List), FidTemplate(CreateID(100)), FLastChanged(Now()) {
  // The handler captures this, so a template must never move in memory. Copying is disabled and
  // the list holds pointers, so growth of the vector moves those alone.
  FText.OnChange = [this] { Touch(); };
}

void TTemplate::SetLastChanged(TDateTime Value) {
  if (Value == FLastChanged) return;
  FLastChanged = Value;
  // Sets the flag directly, as Touch would overwrite the given time with the current one.
  FModified = true;
}

// The inner call passes false and so skips the loop, which ends the recursion. Templates that lose
// the flag are touched too, so store the whole list: storing this one alone would leave their old
// flag in the table. Templates not loaded in the list are not reached.
void TTemplate::SetDefault(bool Value) {
  if (Value == FDefault) return;
  if (Value)
    for (int i = 0; i < FList->Count(); ++i) {
      TTemplate* t = FList->Get(i);
      if (t != this && t->FType == FType) t->SetDefault(false);
    }
  FDefault = Value;
  Touch();
}

// Parameters follow LoadFields shifted by one, with the id moved from first to last, where both
// statements of Store expect it.
void TTemplate::Bind(TSQL& SQL) const {
  SQL.Params(0).SetDateTime(FLastChanged);
  SQL.Params(1).SetInteger(FType);
  SQL.Params(2).SetString(FName);
  SQL.Params(3).SetString(FText.JoinedText());
  SQL.Params(4).SetInteger(FIndex);
  SQL.Params(5).SetInteger(FDefault ? 1 : 0);
  SQL.Params(6).SetInteger(FidTemplate);
}

void TTemplate::Store(bool InTransaction) {
  if (!FModified) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update TemplateView set LastChanged=:P0,TemplateType=:P1,Name=:P2,"
                                                   "Text=:P3,TemplateIndex=:P4,TemplateDefault=:P5 where idTemplate=:P6"));
  Bind(*q);
  q->ExecQuery();
  // A new template already has an id but no row yet, so the update matches nothing and the insert
  // takes over.
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into TemplateView (LastChanged,TemplateType,Name,Text,TemplateIndex,"
                                             "TemplateDefault,idTemplate) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)"));
    Bind(*q);
    q->ExecQuery();
  }
  FModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TTemplateList -------------------------------------------------------------------------

TTemplate* TTemplateList::AddNew() {
  TTemplate* t = Append();
  // The constructor has drawn an id, which may already be in use, so it goes through FreeID.
  // Loaded rows skip this because they bring their own.
  t->FidTemplate = FreeID(t->FidTemplate);
  return t;
}

TTemplate* TTemplateList::Append() {
  auto t = std::make_unique<TTemplate>(this);
  // Runs before the push, so with three templates present the new one gets index 3.
  t->SetIndex(Count());
  FItems.push_back(std::move(t));
  return FItems.back().get();
}

int TTemplateList::IndexOfTemplate(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidTemplate == ID) return i;
  return -1;
}

int TTemplateList::IndexOfTemplate(const QString& Name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FName == Name) return i;
  return -1;
}

TTemplate* TTemplateList::FindTemplate(int32_t ID) const {
  const int i = IndexOfTemplate(ID);
  return i < 0 ? nullptr : Get(i);
}

TTemplate* TTemplateList::FindTemplate(const QString& Name, bool AllowAdd) {
  if (Name.isEmpty()) return nullptr;
  if (const int i = IndexOfTemplate(Name); i >= 0) return Get(i);
  if (!AllowAdd) return nullptr;
  // The new template has the default type ttToDo until the caller sets another, and gets its row
  // when stored.
  TTemplate* t = AddNew();
  t->SetName(Name);
  return t;
}

void TTemplateList::DeleteTemplate(int32_t ID, bool InTransaction) {
  const int i = IndexOfTemplate(ID);
  // An id that is not in the list deletes nothing, even if the table has such a row.
  if (i < 0) return;
  FDB->ExecWriteSQL(1, QStringLiteral("delete from TemplateView where idTemplate=:P0"), ID, InTransaction);
  FItems.erase(FItems.begin() + i);
}

// Deletes the rows of the listed templates, not the whole table: after Load of one type the other
// types stay. The list is cleared after the commit, so an exception before that leaves it
// complete.
void TTemplateList::DeleteAllTemplates() {
  if (FItems.empty()) return;
  FDB->StartTransaction(1);
  TSQLRef q = FDB->PrepareWriteSQL(1, QStringLiteral("delete from TemplateView where idTemplate=:P0"));
  for (auto& t : FItems) {
    q->Params(0).SetInteger(t->FidTemplate);
    q->ExecQuery();
  }
  FDB->CommitTransaction(1);
  Clear();
}

void TTemplateList::LoadRows(TSQL& SQL) {
  while (!SQL.Eof()) {
    TTemplate* t = Append();
    t->FidTemplate = SQL.Field(0).AsInteger();
    t->FType = static_cast<TTemplateType>(SQL.Field(2).AsInteger());
    t->FName = SQL.Field(3).AsString();
    // LoadText does not fire OnChange; SetText would stamp the template as changed while loading.
    t->FText.LoadText(QString::fromUtf8(SQL.Field(4).AsBlob()));
    t->FIndex = SQL.Field(5).AsInteger();
    t->FDefault = SQL.Field(6).AsInteger() == 1;
    t->FLastChanged = SQL.Field(1).AsDateTime();
    // Append may have set the flag through SetIndex, so it is cleared once the row is read.
    t->FModified = false;
    SQL.Next();
  }
  SQL.Close();
}

void TTemplateList::LoadAll() {
  Clear();
  // No order is requested here, so positions in the list need not follow Index, unlike in Load.
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from TemplateView").arg(QLatin1String(LoadFields)));
  LoadRows(*q);
}

void TTemplateList::Load(TTemplateType TemplateType) {
  Clear();
  TSQLRef q = FDB->PrepareReadSQL(
      QStringLiteral("select %1 from TemplateView where TemplateType=:P0 order by TemplateIndex").arg(QLatin1String(LoadFields)));
  q->Params(0).SetInteger(TemplateType);
  q->ExecQuery();
  LoadRows(*q);
}

void TTemplateList::Store(bool InTransaction) {
  if (FItems.empty()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  for (auto& t : FItems) t->Store(true);
  if (!InTransaction) FDB->CommitTransaction(1);
}
