// The installed program as an ordinary user meets it: run by an unprivileged system user (nobody,
// with a home of his own), with the embedded engine configured as the Debian packages leave it
// (no FIREBIRD root of the tests, the system's security database unreadable to that user), on
// databases made as the main window makes a new one, filled with every kind.
//
// The parent test (root) prepares a folder that user may use, copies this binary into it (the
// build tree may not be enterable by him) and runs UserWorld.DISABLED_Scenario there as nobody.
// The installed program comes from QIRO_INSTALLED_PROGRAM, which scripts/test exports after
// installing its build into a temporary prefix.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "mail/ModelHooks.h"
#include "mail/messages/MessageList.h"
#include "model/config/Categories.h"
#include "model/config/Users.h"
#include "model/contacts/ContactLists.h"
#include "model/notes/Notes.h"
#include "support/TestSupport.h"
#include "sync/EveryKind.h"
#include "sync/WholeState.h"

namespace {

const QString kSecurityDatabase = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
const uid_t kNobody = 65534;

void Say(const QString& Text) {
  std::printf("[ USERWORLD ] %s\n", Text.toLocal8Bit().constData());
  std::fflush(stdout);
}

/// The scenario's world inside the child: two local files in the user's home, the settings
/// file the program reads, and one side that may be a database of the test server.
class TWorld {
 public:
  TWorld() : FHome(QDir::homePath()), FProgram(qEnvironmentVariable("QIRO_INSTALLED_PROGRAM")) {
    FFolder = FHome + QStringLiteral("/qiro");
    QDir().mkpath(FFolder);
    FFile[1] = FFolder + QStringLiteral("/home.qiro");
    FFile[2] = FFolder + QStringLiteral("/office.qiro");
  }

  const QString& Program() const { return FProgram; }
  QString File(int Side) const { return FFile[Side]; }
  QString Folder() const { return FFolder; }

  /// A new database made as the main window makes one for a file that does not exist yet.
  void Create(int Side) {
    TDatabase db;
    db.CreateDatabase(GetIBFileName(FFile[Side]));
    db.Close();
  }

  /// The settings of a two-way run of every kind with deletions: side 1 is file First, side 2
  /// file Second or, when Server is given, that "host:path" on the test server, opened as User
  /// (the server's administrator when none is given).
  void Settings(int First, int Second, const QString& Server = QString(), const QString& User = QString(),
                const QString& Password = QString()) {
    FSide[1] = First;
    FSide[2] = Second;
    FServer = Server;
    FServerUser = User.isEmpty() ? TestServer().User : User;
    FServerPassword = User.isEmpty() ? TestServer().Password : Password;
    const QString folder = FHome + QStringLiteral("/.config/QIRO Synchronizer");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/QIRO Synchronizer.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << f.fileName().toStdString();
    QString ini = QStringLiteral("[Options]\nLanguageFile=English.lng\nDBType1=0\nLocDBFile1=%1\n").arg(FFile[First]);
    if (Server.isEmpty()) {
      ini += QStringLiteral("DBType2=0\nLocDBFile2=%1\n").arg(FFile[Second]);
    } else {
      const TTestServer s = TestServer();
      ini += QStringLiteral("DBType2=1\nServer2=%1\nNetFile2=%2\nNetLogin2=%3\nNetPass2=%4\n")
                 .arg(s.Host, Server.section(u':', 1), QString::fromLatin1(CryptString(FServerUser.toUtf8())),
                      QString::fromLatin1(CryptString(FServerPassword.toUtf8())));
    }
    ini += QStringLiteral("AllowDelete=1\nSyncItems=%1\n").arg(EveryKind::Items);
    f.write(ini.toUtf8());
  }

  /// Side (1 or 2 of the settings) opened for a look between runs (an open that writes
  /// nothing).
  std::unique_ptr<TDB> Open(int Side) const {
    if (Side == 2 && !FServer.isEmpty()) return OpenTestDB(FServer, FServerUser, FServerPassword);
    return OpenTestDB(FFile[FSide[Side]]);
  }

  /// Side opened as the program opens a database, for work on it.
  std::unique_ptr<TDatabase> Work(int Side) const {
    auto db = std::make_unique<TDatabase>();
    const bool server = Side == 2 && !FServer.isEmpty();
    if (!db->Open(server ? FServer : FFile[FSide[Side]], server ? FServerUser : AdminUserName,
                  server ? FServerPassword : LocalAdminPassword, QString()))
      ADD_FAILURE() << "side " << Side << " did not open";
    return db;
  }

  /// Every row of both sides, ids and change times included.
  QStringList Rows() const {
    QStringList out;
    for (int side : {1, 2})
      for (const QString& r : EveryKind::Dump(*Open(side))) out << QString::number(side) + u' ' + r;
    return out;
  }

  /// One run of the installed program as the user starts it; its exit status (-1: it crashed
  /// or did not end within five minutes) and output.
  int Run(QString& Output) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(v));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(FProgram, {QStringLiteral("/direction:both")});
    if (!p.waitForFinished(300000)) {
      p.kill();
      p.waitForFinished();
    }
    Output = QString::fromLocal8Bit(p.readAll());
    const int status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    Say(QStringLiteral("run %1: %2 /direction:both, exit %3, %4 s")
            .arg(++FRuns)
            .arg(FProgram)
            .arg(status)
            .arg(double(timer.elapsed()) / 1000, 0, 'f', 1));
    return status;
  }

 private:
  QString FHome, FProgram, FFolder, FFile[3], FServer, FServerUser, FServerPassword;
  int FSide[3] = {0, 1, 2};
  int FRuns = 0;
};

/// What both sides must agree on after a run, without ids and times (access masks name each
/// database's own users and are left out).
const char* const kAgree[] = {
    "select Name from Users",
    "select Name from Categories where idCategory>=100",
    "select Subject,Status from Contacts",
    "select Title,Status from Notes",
    "select Name,Text from NoteTabs",
    "select Title,Status,Repeating,StartTime from Tasks",
    "select Title,Status from ToDos",
    "select FileName,Size from Attachments",
    "select Name from MailAccounts",
    "select Name from MailFolders",
    // An account's default folders by their role: an account's own ones are stored without a
    // name (the language gives it), a copied account's with the name shown on its source.
    "select m.Subject,m.Status,case f.idFolder when a.InboxFolder then '<inbox>' when a.OutboxFolder then '<outbox>' "
    "when a.SentFolder then '<sent>' when a.DelFolder then '<deleted>' when a.DraftsFolder then '<drafts>' "
    "when a.TemplatesFolder then '<templates>' when a.SpamFolder then '<spam>' when a.ArchiveFolder then '<archive>' "
    "else f.Name end from Messages m "
    "join MailFolders f on f.idFolder=m.idFolder join MailAccounts a on a.idAccount=f.idAccount",
    "select Name from MailRules",
};

/// The rows of a query as "column|column|..."; sorted unless the query gives an order.
QStringList Query(TDB& DB, const QString& SQL) {
  TSQLRef q = DB.ExecReadSQL(SQL);
  QStringList out;
  while (!q->Eof()) {
    QStringList cols;
    for (int i = 0; i < q->FieldCount(); ++i) cols << q->Field(i).AsString();
    out << cols.join(u'|');
    q->Next();
  }
  q->Close();
  if (!SQL.contains(QLatin1String("order by"))) out.sort();
  return out;
}

/// A run that exits 0, a second identical run that writes nothing, and both sides agreeing.
void RunAndCheck(TWorld& World, const char* Step) {
  SCOPED_TRACE(Step);
  Say(QString::fromLatin1(Step));
  QString out;
  ASSERT_EQ(World.Run(out), 0) << out.toStdString();
  const QStringList before = World.Rows();
  ASSERT_EQ(World.Run(out), 0) << out.toStdString();
  const QStringList after = World.Rows();
  EXPECT_TRUE(after == before) << "a second identical run wrote to a database" << EveryKind::Differences(after, before);
  auto one = World.Open(1);
  auto two = World.Open(2);
  for (const char* sql : kAgree) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Query(*one, QString::fromLatin1(sql)).join(u'\n').toStdString(),
              Query(*two, QString::fromLatin1(sql)).join(u'\n').toStdString());
  }
  // Every row of every table the run carries, as a user sees it.
  // Both sides get categories and mail accounts at the same positions before their first run:
  // each copy takes its source's position and no one order holds (README).
  const WholeState::TResult whole =
      WholeState::Compare(*one, *two, {"CATEGORIES.CATEGORYINDEX", "MAILACCOUNTS.ACCOUNTINDEX"});
  Say(whole.Summary());
  EXPECT_TRUE(whole.Equal()) << whole.Differences.toStdString();
}

/// The contacts' first names and the notes' titles the lists load (the trash left out).
QStringList Live(TDB& DB) {
  QStringList out;
  TContactList contacts(&DB, false);
  contacts.LoadAll();
  for (int i = 0; i < contacts.Count(); ++i) out << QStringLiteral("contact ") + contacts[i]->GetFieldByID(cfFirstName);
  TNoteList notes(&DB, false);
  notes.LoadAll();
  for (int i = 0; i < notes.Count(); ++i) out << QStringLiteral("note ") + notes[i]->Title();
  return out;
}

bool Has(TDB& DB, const QString& SQL) { return DB.ReadFieldAsInteger(SQL) > 0; }

}  // namespace

// Run by UserWorld.InstalledProgramAsAnOrdinaryUser as user nobody: the scenario itself.
TEST(UserWorld, DISABLED_Scenario) {
  Say(QStringLiteral("uid %1, home %2, FIREBIRD %3, FIREBIRD_LOCK %4")
          .arg(getuid())
          .arg(QDir::homePath())
          .arg(qEnvironmentVariableIsSet("FIREBIRD") ? qEnvironmentVariable("FIREBIRD") : QStringLiteral("unset"))
          .arg(qEnvironmentVariableIsSet("FIREBIRD_LOCK") ? qEnvironmentVariable("FIREBIRD_LOCK") : QStringLiteral("unset")));
  ASSERT_NE(getuid(), 0u);
  ASSERT_FALSE(qEnvironmentVariableIsSet("FIREBIRD"));
  // Every process of this user can read this one's environment: no password of the test
  // server in it.
  ASSERT_FALSE(qEnvironmentVariableIsSet("QIRO_TEST_SERVER_PASSWORD"));
  // The engine's configuration as the packages leave it: a security database this user
  // cannot open.
  {
    QFile security(kSecurityDatabase);
    ASSERT_FALSE(security.open(QIODevice::ReadOnly)) << "this user can read " << kSecurityDatabase.toStdString();
    Say(QStringLiteral("security database %1 is not readable by this user: %2").arg(kSecurityDatabase, security.errorString()));
  }

  // As the program starts: its language and the item model's hooks.
  ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409));
  InitItemModel();
  TWorld world;
  ASSERT_FALSE(world.Program().isEmpty());
  Say(QStringLiteral("program %1, databases %2 and %3").arg(world.Program(), world.File(1), world.File(2)));
  for (int side : {1, 2}) {
    ASSERT_NO_THROW(world.Create(side));
    auto db = world.Work(side);
    ASSERT_NO_THROW(EveryKind::Fill(*db, side));
  }
  ASSERT_NO_FATAL_FAILURE(world.Settings(1, 2));
  ASSERT_NO_FATAL_FAILURE(RunAndCheck(world, "two new databases with every kind, a two-way run with deletions"));

  // On side 1: a user, a contact, a note and a message deleted and the first category moved
  // to the end.
  QString moved;
  {
    auto db = world.Work(1);
    {
      TUserList users(db.get());
      users.Load();
      ASSERT_NE(users.FindUser(QStringLiteral("CAROL")), nullptr);
      ASSERT_NO_THROW(users.DeleteUser(users.FindUser(QStringLiteral("CAROL"))->idUser()));
    }
    {
      TContactList l(db.get(), false);
      l.LoadAll();
      for (int i = l.Count() - 1; i >= 0; --i)
        if (l[i]->GetFieldByID(cfFirstName) == QLatin1String("Bob")) l.DeleteItems(QString::number(l[i]->idItem()), true, false);
    }
    {
      TNoteList l(db.get(), false);
      l.LoadAll();
      for (int i = l.Count() - 1; i >= 0; --i)
        if (l[i]->Title() == QLatin1String("Seeds")) l.DeleteItems(QString::number(l[i]->idItem()), true, false);
    }
    {
      const int64_t paid = db->ReadFieldAsInt64(QStringLiteral("select idMessage from Messages where Subject='paid'"));
      ASSERT_NE(paid, 0);
      TMessageList l(db.get());
      l.LoadAll();
      l.DeleteItems(QString::number(paid), true, false);
    }
    {
      TCategoryList l(db.get());
      l.Load();
      TCategory* first = nullptr;
      int32_t last = 0;
      for (int i = 0; i < l.Count(); ++i) {
        if (l[i]->idCategory() >= 100 && !first) first = l[i];
        last = std::max(last, l[i]->Index());
      }
      ASSERT_NE(first, nullptr);
      moved = first->Name();
      first->SetIndex(last + 1);
      l.Store(false);
    }
  }
  ASSERT_NO_FATAL_FAILURE(RunAndCheck(world, "a user, a contact, a note and a message deleted, a category moved"));
  {
    auto db = world.Open(2);
    EXPECT_FALSE(Has(*db, QStringLiteral("select count(*) from Users where Name='CAROL'")));
    const QStringList live = Live(*db);
    EXPECT_FALSE(live.contains(QStringLiteral("contact Bob"))) << live.join(u',').toStdString();
    EXPECT_FALSE(live.contains(QStringLiteral("note Seeds"))) << live.join(u',').toStdString();
    EXPECT_TRUE(live.contains(QStringLiteral("contact Ann"))) << live.join(u',').toStdString();
    // The message left the inbox for the trash on both sides.
    EXPECT_FALSE(Has(*db, QStringLiteral("select count(*) from Messages m join MailAccounts a on a.InboxFolder=m.idFolder "
                                         "where m.Subject='paid'")));
  }
  for (int side : {1, 2}) {
    const QStringList order =
        Query(*world.Open(side), QStringLiteral("select Name from Categories where idCategory>=100 order by CategoryIndex"));
    EXPECT_EQ(order.value(order.size() - 1), moved) << "side " << side << ": " << order.join(u',').toStdString();
  }

  // The same two databases named the other way round in the settings.
  ASSERT_NO_FATAL_FAILURE(world.Settings(2, 1));
  ASSERT_NO_FATAL_FAILURE(RunAndCheck(world, "the two databases swapped in the settings"));

  // One side copied onto the test server, after work on the other.
  if (!TestServer().Available()) {
    Say(QStringLiteral("no test server (QIRO_TEST_SERVER): the run with a server side is left out"));
    return;
  }
  // The server opens files only in its own folders: this user's copy goes to the one shared
  // with other users, readable by him alone.
  const QString shared = qEnvironmentVariable("QIRO_TEST_SERVER_SHARED_DIR");
  ASSERT_FALSE(shared.isEmpty()) << "QIRO_TEST_SERVER_SHARED_DIR is not set (scripts/test-server sets it)";
  const QString onServer = shared + QStringLiteral("/userworld-%1.qiro").arg(QCoreApplication::applicationPid());
  QFile::remove(onServer);
  ASSERT_TRUE(QFile::copy(world.File(2), onServer));
  ASSERT_TRUE(QFile::setPermissions(onServer, QFile::ReadOwner | QFile::WriteOwner));
  ASSERT_NO_FATAL_FAILURE(world.Settings(1, 2, TestServer().Host + u':' + onServer));
  ASSERT_NO_THROW(EveryKind::Change(*world.Work(1), 1));
  Say(QStringLiteral("side 2 on the test server %1 as %2").arg(TestServer().Host, TestServer().User));
  ASSERT_NO_FATAL_FAILURE(RunAndCheck(world, "one side on the test server"));

  // A database on the server as real ones are: made by another login, its user 1 and the
  // login the program runs as there, with users whose grants that owner and a second login
  // made. Users deleted on the local side go there too, with their grants.
  const TOwnedServerDatabase owned =
      MakeOwnedServerDatabase(QStringLiteral("userworld-owned-%1.qiro").arg(QCoreApplication::applicationPid()),
                              {QStringLiteral("QSUSERA")}, {QStringLiteral("QSUSERB")});
  Say(QStringLiteral("side 2 the database %1 that %2 made, grants (grantee grantor count): %3")
          .arg(owned.Connection, owned.Owner, GrantSummary(*OpenTestDB(owned.Connection, owned.Owner, owned.Password)).join(u',')));
  // Both sides new and filled, as at the start: a local file made as the main window makes
  // one, and the owner's database, which the program opens as its administrator.
  ASSERT_TRUE(QFile::remove(world.File(2)));
  ASSERT_NO_THROW(world.Create(2));
  ASSERT_NO_FATAL_FAILURE(world.Settings(2, 2, owned.Connection, owned.Owner, owned.Password));
  for (int side : {1, 2}) {
    auto db = world.Work(side);
    ASSERT_NO_THROW(EveryKind::Fill(*db, side));
  }
  ASSERT_NO_FATAL_FAILURE(RunAndCheck(world, "side 2 a database another login made on the test server"));
  {
    auto db = world.Work(1);
    TUserList users(db.get());
    users.Load();
    for (const char* name : {"QSUSERA", "QSUSERB"}) {
      ASSERT_NE(users.FindUser(QLatin1String(name)), nullptr) << name;
      ASSERT_NO_THROW(users.DeleteUser(users.FindUser(QLatin1String(name))->idUser())) << name;
    }
  }
  ASSERT_NO_FATAL_FAILURE(RunAndCheck(world, "users of the owner and of a second login deleted on the local side"));
  {
    auto db = world.Open(2);
    for (const char* name : {"QSUSERA", "QSUSERB"}) {
      EXPECT_FALSE(Has(*db, QStringLiteral("select count(*) from Users where Name='%1'").arg(QLatin1String(name)))) << name;
      EXPECT_FALSE(Has(*db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user='%1'")
                                .arg(QLatin1String(name))))
          << name;
    }
  }
}

// The installed program, run by an ordinary user on the machine's own Firebird set-up, carries
// every kind both ways, deletions and the category order included, in every run with exit 0
// and no further writes by a second run.
TEST(UserWorld, InstalledProgramAsAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the scenario as user nobody";
  if (!QFile::exists(QStringLiteral("/usr/bin/setpriv"))) GTEST_SKIP() << "setpriv (util-linux) is missing";
  const QString program = qEnvironmentVariable("QIRO_INSTALLED_PROGRAM");
  if (program.isEmpty())
    GTEST_SKIP() << "QIRO_INSTALLED_PROGRAM is not set: scripts/test installs the program and sets it";
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  // The packages' security database, which the scenario's user must not be able to read.
  struct stat security {};
  ASSERT_EQ(stat(QFile::encodeName(kSecurityDatabase).constData(), &security), 0)
      << kSecurityDatabase.toStdString() << " is missing: the Firebird server package is not installed";
  const passwd* owner = getpwuid(security.st_uid);
  const group* group = getgrgid(security.st_gid);
  Say(QStringLiteral("security database %1: mode %2, owner %3:%4")
          .arg(kSecurityDatabase)
          .arg(security.st_mode & 07777, 4, 8, QLatin1Char('0'))
          .arg(owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(security.st_uid))
          .arg(group ? QString::fromLocal8Bit(group->gr_name) : QString::number(security.st_gid)));

  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qiro-userworld-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString home = dir.filePath(QStringLiteral("home")), tmp = dir.filePath(QStringLiteral("tmp"));
  for (const QString& d : {home, tmp}) ASSERT_TRUE(QDir().mkpath(d));
  const QString exe = dir.filePath(QStringLiteral("test_userworld"));
  ASSERT_TRUE(QFile::copy(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), exe));
  chmod(QFile::encodeName(dir.path()).constData(), 0755);
  chmod(QFile::encodeName(exe).constData(), 0755);
  // The language files the binary loads from beside itself, as the program does.
  const QString languages = dir.filePath(QStringLiteral("Languages"));
  ASSERT_TRUE(QDir().mkpath(languages));
  chmod(QFile::encodeName(languages).constData(), 0755);
  for (const QFileInfo& lng : QDir(ProgramFolder() + QStringLiteral("Languages")).entryInfoList({QStringLiteral("*.lng")}, QDir::Files)) {
    const QString to = languages + u'/' + lng.fileName();
    ASSERT_TRUE(QFile::copy(lng.absoluteFilePath(), to));
    chmod(QFile::encodeName(to).constData(), 0644);
  }
  for (const QString& d : {home, tmp}) ASSERT_EQ(chown(QFile::encodeName(d).constData(), kNobody, kNobody), 0);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The machine's own engine configuration: no root or lock folder of the tests.
  for (const char* v : {"FIREBIRD", "FIREBIRD_LOCK", "ISC_USER", "ISC_PASSWORD", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                        "XDG_CACHE_HOME", "LSAN_OPTIONS", "QIRO_TEST_SERVER_PASSWORD"})
    env.remove(QLatin1String(v));
  // The test server's password reaches the scenario in a file that only its user reads.
  if (TestServer().Available()) {
    const QString secret = home + QStringLiteral("/.test-server-password");
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(TestServer().Password.toUtf8());
    f.close();
    ASSERT_EQ(chown(QFile::encodeName(secret).constData(), kNobody, kNobody), 0);
    env.insert(QStringLiteral("QIRO_TEST_SERVER_PASSWORD_FILE"), secret);
  }
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("TMPDIR"), tmp);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp);
  env.insert(QStringLiteral("USER"), QStringLiteral("nobody"));
  env.insert(QStringLiteral("LOGNAME"), QStringLiteral("nobody"));
  // The user cannot read the tests' leak suppressions; leaks are not what this scenario is for.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setWorkingDirectory(home);
  child.start(QStringLiteral("/usr/bin/setpriv"),
              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
               QStringLiteral("--"), exe, QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=UserWorld.DISABLED_Scenario")});
  if (!child.waitForFinished(840000)) {
    child.kill();
    child.waitForFinished();
  }
  const QString out = QString::fromLocal8Bit(child.readAll());
  // The scenario's own lines (user, paths, runs) in the test's output, passed or not.
  std::printf("%s", out.toLocal8Bit().constData());
  std::fflush(stdout);
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << "the scenario did not pass as user nobody";
}
