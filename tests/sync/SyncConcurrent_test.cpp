// Two runs at once on the same pair of databases, each through connections of its own: the
// second one, started while the first is merging, is refused with a plain message, the first
// ends as if alone, and no record is ever left copied twice or without its pair.
#include <QSet>

#include "SyncFixture.h"
#include "foundation/QIROUtils.h"

namespace {

enum class TWhere { LocalFiles, Server };

}  // namespace

class SyncConcurrentTest : public SyncTest, public ::testing::WithParamInterface<TWhere> {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    if (GetParam() == TWhere::Server) {
      QIRO_REQUIRE_TEST_SERVER();
      UseServer(1);
      UseServer(2);
    }
  }

  /// A connection of its own to a side, as another program opens it.
  std::unique_ptr<TDatabase> OpenAgain(int Side) {
    auto db = std::make_unique<TDatabase>();
    const bool local = FUser[Side].isEmpty();
    EXPECT_TRUE(db->Open(FFile[Side], local ? QStringLiteral("SYSDBA") : FUser[Side],
                         local ? LocalAdminPassword : FLoginPassword[Side], FPassword[Side]));
    return db;
  }

  /// Count contacts named "<Prefix><i>" on a side, in one store.
  void AddContacts(int Side, const QString& Prefix, int Count) {
    WithContacts(Side, [&](TContactList& l) {
      for (int i = 0; i < Count; ++i) {
        TContact* c = l.AddNew();
        c->SetFieldByID(cfFirstName, Prefix + QString::number(i));
        c->SetFieldByID(cfLastName, QStringLiteral("Doe"));
      }
    });
    Tick();
  }

  /// The live contacts of a side that no contact pair row names (in whichever database the
  /// pair list lives and whichever way round it was written).
  int UnpairedContacts(int Side) {
    QSet<QString> paired;
    for (int side : {1, 2})
      for (const QString& r : Rows(side, QStringLiteral("select idLocalRecord,idRecord from SyncInfoView where "
                                                        "SyncType=%1 and idDatabase=%2")
                                             .arg(static_cast<int>(stQIROSync))
                                             .arg(static_cast<int>(skContacts)))) {
        paired.insert(r.section(u'|', 0, 0));
        paired.insert(r.section(u'|', 1, 1));
      }
    int unpaired = 0;
    for (const QString& id : Rows(Side, QStringLiteral("select idContact from ContactEditView where Status=0")))
      if (!paired.contains(id)) ++unpaired;
    return unpaired;
  }
};

// A second run started while the first merges the contacts (from the first run's progress, so
// that it comes at the same point every time) is refused with the plain message and writes
// nothing; the first ends as if alone; a third run then finds nothing to copy.
TEST_P(SyncConcurrentTest, ASecondRunWhileTheFirstMergesIsRefusedAndNothingIsDoubled) {
  AddContacts(1, QStringLiteral("One"), 40);
  AddContacts(2, QStringLiteral("Two"), 40);
  AddContacts(1, QStringLiteral("Both"), 5);
  AddContacts(2, QStringLiteral("Both"), 5);

  bool started = false;
  QString refusal;
  bool secondDone = false;
  UI.OnCall = [&](const TFrontendCall& c) {
    // The merge's progress of the contacts: both lists are loaded, no copy is stored yet.
    if (started || c.Kind != TFrontendCall::StatusPosition || c.Value < 1) return;
    if (UI.StatusWindowText() != GetLangStr(1030)) return;
    started = true;
    auto first = OpenAgain(1);
    auto second = OpenAgain(2);
    try {
      secondDone = Synchronization(*first, *second, sdBoth, siContacts, true);
    } catch (const ESyncError& e) {
      refusal = e.Message();
    } catch (const EDatabaseError& e) {
      refusal = QStringLiteral("database error: ") + e.Message();
    }
  };
  bool firstDone = false;
  try {
    firstDone = Sync(sdBoth, siContacts);
  } catch (const EDatabaseError& e) {
    ADD_FAILURE() << "the first run failed: " << e.Message().toStdString();
  }
  UI.OnCall = nullptr;
  ASSERT_TRUE(started) << "the first run showed no progress of the contacts";
  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(secondDone) << "the second run was not refused";
  EXPECT_EQ(refusal, SafeFormat(GetLangStr(1037), {FFile[1]}));

  for (int side : {1, 2}) EXPECT_EQ(UnpairedContacts(side), 0) << "side " << side;
  ASSERT_TRUE(Sync(sdBoth, siContacts));
  for (int side : {1, 2}) {
    const QStringList c = Contacts(side);
    EXPECT_EQ(c.size(), 85) << "side " << side;
    EXPECT_EQ(QSet<QString>(c.begin(), c.end()).size(), c.size()) << "side " << side << " holds a contact twice";
    EXPECT_EQ(UnpairedContacts(side), 0) << "side " << side;
  }
  EXPECT_EQ(Contacts(1), Contacts(2));
}

// The hold ends with the run, however it ends: a run after a refused one, after a failed one
// and after a cancelled one goes ahead.
TEST_P(SyncConcurrentTest, TheHoldEndsWithTheRun) {
  AddContacts(1, QStringLiteral("One"), 3);
  {
    TSyncHold held(DB(1));
    auto first = OpenAgain(1);
    auto second = OpenAgain(2);
    EXPECT_THROW(Synchronization(*first, *second, sdBoth, siContacts, true), ESyncError);
    // The same database as the second side of a run is held too.
    EXPECT_THROW(Synchronization(*second, *first, sdBoth, siContacts, true), ESyncError);
  }
  UI.OnCall = [&](const TFrontendCall& c) {
    if (c.Kind == TFrontendCall::StatusPosition) UI.PressCancel();
  };
  EXPECT_FALSE(Sync(sdBoth, siContacts));
  UI.OnCall = nullptr;
  ASSERT_TRUE(Sync(sdBoth, siContacts));
  EXPECT_EQ(Contacts(2).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Where, SyncConcurrentTest, ::testing::Values(TWhere::LocalFiles, TWhere::Server),
                         [](const auto& info) {
                           return std::string(info.param == TWhere::Server ? "Server" : "LocalFiles");
                         });
