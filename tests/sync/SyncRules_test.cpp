// Rules of the merge that the scenarios of SyncRun_test.cpp do not reach: what a run that stops
// early leaves for the next one.
#include "SyncFixture.h"

// A cancel in the middle of the dead pairs carries out none of their deletions; the pairs of
// the records still to be deleted stay, so the next run deletes them instead of copying them
// back to the side where they were deleted.
TEST_F(SyncTest, CancelAmongTheDeadPairsLeavesTheirDeletionsToTheNextRun) {
  AddContact(1, "Ann", "Lee");
  AddContact(1, "Bob", "Ray");
  AddContact(1, "Cid", "Fox");
  ASSERT_TRUE(Sync(sdBoth));
  TrashContact(1, "Ann");
  TrashContact(1, "Cid");
  // Cancel after the first of the three contact pairs (the dead-pair pass of the contacts).
  UI.OnCall = [&](const TFrontendCall& c) {
    const TStatus* s = GetStatus(CurrentThreadID());
    if (c.Kind == TFrontendCall::StatusPosition && UI.StatusWindowText() == GetLangStr(1030) && s->Max == 3 &&
        s->Pos == 1)
      UI.PressCancel();
  };
  EXPECT_FALSE(Sync(sdBoth));
  UI.OnCall = nullptr;
  EXPECT_EQ(Contacts(2).size(), 3);
  EXPECT_EQ(Trashed(2), 0);

  ASSERT_TRUE(Sync(sdBoth));
  const QStringList bob{QStringLiteral("Bob|Ray|||") + QString::number(~uint64_t(0))};
  EXPECT_EQ(Contacts(1), bob);
  EXPECT_EQ(Contacts(2), bob);
  EXPECT_EQ(Trashed(2), 2);
}
