// bench-deps: qiro_database qiro_testsupport
// Inserts and reads 100,000 rows of four columns through TDB and through the bare client API
// in the same run, on embedded databases in a temporary folder, and prints both rates and the
// cost of the layer. Each side runs three times; the best time counts.
#include <ibase.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <vector>

#include "database/Data.h"
#include "support/TestSupport.h"

namespace {

constexpr int kRows = 100000;
// QString constants, as the item classes pass QStringLiteral texts.
const QString kCreate =
    QStringLiteral("create table T (ID integer not null, Name varchar(40), Amount bigint, Stamp timestamp)");
// Same columns in the same order as the statement with question marks in BareInsert, so both sides
// write equal rows.
const QString kInsert = QStringLiteral("insert into T (ID, Name, Amount, Stamp) values (:P0, :P1, :P2, :P3)");
const QString kSelect = QStringLiteral("select ID, Name, Amount, Stamp from T");

// The longest name, "item name 99999", has 15 ASCII characters, so it fits both the column and the
// 40-byte buffer of BareInsert.
QString NameOf(int i) { return QStringLiteral("item name %1").arg(i); }

// Totals over all the rows a side has read. Comparing them shows that both sides got the same data
// without keeping the rows.
struct Sums {
  int64_t ids = 0, amounts = 0, chars = 0;
  double days = 0;
  bool operator==(const Sums& o) const {
    // The days are compared exactly, so both sides must turn a stamp into the same double and add
    // the rows in the same order.
    return ids == o.ids && amounts == o.amounts && chars == o.chars && days == o.days;
  }
};

// ---- through TDB --------------------------------------------------------------------------
double TdbInsert(TDB& db) {
  // The timer covers the start of the transaction and its commit, as it does in BareInsert.
  QElapsedTimer t;
  t.start();
  db.StartTransaction(1);
  const TDateTime base = EncodeDateTime(2024, 1, 1);
  for (int i = 0; i < kRows; ++i) {
    // The statement is requested again for each row, so whatever that costs counts towards the
    // layer; the bare side prepares once before its loop.
    auto w = db.PrepareWriteSQL(1, kInsert);
    w->Params(0).SetInteger(i);
    w->Params(1).SetString(NameOf(i));
    w->Params(2).SetInt64(int64_t(i) * 1000);
    // A step of a thousandth of a day, 86.4 seconds, so the rows cover 100 days.
    w->Params(3).SetDateTime(base + i / 1000.0);
    w->ExecQuery();
  }
  db.CommitTransaction(1);
  return t.nsecsElapsed() / 1e9;
}

// Adds to the totals it is given, so the caller passes in fresh ones.
double TdbRead(TDB& db, Sums& s) {
  QElapsedTimer t;
  t.start();
  auto q = db.ExecReadSQL(kSelect);
  while (!q->Eof()) {
    s.ids += q->Field(0).AsInteger();
    s.chars += q->Field(1).AsString().size();
    s.amounts += q->Field(2).AsInt64();
    s.days += q->Field(3).AsDateTime().Value;
    q->Next();
  }
  q->Close();
  return t.nsecsElapsed() / 1e9;
}

// ---- through the bare client API --------------------------------------------------------------
void Check(const ISC_STATUS* st) {
  // A status vector holds an error when its first entry is 1 and the code after it is not zero.
  // The benchmark then ends at once, as its figures would mean nothing.
  if (st[0] == 1 && st[1]) {
    isc_print_status(st);
    std::exit(1);
  }
}

// Owns one attachment, from the constructor to the destructor; the functions below borrow its
// handle.
struct Bare {
  isc_db_handle db = 0;
  explicit Bare(const QString& file) {
    ISC_STATUS_ARRAY st;
    // After the version byte each entry is a tag, a length byte and that many characters: 6 for
    // the user name, 18 for "Providers=Engine12". A changed text needs its length changed too. The
    // provider entry selects the embedded engine.
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                        isc_dpb_config, 18, 'P', 'r', 'o', 'v', 'i', 'd', 'e', 'r', 's', '=',
                        'E', 'n', 'g', 'i', 'n', 'e', '1', '2'};
    const QByteArray name = QFile::encodeName(file);
    isc_attach_database(st, 0, name.constData(), &db, sizeof dpb, dpb);
    Check(st);
  }
  ~Bare() {
    ISC_STATUS_ARRAY st;
    isc_detach_database(st, &db);
  }
  // The caller has to commit the transaction it gets. The parameter blocks are not
  // zero-terminated, so their sizes are passed along.
  isc_tr_handle Start(bool write) {
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    const char w[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_no_rec_version, isc_tpb_wait};
    const char r[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    isc_start_transaction(st, &tr, 1, &db, write ? sizeof w : sizeof r, write ? w : r);
    Check(st);
    return tr;
  }
};

// The descriptor lives inside mem, so mem must outlive it and must not be resized while it is in
// use. The zero fill clears all pointers, and sqln tells the client library how many columns there
// is room for.
XSQLDA* NewDA(std::vector<char>& mem, int n) {
  mem.assign(XSQLDA_LENGTH(n), 0);
  auto* da = reinterpret_cast<XSQLDA*>(mem.data());
  da->version = SQLDA_VERSION1;
  da->sqln = static_cast<ISC_SHORT>(n);
  return da;
}

double BareInsert(Bare& b) {
  QElapsedTimer t;
  t.start();
  ISC_STATUS_ARRAY st;
  isc_tr_handle tr = b.Start(true);
  isc_stmt_handle stmt = 0;
  isc_dsql_allocate_statement(st, &b.db, &stmt);
  Check(st);
  // Length 0 means that the text ends at its zero byte; 3 is the SQL dialect.
  isc_dsql_prepare(st, &tr, &stmt, 0, "insert into T (ID, Name, Amount, Stamp) values (?, ?, ?, ?)", 3, nullptr);
  Check(st);
  std::vector<char> mem;
  XSQLDA* in = NewDA(mem, 4);
  isc_dsql_describe_bind(st, &stmt, 1, in);
  Check(st);
  int32_t id;
  char name[40];
  int64_t amount;
  ISC_TIMESTAMP stamp;
  short ind[4] = {0, 0, 0, 0};
  // The odd type code, one above the base type, marks a value that may be null, which makes the
  // library read the indicator. The indicators stay 0, meaning not null.
  in->sqlvar[0].sqltype = SQL_LONG + 1, in->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
  // Fixed text instead of the described varchar, so the buffer needs no length prefix; the length
  // is set for each row in the loop.
  in->sqlvar[1].sqltype = SQL_TEXT + 1, in->sqlvar[1].sqldata = name;
  in->sqlvar[2].sqltype = SQL_INT64 + 1, in->sqlvar[2].sqldata = reinterpret_cast<char*>(&amount);
  in->sqlvar[2].sqlscale = 0;
  in->sqlvar[3].sqltype = SQL_TIMESTAMP + 1, in->sqlvar[3].sqldata = reinterpret_cast<char*>(&stamp);
  for (int i = 0; i < 4; ++i) in->sqlvar[i].sqlind = &ind[i];
  const TDateTime base = EncodeDateTime(2024, 1, 1);
  for (int i = 0; i < kRows; ++i) {
    // The descriptor points at these locals, so filling them is enough and nothing is bound again.
    id = i;
    const QByteArray n = NameOf(i).toUtf8();
    std::memcpy(name, n.constData(), n.size());
    in->sqlvar[1].sqllen = static_cast<ISC_SHORT>(n.size());
    amount = int64_t(i) * 1000;
    stamp = DateTimeToTimestamp(base + i / 1000.0);
    isc_dsql_execute(st, &tr, &stmt, 3, in);
    Check(st);
  }
  isc_dsql_free_statement(st, &stmt, DSQL_drop);
  isc_commit_transaction(st, &tr);
  Check(st);
  return t.nsecsElapsed() / 1e9;
}

// Does the work of TdbRead with a single output descriptor, whose buffers each fetch overwrites.
double BareRead(Bare& b, Sums& s) {
  QElapsedTimer t;
  t.start();
  ISC_STATUS_ARRAY st;
  isc_tr_handle tr = b.Start(false);
  isc_stmt_handle stmt = 0;
  isc_dsql_allocate_statement(st, &b.db, &stmt);
  std::vector<char> mem;
  XSQLDA* out = NewDA(mem, 4);
  // Given the descriptor, prepare also describes the output columns, so only the data and
  // indicator pointers are left to set.
  isc_dsql_prepare(st, &tr, &stmt, 0, kSelect.toUtf8().constData(), 3, out);
  Check(st);
  int32_t id;
  // Two length bytes followed by room for 40 bytes of text.
  char name[42];
  int64_t amount;
  ISC_TIMESTAMP stamp;
  short ind[4];
  char* data[4] = {reinterpret_cast<char*>(&id), name, reinterpret_cast<char*>(&amount), reinterpret_cast<char*>(&stamp)};
  for (int i = 0; i < 4; ++i) out->sqlvar[i].sqldata = data[i], out->sqlvar[i].sqlind = &ind[i];
  isc_dsql_execute(st, &tr, &stmt, 3, nullptr);
  Check(st);
  // Fetch returns 0 for a row and 100 after the last one; any other value ends the loop as well.
  while (isc_dsql_fetch(st, &stmt, 3, out) == 0) {
    s.ids += id;
    // A varchar arrives with its length in front, low byte first: 15 and 0 for a name of 15 bytes.
    // The unsigned casts keep a byte above 127 from turning negative.
    const int len = static_cast<unsigned char>(name[0]) | (static_cast<unsigned char>(name[1]) << 8);
    s.chars += QString::fromUtf8(name + 2, len).size();
    s.amounts += amount;
    s.days += TimestampToDateTime(stamp).Value;
  }
  isc_dsql_free_statement(st, &stmt, DSQL_drop);
  isc_commit_transaction(st, &tr);
  return t.nsecsElapsed() / 1e9;
}

QString FreshDatabase(const QTemporaryDir& dir, const QString& name) {
  const QString file = dir.filePath(name);
  // Later runs use the same file name, so the database of the run before has to go first.
  QFile::remove(file);
  CreateEmptyDatabase(file);
  TDB db;
  OpenAs(db, file);
  db.ExecSQLStrings(1, kCreate, false, false);
  return file;
}

}  // namespace

int main() {
  QTemporaryDir dir(QDir::tempPath() + "/qiro-bench-XXXXXX");
  // Start values far above any real time, so the first run always replaces them.
  double tdbIns = 1e9, tdbRead = 1e9, bareIns = 1e9, bareRead = 1e9;
  Sums tdbSums, bareSums;
  for (int run = 0; run < 3; ++run) {
    {
      // Each side has its own block, so its connection object is gone before the other side
      // starts. Within a block the insert must come first, as the read depends on its rows.
      const QString file = FreshDatabase(dir, "bare.fdb");
      Bare b(file);
      bareIns = std::min(bareIns, BareInsert(b));
      // Reset in each run; the check after the loop therefore compares the last run of both sides.
      bareSums = Sums();
      bareRead = std::min(bareRead, BareRead(b, bareSums));
    }
    {
      const QString file = FreshDatabase(dir, "tdb.fdb");
      TDB db;
      OpenAs(db, file);
      tdbIns = std::min(tdbIns, TdbInsert(db));
      tdbSums = Sums();
      tdbRead = std::min(tdbRead, TdbRead(db, tdbSums));
    }
  }
  // Rates are printed only when both sides have read the same data.
  if (!(tdbSums == bareSums)) {
    std::printf("the two sides read different data\n");
    return 1;
  }
  std::printf("%d rows of 4 columns (embedded engine), best of 3 runs\n", kRows);
  // A ratio above 1 means that TDB is slower: 1.25 is a quarter more time than the bare API.
  std::printf("insert: TDB %8.0f rows/s   bare API %8.0f rows/s   TDB/bare time %.2f\n", kRows / tdbIns,
              kRows / bareIns, tdbIns / bareIns);
  std::printf("read:   TDB %8.0f rows/s   bare API %8.0f rows/s   TDB/bare time %.2f\n", kRows / tdbRead,
              kRows / bareRead, tdbRead / bareRead);
  // Adds the best insert and the best read, which may come from different runs.
  std::printf("total:  TDB/bare time %.2f\n", (tdbIns + tdbRead) / (bareIns + bareRead));
  return 0;
}
