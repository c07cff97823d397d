/*
 * Reads and writes the per-account rows of ReceivedMessageView, which hold the id and date of
 * messages already fetched. Loading replaces an in-memory list with the account's rows. Storing
 * goes straight to the database and leaves a loaded list as it is, so a caller that needs both
 * adds the record to its list itself.
 */
#include "mail/config/RetrievedMessages.h"

#include "database/Data.h"
#include "mail/config/MailRecords.h"

namespace {
const QString InsertSQL =
    QStringLiteral("insert into ReceivedMessageView (idAccount,idMessage,RecDate) values(:P0,:P1,:P2)");

void BindRecord(TSQL& SQL, int32_t idAccount, const QString& ID, TDateTime Date) {
  SQL.Params(0).SetInteger(idAccount);
  MailRecord::BindAnsi(SQL.Params(1), ID);
  SQL.Params(2).SetDateTime(Date);
}
}  // namespace

void TRetrievedMessageInfoList::Add(const QString& ID, TDateTime Date) {
  FItems.push_back({ID, Date});
  // A repeated id adds another item and moves the index entry to it: after adding A, B and A,
  // IndexOfID gives 2 for A while item 0 remains in the list.
  FLast.insert_or_assign(ID, Count() - 1);
}

void TRetrievedMessageInfoList::Clear() {
  FItems.clear();
  FLast.clear();
}

int TRetrievedMessageInfoList::IndexOfID(const QString& ID) const {
  const auto it = FLast.find(ID);
  return it == FLast.end() ? -1 : it->second;
}

void LoadRetrievedMessageInfo(TDB& DB, int32_t idAccount, TRetrievedMessageInfoList& List) {
  List.Clear();
  TSQLRef q = DB.PrepareReadSQL(QStringLiteral("select idMessage,RecDate from ReceivedMessageView where idAccount=:P0"));
  q->Params(0).SetInteger(idAccount);
  q->ExecQuery();
  while (!q->Eof()) {
    List.Add(MailRecord::ReadAnsi(q->Field(0)), q->Field(1).AsDateTime());
    q->Next();
  }
  q->Close();
}

void StoreRetrievedMessageInfo(TDB& DB, int32_t idAccount, const QString& ID, TDateTime Date) {
  DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(1, InsertSQL);
  BindRecord(*q, idAccount, ID, Date);
  q->ExecQuery();
  DB.CommitTransaction(1);
}

void StoreRetrievedMessageInfos(TDB& DB, int32_t idAccount, const std::vector<TRetrievedMessageInfo>& Records,
                                bool InTransaction) {
  if (Records.empty()) return;
  // With InTransaction the caller has write transaction 1 open and commits it; starting or
  // committing here would break up its unit of work.
  if (!InTransaction) DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(1, InsertSQL);
  for (const TRetrievedMessageInfo& r : Records) {
    BindRecord(*q, idAccount, r.ID, r.Date);
    q->ExecQuery();
  }
  if (!InTransaction) DB.CommitTransaction(1);
}

void ClearRetrievedMessageInfo(TRetrievedMessageInfoList& List) { List.Clear(); }
