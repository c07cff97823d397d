#include "database/Services.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "database/Data.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbSQL.h"
#include "platform/text/CodePage.h"

namespace {

void AddString1(QByteArray& spb, char tag, const QByteArray& value) {
  const int n = std::min<int>(static_cast<int>(value.size()), 255);
  spb.append(tag);
  spb.append(static_cast<char>(n));
  spb.append(value.constData(), n);
}

void AddString2(QByteArray& spb, char tag, const QByteArray& value) {
  const int n = std::min<int>(static_cast<int>(value.size()), 65535);
  spb.append(tag);
  spb.append(static_cast<char>(n & 0xFF));
  spb.append(static_cast<char>((n >> 8) & 0xFF));
  spb.append(value.constData(), n);
}

void AddInt(QByteArray& spb, char tag, uint32_t value) {
  spb.append(tag);
  for (int i = 0; i < 4; ++i) spb.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int ReadInt16(const char* p) {
  return static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
}

// The engine reads file names in the file system's encoding.
QByteArray FileBytes(const QString& path) { return QFile::encodeName(path); }

// The embedded engine runs gbak inside this process, and gbak asks on the process's standard
// input for the next volume when a backup file ends early (a truncated backup) or a volume
// cannot be written. Started from a terminal, the program would wait there for an answer nobody
// expects. While an embedded service runs, standard input is /dev/null: the question finds no
// answer and the service ends with its error at once. Counted, since a backup thread and the
// main thread may each run a service.
std::mutex g_stdinMutex;
int g_stdinUsers = 0;
bool g_stdinMuted = false;
int g_savedStdin = -1;  // the caller's stdin while muted; -1 when it had none

void MuteStdin() {
  std::lock_guard<std::mutex> lock(g_stdinMutex);
  if (g_stdinUsers++ > 0) return;
  g_savedStdin = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  const int null = ::open("/dev/null", O_RDONLY);  // takes descriptor 0 itself when it was free
  if (null < 0) {
    if (g_savedStdin >= 0) ::close(g_savedStdin);
    g_savedStdin = -1;
    return;
  }
  if (null != STDIN_FILENO) {
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  g_stdinMuted = true;
}

void UnmuteStdin() {
  std::lock_guard<std::mutex> lock(g_stdinMutex);
  if (--g_stdinUsers > 0 || !g_stdinMuted) return;
  if (g_savedStdin >= 0) {
    ::dup2(g_savedStdin, STDIN_FILENO);
    ::close(g_savedStdin);
  } else {
    ::close(STDIN_FILENO);
  }
  g_savedStdin = -1;
  g_stdinMuted = false;
  clearerr(stdin);  // the end of /dev/null must not stick to the stream
}

}  // namespace

QByteArray TFbService::ServiceName(const QString& ServerName) {
  if (ServerName.isEmpty()) return QByteArrayLiteral("service_mgr");
  return ServerName.toLatin1() + QByteArrayLiteral(":service_mgr");
}

void TFbService::Attach(const QString& ServerName, const QString& UserName, const QString& Password) {
  Detach();
  const bool local = ServerName.isEmpty();
  if (local) fb::PrepareEmbeddedEnvironment();
  QByteArray spb;
  spb.append(char(isc_spb_version));
  spb.append(char(isc_spb_current_version));
  AddString1(spb, isc_spb_user_name, StringToAnsi(UserName));
  if (!Password.isEmpty()) AddString1(spb, isc_spb_password, StringToAnsi(Password));
  if (local) AddString1(spb, isc_spb_config, QByteArrayLiteral("Providers=Engine12"));
  const QByteArray name = ServiceName(ServerName);
  ISC_STATUS_ARRAY status;
  isc_svc_handle h = 0;
  isc_service_attach(status, static_cast<unsigned short>(name.size()), name.constData(), &h,
                     static_cast<unsigned short>(spb.size()), spb.constData());
  fb::Check(status);
  FHandle = h;
  FLocal = local;
  FFailed.clear();
  FEnded = false;
}

void TFbService::Detach() noexcept {
  if (!FHandle) return;
  ISC_STATUS_ARRAY status;
  isc_service_detach(status, &FHandle);
  FHandle = 0;
  if (FMutesStdin) UnmuteStdin();
  FMutesStdin = false;
}

void TFbService::Start(const QByteArray& Request) {
  if (!FHandle) fb::Fail(QStringLiteral("The services manager is not attached"));
  FFailed.clear();
  FEnded = false;
  if (FLocal && !FMutesStdin) {
    MuteStdin();
    FMutesStdin = true;
  }
  ISC_STATUS_ARRAY status;
  isc_service_start(status, &FHandle, nullptr, static_cast<unsigned short>(Request.size()), Request.constData());
  fb::Check(status);
}

bool TFbService::NextLine(QString& Line) {
  for (;;) {
    switch (Poll(Line, 0)) {
      case TPoll::Line: return true;
      case TPoll::End: return false;
      case TPoll::Idle: break;
    }
  }
}

TFbService::TPoll TFbService::Poll(QString& Line, int TimeoutSeconds) {
  Line.clear();
  if (FEnded || !FHandle) return TPoll::End;
  QByteArray send;
  if (TimeoutSeconds > 0) AddInt(send, isc_info_svc_timeout, static_cast<uint32_t>(TimeoutSeconds));
  const char request[] = {isc_info_svc_line};
  char buffer[16384];
  ISC_STATUS_ARRAY status;
  isc_service_query(status, &FHandle, nullptr, static_cast<unsigned short>(send.size()), send.constData(),
                    sizeof request, request, sizeof buffer, buffer);
  if (status[0] == 1 && status[1] != 0) {
    // The engine ends a failed service with its error in the status of the last query.
    FFailed = fb::StatusMessage(status);
    FEnded = true;
    return TPoll::End;
  }
  const char* p = buffer;
  const char* end = buffer + sizeof buffer;
  bool notReady = false;
  while (p < end && *p != isc_info_end) {
    const char tag = *p++;
    if (tag == isc_info_svc_line) {
      if (end - p < 2) break;
      const int n = std::min<int>(ReadInt16(p), static_cast<int>(end - p - 2));
      p += 2;
      if (n > 0) Line = QString::fromLocal8Bit(p, n);
      p += n;
    } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready || tag == isc_info_truncated) {
      notReady = true;
    } else {
      break;  // an item we did not ask for
    }
  }
  if (!Line.isEmpty()) return TPoll::Line;
  if (notReady) return TPoll::Idle;
  FEnded = true;
  return TPoll::End;
}

bool TFbService::Running() {
  if (!FHandle) return false;
  const char request[] = {isc_info_svc_running};
  char buffer[64];
  ISC_STATUS_ARRAY status;
  isc_service_query(status, &FHandle, nullptr, 0, nullptr, sizeof request, request, sizeof buffer, buffer);
  if (status[0] == 1 && status[1] != 0) return false;
  if (buffer[0] != isc_info_svc_running) return false;
  return isc_vax_integer(buffer + 1, 4) != 0;
}

QStringList TFbService::ReadUsers() {
  QStringList users;
  if (!FHandle) return users;
  const char request[] = {isc_info_svc_get_users};
  std::vector<char> buffer(65536);
  ISC_STATUS_ARRAY status;
  isc_service_query(status, &FHandle, nullptr, 0, nullptr, sizeof request, request,
                    static_cast<unsigned short>(buffer.size() - 1), buffer.data());
  fb::Check(status);
  const char* p = buffer.data();
  const char* end = buffer.data() + buffer.size();
  if (*p++ != isc_info_svc_get_users || end - p < 2) return users;
  const int total = ReadInt16(p);
  p += 2;
  end = std::min(end, p + total);
  while (p < end) {
    const char tag = *p++;
    switch (tag) {
      case isc_spb_sec_username:
      case isc_spb_sec_firstname:
      case isc_spb_sec_middlename:
      case isc_spb_sec_lastname:
      case isc_spb_sec_groupname: {
        if (end - p < 2) return users;
        const int n = ReadInt16(p);
        p += 2;
        if (n > end - p) return users;
        if (tag == isc_spb_sec_username) users << QString::fromUtf8(p, n);
        p += n;
        break;
      }
      case isc_spb_sec_userid:
      case isc_spb_sec_groupid:
      case isc_spb_sec_admin:
        p += 4;
        break;
      default:
        return users;  // an item we cannot size
    }
  }
  return users;
}

QByteArray RestoreRequest(const QString& BackupFile, const QString& DatabasePath, uint32_t Options,
                          int Buffers, int PageSize) {
  QByteArray spb;
  spb.append(char(isc_action_svc_restore));
  AddString2(spb, isc_spb_bkp_file, FileBytes(BackupFile));
  AddString2(spb, isc_spb_dbname, FileBytes(DatabasePath));
  AddInt(spb, isc_spb_options, Options);
  if (Buffers > 0) AddInt(spb, isc_spb_res_buffers, static_cast<uint32_t>(Buffers));
  if (PageSize > 0) AddInt(spb, isc_spb_res_page_size, static_cast<uint32_t>(PageSize));
  spb.append(char(isc_spb_verbose));
  return spb;
}

QByteArray BackupRequest(const QString& DatabasePath, const QString& BackupFile, uint32_t Options) {
  QByteArray spb;
  spb.append(char(isc_action_svc_backup));
  AddString2(spb, isc_spb_dbname, FileBytes(DatabasePath));
  AddString2(spb, isc_spb_bkp_file, FileBytes(BackupFile));
  AddInt(spb, isc_spb_options, Options);
  spb.append(char(isc_spb_verbose));
  return spb;
}

QByteArray RepairRequest(const QString& DatabasePath, uint32_t Options) {
  QByteArray spb;
  spb.append(char(isc_action_svc_repair));
  AddString2(spb, isc_spb_dbname, FileBytes(DatabasePath));
  AddInt(spb, isc_spb_options, Options);
  return spb;
}

QByteArray DisplayUsersRequest() {
  QByteArray spb;
  spb.append(char(isc_action_svc_display_user));
  return spb;
}

uint32_t RepairOptions(uint32_t v) {
  uint32_t r = 0;
  auto has = [v](TValidateOption o) { return (v >> o) & 1U; };
  if (has(voLimboTransactions)) r |= isc_spb_rpr_list_limbo_trans;
  if (has(voCheckDB)) r |= isc_spb_rpr_check_db;
  if (has(voIgnoreChecksum)) r |= isc_spb_rpr_ignore_checksum;
  if (has(voKillShadows)) r |= isc_spb_rpr_kill_shadows;
  if (has(voMendDB)) r |= isc_spb_rpr_mend_db;
  if (has(voSweepDB)) r |= isc_spb_rpr_sweep_db;
  if (has(voValidateDB)) r |= isc_spb_rpr_validate_db;
  if (has(voValidateFull)) r |= isc_spb_rpr_full;
  return r;
}

bool RunService(TFbService& Service, const TServiceProgress& Progress, QStringList* Errors, const TServiceStop& Stop) {
  bool ok = true, stopped = false;
  QString line;
  for (;;) {
    const TFbService::TPoll poll = Service.Poll(line, Progress ? 1 : 0);
    if (poll == TFbService::TPoll::End) break;
    if (poll == TFbService::TPoll::Line && line.startsWith(QLatin1String("gbak: ERROR:"))) {
      ok = false;
      if (Errors && !stopped) Errors->append(line);
    }
    // After a stop Progress is still called, its answer ignored: the window stays live while
    // the service ends. Its end is awaited either way: without a stop it would go on and
    // finish its file after the caller has cleaned up.
    if (Progress && !Progress(line) && !stopped) {
      stopped = true;
      if (Stop) Stop();
    }
  }
  if (stopped) return false;
  if (!Service.Failed().isEmpty()) {
    if (Errors) Errors->append(Service.Failed());
    return false;
  }
  return ok;
}

namespace {
TFbDatabase* OpenMonitor(TFbDatabase& DB, const QString& Connection, const QString& UserName, const QString& Password) {
  DB.SetDatabaseName(Connection);
  DB.Params() << QStringLiteral("user_name=") + UserName << QStringLiteral("password=") + Password;
  DB.Open();
  return &DB;
}
}  // namespace

TServiceStop AttachmentStop(const QString& Connection, const QString& UserName, const QString& Password) {
  QStringList present;
  try {
    TFbDatabase db;
    OpenMonitor(db, Connection, UserName, Password);
    TFbTransaction tr(&db);
    tr.Params() << QStringLiteral("read") << QStringLiteral("concurrency");
    tr.StartTransaction();
    TFbSQL q(&db, &tr);
    q.SetSQL(QStringLiteral("select MON$ATTACHMENT_ID from MON$ATTACHMENTS"));
    q.ExecQuery();
    while (!q.Eof()) {
      present << QString::number(q.Field(0).AsInt64());
      q.Next();
    }
    q.Close();
    tr.Commit();
    db.Close();
  } catch (const EDatabaseError&) {
    // Without the list nothing can be told apart: the stop does nothing.
    return {};
  }
  return [Connection, UserName, Password, present] {
    try {
      TFbDatabase db;
      OpenMonitor(db, Connection, UserName, Password);
      TFbTransaction tr(&db);
      tr.StartTransaction();
      TFbSQL q(&db, &tr);
      QString sql = QStringLiteral(
          "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID<>CURRENT_CONNECTION and MON$SYSTEM_FLAG=0 "
          "and MON$REMOTE_PROTOCOL is null");
      if (!present.isEmpty()) sql += QStringLiteral(" and MON$ATTACHMENT_ID not in (%1)").arg(present.join(QLatin1Char(',')));
      q.SetSQL(sql);
      q.ExecQuery();
      tr.Commit();
      db.Close();
    } catch (const EDatabaseError&) {
      // A service that holds the database alone, or one that has just ended.
    }
  };
}

namespace {

// Whether a database of that connection string can be attached (it exists).
bool DatabaseExists(const QString& Target, const QString& UserName, const QString& Password) {
  if (ExtractServerName(Target).isEmpty()) return QFileInfo::exists(Target);
  TFbDatabase db;
  db.SetDatabaseName(Target);
  db.Params() << QStringLiteral("user_name=") + UserName << QStringLiteral("password=") + Password;
  try {
    db.Open();
    db.ForceClose();
    return true;
  } catch (const EDatabaseError&) {
    return false;
  }
}

// Whether the database can be attached and is online. A restore keeps its database shut down
// until the very end, so this tells a complete restore from one that stopped early without
// saying so (a truncated backup file ends the embedded service without an error status).
bool DatabaseIsOnline(const QString& Target, const QString& UserName, const QString& Password) {
  TFbDatabase db;
  db.SetDatabaseName(Target);
  db.Params() << QStringLiteral("user_name=") + UserName << QStringLiteral("password=") + Password;
  try {
    db.Open();
    int64_t mode = -1;
    {
      TFbTransaction tr(&db);
      tr.Params() << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
      tr.StartTransaction();
      TFbSQL q(&db, &tr);
      q.SetSQL(QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
      q.ExecQuery();
      if (!q.Eof()) mode = q.Field(0).AsInt64();
      q.Close();
      tr.Commit();
    }
    db.Close();
    return mode == 0;
  } catch (const EDatabaseError&) {
    db.ForceClose();
    return false;
  }
}

}  // namespace

void RemoveDatabase(const QString& Target, const QString& UserName, const QString& Password) {
  if (ExtractServerName(Target).isEmpty()) {
    QFile::remove(Target);
    return;
  }
  TFbDatabase db;
  db.SetDatabaseName(Target);
  db.Params() << QStringLiteral("user_name=") + UserName << QStringLiteral("password=") + Password;
  try {
    db.Open();
  } catch (const EDatabaseError&) {
    return;
  }
  ISC_STATUS_ARRAY status;
  isc_drop_database(status, db.Handle());
  if (status[0] == 1 && status[1] != 0) db.ForceClose();
  else *db.Handle() = 0;  // dropping detached
}

bool RestoreDatabase(const QString& BackupFile, const QString& Target, const QString& UserName,
                     const QString& Password, const TServiceProgress& Progress, QStringList* Errors) {
  // A restore never overwrites: the target must not exist, and the engine is told to create.
  if (DatabaseExists(Target, UserName, Password)) {
    if (Errors) Errors->append(QStringLiteral("The database \"%1\" already exists").arg(Target));
    return false;
  }
  bool ok = false, started = false;
  QStringList errors;
  try {
    TFbService svc;
    svc.Attach(ExtractServerName(Target), UserName, Password);
    svc.Start(RestoreRequest(BackupFile, ExtractDBFileName(Target), resCreate | resUseAllSpace, 100, 4096));
    started = true;
    // No stop: the target stays shut to every attachment but the restore's own until the end,
    // so the restore runs on after a Cancel, with the window live, and its target goes then.
    ok = RunService(svc, Progress, &errors);
    svc.Detach();
    // The engine may still be bringing the new database online when the service reports its
    // end (seen on a loaded machine): give it a moment before calling the restore incomplete.
    bool online = false;
    for (int attempt = 0; ok && !online && attempt < 50; ++attempt) {
      if (attempt > 0) QThread::msleep(100);
      online = DatabaseIsOnline(Target, UserName, Password);
    }
    if (ok && !online) {
      ok = false;
      errors.append(QStringLiteral("The restore of \"%1\" did not complete").arg(BackupFile));
    }
  } catch (const EDatabaseError& e) {
    errors.append(e.Message());
    ok = false;
  }
  // Only what this restore made goes: a database that appeared under that name since the check
  // above (the engine then refuses to create it) belongs to someone else.
  if (!ok && started && !errors.join(QLatin1Char('\n')).contains(QLatin1String("already exists")))
    RemoveDatabase(Target, UserName, Password);
  if (Errors) Errors->append(errors);
  return ok;
}

bool BackupDatabase(const QString& Source, const QString& BackupFile, const QString& UserName,
                    const QString& Password, uint32_t Options, const TServiceProgress& Progress,
                    QStringList* Errors) {
  bool ok = false;
  try {
    const TServiceStop stop = Progress ? AttachmentStop(Source, UserName, Password) : TServiceStop();
    TFbService svc;
    svc.Attach(ExtractServerName(Source), UserName, Password);
    svc.Start(BackupRequest(ExtractDBFileName(Source), BackupFile, Options));
    ok = RunService(svc, Progress, Errors, stop);
    svc.Detach();
  } catch (const EDatabaseError& e) {
    if (Errors) Errors->append(e.Message());
    ok = false;
  }
  if (!ok && ExtractServerName(Source).isEmpty()) QFile::remove(BackupFile);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Users of the security database

QStringList GetServerUsers(const QString& ServerName, const QString& AdminName, const QString& AdminPassword) {
  TFbService svc;
  svc.Attach(ServerName, AdminName, AdminPassword);
  svc.Start(DisplayUsersRequest());
  return svc.ReadUsers();
}

void AddServerUser(const QString& ServerName, const QString& AdminName, const QString& AdminPassword,
                   const QString& UserName, const QString& Password) {
  QByteArray spb;
  spb.append(char(isc_action_svc_add_user));
  AddString2(spb, isc_spb_sec_username, UserName.toUtf8());
  AddString2(spb, isc_spb_sec_password, Password.toUtf8());
  TFbService svc;
  svc.Attach(ServerName, AdminName, AdminPassword);
  svc.Start(spb);
  // The outcome comes with the status of the next query.
  QString line;
  while (svc.NextLine(line)) {
  }
  if (!svc.Failed().isEmpty()) fb::Fail(svc.Failed());
}

void DeleteServerUser(const QString& ServerName, const QString& AdminName, const QString& AdminPassword,
                      const QString& UserName) {
  QByteArray spb;
  spb.append(char(isc_action_svc_delete_user));
  AddString2(spb, isc_spb_sec_username, UserName.toUtf8());
  TFbService svc;
  svc.Attach(ServerName, AdminName, AdminPassword);
  svc.Start(spb);
  QString line;
  while (svc.NextLine(line)) {
  }
  if (!svc.Failed().isEmpty()) fb::Fail(svc.Failed());
}
