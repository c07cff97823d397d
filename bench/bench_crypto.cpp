// bench-deps: qiro_testsupport qiro_database
// Writes and reads 100,000 short text values through TDB, plain and under each algorithm
// ordinal, and prints the time of each against plain; then the bare cost of the item cipher per
// value (with the key schedule kept, and with a real key schedule for every value).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "database/Data.h"
#include "database/crypto/ItemCipher.h"
#include "support/TestSupport.h"

namespace {

constexpr int kRows = 100000;
const char* const kNames[] = {"Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple", "Blowfish",
                              "Twofish_128",  "Twofish_256",  "Square"};

QString Value(int i) { return QStringLiteral("Contact %1, Street %2").arg(i).arg(i % 977); }

struct Times {
  double write = 0, read = 0;
};

Times Run(TDB& db, int kind) {
  static int tables = 0;
  const QString table = QStringLiteral("B%1").arg(++tables);
  db.ExecSQLStrings(1, QStringLiteral("create table %1 (ID integer not null primary key, Name varchar(80));").arg(table),
                    false, false);
  if (kind >= 0)
    db.SetPassword("bench password", TABSCryptoAlgorithm(kind));
  else
    db.SetPassword("", craRijndael_128);
  Times t;
  QElapsedTimer timer;
  timer.start();
  db.StartTransaction(1);
  auto w = db.PrepareWriteSQL(1, QStringLiteral("insert into %1 (ID, Name) values (:P0, :P1)").arg(table));
  for (int i = 0; i < kRows; ++i) {
    w->Params(0).SetInt64(i);
    w->Params(1).SetString(Value(i));
    w->ExecQuery();
  }
  db.CommitTransaction(1);
  t.write = timer.nsecsElapsed() / 1e9;

  timer.restart();
  auto q = db.PrepareReadSQL(QStringLiteral("select ID, Name from %1").arg(table));
  q->ExecQuery();
  int rows = 0, bad = 0;
  for (; !q->Eof(); q->Next(), ++rows)
    if (q->Field(1).AsString() != Value(int(q->Field(0).AsInt64()))) ++bad;
  q->Close();
  t.read = timer.nsecsElapsed() / 1e9;
  if (rows != kRows || bad) std::printf("!! kind %d: %d rows, %d wrong values\n", kind, rows, bad);
  return t;
}

void CipherOnly() {
  std::printf("\nitem cipher alone, one 30-byte value (ns per value):\n");
  std::printf("%-14s %12s %16s\n", "ordinal", "encrypt", "fresh key+enc");
  const QByteArray value = QByteArray("Contact 12345, Street 678 ....").left(30);
  for (int alg = 0; alg <= 7; ++alg) {
    auto c = InitCryptoAlg(alg, "bench password");
    QByteArray buf = value;
    QElapsedTimer timer;
    const int n = 200000;
    timer.start();
    for (int i = 0; i < n; ++i) {
      c->InitKey("bench password");
      c->EncodeBuffer(buf.data(), int(buf.size()));
    }
    const double cached = double(timer.nsecsElapsed()) / n;
    // Alternating passwords force a real key schedule every time.
    const int m = 20000;
    timer.restart();
    for (int i = 0; i < m; ++i) {
      c->InitKey(i & 1 ? "bench password" : "other password");
      c->EncodeBuffer(buf.data(), int(buf.size()));
    }
    const double fresh = double(timer.nsecsElapsed()) / m;
    std::printf("%-14s %12.0f %16.0f\n", kNames[alg], cached, fresh);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.fdb");
  CreateEmptyDatabase(path);
  TDB db;
  OpenAs(db, path);

  // The machine is shared: every kind runs three times, interleaved, and the best time counts.
  constexpr int kRounds = 3;
  std::printf("%d short text values written (one transaction) and read back through TDB, best of %d\n",
              kRows, kRounds);
  Run(db, -1);  // warms the engine's cache and files: the first run is always slower
  Times best[9];
  for (Times& t : best) t = {1e9, 1e9};
  for (int round = 0; round < kRounds; ++round)
    for (int kind = -1; kind <= 7; ++kind) {
      const Times t = Run(db, kind);
      best[kind + 1].write = std::min(best[kind + 1].write, t.write);
      best[kind + 1].read = std::min(best[kind + 1].read, t.read);
    }
  std::printf("%-14s %9s %9s %11s %11s\n", "kind", "write s", "read s", "write/plain", "read/plain");
  for (int kind = -1; kind <= 7; ++kind) {
    const Times& t = best[kind + 1];
    std::printf("%-14s %9.3f %9.3f %11.2f %11.2f\n", kind < 0 ? "plain" : kNames[kind], t.write, t.read,
                t.write / best[0].write, t.read / best[0].read);
  }
  db.Close();
  CipherOnly();
  return 0;
}
