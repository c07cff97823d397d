// Whole runs over every kind at once, compared row by row: once the databases agree, a run in
// either order changes no row of any table of either database.
#include "EveryKind.h"
#include "SyncFixture.h"
#include "WholeState.h"
#include "model/config/Users.h"

class SyncWholeTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // A clock that moves on at every reading, as a real one does: a time stamped during a run
    // is then later than the pair times written before it.
    SetNowSource([this] {
      FNow = FNow + 1.0 / 86400000;
      return FNow;
    });
  }
  void FillBoth() {
    for (int side : {1, 2}) EveryKind::Fill(DB(side), side, [this] { Tick(); });
  }
  /// Every row of both databases, each led by its side.
  QStringList Dumps() {
    QStringList out;
    for (int side : {1, 2})
      for (const QString& r : EveryKind::Dump(DB(side))) out << QString::number(side) + u' ' + r;
    return out;
  }
  /// A two-way run with the given database first; no row of either database may change.
  void ExpectNoRowChanges(int First, const char* What) {
    SCOPED_TRACE(What);
    const QStringList before = Dumps();
    FFirst = First;
    ASSERT_TRUE(Sync(sdBoth, EveryKind::Items));
    FFirst = 1;
    const QStringList after = Dumps();
    EXPECT_TRUE(after == before) << EveryKind::Differences(after, before);
    ExpectSameState(What);
  }
  /// Both databases hold the same rows, as a user sees them (WholeState.h).
  void ExpectSameState(const char* What) {
    // Both sides add categories and mail accounts at the same positions before their first
    // run: each copy takes its source's position and no one order holds (README).
    const WholeState::TResult r =
        WholeState::Compare(DB(1), DB(2), {"CATEGORIES.CATEGORYINDEX", "MAILACCOUNTS.ACCOUNTINDEX"});
    std::printf("[ WHOLE    ] %s: %s\n", What, qPrintable(r.Summary()));
    EXPECT_TRUE(r.Equal()) << What << ":\n" << r.Differences.toStdString();
  }
  /// What both sides must agree on, without ids and times.
  void ExpectSidesAgree() {
    // Access masks name each database's own users: compared apart.
    const auto withoutMasks = [](QStringList L) {
      for (QString& s : L) s = s.section(u'|', 0, -2);
      return L;
    };
    EXPECT_EQ(withoutMasks(Contacts(1)), withoutMasks(Contacts(2)));
    const auto mask = [this](int Side, const char* Name) {
      TUserList u(&DB(Side));
      u.Load();
      return static_cast<uint64_t>(u.FindUser(QString::fromLatin1(Name))->Mask());
    };
    for (int side : {1, 2})
      for (const QString& c : Contacts(side).filter(QStringLiteral("|Hidden|")))
        EXPECT_EQ(c.section(u'|', -1).toULongLong(), mask(side, "SYSDBA") | mask(side, "CAROL")) << side << ' ' << c.toStdString();
    EXPECT_EQ(Entries(1), Entries(2));
    for (const char* sql : {"select Name from Users", "select Name from Categories where idCategory>=100",
                            "select Title,Status from Notes", "select Name,Text from NoteTabs",
                            "select Title,Status,Repeating,StartTime from Tasks", "select Title,Status from ToDos",
                            "select FileName,Size from Attachments", "select Name from MailAccounts",
                            "select Name from MailFolders", "select Subject,Status from Messages",
                            "select Name from MailRules"}) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(Rows(1, QString::fromLatin1(sql)), Rows(2, QString::fromLatin1(sql)));
    }
  }
};

// Both sides filled with every kind, synchronized once: both hold everything, a second run
// changes no row, nor does a run with the databases in the other order. After work on both
// sides, a run in the other order carries it over and again no further run in either order
// changes a row.
TEST_F(SyncWholeTest, OnceInAgreementNoRunInEitherOrderChangesARow) {
  FillBoth();
  ASSERT_TRUE(Sync(sdBoth, EveryKind::Items));
  ExpectSidesAgree();
  ExpectSameState("the first run");
  ExpectNoRowChanges(1, "the second run");
  ExpectNoRowChanges(2, "a run with the databases swapped");
  ExpectNoRowChanges(1, "a run in the first order again");

  for (int side : {1, 2}) EveryKind::Change(DB(side), side, [this] { Tick(); });
  FFirst = 2;
  ASSERT_TRUE(Sync(sdBoth, EveryKind::Items));
  FFirst = 1;
  ExpectSidesAgree();
  ExpectSameState("the run after work on both sides");
  EXPECT_EQ(Rows(1, QStringLiteral("select Name from Users")),
            (QStringList{"ALICE", "BOB", "CAROL", "DAVE", "ERIN", "SYSDBA"}));
  ExpectNoRowChanges(2, "the second run in the swapped order");
  ExpectNoRowChanges(1, "a run in the first order after the changes");
}

// The comparison of whole databases sees a change of one row of one side in any part of the
// state: each change below (made behind the program's back after a run) is reported with its
// table, the earlier ones still there.
TEST_F(SyncWholeTest, TheComparisonOfWholeDatabasesSeesAChangedRowOfAnyKind) {
  FillBoth();
  ASSERT_TRUE(Sync(sdBoth, EveryKind::Items));
  ASSERT_TRUE(WholeState::Compare(DB(1), DB(2), {"CATEGORIES.CATEGORYINDEX", "MAILACCOUNTS.ACCOUNTINDEX"}).Equal());
  const struct {
    const char* Table;
    const char* SQL;
  } changes[] = {
      {"TASKS", "delete from Tasks where idTask=(select max(idTask) from Tasks where idParent<>idTask and idParent<>0)"},
      {"REPEATINFO", "update RepeatInfo set Number=Number+1"},
      {"NOTETABS", "update NoteTabs set Name=Name||'x' where Name='Links'"},
      {"MAILFOLDERS", "update MailFolders set Name='Plans' where Name='Projects'"},
      {"ATTACHMENTS", "update Attachments set FileName='other.txt' where FileName='list.txt'"},
      {"MESSAGES", "update Messages set Tags='red' where Subject='hello'"},
      {"ASSIGNEES", "delete from Assignees where idContact=(select max(idContact) from Assignees)"},
      {"CONTACTS", "update Contacts set ReadAccess=1 where Subject like 'Ann%'"},
      {"CATEGORIES", "update Categories set Color=1 where Name='Red'"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.SQL);
    DB(2).ExecWriteSQL(1, QString::fromLatin1(c.SQL), false);
    const WholeState::TResult r =
        WholeState::Compare(DB(1), DB(2), {"CATEGORIES.CATEGORYINDEX", "MAILACCOUNTS.ACCOUNTINDEX"});
    EXPECT_TRUE(r.DifferingTables.contains(QLatin1String(c.Table))) << r.Differences.toStdString();
  }
}

// The same with the second database on the test server: the run reads and writes it through the
// server as it does a local file, and once in agreement no run in either order changes a row.
TEST_F(SyncWholeTest, OnceInAgreementNoRunChangesARowWithOneSideOnTheServer) {
  QIRO_REQUIRE_TEST_SERVER();
  UseServer(2);
  FillBoth();
  ASSERT_TRUE(Sync(sdBoth, EveryKind::Items));
  ExpectSidesAgree();
  ExpectSameState("the first run");
  ExpectNoRowChanges(1, "the second run");
  ExpectNoRowChanges(2, "a run with the databases swapped");
}
