/*
 * Tells from one snapshot of each database which tasks belong to contacts' date fields, and hands
 * a series that was copied as plain tasks over to the contact's copy. State reads a side on first
 * use and keeps the result as long as the rule lives, so later writes do not show in the answers.
 * Adopt alone adds to it, for a series it has handed over.
 */
#include "sync/SyncDateTasks.h"

#include "database/Data.h"
#include "model/core/SyncInfo.h"
#include "sync/Sync.h"

const TDateTaskRule::TSide& TDateTaskRule::State(int Side) const {
  std::optional<TSide>& s = FSide[Side];
  if (s) return *s;
  s.emplace();
  TSQLRef q = FRun.DB(Side).ExecReadSQL(
      QStringLiteral("select t.idTask,t.idParent,t.idContact,t.idField,t.Calendar,c.Status from TaskEditView t left join "
                     "ContactEditView c on c.idContact=t.idContact where t.Status=0 and t.idContact<>0"));
  while (!q->Eof()) {
    const int64_t task = q->Field(0).AsInt64();
    const int64_t parent = q->Field(1).IsNull() ? 0 : q->Field(1).AsInt64();
    const int64_t contact = q->Field(2).AsInt64();
    s->Contact.emplace(task, contact);
    if (!q->Field(5).IsNull() && q->Field(5).AsInteger() == 0) {
      s->Owned.insert(task);
      s->Calendars.insert(q->Field(4).AsInt64());
    }
    // A master has no parent or is its own. If a contact has two for one field, the first one read
    // stays, and the contact's status plays no part here.
    if (parent == 0 || parent == task) s->Series.emplace(std::make_pair(contact, q->Field(3).AsInteger()), task);
    q->Next();
  }
  q->Close();
  return *s;
}

bool TDateTaskRule::MayCopyAsNew(int SourceSide, int64_t Task) const {
  const TSide& s = State(SourceSide);
  const auto it = s.Contact.find(Task);
  return it == s.Contact.end() || GetID(&FRun.Pairs(skContacts), SourceSide == 1, it->second) == 0;
}

void TDateTaskRule::Adopt(int SourceSide, int64_t SrcContact, int32_t From, int64_t DstContact, int32_t To) {
  const int T = 3 - SourceSide;
  const TSide& source = State(SourceSide);
  const auto series = source.Series.find({SrcContact, From});
  if (series == source.Series.end() || State(T).Series.count({DstContact, To})) return;
  const int64_t task = GetID(&FRun.Pairs(skTasks), SourceSide == 1, series->second);
  if (task == 0) return;
  TDB& db = FRun.DB(T);
  const bool inTransaction = db.InTransaction(1);
  if (!inTransaction) db.StartTransaction(1);
  // One update takes the master with its occurrences. Rows that already have a contact are left
  // out, so no other contact loses its series.
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update TaskEditView set idContact=:P0,idField=:P1 where "
                                                   "(idTask=:P2 or idParent=:P2) and Status=0 and "
                                                   "(idContact is null or idContact=0)"));
  q->Params(0).SetInt64(DstContact);
  q->Params(1).SetInteger(To);
  q->Params(2).SetInt64(task);
  q->ExecQuery();
  const bool adopted = q->RowsAffected() > 0;
  if (!inTransaction) db.CommitTransaction(1);
  // The State(T) call above has filled FSide[T]. This entry makes a second Adopt for the same
  // contact and field return early.
  if (adopted) FSide[T]->Series.emplace(std::make_pair(DstContact, To), task);
}
