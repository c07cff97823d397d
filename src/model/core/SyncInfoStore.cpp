// The pair list's reads and writes of the SyncInfo table.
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
  Q.Params(n++).SetBytes(IDStrBytes(Info->FIDStr));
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
  if (!InTransaction) FDB->StartTransaction(1);
  const int count = Count();
  TSQLRef q = FDB->PrepareWriteSQL(1, kInsertSQL.arg(static_cast<int>(FSyncType)).arg(FidDevice));
  for (int i = 0; i < count; ++i) {
    TSyncInfo* s = FItems[i].get();
    if (s->FIsNew) {
      q->Params(0).SetInteger(FidDatabase);
      q->Params(1).SetInt64(s->FidRecord);
      q->Params(2).SetInteger(StoredHash(s));
      q->Params(3).SetInt64(s->FidLocalRecord);
      q->Params(4).SetDateTime(Now());
      q->Params(5).SetBytes(IDStrBytes(s->FIDStr));
      q->ExecQuery();
      s->FIsNew = false;
      s->FChanged = false;
    }
    if (ChangeStatus) StatusProgress(i + 1, 2 * count - 1);
  }
  q = FDB->PrepareWriteSQL(1, kUpdateSQL.arg(static_cast<int>(FSyncType)));
  TSQLRef turned;
  for (int j = 0; j < count; ++j) {
    TSyncInfo* s = FItems[j].get();
    if (s->FChanged) {
      if (s->FTurned && !turned) turned = FDB->PrepareWriteSQL(1, kUpdateTurnedSQL.arg(static_cast<int>(FSyncType)));
      TSQLRef& u = s->FTurned ? turned : q;
      BindUpdate(*u, s);
      u->ExecQuery();
    }
    if (ChangeStatus) StatusProgress(count + j, 2 * count - 1);
  }
  if (!InTransaction) FDB->CommitTransaction(1);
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
    q->Params(5).SetBytes(IDStrBytes(FIDStr));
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
