// Exceptions of a task series: found again in the stored series, and kept when the series is
// written anew around them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TasksFixture.h"
#include "model/tasks/Tasks.h"

namespace {
class SeriesExceptionsTest : public TTasksDB {
 protected:
  /// The exceptions as (key, id of the task or 0).
  static std::vector<std::pair<QString, int64_t>> Entries(TTaskRepeatInfo& Rule) {
    std::vector<std::pair<QString, int64_t>> r;
    for (int i = 0; i < Rule.Exceptions().Count(); ++i)
      r.emplace_back(Rule.Exceptions().Key(i), Rule.Exceptions().Task(i) ? Rule.Exceptions().Task(i)->idItem() : 0);
    return r;
  }
  /// A daily series of Count occurrences from 10 March 2025, 9:00-10:00, stored; its master's id.
  int64_t AddDailySeries(const char* Title, int Count) {
    TTaskList L(FDB);
    TTask* m = L.AddNew();
    m->SetTitle(Title);
    m->SetStartTime(D(2025, 3, 10, 9));
    m->SetEndTime(D(2025, 3, 10, 10));
    m->RepeatInfo().SetOccurCount(Count);
    m->RepeatInfo().Store(false);
    m->Store(false);
    return m->idItem();
  }
  int64_t Children(int64_t Master) {
    return Int(QStringLiteral("select count(*) from Tasks where idParent=%1 and idTask<>idParent").arg(Master));
  }
  int64_t OnDay(int Day) {
    return Int(QStringLiteral("select count(*) from Tasks where StartTime>='2025-03-%1' and StartTime<'2025-03-%2'")
                   .arg(Day)
                   .arg(Day + 1));
  }
};

// A daily series of six from 10 March 9:00: the occurrence of 12 March moved to 15:00 with a
// reminder, the one of 14 March deleted, the master's title changed (which stores the master
// as changed, Repeating 2). The exceptions name 12 March (the moved task) and 14 March (none);
// an occurrence added for 15 March replaces the generated one when the series is written
// again, the moved row stays the same row with its reminder, and reading back finds the same
// exceptions. A kept exception whose row went meanwhile is inserted again.
TEST_F(SeriesExceptionsTest, MovedDeletedAndChangedMasterSurviveARewrite) {
  int64_t master = 0, moved = 0;
  {
    master = AddDailySeries("daily", 6);
    TTaskList S(FDB);
    S.LoadSerie(master);
    ASSERT_EQ(S.Count(), 6);
    TTask* t = S[2];
    moved = t->idItem();
    t->SetStartTime(D(2025, 3, 12, 15));
    t->Reminders().AddNew()->SetTime(D(2025, 3, 12, 14));
    t->Store(false);
    DeleteTask(S[4], dtmThis, false, false);
    S.FindItem(master)->SetTitle("master changed");
    S.FindItem(master)->Store(false);
  }
  ASSERT_EQ(Int(QStringLiteral("select Repeating from Tasks where idTask=%1").arg(master)), 2);

  int64_t added = 0;
  {
    TTaskList M(FDB);
    M.LoadSerie(master);
    TTask* m = M.FindItem(master);
    TTaskRepeatInfo& rule = m->RepeatInfo();
    rule.LoadToExceptions();
    using E = std::vector<std::pair<QString, int64_t>>;
    EXPECT_EQ(Entries(rule), (E{{"20250312", moved}, {"20250314", 0}}));
    const int i = rule.AddChangingException(D(2025, 3, 15));
    EXPECT_EQ(i, 2);
    TTask* extra = rule.Exceptions().Task(i);
    EXPECT_EQ(extra->StartTime(), D(2025, 3, 15, 9));
    EXPECT_EQ(extra->EndTime(), D(2025, 3, 15, 10));
    EXPECT_EQ(extra->Title(), "master changed");
    extra->SetTitle("extra");
    added = extra->idItem();
    rule.StoreFromExceptions(false);
    m->Store(false);
  }
  EXPECT_EQ(Children(master), 4);
  EXPECT_EQ(Int(QStringLiteral("select Repeating from Tasks where idTask=%1").arg(master)), 1);
  EXPECT_EQ(Time(QStringLiteral("select StartTime from Tasks where idTask=%1").arg(moved)), D(2025, 3, 12, 15));
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Reminders where idTask=%1").arg(moved)), 1);
  EXPECT_EQ(Str(QStringLiteral("select Title from Tasks where idTask=%1").arg(added)), "extra");
  EXPECT_EQ(Int(QStringLiteral("select Repeating from Tasks where idTask=%1").arg(added)), 2);
  for (int day : {11, 12, 13, 15}) EXPECT_EQ(OnDay(day), 1) << day;
  EXPECT_EQ(OnDay(14), 0);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(master)), 1);

  // Read back; the moved row is gone behind the rule's back and comes again.
  TTaskList M(FDB);
  M.LoadSerie(master);
  TTaskRepeatInfo& rule = M.FindItem(master)->RepeatInfo();
  rule.LoadToExceptions();
  using E = std::vector<std::pair<QString, int64_t>>;
  EXPECT_EQ(Entries(rule), (E{{"20250312", moved}, {"20250315", added}, {"20250314", 0}}));
  Exec(QStringLiteral("delete from Tasks where idTask=%1").arg(moved));
  rule.StoreFromExceptions(false);
  EXPECT_EQ(Children(master), 4);
  EXPECT_EQ(Time(QStringLiteral("select StartTime from Tasks where idTask=%1").arg(moved)), D(2025, 3, 12, 15));
  EXPECT_EQ(Str(QStringLiteral("select Title from Tasks where idTask=%1").arg(added)), "extra");
  EXPECT_EQ(OnDay(14), 0);
}

// Without stored exceptions the rewrite is the plain series; an added occurrence on a date the
// exceptions already name as deleted takes that entry, so it is written.
TEST_F(SeriesExceptionsTest, AddedOccurrenceTakesTheEntryOfItsDate) {
  TTaskList L(FDB);
  TTask* m = L.AddNew();
  m->SetTitle("three");
  m->SetStartTime(D(2025, 3, 10, 8));
  m->SetEndTime(D(2025, 3, 10, 9));
  m->RepeatInfo().SetOccurCount(3);
  m->RepeatInfo().Store(false);
  m->Store(false);
  TTaskRepeatInfo& rule = m->RepeatInfo();
  rule.LoadToExceptions();
  EXPECT_EQ(rule.Exceptions().Count(), 0);
  Exec(QStringLiteral("delete from Tasks where idParent=%1 and StartTime>'2025-03-11 12:00'").arg(m->idItem()));
  rule.LoadToExceptions();
  ASSERT_EQ(rule.Exceptions().Count(), 1);
  EXPECT_EQ(rule.Exceptions().Key(0), "20250312");
  EXPECT_EQ(rule.AddChangingException(D(2025, 3, 12)), 0);
  rule.Exceptions().Task(0)->SetTitle("back");
  rule.StoreFromExceptions(false);
  EXPECT_EQ(Children(m->idItem()), 2);
  EXPECT_EQ(Str(QStringLiteral("select Title from Tasks where StartTime='2025-03-12 08:00'")), "back");
}

// A rule shortened after its exceptions were read: a changed occurrence whose date left the
// rule goes with the generated ones; one whose date remains is the same row, written again.
TEST_F(SeriesExceptionsTest, ExceptionsWhoseDatesLeftTheRuleGo) {
  int64_t master = 0, second = 0, fourth = 0;
  {
    master = AddDailySeries("five", 5);
    TTaskList S(FDB);
    S.LoadSerie(master);
    ASSERT_EQ(S.Count(), 5);
    second = S[1]->idItem();
    fourth = S[3]->idItem();
    S[1]->SetTitle("second changed");
    S[3]->SetTitle("fourth changed");
    S.Store(false, false);
  }
  TTaskList M(FDB);
  M.LoadSerie(master);
  TTask* m = M.FindItem(master);
  TTaskRepeatInfo& rule = m->RepeatInfo();
  rule.LoadToExceptions();
  using E = std::vector<std::pair<QString, int64_t>>;
  ASSERT_EQ(Entries(rule), (E{{"20250311", second}, {"20250313", fourth}}));
  rule.SetOccurCount(3);
  rule.Exceptions().Task(0)->SetLocation("kept");
  rule.StoreFromExceptions(false);
  m->Store(false);

  EXPECT_EQ(Children(master), 2);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(fourth)), 0);
  for (int day : {10, 11, 12}) EXPECT_EQ(OnDay(day), 1) << day;
  for (int day : {13, 14}) EXPECT_EQ(OnDay(day), 0) << day;
  EXPECT_EQ(Str(QStringLiteral("select Title||'|'||Location from Tasks where idTask=%1").arg(second)), "second changed|kept");
  TTaskList again(FDB);
  again.LoadSerie(master);
  TTaskRepeatInfo& reread = again.FindItem(master)->RepeatInfo();
  reread.LoadToExceptions();
  EXPECT_EQ(Entries(reread), (E{{"20250311", second}}));
}
}  // namespace
