// Where a database lives: the test server, and a local file opened by an ordinary user.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/TestSupport.h"

TEST(ServerDatabase, CreateWriteRead) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString conn = TestServerDatabase(QStringLiteral("qiro_tdb_%1.fdb").arg(getpid()));
  CreateEmptyDatabase(conn, s.User, s.Password);
  {
    TDB db;
    OpenAs(db, conn, s.User, s.Password);
    EXPECT_EQ(ExtractServerName(db.DatabaseName()), s.Host);
    db.ExecSQLStrings(1, "create table T (ID integer, Name varchar(20), Data blob); commit;", false, false);
    db.StartTransaction(1);
    auto w = db.PrepareWriteSQL(1, "insert into T (ID, Name, Data) values (:P0, :P1, :P2)");
    const QByteArray blob(300000, 'b');
    for (int i = 1; i <= 3; ++i) {
      w->Params(0).SetInt64(i);
      w->Params(1).SetString(QStringLiteral("row %1").arg(i));
      w->Params(2).SetBlob(blob);
      w->ExecQuery();
    }
    db.CommitTransaction(1);
    EXPECT_EQ(db.ReadFieldAsInteger("select count(*) from T"), 3);
    EXPECT_EQ(db.ReadFieldAsString("select Name from T where ID = :P0", 2), "row 2");
    auto q = db.ExecReadSQL("select Data from T where ID = 3");
    EXPECT_TRUE(q->Field(0).AsBlob() == blob);
    q->Close();
    EXPECT_EQ(db.ExecWriteSQL(1, "delete from T where ID > 1", false)->RowsAffected(), 2);
    db.Close();
  }
  QFile::remove(ExtractDBFileName(conn));
}

// Any local user reaches the test server while the tests run, so it is no way into other files
// the caller may read: it opens no database outside its data folder, whatever the login, and
// its folders and its security database are the caller's alone.
TEST(ServerDatabase, ServesOnlyItsOwnClosedFolder) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const auto mode = [](const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
  };
  // A database of the caller's own, readable by him alone, outside the server's folder.
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qiro-private-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("private.fdb"));
  CreateEmptyDatabase(file);
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
  {
    TDB db;
    EXPECT_ANY_THROW(OpenAs(db, s.Host + QLatin1Char(':') + file, s.User, s.Password));
  }
  // The same file in the data folder opens.
  const QString conn = TestServerDatabase(QStringLiteral("qiro_private_%1.fdb").arg(getpid()));
  ASSERT_TRUE(QFile::copy(file, ExtractDBFileName(conn)));
  {
    TDB db;
    OpenAs(db, conn, s.User, s.Password);
    EXPECT_TRUE(db.Connected());
    db.Close();
  }
  QFile::remove(ExtractDBFileName(conn));
  const QString root = QFileInfo(s.Dir).absolutePath();
  EXPECT_EQ(mode(root), 0700u);
  EXPECT_EQ(mode(s.Dir), 0700u);
  EXPECT_EQ(mode(root + QStringLiteral("/security3.fdb")), 0600u);
}

// Over the network blobs are read and written with as few round trips as their size allows:
// every size on either side of those limits keeps its bytes, encrypted once as one buffer by
// the item cipher.
TEST(ServerDatabase, BlobsOfEverySizeKeepTheirBytes) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString conn = TestServerDatabase(QStringLiteral("qiro_blobs_%1.fdb").arg(getpid()));
  CreateEmptyDatabase(conn, s.User, s.Password);
  {
    TDB db;
    OpenAs(db, conn, s.User, s.Password);
    db.ExecSQLStrings(1, "create table T (ID integer, Name varchar(20), Data blob sub_type 1); commit;", false, false);
    db.SetPassword("secret", craRijndael_128);
    const int sizes[] = {1, 16383, 16384, 16385, 32000, 32001, 65536, 300000};
    std::vector<QByteArray> values;
    for (int size : sizes) {
      QByteArray v(size, Qt::Uninitialized);
      for (int i = 0; i < size; ++i) v[i] = static_cast<char>((i * 7 + size) & 0xFF);
      values.push_back(v);
    }
    db.StartTransaction(1);
    auto w = db.PrepareWriteSQL(1, "insert into T (ID, Name, Data) values (:P0, :P1, :P2)");
    for (size_t i = 0; i < values.size(); ++i) {
      w->Params(0).SetInt64(static_cast<int64_t>(i));
      w->Params(1).SetString(QStringLiteral("row %1").arg(i));
      w->Params(2).SetBlob(values[i]);
      w->ExecQuery();
    }
    db.CommitTransaction(1);
    auto check = [&](bool raw) {
      auto q = db.ExecReadSQL("select ID, Name, Data from T order by ID");
      for (size_t i = 0; i < values.size(); ++i, q->Next()) {
        ASSERT_FALSE(q->Eof());
        QByteArray want = values[i];
        QByteArray name = QStringLiteral("row %1").arg(i).toUtf8();
        if (raw) {
          db.EncodeBuffer(want.data(), static_cast<int>(want.size()));
          db.EncodeBuffer(name.data(), static_cast<int>(name.size()));
        }
        EXPECT_EQ(q->Field(1).AsByteArray(), name) << sizes[i];
        EXPECT_TRUE(q->Field(2).AsBlob() == want) << sizes[i];
      }
      EXPECT_TRUE(q->Eof());
      q->Close();
    };
    check(false);
    db.SetReadCrypto(nullptr);
    check(true);
    db.Close();
  }
  QFile::remove(ExtractDBFileName(conn));
}

// Run by OrdinaryUser.OpensLocalFile in a child process that has dropped root.
TEST(OrdinaryUser, DISABLED_Child) {
  const QString file = qEnvironmentVariable("QIRO_CHILD_DB");
  ASSERT_FALSE(file.isEmpty());
  TDB db;
  OpenAs(db, file, QStringLiteral("NOBODY"));
  db.ExecWriteSQL(1, "insert into T values (7)", false);
  EXPECT_EQ(db.ReadFieldAsInteger("select ID from T"), 7);
  EXPECT_EQ(db.ReadFieldAsString("select current_user from rdb$database"), "NOBODY");
  db.Close();
  std::printf("lock folder: %s\n", qgetenv("FIREBIRD_LOCK").constData());
}

// An ordinary user opens a local file on a machine whose system lock folder belongs to the
// server: the engine must fall back to a private lock folder.
TEST(OrdinaryUser, OpensLocalFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start the child as user nobody";
  if (!QFile::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv (util-linux) is missing";
  QTemporaryDir dir(QDir::tempPath() + "/qiro-nobody-XXXXXX");
  ASSERT_TRUE(dir.isValid());
  chmod(QFile::encodeName(dir.path()).constData(), 0777);
  const QString file = dir.filePath("user.fdb");
  CreateEmptyDatabase(file);
  {
    auto db = OpenTestDB(file);
    db->ExecSQLStrings(1, "create table T (ID integer); commit; grant all on T to public;", false, false);
  }
  chmod(QFile::encodeName(file).constData(), 0666);
  // The system lock folder as an installed server leaves it: not writable by others.
  struct stat st {};
  const bool systemLockClosed = stat("/tmp/firebird", &st) == 0 && (st.st_mode & S_IWOTH) == 0;

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QIRO_CHILD_DB", file);
  env.insert("HOME", dir.path());
  env.remove("FIREBIRD_LOCK");
  env.remove("ISC_USER");
  env.remove("ISC_PASSWORD");
  // The child cannot read files of the build tree (a private temporary clone in CI), such as
  // the leak suppressions; its leaks are not what this test is about.
  env.remove("LSAN_OPTIONS");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child runs a copy of this binary inside the shared folder: the build tree may lie under
  // a folder that other users cannot enter (a clone in root's home).
  const QString exe = dir.filePath("test_child");
  ASSERT_TRUE(QFile::copy(QFile::symLinkTarget("/proc/self/exe"), exe));
  chmod(QFile::encodeName(exe).constData(), 0755);
  child.start("/usr/bin/setpriv",
              {"--reuid=65534", "--regid=65534", "--clear-groups", "--", exe,
               "--gtest_also_run_disabled_tests", "--gtest_filter=OrdinaryUser.DISABLED_Child"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString out = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  if (systemLockClosed) {
    EXPECT_TRUE(out.contains("lock folder: /tmp/firebird-65534")) << out.toStdString();
  }
}

// Each copy of the template is a database of its own.
class TemplateTest : public TTempDirTest {};
TEST_F(TemplateTest, CopiesAreIndependentDatabases) {
  const QString a = CopyTemplateDatabase(TempPath("a.fdb"));
  const QString b = CopyTemplateDatabase(TempPath("b.fdb"));
  auto da = OpenTestDB(a);
  auto dbb = OpenTestDB(b);
  da->ExecSQLStrings(1, "create table OnlyInA (ID integer);", false, false);
  EXPECT_EQ(da->ReadFieldAsInteger("select count(*) from rdb$relations where rdb$relation_name = 'ONLYINA'"), 1);
  EXPECT_EQ(dbb->ReadFieldAsInteger("select count(*) from rdb$relations where rdb$relation_name = 'ONLYINA'"), 0);
}
