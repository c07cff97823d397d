// Accounts and calendars on real databases: names of the built-in account and of special
// calendars, the ReadOnly column's two meanings, per-user rows, positions, naming new calendars.
#include "ConfigTest.h"
#include "model/config/Accounts.h"
#include "model/config/Calendars.h"

namespace {
class Accounts : public ConfigDB {};
class Calendars : public ConfigDB {
 protected:
  // A calendar row written past the item classes (no name: the cipher would garble one).
  void InsertCalendar(int32_t id, int32_t account, int32_t readOnly) {
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,ReadOnly) "
                        "values(%1,%2,-1,-1,'1.2.2020',%3)")
             .arg(id)
             .arg(account)
             .arg(readOnly));
  }
  int32_t Id(int n) const { return (17 << 24) | n; }
};
}  // namespace

QIRO_CONFIG_SUITE(Accounts);
QIRO_CONFIG_SUITE(Calendars);

// Account 1 is named after the kind its list stands for, whatever it stores.
TEST_P(Accounts, BuiltInAccountName) {
  struct Case {
    TItemType Kind;
    int Text;
  } cases[] = {{itContact, 237}, {itNote, 492}, {itToDo, 3954}, {itTask, 3950}, {itPassEntry, 3950}};
  for (const Case& c : cases) {
    TAccountList list(FDB, c.Kind);
    list.Load();
    ASSERT_EQ(list.Count(), 1);
    TAccount* a = list.FindAccount(1);
    ASSERT_NE(a, nullptr);
    a->SetName(QStringLiteral("Stored"));
    EXPECT_EQ(a->Name(), GetLangStr(c.Text)) << c.Kind;
    EXPECT_EQ(a->StoredName(), QStringLiteral("Stored"));
  }
  EXPECT_EQ(GetLangStr(237), QStringLiteral("My contacts"));
}

// Name, collapsed state and position each have their own flag and their own row; loading
// sets none of them and orders by the user's positions.
TEST_P(Accounts, StoreLoadAndPositions) {
  TAccountList list(FDB, itTask);
  list.Load();
  TAccount* a = list.AddNew();
  a->SetidAccount(500);
  FClock = FClock + 0.5;
  a->SetName(QStringLiteral("Work ✓"));
  EXPECT_TRUE(a->Modified());
  EXPECT_EQ(a->LastChanged(), FClock);
  a->SetCollapsed(true);
  a->SetIndex(0);  // unchanged
  EXPECT_FALSE(a->IndexModified());
  EXPECT_TRUE(a->UserDataModified());
  list[0]->SetIndex(3);
  EXPECT_EQ(list[0]->LastChanged(), Ms(2001, 1, 1, 0, 0, 0, 0));
  list.Store(false);
  EXPECT_FALSE(a->Modified());
  EXPECT_FALSE(a->UserDataModified());
  EXPECT_TRUE(list[0]->IndexModified());  // positions are written by StoreIndex only
  // A top-level position of another kind shares the view and survives.
  Exec(QStringLiteral("insert into IndexView (ItemIndex,idItem,idParent) values(7,123456789,0)"));
  list.StoreIndex();
  EXPECT_FALSE(list[0]->IndexModified());
  EXPECT_EQ(RawInt(QStringLiteral("select ItemIndex from Indices where idItem=123456789")), 7);

  TAccountList again(Open(), itTask);
  again.Load();
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again[0]->idAccount(), 500);  // position 0 (none stored) before position 3
  EXPECT_EQ(again[0]->Name(), QStringLiteral("Work ✓"));
  EXPECT_TRUE(again[0]->Collapsed());
  EXPECT_EQ(again[0]->LastChanged(), FClock);
  EXPECT_EQ(again[1]->idAccount(), 1);
  EXPECT_EQ(again[1]->Index(), 3);
  EXPECT_FALSE(again[1]->Collapsed());
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(again[i]->Modified() || again[i]->UserDataModified() || again[i]->IndexModified());

  // Updates of the existing rows; a changed position is updated in place.
  again[0]->SetName(QStringLiteral("Home"));
  again[0]->SetCollapsed(false);
  again[1]->SetIndex(1);
  again.Store(false);
  again.StoreIndex();
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Accounts")), 2);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from AccountUserData")), 1);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Indices where idItem=1")), 1);
  TAccountList third(Open(), itTask);
  third.Load();
  EXPECT_EQ(third.FindAccount(500)->Name(), QStringLiteral("Home"));
  EXPECT_FALSE(third.FindAccount(500)->Collapsed());
  EXPECT_EQ(third.FindAccount(1)->Index(), 1);
  EXPECT_EQ(third.IndexOfAccount(77), -1);
}

// The ReadOnly column: account 1 keeps the type there (-1 = read-only), other accounts the
// flag; each row is written back as it was read. NULL Selected reads as selected, a NULL
// reminder as -1 and is written back as NULL.
TEST_P(Calendars, ReadOnlyColumnAndNullUserData) {
  InsertCalendar(Id(1), 1, 1);
  InsertCalendar(Id(2), 1, -1);
  InsertCalendar(Id(3), 5, 2);
  InsertCalendar(Id(4), 1, 3);
  Exec(QStringLiteral("insert into CalendarUserDataView (idCalendar,CalendarIndex,Selected,Reminder,DisableReminders) "
                      "values(%1,4,null,null,1)")
           .arg(Id(1)));
  TCalendarList list(FDB);
  list.LoadAll();
  ASSERT_EQ(list.Count(), 4);
  struct Expect {
    int32_t id;
    bool readOnly;
    TCalendarType type;
    int32_t column;
    QString name;
  } cases[] = {{Id(1), false, ctBirthdays, 1, GetLangStr(3915)},
               {Id(2), true, ctTasks, -1, QString()},
               {Id(3), true, ctTasks, 1, QString()},
               {Id(4), false, ctSubscription, 3, GetLangStr(122)}};
  for (const Expect& e : cases) {
    TCalendar* c = list.FindItem(e.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ReadOnly(), e.readOnly) << e.id;
    EXPECT_EQ(c->NetworkReadOnly(), e.readOnly) << e.id;
    EXPECT_EQ(c->CalendarType(), e.type) << e.id;
    EXPECT_EQ(c->Name(), e.name) << e.id;
    EXPECT_FALSE(c->Modified() || c->UserDataModified());
    EXPECT_TRUE(c->IsStored());
    c->SetLastChanged(Ms(2024, 1, 1, 0, 0, 0, 0));
    c->SetSelected(!c->Selected());
    c->SetSelected(!c->Selected());
  }
  TCalendar* birthdays = list.FindItem(Id(1));
  EXPECT_TRUE(birthdays->Selected());
  EXPECT_EQ(birthdays->ReminderMinutesBefore(), -1);
  EXPECT_TRUE(birthdays->DisableReminders());
  EXPECT_EQ(birthdays->Index(), 4);
  list.Store(false);
  for (const Expect& e : cases)
    EXPECT_EQ(RawInt(QStringLiteral("select ReadOnly from Calendars where idCalendar=%1").arg(e.id)), e.column);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from CalendarUserData where Reminder is null")), 4);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from CalendarUserData")), 4);
}

// All fields survive a store and a load; private calendars are skipped when private rows are
// not loaded; loading by account and by ids.
TEST_P(Calendars, RoundTripAndLoads) {
  TCalendarList list(FDB);
  list.DefaultidAccount = 9;
  TCalendar* c = list.AddNew();
  EXPECT_EQ(c->idAccount(), 9);
  EXPECT_EQ(GetItemType(c->idItem()), itCalendar);
  EXPECT_EQ(c->Name(), QStringLiteral("Calendar 1"));
  EXPECT_EQ(c->Color(), clNone);
  c->SetName(QStringLiteral("Ünïcode"));
  c->SetColor(0x00FF00);
  c->SetReminderMinutesBefore(15);
  c->SetSelected(false);
  c->SetCalendarType(ctSubscription);
  c->SetLastChanged(Ms(2024, 5, 6, 7, 8, 9, 123));
  TCalendar* hidden = list.AddNew();
  EXPECT_EQ(hidden->Name(), QStringLiteral("Calendar 1"));  // the first was renamed
  EXPECT_EQ(hidden->Index(), c->Index() + 1);
  hidden->SetStatus(isPrivate);
  TCalendar* home = list.AddNew();
  home->SetidAccount(1);
  list.Store(false);
  EXPECT_FALSE(c->Modified() || c->UserDataModified());

  TCalendarList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 3);
  TCalendar* r = again.FindItem(c->idItem());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Name(), QStringLiteral("Ünïcode"));
  EXPECT_EQ(r->idAccount(), 9);
  EXPECT_EQ(r->Color(), 0x00FF00);
  EXPECT_EQ(r->ReminderMinutesBefore(), 15);
  EXPECT_FALSE(r->Selected());
  EXPECT_FALSE(r->DisableReminders());
  EXPECT_FALSE(r->ReadOnly());
  // A subscription type of another account than 1 is not kept: the column holds the flag.
  EXPECT_EQ(r->CalendarType(), ctTasks);
  EXPECT_EQ(r->LastChanged(), Ms(2024, 5, 6, 7, 8, 9, 123));
  EXPECT_EQ(r->Access(), ~uint64_t(0));

  TCalendarList pub(Open());
  pub.SetLoadPrivate(false);
  pub.LoadAll();
  EXPECT_EQ(pub.Count(), 2);
  pub.LoadAccount(9);
  ASSERT_EQ(pub.Count(), 1);
  EXPECT_EQ(pub.DefaultidAccount, 9);
  EXPECT_EQ(pub[0]->idItem(), c->idItem());
  TCalendarList byId(Open());
  byId.Load(QString());
  EXPECT_EQ(byId.Count(), 0);
  byId.Load(QString::number(home->idItem()) + u',' + QString::number(c->idItem()));
  EXPECT_EQ(byId.Count(), 2);
  byId.Load(QString::number(home->idItem()));
  ASSERT_EQ(byId.Count(), 1);
  EXPECT_EQ(byId[0]->idAccount(), 1);
}

// A new calendar takes the number after the highest one in use; a remainder that is no
// number counts as 0.
TEST_P(Calendars, NamingNewCalendars) {
  TCalendarList list(FDB);
  EXPECT_EQ(list.NewName, QStringLiteral("Calendar "));
  for (const char* name : {"Calendar 1", "Calendar 3", "Calendar x", "Other 9"}) list.AddNew()->SetName(QLatin1String(name));
  TCalendar* c = list.AddNew();
  EXPECT_EQ(c->Name(), QStringLiteral("Calendar 4"));
  EXPECT_EQ(c->Index(), 4);
  EXPECT_EQ(list.IndexOfCalendar(QStringLiteral("Calendar 3")), 1);
  EXPECT_EQ(list.FindCalendar(QStringLiteral("calendar 3")), nullptr);
}

// Type, flags and per-user values follow their own change rules.
TEST_P(Calendars, SetterRules) {
  TCalendarList list(FDB);
  TCalendar* c = list.AddNew();
  c->SetModified(false);
  c->SetUserDataModified(false);
  c->SetCalendarType(ctBirthdays);
  c->SetCalendarType(ctToDos);
  EXPECT_EQ(c->CalendarType(), ctTasks);
  EXPECT_FALSE(c->Modified());
  c->SetDisableReminders(true);
  EXPECT_TRUE(c->UserDataModified());
  EXPECT_FALSE(c->Modified());
  int events = 0;
  list.Events().OnBeforeChange = [&](TQIROItem*) { ++events; };
  c->SetReadOnly(true);
  EXPECT_TRUE(c->Modified());
  EXPECT_TRUE(c->NetworkReadOnly());
  c->SetName(QStringLiteral("ignored"));
  c->SetColor(1);
  EXPECT_EQ(c->Name(), QStringLiteral("Calendar 1"));
  EXPECT_EQ(c->Color(), clNone);
  c->SetidAccount(4);  // no read-only test
  EXPECT_EQ(c->idAccount(), 4);
  EXPECT_EQ(events, 2);
}

// Assign: nothing into a read-only calendar without FullCopy; with FullCopy it takes the
// name but keeps its colour; a source read-only for the user makes the target read-only.
TEST_P(Calendars, Assign) {
  TCalendarList list(FDB);
  TCalendar* src = list.AddNew();
  src->SetName(QStringLiteral("Source"));
  src->SetColor(0x123);
  src->SetReminderMinutesBefore(30);
  TCalendar* ro = list.AddNew();
  ro->SetColor(0x999);
  ro->SetReadOnly(true);
  ro->Assign(*src, false);
  EXPECT_EQ(ro->Name(), QStringLiteral("Calendar 1"));
  EXPECT_EQ(ro->ReminderMinutesBefore(), -1);
  ro->Assign(*src, true);
  EXPECT_EQ(ro->Name(), QStringLiteral("Source"));
  EXPECT_EQ(ro->Color(), 0x999);
  EXPECT_EQ(ro->idItem(), src->idItem());
  // The read-only flag follows the source (the source's own flag here).
  EXPECT_FALSE(ro->ReadOnly());

  TCalendar* target = list.AddNew();
  TCalendar* birthdays = list.AddNew();
  birthdays->SetidAccount(1);
  TCalendarList loaded(FDB);
  Exec(QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,ReadOnly) "
                      "values(%1,1,-1,-1,'1.2.2020',1)")
           .arg(Id(77)));
  loaded.LoadAll();
  target->Assign(*loaded[0], false);
  EXPECT_EQ(target->Name(), GetLangStr(3915));  // the language default is copied as the name
  EXPECT_EQ(target->CalendarType(), ctBirthdays);
  EXPECT_FALSE(target->ReadOnly());
  // A source the user may not change passes its read-only state on.
  FDB->Rights().WriteAccessMask = 0;
  FDB->Rights().FullAccess = false;
  EXPECT_TRUE(static_cast<TQIROItem*>(loaded[0])->ReadOnly());
  EXPECT_FALSE(loaded[0]->ReadOnly());
  FDB->Rights() = AllRights();
  TCalendar* t2 = list.AddNew();
  FDB->Rights().WriteAccessMask = 0;
  FDB->Rights().FullAccess = false;
  t2->Assign(*loaded[0], true);
  EXPECT_TRUE(t2->ReadOnly());
  FDB->Rights() = AllRights();
}
