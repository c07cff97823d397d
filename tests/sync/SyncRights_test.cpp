// Runs between databases opened by users with different rights: each item is judged by the
// rights of the database that holds it, not by those of the database opened last.
#include "SyncFixture.h"

namespace {

const QString All = QString::number(~uint64_t(0));
QString Row(const char* First, const char* Last) {
  return QStringLiteral("%1|%2|||").arg(QString::fromUtf8(First), QString::fromUtf8(Last)) + All;
}

}  // namespace

// The second database is opened last by a user who may write nothing there: a change made on
// that side still reaches the first database, whose own user may write, and the second side's
// read-only record is not overwritten by a change of the first.
TEST_F(SyncTest, EachSideIsJudgedByTheRightsOfItsOwnUser) {
  AddContact(1, "Ann", "Lee");
  AddContact(1, "Bob", "Ray");
  ASSERT_TRUE(Sync(sdBoth));
  ChangeContact(2, "Ann", [](TContact& c) { c.SetFieldByID(cfLastName, QStringLiteral("Long")); });
  ChangeContact(1, "Bob", [](TContact& c) { c.SetFieldByID(cfLastName, QStringLiteral("Roe")); });

  TUserRights readOnly;
  readOnly.UserMask = 2;
  readOnly.WriteAccessMask = 0;
  readOnly.FullAccess = false;
  DB(2).Rights() = readOnly;
  SetGlobalUserRights(readOnly);  // as the open of the second database leaves them
  ASSERT_TRUE(Sync(sdBoth));

  EXPECT_EQ(Contacts(1), (QStringList{Row("Ann", "Long"), Row("Bob", "Roe")}));
  EXPECT_EQ(Contacts(2), (QStringList{Row("Ann", "Long"), Row("Bob", "Ray")}));
}
