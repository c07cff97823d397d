#include "database/NamedParams.h"

#include "database/Data.h"

namespace {
// The name as the row stores it: UTF-8, as the update and insert bind it. Parameters of
// selects and deletes do not pass through the item cipher, while stored names are enciphered:
// encipher by hand when the database has a data password.
QByteArray NameKey(TDB& DB, const QString& Name) {
  QByteArray key = Name.toUtf8();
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
