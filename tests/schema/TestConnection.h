#pragma once
// A small client over Firebird's C API for the schema tests: creates a database file, attaches
// the embedded engine as a given user, runs statements and scripts, reads rows.
#include <ibase.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class TTestConnection {
 public:
  /// Creates an empty database (page size 16384, no default character set) and detaches.
  static void CreateDatabase(const QString& fileName);

  /// Attaches as `user` (the embedded engine takes the name as given).
  TTestConnection(const QString& fileName, const QString& user);
  ~TTestConnection();
  TTestConnection(const TTestConnection&) = delete;
  TTestConnection& operator=(const TTestConnection&) = delete;

  /// Runs one statement in a transaction of its own and commits it.
  void Execute(const QByteArray& sql);
  /// Runs a script piece by piece with the program's script rules: pieces end at the
  /// terminator (";" at first, changed by "SET TERM"), every piece after the first is trimmed,
  /// an empty piece ends the script, a COMMIT piece ends the transaction and the next piece
  /// starts another; the last one is committed.
  void RunScript(const QByteArray& script);
  /// Rows of a SELECT: integers as qint64, text as QByteArray (CHAR without trailing blanks),
  /// timestamps as QDateTime, NULL as an invalid QVariant.
  QList<QVariantList> Query(const QByteArray& sql);
  /// Column 0 of the first row as an integer (0 without a row).
  qint64 Int(const QByteArray& sql);

 private:
  void StartTransaction();
  void Commit();
  void ExecuteIn(const QByteArray& sql);
  isc_db_handle FDB = 0;
  isc_tr_handle FTR = 0;
};
