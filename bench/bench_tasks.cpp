// bench-deps: qiro_model qiro_testsupport
// Tasks: 100,000 tasks with a reminder each stored into and loaded from a real database, a
// batch of them loaded by ids, and the expansion of long recurrence rules.
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "model/tasks/Tasks.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
// The difference of two readings of the steady clock, which cannot jump backwards when the system
// time is set.
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
}  // namespace

int main(int argc, char** argv) {
  // The optional first argument is the number of tasks; a second one, read into S further down, is
  // the number of series.
  const int N = argc > 1 ? std::atoi(argv[1]) : 100000;
  InitLangFrom(ProgramFolder(), 0x0409);
  // The folder is declared before the database, so the database object is destroyed first and the
  // folder with its file is removed after it.
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  db->Rights() = TUserRights{-1, -1, true, false, false, false};

  const TDateTime base = EncodeDateTime(2025, 1, 1, 9);
  TTaskList list(db.get());
  const auto t0 = Clock::now();
  for (int i = 0; i < N; ++i) {
    TTask* t = list.AddNew();
    t->SetTitle(QStringLiteral("Task %1").arg(i));
    // One step is 0.01 day, or 14.4 minutes, and a task lasts 0.04 day, or 57.6 minutes, so
    // neighbours overlap; 100,000 tasks spread over 1,000 days.
    t->SetStartTime(base + i * 0.01);
    t->SetEndTime(base + i * 0.01 + 0.04);
    t->SetText(QStringLiteral("Some text of task %1").arg(i));
    t->Reminder().SetTime(base + i * 0.01 - 0.01);
  }
  const auto t1 = Clock::now();
  list.Store(false, false);
  const auto t2 = Clock::now();
  // A second, empty list, so that the figure comes from reading the rows back and not from the
  // items still held by the first list.
  TTaskList loaded(db.get());
  loaded.LoadAll();
  const auto t3 = Clock::now();
  QStringList ids;
  // Every tenth task, so 10,000 ids for N = 100,000. Building and joining the id text is part of
  // the time measured up to t4.
  for (int i = 0; i < N; i += 10) ids << QString::number(list.Get(i)->idItem());
  TTaskList some(db.get());
  some.Load(ids.join(u','));
  const auto t4 = Clock::now();

  // Rules without end: each expands to its 4000-date limit.
  constexpr int Rules = 1000;
  size_t dates = 0;
  const auto t5 = Clock::now();
  for (int i = 0; i < Rules; ++i) {
    // A new rule object in each round, so no round can reuse dates expanded by an earlier one.
    TRepeatInfo r(nullptr);
    r.SetStartDate(Now());
    r.SetRepeatEndType(retNoEnd);
    dates += r.Dates().size();
  }
  const auto t6 = Clock::now();

  // Task series: a yearly rule without end writes the master's rule and 20 child rows.
  const int S = argc > 2 ? std::atoi(argv[2]) : 500;
  TTaskList masters(db.get());
  for (int i = 0; i < S; ++i) {
    TTask* t = masters.AddNew();
    t->SetTitle(QStringLiteral("Series %1").arg(i));
    t->SetStartTime(base + i);
    t->SetEndTime(base + i + 0.04);
    t->Reminder().SetTime(base + i - 0.01);
    // Reads back the start set just above, so the task's start time has to be set first.
    t->RepeatInfo().SetStartDate(t->StartTime());
    t->RepeatInfo().SetRepeatEndType(retNoEnd);
    t->RepeatInfo().SetRepeatType(rtYearly1);
  }
  const auto t7 = Clock::now();
  // One transaction spans all the series, and its commit falls inside the measured time.
  db->StartTransaction(1);
  for (int i = 0; i < S; ++i) {
    masters.Get(i)->RepeatInfo().Store(true);
    masters.Get(i)->Store(true);
  }
  db->CommitTransaction(1);
  const auto t8 = Clock::now();
  // The title prefix keeps the "Task n" rows of the first part out of the count.
  const int seriesRows = db->ReadFieldAsInteger(QStringLiteral("select count(*) from TaskEditView where Title starting 'Series '"));

  std::printf("tasks: %d\n", N);
  std::printf("make in memory:      %.3f s\n", Secs(t0, t1));
  std::printf("store with reminder: %.3f s (%.0f tasks/s)\n", Secs(t1, t2), N / Secs(t1, t2));
  std::printf("load all:            %.3f s (%d tasks, %d with reminder)\n", Secs(t2, t3), loaded.Count(),
              [&] {
                int n = 0;
                // A zero reminder time counts as no reminder.
                for (int i = 0; i < loaded.Count(); ++i) n += loaded.Get(i)->Reminder().Time().IsZero() ? 0 : 1;
                return n;
              }());
  std::printf("load %lld by ids:    %.3f s (%d tasks)\n", static_cast<long long>(ids.size()), Secs(t3, t4), some.Count());
  std::printf("expand %d endless rules: %.3f s (%zu dates)\n", Rules, Secs(t5, t6), dates);
  std::printf("store %d yearly series:  %.3f s (%.2f ms/series, %d task rows)\n", S, Secs(t7, t8),
              S > 0 ? Secs(t7, t8) * 1e3 / S : 0.0, seriesRows);
  return 0;
}
