// TDatabase: backups through the services manager, the scheduled backup on a thread of its
// own, compaction by backup and restore, and the validation thread of the check.
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cmath>

#include "database/Database.h"
#include "database/NamedParams.h"
#include "database/Services.h"
#include "foundation/Logs.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "foundation/UsageStats.h"
#include "platform/ui/Frontend.h"

namespace {

QString ParamValue(const QStringList& Params, const QString& Name) {
  const QString prefix = Name + QLatin1Char('=');
  for (const QString& line : Params)
    if (line.startsWith(prefix, Qt::CaseInsensitive)) return line.mid(prefix.size());
  return QString();
}

QString UserOf(const QStringList& Params) { return ParamValue(Params, QStringLiteral("User_Name")); }
QString PasswordOf(const QStringList& Params) { return ParamValue(Params, QStringLiteral("Password")); }

// Waits for Flag to clear, pumping window events on the main thread.
void WaitFor(const std::atomic<bool>& Flag) {
  while (Flag) {
    if (IsMainThread()) Frontend().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The backup itself, with nothing of the connection but its name and login: safe on any thread.
int64_t BackupFile(const QString& Connection, const QStringList& Params, const QString& FileName, uint32_t Options,
                   bool* Cancelled) {
  BackupFailed = false;
  std::unique_ptr<TLog> log;
  if (DebugMode) {
    try {
      log = std::make_unique<TLog>(QStringLiteral("Backup"));
    } catch (const EQIROError&) {
    }
  }
  bool cancelled = false;
  bool ok = false;
  QStringList errors;
  try {
    ok = BackupDatabase(
        Connection, FileName, UserOf(Params), PasswordOf(Params), Options,
        [&](const QString& line) {
          if (log && !line.isEmpty()) log->Add(line);
          if (IsMainThread()) Frontend().ProcessMessages();
          if (StatusCancel()) {
            cancelled = true;
            return false;
          }
          return true;
        },
        &errors);
  } catch (const EQIROError& e) {
    errors << e.Message();
    ok = false;
  }
  if (Cancelled) *Cancelled = cancelled;
  if (!ok && !cancelled) {
    BackupFailed = true;
    if (log)
      for (const QString& e : errors) log->Add(QStringLiteral("Error: ") + e);
  }
  if (!ok) {
    // A partial file is no backup (a remote service writes on the server's side).
    if (ExtractServerName(Connection).isEmpty()) QFile::remove(FileName);
    return -1;
  }
  return GetFileSize(FileName);
}

// The attachments to the database other than this one; -1 when that cannot be told. A
// transaction of its own: the engine keeps one monitoring snapshot per transaction.
int OtherAttachments(TFbDatabase& DB) {
  try {
    TFbTransaction tr(&DB);
    tr.Params() << QStringLiteral("read") << QStringLiteral("concurrency");
    tr.StartTransaction();
    TFbSQL q(&DB, &tr);
    q.SetSQL(QStringLiteral(
        "select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID<>CURRENT_CONNECTION and MON$SYSTEM_FLAG=0"));
    q.ExecQuery();
    const int n = q.Eof() ? 0 : q.Field(0).AsInteger();
    q.Close();
    tr.Commit();
    return n;
  } catch (const EDatabaseError&) {
    return -1;
  }
}

// Minutes from 1 January 2020, as "BackupLast" stores them.
int64_t MinutesSince2020(TDateTime Value) {
  return static_cast<int64_t>(std::floor((Value - EncodeDateTime(2020, 1, 1)) * 1440.0 + 1e-6));
}

}  // namespace

bool TDatabase::CanUseBackupService() {
  return FBackupServiceEnabled || UserOf(DBParams()).compare(AdminUserName, Qt::CaseInsensitive) == 0;
}

TDatabase::TBackupSource TDatabase::BackupSource() {
  return {TDB::DatabaseName(), DBParams(), FReadPassword, FReadCryptoAlg};
}

int64_t TDatabase::BackupToFile(const QString& FileName, uint32_t Options) {
  return BackupFile(TDB::DatabaseName(), DBParams(), FileName, Options, nullptr);
}

void TDatabase::Backup() {
  if (!CanUseBackupService() || !Connected()) return;
  RunBackup(BackupSource(), false);
}

void TDatabase::RunBackup(const TBackupSource& Source, bool OwnConnection) {
  const TDateTime last = Now();
  {
    std::lock_guard<std::mutex> lock(FBackupMutex);
    FBackupLast = last;
    FBackupSize = -1;
  }
  const QString path = ExtractDBFileName(Source.Connection);
  const QString base = QFileInfo(path).completeBaseName();
  const QString folder = GetBackupFolder(path);
  const QString file = folder + base + QStringLiteral(".backup_") +
                       FormatDateTime(QStringLiteral("yyyyMMdd_hhmm"), last) + FileExt;
  bool cancelled = false;
  const int64_t size = BackupFile(Source.Connection, Source.Params, file, 0, &cancelled);
  const TBackupSettings settings = BackupSettings;
  const bool destination = settings.Destination >= 0;
  if (size >= 0 && !cancelled && destination) {
    {
      std::lock_guard<std::mutex> lock(FBackupMutex);
      FBackupSize = size;
    }
    if (settings.KeepCount > 0) {
      QStringList files;
      FindFiles(folder, base + QStringLiteral(".backup_*") + FileExt, files);  // name order = age order
      for (qsizetype i = 0; i + settings.KeepCount < files.size(); ++i) QFile::remove(files[i]);
    }
    GoogleAnalitics(QStringLiteral("Backup"), settings.DestinationName);
  }
  if (!destination || cancelled) QFile::remove(file);

  int64_t storedSize;
  {
    std::lock_guard<std::mutex> lock(FBackupMutex);
    storedSize = FBackupSize;
  }
  auto store = [&](TDB& db) {
    StoreParam(db, QStringLiteral("BackupLast"), QString::number(MinutesSince2020(last)));
    StoreParam(db, QStringLiteral("BackupSize"), QString::number(storedSize));
    StoreParam(db, QStringLiteral("BackupType"), QString::number(settings.Destination));
  };
  if (OwnConnection) {
    // The owner's connection belongs to the owner's thread: a connection of our own, with the
    // same login and cipher.
    TDB db;
    db.DBParams() = Source.Params;
    db.Open(Source.Connection);
    db.SetPassword(Source.Password, Source.CryptoAlg);
    store(db);
    db.Close();
  } else {
    store(*this);
  }
}

void TDatabase::CheckStartBackup(bool Force) {
  if (!CanUseBackupService() || !Connected() || FBackupThreadRun) return;
  const TDateTime last = BackupLast();
  if (!Force && (Now() - last) * 24.0 <= BackupSettings.IntervalHours) return;
  if (FBackupThread.joinable()) FBackupThread.join();  // a finished run
  FBackupThreadRun = true;
  const TBackupSource source = BackupSource();
  FBackupThread = std::thread([this, source] {
    try {
      RunBackup(source, true);
    } catch (...) {
      // A scheduled backup that fails leaves BackupFailed for the next open to check.
      BackupFailed = true;
    }
    FBackupThreadRun = false;
  });
}

void TDatabase::WaitBackupThread() {
  WaitFor(FBackupThreadRun);
  if (FBackupThread.joinable()) FBackupThread.join();
}

bool TDatabase::RunValidateThread(uint32_t Options) {
  FValidateThreadRun = true;
  FValidateCancel = false;
  std::thread worker([this, Options] {
    bool ok;
    try {
      ok = ValidateDatabase(Options);
    } catch (...) {
      ok = true;  // as a service that cannot run
    }
    FValidateResult = ok;
    FValidateThreadRun = false;
  });
  // The worker's progress record has no window: the Cancel of the main thread's window reaches
  // it through FValidateCancel.
  while (FValidateThreadRun) {
    if (IsMainThread()) {
      Frontend().ProcessMessages();
      if (StatusCancel()) FValidateCancel = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  return FValidateResult;
}

void TDatabase::Compress(uint32_t BackupOptions) {
  if (!CanUseBackupService()) return;
  const QString conn = TDB::DatabaseName();
  const QString server = ExtractServerName(conn);
  const QString path = ExtractDBFileName(conn);
  const QFileInfo fi(path);
  const QString base = fi.completeBaseName();
  QString backupFile = GetBackupFolder(path) + base + QStringLiteral(".backup_optimization") + FileExt;
  QString restored = GetBackupFolder(path) + base + QStringLiteral("_restored") + FileExt;

  if (server.isEmpty()) {
    // The backup and the restored copy lie beside the database, on its disk.
    if (!CheckFreeSpace(path, 2 * std::max<int64_t>(GetFileSize(path), 0))) return;
    // The file is replaced: a connection of someone else would go on writing to the old one.
    if (Connected()) {
      if (OtherAttachments(DB()) != 0) return;
    }
    // Names of files that are not there: "_restored" is also what an opened backup becomes, a
    // database in use, and an earlier backup may lie beside; only what this run makes goes.
    // (On a server the restore refuses a target that exists.)
    backupFile = GetNewFileName(backupFile);
    restored = GetNewFileName(restored);
  }
  const QString restoredConn = server.isEmpty() ? restored : server + QLatin1Char(':') + restored;

  const QStringList params = DBParams();
  if (Connected()) CloseDataBase();
  auto reconnect = [&] {
    if (!Connected()) OpenDataBase();
  };
  bool cancelled = false;
  BackupFile(conn, params, backupFile, BackupOptions, &cancelled);
  if (BackupFailed || cancelled) {
    reconnect();
    return;
  }
  // A failed restore removes what it made itself, and never touches a database it did not make.
  const bool ok = RestoreDatabase(backupFile, restoredConn, UserOf(params), PasswordOf(params), [](const QString&) {
    if (IsMainThread()) Frontend().ProcessMessages();
    return !StatusCancel();
  });
  if (ok) {
    const bool wasLocked = FLocked;
    FLocked = true;
    if (!server.isEmpty()) {
      DB().SetDatabaseName(restoredConn);
    } else {
      // Never a moment without a database: the old file goes aside first and comes back when
      // the copy cannot take its place.
      const QString aside = GetNewFileName(path + QStringLiteral(".old"));
      if (QFile::rename(path, aside)) {
        if (QFile::rename(restored, path))
          QFile::remove(aside);
        else
          QFile::rename(aside, path);
      }
      // The copy that could not take the database's place.
      QFile::remove(restored);
    }
    FLocked = wasLocked;
  }
  QFile::remove(backupFile);
  reconnect();
}
