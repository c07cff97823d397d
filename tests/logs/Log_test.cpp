// Debug log files: names, the header and line format, old logs, the ZIP left on closing, and
// names that stay unique across threads and processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "LogsTestEnv.h"
#include "foundation/Logs.h"
#include "foundation/Params.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

namespace {

class LogFileTest : public TLogsTest {
 protected:
  void SetUp() override {
    TLogsTest::SetUp();
    FSavedExeDate = ExeFileDate;
    ExeFileDate = EncodeDateTime(2024, 3, 1, 8, 5, 9);
  }
  void TearDown() override {
    ExeFileDate = FSavedExeDate;
    TLogsTest::TearDown();
  }
  TDateTime FSavedExeDate;
};

// A closed log is only its archive; inside, the header line and one UTF-8 line per entry, with
// the thread id for lines that do not come from the main thread.
TEST_F(LogFileTest, ClosedLogIsAnArchiveOfItsLines) {
  uint32_t workerId = 0;
  {
    TLog log(QStringLiteral("Test"));
    EXPECT_EQ(log.FileName(), LogsFolder + "Test_2025_06_15_12_34_56.log");
    EXPECT_TRUE(QFileInfo::exists(log.FileName()));
    log.Add(QStringLiteral("main thread line"));
    std::thread([&] {
      workerId = static_cast<uint32_t>(::gettid());
      EXPECT_EQ(LogThreadID(), workerId);
      log.Add(QStringLiteral("worker line"));
    }).join();
    log.Add(0, QStringLiteral("Grüße ✓"));
    log.Add(77, QByteArray("raw bytes"));
    log.Handler()(QStringLiteral("from a handler"));
  }
  EXPECT_EQ(Files(), QStringList{"Test_2025_06_15_12_34_56.zip"});
  QString entry;
  const QByteArray text = ReadZippedFile(LogsFolder + "Test_2025_06_15_12_34_56.zip", &entry);
  EXPECT_EQ(entry, "Test_2025_06_15_12_34_56.log");
  const QByteArray expected = "QIRO Synchronizer 12.0  01.03.2024 08:05:09\r\n"
                              "12:34:56.789  main thread line\r\n"
                              "12:34:56.789  " + QByteArray::number(workerId) + "  worker line\r\n"
                              "12:34:56.789  " + QStringLiteral("Grüße ✓").toUtf8() + "\r\n"
                              "12:34:56.789  77  raw bytes\r\n"
                              "12:34:56.789  from a handler\r\n";
  EXPECT_EQ(text, expected);
}

TEST_F(LogFileTest, HeaderOfAProgramDatedAtMidnightHasNoTime) {
  ExeFileDate = EncodeDateTime(2024, 3, 1);
  { TLog log(QStringLiteral("Test")); }
  EXPECT_EQ(ReadZippedFile(LogsFolder + "Test_2025_06_15_12_34_56.zip"),
            "QIRO Synchronizer 12.0  01.03.2024\r\n");
}

// Logs made in the same second get "-1", "-2", ...; the archive of a closed log keeps its name
// taken, so a later log never overwrites it.
TEST_F(LogFileTest, LogsOfOneSecondGetDistinctNames) {
  auto a = std::make_unique<TLog>(QStringLiteral("Test"));
  a->Add(QStringLiteral("first"));
  auto b = std::make_unique<TLog>(QStringLiteral("Test"));
  EXPECT_EQ(b->FileName(), LogsFolder + "Test_2025_06_15_12_34_56-1.log");
  a.reset();
  TLog c(QStringLiteral("Test"));
  EXPECT_EQ(c.FileName(), LogsFolder + "Test_2025_06_15_12_34_56-2.log");
  EXPECT_TRUE(ReadZippedFile(LogsFolder + "Test_2025_06_15_12_34_56.zip").endsWith("  first\r\n"));
}

// Opening a log keeps the two newest older files of its name; other names are left alone.
TEST_F(LogFileTest, OpeningKeepsTheTwoNewestOlderLogs) {
  for (const char* name : {"Test_2025_01_01_00_00_00.log", "Test_2025_02_01_00_00_00.zip",
                           "Test_2025_03_01_00_00_00.zip", "Test_2025_04_01_00_00_00-1.zip",
                           "Other_2020_01_01_00_00_00.zip", "Testing_2020_01_01_00_00_00.zip"})
    Touch(name);
  TLog log(QStringLiteral("Test"));
  EXPECT_EQ(Files(), (QStringList{"Other_2020_01_01_00_00_00.zip", "Test_2025_03_01_00_00_00.zip",
                                  "Test_2025_04_01_00_00_00-1.zip", "Test_2025_06_15_12_34_56.log",
                                  "Testing_2020_01_01_00_00_00.zip"}));
}

// A third log of a name leaves the two older ones and itself.
TEST_F(LogFileTest, ThirdLogLeavesThreeFiles) {
  int day = 1;
  SetNowSource([&] { return EncodeDateTime(2025, 6, day, 10, 0, 0); });
  for (; day <= 4; ++day) TLog log(QStringLiteral("Backup"));
  EXPECT_EQ(Files(), (QStringList{"Backup_2025_06_02_10_00_00.zip", "Backup_2025_06_03_10_00_00.zip",
                                  "Backup_2025_06_04_10_00_00.zip"}));
}

// A log still being written by another writer is never deleted as an old one: its lines would
// go nowhere.
TEST_F(LogFileTest, OpenLogOfAnotherWriterIsKept) {
  SetNowSource([] { return EncodeDateTime(2025, 1, 15, 9, 0, 0); });
  TLog running(QStringLiteral("Test"));
  for (const char* name : {"Test_2025_02_01_00_00_00.zip", "Test_2025_03_01_00_00_00.zip",
                           "Test_2025_04_01_00_00_00.zip"})
    Touch(name);
  SetNowSource([] { return EncodeDateTime(2025, 6, 15, 12, 34, 56); });
  TLog log(QStringLiteral("Test"));
  EXPECT_EQ(Files(), (QStringList{"Test_2025_01_15_09_00_00.log", "Test_2025_03_01_00_00_00.zip",
                                  "Test_2025_04_01_00_00_00.zip", "Test_2025_06_15_12_34_56.log"}));
  running.Add(QStringLiteral("still here"));
}

TEST_F(LogFileTest, UncreatableFileThrows) {
  QFile blocker(FDir.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  LogsFolder = FDir.path() + "/blocker/Logs/";
  EXPECT_THROW(TLog(QStringLiteral("Test")), EQIROError);
}

// Lines written at once from several threads come out whole.
TEST_F(LogFileTest, LinesFromManyThreadsStayWhole) {
  constexpr int Threads = 4, Lines = 500;
  {
    TLog log(QStringLiteral("Test"));
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
      workers.emplace_back([&log, t] {
        for (int i = 0; i < Lines; ++i) log.Add(QStringLiteral("w%1-%2 ").arg(t).arg(i).repeated(10));
      });
    for (auto& w : workers) w.join();
  }
  const QList<QByteArray> lines = ReadZippedFile(LogsFolder + "Test_2025_06_15_12_34_56.zip").split('\n');
  ASSERT_EQ(lines.size(), 1 + Threads * Lines + 1);  // header, lines, empty text after the last
  const QRegularExpression shape(R"(^12:34:56\.789  \d+  ((w\d+-\d+ )\2{9})\r$)");
  QSet<QByteArray> seen;
  for (int i = 1; i <= Threads * Lines; ++i) {
    auto m = shape.match(QString::fromUtf8(lines[i]));
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    seen.insert(m.captured(2).toUtf8());
  }
  EXPECT_EQ(seen.size(), Threads * Lines);
}

// Threads starting logs of one name in the same second all get files of their own.
TEST_F(LogFileTest, ThreadsStartingTogetherGetDistinctFiles) {
  constexpr int Threads = 8;
  std::vector<std::unique_ptr<TLog>> logs(Threads);
  std::latch start(Threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      logs[t] = std::make_unique<TLog>(QStringLiteral("Race"));
    });
  for (auto& w : workers) w.join();
  QSet<QString> names;
  for (auto& log : logs) names.insert(log->FileName());
  EXPECT_EQ(names.size(), Threads);
  EXPECT_EQ(Files().size(), Threads);
}

// Processes starting logs of one name in the same second get distinct names as well. The
// children are this test program again, running only the test below.
TEST_F(LogFileTest, ProcessesStartingTogetherGetDistinctNames) {
  constexpr int Children = 4;
  std::vector<std::unique_ptr<QProcess>> children;
  for (int i = 0; i < Children; ++i) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QIRO_LOG_CHILD_DIR", LogsFolder);
    env.insert("QIRO_LOG_CHILDREN", QString::number(Children));
    p->setProcessEnvironment(env);
    p->start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=LogChild.CreateLog"});
    children.push_back(std::move(p));
  }
  QSet<QString> names;
  for (auto& p : children) {
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
      if (line.startsWith("LOG=")) names.insert(QString::fromUtf8(line.mid(4)));
  }
  EXPECT_EQ(names.size(), Children);
}

// Logs may quote the user's data: the folder is the owner's alone, and so are the log, its
// archive and any report written there, even where a wider folder or file was left before.
TEST_F(LogFileTest, LogsAndReportsAreTheOwnersAlone) {
  const auto mode = [](const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
  };
  ASSERT_TRUE(QDir().mkpath(LogsFolder));
  ASSERT_EQ(::chmod(QFile::encodeName(LogsFolder).constData(), 0755), 0);
  QString zip;
  {
    TLog log(QStringLiteral("SQL"));
    EXPECT_EQ(mode(LogsFolder), 0700u);
    EXPECT_EQ(mode(log.FileName()), 0600u);
    zip = log.FileName().chopped(4) + QStringLiteral(".zip");
  }
  EXPECT_EQ(mode(zip), 0600u);

  // A report over an older, wider file of its name narrows it; a link at the name is not followed.
  const QString report = LogsFolder + QStringLiteral("Error_1.log");
  Touch(QStringLiteral("Error_1.log"));
  ASSERT_EQ(::chmod(QFile::encodeName(report).constData(), 0644), 0);
  EXPECT_TRUE(WritePrivateFile(report, "report"));
  EXPECT_EQ(mode(report), 0600u);
  const QString target = FDir.path() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QFile::link(target, LogsFolder + QStringLiteral("Error_2.log")));
  EXPECT_FALSE(WritePrivateFile(LogsFolder + QStringLiteral("Error_2.log"), "report"));
  EXPECT_FALSE(QFileInfo::exists(target));
}

// Without a session runtime folder the lock that orders log names across processes lies in the
// user's own logs folder, not under a fixed name in the shared temporary folder, where another
// user could take it first and stall every log. (A child process: the lock is opened once.)
TEST_F(LogFileTest, NameLockWithoutRuntimeFolderIsInTheUsersOwnFolder) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("XDG_RUNTIME_DIR");
  env.insert("QIRO_LOG_CHILD_DIR", LogsFolder);
  env.insert("QIRO_LOG_CHILDREN", "1");
  child.setProcessEnvironment(env);
  child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=LogChild.CreateLog"});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  const QString lock = LogsFolder + QStringLiteral(".QIROFileNameLockMutex-") + QString::number(::getuid());
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0) << lock.toStdString();
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(LogChild, CreateLog) {
  const QString dir = qEnvironmentVariable("QIRO_LOG_CHILD_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "runs only as a child of ProcessesStartingTogetherGetDistinctNames";
  LogsFolder = dir;
  SetNowSource([] { return EncodeDateTime(2025, 6, 15, 12, 34, 56); });
  TLog log(QStringLiteral("Proc"));
  std::printf("LOG=%s\n", log.FileName().toUtf8().constData());
  std::fflush(stdout);
  // Every child keeps its log open until all have made theirs, so the names are taken at once.
  const int children = qEnvironmentVariableIntValue("QIRO_LOG_CHILDREN");
  for (int waited = 0; waited < 20000; waited += 10) {
    if (QDir(dir).entryList({"Proc_*.log"}, QDir::Files).size() >= children) break;
    QThread::msleep(10);
  }
  SetNowSource(nullptr);
}

}  // namespace
