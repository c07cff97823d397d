#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <mutex>

#include "sql/SqlScripts.h"

TTempDirTest::TTempDirTest() : FTempDir(QDir::tempPath() + QStringLiteral("/qiro-test-XXXXXX")) {
  if (!FTempDir.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TTempDirTest::TempPath(const QString& name) const { return FTempDir.filePath(name); }

void CreateEmptyDatabase(const QString& path, const QString& user, const QString& password) {
  TFbDatabase db;
  db.SetDatabaseName(path);
  db.Params() << QStringLiteral("user_name=") + user << QStringLiteral("page_size=16384")
              << QStringLiteral("sql_dialect=3");
  if (!password.isEmpty()) db.Params() << QStringLiteral("password=") + password;
  db.CreateDatabase();
  db.Close();
}

QString CopyTemplateDatabase(const QString& path) {
  static std::once_flag once;
  static std::unique_ptr<QTemporaryDir> dir;
  static QString templ;
  std::call_once(once, [] {
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qiro-template-XXXXXX"));
    templ = dir->filePath(QStringLiteral("template.fdb"));
    CreateEmptyDatabase(templ);
    const QString script = QString::fromUtf8(NewDBScript());
    if (!script.trimmed().isEmpty()) {
      TDB db;
      OpenAs(db, templ);
      db.ExecSQLStrings(1, script, false, false);
      db.Close();
    }
  });
  QFile::remove(path);
  if (!QFile::copy(templ, path)) throw std::runtime_error("cannot copy the template database");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                  QFile::ReadOther | QFile::WriteOther);
  return path;
}

void OpenAs(TDB& db, const QString& path, const QString& user, const QString& password) {
  db.DBParams().clear();
  db.DBParams() << QStringLiteral("User_Name=") + user;
  if (!password.isEmpty()) db.DBParams() << QStringLiteral("Password=") + password;
  db.Open(path);
}

std::unique_ptr<TDB> OpenTestDB(const QString& path, const QString& user, const QString& password) {
  auto db = std::make_unique<TDB>();
  OpenAs(*db, path, user, password);
  return db;
}

TTestServer TestServer() {
  TTestServer s;
  s.Host = qEnvironmentVariable("QIRO_TEST_SERVER");
  s.User = qEnvironmentVariable("QIRO_TEST_SERVER_USER", QStringLiteral("SYSDBA"));
  s.Password = qEnvironmentVariable("QIRO_TEST_SERVER_PASSWORD");
  s.Dir = qEnvironmentVariable("QIRO_TEST_SERVER_DIR", QStringLiteral("/tmp/qiro-test-server"));
  // Any local user may reach the server while the tests run: a password in the sources would
  // let him in. This one follows from the administrator's, which the server's run makes up,
  // and tells nothing of it.
  s.LoginPassword = QString::fromLatin1(
      QCryptographicHash::hash("qiro test login:" + s.Password.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
  return s;
}

QString TestServerDatabase(const QString& name) {
  const TTestServer s = TestServer();
  const QString file = QDir(s.Dir).filePath(name);
  QFile::remove(file);
  return s.Host + QLatin1Char(':') + file;
}
