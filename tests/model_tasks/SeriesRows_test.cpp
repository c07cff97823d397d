// The rows a set of task series leaves in the database, compared with a recorded listing:
// every pattern of rule with counts, end dates and no end, a reminder, a changed occurrence,
// regenerated series and the yearly tasks of contact dates (a 29 February among them). Random
// ids are replaced by labels in the order of the rows; timestamps that the database took from
// its own clock read "NOW".
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <functional>

#include "TasksFixture.h"
#include "model/tasks/ContactTasks.h"
#include "model/tasks/Tasks.h"

namespace {
const char* const GoldenFile = QIRO_MODEL_TASKS_DIR "/SeriesRows.golden";

class SeriesRowsTest : public TTasksDB {
 protected:
  TTask* Series(TTaskList& L, const QString& Title, TDateTime Start, double Hours,
                const std::function<void(TRepeatInfo&)>& Rule, bool AllDay = false, bool Reminder = false) {
    TTask* t = L.AddNew();
    t->SetTitle(Title);
    if (AllDay) t->SetAllDay(true);
    t->SetStartTime(Start);
    t->SetEndTime(Start + Hours / 24);
    if (Reminder) t->Reminder().SetTime(Start - 1.0 / 24);
    t->RepeatInfo().SetStartDate(Start);
    Rule(t->RepeatInfo());
    t->RepeatInfo().Store(false);
    t->Store(false);
    return t;
  }

  void ContactTask(int64_t Contact, int32_t Field, TDateTime Start, int Month, int Day, const QString& Title) {
    TContactDateTask c;
    c.DB = FDB;
    c.idContact = Contact;
    c.idField = Field;
    c.Start = Start;
    c.End = Start + 1.0;
    c.Month = Month;
    c.Day = Day;
    c.TitleHTML = Title;
    c.NewTaskCategory = [Field] { return Field == 15 ? 8 : 9; };
    c.BirthdaysCalendar = [this] { return GetBirthdaysCalendar(*FDB, true); };
    FDB->StartTransaction(1);
    StoreContactDateTask(c);
    FDB->CommitTransaction(1);
  }

  /// Every row of the four tables, one line each, with labels for random ids.
  QString Dump() {
    auto db = OpenTestDB(FFile);
    QHash<QString, QString> labels;
    int tasks = 0, calendars = 0;
    const auto label = [&](const QString& id, const QString& prefix, int& n) {
      if (id.isEmpty() || id == u'0') return id;
      auto it = labels.find(id);
      if (it == labels.end()) it = labels.insert(id, prefix + QString::number(++n));
      return *it;
    };
    const QDateTime now = QDateTime::currentDateTime();
    const auto rows = [&](const QString& sql, const std::function<void(QStringList&)>& map) {
      QStringList out;
      TSQLRef q = db->ExecReadSQL(sql);
      while (!q->Eof()) {
        QStringList f;
        for (int i = 0; i < q->FieldCount(); ++i) {
          QString v = q->Field(i).IsNull() ? QStringLiteral("<null>") : q->Field(i).AsString();
          // The database's own clock, not the test's.
          const QDateTime t = QDateTime::fromString(v.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
          if (t.isValid() && qAbs(t.secsTo(now)) < 3600) v = QStringLiteral("NOW");
          f << v;
        }
        map(f);
        out << f.join(u'|');
        q->Next();
      }
      return out.join(u'\n') + u'\n';
    };
    const QString ts = QStringLiteral("cast(%1 as varchar(30))");
    QString result = QStringLiteral("TASKS\n");
    // Ids first: labels follow the order of start, title and kind of row.
    QStringList taskIds;
    {
      TSQLRef q = db->ExecReadSQL(QStringLiteral("select IDTASK from TASKS order by STARTTIME,TITLE,REPEATING,IDPARENT-IDTASK"));
      for (; !q->Eof(); q->Next()) label(q->Field(0).AsString(), QStringLiteral("T"), tasks);
    }
    result += rows(QStringLiteral("select IDTASK,IDPARENT,READACCESS,WRITEACCESS,%1,%2,%3,IDCREATOR,IDEDITOR,STATUS,TITLE,"
                                  "%4,%5,TEXT,TEXT2,LOCATION,PRIORITY,CATEGORY,COMPLETION,EXCLUSIVE,REPEATING,ALLDAY,%6,"
                                  "IDCONTACT,IDFIELD,TAGS,FIELDSDATA,FIELDSDATA2,PATH,CALENDAR,GOOGLEMEETING from TASKS "
                                  "order by STARTTIME,TITLE,REPEATING,IDPARENT-IDTASK")
                       .arg(ts.arg(QLatin1String("CREATED")), ts.arg(QLatin1String("LASTCHANGED")),
                            ts.arg(QLatin1String("DELETED")), ts.arg(QLatin1String("STARTTIME")),
                            ts.arg(QLatin1String("ENDTIME")), ts.arg(QLatin1String("COMPLETED"))),
                   [&](QStringList& f) {
                     f[0] = labels.value(f[0], f[0]);
                     f[1] = labels.value(f[1], f[1]);
                     f[29] = label(f[29], QStringLiteral("K"), calendars);
                   });
    result += QStringLiteral("REPEATINFO\n");
    QStringList rules = rows(QStringLiteral("select * from REPEATINFO"), [&](QStringList& f) { f[0] = labels.value(f[0], f[0]); })
                            .split(u'\n', Qt::SkipEmptyParts);
    rules.sort();
    result += rules.join(u'\n') + u'\n';
    result += QStringLiteral("TASKUSERDATA\n");
    QStringList user = rows(QStringLiteral("select * from TASKUSERDATA"), [&](QStringList& f) { f[0] = labels.value(f[0], f[0]); })
                           .split(u'\n', Qt::SkipEmptyParts);
    user.sort();
    result += user.join(u'\n') + u'\n';
    result += QStringLiteral("REMINDERS\n");
    QStringList reminders =
        rows(QStringLiteral("select IDREMINDER,IDTASK,ITEMTYPE,IDFIELD,%1,SOUNDTYPE,SOUNDFILE,MESSAGETYPE,MESSAGETEXT,RUNPROGRAM "
                            "from REMINDERS")
                 .arg(ts.arg(QLatin1String("SHOWTIME"))),
             [&](QStringList& f) {
               f[0] = QStringLiteral("R");
               f[1] = labels.value(f[1], f[1]);
             })
            .split(u'\n', Qt::SkipEmptyParts);
    reminders.sort();
    result += reminders.join(u'\n') + u'\n';
    return result;
  }
};

TEST_F(SeriesRowsTest, StoredRowsOfEveryKindOfSeries) {
  TTaskList L(FDB);
  TTask* daily = Series(L, "daily", D(2025, 3, 28, 9, 15), 1, [](TRepeatInfo& r) {
    r.SetNumber(2);
    r.SetOccurCount(5);
  }, false, true);
  TTask* weekly = Series(L, "weekly", D(2025, 3, 3, 8), 0.5, [](TRepeatInfo& r) {
    r.SetRepeatType(rtWeekly);
    r.SetNumber(2);
    r.SetWeekMask(1 | 16);
    r.SetEndDate(D(2025, 6, 1));
  });
  Series(L, "monthly on the 31st", D(2025, 1, 31, 18), 2, [](TRepeatInfo& r) {
    r.SetRepeatType(rtMonthly1);
    r.SetDay(31);
    r.SetOccurCount(6);
  }, false, true);
  TTask* lastFriday = Series(L, "last Friday", D(2025, 3, 28, 16), 1, [](TRepeatInfo& r) {
    r.SetRepeatType(rtMonthly2);
    r.SetWeekNumber(5);
    r.SetWeekDay(5);
    r.SetEndDate(D(2025, 12, 31));
  });
  Series(L, "yearly without end", D(2025, 7, 14), 24, [](TRepeatInfo& r) {
    r.SetRepeatType(rtYearly1);
    r.SetRepeatEndType(retNoEnd);
  }, true);
  Series(L, "second Monday of November", D(2025, 11, 10, 12), 3, [](TRepeatInfo& r) {
    r.SetRepeatType(rtYearly2);
    r.SetOccurCount(4);
  });
  Series(L, "work days", D(2025, 3, 6, 7, 45), 0.25, [](TRepeatInfo& r) {
    r.SetRepeatType(rtWorkDays);
    r.SetOccurCount(7);
  });

  // A changed occurrence survives the next store of its rule; the rule changes too.
  FClock = D(2025, 3, 5, 8);
  {
    TTaskList S(FDB);
    S.LoadSerie(daily->idItem());
    S[2]->SetTitle("daily, moved");
    S[2]->SetStartTime(S[2]->StartTime() + 1.0 / 24);
    S[2]->Store(false);
  }
  daily->RepeatInfo().SetOccurCount(7);
  daily->RepeatInfo().Store(false);
  daily->Store(false);
  weekly->RepeatInfo().SetWeekMask(2);
  weekly->RepeatInfo().Store(false);
  weekly->Store(false);
  // The rule alone written again: the master's row keeps its values but the time of change,
  // which the database sets.
  lastFriday->RepeatInfo().Store(false);

  // Contact dates: a birthday on 29 February starts on the 28th this year, an anniversary;
  // then the birthday's task is written again with a new title.
  FClock = D(2025, 3, 6, 9);
  ContactTask(4711, 15, D(2025, 2, 28), 2, 29, QStringLiteral("Leap Day's birthday"));
  ContactTask(4712, 60, D(2025, 6, 15), 6, 15, QStringLiteral("An anniversary"));
  FClock = D(2025, 3, 7, 9);
  ContactTask(4711, 15, D(2025, 2, 28), 2, 29, QStringLiteral("Leap Day's birthday, renamed"));

  const QString dump = Dump();
  if (qEnvironmentVariableIsSet("QIRO_WRITE_SERIES_ROWS")) {
    QFile out(QString::fromUtf8(GoldenFile));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(dump.toUtf8());
  }
  QFile in(QString::fromUtf8(GoldenFile));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << GoldenFile;
  const QStringList expected = QString::fromUtf8(in.readAll()).split(u'\n');
  const QStringList actual = dump.split(u'\n');
  for (int i = 0; i < std::min(expected.size(), actual.size()); ++i) ASSERT_EQ(actual[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(actual.size(), expected.size());
}
}  // namespace

namespace {
// A new series written twice inside one transaction: the second store replaces the rows of the
// first, which only that transaction sees.
TEST_F(SeriesRowsTest, SecondStoreInOneTransactionReplacesTheFirst) {
  TTaskList L(FDB);
  TTask* t = L.AddNew();
  t->SetTitle("twice");
  t->SetStartTime(D(2025, 3, 10, 9));
  t->SetEndTime(D(2025, 3, 10, 10));
  t->RepeatInfo().SetStartDate(t->StartTime());
  t->RepeatInfo().SetOccurCount(5);
  FDB->StartTransaction(1);
  t->RepeatInfo().Store(true);
  t->RepeatInfo().SetOccurCount(3);
  t->RepeatInfo().Store(true);
  t->Store(true);
  FDB->CommitTransaction(1);
  EXPECT_EQ(Int(QStringLiteral("select count(*) from Tasks where idParent=%1 and idTask<>idParent").arg(t->idItem())), 2);
  EXPECT_EQ(Time(QStringLiteral("select max(StartTime) from Tasks")), D(2025, 3, 12, 9));
}
}  // namespace
