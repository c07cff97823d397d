#pragma once
// TDatabase: a TDB that opens a database with a login and a data password, creates new ones,
// checks the schema version and learns the rights of the connected user.
//
//   TDatabase db;
//   QString file = path;                // a backup file is restored and replaced by the copy
//   if (!db.Open(file)) return;         // the user has been told why (main thread)
//   ... db.Rights() ...
//
// Every refusal closes the database and returns false; an error in a later step closes it and
// propagates. Messages go through DBMessage: a box on the main thread, an exception elsewhere.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "database/Data.h"
#include "database/Events.h"
#include "platform/DateTime.h"

/// The password of the built-in administrator "SYSDBA" with which every local database file is
/// opened and created. The embedded engine does not check it; it is shared with every local
/// file the program has made.
inline const QString LocalAdminPassword = QStringLiteral("m");
inline const QString AdminUserName = QStringLiteral("SYSDBA");
/// The schema version this program works with (major * 16 + minor: 12.0).
constexpr uint16_t CurrentDBVersion = 192;

/// Set when a backup reported an error; read and cleared by TDatabase::Open. Backups may run on
/// a thread of their own, hence atomic.
extern std::atomic<bool> BackupFailed;

/// Where scheduled backups go. The PIM application configures them; nothing in this program
/// does, so no scheduled backup runs here unless a caller sets these.
struct TBackupSettings {
  int Destination = -1;     ///< index of the configured destination (stored as "BackupType"); < 0 none
  QString DestinationName;  ///< for the usage statistics
  int KeepCount = 0;        ///< backups kept in the backup folder; <= 0 keeps all
  int IntervalHours = 0;    ///< hours between scheduled backups
};
extern TBackupSettings BackupSettings;

/// An engine-event callback: a plain procedure, or a bound one identified by an owner.
using TEventAlertProc = void (*)(const QString& EventName);
using TEventAlertMethod = std::function<void(const QString& EventName)>;

/// Shows Text in a message box whose caption is language text CaptionId (the buttons and icon
/// follow the caption unless Flags >= 0 gives them) and returns the button pressed, on the main
/// thread; raises EQIROError with Text on any other thread.
int DBMessage(const QString& Text, int CaptionId = 80, int Flags = -1);

/// The item model's clean-up of completed to-dos (DeleteCompletedToDos), run by every open
/// when to-dos are enabled. The to-do model installs it; the database layer cannot call up.
using TDeleteCompletedToDosProc = std::function<void(TDB& DB, bool InTransaction)>;
void SetDeleteCompletedToDosProc(TDeleteCompletedToDosProc Proc);
TDeleteCompletedToDosProc DeleteCompletedToDosProc();

struct TRecodeTable;

class TDatabase : public TDB {
 public:
  TDatabase();
  ~TDatabase() override;

  /// Connects and registers the engine events again.
  void OpenDataBase() override;
  /// Unregisters the engine events, then disconnects.
  void CloseDataBase() override;
  /// Waits for a running backup, frees the event alerts, closes and clears the service flags.
  void Close() override;

  /// Opens FileName (a path or "server:path") as UserName with UserPassword; DataPassword is
  /// tried first for a protected database, the dialog asks only when it does not match.
  bool Open(const QString& FileName, const QString& UserName, const QString& UserPassword,
            const QString& DataPassword);
  /// Opens by file name with the login chosen by SetUserName and the settings' DataPassword.
  /// A backup file (".backup_20..." or ".backup_optimization") is first restored into a new
  /// "..._restored.qiro" database, whose name replaces FileName.
  bool Open(QString& FileName);

  /// Creates a new database with the full schema and leaves it closed.
  void CreateDatabase(const QString& DatabaseName);
  /// The number of client processes connected to this database.
  int GetConnectionsCount();

  /// Restores BackupFile into Target with the login chosen by SetUserName; shows the service's
  /// progress and stops on Cancel. Never replaces an existing database.
  bool RestoreFromFile(const QString& BackupFile, const QString& Target);
  /// Validates the database with the validation options (TValidateOption bits, 198 = check).
  /// True when the output reports no error; a service that cannot run counts as true.
  bool ValidateDatabase(uint32_t Options);
  /// The check after a failed backup (main thread): validate, offer to repair, compact when the
  /// repair did not help; reconnects.
  bool CheckError();

  // Users and grants (Users.cpp) ---------------------------------------------------------------
  /// Grants a server user the rights on the objects a user works with, and the rights to edit
  /// categories, contact field definitions and note icons as given. Unless InTransaction, in a
  /// write transaction 1 of its own.
  void Grant(const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon,
             bool InTransaction);
  /// Revokes everything Grant gives, in the current write transaction 1.
  void Revoke(const QString& UserName);
  /// Deletes a user's own rows, hands the items he edited last to the administrator and, when
  /// UserMask is not 0, clears his bit from the access masks. In the caller's write transaction 1.
  void DeleteUser(int32_t idUser, int64_t UserMask);

  // Data password (PasswordChange.cpp) ---------------------------------------------------------
  /// Re-encrypts every encrypted column and blob with NewPassword (empty: stored in plain) in
  /// one write transaction. False when the user cancelled; an error propagates. Either way a
  /// database that was not changed completely is left as it was, readable with the old password.
  bool ChangePassword(const QString& NewPassword, TABSCryptoAlgorithm NewCryptoAlg);

  // Backup and compaction (Backup.cpp) -----------------------------------------------------------
  /// Backs the database up into FileName (a path the engine that runs the service can write).
  /// The size of the file; -1 after a failure (BackupFailed is then set and the file removed)
  /// or a Cancel.
  int64_t BackupToFile(const QString& FileName, uint32_t Options);
  /// The scheduled backup: a backup file beside the database, pruned to BackupSettings.KeepCount,
  /// and the named parameters "BackupLast", "BackupSize", "BackupType". Safe on a thread other
  /// than the owner's: it stores the parameters through a connection of its own.
  void Backup();
  /// Starts the backup thread when the backup service may be used, the database is connected,
  /// no backup runs, and Force is set or the interval has passed since the last backup.
  void CheckStartBackup(bool Force);
  /// Waits (pumping window events on the main thread) until a running backup has ended.
  void WaitBackupThread();
  /// Replaces the database by a backed-up and restored copy (BackupOptions: the backup's
  /// isc_spb_bkp_* bits). Nothing when the service may not be used, the disk has no room or other
  /// connections use the database.
  void Compress(uint32_t BackupOptions);

  // Engine events (DatabaseEvents.cpp) -----------------------------------------------------------
  /// Adds the comma-separated names to the registered events.
  void SetEvents(const QString& Names);
  /// Calls OnAlert on this thread for the events of EventName (comma-separated); nothing when
  /// that procedure is registered already.
  void AddEventAlert(const QString& EventName, TEventAlertProc OnAlert);
  /// The same for a bound callback; Owner identifies it (one alert per owner).
  void AddEventAlert(const QString& EventName, const void* Owner, TEventAlertMethod OnAlert);
  /// Removes the alerts of Owner (before the owner goes away).
  void RemoveEventAlert(const void* Owner);
  /// Dispatches an engine event to the alerts that name it, unless Locked.
  void DoEventAlert(const QString& EventName);
  /// The engine-event component; nullptr until the first SetEvents.
  TFbEvents* Events() const { return FEvents.get(); }

  bool Locked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }
  bool BackupThreadRun() const { return FBackupThreadRun; }
  bool BackupServiceEnabled() const { return FBackupServiceEnabled; }
  bool SecurityServiceEnabled() const { return FSecurityServiceEnabled; }
  TDateTime BackupLast() const {
    std::lock_guard<std::mutex> lock(FBackupMutex);
    return FBackupLast;
  }
  int64_t BackupSize() const {
    std::lock_guard<std::mutex> lock(FBackupMutex);
    return FBackupSize;
  }

 private:
  struct TEventAlert {
    QString EventName;
    TEventAlertProc Proc = nullptr;
    const void* Owner = nullptr;
    TEventAlertMethod Method;
  };
  /// What a backup needs of the connection, taken on the owner thread.
  struct TBackupSource {
    QString Connection;
    QStringList Params;
    QByteArray Password;
    TABSCryptoAlgorithm CryptoAlg = craRijndael_128;
  };

  /// The backup service may be used: the open attached it, or the login is the administrator's
  /// (always so for a local file), who may use it anyway.
  bool CanUseBackupService();
  TBackupSource BackupSource();
  /// OwnConnection: on the backup thread, storing through a connection of its own.
  void RunBackup(const TBackupSource& Source, bool OwnConnection);
  bool RunValidateThread(uint32_t Options);
  void RecodeTable(const TRecodeTable& Table);
  void SetTriggers(const QStringList& Names, bool Active);
  void RegisterEngineEvents();

  bool Connect(const QString& FileName);
  bool CheckVersion(uint16_t Version, const QString& FileName);
  void RunConnectionsScript();
  void AppendDBVersion();
  void ReadRights();
  void SetDefaults();
  bool AskDataPassword(const QString& FileName, const QString& DataPassword);
  bool OpenSteps(const QString& FileName, const QString& UserName, const QString& DataPassword);
  QString LoginValue(const QString& Name);

  std::unique_ptr<TFbEvents> FEvents;
  std::vector<TEventAlert> FEventAlerts;
  mutable std::mutex FBackupMutex;  // FBackupLast and FBackupSize, written by the backup thread
  TDateTime FBackupLast;
  int64_t FBackupSize = 0;
  std::atomic<bool> FBackupThreadRun{false};
  std::thread FBackupThread;
  std::atomic<bool> FValidateThreadRun{false};
  std::atomic<bool> FValidateResult{false};
  std::atomic<bool> FValidateCancel{false};  // Cancel of the window, for the validation thread
  bool FLocked = false;
  bool FBackupServiceEnabled = false;
  bool FSecurityServiceEnabled = false;
  QString FBackupUploadLog;
};

/// Chooses the login for Open(FileName): for a server database the settings' LoginName and
/// LoginPassword, asking with the login dialog when the password is empty (false on Cancel);
/// for a local file "SYSDBA" with LocalAdminPassword.
bool SetUserName(const QString& FileName);
/// The login chosen by the last SetUserName.
QString ChosenLoginName();
QString ChosenLoginPassword();

/// The statement of the new-database script that begins with Head (e.g. "CREATE TRIGGER
/// DB_CONNECT0"), up to its terminator; empty when the script has none.
QString NewDBStatement(const QString& Head);

/// NewDBStatement for bringing an existing database up to date: views, triggers and
/// procedures as statements that replace what is there. Throws when the script lacks it.
QString CurrentStatement(const QString& Head);

/// The built-in note icons 0 to 72, inserted in the caller's write transaction 1.
void InsertBuiltInNoteIcons(TDB& DB);
