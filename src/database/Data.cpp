/*
 * Runs SQL for one database connection through small pools of reusable statements, one pool for
 * reads and one for each of the two write transactions. A request looks for a statement already
 * holding the same text, or gives the least recently used one a new text, and moves it to the
 * front of its pool. Callers receive a TSQLRef, which goes stale once its statement is handed out
 * again or retired. Reads share one transaction that is started on demand, while writes need
 * StartTransaction before and CommitTransaction after, unless a helper is told to do both itself.
 * Open must come before any of this, and closing rolls back unfinished writes.
 */
#include "database/Data.h"
#include "database/TakenIDs.h"
#include "database/WriteFaults.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "database/SQLLog.h"
#include "platform/text/CodePage.h"

bool DebugMode = false;

namespace {

// Held while the writer runs, so lines of several threads do not mix. A writer must therefore not
// call LogAdd or SetSQLLogWriter itself: the mutex is not recursive.
std::mutex g_logMutex;
std::function<void(const QString&)> g_logWriter;

// Guards the two counters below, which are read and changed together.
std::mutex g_injectMutex;
int g_injectCount = 0;
int g_injectAfter = 0;
// Milliseconds between an I/O error and the single retry; zero or less means no pause.
std::atomic<int> g_retryDelay{3000};
std::atomic<int64_t> g_writeCount{0};
// The number of the write statement that is to fail. Zero matches none, since the counter is
// raised before it is compared.
std::atomic<int64_t> g_writeFaultAt{0};
std::atomic<int64_t> g_readsExecuted{0};
std::atomic<int64_t> g_writesExecuted{0};

// Goes by the start of the message, not by the error code, so the injected error must begin with
// the same words to reach the retry.
bool IsIOError(const EDatabaseError& e) { return e.Message().startsWith(QLatin1String("I/O error")); }

// Closes a read statement when the reader leaves, also by an exception.
struct TCloseGuard {
  // Not owned. The readers declare their TSQLRef before the guard, so the statement is closed
  // while the reference still exists.
  TSQL* Sql;
  ~TCloseGuard() { Sql->Close(); }
};

// The comma-text rules of a string list: items separated by commas; blanks and control
// characters around items are separators too; an item in double quotes may hold commas and
// blanks, a doubled quote standing for one.
QStringList SplitCommaText(const QString& text) {
  // For example, 1, "a,b" , gives three items: 1, then a,b and an empty one for the comma at the
  // end. An empty text gives no items, and a blank alone separates too, so a b gives two.
  QStringList out;
  const qsizetype n = text.size();
  auto blank = [&](qsizetype i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= 32; };
  qsizetype p = 0;
  while (blank(p)) ++p;
  while (p < n) {
    QString item;
    if (text[p] == QLatin1Char('"')) {
      ++p;
      // A quote that is not closed takes the rest of the text as its item.
      while (p < n) {
        if (text[p] == QLatin1Char('"')) {
          if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const qsizetype start = p;
      while (p < n && text[p].unicode() > 32 && text[p] != QLatin1Char(',')) ++p;
      item = text.mid(start, p - start);
    }
    out.append(item);
    while (blank(p)) ++p;
    if (p < n && text[p] == QLatin1Char(',')) {
      // A comma as the last character announces one more item, which is empty; the outer loop ends
      // before it could add it.
      if (p + 1 == n) out.append(QString());
      do ++p;
      while (blank(p));
    }
  }
  return out;
}

// Rotates only the part up to index: A B C D with index 2 becomes C A B D. The pool is thus
// ordered by last use, with the best candidate for recycling at the back. The statements
// themselves do not move in memory, only their pointers.
void MoveToFront(std::vector<std::unique_ptr<TSQL>>& pool, size_t index) {
  std::rotate(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(index),
              pool.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

}  // namespace

// The text shown is what the statement holds now, which after reuse is the newer query and not the
// one the caller prepared.
void TSQLRef::ThrowReused() const {
  throw EDatabaseError(QStringLiteral("The statement has been reused for another query or freed: \"%1\"")
                           .arg(FSQL->TrimmedText()));
}

QString GetIBFileName(const QString& FileName) { return FileName; }

// A colon at index 1 is a drive letter, not a server: srv:/data/a.fdb gives srv, C:\a.fdb gives an
// empty string. A leading slash marks a local path, whatever colons follow.
QString ExtractServerName(const QString& Name) {
  if (Name.startsWith(QLatin1Char('/'))) return QString();
  const qsizetype colon = Name.indexOf(QLatin1Char(':'));
  return colon > 1 ? Name.left(colon) : QString();
}

// Applies the same test as ExtractServerName, so the two always split a name at the same place:
// srv:/data/a.fdb gives /data/a.fdb, and a name without a server comes back whole.
QString ExtractDBFileName(const QString& Name) {
  if (Name.startsWith(QLatin1Char('/'))) return Name;
  const qsizetype colon = Name.indexOf(QLatin1Char(':'));
  return colon > 1 ? Name.mid(colon + 1) : Name;
}

// ---------------------------------------------------------------------------------------------
// Log and test hooks

void TDB::LogAdd(const QString& Str) {
  if (!DebugMode) return;
  // The first pass may find no writer and ask for one to be installed; the second uses it. If
  // there is still none, the line is dropped.
  for (int pass = 0; pass < 2; ++pass) {
    {
      std::lock_guard<std::mutex> lock(g_logMutex);
      if (g_logWriter) {
        g_logWriter(Str);
        return;
      }
    }
    // The SQL log is made on its first line (outside the lock: installing sets the writer).
    if (pass > 0 || !OpenSQLLogOnFirstLine()) return;
  }
}

// An empty function removes the writer; the next line logged under DebugMode then asks for the log
// to be opened again.
void TDB::SetSQLLogWriter(std::function<void(const QString&)> writer) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logWriter = std::move(writer);
}

// Lets the next "after" checks pass and fails the "count" checks that follow. With count 1 and
// after 2, the third check throws and the fourth passes. One failure is absorbed by the retry of a
// read; two in a row reach the caller.
void TDB::InjectIOErrors(int count, int after) {
  std::lock_guard<std::mutex> lock(g_injectMutex);
  g_injectAfter = after;
  g_injectCount = count;
}
void TDB::SetIOErrorRetryDelay(int msecs) { g_retryDelay = msecs; }

// Restarts the count, so N is relative to this call: 1 fails the next write statement prepared,
// and those after it pass again.
void InjectWriteFault(int64_t N) {
  g_writeCount = 0;
  g_writeFaultAt = N;
}

// Counts preparations by PrepareWriteSQL since the last InjectWriteFault, selects excluded. A
// batch counts once however many items it runs, and ExecSQLStrings is not counted because it does
// not go through there.
int64_t WriteStatementCount() { return g_writeCount.load(); }

// The totals are loaded one after the other, so under concurrent use they need not belong to the
// same moment.
TStatementCount StatementCount() { return {g_readsExecuted.load(), g_writesExecuted.load()}; }

// Counts after the call, so an execution that throws is not counted. Whatever is not a select, DDL
// included, counts as a write.
void TSQL::ExecQuery() {
  TFbSQL::ExecQuery();
  const TFbStatementType type = StatementType();
  (type == TFbStatementType::Select || type == TFbStatementType::SelectForUpdate ? g_readsExecuted : g_writesExecuted)
      .fetch_add(1, std::memory_order_relaxed);
}

void TDB::MaybeInjectIOError() {
  {
    std::lock_guard<std::mutex> lock(g_injectMutex);
    if (g_injectCount <= 0) return;
    if (g_injectAfter > 0) {
      --g_injectAfter;
      return;
    }
    --g_injectCount;
  }
    throw EDatabaseError(QStringLiteral("I/O error during \"read\" operation for file \"(injected)\"\n"
                                        "Error while trying to read from file"),
                         isc_io_error, -902);
}

void TDB::WaitBeforeRetry() {
  const int ms = g_retryDelay.load();
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

TDB::TDB() : FDB(std::make_unique<TFbDatabase>()) {}

// Detaches before the pools are emptied. The statements are retired rather than destroyed here,
// and go with the members of the object.
TDB::~TDB() {
  Close();
  FTakenIDs.clear();
  FreeReadSQLs();
  FreeWriteSQLs();
  FReadCrypto.reset();
  FWriteCrypto.reset();
}

// Clears what belonged to the previous database: cipher, cached IDs and taken IDs. A password must
// be set after this call, as it would be reset here.
void TDB::Open(const QString& FileName) {
  SetPassword(QByteArray(), craRijndael_128);
  FidDB = 0;
  FUserID = 0;
  FTakenIDs.clear();
  FDB->SetDatabaseName(GetIBFileName(FileName));
  OpenDataBase();
}

void TDB::OpenDataBase() { FDB->Open(); }

// Made on first use for each pair of view and column. The reference holds until ForgetTakenIDs,
// Open or Close empties the map.
TTakenIDs& TDB::TakenIDs(const QString& View, const QString& Column) {
  std::unique_ptr<TTakenIDs>& p = FTakenIDs[View + u'.' + Column];
  if (!p) p = std::make_unique<TTakenIDs>(*this, View, Column);
  return *p;
}

void TDB::ForgetTakenIDs() { FTakenIDs.clear(); }

void TDB::Close() {
  FTakenIDs.clear();
  // Always detach, even when the local file has disappeared or ending a transaction fails:
  // a connection left attached keeps the file locked and the handles alive.
  if (FDB->Connected()) {
    // An error here must not keep ForceClose from running.
    try {
      CloseDataBase();
    } catch (...) {
    }
    FDB->ForceClose();
  }
  try {
    FDB->SetDatabaseName(QString());
  } catch (...) {
  }
  SetPassword(QByteArray(), craRijndael_128);
}

// Leaves the database name, the pools and the cached IDs in place, so OpenDataBase can attach to
// the same database again. Writes not yet committed are lost.
void TDB::CloseDataBase() {
  for (int idTR = 1; idTR <= 2; ++idTR)
    if (FWriteTR[idTR] && FWriteTR[idTR]->Active()) FWriteTR[idTR]->Rollback();
  if (FReadTR && FReadTR->Active()) FReadTR->Commit();
  FDB->Close();
}

// ---------------------------------------------------------------------------------------------
// Pools

std::vector<std::unique_ptr<TSQL>>& TDB::GetReadSQLs() {
  if (!FReadTR) {
    FReadTR = std::make_unique<TFbTransaction>(FDB.get());
    // With rec_version a read takes the latest committed version of a row instead of waiting for a
    // writer, and read_committed lets this long-lived transaction see later commits.
    FReadTR->Params() << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
    FReadTR->AutoStart = true;
  }
  if (FReadSQLs.empty())
    for (int i = 0; i < ReadSQLsCount; ++i) FReadSQLs.push_back(std::make_unique<TSQL>(FDB.get(), FReadTR.get()));
  // CloseDataBase commits the read transaction but keeps the object, so it may need a new start
  // here.
  if (!FReadTR->Active()) FReadTR->StartTransaction();
  return FReadSQLs;
}

// The arrays of write transactions and pools are indexed directly by idTR, and slot 0 is not used.
void TDB::CheckidTR(int idTR) {
  if (idTR < 1 || idTR > 2) throw EDatabaseError(QStringLiteral("Invalid write transaction %1").arg(idTR));
}

TFbTransaction& TDB::GetWriteTR(int idTR) {
  CheckidTR(idTR);
  auto& tr = FWriteTR[idTR];
  if (!tr) {
    tr = std::make_unique<TFbTransaction>(FDB.get());
    // A row that another transaction has changed but not committed makes this one wait for the
    // outcome instead of reading the older version.
    tr->Params() << QStringLiteral("read_committed") << QStringLiteral("no_rec_version") << QStringLiteral("wait");
    tr->AutoStart = false;
    // Many steps open a write transaction for what may turn out to be nothing to write.
    tr->DeferStart = true;
  }
  return *tr;
}

// The statements are bound to this transaction object, so pool and transaction have to be released
// together, as FreeWriteSQLs does.
std::vector<std::unique_ptr<TSQL>>& TDB::GetWriteSQLs(int idTR) {
  TFbTransaction& tr = GetWriteTR(idTR);
  auto& pool = FWriteSQLs[idTR];
  if (pool.empty())
    for (int i = 0; i < WriteSQLsCount[idTR]; ++i) pool.push_back(std::make_unique<TSQL>(FDB.get(), &tr));
  return pool;
}

void TDB::FreeReadSQLs() {
  FReadTR.reset();  // rolls back a read transaction that is still active
  RetireSQLs(FReadSQLs);
}

void TDB::RetireSQLs(std::vector<std::unique_ptr<TSQL>>& pool) {
  // A TSQLRef that a caller still holds must raise, not reach freed memory: the statements
  // give up their handles and transaction but stay allocated until the TDB itself goes.
  for (auto& sql : pool) {
    sql->SetTransaction(nullptr);
    sql->SetDatabase(nullptr);
    // The use number rises each time a statement is handed out or retired, which sets older
    // references apart from the current one.
    ++sql->FUse;
    FRetiredSQLs.push_back(std::move(sql));
  }
  pool.clear();
}

// Uncommitted work of both write transactions is discarded. The statements let go of their
// transaction before it is destroyed.
void TDB::FreeWriteSQLs() {
  for (int idTR = 1; idTR <= 2; ++idTR) {
    if (FWriteTR[idTR] && FWriteTR[idTR]->Active()) {
      try {
        FWriteTR[idTR]->Rollback();
      } catch (...) {
      }
    }
    RetireSQLs(FWriteSQLs[idTR]);
    FWriteTR[idTR].reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

TSQLRef TDB::PrepareReadSQL(const QString& SQLText) {
  // The log lines are built only under DebugMode: this path runs once per row of a store.
  if (DebugMode) LogAdd(QStringLiteral("Prep ") + SQLText);
  auto& pool = GetReadSQLs();
  int found = -1;
  // A closed statement with the same text needs no SetSQL. An open one is passed over even when
  // the text matches, because its cursor is still being read.
  for (int i = static_cast<int>(pool.size()) - 1; i >= 0; --i)
    if (!pool[i]->Open() && pool[i]->TrimmedText() == SQLText) {
      found = i;
      break;
    }
  if (found < 0) {
    // No match: take the closed statement that has been idle longest, searching from the back.
    for (int i = static_cast<int>(pool.size()) - 1; i >= 0; --i)
      if (!pool[i]->Open()) {
        found = i;
        break;
      }
    // Every statement is open, so the least recently used cursor is closed under its reader. A
    // reader that nests more queries than the pool holds loses its oldest one.
    if (found < 0) {
      found = static_cast<int>(pool.size()) - 1;
      if (DebugMode) LogAdd(QStringLiteral("Open ") + pool[found]->SQLText());
      pool[found]->Close();
    }
    pool[found]->SetSQL(SQLText);
  }
  MoveToFront(pool, static_cast<size_t>(found));
  TSQL* sql = pool.front().get();
  ++sql->FUse;
  sql->ClearFieldMap();  // a map belongs to the rows of its reader's cursor
  // Only an I/O error is tried again, and only once; a second failure goes to the caller.
  try {
    MaybeInjectIOError();
    sql->Prepare();
  } catch (const EDatabaseError& e) {
    if (DebugMode) LogAdd(QStringLiteral("Error ") + e.Message());
    if (!IsIOError(e)) throw;
    WaitBeforeRetry();
    MaybeInjectIOError();
    sql->Prepare();
  }
  return TSQLRef(sql);
}

// The statement comes back open on its first row or at the end; the caller has to close it to make
// it available to others.
TSQLRef TDB::ExecReadSQL(const QString& SQLText) {
  TSQLRef q = PrepareReadSQL(SQLText);
  try {
    MaybeInjectIOError();
    q->ExecQuery();
  } catch (const EDatabaseError& e) {
    if (DebugMode) LogAdd(QStringLiteral("Error ") + e.Message());
    if (!IsIOError(e)) throw;
    // The failed attempt may have left a cursor behind, so it is closed before the second
    // execution.
    q->Close();
    WaitBeforeRetry();
    MaybeInjectIOError();
    q->ExecQuery();
  }
  return q;
}

// No row gives 0, which cannot be told from a stored 0. The overloads with a parameter return -1
// instead.
int32_t TDB::ReadFieldAsInteger(const QString& SQLText) {
  TSQLRef q = ExecReadSQL(SQLText);
  TCloseGuard g{q.get()};
  return q->Eof() ? 0 : q->Field(0).AsInteger();
}

int64_t TDB::ReadFieldAsInt64(const QString& SQLText) {
  TSQLRef q = ExecReadSQL(SQLText);
  TCloseGuard g{q.get()};
  return q->Eof() ? 0 : q->Field(0).AsInt64();
}

// Decodes the raw bytes with AnsiToString; text stored as UTF-8 has to be read with
// ReadFieldAsUTF8String.
QString TDB::ReadFieldAsString(const QString& SQLText) {
  TSQLRef q = ExecReadSQL(SQLText);
  TCloseGuard g{q.get()};
  return q->Eof() ? QString() : AnsiToString(q->Field(0).AsByteArray());
}

QString TDB::ReadFieldAsUTF8String(const QString& SQLText) {
  TSQLRef q = ExecReadSQL(SQLText);
  TCloseGuard g{q.get()};
  return q->Eof() ? QString() : QString::fromUtf8(q->Field(0).AsByteArray());
}

TDateTime TDB::ReadFieldAsDateTime(const QString& SQLText) {
  TSQLRef q = ExecReadSQL(SQLText);
  TCloseGuard g{q.get()};
  return q->Eof() ? TDateTime() : q->Field(0).AsDateTime();
}

// Executes the statement directly, so the retry after an I/O error covers the preparation but not
// the execution.
int32_t TDB::ReadFieldAsInteger(const QString& SQLText, int64_t Param) {
  TSQLRef q = PrepareReadSQL(SQLText);
  TCloseGuard g{q.get()};
  q->Params(0).SetInt64(Param);
  q->ExecQuery();
  return q->Eof() ? -1 : q->Field(0).AsInteger();
}

int64_t TDB::ReadFieldAsInt64(const QString& SQLText, int64_t Param) {
  TSQLRef q = PrepareReadSQL(SQLText);
  TCloseGuard g{q.get()};
  q->Params(0).SetInt64(Param);
  q->ExecQuery();
  return q->Eof() ? -1 : q->Field(0).AsInt64();
}

QString TDB::ReadFieldAsString(const QString& SQLText, int64_t Param) {
  TSQLRef q = PrepareReadSQL(SQLText);
  TCloseGuard g{q.get()};
  q->Params(0).SetInt64(Param);
  q->ExecQuery();
  return q->Eof() ? QString() : AnsiToString(q->Field(0).AsByteArray());
}

TDateTime TDB::ReadFieldAsDateTime(const QString& SQLText, int64_t Param) {
  TSQLRef q = PrepareReadSQL(SQLText);
  TCloseGuard g{q.get()};
  q->Params(0).SetInt64(Param);
  q->ExecQuery();
  return q->Eof() ? TDateTime() : q->Field(0).AsDateTime();
}

// Zero stands for "not read yet". A query that yields 0 is therefore repeated on the next call.
int32_t TDB::idDB() {
  if (FidDB == 0) FidDB = ReadFieldAsInteger(QStringLiteral("select ID from DBParams"));
  return FidDB;
}

// USER is the login of this connection, so the result is cached only until the next Open. A login
// without a row in Users gives 0.
int32_t TDB::UserID() {
  if (FUserID == 0) FUserID = ReadFieldAsInteger(QStringLiteral("select idUser from Users where Name=USER"));
  return FUserID;
}

// ---------------------------------------------------------------------------------------------
// Writing

void TDB::StartTransaction(int idTR) {
  LogAdd(QStringLiteral("StartTr"));
  TFbTransaction& tr = GetWriteTR(idTR);
  // Transactions do not nest: one left active, for instance by an exception, is rolled back here
  // with its work.
  if (tr.Active()) tr.Rollback();
  tr.StartTransaction();
}

void TDB::CommitTransaction(int idTR) {
  LogAdd(QStringLiteral("CommitTr"));
  CheckidTR(idTR);
  // A transaction that a COMMIT statement of a script already ended has nothing to commit.
  if (FWriteTR[idTR] && FWriteTR[idTR]->Active()) FWriteTR[idTR]->Commit();
  // Runs even when there was nothing left to commit, but not when the commit throws.
  if (FOnCommitTransaction) FOnCommitTransaction(this);
}

void TDB::RollbackTransaction(int idTR) {
  CheckidTR(idTR);
  if (FWriteTR[idTR] && FWriteTR[idTR]->Active()) FWriteTR[idTR]->Rollback();
}

bool TDB::InTransaction(int idTR) { return GetWriteTR(idTR).Active(); }

TSQLRef TDB::PrepareWriteSQL(int idTR, const QString& SQLText) {
  if (DebugMode) LogAdd(QStringLiteral("Prep ") + SQLText);
  auto& pool = GetWriteSQLs(idTR);
  int found = -1;
  // Chosen by text alone, whether or not a cursor is open: a caller must be done with a write
  // statement before asking for the same text again.
  for (int i = static_cast<int>(pool.size()) - 1; i >= 0; --i)
    if (pool[i]->TrimmedText() == SQLText) {
      found = i;
      break;
    }
  if (found < 0) {
    found = static_cast<int>(pool.size()) - 1;
    pool[found]->SetSQL(SQLText);
  }
  MoveToFront(pool, static_cast<size_t>(found));
  TSQL* sql = pool.front().get();
  ++sql->FUse;
  sql->ClearFieldMap();  // a map belongs to the rows of its reader's cursor
  sql->Prepare();
  const TFbStatementType type = sql->StatementType();
  if (type != TFbStatementType::Select && type != TFbStatementType::SelectForUpdate) {
    // The injected failure comes after preparation and before execution, so the statement has
    // changed nothing.
    const int64_t n = ++g_writeCount;
    if (n == g_writeFaultAt.load())
      throw EDatabaseError(QStringLiteral("Write statement %1 failed (injected): \"%2\"").arg(n).arg(SQLText), 0, -901);
  }
  return TSQLRef(sql);
}

// With InTr the caller owns the transaction. Otherwise the statement gets its own, and an
// exception leaves that active until it is rolled back by the caller or by the next
// StartTransaction.
TSQLRef TDB::ExecWriteSQL(int idTR, const QString& SQLText, bool InTr) {
  if (DebugMode) LogAdd(QStringLiteral("Exec ") + SQLText);
  if (!InTr) StartTransaction(idTR);
  TSQLRef q = PrepareWriteSQL(idTR, SQLText);
  q->ExecQuery();
  if (!InTr) CommitTransaction(idTR);
  return q;
}

TSQLRef TDB::ExecWriteSQL(int idTR, const QString& SQLText, int64_t Param, bool InTr) {
  if (!InTr) StartTransaction(idTR);
  TSQLRef q = PrepareWriteSQL(idTR, SQLText);
  q->Params(0).SetInt64(Param);
  q->ExecQuery();
  if (!InTr) CommitTransaction(idTR);
  return q;
}

namespace {

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The index of the closing apostrophe of the Q-string that starts at Start (its q); -1 when
// the text ends first.
qsizetype QStringEnd(const QString& Text, qsizetype Start) {
  // The caller has checked that Start + 2 lies inside the text. In q'{it's}' the opener is a
  // brace, so the apostrophe at index 5 is text and the result is 8, the one right after the
  // closing brace.
  const QChar open = Text[Start + 2];
  QChar close = open;
  if (open == QLatin1Char('(')) close = QLatin1Char(')');
  else if (open == QLatin1Char('{')) close = QLatin1Char('}');
  else if (open == QLatin1Char('[')) close = QLatin1Char(']');
  else if (open == QLatin1Char('<')) close = QLatin1Char('>');
  for (qsizetype i = Start + 3; i + 1 < Text.size(); ++i)
    if (Text[i] == close && Text[i + 1] == QLatin1Char('\'')) return i + 1;
  return -1;
}

// The piece holds nothing but blanks and comments (the engine refuses such a statement).
bool OnlyComments(const QString& Piece) {
  const qsizetype n = Piece.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Piece[i];
    if (c.isSpace()) continue;
    if (c == QLatin1Char('-') && i + 1 < n && Piece[i + 1] == QLatin1Char('-')) {
      const qsizetype end = Piece.indexOf(QLatin1Char('\n'), i + 2);
      if (end < 0) return true;
      i = end;
    } else if (c == QLatin1Char('/') && i + 1 < n && Piece[i + 1] == QLatin1Char('*')) {
      const qsizetype end = Piece.indexOf(QLatin1String("*/"), i + 2);
      // A comment that is not closed counts as a statement and goes to the engine, which reports
      // it.
      if (end < 0) return false;
      i = end + 1;
    } else {
      return false;
    }
  }
  return true;
}

// The next terminator from From on that ends a statement: one inside a quoted name, a string
// or a comment is part of the statement (a name or text may hold any character); -1 when none.
qsizetype FindTerminator(const QString& Text, QChar Term, qsizetype From) {
  // From must lie outside quotes and comments. In 'it''s;'; the first string ends at index 3, the
  // next runs from 4 to 7, and the result is 8, not the semicolon at 6.
  const qsizetype n = Text.size();
  for (qsizetype i = From; i < n; ++i) {
    const QChar c = Text[i];
    if (c == Term) return i;
    // Tested before plain quotes, as the apostrophes inside follow other rules. The character
    // before must not belong to a name, or a name ending in q would be taken for the prefix.
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && Text[i + 1] == QLatin1Char('\'') &&
        (i == From || !IsNameChar(Text[i - 1]))) {
      // A Q-string: q'<open>...<close>' where the closer mirrors a bracket and is the opener
      // itself otherwise; apostrophes inside are text.
      const qsizetype close = QStringEnd(Text, i);
      if (close < 0) return -1;
      i = close;
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A doubled quote inside stays inside: it reads as the end and a new start.
      const qsizetype close = Text.indexOf(c, i + 1);
      if (close < 0) return -1;
      i = close;
    } else if (c == QLatin1Char('/') && i + 1 < n && Text[i + 1] == QLatin1Char('*')) {
      const qsizetype close = Text.indexOf(QLatin1String("*/"), i + 2);
      if (close < 0) return -1;
      i = close + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && Text[i + 1] == QLatin1Char('-')) {
      const qsizetype close = Text.indexOf(QLatin1Char('\n'), i + 2);
      if (close < 0) return -1;
      i = close;
    }
  }
  return -1;
}

}  // namespace

// Cuts the script at the current terminator and runs the pieces in order. After SET TERM ^ ; the
// semicolons of a procedure body no longer split it, until SET TERM ; ^ switches back.
void TDB::ExecSQLStrings(int idTR, const QString& SQLText, bool InTr, bool NoShowError) {
  // No prepared statement may hold a view that the script drops.
  if (SQLText.contains(QLatin1String("DROP VIEW"))) {
    FreeReadSQLs();
    FreeWriteSQLs();
  }
  if (!InTr) StartTransaction(idTR);
  // The back statement is used without moving it forward, so it stays the first to be recycled and
  // the texts of the other statements survive the script.
  TSQL* q = GetWriteSQLs(idTR).back().get();
  ++q->FUse;
  // PSQL bodies use ":name" for their own variables: nothing may be taken for a parameter.
  const bool paramCheckOff = SQLText.contains(QLatin1Char(':'));
  // The statement returns to the pool, where later users need their parameters recognised; the
  // destructor sees to that on an exception too.
  struct TRestore {
    TSQL* Sql;
    bool Active;
    ~TRestore() {
      if (Active) Sql->SetParamCheck(true);
    }
  } restore{q, paramCheckOff};
  if (paramCheckOff) q->SetParamCheck(false);

  QChar term = QLatin1Char(';');
  const qsizetype n = SQLText.size();
  qsizetype pos = 0;
  bool first = true;
  for (;;) {
    const qsizetype end = pos < n ? FindTerminator(SQLText, term, pos) : -1;
    QString piece = pos >= n ? QString() : (end < 0 ? SQLText.mid(pos) : SQLText.mid(pos, end - pos));
    pos = end < 0 ? n : end + 1;
    if (!first) piece = piece.trimmed();
    first = false;
    // Past the end of the text the piece is empty, and this is what ends the loop.
    if (piece.isEmpty()) break;
    // A comment after the last statement (with or without a newline) is no statement.
    if (OnlyComments(piece)) {
      if (end < 0) break;
      continue;
    }
    if (piece.toUpper().startsWith(QLatin1String("SET TERM "))) {
      // "SET TERM " is nine characters long, so index 9 holds the new terminator.
      if (piece.size() >= 10) term = piece[9];
      continue;
    }
    q->SetSQL(piece);
    try {
      // A COMMIT inside the script ends the transaction, and the next statement needs a new one.
      if (!q->Transaction()->Active()) q->Transaction()->StartTransaction();
      q->ExecQuery();
    } catch (const EQIROError&) {
      // With NoShowError a failed statement is skipped and the script goes on with the next.
      if (!NoShowError) throw;
    }
  }
  if (!InTr) {
    try {
      CommitTransaction(idTR);
    } catch (const EQIROError&) {
      if (!NoShowError) throw;
    }
  }
}

// Executes the statement once per item and gives all its parameters that same item: "3,5" runs it
// with 3 and then with 5. An empty list executes nothing.
void TDB::ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, bool InTr) {
  if (!InTr) StartTransaction(idTR);
  TSQLRef q = PrepareWriteSQL(idTR, SQLText);
  const QStringList items = SplitCommaText(SQLParams);
  for (const QString& item : items) {
    for (int i = 0; i < q->ParamCount(); ++i) {
      TFbParam& p = q->Params(i);
      if (p.SQLType() == SQLTypeChar || p.SQLType() == SQLTypeVarchar) {
        p.SetString(item);
      } else {
        bool ok = false;
        const qlonglong v = item.trimmed().toLongLong(&ok);
        // Items before the bad one have already been executed; their changes stay uncommitted in
        // the transaction.
        if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(item));
        p.SetInt64(v);
      }
    }
    q->ExecQuery();
  }
  if (!InTr) CommitTransaction(idTR);
}
