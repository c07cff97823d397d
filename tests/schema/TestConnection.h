#pragma once
// A TDB opened as a given user, with the few calls the schema tests need: run a statement,
// read all rows of a query.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class TDB;

class TTestConnection {
 public:
  /// Opens the file as `user` (the embedded engine takes the name as given).
  TTestConnection(const QString& fileName, const QString& user);
  ~TTestConnection();
  TTestConnection(const TTestConnection&) = delete;
  TTestConnection& operator=(const TTestConnection&) = delete;

  /// Runs one statement in write transaction 1, committed.
  void Execute(const QByteArray& sql);
  /// Rows of a SELECT: integers as qint64, text as QByteArray, timestamps as QDateTime, NULL
  /// as an invalid QVariant.
  QList<QVariantList> Query(const QByteArray& sql);
  /// Column 0 of the first row as an integer (0 without a row).
  qint64 Int(const QByteArray& sql);

  TDB& DB() { return *FDB; }

 private:
  std::unique_ptr<TDB> FDB;
};
