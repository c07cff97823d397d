// The same two databases given in the other order: the pair rows written by earlier runs are
// read the right way round, whichever database stores them.
#include "EveryKind.h"
#include "SyncFixture.h"
#include "model/config/Categories.h"
#include "model/config/Users.h"

class SyncOrderTest : public SyncTest {
 protected:
  void AddUsers(int Side, const QStringList& Names) {
    TUserList u(&DB(Side));
    u.Load();
    for (const QString& n : Names) u.AddNew()->SetName(n);
    u.Store();
    Tick();
  }
  void AddCategories(int Side, const QStringList& Names) {
    TCategoryList l(&DB(Side));
    l.Load();
    for (const QString& n : Names) l.AddNew()->SetName(n);
    l.Store(false);
    Tick();
  }
  QStringList Dumps() { return EveryKind::Dump(DB(1)) + QStringList{QStringLiteral("--")} + EveryKind::Dump(DB(2)); }
};

// Users made in another order on each side share their generated ids under other names; the
// pairs of the first run are stored in one database only. A run with the databases swapped
// deletes no user, category or contact, doubles none, and changes no row; nor does a run in
// the first order after it. Pairs stored in the first database (a first run in the other
// order) read alike.
TEST_F(SyncOrderTest, ARunWithTheDatabasesSwappedChangesNothing) {
  const int32_t items = siContacts | siTasks;
  for (int firstRun : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "first run with side " << firstRun << " first");
    SetUp();
    AddUsers(1, {QStringLiteral("ALICE"), QStringLiteral("CAROL")});
    AddUsers(2, {QStringLiteral("CAROL"), QStringLiteral("BOB")});
    AddCategories(1, {QStringLiteral("Red"), QStringLiteral("Blue")});
    AddCategories(2, {QStringLiteral("Green"), QStringLiteral("Red")});
    AddContact(1, "Ann", "Lee");
    AddContact(1, "Bob", "Ray");
    AddContact(2, "Dan", "Fox");
    AddContact(2, "Ann", "Lee");
    FFirst = firstRun;
    ASSERT_TRUE(Sync(sdBoth, items));
    const QStringList users{"ALICE", "BOB", "CAROL", "SYSDBA"};
    const QStringList categories{"Blue", "Green", "Red"};
    for (int side : {1, 2}) {
      ASSERT_EQ(Rows(side, QStringLiteral("select Name from Users")), users);
      ASSERT_EQ(Rows(side, QStringLiteral("select Name from Categories where idCategory>=100")), categories);
      ASSERT_EQ(Contacts(side).size(), 3);
    }
    const QStringList agreed = Dumps();

    for (int first : {3 - firstRun, firstRun}) {
      FFirst = first;
      ASSERT_TRUE(Sync(sdBoth, items));
      for (int side : {1, 2}) {
        EXPECT_EQ(Rows(side, QStringLiteral("select Name from Users")), users);
        EXPECT_EQ(Rows(side, QStringLiteral("select Name from Categories where idCategory>=100")), categories);
        EXPECT_EQ(Contacts(side).size(), 3);
        EXPECT_EQ(Trashed(side), 0);
      }
      const QStringList now = Dumps();
      EXPECT_TRUE(now == agreed) << "run with side " << first << " first:" << EveryKind::Differences(now, agreed);
    }
  }
}

// A change made after a run in one order is carried over by a run in the other order, to the
// record it belongs to.
TEST_F(SyncOrderTest, AChangeIsCarriedOverByARunInTheOtherOrder) {
  AddUsers(1, {QStringLiteral("ALICE"), QStringLiteral("CAROL")});
  AddUsers(2, {QStringLiteral("CAROL"), QStringLiteral("BOB")});
  AddContact(1, "Ann", "Lee");
  AddContact(2, "Dan", "Fox");
  ASSERT_TRUE(Sync(sdBoth, siContacts));
  ChangeContact(1, "Ann", [](TContact& c) { c.SetFieldByID(cfCompany, QStringLiteral("Acme")); });
  ChangeContact(2, "Dan", [](TContact& c) { c.SetFieldByID(cfCompany, QStringLiteral("Bolt")); });
  TrashContact(1, "Dan");
  FFirst = 2;
  ASSERT_TRUE(Sync(sdBoth, siContacts));
  for (int side : {1, 2}) EXPECT_EQ(Contacts(side), QStringList{QStringLiteral("Ann|Lee|Acme||") + QString::number(~uint64_t(0))});
  EXPECT_EQ(Trashed(2), 1);
}
