#pragma once
// TDB: the one object through which the system reads and writes a database. It owns the
// connection, a read transaction with a pool of eight prepared statements, and two write
// transactions with their own pools. Callers ask for a prepared statement by its SQL text, bind
// positional parameters, execute, read columns by position and Close it; they never free it.
//
//   auto q = db.PrepareReadSQL("select Name from Items where ID=:P0");
//   q->Params(0).SetInt64(id);
//   q->ExecQuery();
//   while (!q->Eof()) { ...q->Field(0).AsString()...; q->Next(); }
//   q->Close();
//
//   db.StartTransaction(1);
//   auto w = db.PrepareWriteSQL(1, "update Items set Name=:P0 where ID=:P1");
//   w->Params(0).SetString(name); w->Params(1).SetInt64(id); w->ExecQuery();
//   if (w->RowsAffected() == 0) ...insert...
//   db.CommitTransaction(1);
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "database/UserRights.h"
#include "database/crypto/ItemCipher.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"

/// Every statement of the system is a TSQL. It counts how often the pools handed it out, so that
/// a TSQLRef held by an earlier user can tell that the statement now serves another query.
class TSQL : public TFbSQL {
 public:
  using TFbSQL::TFbSQL;
  uint64_t Use() const { return FUse; }
  /// Executes as TFbSQL does and counts the execution (StatementCount in WriteFaults.h).
  void ExecQuery();

 private:
  friend class TDB;
  uint64_t FUse = 0;
};

/// A statement as handed out by TDB. Every access checks that the pool has not meanwhile given
/// the statement to another query (a cursor left open while eight newer reads ran) or freed it
/// (a script that drops views): such an access raises EDatabaseError instead of reading the
/// other query's rows.
class TSQLRef {
 public:
  TSQLRef() = default;
  explicit TSQLRef(TSQL* sql) : FSQL(sql), FUse(sql ? sql->Use() : 0) {}
  TSQL* operator->() const { return get(); }
  TSQL& operator*() const { return *get(); }
  TSQL* get() const {
    if (FSQL && FSQL->Use() != FUse) ThrowReused();
    return FSQL;
  }
  explicit operator bool() const { return FSQL != nullptr; }
  /// False once the pool has handed the statement to another query.
  bool Valid() const { return FSQL && FSQL->Use() == FUse; }

 private:
  [[noreturn]] void ThrowReused() const;
  TSQL* FSQL = nullptr;
  uint64_t FUse = 0;
};

/// A path as a connection string (kept as it is: there are no mapped network drives here).
QString GetIBFileName(const QString& FileName);
/// The server part of a connection string ("host" of "host:path"): the text before the first
/// colon when it stands after the second character; empty for a local path (also one that
/// begins with "/").
QString ExtractServerName(const QString& Name);
/// The path part of a connection string.
QString ExtractDBFileName(const QString& Name);

/// The process-wide debug switch: when on, TDB::LogAdd writes the SQL log.
extern bool DebugMode;

class TTakenIDs;

class TDB {
 public:
  static constexpr int ReadSQLsCount = 8;
  /// Pool size per write transaction (index = idTR).
  static constexpr std::array<int, 3> WriteSQLsCount{0, 8, 3};

  TDB();
  /// Closes and frees every statement and transaction. A derived class that overrides
  /// CloseDataBase must call Close in its own destructor.
  virtual ~TDB();
  TDB(const TDB&) = delete;
  TDB& operator=(const TDB&) = delete;

  /// The ids that new records may not take in a key column of a view, read once per
  /// connection on first use (TakenIDs.h).
  TTakenIDs& TakenIDs(const QString& View, const QString& Column);
  /// Forgets them all: read again on next use, and the ids handed out since are free again.
  void ForgetTakenIDs();

  // Lifecycle -------------------------------------------------------------------------------
  /// Clears the cipher and the cached ids, sets the database name and calls OpenDataBase.
  void Open(const QString& FileName);
  /// Connects; overridden by TDatabase.
  virtual void OpenDataBase();
  /// Ends the transactions (rolling back writes, committing the read) and detaches, ignoring
  /// errors: afterwards the connection is always closed. Clears the name and the cipher.
  /// Virtual so that a derived class's own state is reset through any pointer.
  virtual void Close();
  /// Rolls back write transactions 1 and 2, commits the read transaction, disconnects.
  virtual void CloseDataBase();

  // Reading ----------------------------------------------------------------------------------
  /// A prepared statement of the read pool for this exact (trimmed) text; see Data.cpp.
  TSQLRef PrepareReadSQL(const QString& SQLText);
  /// PrepareReadSQL and execute; a SELECT has fetched its first row.
  TSQLRef ExecReadSQL(const QString& SQLText);
  /// Column 0 of the first row; no row gives 0, 0, "", "" and a zero date.
  int32_t ReadFieldAsInteger(const QString& SQLText);
  int64_t ReadFieldAsInt64(const QString& SQLText);
  /// Decodes the column's bytes through the ANSI code page.
  QString ReadFieldAsString(const QString& SQLText);
  QString ReadFieldAsUTF8String(const QString& SQLText);
  TDateTime ReadFieldAsDateTime(const QString& SQLText);
  /// With Param bound as a 64-bit integer to parameter 0; no row gives -1, -1, "" and a zero
  /// date. No I/O-error retry on execution.
  int32_t ReadFieldAsInteger(const QString& SQLText, int64_t Param);
  int64_t ReadFieldAsInt64(const QString& SQLText, int64_t Param);
  QString ReadFieldAsString(const QString& SQLText, int64_t Param);
  TDateTime ReadFieldAsDateTime(const QString& SQLText, int64_t Param);

  /// DBParams.ID, read once per Open.
  int32_t idDB();
  /// Replaces the cached id (after the caller has written a new DBParams.ID).
  void SetidDB(int32_t Value) { FidDB = Value; }
  /// The connected user's idUser, read once per Open (1 = the administrator).
  int32_t UserID();
  /// Replaces the cached user id (after the caller has renumbered the user's row).
  void SetUserID(int32_t Value) { FUserID = Value; }
  /// The rights of this database's connected user (set by TDatabase::Open; tests may set them).
  /// Items judge their read-only state and edit rights by these, never by the process-wide
  /// values, which belong to whichever database was opened last.
  TUserRights& Rights() { return FRights; }
  const TUserRights& Rights() const { return FRights; }

  // Writing (idTR = 1 or 2) ------------------------------------------------------------------
  /// Starts write transaction idTR, rolling back whatever it still held.
  void StartTransaction(int idTR);
  /// Commits idTR when it exists and is active; then fires OnCommitTransaction in any case.
  void CommitTransaction(int idTR);
  void RollbackTransaction(int idTR);
  bool InTransaction(int idTR);
  TSQLRef PrepareWriteSQL(int idTR, const QString& SQLText);
  /// Prepares and executes; unless InTr, in a transaction of its own (started and committed).
  TSQLRef ExecWriteSQL(int idTR, const QString& SQLText, bool InTr);
  TSQLRef ExecWriteSQL(int idTR, const QString& SQLText, int64_t Param, bool InTr);
  /// Runs a script of statements separated by ";" (or the terminator of "SET TERM x ;").
  void ExecSQLStrings(int idTR, const QString& SQLText, bool InTr, bool NoShowError);
  /// Executes SQLText once per item of the comma text SQLParams, binding the item to every
  /// parameter (as text for CHAR/VARCHAR parameters, else as a 64-bit integer).
  void ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, bool InTr);

  // Item cipher ------------------------------------------------------------------------------
  /// Installs read and write ciphers for a non-empty password, removes them for an empty one.
  void SetPassword(const QByteArray& Password, TABSCryptoAlgorithm CryptoAlg);
  void SetReadCrypto(std::unique_ptr<TItemCipher> Cipher);
  void SetWriteCrypto(std::unique_ptr<TItemCipher> Cipher);
  /// Re-keys the write cipher from the write password and encrypts in place.
  void EncodeBuffer(void* Buffer, int DataSize);
  /// Re-keys the read cipher from the read password and decrypts in place.
  void DecodeBuffer(void* Buffer, int DataSize);

  // Properties -------------------------------------------------------------------------------
  TFbDatabase& DB() { return *FDB; }
  bool Connected() const { return FDB->Connected(); }
  QString DatabaseName() const { return FDB->DatabaseName(); }
  /// "User_Name=...", "Password=..." and, for creation, the creation clause.
  QStringList& DBParams() { return FDB->Params(); }
  const QByteArray& Password() const { return FReadPassword; }
  TABSCryptoAlgorithm CryptoAlg() const { return FReadCryptoAlg; }
  const std::function<void(TDB*)>& OnCommitTransaction() const { return FOnCommitTransaction; }
  void SetOnCommitTransaction(std::function<void(TDB*)> handler) { FOnCommitTransaction = std::move(handler); }

  // SQL log and test hooks -------------------------------------------------------------------
  /// Appends Str to the "SQL" log when DebugMode is on.
  static void LogAdd(const QString& Str);
  /// Where the SQL log goes (the logs module installs its writer; empty = dropped).
  static void SetSQLLogWriter(std::function<void(const QString&)> writer);
  /// Tests: after `after` further read prepares/executions have passed, the next `count` fail
  /// with an "I/O error".
  static void InjectIOErrors(int count, int after = 0);
  /// Tests: the wait before retrying a read after an "I/O error" (3000 ms by default).
  static void SetIOErrorRetryDelay(int msecs);

 protected:
  void DoAfterSQLRead(TFbSQL& Statement);
  void DoBeforeSQLWrite(TFbSQL& Statement);
  void DoAfterBufferRead(char* Buffer, int Size);
  void DoBeforeBufferWrite(char* Buffer, int Size);

  std::vector<std::unique_ptr<TSQL>>& GetReadSQLs();
  TFbTransaction& GetWriteTR(int idTR);
  std::vector<std::unique_ptr<TSQL>>& GetWriteSQLs(int idTR);
  void FreeReadSQLs();
  void FreeWriteSQLs();
  /// Empties a pool; its statements stay allocated (see FRetiredSQLs).
  void RetireSQLs(std::vector<std::unique_ptr<TSQL>>& pool);

  int32_t FidDB = 0;
  std::unique_ptr<TFbDatabase> FDB;
  std::vector<std::unique_ptr<TSQL>> FReadSQLs;
  std::unique_ptr<TFbTransaction> FReadTR;
  std::array<std::vector<std::unique_ptr<TSQL>>, 3> FWriteSQLs;  // [1] and [2]
  std::array<std::unique_ptr<TFbTransaction>, 3> FWriteTR;      // [1] and [2]
  QByteArray FReadPassword;
  QByteArray FWritePassword;
  TABSCryptoAlgorithm FReadCryptoAlg = craRijndael_128;
  TABSCryptoAlgorithm FWriteCryptoAlg = craRijndael_128;
  std::unique_ptr<TItemCipher> FReadCrypto;
  std::unique_ptr<TItemCipher> FWriteCrypto;
  uint32_t FReadNoCryptParams = 0;   // result columns 0-31 the read hook leaves alone
  uint32_t FWriteNoCryptParams = 0;  // parameters 0-31 the write hook leaves alone
  std::function<void(TDB*)> FOnCommitTransaction;
  int32_t FUserID = 0;
  TUserRights FRights;
  /// Statements of freed pools, released but kept so that stale TSQLRefs can tell.
  std::vector<std::unique_ptr<TSQL>> FRetiredSQLs;
  std::unordered_map<QString, std::unique_ptr<TTakenIDs>> FTakenIDs;  // by "view.column"

 private:
  static void CheckidTR(int idTR);
  static void MaybeInjectIOError();
  static void WaitBeforeRetry();
};
