// The pair list's reads and writes of the SyncInfo table.
#include <algorithm>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "database/Data.h"
#include "foundation/StatusFrm.h"
#include "model/core/SyncInfo.h"
#include "platform/Errors.h"

namespace {
const QString kInsertSQL = QStringLiteral(
    "insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,LastChanged,IDStr) "
    "values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)");
const QString kUpdateSQL = QStringLiteral(
    "update SyncInfoView set Hash=:P0,idRecord=:P1,LastChanged=:P2,IDStr=:P3 where SyncType=%1 and idDevice=:P4 "
    "and idDatabase=:P5 and idLocalRecord=:P6");

// A row stored the other way round than the list keeps it: its idLocalRecord column is
// rewritten too, as the engine may have changed the id it holds.
const QString kUpdateTurnedSQL = QStringLiteral(
    "update SyncInfoView set Hash=:P0,idRecord=:P1,LastChanged=:P2,IDStr=:P3,idLocalRecord=:P4 where SyncType=%1 and "
    "idDevice=:P5 and idDatabase=:P6 and idLocalRecord=:P7");

// IDStr is a key kept as stored, not a UTF-8 text.
QByteArray IDStrBytes(const QString& S) { return S.toLatin1(); }

// Parameters per row of the batched insert (after the kind and device it starts with) and of the
// batched merge (before the kind, device and database it ends with).
constexpr int kInsertRowParams = 6;
constexpr int kUpdateRowParams = 5;

/// A column of ParamRows: its type and its name.
struct TParamColumn {
  const char* Type;
  const char* Name;
};

/// Count rows of parameters as a table (a union of selects): the columns of each row cast from
/// parameters numbered on from First, a row's after the row's before it.
QString ParamRows(int Count, int First, std::initializer_list<TParamColumn> Columns) {
  QString rows;
  int p = First;
  for (int k = 0; k < Count; ++k) {
    rows += k ? QStringLiteral(" union all select ") : QStringLiteral("select ");
    bool first = true;
    for (const TParamColumn& c : Columns) {
      rows += QStringLiteral("%1cast(:P%2 as %3) %4")
                  .arg(first ? QString() : QStringLiteral(","))
                  .arg(p++)
                  .arg(QLatin1StringView(c.Type), QLatin1StringView(c.Name));
      first = false;
    }
    rows += QStringLiteral(" from rdb$database");
  }
  return rows;
}
}  // namespace

void TSyncInfoList::SetOrientation(int32_t LocalDB, int32_t RecordDB) {
  // Two databases of one id cannot be told apart, and 0 is no mark: their rows are taken as
  // stored.
  const bool known = LocalDB != RecordDB && LocalDB != 0 && RecordDB != 0;
  FLocalDB = known ? LocalDB : 0;
  FRecordDB = known ? RecordDB : 0;
}

int32_t TSyncInfoList::StoredHash(const TSyncInfo* Info) const {
  if (FLocalDB == 0) return Info->FHash;
  return Info->FTurned ? FRecordDB : FLocalDB;
}

void TSyncInfoList::BindUpdate(TSQL& Q, TSyncInfo* Info) const {
  // Bound in the order of the parameters of kUpdateSQL or kUpdateTurnedSQL.
  int n = 0;
  Q.Params(n++).SetInteger(StoredHash(Info));
  Q.Params(n++).SetInt64(Info->FTurned ? Info->FidLocalRecord : Info->FidRecord);
  Q.Params(n++).SetDateTime(Now());
  Q.Params(n++).SetBytes(IDStrBytes(Info->FIDStr.Text()));
  if (Info->FTurned) Q.Params(n++).SetInt64(Info->FidRecord);
  Q.Params(n++).SetInteger(FidDevice);
  Q.Params(n++).SetInteger(FidDatabase);
  Q.Params(n++).SetInt64(StoredKey(Info));
  if (Info->FTurned) Info->FStoredKey = Info->FidRecord;
  Info->FChanged = false;
}

void TSyncInfoList::Load(int32_t idDevice, int32_t idDatabase) {
  Clear();
  FidDevice = idDevice;
  FidDatabase = idDatabase;
  TSQLRef q = FDB->PrepareReadSQL(QStringLiteral("select idRecord,Hash,idLocalRecord,LastChanged,IDStr from SyncInfoView "
                                               "where SyncType=%1 and idDevice=%2 and idDatabase=:P0")
                                    .arg(static_cast<int>(FSyncType))
                                    .arg(idDevice));
  q->Params(0).SetInteger(idDatabase);
  q->ExecQuery();
  while (!q->Eof()) {
    auto info = std::make_unique<TSyncInfo>(this);
    info->FidRecord = q->Field(0).AsInt64();
    info->FHash = q->Field(1).AsInteger();
    info->FidLocalRecord = q->Field(2).AsInt64();
    if (FLocalDB != 0) {
      if (info->FHash == FRecordDB) {
        std::swap(info->FidRecord, info->FidLocalRecord);
        info->FTurned = true;
        info->FStoredKey = info->FidRecord;
      }
      info->FHash = 0;
    }
    info->FLastChanged = q->Field(3).AsDateTime();
    info->FIDStr = QString::fromLatin1(q->Field(4).AsByteArray());
    info->FIsNew = false;
    info->FChanged = false;
    Append(std::move(info));
    q->Next();
  }
  q->Close();
}

void TSyncInfoList::Store(bool ChangeStatus, bool InTransaction) {
  if (ChangeStatus) StatusNextStep();
  if (FItems.empty()) return;
  const int count = Count();
  // A list with no new and no changed row (a run that found nothing to do) writes nothing: no
  // transaction of its own (one left open is still ended as below), and its progress goes to
  // the end at once.
  if ((InTransaction || !FDB->InTransaction(1)) &&
      std::none_of(FItems.begin(), FItems.end(), [](const auto& s) { return s->FIsNew || s->FChanged; })) {
    if (ChangeStatus) StatusProgress(2 * count - 1, 2 * count - 1);
    return;
  }
  if (!InTransaction) FDB->StartTransaction(1);
  // New rows go StoreBatch to a statement, changed rows likewise: over a network each statement
  // is a round trip. Each statement is prepared only for a list that has rows for it: a run that
  // changed no pair hands out no write statement.
  // A row counts as written once its statement has run.
  TSQLRef q;
  std::vector<TSyncInfo*> batch;
  const auto flushInserts = [&] {
    if (batch.empty()) return;
    for (int k = static_cast<int>(batch.size()); k < StoreBatch; ++k)
      for (int c = 0; c < kInsertRowParams; ++c) q->Params(2 + k * kInsertRowParams + c).SetNull();
    q->ExecQuery();
    for (TSyncInfo* s : batch) {
      s->FIsNew = false;
      s->FChanged = false;
    }
    batch.clear();
  };
  for (int i = 0; i < count; ++i) {
    TSyncInfo* s = FItems[i].get();
    if (s->FIsNew) {
      if (!q) {
        q = FDB->PrepareWriteSQL(1, InsertBatchSQL());
        q->Params(0).SetInteger(static_cast<int>(FSyncType));
        q->Params(1).SetInteger(FidDevice);
      }
      const int p = 2 + static_cast<int>(batch.size()) * kInsertRowParams;
      q->Params(p).SetInteger(FidDatabase);
      q->Params(p + 1).SetInt64(s->FidRecord);
      q->Params(p + 2).SetInteger(StoredHash(s));
      q->Params(p + 3).SetInt64(s->FidLocalRecord);
      q->Params(p + 4).SetDateTime(Now());
      q->Params(p + 5).SetBytes(IDStrBytes(s->FIDStr.Text()));
      batch.push_back(s);
      if (static_cast<int>(batch.size()) == StoreBatch) flushInserts();
    }
    if (ChangeStatus) StatusProgress(i + 1, 2 * count - 1);
  }
  flushInserts();
  q = TSQLRef();
  // Changed rows in the list's order; a turned row is written alone after those before it, and
  // a row whose key a waiting row has already goes after that row's statement.
  TSQLRef turned;
  std::unordered_set<int64_t> keys;
  const auto flushUpdates = [&] {
    if (batch.empty()) return;
    if (!q) q = FDB->PrepareWriteSQL(1, UpdateBatchSQL());
    BindUpdateBatch(*q, batch);
    q->ExecQuery();
    for (TSyncInfo* s : batch) s->FChanged = false;
    batch.clear();
    keys.clear();
  };
  for (int j = 0; j < count; ++j) {
    TSyncInfo* s = FItems[j].get();
    if (s->FChanged) {
      if (s->FTurned) {
        flushUpdates();
        if (!turned) turned = FDB->PrepareWriteSQL(1, kUpdateTurnedSQL.arg(static_cast<int>(FSyncType)));
        BindUpdate(*turned, s);
        turned->ExecQuery();
      } else {
        if (!keys.insert(s->FidLocalRecord).second) {
          flushUpdates();
          keys.insert(s->FidLocalRecord);
        }
        batch.push_back(s);
        if (static_cast<int>(batch.size()) == StoreBatch) flushUpdates();
      }
    }
    if (ChangeStatus) StatusProgress(count + j, 2 * count - 1);
  }
  flushUpdates();
  if (!InTransaction) FDB->CommitTransaction(1);
}

const QString& TSyncInfoList::InsertBatchSQL() {
  // One text for every list (kind and device are parameters); the rows of a short batch are
  // all null and left out.
  static const QString sql = [] {
    const QString rows = ParamRows(StoreBatch, 2,
                                   {{"integer", "a"}, {"bigint", "b"}, {"integer", "c"}, {"bigint", "d"},
                                    {"timestamp", "e"}, {"varchar(255)", "f"}});
    return QStringLiteral(
               "insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,LastChanged,"
               "IDStr) select cast(:P0 as smallint),cast(:P1 as integer),a,b,c,d,e,f from (%1) where b is not null")
        .arg(rows);
  }();
  return sql;
}

const QString& TSyncInfoList::UpdateBatchSQL() {
  // The rows as a table joined to their stored rows by key, each found through the key's index:
  // a case over every key of the batch for each column of each row cost a third more. The
  // keys of a short batch are null and match no row. The parameters are numbered in the order
  // they appear, as the engine counts them.
  static const QString sql = [] {
    const QString rows =
        ParamRows(StoreBatch, 0, {{"bigint", "k"}, {"integer", "h"}, {"bigint", "r"}, {"timestamp", "t"},
                                  {"varchar(255)", "s"}});
    return QStringLiteral(
               "merge into SyncInfoView i using (select k,h,r,t,s from (%1) where k is not null) n on "
               "i.SyncType=:P%2 and i.idDevice=:P%3 and i.idDatabase=:P%4 and i.idLocalRecord=n.k when "
               "matched then update set Hash=n.h,idRecord=n.r,LastChanged=n.t,IDStr=n.s")
        .arg(rows)
        .arg(StoreBatch * kUpdateRowParams)
        .arg(StoreBatch * kUpdateRowParams + 1)
        .arg(StoreBatch * kUpdateRowParams + 2);
  }();
  return sql;
}

void TSyncInfoList::BindUpdateBatch(TSQL& Q, const std::vector<TSyncInfo*>& Batch) const {
  // Bound in the order of the parameters of UpdateBatchSQL; the values those of kUpdateSQL.
  for (int k = 0; k < StoreBatch; ++k) {
    const int p = k * kUpdateRowParams;
    if (k >= static_cast<int>(Batch.size())) {
      for (int c = 0; c < kUpdateRowParams; ++c) Q.Params(p + c).SetNull();
      continue;
    }
    const TSyncInfo* s = Batch[static_cast<size_t>(k)];
    Q.Params(p).SetInt64(s->FidLocalRecord);
    Q.Params(p + 1).SetInteger(StoredHash(s));
    Q.Params(p + 2).SetInt64(s->FidRecord);
    Q.Params(p + 3).SetDateTime(Now());
    Q.Params(p + 4).SetBytes(IDStrBytes(s->FIDStr.Text()));
  }
  Q.Params(StoreBatch * kUpdateRowParams).SetInteger(static_cast<int>(FSyncType));
  Q.Params(StoreBatch * kUpdateRowParams + 1).SetInteger(FidDevice);
  Q.Params(StoreBatch * kUpdateRowParams + 2).SetInteger(FidDatabase);
}

int TSyncInfoList::ExecDelete(int Index) {
  TSQLRef q = FDB->PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 and "
                                                   "idDatabase=:P0 and idLocalRecord=:P1")
                                        .arg(static_cast<int>(FSyncType))
                                        .arg(FidDevice));
  q->Params(0).SetInteger(FidDatabase);
  q->Params(1).SetInt64(StoredKey(Get(Index)));
  q->ExecQuery();
  DeleteFromList(Index);
  return Index;
}

void TSyncInfoList::Delete(int Index, bool InTransaction) {
  if (Index == -1) return;
  if (!InTransaction) FDB->StartTransaction(1);
  ExecDelete(Index);
  if (!InTransaction) FDB->CommitTransaction(1);
}

void TSyncInfoList::Delete(int32_t idDevice, int32_t idDatabase) {
  FDB->StartTransaction(1);
  TSQLRef q = FDB->PrepareWriteSQL(
      1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=:P0")
             .arg(static_cast<int>(FSyncType))
             .arg(idDevice));
  q->Params(0).SetInteger(idDatabase);
  q->ExecQuery();
  FDB->CommitTransaction(1);
}

void TSyncInfoList::Delete(const QString& ID, bool InTransaction) {
  const QStringList ids = ID.split(u',', Qt::SkipEmptyParts);
  if (!InTransaction) FDB->StartTransaction(1);
  for (const QString& s : ids) {
    bool ok = false;
    const qlonglong id = s.trimmed().toLongLong(&ok);
    if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    const int i = IndexOfSyncInfo(static_cast<int64_t>(id), true);
    if (i != -1) ExecDelete(i);
  }
  if (!InTransaction) FDB->CommitTransaction(1);
}

void TSyncInfo::Store(int32_t idDatabase) {
  TDB& db = *FList->FDB;
  db.StartTransaction(1);
  TSQLRef q;
  if (FIsNew) {
    q = db.PrepareWriteSQL(1, kInsertSQL.arg(static_cast<int>(FList->FSyncType)).arg(FList->FidDevice));
    q->Params(0).SetInteger(idDatabase != 0 ? idDatabase : FList->FidDatabase);
    q->Params(1).SetInt64(FidRecord);
    q->Params(2).SetInteger(FList->StoredHash(this));
    q->Params(3).SetInt64(FidLocalRecord);
    q->Params(4).SetDateTime(Now());
    q->Params(5).SetBytes(IDStrBytes(FIDStr.Text()));
    q->ExecQuery();
    FIsNew = false;
    FChanged = false;
  } else if (FChanged) {
    QString sql = (FTurned ? kUpdateTurnedSQL : kUpdateSQL).arg(static_cast<int>(FList->FSyncType));
    if (idDatabase != 0) sql.replace(QStringLiteral("IDStr=:P3"), QStringLiteral("IDStr=:P3,idDatabase=%1").arg(idDatabase));
    q = db.PrepareWriteSQL(1, sql);
    FList->BindUpdate(*q, this);
    q->ExecQuery();
  }
  db.CommitTransaction(1);
}
