/*
 * Wraps a TDB so that tests can pass SQL as bytes and get plain Qt values back. Query reads the
 * whole result into memory and closes the statement before returning; Int builds on it for single
 * numbers.
 */
#include "schema/TestConnection.h"

#include <QDateTime>

#include "platform/DateTime.h"

#include "support/TestSupport.h"

TTestConnection::TTestConnection(const QString& fileName, const QString& user)
    : FDB(OpenTestDB(fileName, user)) {}

// Defined here because the header only forward-declares TDB, and unique_ptr needs the complete
// type to delete it.
TTestConnection::~TTestConnection() = default;

void TTestConnection::Execute(const QByteArray& sql) {
  FDB->ExecWriteSQL(1, QString::fromLatin1(sql), false);
}

QList<QVariantList> TTestConnection::Query(const QByteArray& sql) {
  TSQLRef q = FDB->ExecReadSQL(QString::fromLatin1(sql));
  QList<QVariantList> rows;
  for (; !q->Eof(); q->Next()) {
    QVariantList row;
    for (int i = 0; i < q->FieldCount(); ++i) {
      const TFbField& f = q->Field(i);
      if (f.IsNull()) {
        row.append(QVariant());
        continue;
      }
      switch (f.SQLType()) {
        case SQLTypeSmallint:
        case SQLTypeInteger:
        case SQLTypeBigint: row.append(qint64(f.AsInt64())); break;
        case SQLTypeTimestamp: {
          int y, m, d, h, n, s, z;
          DecodeDateTime(f.AsDateTime(), y, m, d, h, n, s, z);
          row.append(QDateTime(QDate(y, m, d), QTime(h, n, s, z)));
          break;
        }
        // CHAR values come padded with blanks to their declared length; trimming makes them
        // comparable with literals.
        case SQLTypeChar: row.append(f.AsByteArray().trimmed()); break;
        default: row.append(f.AsByteArray()); break;
      }
    }
    rows.append(row);
  }
  q->Close();
  return rows;
}

// A NULL also gives 0, so 0 alone does not prove that a row exists.
qint64 TTestConnection::Int(const QByteArray& sql) {
  const QList<QVariantList> rows = Query(sql);
  return rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
}
