// Scenarios of the task family: calendars and tasks with their series, copied, changed,
// deleted and paired between two real databases.
#include "SyncFixture.h"
#include "model/config/Calendars.h"
#include "model/config/Categories.h"
#include "model/config/Users.h"
#include "model/core/ContactDates.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

TDateTime At(int Day, int Hour) { return EncodeDateTime(2025, 4, Day, Hour, 0); }

}  // namespace

class SyncTasksTest : public SyncTest {
 protected:
  /// Anna, born on 3 April 1990, on the first side; with an anniversary when one is given.
  void AddAnna(const QString& Anniversary = QString()) {
    WithContacts(1, [&](TContactList& l) {
      TContact* c = l.AddNew();
      c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
      c->SetFieldByID(cfBirthday, FormatContactDate(EncodeDateTime(1990, 4, 3)));
      if (!Anniversary.isEmpty()) c->SetFieldByID(cfAnniversary, Anniversary);
    });
  }
  bool SyncTasks(uint8_t Direction, bool AllowDelete = true, int32_t Items = siTasks) {
    return Sync(Direction, Items, AllowDelete);
  }

  static TTask* Find(TTaskList& L, const QString& Title) {
    for (int i = 0; i < L.Count(); ++i)
      if (L[i]->Title() == Title) return L[i];
    return nullptr;
  }
  void ChangeTask(int Side, const QString& Title, const std::function<void(TTask&)>& F) {
    WithTasks(Side, [&](TTaskList& l) {
      TTask* t = Find(l, Title);
      ASSERT_TRUE(t) << Title.toStdString();
      F(*t);
    });
  }
  void TrashTask(int Side, const QString& Title) {
    TTaskList l(&DB(Side));
    l.LoadAll();
    l.DeleteItems(QString::number(Find(l, Title)->idItem()), true, false);
    Tick();
  }

  /// Every live task as "title|start|end|calendar|category|location|series", sorted; series is
  /// "master" with the rule's count, the master's title for an occurrence, else empty.
  QStringList Tasks(int Side) {
    TTaskList l(&DB(Side));
    l.LoadAll();
    TCalendarList calendars(&DB(Side));
    calendars.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) {
      TTask* t = l[i];
      QString series;
      if (t->Repeating() != 0 && t->idParent() == t->idItem()) {
        t->RepeatInfo().Load();
        series = QStringLiteral("master of %1").arg(t->RepeatInfo().OccurCount());
      } else if (t->Repeating() != 0) {
        TTask* m = l.FindItem(t->idParent());
        series = m ? m->Title() : QStringLiteral("lost master");
      }
      TCalendar* c = calendars.FindItem(t->idCalendar());
      out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                 .arg(t->Title(), QString::number(t->StartTime().Value, 'f', 6),
                      QString::number(t->EndTime().Value, 'f', 6),
                      c ? c->Name() : QStringLiteral("no calendar"), t->Category().Name(), t->Location(), series);
    }
    out.sort();
    return out;
  }
  QStringList Calendars(int Side) {
    TCalendarList l(&DB(Side));
    l.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) out << l[i]->Name();
    out.sort();
    return out;
  }
  int TaskPairs() {
    const QString sql = QStringLiteral("select count(*) from SyncInfoView where idDatabase=%1").arg(skTasks);
    return DB(1).ReadFieldAsInteger(sql) + DB(2).ReadFieldAsInteger(sql);
  }
  int TrashedTasks(int Side) { return DB(Side).ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where Status=1")); }

  struct TState {
    QStringList Tasks[3], Calendars[3];
    int Pairs[3] = {};
    bool operator==(const TState& o) const {
      for (int s : {1, 2})
        if (Tasks[s] != o.Tasks[s] || Calendars[s] != o.Calendars[s] || Pairs[s] != o.Pairs[s]) return false;
      return true;
    }
  };
  TState State() {
    TState s;
    for (int side : {1, 2}) {
      s.Tasks[side] = Tasks(side);
      s.Calendars[side] = Calendars(side);
      s.Pairs[side] = PairRows(side);
    }
    return s;
  }
  /// A second run of the same kind changes nothing.
  void ExpectStable(uint8_t Direction, int32_t Items = siTasks) {
    const TState before = State();
    ASSERT_TRUE(SyncTasks(Direction, true, Items));
    EXPECT_EQ(State(), before);
  }
};

// A two-way run copies each side's calendars and tasks to the other, a task into the partner
// of its calendar; a second run changes nothing.
TEST_F(SyncTasksTest, NewCalendarsAndTasksAreCopiedBothWays) {
  const int32_t work = AddCalendar(1, QStringLiteral("Work"));
  AddTask(1, QStringLiteral("Meeting"), At(1, 9), work);
  AddCalendar(2, QStringLiteral("Home"));
  AddTask(2, QStringLiteral("Dentist"), At(2, 15));

  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Calendars(1), Calendars(2));
  EXPECT_TRUE(Calendars(1).contains(QStringLiteral("Work")));
  EXPECT_TRUE(Calendars(1).contains(QStringLiteral("Home")));
  EXPECT_EQ(Tasks(1), Tasks(2));
  ASSERT_EQ(Tasks(2).size(), 2);
  EXPECT_TRUE(Tasks(2).filter(QStringLiteral("Meeting|")).first().contains(QStringLiteral("|Work|")));
  ExpectStable(sdBoth);
}

// Paired tasks follow the LastChanged rule: a change on one side is copied to the other; when
// both changed, the later change wins.
TEST_F(SyncTasksTest, ChangesFollowTheLastChangedRule) {
  AddTask(1, QStringLiteral("Review"), At(3, 10));
  AddTask(1, QStringLiteral("Lunch"), At(3, 12));
  ASSERT_TRUE(SyncTasks(sdBoth));

  ChangeTask(2, QStringLiteral("Review"), [](TTask& t) { t.SetLocation(QStringLiteral("Room 2")); });
  ChangeTask(2, QStringLiteral("Lunch"), [](TTask& t) { t.SetLocation(QStringLiteral("Canteen")); });
  ChangeTask(1, QStringLiteral("Lunch"), [](TTask& t) { t.SetLocation(QStringLiteral("Park")); });  // later
  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Tasks(1), Tasks(2));
  EXPECT_EQ(Tasks(1).filter(QStringLiteral("|Room 2|")).size(), 1);
  EXPECT_EQ(Tasks(1).filter(QStringLiteral("|Park|")).size(), 1);
  ExpectStable(sdBoth);
}

// A copied task brings its reminders along: the partner gains the source's reminder, a
// partner whose source has none loses its own, and where neither side has any none is made.
TEST_F(SyncTasksTest, RemindersFollowTheCopiedTask) {
  AddTask(1, QStringLiteral("Call"), At(5, 9));
  AddTask(1, QStringLiteral("Visit"), At(5, 11));
  AddTask(1, QStringLiteral("Walk"), At(5, 13));
  ASSERT_TRUE(SyncTasks(sdBoth));
  // "title:main reminder's time:reminder rows" of every task, sorted.
  const auto reminders = [this](int Side) {
    TTaskList l(&DB(Side));
    l.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
      out << QStringLiteral("%1:%2:%3")
                 .arg(l[i]->Title(), QString::number(l[i]->ReminderTime().Value, 'f', 6))
                 .arg(DB(Side).ReadFieldAsInteger(
                     QStringLiteral("select count(*) from Reminders where idTask=%1").arg(l[i]->idItem())));
    out.sort();
    return out;
  };

  ChangeTask(1, QStringLiteral("Call"), [](TTask& t) { t.Reminder().SetTime(At(5, 8)); });
  ChangeTask(2, QStringLiteral("Visit"), [](TTask& t) { t.Reminder().SetTime(At(5, 10)); });
  ASSERT_TRUE(SyncTasks(sdBoth));
  const QString call = QStringLiteral("Call:%1:1").arg(At(5, 8).Value, 0, 'f', 6);
  const QString visit = QStringLiteral("Visit:%1:1").arg(At(5, 10).Value, 0, 'f', 6);
  const QString walk = QStringLiteral("Walk:0.000000:0");
  EXPECT_EQ(reminders(1), (QStringList{call, visit, walk}));
  EXPECT_EQ(reminders(2), reminders(1));

  ChangeTask(1, QStringLiteral("Visit"), [](TTask& t) { t.Reminders().Clear(); });
  ChangeTask(2, QStringLiteral("Walk"), [](TTask& t) { t.SetLocation(QStringLiteral("Park")); });
  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(reminders(1), (QStringList{call, QStringLiteral("Visit:0.000000:0"), walk}));
  EXPECT_EQ(reminders(2), reminders(1));
  ExpectStable(sdBoth);
}

// A task trashed on one side goes to the trash on the other with AllowDelete; without it the
// survivor stays, is not copied back, and a second run leaves it so.
TEST_F(SyncTasksTest, DeletionsAreCarriedOverOnlyWithAllowDelete) {
  for (bool allowDelete : {true, false}) {
    SCOPED_TRACE(allowDelete);
    SetUp();
    AddTask(1, QStringLiteral("Call"), At(4, 9));
    ASSERT_TRUE(SyncTasks(sdBoth));
    TrashTask(1, QStringLiteral("Call"));
    ASSERT_TRUE(SyncTasks(sdBoth, allowDelete));
    EXPECT_TRUE(Tasks(1).isEmpty());
    EXPECT_EQ(Tasks(2).size(), allowDelete ? 0 : 1);
    EXPECT_EQ(TrashedTasks(2), allowDelete ? 1 : 0);
    ASSERT_TRUE(SyncTasks(sdBoth, allowDelete));
    EXPECT_TRUE(Tasks(1).isEmpty());
    EXPECT_EQ(Tasks(2).size(), allowDelete ? 0 : 1);
  }
}

// Equal unpaired tasks (same times and title) pair when their calendars are paired; in
// calendars that are not paired they stay two tasks and each is copied.
TEST_F(SyncTasksTest, EqualTasksPairOnlyInPairedCalendars) {
  AddTask(1, QStringLiteral("Standup"), At(5, 9));
  AddTask(2, QStringLiteral("Standup"), At(5, 9));
  AddTask(1, QStringLiteral("Retro"), At(5, 16), AddCalendar(1, QStringLiteral("Team A")));
  AddTask(2, QStringLiteral("Retro"), At(5, 16), AddCalendar(2, QStringLiteral("Team B")));
  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Tasks(1), Tasks(2));
  EXPECT_EQ(Tasks(1).filter(QStringLiteral("Standup|")).size(), 1);
  EXPECT_EQ(Tasks(1).filter(QStringLiteral("Retro|")).size(), 2);
  ExpectStable(sdBoth);
}

// One-way runs copy the source's tasks; with AllowDelete the target's own tasks go.
TEST_F(SyncTasksTest, OneWayRunsCopyTheSourceAndDeleteTheTargetsOwnWithAllowDelete) {
  for (bool allowDelete : {true, false}) {
    SCOPED_TRACE(allowDelete);
    SetUp();
    AddTask(1, QStringLiteral("Source"), At(6, 9));
    AddTask(2, QStringLiteral("Target"), At(6, 11));
    ASSERT_TRUE(SyncTasks(sdToSecond, allowDelete));
    EXPECT_EQ(Tasks(1).size(), 1);
    EXPECT_EQ(Tasks(2).size(), allowDelete ? 1 : 2);
    EXPECT_EQ(Tasks(2).filter(QStringLiteral("Source|")).size(), 1);
  }
}

// A recurring series made on the second database reaches the first with its master before its
// occurrences: every occurrence points to the new master, the rule comes along and no extra
// occurrences are generated; a second run changes nothing.
TEST_F(SyncTasksTest, ASeriesIsCopiedMasterFirstWithItsRule) {
  AddTask(2, QStringLiteral("Before"), At(7, 8));
  AddSeries(2, QStringLiteral("Daily"), At(7, 9), 3);
  AddTask(2, QStringLiteral("After"), At(7, 18));
  ASSERT_EQ(Tasks(2).filter(QStringLiteral("Daily|")).size(), 3);
  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Tasks(1), Tasks(2));
  const QStringList daily = Tasks(1).filter(QStringLiteral("Daily|"));
  ASSERT_EQ(daily.size(), 3);
  EXPECT_EQ(daily.filter(QStringLiteral("|master of 3")).size(), 1);
  EXPECT_EQ(daily.filter(QStringLiteral("|Daily")).size(), 2);
  EXPECT_EQ(DB(1).ReadFieldAsInteger(QStringLiteral("select count(*) from RepeatInfo")), 1);
  ExpectStable(sdBoth);

  // The same series the other way, in a one-way run.
  SetUp();
  AddSeries(1, QStringLiteral("Weekly"), At(8, 9), 4);
  ASSERT_TRUE(SyncTasks(sdToSecond));
  EXPECT_EQ(Tasks(2), Tasks(1));
  EXPECT_EQ(Tasks(2).filter(QStringLiteral("|Weekly")).size(), 3);
  ExpectStable(sdToSecond);
}

// An occurrence that left its series on one side leaves it on the other too, and the series
// keeps its master, its rule and its other occurrences.
TEST_F(SyncTasksTest, AnOccurrenceLeavingItsSeriesKeepsTheSeries) {
  AddSeries(1, QStringLiteral("Daily"), At(9, 9), 3);
  ASSERT_TRUE(SyncTasks(sdBoth));
  WithTasks(1, [](TTaskList& l) {
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->idParent() != l[i]->idItem() && l[i]->StartTime() == At(10, 9)) {
        l[i]->SetRepeating(0);
        l[i]->SetLastChanged(Now());
      }
  });
  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Tasks(2), Tasks(1));
  const QStringList daily = Tasks(2).filter(QStringLiteral("Daily|"));
  ASSERT_EQ(daily.size(), 3);
  EXPECT_EQ(daily.filter(QStringLiteral("|master of 3")).size(), 1);
  EXPECT_EQ(daily.filter(QRegularExpression(QStringLiteral("\\|$"))).size(), 1);
  EXPECT_EQ(DB(2).ReadFieldAsInteger(QStringLiteral("select count(*) from RepeatInfo")), 1);
}

// References: the category and the calendar through their pairs; a participant whose contact
// was not synchronized is left out, one without a contact is kept, one whose contact is paired
// points to the partner; a private calendar stays out of the run.
TEST_F(SyncTasksTest, ReferencesAreTranslatedThroughThePairs) {
  for (int side : {1, 2}) {
    TCategoryList l(&DB(side));
    l.Load();
    if (side == 2) l.AddNew()->SetName(QStringLiteral("Other"));
    l.AddNew()->SetName(QStringLiteral("Red"));
    l.Store(false);
  }
  const int64_t ann = AddContact(1, QStringLiteral("Ann"), QStringLiteral("Lee"));
  const int64_t bob = AddContact(1, QStringLiteral("Bob"), QStringLiteral("Ray"));
  ChangeContact(1, QStringLiteral("Bob"), [](TContact& c) { c.SetAccess(0); });
  AddTask(1, QStringLiteral("Planning"), At(11, 9));
  AddCalendar(1, QStringLiteral("Hidden"), true);
  ChangeTask(1, QStringLiteral("Planning"), [&](TTask& t) {
    TCategoryList cats(&DB(1));
    cats.Load();
    t.Category().SetidCategory(cats.FindCategory(QStringLiteral("Red"), false));
    for (auto [name, contact] : {std::pair{"Ann", ann}, std::pair{"Bob", bob}, std::pair{"Eve", int64_t(0)}}) {
      TParticipant* p = t.Participants().AddNew();
      p->SetName(QString::fromUtf8(name));
      p->SetEmail(QString::fromUtf8(name).toLower() + QStringLiteral("@example.com"));
      p->SetidContact(contact);
    }
  });

  IncludePrivate = false;
  ASSERT_TRUE(SyncTasks(sdBoth, true, siTasks | siContacts));
  const QStringList tasks2 = Tasks(2);
  ASSERT_EQ(tasks2.size(), 1);
  EXPECT_TRUE(tasks2.filter(QStringLiteral("Planning|")).first().contains(QStringLiteral("|Red|")));
  EXPECT_FALSE(Calendars(2).contains(QStringLiteral("Hidden")));

  TTaskList l(&DB(2));
  l.LoadAll();
  TParticipantList& people = Find(l, QStringLiteral("Planning"))->Participants();
  QStringList seen;
  for (int i = 0; i < people.Count(); ++i) seen << people[i]->Name() + u'|' + QString::number(people[i]->idContact() != 0);
  seen.sort();
  EXPECT_EQ(seen, (QStringList{QStringLiteral("Ann|1"), QStringLiteral("Eve|0")}));
  TContactList contacts(&DB(2), false);
  contacts.LoadAll();
  for (int i = 0; i < people.Count(); ++i)
    if (people[i]->Name() == QStringLiteral("Ann")) {
      ASSERT_TRUE(contacts.FindItem(people[i]->idContact()));
      EXPECT_EQ(contacts.FindItem(people[i]->idContact())->GetFieldByID(cfFirstName), QStringLiteral("Ann"));
    }
  ExpectStable(sdBoth, siTasks | siContacts);
}

// A whole series trashed on one side is trashed on the other with AllowDelete: master and
// occurrences alike, and no occurrence is left behind as the heir of the deleted master.
TEST_F(SyncTasksTest, ATrashedSeriesIsTrashedOnTheOtherSide) {
  AddSeries(1, QStringLiteral("Daily"), At(14, 9), 4);
  AddTask(1, QStringLiteral("Single"), At(14, 12));
  ASSERT_TRUE(SyncTasks(sdBoth));
  ASSERT_EQ(Tasks(2).filter(QStringLiteral("Daily|")).size(), 4);
  {
    TTaskList l(&DB(1));
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->idParent() == l[i]->idItem()) DeleteTask(l[i], dtmSeries, true, false);
    Tick();
  }
  ASSERT_EQ(Tasks(1).size(), 1);
  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Tasks(2), Tasks(1));
  EXPECT_EQ(TrashedTasks(2), 4);
  ExpectStable(sdBoth);
}

// A one-way run with AllowDelete and without private items deletes the target's own tasks but
// not its private ones: an occurrence made private and the private master of another series
// stay, and so does the calendar they are in (made on first use, the other side has none).
TEST_F(SyncTasksTest, OneWayRunsKeepThePrivateMembersOfTheTargetsSeries) {
  for (int target : {1, 2}) {
    SCOPED_TRACE(target);
    SetUp();
    AddSeries(target, QStringLiteral("Public"), At(14, 9), 3);
    AddSeries(target, QStringLiteral("Hidden"), At(20, 9), 3);
    WithTasks(target, [](TTaskList& l) {
      for (int i = 0; i < l.Count(); ++i) {
        TTask* t = l[i];
        if ((t->Title() == QLatin1String("Public") && t->StartTime() == At(15, 9)) ||
            (t->Title() == QLatin1String("Hidden") && t->idParent() == t->idItem()))
          t->SetAccess(0);
      }
    });
    IncludePrivate = false;
    ASSERT_TRUE(SyncTasks(target == 1 ? sdToFirst : sdToSecond));
    const QStringList left = Rows(target, QStringLiteral("select Title,StartTime,ReadAccess from Tasks where Status=0"));
    EXPECT_EQ(left.size(), 2) << left.join(u'\n').toStdString();
    EXPECT_EQ(left.filter(QStringLiteral("|0")).size(), 2) << left.join(u'\n').toStdString();
  }
}

// A run reads whole only the tasks it compares or copies. The others keep every column, also a
// master that a copy of its occurrence touches: the occurrence was changed on the first side
// (by its row alone, so its master there stays unchanged) and its copy marks the second side's
// master changed, which is then written whole with only its time new.
TEST_F(SyncTasksTest, TasksTheRunDoesNotCompareKeepEveryColumn) {
  AddSeries(1, QStringLiteral("Daily"), At(17, 9), 3);
  AddTask(1, QStringLiteral("Single"), At(17, 15));
  DB(1).ExecWriteSQL(1, QStringLiteral("update Tasks set Priority=2,Completion=40,Exclusive=1,Completed=StartTime"), false);
  Tick();
  ASSERT_TRUE(SyncTasks(sdBoth));
  const QString columns = QStringLiteral(
      "select Title,Created,StartTime,EndTime,Priority,Completion,Exclusive,Repeating,AllDay,Completed,Category,"
      "idContact,idField,ReadAccess,WriteAccess,Calendar,iif(idParent=idTask,'master','') from Tasks where Status=0");
  const QString masterTime = QStringLiteral("select LastChanged from Tasks where idParent=idTask");
  QStringList before[3], masterBefore[3];
  for (int side : {1, 2}) {
    before[side] = Rows(side, columns);
    masterBefore[side] = Rows(side, masterTime);
    ASSERT_EQ(before[side].size(), 4);
    EXPECT_EQ(before[side].filter(QStringLiteral("|2|40|1|1|")).size(), 3) << before[side].join(u'\n').toStdString();
  }
  {
    DB(1).StartTransaction(1);
    TSQLRef q = DB(1).PrepareWriteSQL(
        1, QStringLiteral("update Tasks set Location='Room 9',LastChanged=:P0 where idParent<>idTask and StartTime=:P1"));
    q->Params(0).SetDateTime(Now());
    q->Params(1).SetDateTime(At(18, 9));
    q->ExecQuery();
    DB(1).CommitTransaction(1);
    Tick();
  }
  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Rows(2, QStringLiteral("select Title,StartTime from Tasks where Location='Room 9'")),
            Rows(1, QStringLiteral("select Title,StartTime from Tasks where Location='Room 9'")));
  EXPECT_EQ(Rows(2, QStringLiteral("select count(*) from Tasks where Location='Room 9'")), QStringList{QStringLiteral("1")});
  EXPECT_NE(Rows(2, masterTime), masterBefore[2]);
  EXPECT_EQ(Rows(1, masterTime), masterBefore[1]);
  for (int side : {1, 2}) EXPECT_EQ(Rows(side, columns), before[side]) << side;
  ExpectStable(sdBoth);
}

// A calendar erased on one side without AllowDelete keeps its pair (its survivor stays out of
// the run); a new task in it is copied into the target's default calendar, not into the
// calendar the target no longer has.
TEST_F(SyncTasksTest, ATaskWhoseCalendarIsGoneFromTheTargetLandsInTheDefaultCalendar) {
  AddTask(1, QStringLiteral("Early"), At(15, 8));
  const int32_t work = AddCalendar(1, QStringLiteral("Work"));
  ASSERT_TRUE(SyncTasks(sdBoth, false));
  {
    TCalendarList l(&DB(2));
    l.LoadAll();
    l.DeleteItems(QString::number(l.FindCalendar(QStringLiteral("Work"))->idCalendar()), false, false);
    Tick();
  }
  AddTask(1, QStringLiteral("Late"), At(15, 9), work);
  ASSERT_TRUE(SyncTasks(sdBoth, false));
  const QStringList late = Tasks(2).filter(QStringLiteral("Late|"));
  ASSERT_EQ(late.size(), 1);
  EXPECT_TRUE(late.first().contains(QStringLiteral("|Calendar 1|")));
  EXPECT_FALSE(Calendars(2).contains(QStringLiteral("Work")));
  const TState before = State();
  ASSERT_TRUE(SyncTasks(sdBoth, false));
  EXPECT_EQ(State(), before);
}

// A cancel in the pass that stores the second database's tasks commits neither database's
// copies nor their pairs (a copy commits with its pair row); the next run copies both once.
TEST_F(SyncTasksTest, CancelWhileStoringTheSecondSideCommitsNoCopy) {
  AddTask(1, QStringLiteral("From first"), At(16, 9));
  AddTask(2, QStringLiteral("From second"), At(16, 10));
  UI.OnCall = [&](const TFrontendCall& c) {
    const TStatus* s = GetStatus(CurrentThreadID());
    if (c.Kind == TFrontendCall::StatusPosition && UI.StatusWindowText() == GetLangStr(1032) && s->ProgressStep == 4)
      UI.PressCancel();
  };
  EXPECT_FALSE(SyncTasks(sdBoth));
  UI.OnCall = nullptr;
  EXPECT_EQ(Tasks(1).size(), 1);
  EXPECT_EQ(Tasks(2).size(), 1);
  EXPECT_EQ(TaskPairs(), 0);

  ASSERT_TRUE(SyncTasks(sdBoth));
  EXPECT_EQ(Tasks(1), Tasks(2));
  EXPECT_EQ(Tasks(1).size(), 2);
  ExpectStable(sdBoth);
}

// --- to-dos --------------------------------------------------------------------------------------

class SyncToDosTest : public SyncTest {
 protected:
  bool SyncToDos(uint8_t Direction, bool AllowDelete = true, int32_t Items = siToDos) {
    return Sync(Direction, Items, AllowDelete);
  }
  static TToDo* Find(TToDoList& L, const QString& Title) {
    for (int i = 0; i < L.Count(); ++i)
      if (L[i]->Title() == Title) return L[i];
    return nullptr;
  }
  /// A to-do due on a day of April, under the to-do of the parent title when one is given.
  int64_t AddToDo(int Side, const QString& Title, int Day, const QString& Parent = QString(), int32_t List = 0) {
    int64_t id = 0;
    WithToDos(Side, [&](TToDoList& l) {
      TToDo* t = l.AddNew();
      t->SetTitle(Title);
      t->SetDueDate(EncodeDateTime(2025, 4, Day));
      if (!Parent.isEmpty()) t->SetidParent(Find(l, Parent)->idItem());
      if (List) t->SetidList(List);
      id = t->idItem();
    });
    return id;
  }
  void ChangeToDo(int Side, const QString& Title, const std::function<void(TToDo&)>& F) {
    WithToDos(Side, [&](TToDoList& l) {
      TToDo* t = Find(l, Title);
      ASSERT_TRUE(t) << Title.toStdString();
      F(*t);
    });
  }
  void TrashToDo(int Side, const QString& Title) {
    TToDoList l(&DB(Side));
    l.LoadAll();
    l.DeleteItems(QString::number(Find(l, Title)->idItem()), true, false);
    Tick();
  }

  /// Every live to-do as "title|due|list|parent|location|completion|assignees|follow-up|rule",
  /// sorted.
  QStringList ToDos(int Side) {
    TToDoList l(&DB(Side));
    l.LoadAll();
    TToDoListInfoList lists(&DB(Side));
    lists.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) {
      TToDo* t = l[i];
      TTreeInfo* list = lists.FindItem(t->idList());
      TToDo* parent = l.FindItem(t->idParent());
      TRepeatInfo& rule = t->RepeatInfo();
      rule.Load();
      out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                 .arg(t->Title(), QString::number(t->DueDate().Value, 'f', 6),
                      list ? list->Name() : QStringLiteral("no list"), parent ? parent->Title() : QString(),
                      t->Location(), QString::number(t->Completion()), t->AssignedNames(),
                      QString::number(t->FollowUpID()),
                      rule.StartDate().IsZero() ? QString() : QString::number(rule.OccurCount()));
    }
    out.sort();
    return out;
  }
  QStringList Lists(int Side) {
    TToDoListInfoList l(&DB(Side));
    l.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) out << l[i]->Name();
    out.sort();
    return out;
  }
  int TrashedToDos(int Side) { return DB(Side).ReadFieldAsInteger(QStringLiteral("select count(*) from ToDos where Status=1")); }

  struct TState {
    QStringList ToDos[3], Lists[3];
    int Pairs[3] = {};
    bool operator==(const TState& o) const {
      for (int s : {1, 2})
        if (ToDos[s] != o.ToDos[s] || Lists[s] != o.Lists[s] || Pairs[s] != o.Pairs[s]) return false;
      return true;
    }
  };
  TState State() {
    TState s;
    for (int side : {1, 2}) {
      s.ToDos[side] = ToDos(side);
      s.Lists[side] = Lists(side);
      s.Pairs[side] = PairRows(side);
    }
    return s;
  }
  /// A second run changes nothing.
  void ExpectStable(uint8_t Direction, int32_t Items = siToDos) {
    const TState before = State();
    ASSERT_TRUE(SyncToDos(Direction, true, Items));
    EXPECT_EQ(State(), before);
  }
};

// A two-way run copies each side's lists and to-dos to the other, a sub-to-do under the
// partner of its parent and into the partner of its list; a second run changes nothing.
TEST_F(SyncToDosTest, NewToDosAreCopiedBothWays) {
  const int32_t shop = AddList(1, QStringLiteral("Shopping"));
  AddToDo(1, QStringLiteral("Milk"), 1, QString(), shop);
  AddToDo(1, QStringLiteral("Skimmed"), 1, QStringLiteral("Milk"));
  AddToDo(2, QStringLiteral("Taxes"), 10);
  ASSERT_TRUE(SyncToDos(sdBoth));
  EXPECT_EQ(Lists(1), Lists(2));
  EXPECT_TRUE(Lists(2).contains(QStringLiteral("Shopping")));
  EXPECT_EQ(ToDos(1), ToDos(2));
  ASSERT_EQ(ToDos(1).size(), 3);
  EXPECT_TRUE(ToDos(2).filter(QStringLiteral("Skimmed|")).first().contains(QStringLiteral("|Shopping|Milk|")));
  ExpectStable(sdBoth);
}

// Paired to-dos follow the LastChanged rule; when both changed, the later change wins.
TEST_F(SyncToDosTest, ChangesFollowTheLastChangedRule) {
  AddToDo(1, QStringLiteral("Paint"), 3);
  AddToDo(1, QStringLiteral("Clean"), 4);
  ASSERT_TRUE(SyncToDos(sdBoth));
  ChangeToDo(2, QStringLiteral("Paint"), [](TToDo& t) { t.SetLocation(QStringLiteral("Garage")); });
  ChangeToDo(2, QStringLiteral("Clean"), [](TToDo& t) { t.SetLocation(QStringLiteral("Kitchen")); });
  ChangeToDo(1, QStringLiteral("Clean"), [](TToDo& t) { t.SetCompletion(50); });  // later
  ASSERT_TRUE(SyncToDos(sdBoth));
  EXPECT_EQ(ToDos(1), ToDos(2));
  EXPECT_EQ(ToDos(1).filter(QStringLiteral("|Garage|")).size(), 1);
  EXPECT_EQ(ToDos(1).filter(QStringLiteral("Clean|")).first().contains(QStringLiteral("||50|")), true);
  ExpectStable(sdBoth);
}

// A to-do trashed on one side goes to the trash on the other with AllowDelete; without it the
// survivor stays and is not copied back.
TEST_F(SyncToDosTest, DeletionsAreCarriedOverOnlyWithAllowDelete) {
  for (bool allowDelete : {true, false}) {
    SCOPED_TRACE(allowDelete);
    SetUp();
    AddToDo(1, QStringLiteral("Call"), 4);
    ASSERT_TRUE(SyncToDos(sdBoth));
    TrashToDo(1, QStringLiteral("Call"));
    ASSERT_TRUE(SyncToDos(sdBoth, allowDelete));
    EXPECT_TRUE(ToDos(1).isEmpty());
    EXPECT_EQ(ToDos(2).size(), allowDelete ? 0 : 1);
    EXPECT_EQ(TrashedToDos(2), allowDelete ? 1 : 0);
    ASSERT_TRUE(SyncToDos(sdBoth, allowDelete));
    EXPECT_TRUE(ToDos(1).isEmpty());
    EXPECT_EQ(ToDos(2).size(), allowDelete ? 0 : 1);
  }
}

// A run reads whole only the to-dos it compares or copies. A tree trashed on one side is
// trashed on the other from to-dos the run never read whole: each keeps its columns and gets
// the path of titles it has on the first side; a to-do beside it whose child changed keeps
// every column.
TEST_F(SyncToDosTest, ToDosTheRunDoesNotCompareKeepEveryColumn) {
  AddToDo(1, QStringLiteral("Home"), 4);
  AddToDo(1, QStringLiteral("Paint"), 5, QStringLiteral("Home"));
  AddToDo(1, QStringLiteral("Buy brush"), 6, QStringLiteral("Paint"));
  AddToDo(1, QStringLiteral("Office"), 7);
  AddToDo(1, QStringLiteral("File"), 8, QStringLiteral("Office"));
  DB(1).ExecWriteSQL(1, QStringLiteral("update ToDos set Priority=2,Completion=40,Completed=StartTime,ShowInSch=1,"
                                       "Floating=1,Location='Desk'"),
                     false);
  Tick();
  ASSERT_TRUE(SyncToDos(sdBoth));
  const QString columns = QStringLiteral(
      "select Title,Created,StartTime,EndTime,Location,Priority,Completion,Completed,ShowInSch,Floating,FollowUpID,"
      "Category,ReadAccess,WriteAccess,Status,Path from ToDos where Title<>'File'");
  const QString office = QStringLiteral("select LastChanged from ToDos where Title='Office'");
  ASSERT_EQ(Rows(1, columns), Rows(2, columns));
  const QStringList officeBefore[3] = {{}, Rows(1, office), Rows(2, office)};
  TrashToDo(1, QStringLiteral("Home"));
  ChangeToDo(1, QStringLiteral("File"), [](TToDo& t) { t.SetLocation(QStringLiteral("Cabinet")); });
  ASSERT_TRUE(SyncToDos(sdBoth));
  const QStringList after = Rows(2, columns);
  EXPECT_EQ(after, Rows(1, columns));
  EXPECT_EQ(after.filter(QStringLiteral("|2|40|")).size(), 4) << after.join(u'\n').toStdString();
  EXPECT_EQ(TrashedToDos(2), 3);
  EXPECT_EQ(Rows(2, QStringLiteral("select Path from ToDos where Title='Buy brush'")),
            QStringList{QStringLiteral("\\Home\\Paint\\")});
  for (int side : {1, 2}) EXPECT_EQ(Rows(side, office), officeBefore[side]) << side;
  EXPECT_EQ(Rows(2, QStringLiteral("select Location from ToDos where Title='File'")), QStringList{QStringLiteral("Cabinet")});
  ExpectStable(sdBoth);
}

// A deletion of to-dos the run never read whole judges each by its own write mask and editor:
// of two to-dos trashed on the first side, the second side's user may write only one, which
// goes to the trash there; the other stays.
TEST_F(SyncToDosTest, ADeletionJudgesToDosTheRunDoesNotCompareByTheirWriteMasks) {
  AddToDo(1, QStringLiteral("Mine"), 4);
  AddToDo(1, QStringLiteral("Theirs"), 5);
  ASSERT_TRUE(SyncToDos(sdBoth));
  DB(2).ExecWriteSQL(1, QStringLiteral("update ToDos set idEditor=3,WriteAccess=iif(Title='Mine',2,4)"), false);
  TrashToDo(1, QStringLiteral("Mine"));
  TrashToDo(1, QStringLiteral("Theirs"));
  TUserRights user;
  user.UserMask = 2;
  user.WriteAccessMask = 2;
  user.FullAccess = false;
  DB(2).Rights() = user;
  DB(2).SetUserID(7);  // not the editor of either
  ASSERT_TRUE(SyncToDos(sdBoth));
  EXPECT_EQ(Rows(2, QStringLiteral("select Title,Status from ToDos order by Title")),
            (QStringList{QStringLiteral("Mine|1"), QStringLiteral("Theirs|0")}));
}

// New to-dos are copied in their order among siblings on the source side (a copy takes its
// place after the target's to-dos as it is made), also beside paired to-dos that nothing
// changed, whichever way round the rows come from the database.
TEST_F(SyncToDosTest, NewToDosAreCopiedInTheirSiblingOrder) {
  const QStringList titles = {QStringLiteral("New a"), QStringLiteral("New b"), QStringLiteral("New c")};
  const auto order = [this](int Side) {
    QStringList out;
    for (TSQLRef q = DB(Side).ExecReadSQL(QStringLiteral(
             "select T.Title from ToDos T join ToDoUserData U on U.idToDo=T.idToDo where T.Title starting with 'New' "
             "order by U.ToDoIndex"));
         !q->Eof(); q->Next())
      out << q->Field(0).AsString();
    return out;
  };
  for (bool descending : {true, false}) {
    SCOPED_TRACE(descending);
    SetUp();
    for (int i = 0; i < 10; ++i) AddToDo(1, QStringLiteral("Old %1").arg(i), 1 + i);
    ASSERT_TRUE(SyncToDos(sdBoth));
    for (const QString& t : titles) AddToDo(2, t, 20);
    for (int i = 0; i < 3; ++i)
      ChangeToDo(2, titles[i], [&](TToDo& t) { t.SetIndex(descending ? 300 - 10 * i : 100 + 10 * i); });
    QStringList expected = titles;
    if (descending) std::reverse(expected.begin(), expected.end());
    ASSERT_EQ(order(2), expected);
    ASSERT_TRUE(SyncToDos(sdBoth));
    EXPECT_EQ(order(1), expected);
    EXPECT_EQ(ToDos(1), ToDos(2));
  }
}

// Equal unpaired to-dos (times, title, paired lists, paired parents) pair; in lists that do
// not pair they stay two and each is copied.
TEST_F(SyncToDosTest, EqualToDosPairInPairedLists) {
  AddToDo(1, QStringLiteral("Same"), 5);
  AddToDo(2, QStringLiteral("Same"), 5);
  AddToDo(1, QStringLiteral("Apart"), 6, QString(), AddList(1, QStringLiteral("A")));
  AddToDo(2, QStringLiteral("Apart"), 6, QString(), AddList(2, QStringLiteral("B")));
  ASSERT_TRUE(SyncToDos(sdBoth));
  EXPECT_EQ(ToDos(1), ToDos(2));
  EXPECT_EQ(ToDos(1).filter(QStringLiteral("Same|")).size(), 1);
  EXPECT_EQ(ToDos(1).filter(QStringLiteral("Apart|")).size(), 2);
  ExpectStable(sdBoth);
}

// References are translated: assignees through the contact pairs (unsynchronized contacts
// dropped), a follow-up of a message that is not synchronized becomes 0, a rule from day 10000
// on comes along and an older one removes the target's rule.
TEST_F(SyncToDosTest, ReferencesAreTranslated) {
  const int64_t ann = AddContact(1, QStringLiteral("Ann"), QStringLiteral("Lee"));
  AddToDo(1, QStringLiteral("Assigned"), 7);
  ChangeToDo(1, QStringLiteral("Assigned"), [&](TToDo& t) {
    t.SetAssignees({QString::number(ann), QString::number(CreateID(itContact))});
    t.SetFollowUpID(CreateID(itMessage));
    t.RepeatInfo().SetStartDate(EncodeDateTime(2025, 4, 7));
    t.RepeatInfo().SetOccurCount(3);
    t.SetModified(true);
  });
  ASSERT_TRUE(SyncToDos(sdBoth, true, siToDos | siContacts));
  const QStringList second = ToDos(2);
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(second.first(), ToDos(1).first().replace(QRegularExpression("\\|[0-9]+\\|3$"), "|0|3"));
  EXPECT_TRUE(second.first().contains(QStringLiteral("|Ann Lee|0|3")));
  ExpectStable(sdBoth, siToDos | siContacts);

  // A rule dated before day 10000 on the source removes the target's rule.
  DB(1).ExecWriteSQL(1, QStringLiteral("update RepeatInfo set StartDate='1920-01-01'"), false);
  ChangeToDo(1, QStringLiteral("Assigned"), [](TToDo& t) { t.SetLocation(QStringLiteral("Office")); });
  ASSERT_TRUE(SyncToDos(sdBoth, true, siToDos | siContacts));
  EXPECT_EQ(DB(2).ReadFieldAsInteger(QStringLiteral("select count(*) from RepeatInfo")), 0);
  EXPECT_TRUE(ToDos(2).first().contains(QStringLiteral("|Office|")));
}

// One-way runs copy the source's to-dos; with AllowDelete the target's own to-dos go.
TEST_F(SyncToDosTest, OneWayRunsCopyTheSource) {
  for (bool allowDelete : {true, false}) {
    SCOPED_TRACE(allowDelete);
    SetUp();
    AddToDo(1, QStringLiteral("Source"), 8);
    AddToDo(2, QStringLiteral("Target"), 9);
    ASSERT_TRUE(SyncToDos(sdToSecond, allowDelete));
    EXPECT_EQ(ToDos(1).size(), 1);
    EXPECT_EQ(ToDos(2).size(), allowDelete ? 1 : 2);
    EXPECT_EQ(ToDos(2).filter(QStringLiteral("Source|")).size(), 1);
  }
}

// A contact's birthday comes with its yearly task: the copied contact writes its own task in
// the other database's birthdays calendar, which the tasks then pair with the original's; the
// task points to the contact of its own database, and a second run changes nothing.
TEST_F(SyncTasksTest, ABirthdayTaskFollowsItsContact) {
  AddAnna();
  Tick();
  const QStringList before = Tasks(1);
  ASSERT_FALSE(before.isEmpty());
  ASSERT_TRUE(before.first().startsWith(QStringLiteral("Anna. Birthday|")));

  ASSERT_TRUE(SyncTasks(3, true, siContacts | siTasks));
  EXPECT_EQ(Tasks(2), before);
  EXPECT_EQ(Tasks(1), before);
  for (int side : {1, 2}) {
    TContactList contacts(&DB(side), false);
    contacts.LoadAll();
    ASSERT_EQ(contacts.Count(), 1);
    const QString own = QStringLiteral("select count(*) from Tasks where idContact=%1 and idField=15")
                            .arg(contacts[0]->idItem());
    EXPECT_EQ(DB(side).ReadFieldAsInteger(own), before.size()) << side;
    EXPECT_EQ(DB(side).ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks")), before.size()) << side;
  }
  ExpectStable(3, siContacts | siTasks);
}

// The date tasks of a contact are read by the contact's readers: a contact made private, given
// other readers or made public again on one side takes its birthday and anniversary tasks along
// on both sides, every occurrence of their series included; a second run writes nothing.
TEST_F(SyncTasksTest, DateTasksFollowTheReadersOfTheirContact) {
  AddAnna(FormatContactDate(EncodeDateTime(2015, 6, 20)));
  Tick();
  ASSERT_TRUE(SyncTasks(sdBoth, true, siContacts));
  TUserList users(&DB(1));
  users.Load();
  ASSERT_TRUE(users.FindUser(QStringLiteral("SYSDBA")));
  const uint64_t admin = static_cast<uint64_t>(users.FindUser(QStringLiteral("SYSDBA"))->Mask());
  const auto masks = [this](int Side) {
    return Rows(Side, QStringLiteral("select distinct ReadAccess from Tasks where idContact is not null or "
                                     "idParent in (select idTask from Tasks where idContact is not null)"));
  };
  const QString rows = QStringLiteral("select idTask,LastChanged,ReadAccess,WriteAccess,StartTime,Title from Tasks");
  struct {
    int Side;
    uint8_t Direction;
    uint64_t Mask;
  } cases[] = {{1, sdBoth, 0}, {2, sdBoth, admin}, {1, sdToSecond, ~uint64_t(0)}, {2, sdToFirst, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("side %1, direction %2, mask %3").arg(c.Side).arg(c.Direction).arg(c.Mask).toStdString());
    ChangeContact(c.Side, QStringLiteral("Anna"), [&](TContact& x) { x.SetAccess(c.Mask); });
    ASSERT_TRUE(SyncTasks(c.Direction, true, siContacts));
    const QStringList want{QString::number(static_cast<int64_t>(c.Mask))};
    for (int side : {1, 2}) {
      EXPECT_EQ(masks(side), want) << side;
      EXPECT_EQ(DB(side).ReadFieldAsInteger(
                    QStringLiteral("select count(*) from Tasks where idContact is not null and idTask=idParent")),
                2);
    }
    const QStringList before[] = {{}, Rows(1, rows), Rows(2, rows)};
    const QStringList contacts[] = {{}, Contacts(1), Contacts(2)};
    ASSERT_TRUE(SyncTasks(c.Direction, true, siContacts));
    for (int side : {1, 2}) {
      EXPECT_EQ(Rows(side, rows), before[side]) << side;
      EXPECT_EQ(Contacts(side), contacts[side]) << side;
    }
  }
}

// A contact has one task per date field: a birthday task that a run of tasks alone copied before
// its contact came over is the contact's own once the contact follows, not a second task beside
// it, and it takes the contact's readers along when the contact is made private.
TEST_F(SyncTasksTest, ADateTaskCopiedBeforeItsContactIsTheContactsOwnOnceItFollows) {
  AddAnna();
  Tick();
  ASSERT_TRUE(SyncTasks(sdBoth));
  ASSERT_TRUE(SyncTasks(sdBoth, true, siContacts | siTasks));
  const QString contactTasks = QStringLiteral("select count(*) from Tasks where idContact<>0 and idTask=idParent");
  const QString allTasks = QStringLiteral("select count(*) from Tasks where idTask=idParent");
  for (int side : {1, 2}) {
    EXPECT_EQ(DB(side).ReadFieldAsInteger(contactTasks), 1) << side;
    EXPECT_EQ(DB(side).ReadFieldAsInteger(allTasks), 1) << side;
  }
  ChangeContact(1, QStringLiteral("Anna"), [](TContact& x) { x.SetAccess(0); });
  IncludePrivate = false;
  const bool done = SyncTasks(sdBoth, true, siContacts | siTasks);
  IncludePrivate = true;
  ASSERT_TRUE(done);
  EXPECT_EQ(Rows(1, QStringLiteral("select distinct ReadAccess from Tasks where idContact<>0")), QStringList{"0"});
}
