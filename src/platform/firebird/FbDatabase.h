#pragma once
// Connection and transaction objects over libfbclient's C API.
//
//   TFbDatabase db;
//   db.SetDatabaseName("/path/file.fdb");          // or "host:/path/file.fdb"
//   db.Params() << "user_name=SYSDBA" << "password=x";
//   db.Open();
//   TFbTransaction tr(&db);
//   tr.Params() << "read_committed" << "no_rec_version" << "wait";
//   tr.StartTransaction();  ...  tr.Commit();
//
// Local names are opened in-process by the embedded engine; "host:path" goes to a server.
#include <ibase.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TFbSQL;
class TFbTransaction;

class TFbDatabase {
 public:
  TFbDatabase();
  ~TFbDatabase();
  TFbDatabase(const TFbDatabase&) = delete;
  TFbDatabase& operator=(const TFbDatabase&) = delete;

  const QString& DatabaseName() const { return FDatabaseName; }
  /// Changing the name of an open connection fails.
  void SetDatabaseName(const QString& name);

  /// The connection's parameter list, one "name=value" a line (names as in the client API
  /// without the "isc_dpb_" prefix, case-insensitive): user_name, password, lc_ctype,
  /// sql_role_name, and for CreateDatabase page_size, sql_dialect, set_db_charset. Other lines
  /// (e.g. a creation clause kept by the caller) are ignored.
  QStringList& Params() { return FParams; }
  const QStringList& Params() const { return FParams; }

  /// Attaches; a local name gets the embedded engine ("Providers=Engine12").
  void Open();
  /// Rolls back active transactions, releases every statement handle and detaches.
  void Close();
  /// Like Close but ignores every error and always ends up disconnected.
  void ForceClose() noexcept;
  bool Connected() const { return FHandle != 0; }

  /// Creates a new database file named DatabaseName with Params (page_size, sql_dialect,
  /// set_db_charset, user_name, password) and leaves it attached.
  void CreateDatabase();

  isc_db_handle* Handle() { return &FHandle; }
  int SQLDialect() const { return 3; }

  // Firing points for the item cipher (empty = not set). A handler transforms data in place.
  /// After each fetch that delivered a row (also the first row fetched by ExecQuery).
  std::function<void(TFbSQL&)> AfterSQLRead;
  /// On execution of an INSERT or UPDATE, after the parameters were copied into the buffers
  /// that are sent: the handler works on that copy (TFbParam::Var()).
  std::function<void(TFbSQL&)> BeforeSQLWrite;
  /// After a whole blob was read into one buffer, before it reaches the caller.
  std::function<void(char* buffer, int size)> AfterBufferRead;
  /// On a copy of the whole value, before it is written into a new blob.
  std::function<void(char* buffer, int size)> BeforeBufferWrite;

 private:
  friend class TFbSQL;
  friend class TFbTransaction;
  QByteArray BuildDPB(bool create, bool local) const;
  void ReleaseAll() noexcept;

  QString FDatabaseName;
  QStringList FParams;
  isc_db_handle FHandle = 0;
  std::vector<TFbTransaction*> FTransactions;
  std::vector<TFbSQL*> FStatements;
};

class TFbTransaction {
 public:
  explicit TFbTransaction(TFbDatabase* database = nullptr);
  /// Rolls back an active transaction (ignoring errors).
  ~TFbTransaction();
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;

  TFbDatabase* DefaultDatabase() const { return FDatabase; }
  void SetDefaultDatabase(TFbDatabase* database);

  /// The transaction parameter block, one item a line without the "isc_tpb_" prefix: read,
  /// write, read_committed, rec_version, no_rec_version, concurrency, consistency, wait, nowait.
  QStringList& Params() { return FParams; }
  /// When set, a statement that needs this transaction starts it; when not, it fails.
  bool AutoStart = false;
  /// When set, StartTransaction only opens the transaction here and the engine's transaction
  /// begins at its first use (Handle()): each engine start writes the database header through
  /// to the disk, which a transaction that executes nothing would pay for nothing. For
  /// read-committed transactions, whose statements see what is committed when each runs.
  bool DeferStart = false;

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return Active(); }
  bool Active() const { return FHandle != 0 || FDeferred; }

  /// The engine's handle; a deferred transaction begins in the engine here.
  isc_tr_handle* Handle() {
    if (FDeferred) Begin();
    return &FHandle;
  }
  /// Starts the transaction when AutoStart allows it, else fails when it is not active.
  void EnsureActive();

 private:
  friend class TFbDatabase;
  QByteArray BuildTPB() const;
  void Begin();
  TFbDatabase* FDatabase = nullptr;
  QStringList FParams;
  isc_tr_handle FHandle = 0;
  bool FDeferred = false;  // started here, not yet in the engine
};
