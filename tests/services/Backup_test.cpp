// Backups through the services manager, the scheduled backup and its named parameters,
// compaction, and the check after a failed backup.
#include <QDir>
#include <QFile>

#include "database/NamedParams.h"
#include "database/Services.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "services/ServicesFixture.h"

class BackupTest : public TServicesTest {
 protected:
  static QStringList Files(const QString& dir, const QString& mask) {
    return QDir(dir).entryList({mask}, QDir::Files, QDir::Name);
  }
};

// A backup file of the database, its size as the result; a file the engine cannot write is a
// failure: -1, BackupFailed, no file.
TEST_F(BackupTest, BackupToFile) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  const QString target = TempPath("copy.fbk");
  const int64_t size = db->BackupToFile(target, 0);
  EXPECT_GT(size, 0);
  EXPECT_EQ(size, GetFileSize(target));
  EXPECT_FALSE(BackupFailed);
  // The backup restores into a database that opens.
  ASSERT_TRUE(RestoreDatabase(target, TempPath("restored.qiro"), AdminUserName, LocalAdminPassword));
  EXPECT_EQ(Value(TempPath("restored.qiro"), "select count(*) from Categories"), 11);

  const QString bad = TempPath("no/such/folder/x.fbk");
  EXPECT_EQ(db->BackupToFile(bad, 0), -1);
  EXPECT_TRUE(BackupFailed);
  EXPECT_FALSE(QFile::exists(bad));
  EXPECT_TRUE(db->Connected());
}

// Cancel in the progress window stops the backup: -1, no file, and no failure to check later.
TEST_F(BackupTest, CancelledBackupIsNoFailure) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  ShowStatus(QString(), 0, true);
  UI.PressCancel();
  const QString target = TempPath("cancelled.fbk");
  EXPECT_EQ(db->BackupToFile(target, 0), -1);
  HideStatus();
  EXPECT_FALSE(BackupFailed);
  EXPECT_FALSE(QFile::exists(target));
}

// The scheduled backup: named after the time beside the database; without a destination the file
// is not kept, with one the oldest beyond the number to keep go; the named parameters record it.
TEST_F(BackupTest, ScheduledBackupKeepsAndRecords) {
  const QString file = Template();
  SetNowSource([] { return EncodeDateTime(2024, 3, 5, 14, 7); });
  auto db = OpenDatabase(file);
  db->Backup();
  EXPECT_TRUE(Files(TempDir(), "db.backup_*").isEmpty()) << "no destination: nothing kept";
  EXPECT_EQ(db->BackupSize(), -1);
  const int64_t minutes = (4 * 365 + 1 + 31 + 29 + 4) * 1440LL + 14 * 60 + 7;
  EXPECT_EQ(LoadParam(*db, "BackupLast"), QString::number(minutes));
  EXPECT_EQ(LoadParam(*db, "BackupSize"), "-1");
  EXPECT_EQ(LoadParam(*db, "BackupType"), "-1");

  for (const char* old : {"db.backup_20240101_1000.qiro", "db.backup_20240201_1000.qiro", "db.backup_20240301_1000.qiro"}) {
    QFile f(TempPath(old));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  BackupSettings.Destination = 2;
  BackupSettings.KeepCount = 2;
  db->Backup();
  EXPECT_EQ(Files(TempDir(), "db.backup_*"),
            (QStringList{"db.backup_20240301_1000.qiro", "db.backup_20240305_1407.qiro"}));
  EXPECT_EQ(db->BackupSize(), GetFileSize(TempPath("db.backup_20240305_1407.qiro")));
  EXPECT_EQ(LoadParam(*db, "BackupSize"), QString::number(db->BackupSize()));
  EXPECT_EQ(LoadParam(*db, "BackupType"), "2");
  db->Close();

  // Reopening reads them back.
  auto again = OpenDatabase(file);
  EXPECT_EQ(again->BackupLast(), EncodeDateTime(2024, 3, 5, 14, 7));
  EXPECT_GT(again->BackupSize(), 0);
}

// The backup thread runs only when due (or forced), stores through a connection of its own and
// leaves the owner's connection usable; closing waits for it.
TEST_F(BackupTest, BackupThread) {
  const QString file = Template();
  BackupSettings.Destination = 0;
  BackupSettings.IntervalHours = 24;
  TDateTime now = EncodeDateTime(2024, 6, 1, 12, 0);
  SetNowSource([&] { return now; });
  auto db = OpenDatabase(file);
  db->CheckStartBackup(true);
  db->WaitBackupThread();
  EXPECT_FALSE(db->BackupThreadRun());
  EXPECT_EQ(db->BackupLast(), now);
  EXPECT_EQ(Files(TempDir(), "db.backup_*"), QStringList{"db.backup_20240601_1200.qiro"});
  EXPECT_EQ(LoadParam(*db, "BackupType"), "0");

  now = now + 0.5;  // 12 hours: not due
  db->CheckStartBackup(false);
  db->WaitBackupThread();
  EXPECT_EQ(Files(TempDir(), "db.backup_*").size(), 1);
  now = now + 1.0;
  db->CheckStartBackup(false);
  db->Close();  // waits for the run
  EXPECT_EQ(Files(TempDir(), "db.backup_*").size(), 2);
}

// Compaction replaces the file by a rebuilt copy with the same contents; while another connection
// uses the database nothing is done.
TEST_F(BackupTest, CompressRebuildsTheFile) {
  const QString file = Template();
  Exec(file,
       "insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess,idEditor,Name) "
       "values(1,1,-1,-1,1,'GONE-MARKER-0123456789');"
       "update NoteTrees set Name='kept' where idNoteTree=1;");
  auto readFile = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  ASSERT_TRUE(readFile().contains("GONE-MARKER-0123456789"));
  auto db = OpenDatabase(file);
  {
    auto other = OpenTestDB(file);
    db->Compress(0);
    EXPECT_TRUE(readFile().contains("GONE-MARKER-0123456789")) << "another connection: left alone";
    other->Close();
  }
  const int32_t id = db->idDB();
  db->Compress(0);
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->ReadFieldAsString("select Name from NoteTrees"), "kept");
  EXPECT_EQ(db->ReadFieldAsInteger("select ID from DBParams"), id);
  db->Close();
  EXPECT_FALSE(readFile().contains("GONE-MARKER-0123456789"));
  EXPECT_EQ(Files(TempDir(), "*").size(), 1) << Files(TempDir(), "*").join(',').toStdString();
}

// Compaction works in files of names that are free and removes only those: a database beside it
// named as an opened backup becomes ("_restored"), an earlier backup and a file named as the
// old database's aside all stay as they were.
TEST_F(BackupTest, CompressLeavesFilesBesideAlone) {
  const QString file = Template();
  Exec(file,
       "insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess,idEditor,Name) "
       "values(1,1,-1,-1,1,'GONE-MARKER-0123456789');"
       "update NoteTrees set Name='kept' where idNoteTree=1;");
  const QString opened = Template(QStringLiteral("db_restored.qiro"));
  Exec(opened, "insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess,idEditor,Name) "
               "values(1,1,-1,-1,1,'work in the opened backup')");
  const QString backup = TempPath("db.backup_optimization.qiro"), aside = TempPath("db.qiro.old");
  for (const QString& name : {backup, aside}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
  }
  auto db = OpenDatabase(file);
  db->Compress(0);
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->ReadFieldAsString("select Name from NoteTrees"), "kept");
  db->Close();
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("GONE-MARKER-0123456789")) << "the database was rebuilt";
  }
  EXPECT_EQ(Value(opened, "select count(*) from NoteTrees where Name='work in the opened backup'"), 1);
  for (const QString& name : {backup, aside}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(f.readAll(), "kept");
  }
  EXPECT_EQ(Files(TempDir(), "*"),
            (QStringList{"db.backup_optimization.qiro", "db.qiro", "db.qiro.old", "db_restored.qiro"}));
}

// The check of a sound database passes without a question and reconnects.
TEST_F(BackupTest, CheckErrorOnASoundDatabase) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  UI.ClearCalls();
  EXPECT_TRUE(db->CheckError());
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 0);
  bool shown = false;
  for (const TFrontendCall& c : UI.Calls()) shown |= c.Text == GetLangStr(2617);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(UI.StatusShown());
}
