// Background-synchronization settings and templates on real databases: loading keeps the
// stored time, lines mark records modified, update-or-insert, defaults per type, deleting a
// job with what it made.
#include "ConfigTest.h"
#include "model/config/NotifyStrings.h"
#include "model/config/Templates.h"
#include "model/config/ThreadParams.h"

namespace {
class ThreadParams : public ConfigDB {};
class Templates : public ConfigDB {};
}  // namespace

QIRO_CONFIG_SUITE(ThreadParams);
QIRO_CONFIG_SUITE(Templates);

TEST(NotifyStrings, LinesAndValues) {
  struct Case {
    const char* text;
    QStringList lines;
  } cases[] = {{"", {}},
               {"a", {"a"}},
               {"a\r\n", {"a"}},
               {"a\r\n\r\nb", {"a", "", "b"}},
               {"a\nb\rc\r\n", {"a", "b", "c"}},
               {"\n", {""}}};
  for (const Case& c : cases) EXPECT_EQ(TNotifyStrings::SplitLines(QLatin1String(c.text)), c.lines) << c.text;

  TNotifyStrings s;
  int changes = 0;
  s.OnChange = [&] { ++changes; };
  s.SetValues(QStringLiteral("TreeID"), QStringLiteral("5"));
  s.Add(QStringLiteral("Other=x=y"));
  EXPECT_EQ(s.Values(QStringLiteral("treeid")), QStringLiteral("5"));
  EXPECT_EQ(s.Values(QStringLiteral("Other")), QStringLiteral("x=y"));
  s.SetValues(QStringLiteral("TREEID"), QStringLiteral("6"));
  EXPECT_EQ(s.Strings(), (QStringList{"TREEID=6", "Other=x=y"}));
  s.SetValues(QStringLiteral("TreeID"), QString());
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(s.Values(QStringLiteral("Missing")), QString());
}

// A stored job comes back unmodified with its own LastChanged; the login column holds name
// and password; rows without a sync type are left out by LoadAll.
TEST_P(ThreadParams, RoundTripAndLoadAll) {
  TThreadParamList list(FDB);
  TThreadParam* p = list.AddNew();
  EXPECT_GE(p->idThreadParam(), 100);
  EXPECT_FALSE(p->Modified());
  EXPECT_TRUE(p->DeleteItems());
  p->SetSyncType(stiCalFeed);
  p->SetName(QStringLiteral("Feed ✓"));
  p->SetURL(QStringLiteral("https://example.org/cal.ics"));
  p->SetItemTypes(TItemTypes{itTask, itToDo});
  p->SetLogin(QStringLiteral("me"));
  p->SetPassword(QStringLiteral("p|w"));
  p->Params().SetValues(QStringLiteral("idCalendar"), QStringLiteral("17"));
  p->Params().Add(QStringLiteral("Café=1"));
  p->SetRun(1u << trOnExit);
  p->SetRunEvery(15);
  p->SetDirection(sdToQIRO);
  p->SetDeleteItems(false);
  EXPECT_TRUE(p->Modified());
  TThreadParam* zero = list.AddNew();
  zero->SetName(QStringLiteral("no type"));
  list.Store(false);
  EXPECT_FALSE(p->Modified());
  const TDateTime stored = p->LastChanged();

  FClock = FClock + 2.0;
  TThreadParamList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  TThreadParam* r = again[0];
  EXPECT_EQ(r->idThreadParam(), p->idThreadParam());
  EXPECT_FALSE(r->Modified());
  EXPECT_EQ(r->LastChanged(), stored);
  EXPECT_EQ(r->SyncType(), stiCalFeed);
  EXPECT_EQ(r->Name(), QStringLiteral("Feed ✓"));
  EXPECT_EQ(r->URL(), QStringLiteral("https://example.org/cal.ics"));
  EXPECT_EQ(r->ItemTypes(), (TItemTypes{itTask, itToDo}));
  EXPECT_EQ(r->Login(), QStringLiteral("me"));
  EXPECT_EQ(r->Password(), QStringLiteral("p|w"));
  EXPECT_EQ(r->Params().Strings(), (QStringList{"idCalendar=17", "Café=1"}));
  EXPECT_EQ(r->Run(), 2);
  EXPECT_EQ(r->RunEvery(), 15);
  EXPECT_EQ(r->Direction(), sdToQIRO);
  EXPECT_FALSE(r->DeleteItems());

  // One changed line marks the job and stamps it; a second Store updates the same row.
  r->Params().SetValues(QStringLiteral("idCalendar"), QStringLiteral("18"));
  EXPECT_TRUE(r->Modified());
  EXPECT_EQ(r->LastChanged(), FClock);
  again.Store(false);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Threads")), 2);
  again.Load(zero->idThreadParam());
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0]->Name(), QStringLiteral("no type"));
  // A login without "|" leaves name and password as they were: empty on a new object.
  EXPECT_TRUE(again[0]->Login().isEmpty());
  EXPECT_TRUE(again[0]->Password().isEmpty());
  again.Load(p->idThreadParam());
  EXPECT_EQ(again[0]->Params().Values(QStringLiteral("idCalendar")), QStringLiteral("18"));

  // An unmodified job writes nothing; one whose row is gone is inserted again with its id.
  Exec(QStringLiteral("delete from Threads"));
  again[0]->Store(false);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Threads")), 0);
  again[0]->SetRunEvery(30);
  again[0]->Store(false);
  EXPECT_EQ(RawInt(QStringLiteral("select idThread from Threads")), p->idThreadParam());
}

// Deleting a job removes its calendar, its category with that category's tasks and to-dos,
// its to-do list and its pairs; a value that is no id names nothing.
TEST_P(ThreadParams, DeleteParamWithWhatItMade) {
  const int32_t cal = (17 << 24) | 5, other = (17 << 24) | 6;
  for (int32_t id : {cal, other})
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,ReadOnly) "
                        "values(%1,1,-1,-1,'1.2.2020',0)")
             .arg(id));
  Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Color,CategoryIndex) values(444,'1.1.2020',0,20)"));
  Exec(QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,Category,ReadAccess,WriteAccess,Created,LastChanged,"
                      "StartTime,EndTime) values(%1,0,%2,444,-1,-1,'1.1.2020','1.1.2020','1.1.2020','1.1.2020')")
           .arg((int64_t(3) << 56) | 1)
           .arg(other));
  Exec(QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,Category,ReadAccess,WriteAccess,Created,LastChanged,"
                      "StartTime,EndTime) values(%1,0,%2,2,-1,-1,'1.1.2020','1.1.2020','1.1.2020','1.1.2020')")
           .arg((int64_t(3) << 56) | 2)
           .arg(other));

  TThreadParamList list(FDB);
  TThreadParam* p = list.AddNew();
  p->SetSyncType(stiCalFeed);
  p->Params().SetValues(QStringLiteral("idCalendar"), QString::number(cal));
  p->Params().SetValues(QStringLiteral("CategoryID"), QStringLiteral("444"));
  p->Params().SetValues(QStringLiteral("TreeID"), QStringLiteral("0 or 1=1"));
  TThreadParam* keep = list.AddNew();
  keep->SetSyncType(stGoogle);
  list.Store(false);
  Exec(QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idLocalRecord,idRecord,LastChanged) "
                      "values(26,%1,9,1,2,'1.1.2020')")
           .arg(p->idThreadParam()));
  Exec(QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idLocalRecord,idRecord,LastChanged) "
                      "values(26,%1,9,1,2,'1.1.2020')")
           .arg(keep->idThreadParam()));

  list.DeleteParam(12345);  // unknown: nothing
  EXPECT_EQ(list.Count(), 2);
  list.DeleteParam(p->idThreadParam());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], keep);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Threads")), 1);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Calendars")), 1);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Categories where idCategory=444")), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Tasks where Category=444")), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Tasks")), 1);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from SyncInfo")), 1);
}

// Loading keeps the stored time and leaves templates unmodified; Load by type orders by
// position; the lines are UTF-8 joined by CR LF.
TEST_P(Templates, RoundTripAndLoadByType) {
  TTemplateList list(FDB);
  TTemplate* first = list.AddNew();
  EXPECT_EQ(first->Index(), 0);
  EXPECT_FALSE(first->Modified());
  first->SetTemplateType(ttMailFilter);
  first->SetName(QStringLiteral("Second"));
  first->SetIndex(2);
  first->Text().SetText(QStringLiteral("line 1\r\nZeile ✓"));
  TTemplate* other = list.AddNew();
  other->SetTemplateType(ttToDo);
  other->SetName(QStringLiteral("To-do"));
  TTemplate* t3 = list.AddNew();
  t3->SetTemplateType(ttMailFilter);
  t3->SetName(QStringLiteral("First"));
  t3->SetIndex(1);
  t3->SetLastChanged(Ms(2022, 2, 3, 4, 5, 6, 7));
  TTemplate* t4 = list.AddNew();
  EXPECT_EQ(t4->Index(), 3);
  EXPECT_TRUE(t4->Modified());
  t4->SetName(QStringLiteral("Fourth"));
  list.Store(false);

  FClock = FClock + 1.0;
  TTemplateList again(Open());
  again.Load(ttMailFilter);
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again[0]->Name(), QStringLiteral("First"));
  EXPECT_EQ(again[0]->LastChanged(), Ms(2022, 2, 3, 4, 5, 6, 7));
  EXPECT_FALSE(again[0]->Modified());
  EXPECT_EQ(again[1]->Name(), QStringLiteral("Second"));
  EXPECT_EQ(again[1]->Text().Strings(), (QStringList{"line 1", "Zeile ✓"}));
  EXPECT_EQ(again[1]->Index(), 2);
  again.LoadAll();
  EXPECT_EQ(again.Count(), 4);

  // Lookups by name and id; adding on demand; deleting one and all.
  EXPECT_EQ(again.FindTemplate(QString(), true), nullptr);
  EXPECT_EQ(again.FindTemplate(QStringLiteral("To-do"), false)->idTemplate(), other->idTemplate());
  EXPECT_EQ(again.FindTemplate(QStringLiteral("to-do"), false), nullptr);
  TTemplate* added = again.FindTemplate(QStringLiteral("New one"), true);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Index(), 4);
  EXPECT_EQ(again.FindTemplate(added->idTemplate()), added);
  again.DeleteTemplate(other->idTemplate(), false);
  again.DeleteTemplate(4711, false);
  EXPECT_EQ(again.Count(), 4);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Templates")), 3);
  again.DeleteAllTemplates();
  EXPECT_EQ(again.Count(), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Templates")), 0);
}

// One default per type: the previous default of the same type is cleared (and stored as
// changed); other types keep theirs.
TEST_P(Templates, OneDefaultPerType) {
  TTemplateList list(FDB);
  TTemplate* taskA = list.AddNew();
  taskA->SetTemplateType(ttTask);
  TTemplate* taskB = list.AddNew();
  taskB->SetTemplateType(ttTask);
  TTemplate* todo = list.AddNew();
  todo->SetTemplateType(ttToDo);
  taskA->SetDefault(true);
  todo->SetDefault(true);
  list.Store(false);

  FClock = FClock + 1.0;
  taskB->SetDefault(true);
  EXPECT_FALSE(taskA->Default());
  EXPECT_TRUE(taskA->Modified());
  EXPECT_EQ(taskA->LastChanged(), FClock);
  EXPECT_TRUE(todo->Default());
  EXPECT_FALSE(todo->Modified());
  list.Store(false);
  TTemplateList again(Open());
  again.Load(ttTask);
  ASSERT_EQ(again.Count(), 2);
  EXPECT_FALSE(again.FindTemplate(taskA->idTemplate())->Default());
  EXPECT_TRUE(again.FindTemplate(taskB->idTemplate())->Default());
}
