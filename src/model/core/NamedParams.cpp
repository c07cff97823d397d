#include "model/core/NamedParams.h"

#include "database/Data.h"
#include "model/core/ItemTypes.h"
#include "platform/Errors.h"

namespace {
// The name as the row stores it. Parameters of selects and deletes do not pass through the
// item cipher, while stored names are enciphered: encipher by hand when the database has a
// data password.
QByteArray NameKey(TDB& DB, const QString& Name) {
  QByteArray key = Name.toLatin1();
  if (!DB.Password().isEmpty() && !key.isEmpty()) DB.EncodeBuffer(key.data(), static_cast<int>(key.size()));
  return key;
}
constexpr int kTextBytes = 100;
}  // namespace

QString LoadParam(TDB& DB, const QString& Name) {
  TSQLRef q = DB.PrepareReadSQL(QStringLiteral("select Text,Text2 from Param2View where Name=:P0"));
  q->Params(0).SetBytes(NameKey(DB, Name));
  q->ExecQuery();
  QString result;
  if (!q->Eof()) result = QString::fromUtf8(q->Field(0).AsByteArray() + q->Field(1).AsBlob());
  q->Close();
  return result;
}

void StoreParam(TDB& DB, const QString& Name, const QString& Value) {
  DB.StartTransaction(1);
  if (!Value.isEmpty()) {
    // The split may cut a UTF-8 sequence; reading joins the bytes before decoding.
    const QByteArray bytes = Value.toUtf8();
    const QByteArray text = bytes.left(kTextBytes), text2 = bytes.mid(kTextBytes);
    auto run = [&](const QString& sql) {
      TSQLRef q = DB.PrepareWriteSQL(1, sql);
      q->Params(0).SetBytes(text);
      if (text2.isEmpty())
        q->Params(1).SetNull();
      else
        q->Params(1).SetBlob(text2);
      q->Params(2).SetString(Name);
      q->ExecQuery();
      return q->RowsAffected();
    };
    if (run(QStringLiteral("update Param2View set Text=:P0,Text2=:P1 where Name=:P2")) == 0)
      run(QStringLiteral("insert into Param2View (Text,Text2,Name) values(:P0,:P1,:P2)"));
  } else {
    TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("delete from Param2View where Name=:P0"));
    q->Params(0).SetBytes(NameKey(DB, Name));
    q->ExecQuery();
  }
  DB.CommitTransaction(1);
}

void StoreAssignees(TDB& DB, const QStringList& List, bool InTransaction, int64_t idTask) {
  if (!InTransaction) DB.StartTransaction(1);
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
