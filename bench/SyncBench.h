#pragma once
// What the synchronization benchmarks share: two distinct databases made from the template in
// a temporary folder, opened with full rights, a clock in seconds, the pairing of items made
// on both sides, timed runs and the program's entry point.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <sys/resource.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include "database/Data.h"
#include "database/WriteFaults.h"
#include "foundation/LangStr.h"
#include "foundation/StatusFrm.h"
#include "model/core/SyncInfo.h"
#include "support/TestSupport.h"
#include "sync/Sync.h"
#include "SyncFloor.h"

namespace SyncBench {

using Clock = std::chrono::steady_clock;
inline double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

/// Where a benchmark's database files lie: all in its temporary folder, or those of one side
/// (the side's database and its floor's copy) in the test server's folder, opened through the
/// server over 127.0.0.1 as its administrator. Converts from the folder for an all-local run.
class TPlaces {
 public:
  TPlaces(const QTemporaryDir& Dir, int ServerSide = 0) : FDir(Dir), FServerSide(ServerSide) {}
  TPlaces(const TPlaces&) = delete;
  TPlaces& operator=(const TPlaces&) = delete;
  ~TPlaces() {
    for (const QString& f : FServerFiles) QFile::remove(f);
  }
  int ServerSide() const { return FServerSide; }
  /// Side's file Name as this process sees it (the server's files get the folder's unique name
  /// in front, as several benchmarks may share the server).
  QString File(int Side, const QString& Name) const {
    if (Side != FServerSide) return FDir.filePath(Name);
    const QString f = QDir(TestServer().Dir).filePath(QFileInfo(FDir.path()).fileName() + u'-' + Name);
    if (!FServerFiles.contains(f)) FServerFiles << f;
    return f;
  }
  /// Opens Side's file Name with full rights.
  std::unique_ptr<TDB> Open(int Side, const QString& Name) const {
    std::unique_ptr<TDB> db;
    if (Side == FServerSide) {
      const TTestServer s = TestServer();
      db = OpenTestDB(s.Host + u':' + File(Side, Name), s.User, s.Password);
    } else {
      db = OpenTestDB(File(Side, Name));
    }
    db->Rights() = TUserRights{-1, -1, true, false, false, false};
    return db;
  }
  /// " server" when a side lies on the server, for the printed lines.
  const char* Label() const { return FServerSide ? " server" : ""; }

 private:
  const QTemporaryDir& FDir;
  const int FServerSide;
  mutable QStringList FServerFiles;
};

/// With QIRO_BENCH_KEEP set, Dir stays when the benchmark ends (its path printed), for a look
/// at the databases or runs of the program by hand.
inline void KeepIfAsked(QTemporaryDir& Dir) {
  if (!qEnvironmentVariableIsSet("QIRO_BENCH_KEEP")) return;
  Dir.setAutoRemove(false);
  std::printf("folder %s\n", qPrintable(Dir.path()));
}

/// Opens "s1.qiro" and "s2.qiro" as DB[1] and DB[2], each with a database id of its own, as a
/// database the program made has (the template has none, which is read again at every use, and
/// two copies of one template would count as one file copied).
inline void OpenTwo(const TPlaces& Places, std::unique_ptr<TDB> (&DB)[3]) {
  for (int side : {1, 2}) {
    CopyTemplateDatabase(Places.File(side, QStringLiteral("s%1.qiro").arg(side)));
    DB[side] = Places.Open(side, QStringLiteral("s%1.qiro").arg(side));
    DB[side]->ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), side == 1 ? 171717 : 424242, false);
    DB[side]->Close();
    DB[side] = Places.Open(side, QStringLiteral("s%1.qiro").arg(side));
  }
}

/// Pairs the first Count items of Ids[1] with those of Ids[2] in the first database's
/// synchronization info of Kind, as a former run would have left them.
inline void PairFirst(std::unique_ptr<TDB> (&DB)[3], int32_t Kind, const std::vector<int64_t> (&Ids)[3], int Count) {
  TSyncInfoList pairs(DB[1].get(), stQIROSync);
  pairs.Load(DB[2]->idDB(), Kind);
  for (int i = 0; i < Count; ++i) pairs.Add(Ids[2][static_cast<size_t>(i)], Ids[1][static_cast<size_t>(i)], QString());
  pairs.Store(false, false);
}

/// Which of the Paired items the change number i on a side touches: the first database's from
/// the front of the paired ones, the second's from their end, so that no pair changes on both.
inline int64_t ChangedId(const std::vector<int64_t> (&Ids)[3], int Side, int Paired, int i) {
  return Ids[Side][static_cast<size_t>(Side == 1 ? i : Paired - 1 - i)];
}

/// Adds Paired items to L (their ids appended to Ids) and then Fresh ones tagged "A" on the
/// first side and "B" on the second; Fill(item, tag, i) gives an item its content.
template <class L, class F>
void AddPairedAndFresh(L& List, int Side, int Paired, int Fresh, std::vector<int64_t>& Ids, F Fill) {
  for (int i = 0; i < Paired; ++i) {
    auto* t = List.AddNew();
    Fill(t, QString(), i);
    Ids.push_back(t->idItem());
  }
  for (int i = 0; i < Fresh; ++i) Fill(List.AddNew(), Side == 1 ? QStringLiteral("A") : QStringLiteral("B"), i);
}

/// The items of a view that are not deleted.
inline int LiveCount(TDB& DB, const char* View) {
  return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where Status=0").arg(QLatin1String(View)));
}

/// One two-way run of the kinds in Items with the status shown, as the program shows it; its
/// time in seconds.
inline double TimedRun(TDB& A, TDB& B, int32_t Items) {
  ShowStatus(QString(), 0, true);
  const auto t0 = Clock::now();
  Synchronization(A, B, sdBoth, Items, true);
  const auto t1 = Clock::now();
  HideStatus();
  return Secs(t0, t1);
}

/// The processor time of the whole process (the embedded engine's threads included): on a
/// shared machine steadier than the elapsed time, which waits for the disk and other programs.
inline double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// A table the second run must at least read: the ids and change times of the kind's items.
struct TReadSpec {
  const char* Table;
  const char* Id;
};

/// Reads the ids and change times of Reads and the whole pair table on both sides, as the
/// least a run must read to find that nothing changed; its time in seconds.
inline double ReadFloor(std::unique_ptr<TDB> (&DB)[3], const std::vector<TReadSpec>& Reads) {
  const auto t0 = Clock::now();
  for (int side : {1, 2}) {
    QStringList sqls{QStringLiteral("select * from SyncInfo")};
    for (const TReadSpec& r : Reads)
      sqls << QStringLiteral("select %1, LastChanged from %2").arg(QLatin1String(r.Id), QLatin1String(r.Table));
    for (const QString& sql : sqls)
      for (TSQLRef q = DB[side]->ExecReadSQL(sql); !q->Eof(); q->Next()) {
      }
  }
  return Secs(t0, Clock::now());
}

/// How many times the no-change run and its read floor run, alternately.
constexpr int NoChangePairs = 5;

inline double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

/// "run/floor" of each pair, as printed.
inline QString PairTimes(const std::vector<double>& Runs, const std::vector<double>& Floors) {
  QStringList pairs;
  for (size_t i = 0; i < Runs.size(); ++i) pairs << QStringLiteral("%1/%2").arg(Runs[i], 0, 'f', 2).arg(Floors[i], 0, 'f', 2);
  return pairs.join(u' ');
}

/// Statements per copied item, as printed.
inline QString PerCopy(const TStatementCount& Made, size_t Copied) {
  const double n = Copied ? static_cast<double>(Copied) : 1.0;
  return QStringLiteral("%1 (%2 reads, %3 writes)")
      .arg(static_cast<double>(Made.Total()) / n, 0, 'f', 2)
      .arg(static_cast<double>(Made.Reads) / n, 0, 'f', 2)
      .arg(static_cast<double>(Made.Writes) / n, 0, 'f', 2);
}

/// Two two-way runs of the kinds in Items over the databases DB (s1.qiro and s2.qiro of
/// Places), each measured against its floor: the first against the same end state made in
/// copies of both databases with the least work (the copied rows read, then written: SyncFloor),
/// the second, which finds nothing to
/// do, against reading what it must compare (Reads; the first is the kind's own table), as the
/// median of NoChangePairs pairs of them. The first run is on day Day of January 2025 at 10:00, the
/// second a day later. Prints both ratios, the statements executed per copied item (rows
/// inserted or updated in the kind's own table on either side) by the first run and by its
/// floor, and the first run's peak memory per item (N items per side, and 2N of both sides); a
/// floor whose end state differs from the run's is reported and its ratio left out.
/// Thrown after the first run when QIRO_BENCH_FIRST_RUN_ONLY is set; Main ends the program.
struct TFirstRunDone {};

inline void RunAgainstFloor(const TPlaces& Places, std::unique_ptr<TDB> (&DB)[3], int32_t Items, TDateTime& Clk,
                            int Day, const std::vector<TReadSpec>& Reads, int N, const char* Noun) {
  std::unique_ptr<TDB> floor[3];
  for (int side : {1, 2}) {
    DB[side]->Close();
    DB[side].reset();
    const QString copy = Places.File(side, QStringLiteral("f%1.qiro").arg(side));
    QFile::remove(copy);
    QFile::copy(Places.File(side, QStringLiteral("s%1.qiro").arg(side)), copy);
    DB[side] = Places.Open(side, QStringLiteral("s%1.qiro").arg(side));
  }

  Clk = EncodeDateTime(2025, 1, Day, 10, 0);
  SyncFloor::ResetPeak();
  const double rssBefore = SyncFloor::PeakBytes();
  const TStatementCount runBefore = StatementCount();
  const double runCpu0 = CpuSeconds();
  const double run = TimedRun(*DB[1], *DB[2], Items);
  const double runCpu = CpuSeconds() - runCpu0;
  const TStatementCount runMade = StatementCount() - runBefore;
  const double peak = SyncFloor::PeakBytes() - rssBefore;
  // For a heap profiler (with one size as the argument): the program ends here (see Main), so
  // that its process-wide peak is the first run's.
  if (qEnvironmentVariableIsSet("QIRO_BENCH_FIRST_RUN_ONLY")) {
    std::printf("first run %.2f s, peak %.1f MB\n", run, peak / 1048576.0);
    std::fflush(stdout);
    throw TFirstRunDone{};
  }

  double floorTime = 0;
  size_t floorRows = 0, copied = 0;
  TStatementCount floorMade;
  const QString kindTable = QString::fromLatin1(Reads.front().Table).toUpper();
  QString differs;
  SyncFloor::TSnapshot before[3], after[3];
  SyncFloor::TPlan plan[3];
  for (int side : {1, 2}) {
    floor[side] = Places.Open(side, QStringLiteral("f%1.qiro").arg(side));
    before[side] = SyncFloor::Snap(*floor[side]);
    after[side] = SyncFloor::Snap(*DB[side]);
    plan[side] = SyncFloor::Diff(before[side], after[side]);
  }
  // A run cannot copy a row it has not read: the floor reads the rows it copies, with one
  // statement per table on the source side, and writes them. The writes alone are printed too.
  const double copyReadCpu0 = CpuSeconds();
  const auto r0 = Clock::now();
  for (int side : {1, 2}) SyncFloor::ReadSources(*floor[side], plan[3 - side]);
  const double copyRead = Secs(r0, Clock::now());
  const double copyReadCpu = CpuSeconds() - copyReadCpu0;
  double floorCpu = 0;
  for (int side : {1, 2}) {
    floorRows += SyncFloor::Rows(plan[side]);
    if (auto it = plan[side].find(kindTable); it != plan[side].end())
      copied += it->second.Inserts.size() + it->second.Updates.size();
    const TStatementCount floorBefore = StatementCount();
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    SyncFloor::Apply(*floor[side], before[side], plan[side]);
    floorTime += Secs(t0, Clock::now());
    floorCpu += CpuSeconds() - c0;
    const TStatementCount made = StatementCount() - floorBefore;
    floorMade.Reads += made.Reads;
    floorMade.Writes += made.Writes;
    const QString d = SyncFloor::FirstDifference(after[side], SyncFloor::Snap(*floor[side]));
    if (differs.isEmpty() && !d.isEmpty()) differs = QStringLiteral("side %1, %2").arg(side).arg(d);
    floor[side]->Close();
  }

  Clk = EncodeDateTime(2025, 1, Day + 1, 10, 0);
  const TStatementCount secondBefore = StatementCount();
  // Under callgrind (--instr-atstart=no --collect-atstart=no: the rest runs uninstrumented),
  // the first no-change run and its read floor are counted each in a dump of its own:
  // instruction counts compare them where times are noisy.
#ifdef CALLGRIND_START_INSTRUMENTATION
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
#endif
  std::vector<double> seconds{TimedRun(*DB[1], *DB[2], Items)};
#ifdef CALLGRIND_START_INSTRUMENTATION
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("no-change run");
#endif
  const TStatementCount secondMade = StatementCount() - secondBefore;
#ifdef CALLGRIND_START_INSTRUMENTATION
  CALLGRIND_TOGGLE_COLLECT;
#endif
  std::vector<double> readFloors{ReadFloor(DB, Reads)};
#ifdef CALLGRIND_START_INSTRUMENTATION
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("read floor");
  CALLGRIND_STOP_INSTRUMENTATION;
#endif
  // On a shared machine one pair of them varies by a fifth: more pairs, alternately, and the
  // medians (each run finds nothing to do, as the first did); the ratio is the median of the
  // pairs' own, each taken in one stretch of the machine's load.
  for (int i = 1; i < NoChangePairs; ++i) {
    seconds.push_back(TimedRun(*DB[1], *DB[2], Items));
    readFloors.push_back(ReadFloor(DB, Reads));
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < seconds.size(); ++i) ratios.push_back(seconds[i] / readFloors[i]);
  const double second = Median(seconds), readFloor = Median(readFloors), noChangeRatio = Median(ratios);

  const double fullFloor = floorTime + copyRead;
  std::printf("N=%6d %-9s%s first run %7.2f s, floor %7.2f s (%zu rows): %5.2fx   no-change run %6.2f s, "
              "read floor %6.2f s: %5.2fx   peak %.2f KB per %s (%.1f MB; %.2f KB per item of both sides)\n",
              N, Noun, Places.Label(), run, fullFloor, floorRows, run / fullFloor, second, readFloor,
              noChangeRatio, peak / 1024.0 / N, Noun, peak / 1048576.0, peak / 1024.0 / (2.0 * N));
  std::printf("  no-change runs and read floors, %zu of each, alternately (above: the medians of the times and of "
              "the pairs' ratios): %s\n",
              seconds.size(),
              qPrintable(PairTimes(seconds, readFloors)));
  std::printf("  statements per copied %s (%zu copied): first run %s, floor %s; no-change run %lld in all\n", Noun,
              copied, qPrintable(PerCopy(runMade, copied)), qPrintable(PerCopy(floorMade, copied)),
              static_cast<long long>(secondMade.Total()));
  std::printf("  the floor's writes alone %.2f s: %.2fx (its reads %.2f s); cpu seconds: first run %.2f, floor %.2f "
              "(%.2fx), its writes alone %.2f (%.2fx)\n",
              floorTime, run / floorTime, copyRead, runCpu, floorCpu + copyReadCpu, runCpu / (floorCpu + copyReadCpu),
              floorCpu, runCpu / floorCpu);
  if (!differs.isEmpty())
    std::printf("  the floor's end state differs from the run's (%s): the first ratio means nothing\n",
                qPrintable(differs));
  std::fflush(stdout);
}

/// The benchmark programs' entry point: English texts, Clk as the program's clock, then
/// RunOnce for 10,000 items and, unless the argument is "small", for Large items; a number as
/// the argument runs that size alone (two sizes split a fixed cost from one per item).
inline int Main(int argc, char** argv, TDateTime& Clk, const std::function<void(int)>& RunOnce, int Large) {
  InitLangFrom(ProgramFolder(), 0x0409);
  SetNowSource([&Clk] { return Clk; });
  const QString arg = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
  try {
    if (arg.toInt() > 0) {
      RunOnce(arg.toInt());
      return 0;
    }
    RunOnce(10000);
    if (arg != QLatin1String("small")) RunOnce(Large);
  } catch (const TFirstRunDone&) {
  }
  return 0;
}

/// The same for a benchmark with a server variant: each size runs with both sides local, then,
/// when the test server is set (QIRO_TEST_SERVER and the rest, as for the tests), once more with
/// the second side on the server.
inline int MainWithServer(int argc, char** argv, TDateTime& Clk, void (*RunOnce)(int N, int ServerSide), int Large) {
  const bool server = TestServer().Available();
  if (!server) std::printf("no test server (QIRO_TEST_SERVER unset): the server variant is skipped\n");
  return Main(
      argc, argv, Clk,
      [&](int N) {
        RunOnce(N, 0);
        if (server) RunOnce(N, 2);
      },
      Large);
}

/// Gives a task or to-do its title (Noun, Tag and i), a half-hour slot and a room.
template <class T>
void FillScheduled(T* Item, const char* Noun, const QString& Tag, int i) {
  Item->SetTitle(QStringLiteral("%1 %2%3").arg(QLatin1String(Noun)).arg(Tag).arg(i));
  const TDateTime start = EncodeDateTime(2025, 1, 1, 8, 0) + i / 96.0;
  Item->SetStartTime(start);
  Item->SetEndTime(start + 1.0 / 48);
  Item->SetLocation(QStringLiteral("Room %1").arg(i % 50));
}

/// A two-way run of one scheduled kind (tasks, to-dos) over two databases of N items each:
/// half of them paired and unchanged, a quarter paired and changed since the last run, a
/// quarter new on each side; then a second run that finds nothing to do, both against their
/// floors. Table and IdColumn name the kind's table and id, Title is the items' title word; Clk
/// is the clock the program reads.
template <class L>
void RunScheduled(int N, TDateTime& Clk, int32_t PairKind, int32_t SyncItems, const char* Table, const char* IdColumn,
                  const char* Noun, const char* Title) {
  QTemporaryDir dir;
  KeepIfAsked(dir);
  std::unique_ptr<TDB> db[3];
  OpenTwo(dir, db);

  const int paired = N * 3 / 4, fresh = N / 4;
  const auto s0 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  std::vector<int64_t> ids[3];
  for (int side : {1, 2}) {
    L l(db[side].get());
    AddPairedAndFresh(l, side, paired, fresh, ids[side],
                      [&](auto* t, const QString& tag, int i) { FillScheduled(t, Title, tag, i); });
    l.Store(false, false);
  }
  Clk = EncodeDateTime(2025, 1, 2, 10, 0);
  PairFirst(db, PairKind, ids, paired);
  // A quarter of each side changed since.
  Clk = EncodeDateTime(2025, 1, 3, 10, 0);
  for (int side : {1, 2}) {
    L l(db[side].get());
    l.LoadAll();
    for (int i = 0; i < N / 4; ++i)
      l.FindItem(ChangedId(ids, side, paired, i))->SetLocation(QStringLiteral("changed %1").arg(side));
    l.Store(false, false);
  }
  const auto s1 = Clock::now();

  std::printf("N=%6d  setup %7.2f s\n", N, Secs(s0, s1));
  RunAgainstFloor(dir, db, SyncItems, Clk, 4, {{Table, IdColumn}}, N, Noun);
}

}  // namespace SyncBench
