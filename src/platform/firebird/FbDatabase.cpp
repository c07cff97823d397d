/*
 * Manages connections and transactions through the client library's C API. A database keeps
 * unowned pointers to its transactions and statements, which register themselves and are told when
 * the connection or a transaction ends. Text parameters become the binary blocks that the API
 * takes at attach or transaction start. Closing follows a fixed order: cursors, rollback,
 * statement handles, detach. A transaction may be active here while the engine has not started it
 * yet; its first request for the handle starts it.
 */
#include "platform/firebird/FbDatabase.h"

#include <QFile>
#include <algorithm>

#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbSQL.h"
#include "platform/text/CodePage.h"

namespace {

// An entry is the tag, one length byte and the data. One byte holds at most 255, so a value of 300
// bytes is cut to its first 255.
void AddString(QByteArray& pb, char tag, const QByteArray& value) {
  const int n = std::min<int>(value.size(), 255);
  pb.append(tag);
  pb.append(static_cast<char>(n));
  pb.append(value.constData(), n);
}

// The value follows its length byte 4 with the low byte first: 8192 (0x2000) is written as 00 20
// 00 00.
void AddInt(QByteArray& pb, char tag, int32_t value) {
  pb.append(tag);
  pb.append(char(4));
  for (int i = 0; i < 4; ++i) pb.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

template <class T>
void Remove(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFbDatabase

TFbDatabase::TFbDatabase() = default;

// Transactions and statements may outlive the database. Clearing their back pointers keeps their
// destructors from reaching into lists that no longer exist.
TFbDatabase::~TFbDatabase() {
  ForceClose();
  for (TFbTransaction* t : FTransactions) t->FDatabase = nullptr;
  for (TFbSQL* s : FStatements) s->FDatabase = nullptr;
}

// Setting the same name again is accepted even while connected.
void TFbDatabase::SetDatabaseName(const QString& name) {
  if (name == FDatabaseName) return;
  if (Connected()) fb::Fail(QStringLiteral("Cannot change the name of an open database"));
  FDatabaseName = name;
}

QByteArray TFbDatabase::BuildDPB(bool create, bool local) const {
  QByteArray dpb;
  dpb.append(char(isc_dpb_version1));
  for (const QString& line : FParams) {
    // Only the first "=" separates, so "password=a=b" gives the value "a=b". The key is trimmed,
    // the value is taken as it stands.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
    const QString value = eq < 0 ? QString() : line.mid(eq + 1);
    if (key == QLatin1String("user_name"))
      AddString(dpb, isc_dpb_user_name, StringToAnsi(value));
    else if (key == QLatin1String("password"))
      AddString(dpb, isc_dpb_password, StringToAnsi(value));
    else if (key == QLatin1String("lc_ctype"))
      AddString(dpb, isc_dpb_lc_ctype, value.toLatin1());
    else if (key == QLatin1String("sql_role_name"))
      AddString(dpb, isc_dpb_sql_role_name, StringToAnsi(value));
    else if (create && key == QLatin1String("page_size"))
      AddInt(dpb, isc_dpb_page_size, value.toInt());
    else if (create && key == QLatin1String("sql_dialect"))
      AddInt(dpb, isc_dpb_sql_dialect, value.toInt());
    else if (create && key == QLatin1String("set_db_charset"))
      AddString(dpb, isc_dpb_set_db_charset, value.toLatin1());
  }
  if (local) AddString(dpb, isc_dpb_config, QByteArrayLiteral("Providers=Engine12"));
  return dpb;
}

void TFbDatabase::Open() {
  if (Connected()) return;
  if (FDatabaseName.isEmpty()) fb::Fail(QStringLiteral("Database name is missing"));
  const bool local = !fb::IsRemoteName(FDatabaseName);
  if (local) fb::PrepareEmbeddedEnvironment();
  const QByteArray dpb = BuildDPB(false, local);
  const QByteArray name = QFile::encodeName(FDatabaseName);
  ISC_STATUS_ARRAY status;
  isc_db_handle h = 0;
  isc_attach_database(status, static_cast<short>(name.size()), name.constData(), &h,
                      static_cast<short>(dpb.size()), dpb.constData());
  fb::Check(status);
  // The handle is stored only after the check, so a failed attach leaves the object disconnected.
  FHandle = h;
}

void TFbDatabase::CreateDatabase() {
  if (Connected()) fb::Fail(QStringLiteral("Database is already open"));
  const bool local = !fb::IsRemoteName(FDatabaseName);
  if (local) fb::PrepareEmbeddedEnvironment();
  const QByteArray dpb = BuildDPB(true, local);
  const QByteArray name = QFile::encodeName(FDatabaseName);
  ISC_STATUS_ARRAY status;
  isc_db_handle h = 0;
  isc_create_database(status, static_cast<short>(name.size()), name.constData(), &h,
                      static_cast<short>(dpb.size()), dpb.constData(), 0);
  fb::Check(status);
  FHandle = h;
}

// Cursors are closed before the rollback of their transaction, and statement handles are dropped
// while the connection still exists. Errors are ignored, because the caller goes on to detach
// whatever happens here.
void TFbDatabase::ReleaseAll() noexcept {
  for (TFbTransaction* t : FTransactions) {
    // With the flag cleared, Active() below is true only for a transaction that the engine really
    // has, so a deferred one needs no rollback call.
    t->FDeferred = false;
    if (t->Active()) {
      ISC_STATUS_ARRAY status;
      for (TFbSQL* s : FStatements)
        if (s->FTransaction == t) s->CursorEnded();
      isc_rollback_transaction(status, &t->FHandle);
      t->FHandle = 0;
    }
  }
  for (TFbSQL* s : FStatements) s->ReleaseHandle();
}

void TFbDatabase::Close() {
  if (!Connected()) return;
  ReleaseAll();
  ISC_STATUS_ARRAY status;
  isc_detach_database(status, &FHandle);
  // When the detach fails this throws with FHandle still set, so the object counts as connected.
  // The transactions and statements have been released by then.
  fb::Check(status);
  FHandle = 0;
}

void TFbDatabase::ForceClose() noexcept {
  if (!Connected()) return;
  ReleaseAll();
  ISC_STATUS_ARRAY status;
  isc_detach_database(status, &FHandle);
  FHandle = 0;
}

// ---------------------------------------------------------------------------------------------
// TFbTransaction

TFbTransaction::TFbTransaction(TFbDatabase* database) { SetDefaultDatabase(database); }

// A destructor must not throw, so a failed rollback only forgets the handle. Leaving the
// database's list comes last because Rollback uses FDatabase to find the cursors.
TFbTransaction::~TFbTransaction() {
  if (Active()) {
    try {
      Rollback();
    } catch (...) {
      FHandle = 0;
    }
  }
  if (FDatabase) Remove(FDatabase->FTransactions, this);
}

void TFbTransaction::SetDefaultDatabase(TFbDatabase* database) {
  if (database == FDatabase) return;
  if (Active()) fb::Fail(QStringLiteral("Cannot change the database of an active transaction"));
  if (FDatabase) Remove(FDatabase->FTransactions, this);
  FDatabase = database;
  if (FDatabase) FDatabase->FTransactions.push_back(this);
}

// Tags are appended in the order of the lines, after the version byte. Blank lines are skipped and
// an unknown word fails, so a misspelt option cannot silently change the isolation.
QByteArray TFbTransaction::BuildTPB() const {
  static const struct {
    const char* name;
    char tag;
  } kItems[] = {
      {"read", isc_tpb_read},
      {"write", isc_tpb_write},
      {"read_committed", isc_tpb_read_committed},
      {"rec_version", isc_tpb_rec_version},
      {"no_rec_version", isc_tpb_no_rec_version},
      {"concurrency", isc_tpb_concurrency},
      {"consistency", isc_tpb_consistency},
      {"wait", isc_tpb_wait},
      {"nowait", isc_tpb_nowait},
      {"no_auto_undo", isc_tpb_no_auto_undo},
  };
  QByteArray tpb;
  tpb.append(char(isc_tpb_version3));
  for (const QString& line : FParams) {
    const QString item = line.trimmed().toLower();
    bool known = false;
    for (const auto& k : kItems)
      if (item == QLatin1String(k.name)) {
        tpb.append(k.tag);
        known = true;
      }
    if (!known && !item.isEmpty())
      fb::Fail(QStringLiteral("Unknown transaction parameter: %1").arg(line));
  }
  return tpb;
}

void TFbTransaction::StartTransaction() {
  if (Active()) fb::Fail(QStringLiteral("Transaction is already active"));
  if (!FDatabase || !FDatabase->Connected()) fb::Fail(QStringLiteral("Database not open"));
  // Active() is true from here on, although BuildTPB has not run: an unknown parameter then shows
  // up only at the first use of the handle.
  if (DeferStart) {
    FDeferred = true;
    return;
  }
  Begin();
}

void TFbTransaction::Begin() {
  if (!FDatabase || !FDatabase->Connected()) fb::Fail(QStringLiteral("Database not open"));
  const QByteArray tpb = BuildTPB();
  ISC_STATUS_ARRAY status;
  isc_tr_handle h = 0;
  isc_start_transaction(status, &h, 1, FDatabase->Handle(), static_cast<unsigned short>(tpb.size()),
                        tpb.constData());
  fb::Check(status);
  FHandle = h;
  // Cleared only after success. If the engine refuses the start, the transaction stays deferred
  // and the next call of Handle() tries again.
  FDeferred = false;
}

void TFbTransaction::Commit() {
  if (!Active()) fb::Fail(QStringLiteral("Transaction is not active"));
  // The engine has never seen this transaction, so dropping the flag is the whole commit.
  if (FDeferred) {
    FDeferred = false;
    return;
  }
  if (FDatabase)
    for (TFbSQL* s : FDatabase->FStatements)
      if (s->FTransaction == this) s->CursorEnded();
  ISC_STATUS_ARRAY status;
  isc_commit_transaction(status, &FHandle);
  // A failed commit throws before FHandle is cleared, so the transaction stays active and the
  // caller can still roll it back. Its cursors are closed already.
  fb::Check(status);
  FHandle = 0;
}

void TFbTransaction::Rollback() {
  if (!Active()) fb::Fail(QStringLiteral("Transaction is not active"));
  if (FDeferred) {
    FDeferred = false;
    return;
  }
  if (FDatabase)
    for (TFbSQL* s : FDatabase->FStatements)
      if (s->FTransaction == this) s->CursorEnded();
  ISC_STATUS_ARRAY status;
  isc_rollback_transaction(status, &FHandle);
  fb::Check(status);
  FHandle = 0;
}

// Goes through StartTransaction, so with DeferStart this only marks the transaction and the engine
// start waits for Handle().
void TFbTransaction::EnsureActive() {
  if (Active()) return;
  if (!AutoStart) fb::Fail(QStringLiteral("Transaction is not active"));
  StartTransaction();
}
