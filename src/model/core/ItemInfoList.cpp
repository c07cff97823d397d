/*
 * Collects light item records from a view, a statement, or an item or attachment list already in
 * memory, and finds them by id. Searches go through a hash index that is built on the first lookup
 * and marked stale when a load changes the records. The statement form adds to what is there; the
 * other loads start with an empty list.
 */
#include "model/core/ItemInfoList.h"

#include "database/Data.h"
#include "model/core/Attachments.h"
#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"

void TQIROItemInfoList::Clear() {
  FItems.clear();
  FIDs.clear();
  FIndexed = false;
}

void TQIROItemInfoList::Load(TDB& DB, TItemType ItemType, bool FullTable, const QString& SearchStr) {
  Clear();
  const bool withShowTime = FullTable && (ItemType == itTask || ItemType == itToDo);
  // Column order matters to the reading loop: id, LastChanged, then ShowTime if asked for, and the
  // parent id last.
  QString extra = withShowTime ? QStringLiteral(",ShowTime") : QString();
  const QString parent = QLatin1String(ItemParentFields[ItemType]);
  if (!parent.isEmpty()) extra += u',' + parent;
  const QString condition = SearchStr.isEmpty() ? QString() : QStringLiteral(" where ") + SearchStr;
  const QString source = QLatin1String(FullTable ? ItemFullViews[ItemType] : ItemEditViews[ItemType]);
  auto q = DB.ExecReadSQL(QStringLiteral("select %1,LastChanged%2 from %3%4")
                              .arg(QLatin1String(ItemIDFields[ItemType]), extra, source, condition));
  FItems.reserve(1024);
  while (!q->Eof()) {
    TQIROItemInfo r;
    r.idItem = q->Field(0).AsInt64();
    r.LastChanged = q->Field(1).AsDateTime();
    if (withShowTime) r.ReminderTime = q->Field(2).AsDateTime();
    // The parent is column 3 behind ShowTime, otherwise column 2. With just two columns the kind
    // has no parent field and idParent stays 0.
    if (q->FieldCount() > 2) r.idParent = q->Field(q->FieldCount() - 1).AsInt64();
    FItems.push_back(r);
    q->Next();
  }
  q->Close();
}

void TQIROItemInfoList::Load(TDB& DB, const QString& SQL) {
  auto q = DB.ExecReadSQL(SQL);
  while (!q->Eof()) {
    TQIROItemInfo r;
    r.idItem = q->Field(0).AsInt64();
    r.LastChanged = q->Field(1).AsDateTime();
    if (q->FieldCount() > 2) r.idParent = q->Field(q->FieldCount() - 1).AsInt64();
    FItems.push_back(r);
    q->Next();
  }
  q->Close();
  // Rows were appended, so an index built earlier lacks them; the next search rebuilds it over old
  // and new records.
  FIndexed = false;
}

void TQIROItemInfoList::Load(TQIROItemList& List) {
  Clear();
  FItems.reserve(static_cast<size_t>(List.Count()));
  const bool tasks = List.ItemType() == itTask || List.ItemType() == itToDo;
  for (int i = 0; i < List.Count(); ++i) {
    TQIROItem* it = List[i];
    TQIROItemInfo r;
    r.idItem = it->idItem();
    r.idParent = it->idParent();
    r.LastChanged = it->LastChanged();
    if (tasks) r.ReminderTime = it->ReminderTime();
    FItems.push_back(r);
  }
}

void TQIROItemInfoList::Load(TAttachmentList& List) {
  Clear();
  for (int i = 0; i < List.Count(); ++i) {
    TAttachment* a = List[i];
    // Attachments have no reminder, so that time stays zero.
    FItems.push_back({a->idAttachment(), a->idParent, a->LastChanged, TDateTime()});
  }
}

int TQIROItemInfoList::IndexOfItem(int64_t ID) const {
  if (FItems.empty()) return -1;
  // The index maps ids to positions and is filled inside a const method, hence the mutable
  // members.
  if (!FIndexed) {
    FIDs.clear();
    FIDs.reserve(FItems.size());
    // With a repeated id the first record is kept, as a search of the sorted index would
    // find one of them; ids of one kind are unique in practice.
    for (size_t i = 0; i < FItems.size(); ++i) FIDs.try_emplace(FItems[i].idItem, static_cast<int>(i));
    FIndexed = true;
  }
  auto it = FIDs.find(ID);
  return it == FIDs.end() ? -1 : it->second;
}
