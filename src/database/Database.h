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
#include <cstdint>
#include <functional>

#include "database/Data.h"
#include "platform/DateTime.h"

/// The password of the built-in administrator "SYSDBA" with which every local database file is
/// opened and created. The embedded engine does not check it; it is shared with every local
/// file the program has made.
inline const QString LocalAdminPassword = QStringLiteral("m");
inline const QString AdminUserName = QStringLiteral("SYSDBA");
/// The schema version this program works with (major * 16 + minor: 12.0).
constexpr uint16_t CurrentDBVersion = 192;

/// Set when a backup reported an error; read and cleared by TDatabase::Open.
extern bool BackupFailed;

/// Shows Text in a message box whose caption is language text CaptionId (the buttons and icon
/// follow the caption unless Flags >= 0 gives them) and returns the button pressed, on the main
/// thread; raises EQIROError with Text on any other thread.
int DBMessage(const QString& Text, int CaptionId = 80, int Flags = -1);

/// The item model's clean-up of completed to-dos (DeleteCompletedToDos), run by every open
/// when to-dos are enabled. The to-do model installs it; the database layer cannot call up.
using TDeleteCompletedToDosProc = std::function<void(TDB& DB, bool InTransaction)>;
void SetDeleteCompletedToDosProc(TDeleteCompletedToDosProc Proc);

class TDatabase : public TDB {
 public:
  TDatabase();
  ~TDatabase() override;

  void OpenDataBase() override;
  /// Closes and clears the service flags.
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
  /// The check after a failed backup (main thread): validate, offer to repair; reconnects.
  bool CheckError();

  bool Locked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }
  bool BackupThreadRun() const { return FBackupThreadRun; }
  bool BackupServiceEnabled() const { return FBackupServiceEnabled; }
  bool SecurityServiceEnabled() const { return FSecurityServiceEnabled; }
  TDateTime BackupLast() const { return FBackupLast; }
  int64_t BackupSize() const { return FBackupSize; }

 private:
  bool Connect(const QString& FileName);
  bool CheckVersion(uint16_t Version, const QString& FileName);
  void RunConnectionsScript();
  void AppendDBVersion();
  void ReadRights();
  void SetDefaults();
  bool AskDataPassword(const QString& FileName, const QString& DataPassword);
  bool OpenSteps(const QString& FileName, const QString& UserName, const QString& DataPassword);
  QString LoginValue(const QString& Name);

  TDateTime FBackupLast;
  int64_t FBackupSize = 0;
  bool FBackupThreadRun = false;
  bool FValidateThreadRun = false;
  bool FValidateResult = false;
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
