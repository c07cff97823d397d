// A contact's birthday and anniversary series across runs of every sort: after any run each side
// holds one series per live contact date (master and occurrences) with the contact's readers,
// and none for a contact that is in the trash or lacks the date (DateTaskRule.h).
#include "DateTaskRule.h"
#include "SyncFixture.h"
#include "model/config/Users.h"
#include "model/core/ContactDates.h"
#include "model/tasks/Reminders.h"

class SyncDateTasksTest : public SyncTest {
 protected:
  /// A contact of that first name with a birthday on 3 April 1990 on a side; its id.
  int64_t AddDated(int Side, const QString& First) {
    int64_t id = 0;
    WithContacts(Side, [&](TContactList& l) {
      TContact* c = l.AddNew();
      c->SetFieldByID(cfFirstName, First);
      c->SetFieldByID(cfLastName, QStringLiteral("Lee"));
      c->SetFieldByID(cfBirthday, FormatContactDate(EncodeDateTime(1990, 4, 3)));
      id = c->idItem();
    });
    Tick();
    return id;
  }
  /// A run with the given private-items option.
  bool SyncWith(uint8_t Direction, int32_t Items, bool AllowDelete, bool Private) {
    IncludePrivate = Private;
    const bool done = Sync(Direction, Items, AllowDelete);
    IncludePrivate = true;
    return done;
  }
  /// The breaches of the rule on both sides, one per line.
  std::string Breaches() {
    return (DateTaskRuleViolations(DB(1), 1) + DateTaskRuleViolations(DB(2), 2)).join(u'\n').toStdString();
  }
  uint64_t AdminMask() {
    TUserList users(&DB(1));
    users.Load();
    return static_cast<uint64_t>(users.FindUser(QStringLiteral("SYSDBA"))->Mask());
  }
};

namespace {

constexpr int32_t DateTaskEveryKindItems = siContacts | siNotes | siTasks | siToDos | siMail | siPassEntries;

}  // namespace

// A contact renamed, given other readers or another date, or made private and public again on one
// side: its series is written anew there (new occurrences), and a run of tasks alone with
// AllowDelete, or of every kind without private items, carries the new series over the old one on
// the other side instead of adding it beside it; a later run with contacts changes no count.
TEST_F(SyncDateTasksTest, AContactDateKeepsOneSeriesWhenTheContactChanges) {
  const struct {
    const char* Edit;
    int32_t Items;
    bool Private;
  } cases[] = {
      {"rename", siTasks, true},
      {"readers", siTasks, true},
      {"date", siTasks, true},
      {"toggle", siTasks, true},
      {"rename", DateTaskEveryKindItems, false},
      {"readers", DateTaskEveryKindItems, false},
      {"date", DateTaskEveryKindItems, false},
      {"toggle", DateTaskEveryKindItems, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1, items %2, private %3").arg(c.Edit).arg(c.Items).arg(c.Private).toStdString());
    SyncTest::TearDown();
    SyncTest::SetUp();
    AddDated(1, QStringLiteral("Anna"));
    ASSERT_TRUE(Sync(sdBoth, siContacts | siTasks));
    const int rows = DateTaskRows(DB(1));
    ASSERT_GT(rows, 1);
    ASSERT_EQ(DateTaskRows(DB(2)), rows);
    const QString edit = QString::fromUtf8(c.Edit);
    const uint64_t admin = AdminMask();
    ChangeContact(1, QStringLiteral("Anna"), [&](TContact& x) {
      if (edit == QLatin1String("rename")) x.SetFieldByID(cfFirstName, QStringLiteral("Anne"));
      if (edit == QLatin1String("readers")) x.SetAccess(admin);
      if (edit == QLatin1String("date")) x.SetFieldByID(cfBirthday, FormatContactDate(EncodeDateTime(1990, 5, 7)));
      if (edit == QLatin1String("toggle")) x.SetAccess(0);
    });
    if (edit == QLatin1String("toggle"))
      ChangeContact(1, QStringLiteral("Anna"), [](TContact& x) { x.SetAccess(DefaultReadAccess); });
    ASSERT_TRUE(SyncWith(sdBoth, c.Items, true, c.Private));
    EXPECT_EQ(Breaches(), "");
    EXPECT_EQ(DateTaskRows(DB(1)), rows);
    EXPECT_EQ(DateTaskRows(DB(2)), rows);
    ASSERT_TRUE(Sync(sdBoth, siContacts | siTasks));
    EXPECT_EQ(Breaches(), "");
    EXPECT_EQ(DateTaskRows(DB(1)), rows);
    EXPECT_EQ(DateTaskRows(DB(2)), rows);
  }
}

// A birthday series copied by a run of tasks alone, then its contact copied with a reminder on
// the date: the contact's copy takes the copied series over, with the reminder or without.
TEST_F(SyncDateTasksTest, AContactCopiedWithADateReminderTakesItsCopiedSeriesOver) {
  for (bool reminder : {false, true}) {
    SCOPED_TRACE(reminder ? "with a reminder" : "without a reminder");
    SyncTest::TearDown();
    SyncTest::SetUp();
    const int64_t anna = AddDated(1, QStringLiteral("Anna"));
    if (reminder) {
      TContFieldReminder r(&DB(1), anna, cfBirthday);
      r.SetTime(EncodeDateTime(1990, 4, 3));
      r.Store(2, false, false);
      Tick();
    }
    ASSERT_TRUE(Sync(sdBoth, siTasks));
    const int rows = DateTaskRows(DB(1));
    ASSERT_TRUE(Sync(sdBoth, siContacts | siTasks));
    EXPECT_EQ(Breaches(), "");
    for (int side : {1, 2}) {
      EXPECT_EQ(DB(side).ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where Status=0 and idTask=idParent")), 1)
          << side;
      EXPECT_EQ(DateTaskRows(DB(side)), rows) << side;
    }
    ASSERT_TRUE(Sync(sdBoth, siContacts | siTasks));
    EXPECT_EQ(Breaches(), "");
  }
}

// A one-way run of tasks alone does not bring a birthday series back to a contact that is in the
// trash on its target or whose birthday was cleared there (with AllowDelete or without); a run
// with contacts then settles both sides by the contact's own rule.
TEST_F(SyncDateTasksTest, AOneWayRunOfTasksBringsNoSeriesBackToAContactWithoutTheDate) {
  for (bool trash : {true, false})
    for (bool allowDelete : {true, false}) {
      SCOPED_TRACE(QStringLiteral("%1, AllowDelete %2").arg(trash ? "trashed" : "cleared").arg(allowDelete).toStdString());
      SyncTest::TearDown();
      SyncTest::SetUp();
      AddDated(1, QStringLiteral("Anna"));
      ASSERT_TRUE(Sync(sdBoth, siContacts | siTasks));
      const int rows = DateTaskRows(DB(2));
      if (trash)
        TrashContact(1, QStringLiteral("Anna"));
      else
        ChangeContact(1, QStringLiteral("Anna"), [](TContact& x) { x.SetFieldByID(cfBirthday, QString()); });
      ASSERT_EQ(DateTaskRows(DB(1)), 0);
      ASSERT_TRUE(Sync(sdToFirst, siTasks, allowDelete));
      EXPECT_EQ(Breaches(), "");
      EXPECT_EQ(DateTaskRows(DB(1)), 0);
      EXPECT_EQ(DB(1).ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where Status=0")), 0);
      EXPECT_EQ(DateTaskRows(DB(2)), rows);
      // The next one-way run finds the same and writes nothing.
      ASSERT_TRUE(Sync(sdToFirst, siTasks, allowDelete));
      EXPECT_EQ(DB(1).ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where Status=0")), 0);
      ASSERT_TRUE(Sync(sdBoth, siContacts | siTasks));
      EXPECT_EQ(Breaches(), "");
    }
}
