#pragma once
// The engine's services manager over the client API (isc_service_attach/start/query/detach):
// restore and backup of whole databases, validation, and the attach tests that tell whether a
// login may use the backup or security service. A connection string with a server part goes to
// that server's services manager; a local path to the embedded engine's.
//
//   TFbService svc;
//   svc.Attach(QString(), "SYSDBA", kLocalAdminPassword);       // local: embedded engine
//   svc.Start(RestoreRequest(backupFile, "/path/new.qiro", 100, 4096));
//   QString line;
//   while (svc.NextLine(line)) ...;                              // verbose output
//   bool ok = svc.Failed().isEmpty();
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <ibase.h>

class TFbService {
 public:
  TFbService() = default;
  ~TFbService() { Detach(); }
  TFbService(const TFbService&) = delete;
  TFbService& operator=(const TFbService&) = delete;

  /// Attaches to the services manager of ServerName (empty = the embedded engine). Throws
  /// EDatabaseError with the engine's message.
  void Attach(const QString& ServerName, const QString& UserName, const QString& Password);
  /// Detaches, ignoring errors; a running service is stopped by the engine.
  void Detach() noexcept;
  bool Attached() const { return FHandle != 0; }

  /// Starts a service with a request block (RestoreRequest, BackupRequest, ...). A service of
  /// the embedded engine runs inside this process: until Detach, standard input reads as empty,
  /// so that no question of the service waits for the terminal that started the program.
  void Start(const QByteArray& Request);
  /// The next line of the service's output; false when the output has ended. When the engine
  /// reports the service's failure (in the status of a query), the failure's message is kept in
  /// Failed() and the output ends.
  bool NextLine(QString& Line);

  enum class TPoll { Line, Idle, End };
  /// One query of the service: a line of output, Idle when none came within TimeoutSeconds
  /// (0: wait for one), End when the output has ended (see NextLine).
  TPoll Poll(QString& Line, int TimeoutSeconds);
  /// Whether the service still runs.
  bool Running();
  /// The user names that a started display-users service reports (isc_info_svc_get_users).
  QStringList ReadUsers();
  /// The engine's message when the service or a query failed; empty otherwise.
  const QString& Failed() const { return FFailed; }

  /// The name of the services manager of a server ("host:service_mgr", or "service_mgr").
  static QByteArray ServiceName(const QString& ServerName);

 private:
  isc_svc_handle FHandle = 0;
  QString FFailed;
  bool FEnded = false;
  bool FLocal = false;       // attached to the embedded engine
  bool FMutesStdin = false;  // holds standard input on /dev/null while the service runs
};

/// Restore options (the engine's isc_spb_res_* bits).
enum : uint32_t {
  resCreate = isc_spb_res_create,
  resReplace = isc_spb_res_replace,
  resUseAllSpace = isc_spb_res_use_all_space,
};
/// Backup options (isc_spb_bkp_* bits), e.g. isc_spb_bkp_ignore_checksums.
/// The request of a verbose restore of BackupFile into DatabasePath.
QByteArray RestoreRequest(const QString& BackupFile, const QString& DatabasePath, uint32_t Options,
                          int Buffers, int PageSize);
/// The request of a verbose backup of DatabasePath into BackupFile.
QByteArray BackupRequest(const QString& DatabasePath, const QString& BackupFile, uint32_t Options);
/// The request of a validation (isc_spb_rpr_* bits).
QByteArray RepairRequest(const QString& DatabasePath, uint32_t Options);
/// The request that lists the users of the security database.
QByteArray DisplayUsersRequest();

/// Validation options as the program counts them (the bits of a set of these ordinals):
/// 198 = check with full validation ignoring checksums, 20 = mend ignoring checksums.
enum TValidateOption {
  voLimboTransactions = 0,
  voCheckDB = 1,
  voIgnoreChecksum = 2,
  voKillShadows = 3,
  voMendDB = 4,
  voSweepDB = 5,
  voValidateDB = 6,
  voValidateFull = 7,
};
/// The engine's isc_spb_rpr_* bits of a set of TValidateOption bits.
uint32_t RepairOptions(uint32_t ValidateOptions);

/// Called with each output line, and with an empty line at least once a second while the
/// service prints nothing (so that a window stays live): false asks the service to stop (Cancel).
using TServiceProgress = std::function<bool(const QString& Line)>;
/// Makes the engine stop a running service.
using TServiceStop = std::function<void()>;

/// Runs a started service to its end, handing each output line to Progress. True when the
/// service finished without an error: no failure status, no line beginning "gbak: ERROR:" and
/// not stopped by Progress. When Progress says stop, Stop makes the engine end the service and
/// the rest of its output is read (Progress still called, its answer ignored); the result is
/// false. Error lines and the failure message are added to Errors (not those that the stop
/// itself brings).
bool RunService(TFbService& Service, const TServiceProgress& Progress, QStringList* Errors = nullptr,
                const TServiceStop& Stop = {});

/// A stop for a service that works on the database Connection (a backup, a validation, a
/// sweep): the engine has no request to stop a service, so the attachments the service makes
/// are ended instead (their work fails at once). Made before the service starts: the
/// attachments present then are never touched, nor remote ones. Errors are ignored.
TServiceStop AttachmentStop(const QString& Connection, const QString& UserName, const QString& Password);

/// Restores BackupFile into Target (a connection string) with the given login. The restore
/// creates the target and never replaces an existing database. Success needs the service to end
/// without an error and the target to be online (a restore that stopped early leaves it shut
/// down). After a failure or a stop by Progress, the target that the restore made is removed.
bool RestoreDatabase(const QString& BackupFile, const QString& Target, const QString& UserName,
                     const QString& Password, const TServiceProgress& Progress = {},
                     QStringList* Errors = nullptr);
/// Backs the database Source (a connection string) up into BackupFile (a path the engine that
/// runs the service can write). False on failure; BackupFile is then removed.
bool BackupDatabase(const QString& Source, const QString& BackupFile, const QString& UserName,
                    const QString& Password, uint32_t Options = 0, const TServiceProgress& Progress = {},
                    QStringList* Errors = nullptr);
/// Removes a database: a local file is deleted; a server database is dropped when it can be
/// attached with the login. Errors are ignored.
void RemoveDatabase(const QString& Target, const QString& UserName, const QString& Password);

// Users of a server's security database, through its security service (the administrator's
// login). Each throws EDatabaseError with the engine's message.
/// The names of the server's users.
QStringList GetServerUsers(const QString& ServerName, const QString& AdminName, const QString& AdminPassword);
/// Adds a user with a password.
void AddServerUser(const QString& ServerName, const QString& AdminName, const QString& AdminPassword,
                   const QString& UserName, const QString& Password);
/// Removes a user.
void DeleteServerUser(const QString& ServerName, const QString& AdminName, const QString& AdminPassword,
                      const QString& UserName);
