/*
 * Prepares databases for tests, either as local files for the embedded engine or as files on a
 * test server described by environment variables. Local tests copy one template that is built on
 * first use and kept in static storage until the process ends. Server tests take their credentials
 * from TestServer, and statements about logins run in one scratch database per process.
 * MakeOwnedServerDatabase joins these pieces in a fixed order: logins, the right to create
 * databases, the database and its schema, then users and grants. The later steps connect as the
 * logins that the earlier ones made.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <mutex>

#include "database/Users.h"
#include "sql/SqlScripts.h"

// QTemporaryDir replaces the XXXXXX with characters that make the name unique and removes the
// folder when the fixture is destroyed.
TTempDirTest::TTempDirTest() : FTempDir(QDir::tempPath() + QStringLiteral("/qiro-test-XXXXXX")) {
  if (!FTempDir.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TTempDirTest::TempPath(const QString& name) const { return FTempDir.filePath(name); }

void CreateEmptyDatabase(const QString& path, const QString& user, const QString& password) {
  TFbDatabase db;
  db.SetDatabaseName(path);
  db.Params() << QStringLiteral("user_name=") + user << QStringLiteral("page_size=16384")
              << QStringLiteral("sql_dialect=3");
  // Without a password the parameter is left out altogether, not passed as an empty one.
  if (!password.isEmpty()) db.Params() << QStringLiteral("password=") + password;
  db.CreateDatabase();
  db.Close();
}

QString CopyTemplateDatabase(const QString& path) {
  // Threads that arrive while the template is being built wait in call_once until it is complete.
  // If the building throws, the flag stays unset and the next call starts again in a new folder.
  // The static unique_ptr keeps the folder until the process exits.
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
      // Closed before the first copy is taken, so that this connection no longer holds the file
      // while it is read.
      db.Close();
    }
  });
  // QFile::copy refuses to overwrite, so a file left at path has to go first.
  QFile::remove(path);
  if (!QFile::copy(templ, path)) throw std::runtime_error("cannot copy the template database");
  // Read and write for owner, group and others (0666), so a process running as another user can
  // open the copy too.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                  QFile::ReadOther | QFile::WriteOther);
  return path;
}

void OpenAs(TDB& db, const QString& path, const QString& user, const QString& password) {
  // Cleared first, so that a TDB opened before under another user does not keep that user's name
  // or password.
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

// The environment is read again on each call. LoginPassword is the first 24 hex digits of a
// SHA-256 over the administrator's password, so separate test processes arrive at the same value
// without passing it to each other.
TTestServer TestServer() {
  TTestServer s;
  s.Host = qEnvironmentVariable("QIRO_TEST_SERVER");
  s.User = qEnvironmentVariable("QIRO_TEST_SERVER_USER", QStringLiteral("SYSDBA"));
  s.Password = qEnvironmentVariable("QIRO_TEST_SERVER_PASSWORD");
  // A child run as another user gets the password in a file of its own (0600): its
  // environment can be read by every process of that user.
  if (s.Password.isEmpty() && qEnvironmentVariableIsSet("QIRO_TEST_SERVER_PASSWORD_FILE")) {
    QFile f(qEnvironmentVariable("QIRO_TEST_SERVER_PASSWORD_FILE"));
    if (f.open(QIODevice::ReadOnly)) s.Password = QString::fromUtf8(f.readLine()).trimmed();
  }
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
  // Test programs run side by side on one server: each names its files by its process.
  const QString file = QDir(s.Dir).filePath(QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(name));
  // Removed through the local file system, so the folder must be reachable here under the path the
  // server uses. For process 4711 and "x.fdb" the file is 4711-x.fdb in that folder; a second call
  // with the same name deletes what the first one led to.
  QFile::remove(file);
  return s.Host + QLatin1Char(':') + file;
}

namespace {

// A database of this process on the server, for statements that go to the server's security
// database (any database carries them there).
QString ServerScratch() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  static QString scratch;
  if (scratch.isEmpty()) {
    const QString c = TestServerDatabase(QStringLiteral("logins-%1.fdb").arg(QCoreApplication::applicationPid()));
    CreateEmptyDatabase(c, TestServer().User, TestServer().Password);
    // Set after the database exists: if creating it throws, scratch stays empty and the next call
    // tries again.
    scratch = c;
  }
  return scratch;
}

}  // namespace

void MakeServerLogin(const QString& Login) {
  const TTestServer s = TestServer();
  auto db = OpenTestDB(ServerScratch(), s.User, s.Password);
  // Another test binary may make the same login at the same moment: one more try.
  for (int attempt = 0;; ++attempt) {
    try {
      // Login is put in unquoted, so it must be a plain SQL identifier, which Firebird folds to
      // upper case. For an existing login the statement sets the same password again, which leaves
      // tests already using it undisturbed.
      db->ExecWriteSQL(1, QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2'").arg(Login, s.LoginPassword), false);
      break;
    } catch (const EQIROError&) {
      // Ends the failed transaction so that the second attempt starts on a new one. A failure with
      // attempt at 1 is passed on to the caller.
      db->RollbackTransaction(1);
      if (attempt > 0) throw;
    }
  }
  db->Close();
}

QString TOwnedServerDatabase::PasswordOf(const QString& Login) const {
  return Login.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0 ? TestServer().Password : Password;
}

namespace {

// The ordinary user's grants, made through Granter's connection.
void GrantOrdinaryRights(TDB& Granter, const QString& Login, bool WithGrantOption) {
  // Firebird records the connected user as grantor, so the choice of Granter decides whose name
  // GrantSummary shows. That user must own the objects or hold the rights with grant option.
  const QString tail = WithGrantOption ? QStringLiteral(" WITH GRANT OPTION") : QString();
  Granter.StartTransaction(1);
  for (const QString& line : GrantScript())
    Granter.ExecWriteSQL(1, QStringLiteral("GRANT %1 TO USER %2%3").arg(line, Login, tail), true);
  for (const char* object : {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS", "DBPARAMS"})
    Granter.ExecWriteSQL(1, QStringLiteral("GRANT ALL ON %1 TO USER %2%3").arg(QLatin1String(object), Login, tail),
                         true);
  Granter.CommitTransaction(1);
}

}  // namespace

TOwnedServerDatabase MakeOwnedServerDatabase(const QString& Name, const QStringList& OwnerGranted,
                                             const QStringList& GrantorGranted, bool SysdbaIsUser1) {
  const TTestServer s = TestServer();
  TOwnedServerDatabase d;
  d.OwnerGranted = OwnerGranted;
  d.GrantorGranted = GrantorGranted;
  d.Password = s.LoginPassword;
  d.FSysdbaIsUser1 = SysdbaIsUser1;
  // The logins come first because the steps below connect as the owner and the grantor and name
  // the others in GRANT statements.
  for (const QString& login : QStringList{d.Owner, d.Grantor} + OwnerGranted + GrantorGranted) MakeServerLogin(login);
  {
    auto admin = OpenTestDB(ServerScratch(), s.User, s.Password);
    // Firebird lets an ordinary login create a database only with this right, which the
    // administrator has to give.
    admin->ExecWriteSQL(1, QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(d.Owner), false);
  }
  d.Connection = TestServerDatabase(Name);
  CreateEmptyDatabase(d.Connection, d.Owner, d.Password);
  auto owner = OpenTestDB(d.Connection, d.Owner, d.Password);
  owner->ExecSQLStrings(1, QString::fromUtf8(NewDBScript()), false, false);
  // With OwnerGranted {A, B} and GrantorGranted {C} the bits are: Grantor 2, A 4, B 8, C 16. The
  // counter then stands at 32, which SYSDBA's row takes if SysdbaIsUser1 is set.
  int64_t bit = 2;
  auto addRow = [&](const QString& login, bool full) {
    owner->ExecWriteSQL(1,
                        QStringLiteral("insert into Users (Name, UserMask, ReadAccessMask, WriteAccessMask, FullAccess, "
                                       "EditCategory, EditContField, EditNoteIcon, UserActive) values "
                                       "('%1', %2, %2, %2, %3, 1, 1, 1, 1)")
                            .arg(login)
                            .arg(bit)
                            .arg(full ? 1 : 0),
                        false);
    bit <<= 1;
  };
  addRow(d.Grantor, true);
  // Must come before the grantor's own grants below, which depend on this grant option.
  GrantOrdinaryRights(*owner, d.Grantor, true);
  for (const QString& u : OwnerGranted) {
    addRow(u, false);
    GrantOrdinaryRights(*owner, u, false);
  }
  {
    auto grantor = OpenTestDB(d.Connection, d.Grantor, d.Password);
    for (const QString& u : GrantorGranted) {
      addRow(u, false);
      GrantOrdinaryRights(*grantor, u, false);
    }
  }
  if (SysdbaIsUser1) {
    // As the upgrade renumbers: the owner takes a new id with all his rows, SYSDBA takes 1.
    auto admin = OpenTestDB(d.Connection, s.User, s.Password);
    // If the highest id is 4, the owner becomes 5 and the generator is set to 5 as well, so it
    // does not stand behind the id just used.
    const int id = admin->ReadFieldAsInteger(QStringLiteral("select max(idUser) from Users")) + 1;
    QString sql = QStringLiteral("SET GENERATOR GEN_USERS_ID TO %1;").arg(id);
    // Finds the non-system tables, without views, that have a column IDUSER, so a table added to
    // the schema is renumbered too. The trim is needed because the catalogue pads its names with
    // blanks.
    TSQLRef q = admin->ExecReadSQL(QStringLiteral(
        "select trim(f.rdb$relation_name) from rdb$relation_fields f join rdb$relations r on "
        "r.rdb$relation_name=f.rdb$relation_name where f.rdb$field_name='IDUSER' and r.rdb$view_blr is null and "
        "coalesce(r.rdb$system_flag,0)=0"));
    for (; !q->Eof(); q->Next())
      sql += QStringLiteral("update %1 set idUser=%2 where idUser=1;").arg(q->Field(0).AsString()).arg(id);
    q->Close();
    // Comes last in the script: id 1 is free for SYSDBA once the updates have moved the owner's
    // rows off it.
    sql += QStringLiteral(
               "insert into Users (idUser, Name, UserMask, ReadAccessMask, WriteAccessMask, FullAccess, EditCategory, "
               "EditContField, EditNoteIcon, UserActive) values (1, 'SYSDBA', %1, %1, %1, 1, 1, 1, 1, 1)")
               .arg(bit);
    admin->ExecSQLStrings(1, sql, false, false);
  }
  return d;
}

// Firebird stores a row per privilege, so one GRANT ALL on a table adds several to the count.
// Grouping and ordering by both names gives a list that can be compared directly with an expected
// one.
QStringList GrantSummary(TDB& DB) {
  QStringList out;
  TSQLRef q = DB.ExecReadSQL(QStringLiteral(
      "select trim(rdb$user), trim(rdb$grantor), count(*) from rdb$user_privileges where rdb$user_type=8 and "
      "rdb$grantor is not null and trim(rdb$grantor)<>'' "
      "group by 1, 2 order by 1, 2"));
  for (; !q->Eof(); q->Next())
    out << QStringLiteral("%1 %2 %3").arg(q->Field(0).AsString(), q->Field(1).AsString()).arg(q->Field(2).AsInteger());
  q->Close();
  return out;
}
