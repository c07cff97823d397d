// bench-deps: qiro_sync qiro_testsupport
// A two-way run of the tasks over two databases of N tasks each: half of them paired and
// unchanged, a quarter paired and changed since the last run, a quarter new on each side; then
// a second run that finds nothing to do. Printed for N = 10,000 and N = 100,000; the time per
// task should stay about the same.
#include "model/tasks/Tasks.h"
#include "SyncBench.h"

namespace {
TDateTime Clk;

void RunOnce(int N) { SyncBench::RunScheduled<TTaskList>(N, Clk, skTasks, siTasks, "Tasks", "idTask", "task", "Task"); }
}  // namespace

int main(int argc, char** argv) { return SyncBench::Main(argc, argv, Clk, RunOnce, 100000); }
