// Rules of the merge that the scenarios of SyncRun_test.cpp do not reach: what a run that stops
// early leaves for the next one.
#include "SyncFixture.h"
#include "database/UserRights.h"
#include "model/config/Categories.h"
#include "model/core/Attachments.h"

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

namespace {

QStringList CategoryNames(TDB& DB) {
  TCategoryList l(&DB);
  l.Load(TCategoryTypes{ctCategory});
  QStringList n;
  for (int i = 0; i < l.Count(); ++i) n << l[i]->Name();
  n.sort();
  return n;
}

}  // namespace

// A side whose user may not edit categories gets no new categories; no pair is written for a
// category that was never made there, so a later run with AllowDelete does not take a missing
// partner for a deletion and delete the other side's category.
TEST_F(SyncTest, ACategoryThatCannotBeMadeOnTheOtherSideIsNotLost) {
  {
    TCategoryList l(&DB(1));
    l.Load();
    l.AddNew()->SetName(QStringLiteral("Work"));
    l.Store(false);
  }
  Tick();
  for (int run = 0; run < 2; ++run) {
    DB(2).Rights().NoEditCategory = true;
    ASSERT_TRUE(Sync(sdBoth, siTasks, true));
  }
  EXPECT_TRUE(CategoryNames(DB(1)).contains(QStringLiteral("Work")));
  EXPECT_FALSE(CategoryNames(DB(2)).contains(QStringLiteral("Work")));
  // Once the right is there, the category is made.
  ASSERT_TRUE(Sync(sdBoth, siTasks, true));
  EXPECT_TRUE(CategoryNames(DB(2)).contains(QStringLiteral("Work")));
}

// A side whose user may write nothing gets no new items: a copy there would be read-only and
// be stored empty, paired with the source's record. No pair is written either, and the
// source's record stays in later runs.
TEST_F(SyncTest, NoEmptyCopyIsMadeWhereTheUserMayNotWrite) {
  AddContact(1, "Ann", "Lee");
  TUserRights readOnly;
  readOnly.UserMask = 2;
  readOnly.WriteAccessMask = 0;
  readOnly.FullAccess = false;
  for (int run = 0; run < 2; ++run) {
    DB(2).Rights() = readOnly;
    SetGlobalUserRights(readOnly);
    try {
      Sync(sdBoth, siContacts, true);
    } catch (const EQIROError& e) {
      ADD_FAILURE() << e.Message().toStdString();
    }
  }
  EXPECT_EQ(Contacts(1).size(), 1);
  EXPECT_EQ(Contacts(2), QStringList{});
}

// A contact deleted on one side while AllowDelete is off stays on the other; its attachments
// stay there too and are not copied under the deleted contact, in this run or a later one.
TEST_F(SyncTest, AttachmentsAreNotCopiedUnderADeletedParent) {
  const int64_t ann = AddContact(1, "Ann", "Lee");
  Attach(1, ann, QStringLiteral("card.txt"), QByteArray(300, 'a'));
  ASSERT_TRUE(Sync(sdBoth));
  TrashContact(1, "Ann");
  auto rows = [this](int side) {
    return DB(side).ReadFieldAsInteger(QStringLiteral("select count(*) from AttachmentEditView"));
  };
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(Sync(sdBoth, siContacts, false));
    EXPECT_EQ(rows(1), 1) << "run " << run;
    EXPECT_EQ(rows(2), 1) << "run " << run;
  }
}
