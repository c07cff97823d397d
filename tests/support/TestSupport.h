#pragma once
// Shared fixtures of the database tests: temporary folders, real embedded databases (empty or
// with the schema of a new database), opening them as a given user, and the test server.
//
//   class MyTest : public TTempDirTest {};
//   TEST_F(MyTest, Something) {
//     QString file = CopyTemplateDatabase(TempPath("a.fdb"));   // full schema, fast
//     auto db = OpenTestDB(file);                                // TDB as SYSDBA
//     ...
//   }
//
//   TEST(Server, Something) {
//     QIRO_REQUIRE_TEST_SERVER();                                // skips without a server
//     QString conn = TestServerDatabase("x.fdb");                // "127.0.0.1/PORT:/dir/x.fdb"
//   }
#include <gtest/gtest.h>

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "database/Data.h"

/// What an item or a list writes to a stream (the clipboard and import format).
template <class T>
QByteArray StreamBytes(T& Object) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  Object.StoreToStream(b);
  return b.data();
}

/// A GoogleTest fixture with a fresh temporary folder, removed after the test.
class TTempDirTest : public ::testing::Test {
 protected:
  TTempDirTest();
  /// A path inside the folder.
  QString TempPath(const QString& name) const;
  QString TempDir() const { return FTempDir.path(); }

  QTemporaryDir FTempDir;
};

/// Creates an empty database file through the client API (page size 16384, dialect 3, no
/// default character set) and detaches. A local path uses the embedded engine; a
/// "server:path" goes to that server (user and password are needed there).
void CreateEmptyDatabase(const QString& path, const QString& user = QStringLiteral("SYSDBA"),
                         const QString& password = QString());

/// A copy of a database holding the schema of a new database (NewDBScript run through
/// TDB::ExecSQLStrings). The template is built once per test binary; each call copies it.
/// Returns path.
QString CopyTemplateDatabase(const QString& path);

/// Sets DBParams for a user (the embedded engine takes any user name without a password) and
/// opens the file.
void OpenAs(TDB& db, const QString& path, const QString& user = QStringLiteral("SYSDBA"),
            const QString& password = QString());

/// A new TDB opened on path as user.
std::unique_ptr<TDB> OpenTestDB(const QString& path, const QString& user = QStringLiteral("SYSDBA"),
                                const QString& password = QString());

/// The private Firebird server scripts/test starts (environment QIRO_TEST_SERVER, as
/// "127.0.0.1/PORT", ..._USER, ..._PASSWORD, ..._DIR). A child run as another user gets
/// QIRO_TEST_SERVER_PASSWORD_FILE instead of the password: a file only that user reads.
struct TTestServer {
  QString Host;      // empty: no server
  QString User;
  QString Password;
  QString Dir;       // a folder the server can create databases in
  QString LoginPassword;  // the password of every login a test makes: made up per run
  bool Available() const { return !Host.isEmpty(); }
};
TTestServer TestServer();
/// "host:dir/name" for a database file of the test server (removing a file left from a
/// former run).
QString TestServerDatabase(const QString& name);

/// Makes (or keeps) a login of the test server with TestServer().LoginPassword. Logins are
/// never dropped: test binaries run in parallel and share them; the server lives for one run.
void MakeServerLogin(const QString& Login);

/// A database of the test server as real ones are: made, schema included, by a login other than
/// SYSDBA (Owner, its user 1), with users whose grants the owner made (OwnerGranted) and users
/// whose grants a second login made (GrantorGranted). The second login (Grantor) is a user with
/// full access who holds the rights of an ordinary user with grant option, from the owner. Each
/// user gets the grants of an ordinary user who may edit categories, field definitions and note
/// icons, plus all rights on DBPARAMS, as older versions granted. The users' bits follow the
/// order Grantor, OwnerGranted, GrantorGranted (2, 4, 8, ...). With SysdbaIsUser1 SYSDBA holds
/// user 1 and the owner's rows a new id, as after the upgrade's renumbering of user 1.
struct TOwnedServerDatabase {
  QString Connection;  // "host:path"
  QString Owner = QStringLiteral("QSOWNER");
  QString Grantor = QStringLiteral("QSGRANTOR");
  QStringList OwnerGranted, GrantorGranted;
  QString Password;    // of every login above (TestServer().LoginPassword)
  /// The login that is the database's user 1.
  QString Administrator() const { return FSysdbaIsUser1 ? QStringLiteral("SYSDBA") : Owner; }
  QString PasswordOf(const QString& Login) const;
  bool FSysdbaIsUser1 = false;
};
TOwnedServerDatabase MakeOwnedServerDatabase(const QString& Name, const QStringList& OwnerGranted,
                                             const QStringList& GrantorGranted, bool SysdbaIsUser1 = false);
/// The grants of that fixture: one line "grantee grantor count" for each pair, sorted.
QStringList GrantSummary(TDB& DB);

#define QIRO_REQUIRE_TEST_SERVER()                                                          \
  do {                                                                                      \
    if (!TestServer().Available())                                                          \
      GTEST_SKIP() << "no test server: QIRO_TEST_SERVER is not set (scripts/test starts one)"; \
  } while (0)
