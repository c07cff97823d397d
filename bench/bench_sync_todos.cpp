// bench-deps: qiro_sync qiro_testsupport
// A two-way run of the to-dos over two databases of N to-dos each: half of them paired and
// unchanged, a quarter paired and changed since the last run, a quarter new on each side; then
// a second run that finds nothing to do. Printed for N = 10,000 and N = 100,000; the time per
// to-do should stay about the same.
#include <cstdio>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/StatusFrm.h"
#include "model/tasks/ToDos.h"
#include "sync/Sync.h"
#include "SyncBench.h"

namespace {
using SyncBench::Clock;
using SyncBench::Secs;

TDateTime Clk;

void Fill(TToDo* t, const QString& tag, int i) {
  t->SetTitle(QStringLiteral("To-do %1%2").arg(tag).arg(i));
  const TDateTime start = EncodeDateTime(2025, 1, 1, 8, 0) + i / 96.0;
  t->SetStartTime(start);
  t->SetEndTime(start + 1.0 / 48);
  t->SetLocation(QStringLiteral("Room %1").arg(i % 50));
}

int LiveToDos(TDB& DB) { return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from ToDos where Status=0")); }

void RunOnce(int N) {
  QTemporaryDir dir;
  std::unique_ptr<TDB> db[3];
  SyncBench::OpenTwo(dir, db);

  const int paired = N * 3 / 4, fresh = N / 4;
  const auto s0 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  std::vector<int64_t> ids[3];
  for (int side : {1, 2}) {
    TToDoList l(db[side].get());
    for (int i = 0; i < paired; ++i) {
      TToDo* t = l.AddNew();
      Fill(t, QString(), i);
      ids[side].push_back(t->idItem());
    }
    for (int i = 0; i < fresh; ++i) Fill(l.AddNew(), side == 1 ? QStringLiteral("A") : QStringLiteral("B"), i);
    l.Store(false, false);
  }
  Clk = EncodeDateTime(2025, 1, 2, 10, 0);
  {
    TSyncInfoList pairs(db[1].get(), stQIROSync);
    pairs.Load(db[2]->idDB(), skToDos);
    for (int i = 0; i < paired; ++i) pairs.Add(ids[2][static_cast<size_t>(i)], ids[1][static_cast<size_t>(i)], QString());
    pairs.Store(false, false);
  }
  // A quarter of each side changed since: the first database's from the front of the paired
  // ones, the second's from their end.
  Clk = EncodeDateTime(2025, 1, 3, 10, 0);
  for (int side : {1, 2}) {
    TToDoList l(db[side].get());
    l.LoadAll();
    for (int i = 0; i < N / 4; ++i) {
      const int k = side == 1 ? i : paired - 1 - i;
      l.FindItem(ids[side][static_cast<size_t>(k)])->SetLocation(QStringLiteral("changed %1").arg(side));
    }
    l.Store(false, false);
  }
  const auto s1 = Clock::now();

  Clk = EncodeDateTime(2025, 1, 4, 10, 0);
  ShowStatus(QString(), 0, true);
  const auto t0 = Clock::now();
  Synchronization(*db[1], *db[2], sdBoth, siToDos, true);
  const auto t1 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 5, 10, 0);
  Synchronization(*db[1], *db[2], sdBoth, siToDos, true);
  const auto t2 = Clock::now();
  HideStatus();

  std::printf(
      "N=%6d  setup %7.2f s  two-way run %7.2f s (%.1f us per to-do)  second run %6.2f s (%.1f us per to-do)  "
      "to-dos after: %d / %d\n",
      N, Secs(s0, s1), Secs(t0, t1), Secs(t0, t1) * 1e6 / (2.0 * N), Secs(t1, t2), Secs(t1, t2) * 1e6 / (2.0 * N),
      LiveToDos(*db[1]), LiveToDos(*db[2]));
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  InitLangFrom(ProgramFolder(), 0x0409);
  SetNowSource([] { return Clk; });
  RunOnce(10000);
  if (argc < 2 || QString::fromLatin1(argv[1]) != QLatin1String("small")) RunOnce(100000);
  return 0;
}
