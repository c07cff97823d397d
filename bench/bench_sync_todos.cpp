// bench-deps: qiro_sync qiro_testsupport
// A two-way run of the to-dos over two databases of N to-dos each: half of them paired and
// unchanged, a quarter paired and changed since the last run, a quarter new on each side; then
// a second run that finds nothing to do. Printed for N = 10,000 and N = 100,000; the time per
// to-do should stay about the same.
#include "model/tasks/ToDos.h"
#include "SyncBench.h"

namespace {
TDateTime Clk;

void RunOnce(int N) { SyncBench::RunScheduled<TToDoList>(N, Clk, skToDos, siToDos, "ToDos", "idToDo", "to-do", "To-do"); }
}  // namespace

int main(int argc, char** argv) { return SyncBench::Main(argc, argv, Clk, RunOnce, 100000); }
