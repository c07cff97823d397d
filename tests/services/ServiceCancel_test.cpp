// Cancel of the services that work on whole databases: the engine's service stops, what it
// made goes, and the progress window is serviced while the service runs.
#include <QFile>
#include <QFileInfo>

#include "database/Services.h"
#include "foundation/StatusFrm.h"
#include "services/ServicesFixture.h"

class ServiceCancelTest : public TServicesTest {
 protected:
  /// A backup of a fresh database.
  QString Backup() {
    const QString file = Template(QStringLiteral("source.qiro"));
    const QString backup = TempPath("source.fbk");
    EXPECT_TRUE(BackupDatabase(file, backup, AdminUserName, LocalAdminPassword));
    return backup;
  }
  /// Progress that counts the lines and asks to stop from the third on.
  static TServiceProgress StopAtThirdLine(int& Lines) {
    return [&Lines](const QString& line) { return line.isEmpty() || ++Lines < 3; };
  }
};

// A stopped backup ends early, its file shorter than a whole backup, and the database goes on.
TEST_F(ServiceCancelTest, StopEndsTheEnginesService) {
  const QString file = Template();
  const QString whole = TempPath("whole.fbk");
  int wholeLines = 0;
  ASSERT_TRUE(BackupDatabase(file, whole, AdminUserName, LocalAdminPassword, 0, [&](const QString& line) {
    if (!line.isEmpty()) ++wholeLines;
    return true;
  }));
  {
    const QString part = TempPath("part.fbk");
    const TServiceStop stop = AttachmentStop(file, AdminUserName, LocalAdminPassword);
    ASSERT_TRUE(stop);
    TFbService svc;
    svc.Attach(QString(), AdminUserName, LocalAdminPassword);
    svc.Start(BackupRequest(file, part, 0));
    int lines = 0;
    EXPECT_FALSE(RunService(svc, StopAtThirdLine(lines), nullptr, stop));
    EXPECT_LT(lines, wholeLines / 2);
    EXPECT_LT(QFileInfo(part).size(), QFileInfo(whole).size());
  }
  // The database itself is untouched and open to others.
  EXPECT_EQ(Value(file, "select count(*) from Categories"), 11);
}

// Opening a backup file: Cancel pressed while the restore runs ends it with False and no
// message, the partial target is gone, and the window was serviced while the service ran.
TEST_F(ServiceCancelTest, CancelDuringRestoreRemovesTheTarget) {
  const QString backup = Backup();
  auto db = std::make_unique<TDatabase>();
  const QString target = TempPath("opened.qiro");
  ShowStatus(QString(), 0, true);
  int pumped = 0;
  UI.OnProcessMessages = [&] {
    if (++pumped == 3) UI.PressCancel();
  };
  EXPECT_FALSE(db->RestoreFromFile(backup, target));
  UI.OnProcessMessages = nullptr;
  HideStatus();
  EXPECT_GE(pumped, 3);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 0);
  // Without Cancel the same restore completes.
  EXPECT_TRUE(db->RestoreFromFile(backup, target));
  EXPECT_EQ(Value(target, "select count(*) from Categories"), 11);
}

// Cancel pressed while a backup runs stops it: -1, no file, no failure to check later, and the
// database goes on working.
TEST_F(ServiceCancelTest, CancelDuringBackup) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  ShowStatus(QString(), 0, true);
  int pumped = 0;
  UI.OnProcessMessages = [&] {
    if (++pumped == 3) UI.PressCancel();
  };
  const QString target = TempPath("cancelled.fbk");
  EXPECT_EQ(db->BackupToFile(target, 0), -1);
  UI.OnProcessMessages = nullptr;
  HideStatus();
  EXPECT_GE(pumped, 3);
  EXPECT_FALSE(BackupFailed);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select count(*) from Categories")), 11);
}

// The check after a failed backup, cancelled in the window, finds nothing and asks nothing; the
// database is connected again.
TEST_F(ServiceCancelTest, CancelledCheckFindsNothing) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  ShowStatus(QString(), 0, true);
  UI.OnProcessMessages = [&] { UI.PressCancel(); };
  EXPECT_TRUE(db->CheckError());
  UI.OnProcessMessages = nullptr;
  HideStatus();
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 0);
  EXPECT_TRUE(db->Connected());
}
