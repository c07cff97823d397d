// Backup files: opening one restores it into a new "_restored" database.
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "database/Services.h"
#include "opening/OpeningFixture.h"

// Standard input as a terminal leaves it: open, with nothing typed. Whatever reads it waits; after
// a minute the watchdog ends the input so that the test cannot hang, and says so.
class TWaitingStdin {
 public:
  TWaitingStdin() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    FSaved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    FWriteEnd = fds[1];
    FWatchdog = std::thread([this] {
      std::unique_lock<std::mutex> lock(FMutex);
      if (!FWake.wait_for(lock, std::chrono::seconds(60), [this] { return FDone; })) FFired = true;
      ::close(FWriteEnd);
    });
  }
  ~TWaitingStdin() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FDone = true;
    }
    FWake.notify_all();
    if (FWatchdog.joinable()) FWatchdog.join();
    if (FSaved >= 0) {
      ::dup2(FSaved, STDIN_FILENO);
      ::close(FSaved);
    }
    clearerr(stdin);
  }
  bool Ready() const { return FWriteEnd >= 0; }
  /// Something waited on the input until the watchdog ended it.
  bool Waited() const { return FFired; }

 private:
  int FSaved = -1, FWriteEnd = -1;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FDone = false;
  std::atomic<bool> FFired{false};
  std::thread FWatchdog;
};

class RestoreTest : public TOpeningTest {
 protected:
  // A backup of a template database made through the services manager, named as the program
  // names its backups.
  QString MakeBackup(const QString& name = QStringLiteral("db.backup_20250102_0304.qiro")) {
    const QString source = Template(QStringLiteral("source.qiro"));
    Exec(source, "update DBParams set DBVersions='marker'");
    const QString backup = TempPath(name);
    QStringList errors;
    EXPECT_TRUE(BackupDatabase(source, backup, AdminUserName, LocalAdminPassword, 0, {}, &errors))
        << errors.join('\n').toStdString();
    return backup;
  }
};

// The backup opens as "<name>_restored.qiro"; a second open of it gets a name of its own.
TEST_F(RestoreTest, BackupOpensAsRestoredCopy) {
  const QString backup = MakeBackup();
  QString name = backup;
  TDatabase db;
  ASSERT_TRUE(db.Open(name));
  EXPECT_EQ(name, TempPath("db_restored.qiro"));
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.DatabaseName(), name);
  EXPECT_EQ(db.ReadFieldAsString("select DBVersions from DBParams"), "marker, " + ProgramVersion);
  EXPECT_EQ(UI.Count(TFrontendCall::StatusShow), 1);
  bool shown = false;
  for (const TFrontendCall& c : UI.Calls()) shown |= c.Text == GetLangStr(3324);
  EXPECT_TRUE(shown) << "the progress text of the restore";
  EXPECT_FALSE(UI.StatusShown());
  db.Close();

  QString second = backup;
  TDatabase db2;
  ASSERT_TRUE(db2.Open(second));
  EXPECT_EQ(second, TempPath("db_restored-1.qiro"));
  EXPECT_TRUE(QFileInfo::exists(name)) << "the first copy stays";
  EXPECT_FALSE(UI.AnyUnanswered());
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 0);
}

// ".backup_optimization" names a backup too.
TEST_F(RestoreTest, OptimizationBackupName) {
  QString name = MakeBackup("db.backup_optimization.qiro");
  TDatabase db;
  ASSERT_TRUE(db.Open(name));
  EXPECT_EQ(name, TempPath("db_restored.qiro"));
}

// A restore never overwrites: an existing target stays as it was.
TEST_F(RestoreTest, ExistingTargetIsNeverReplaced) {
  const QString backup = MakeBackup();
  const QString target = Template("target.qiro");
  const QByteArray before = Bytes(target);
  QStringList errors;
  EXPECT_FALSE(RestoreDatabase(backup, target, AdminUserName, LocalAdminPassword, {}, &errors));
  EXPECT_FALSE(errors.isEmpty());
  EXPECT_EQ(Bytes(target), before);
}

// A damaged backup: False, the service's message shown, and no partial database left. The
// engine's question for the rest of the file does not wait for the terminal.
TEST_F(RestoreTest, DamagedBackupLeavesNothing) {
  const QString good = MakeBackup();
  const QString backup = TempPath("bad.backup_20250101_0000.qiro");
  {
    QByteArray data = Bytes(good);
    data.truncate(data.size() / 2);
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  QString name = backup;
  TDatabase db;
  {
    TWaitingStdin terminal;
    ASSERT_TRUE(terminal.Ready());
    EXPECT_FALSE(db.Open(name));
    EXPECT_FALSE(terminal.Waited()) << "the restore waited for an answer on standard input";
  }
  EXPECT_EQ(name, backup) << "the caller's name is kept on failure";
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(QFileInfo::exists(TempPath("bad_restored.qiro")));
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 1);
  EXPECT_FALSE(UI.StatusShown());
}

// Cancel in the progress window stops the restore: False, no message, nothing left, also not
// a moment later.
TEST_F(RestoreTest, CancelStopsTheRestore) {
  const QString backup = MakeBackup();
  UI.OnCall = [&](const TFrontendCall& c) {
    if (c.Kind == TFrontendCall::StatusShow) UI.PressCancel();
  };
  QString name = backup;
  TDatabase db;
  EXPECT_FALSE(db.Open(name));
  EXPECT_FALSE(QFileInfo::exists(TempPath("db_restored.qiro")));
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 0);
  QThread::sleep(2);
  EXPECT_FALSE(QFileInfo::exists(TempPath("db_restored.qiro"))) << "the stopped restore does not finish later";
}
