#pragma once
// A new database with several users, each opened through the embedded engine under his own
// name: the engine then enforces SQL privileges for every name but SYSDBA, so the tests see
// what a restricted server user sees.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "support/TestSupport.h"

class TSchemaRulesTest : public TTempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Adds a USERS row (as SYSDBA) and grants the user the rights of an ordinary user.
  /// Full: the FULLACCESS column as SQL text ("0", "1", "NULL").
  void AddUser(const QString& name, int64_t mask, int64_t readMask, int64_t writeMask,
               const QString& full);
  /// Grants a login the rights of an ordinary user (as SYSDBA, in the name of FGrantor when
  /// set), with or without a USERS row.
  void GrantUser(const QString& name);
  /// The database opened under that user name (kept open until the test ends).
  TDB& As(const QString& user);
  TDB& Admin() { return *FAdmin; }
  /// A new connection to the database under that user name.
  virtual std::unique_ptr<TDB> Connect(const QString& user) { return OpenTestDB(FFile, user); }

  /// One statement in a transaction of its own.
  static void Exec(TDB& db, const QString& sql);
  /// Column 0 of the first row, read through the read transaction (committed data).
  static int64_t Value(TDB& db, const QString& sql);
  /// Column 0 of every row, as text.
  static QStringList Column(TDB& db, const QString& sql);
  /// The message of the database error that f raises, empty when it raises none.
  static QString ErrorOf(const std::function<void()>& f);
  int UserId(const QString& name) { return static_cast<int>(Value(Admin(), "select idUser from Users where Name='" + name + "'")); }

  QString FFile;
  QString FGrantor;  // a login other than the administrator, who makes the users' grants
  std::unique_ptr<TDB> FAdmin;
  std::vector<std::pair<QString, std::unique_ptr<TDB>>> FOpened;
};
