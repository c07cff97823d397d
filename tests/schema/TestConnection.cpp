#include "schema/TestConnection.h"

#include <QDateTime>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Throw(const ISC_STATUS* status, const QByteArray& sql) {
  std::string text;
  char buffer[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buffer, sizeof buffer, &p)) {
    text += buffer;
    text += "\n";
  }
  throw std::runtime_error(text + "in: " + sql.left(300).toStdString());
}

void Check(const ISC_STATUS* status, const QByteArray& sql = {}) {
  if (status[0] == 1 && status[1] != 0) Throw(status, sql);
}

void AddString(QByteArray& dpb, char item, const QByteArray& value) {
  dpb.append(item);
  dpb.append(char(value.size()));
  dpb.append(value);
}

}  // namespace

void TTestConnection::CreateDatabase(const QString& fileName) {
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  const QByteArray sql = "CREATE DATABASE '" + fileName.toUtf8() +
                         "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 16384";
  isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr);
  Check(status, sql);
  isc_detach_database(status, &db);
  Check(status);
}

TTestConnection::TTestConnection(const QString& fileName, const QString& user) {
  QByteArray dpb(1, char(isc_dpb_version1));
  AddString(dpb, isc_dpb_user_name, user.toUtf8());
  AddString(dpb, isc_dpb_password, "masterkey");
  AddString(dpb, isc_dpb_config, "Providers=Engine12");
  const QByteArray name = fileName.toUtf8();
  ISC_STATUS_ARRAY status;
  isc_attach_database(status, 0, name.constData(), &FDB, short(dpb.size()), dpb.constData());
  Check(status, name);
}

TTestConnection::~TTestConnection() {
  ISC_STATUS_ARRAY status;
  if (FTR) isc_rollback_transaction(status, &FTR);
  if (FDB) isc_detach_database(status, &FDB);
}

void TTestConnection::StartTransaction() {
  static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                             isc_tpb_rec_version, isc_tpb_wait};
  ISC_STATUS_ARRAY status;
  isc_start_transaction(status, &FTR, 1, &FDB, short(sizeof tpb), tpb);
  Check(status);
}

void TTestConnection::Commit() {
  ISC_STATUS_ARRAY status;
  isc_commit_transaction(status, &FTR);
  Check(status);
}

void TTestConnection::ExecuteIn(const QByteArray& sql) {
  ISC_STATUS_ARRAY status;
  isc_dsql_execute_immediate(status, &FDB, &FTR, 0, sql.constData(), 3, nullptr);
  Check(status, sql);
}

void TTestConnection::Execute(const QByteArray& sql) {
  StartTransaction();
  try {
    ExecuteIn(sql);
  } catch (...) {
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &FTR);
    throw;
  }
  Commit();
}

void TTestConnection::RunScript(const QByteArray& script) {
  char terminator = ';';
  qsizetype pos = 0;
  bool first = true;
  while (true) {
    qsizetype end = script.indexOf(terminator, pos);
    if (end < 0) end = script.size();
    QByteArray piece = script.mid(pos, end - pos);
    if (!first) piece = piece.trimmed();
    first = false;
    pos = end + 1;
    if (piece.isEmpty()) break;
    if (piece.toUpper().startsWith("SET TERM ")) {
      terminator = piece.at(9);
      continue;
    }
    if (!FTR) StartTransaction();
    ExecuteIn(piece);  // a COMMIT piece ends the transaction and clears the handle
    if (pos > script.size()) break;
  }
  if (FTR) Commit();
}

QList<QVariantList> TTestConnection::Query(const QByteArray& sql) {
  ISC_STATUS_ARRAY status;
  StartTransaction();
  isc_stmt_handle stmt = 0;
  isc_dsql_allocate_statement(status, &FDB, &stmt);
  Check(status);
  std::vector<char> daBuffer(XSQLDA_LENGTH(1));
  auto* da = reinterpret_cast<XSQLDA*>(daBuffer.data());
  da->version = SQLDA_VERSION1;
  da->sqln = 1;
  isc_dsql_prepare(status, &FTR, &stmt, 0, sql.constData(), 3, da);
  Check(status, sql);
  if (da->sqld > da->sqln) {
    const int n = da->sqld;
    daBuffer.assign(XSQLDA_LENGTH(n), 0);
    da = reinterpret_cast<XSQLDA*>(daBuffer.data());
    da->version = SQLDA_VERSION1;
    da->sqln = short(n);
    isc_dsql_describe(status, &stmt, 1, da);
    Check(status);
  }
  std::vector<std::vector<char>> data(da->sqld);
  std::vector<short> nulls(da->sqld);
  for (int i = 0; i < da->sqld; ++i) {
    XSQLVAR& v = da->sqlvar[i];
    data[i].assign(v.sqllen + 2, 0);
    v.sqldata = data[i].data();
    v.sqlind = &nulls[i];
  }
  isc_dsql_execute(status, &FTR, &stmt, 1, nullptr);
  Check(status, sql);
  QList<QVariantList> rows;
  while (isc_dsql_fetch(status, &stmt, 1, da) == 0) {
    QVariantList row;
    for (int i = 0; i < da->sqld; ++i) {
      const XSQLVAR& v = da->sqlvar[i];
      if ((v.sqltype & 1) && *v.sqlind == -1) {
        row.append(QVariant());
        continue;
      }
      switch (v.sqltype & ~1) {
        case SQL_SHORT: row.append(qint64(*reinterpret_cast<short*>(v.sqldata))); break;
        case SQL_LONG: row.append(qint64(*reinterpret_cast<ISC_LONG*>(v.sqldata))); break;
        case SQL_INT64: row.append(qint64(*reinterpret_cast<ISC_INT64*>(v.sqldata))); break;
        case SQL_TEXT: row.append(QByteArray(v.sqldata, v.sqllen).trimmed()); break;
        case SQL_VARYING:
          row.append(QByteArray(v.sqldata + 2, *reinterpret_cast<short*>(v.sqldata)));
          break;
        case SQL_TIMESTAMP: {
          tm t{};
          isc_decode_timestamp(reinterpret_cast<ISC_TIMESTAMP*>(v.sqldata), &t);
          row.append(QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                               QTime(t.tm_hour, t.tm_min, t.tm_sec)));
          break;
        }
        default: row.append(QString("<type %1>").arg(v.sqltype & ~1)); break;
      }
    }
    rows.append(row);
  }
  isc_dsql_free_statement(status, &stmt, DSQL_drop);
  Commit();
  return rows;
}

qint64 TTestConnection::Int(const QByteArray& sql) {
  const QList<QVariantList> rows = Query(sql);
  return rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
}
