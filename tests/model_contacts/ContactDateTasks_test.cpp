// The yearly all-day tasks that mirror the contacts' date fields, written by the program's own
// hooks into a real database (plain and with a data password).
#include "ContactsFixture.h"
#include "mail/ModelHooks.h"
#include "model/contacts/ContactDateTasks.h"
#include "model/contacts/ContactLists.h"
#include "model/tasks/Tasks.h"

namespace {
class ContactDateTasks : public TContactsDB, public ::testing::WithParamInterface<bool> {
 protected:
  bool WithPassword() const override { return GetParam(); }
  void SetUp() override {
    TContactsDB::SetUp();
    InitItemModel();
  }
  void TearDown() override {
    SetContactTaskHooks({});
    TContactsDB::TearDown();
  }
  // The tasks of the contact's birthday, read by another connection, earliest first.
  std::unique_ptr<TTaskList> Tasks(int64_t idContact) {
    auto l = std::make_unique<TTaskList>(Open());
    l->LoadForContactField(cfBirthday, idContact);
    return l;
  }
  int32_t BirthdaysCalendar() {
    return Count(QStringLiteral("select idCalendar from CalendarEditView where idAccount=1 and ReadOnly=1"));
  }
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Password, ContactDateTasks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; });

// A birthday gets a yearly all-day series in the birthdays calendar (made when missing),
// starting this year; a new date moves the series, an empty one deletes it.
TEST_P(ContactDateTasks, BirthdayTaskFollowsTheDate) {
  FDB->ExecWriteSQL(1, QStringLiteral("delete from Calendars where idAccount=1 and ReadOnly=1"), false);
  ASSERT_EQ(BirthdaysCalendar(), 0);
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetFieldByID(cfBirthday, QStringLiteral("03.04.1990"));
  c->Store(false);

  const int32_t calendar = BirthdaysCalendar();
  ASSERT_GT(calendar, 0);
  auto t = Tasks(c->idItem());
  ASSERT_GT(t->Count(), 1);  // the master and the generated years after it
  TTask* m = t->Get(0);
  EXPECT_EQ(m->idParent(), m->idItem());
  EXPECT_EQ(m->StartTime(), EncodeDateTime(2025, 4, 3));
  EXPECT_EQ(m->EndTime(), EncodeDateTime(2025, 4, 4));
  EXPECT_TRUE(m->AllDay());
  EXPECT_EQ(m->idCalendar(), calendar);
  EXPECT_EQ(m->Category().idCategory(), 8);
  EXPECT_EQ(m->Title(), QStringLiteral("Anna. Birthday"));
  EXPECT_EQ(m->TitleHTML(), QStringLiteral("<a href=\"%1\">Anna</a>. Birthday").arg(c->Link()));
  m->RepeatInfo().Load();
  EXPECT_EQ(m->RepeatInfo().RepeatType(), rtYearly1);
  EXPECT_EQ(m->RepeatInfo().RepeatEndType(), retNoEnd);
  EXPECT_EQ(m->RepeatInfo().Month(), 4);
  EXPECT_EQ(m->RepeatInfo().Day(), 3);
  for (int i = 1; i < t->Count(); ++i) {
    EXPECT_EQ(t->Get(i)->idParent(), m->idItem());
    EXPECT_EQ(t->Get(i)->StartTime(), EncodeDateTime(2025 + i, 4, 3));
  }
  const int64_t master = m->idItem();

  // A new date moves the same series; a new name retitles it.
  c->SetFieldByID(cfBirthday, QStringLiteral("20.08.1990"));
  c->SetFieldByID(cfFirstName, QStringLiteral("Anne"));
  c->Store(false);
  t = Tasks(c->idItem());
  const int rows = t->Count();
  ASSERT_GT(rows, 1);
  EXPECT_EQ(t->Get(0)->idItem(), master);
  EXPECT_EQ(t->Get(0)->StartTime(), EncodeDateTime(2025, 8, 20));
  EXPECT_EQ(t->Get(0)->Title(), QStringLiteral("Anne. Birthday"));
  // The old years are gone: only the moved series is left.
  for (int i = 1; i < rows; ++i) EXPECT_EQ(t->Get(i)->StartTime(), EncodeDateTime(2025 + i, 8, 20));
  EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idContact=%1").arg(c->idItem())), rows);
  EXPECT_EQ(Count(QStringLiteral("select count(*) from Calendars where idAccount=1 and ReadOnly=1")), 1);

  c->SetFieldByID(cfBirthday, QString());
  c->Store(false);
  EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idContact=%1").arg(c->idItem())), 0);
}

// A contact made here under a new id (known to own no rows yet) gets its date task like any
// other; once stored it no longer counts as new, so clearing the date deletes the task.
TEST_P(ContactDateTasks, AContactKnownAsNewLosesItsTaskOnALaterStore) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->MarkNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Ivo"));
  c->SetFieldByID(cfBirthday, QStringLiteral("05.06.1991"));
  c->Store(false);
  const QString tasks = QStringLiteral("select count(*) from Tasks where idContact=%1").arg(c->idItem());
  EXPECT_GT(Count(tasks), 0);
  c->SetFieldByID(cfBirthday, QString());
  c->Store(false);
  EXPECT_EQ(Count(tasks), 0);
}

// A contact that is not public hands its readers to its date task, which they may edit.
TEST_P(ContactDateTasks, PrivateContactLimitsItsTask) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Sam"));
  c->SetFieldByID(cfBirthday, QStringLiteral("29.02.1988"));
  c->SetStatus(isPrivate);
  c->Store(false);
  auto t = Tasks(c->idItem());
  ASSERT_GT(t->Count(), 0);
  EXPECT_EQ(t->Get(0)->StartTime(), EncodeDateTime(2025, 2, 28));
  EXPECT_EQ(t->Get(0)->Access(), c->Access());
  EXPECT_FALSE(t->Get(0)->StatusReadOnly());
}

// A copy of a contact touches its date tasks only when the name or a date differs: copying an
// edit of another field leaves them as they were, a new name retitles them, a new date moves
// its series.
TEST_P(ContactDateTasks, CopyTouchesTheTasksOnlyForNameOrDate) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetFieldByID(cfBirthday, QStringLiteral("03.04.1990"));
  c->Store(false);
  const int64_t id = c->idItem();
  const int rows = Tasks(id)->Count();
  ASSERT_GT(rows, 1);
  auto changedSince = [&](const char* Time) {
    return Count(QStringLiteral("select count(*) from Tasks where idContact=%1 and LastChanged>'%2'").arg(id).arg(Time));
  };
  // Copies an edited fresh load of the contact onto another fresh load of it.
  auto copyWith = [&](int32_t Field, const QString& Value) {
    TContactList from(FDB, false), to(FDB, false);
    from.LoadAll();
    to.LoadAll();
    from.FindItem(id)->SetFieldByID(Field, Value);
    to.FindItem(id)->Assign(*from.FindItem(id), false);
    to.FindItem(id)->Store(false);
  };

  SetNowSource([] { return EncodeDateTime(2025, 7, 1, 12, 0); });
  copyWith(cfCompany, QStringLiteral("ACME"));
  EXPECT_EQ(Count(QStringLiteral("select count(*) from Contacts where idContact=%1 and LastChanged>'2025-06-30'").arg(id)), 1);
  EXPECT_EQ(changedSince("2025-06-30"), 0) << "no date task rewritten";
  EXPECT_EQ(Tasks(id)->Count(), rows);

  SetNowSource([] { return EncodeDateTime(2025, 7, 2, 12, 0); });
  copyWith(cfFirstName, QStringLiteral("Anne"));
  EXPECT_EQ(Tasks(id)->Get(0)->Title(), QStringLiteral("Anne. Birthday"));

  SetNowSource([] { return EncodeDateTime(2025, 7, 3, 12, 0); });
  copyWith(cfBirthday, QStringLiteral("20.08.1990"));
  EXPECT_EQ(Tasks(id)->Get(0)->StartTime(), EncodeDateTime(2025, 8, 20));
}
