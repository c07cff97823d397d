// bench-deps: qiro_sync qiro_testsupport
// A two-way run of the to-dos over two databases of N to-dos each: half of them paired and
// unchanged, a quarter paired and changed since the last run, a quarter new on each side; then
// a second run that finds nothing to do. Printed for N = 10,000 and N = 100,000; the time per
// to-do should stay about the same.
#include "foundation/LangStr.h"
#include "model/tasks/ToDos.h"
#include "SyncBench.h"

namespace {
TDateTime Clk;

void Fill(TToDo* t, const QString& tag, int i) {
  t->SetTitle(QStringLiteral("To-do %1%2").arg(tag).arg(i));
  const TDateTime start = EncodeDateTime(2025, 1, 1, 8, 0) + i / 96.0;
  t->SetStartTime(start);
  t->SetEndTime(start + 1.0 / 48);
  t->SetLocation(QStringLiteral("Room %1").arg(i % 50));
}

void RunOnce(int N) { SyncBench::RunScheduled<TToDoList>(N, Clk, skToDos, siToDos, "ToDos", "to-do", Fill); }
}  // namespace

int main(int argc, char** argv) {
  InitLangFrom(ProgramFolder(), 0x0409);
  SetNowSource([] { return Clk; });
  RunOnce(10000);
  if (argc < 2 || QString::fromLatin1(argv[1]) != QLatin1String("small")) RunOnce(100000);
  return 0;
}
