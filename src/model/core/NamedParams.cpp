/*
 * Writes and queries rows tied to an item, working from its id: GetItemType derives the kind from
 * the id where the kind decides what is read or written.
 */
#include "model/core/NamedParams.h"

#include "database/Data.h"
#include "model/core/ItemTypes.h"
#include "platform/Errors.h"

void StoreAssignees(TDB& DB, const QStringList& List, bool InTransaction, int64_t idTask) {
  if (!InTransaction) DB.StartTransaction(1);
  // Old rows go first, so the list replaces the assignees rather than adding to them, and an empty
  // list leaves the task with none.
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("delete from Assignees where idTask=:P0"));
  q->Params(0).SetInt64(idTask);
  q->ExecQuery();
  if (!List.isEmpty()) {
    q = DB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
    for (const QString& s : List) {
      bool ok = false;
      const qlonglong id = s.trimmed().toLongLong(&ok);
      if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(s));
      q->Params(0).SetInt64(idTask);
      q->Params(1).SetInt64(id);
      q->ExecQuery();
    }
  }
  if (!InTransaction) DB.CommitTransaction(1);
}

bool IsItemRepeating(TDB& DB, int64_t ID) {
  if (GetItemType(ID) == itTask) {
    const int64_t parent = DB.ReadFieldAsInt64(QStringLiteral("select idParent from TaskEditView where idTask=:P0"), ID);
    // An occurrence is looked up through its series, which holds the rule; -1 means nothing was
    // found, and the task's own id stays.
    if (parent != -1) ID = parent;
  }
  return DB.ReadFieldAsInt64(QStringLiteral("select idTask from RepeatInfo where idTask=:P0"), ID) != -1;
}

void SetItemLastChanged(TDB& DB, bool InTransaction, int64_t ID) {
  const TItemType t = GetItemType(ID);
  DB.ExecWriteSQL(1,
                  QStringLiteral("update %1 set LastChanged=current_timestamp where %2=:P0")
                      .arg(QLatin1String(ItemEditViews[t]), QLatin1String(ItemIDFields[t])),
                  ID, InTransaction);
}
