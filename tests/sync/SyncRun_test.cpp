// Scenarios of whole runs: change one side or both, synchronize, compare both sides.
#include "SyncFixture.h"

namespace {

QStringList L(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out << QString::fromUtf8(s);
  out.sort();
  return out;
}

}  // namespace

// A two-way run copies what each side lacks; running it again changes nothing.
TEST_F(SyncTest, TwoWayCopiesBothWaysAndASecondRunChangesNothing) {
  AddContact(1, "Ann", "Lee");
  AddContact(2, "Bob", "Ray", "Acme");
  AddEntry(1, "mail", "ann", "secret1");
  AddEntry(2, "bank", "bob", "secret2");

  ASSERT_TRUE(Sync(sdBoth));
  const QStringList expected{Row("Ann", "Lee"), Row("Bob", "Ray", "Acme")};
  EXPECT_EQ(Contacts(1), expected);
  EXPECT_EQ(Contacts(2), expected);
  EXPECT_EQ(Entries(1), L({"bank|bob|secret2", "mail|ann|secret1"}));
  EXPECT_EQ(Entries(2), Entries(1));

  const TSnapshot first = Snapshot();
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Snapshot(), first);
  EXPECT_EQ(Trashed(1) + Trashed(2), 0);
}

// A run that finds nothing else to do still drops the pairs whose records went on both sides
// since the last run: they are no pairs of records that are all there and unchanged.
TEST_F(SyncTest, PairsWhoseRecordsWentOnBothSidesGoInARunWithNothingElseToDo) {
  const int32_t items = siContacts | siNotes | siTasks;
  AddContact(1, "Ann", "Lee");
  AddNote(1, "note");
  AddTask(1, "task", EncodeDateTime(2025, 3, 1, 9, 0));
  ASSERT_TRUE(Sync(sdBoth, items));
  const auto itemPairs = [&] {
    const QString sql = QStringLiteral("select count(*) from SyncInfoView where idDatabase in (%1,%2,%3,%4)")
                            .arg(skContacts)
                            .arg(skNotes)
                            .arg(skNoteTabs)
                            .arg(skTasks);
    return DB(1).ReadFieldAsInteger(sql) + DB(2).ReadFieldAsInteger(sql);
  };
  ASSERT_EQ(itemPairs(), 4);  // the note's tab has its own
  for (int side : {1, 2})
    for (const char* table : {"ContactEditView", "NoteEditView", "TaskEditView"})
      DB(side).ExecWriteSQL(1, QStringLiteral("delete from %1").arg(QLatin1String(table)), false);
  Tick();
  ASSERT_TRUE(Sync(sdBoth, items));
  EXPECT_EQ(itemPairs(), 0);
}

// Records equal by the equality test pair instead of being copied.
TEST_F(SyncTest, EqualRecordsPairWithoutDuplicates) {
  AddContact(1, "Ann", "Lee", "Acme");
  AddContact(2, "Ann", "Lee", "Acme");
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Contacts(1), QStringList{Row("Ann", "Lee", "Acme")});
  EXPECT_EQ(Contacts(2), Contacts(1));
}

// One-way runs: the source's records go to the target; with AllowDelete the target's own
// records go, without it they stay.
TEST_F(SyncTest, OneWayRunsCopyTheSourceAndDeleteTheTargetsOwnOnlyWithAllowDelete) {
  struct {
    uint8_t direction;
    bool allowDelete;
    QStringList first, second;
  } cases[] = {
      {sdToSecond, true, {Row("Ann", "Lee")}, {Row("Ann", "Lee")}},
      {sdToSecond, false, {Row("Ann", "Lee")}, {Row("Ann", "Lee"), Row("Bob", "Ray")}},
      {sdToFirst, true, {Row("Bob", "Ray")}, {Row("Bob", "Ray")}},
      {sdToFirst, false, {Row("Ann", "Lee"), Row("Bob", "Ray")}, {Row("Bob", "Ray")}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << int(c.direction) << " allowDelete " << c.allowDelete);
    SetUp();
    AddContact(1, "Ann", "Lee");
    AddContact(2, "Bob", "Ray");
    ASSERT_TRUE(Sync(c.direction, siContacts, c.allowDelete));
    EXPECT_EQ(Contacts(1), c.first);
    EXPECT_EQ(Contacts(2), c.second);
  }
}

// A record deleted on one side is moved to the trash on the other with AllowDelete; without it
// the survivor stays where it is, is not copied back, and keeps its pair so that later runs
// decide the same.
TEST_F(SyncTest, DeletionsAreCarriedOverOnlyWithAllowDelete) {
  for (bool allowDelete : {true, false}) {
    SCOPED_TRACE(allowDelete);
    SetUp();
    AddContact(1, "Ann", "Lee");
    AddContact(1, "Bob", "Ray");
    ASSERT_TRUE(Sync(sdBoth));
    TrashContact(1, "Ann");
    ASSERT_TRUE(Sync(sdBoth, siContacts, allowDelete));
    const QStringList second = allowDelete ? QStringList{Row("Bob", "Ray")} : QStringList{Row("Ann", "Lee"), Row("Bob", "Ray")};
    EXPECT_EQ(Contacts(1), QStringList{Row("Bob", "Ray")});
    EXPECT_EQ(Contacts(2), second);
    EXPECT_EQ(Trashed(2), allowDelete ? 1 : 0);
    // Nothing comes back in later runs.
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(Sync(sdBoth, siContacts, allowDelete));
      EXPECT_EQ(Contacts(1), QStringList{Row("Bob", "Ray")});
      EXPECT_EQ(Contacts(2), second);
    }
  }
}

// In a one-way run the target's deletion does not touch the source: the record is copied to
// the target again.
TEST_F(SyncTest, OneWayRunCopiesARecordTheTargetLostAgain) {
  AddContact(1, "Ann", "Lee");
  ASSERT_TRUE(Sync(sdBoth));
  TrashContact(2, "Ann");
  ASSERT_TRUE(Sync(sdToSecond));
  EXPECT_EQ(Contacts(1), QStringList{Row("Ann", "Lee")});
  EXPECT_EQ(Contacts(2), QStringList{Row("Ann", "Lee")});
}

// Paired records: a change on one side goes to the other; both changed: the later one wins,
// and on a tie the second database's.
TEST_F(SyncTest, LastChangedDecidesConflictsAndTheSecondWinsATie) {
  struct {
    const char* name;
    int firstChanges, secondChanges;  // order of the changes (0: no change)
    bool tie;
    const char* winner;
  } cases[] = {
      {"first only", 1, 0, false, "one"},
      {"second only", 0, 1, false, "two"},
      {"first later", 2, 1, false, "one"},
      {"second later", 1, 2, false, "two"},
      {"tie", 1, 1, true, "two"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    AddContact(1, "Ann", "Lee");
    ASSERT_TRUE(Sync(sdBoth));
    const TDateTime start = FNow;
    auto change = [&](int side, const char* notes) {
      ChangeContact(side, "Ann", [&](TContact& x) { x.SetNotesHTML(QString::fromUtf8(notes)); });
    };
    for (int order = 1; order <= 2; ++order) {
      if (c.tie) FNow = start;
      if (c.firstChanges == order) change(1, "one");
      if (c.tie) FNow = start;
      if (c.secondChanges == order) change(2, "two");
    }
    ASSERT_TRUE(Sync(sdBoth));
    EXPECT_EQ(Contacts(1), QStringList{Row("Ann", "Lee", "", c.winner)});
    EXPECT_EQ(Contacts(2), Contacts(1));
  }
}

// A record joined by two pairs meets two copies in one run: the merge frees a source's content
// once it is copied, so the second copy must read it again, whether the record is the source
// again or now the target (a target written without its content would be stored as the row
// read back, not as the copy).
TEST_F(SyncTest, ARecordOfTwoPairsIsCopiedWholeEachTime) {
  struct {
    const char* name;
    bool secondLater;  // Bea (second pair) changed after Ann: Bea is copied over Ann
    QStringList first, second;
  } cases[] = {
      {"source twice", false, {Row("Ann", "Lee", "One", "new")}, {Row("Ann", "Lee", "One", "new"), Row("Ann", "Lee", "One", "new")}},
      {"source, then target", true, {Row("Bea", "Ray", "Two", "bea")}, {Row("Ann", "Lee", "One", "new"), Row("Bea", "Ray", "Two", "bea")}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const int64_t ann = AddContact(1, "Ann", "Lee", "One");
    ASSERT_TRUE(Sync(sdBoth));
    const int64_t bea = AddContact(2, "Bea", "Ray", "Two");
    // The second pair as a row written the other way round (Bea's id in the local column,
    // marked with the second database's id), beside Ann's row of the first run: the table's
    // key allows one row for each local id.
    {
      TDB& db = DB(2);
      TSQLRef q = db.ExecReadSQL(
          QStringLiteral("select SyncType,idDevice,idDatabase from SyncInfoView where idLocalRecord=%1").arg(ann));
      ASSERT_FALSE(q->Eof());
      const int type = q->Field(0).AsInteger(), device = q->Field(1).AsInteger(), kind = q->Field(2).AsInteger();
      q->Close();
      db.StartTransaction(1);
      TSQLRef w = db.PrepareWriteSQL(1, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,"
                                                       "Hash,idLocalRecord,LastChanged,IDStr) values (:P0,:P1,:P2,:P3,:P4,:P5,:P6,'')"));
      w->Params(0).SetInteger(type);
      w->Params(1).SetInteger(device);
      w->Params(2).SetInteger(kind);
      w->Params(3).SetInt64(ann);
      w->Params(4).SetInteger(static_cast<int32_t>(db.idDB()));
      w->Params(5).SetInt64(bea);
      w->Params(6).SetDateTime(FNow);
      w->ExecQuery();
      db.CommitTransaction(1);
      ASSERT_EQ(GetSyncInfo(skContacts, DB(1), DB(2), stQIROSync)->Count(), 2);
    }
    Tick();
    ChangeContact(1, "Ann", [](TContact& x) { x.SetNotesHTML(QStringLiteral("new")); });
    if (c.secondLater) ChangeContact(2, "Bea", [](TContact& x) { x.SetNotesHTML(QStringLiteral("bea")); });
    ASSERT_TRUE(Sync(sdBoth));
    EXPECT_EQ(Contacts(1), c.first);
    EXPECT_EQ(Contacts(2), c.second);
  }
}

// In a one-way run any change is answered by the source's record.
TEST_F(SyncTest, OneWayRunAnswersAChangeOfTheTargetWithTheSource) {
  AddContact(1, "Ann", "Lee");
  ASSERT_TRUE(Sync(sdBoth));
  ChangeContact(2, "Ann", [](TContact& c) { c.SetNotesHTML(QStringLiteral("target")); });
  ASSERT_TRUE(Sync(sdToSecond));
  EXPECT_EQ(Contacts(2), QStringList{Row("Ann", "Lee")});
}

// Private items stay out while IncludePrivate is off; a private survivor keeps its pair.
TEST_F(SyncTest, PrivateItemsTakePartOnlyWithIncludePrivate) {
  AddContact(1, "Ann", "Lee");
  AddContact(1, "Pat", "Own");
  ChangeContact(1, "Pat", [](TContact& c) { c.SetAccess(0); });
  IncludePrivate = false;
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Contacts(2), QStringList{Row("Ann", "Lee")});

  IncludePrivate = true;
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Contacts(2).size(), 2);

  // Deleted on the second side while private on the first: left alone, pair kept.
  TrashContact(2, "Pat");
  IncludePrivate = false;
  const int pairs = PairRows(1) + PairRows(2);
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Contacts(1).size(), 2);
  EXPECT_EQ(PairRows(1) + PairRows(2), pairs);
}

// A second database that is a copy of the first: the old pairs go, the first gets a new id and
// the records pair anew by their equality tests.
TEST_F(SyncTest, ACopiedDatabaseIsPairedAnew) {
  AddContact(1, "Ann", "Lee");
  ASSERT_TRUE(Sync(sdBoth));
  for (auto& db : FDB) db.reset();
  QFile::remove(FFile[2]);
  ASSERT_TRUE(QFile::copy(FFile[1], FFile[2]));
  Reopen();
  const int32_t shared = DB(1).idDB();
  ASSERT_EQ(DB(2).idDB(), shared);
  AddContact(2, "Bob", "Ray");

  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_NE(DB(1).idDB(), shared);
  EXPECT_EQ(DB(2).idDB(), shared);
  EXPECT_EQ(Contacts(1), (QStringList{Row("Ann", "Lee"), Row("Bob", "Ray")}));
  EXPECT_EQ(Contacts(2), Contacts(1));
  const TSnapshot s = Snapshot();
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Snapshot(), s);
}

// A cancel inside the contacts leaves their copies and pairs unwritten, the dead-pair deletions
// already carried over stored, and the later kinds untouched.
TEST_F(SyncTest, CancelInsideAKindCommitsNothingOfItButItsDeadPairDeletions) {
  AddContact(1, "Ann", "Lee");
  ASSERT_TRUE(Sync(sdBoth));
  TrashContact(1, "Ann");
  AddContact(1, "Bob", "Ray");
  AddEntry(1, "mail", "ann", "pw");
  AddContact(1, "Cid", "Fox");
  // Cancel in the pass over the first side's two unpaired contacts, after the first copy.
  UI.OnCall = [&](const TFrontendCall& c) {
    const TStatus* s = GetStatus(CurrentThreadID());
    if (c.Kind == TFrontendCall::StatusPosition && UI.StatusWindowText() == GetLangStr(1030) && s->Max == 2)
      UI.PressCancel();
  };
  EXPECT_FALSE(Sync(sdBoth));
  UI.OnCall = nullptr;
  EXPECT_EQ(Contacts(2), QStringList{});  // Ann deleted, Bob not copied
  EXPECT_EQ(Trashed(2), 1);
  EXPECT_EQ(Entries(2), QStringList{});
  // The next run finishes the work.
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Contacts(2), (QStringList{Row("Bob", "Ray"), Row("Cid", "Fox")}));
  EXPECT_EQ(Entries(2), L({"mail|ann|pw"}));
}

// A protected database on one side: values are read with the source's key and written with the
// target's.
TEST_F(SyncTest, AProtectedSideGetsPlaintextRight) {
  Protect(2, QStringLiteral("data password"));
  AddContact(1, "Ann", "Lee", "Acme");
  AddEntry(1, "mail", "ann", "secret1");
  AddContact(2, "Bob", "Ray");
  AddEntry(2, "bank", "bob", "secret2");
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Contacts(1), (QStringList{Row("Ann", "Lee", "Acme"), Row("Bob", "Ray")}));
  EXPECT_EQ(Contacts(2), Contacts(1));
  EXPECT_EQ(Entries(1), L({"bank|bob|secret2", "mail|ann|secret1"}));
  EXPECT_EQ(Entries(2), Entries(1));
  // What the second stores is not the plaintext.
  auto raw = OpenTestDB(FFile[2]);
  EXPECT_EQ(raw->ReadFieldAsInteger(QStringLiteral("select count(*) from ContactEditView where Subject like '%Ann%'")), 0);
}
