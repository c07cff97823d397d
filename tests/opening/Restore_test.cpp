// Backup files: opening one restores it into a new "_restored" database.
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "database/Services.h"
#include "opening/OpeningFixture.h"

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

// A damaged backup: False, the service's message shown, and no partial database left.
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
  EXPECT_FALSE(db.Open(name));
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
