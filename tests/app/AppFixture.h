#pragma once
// Two real databases (the synchronization fixture) with the settings values of the program
// kept as they were, and helpers that close the databases so that the program opens them itself.
#include "sync/SyncFixture.h"

#include <QFile>

#include "foundation/Params.h"

class AppTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    FSaved = Save();
    DBType1 = DBType2 = 0;
    LocPass1.clear(), LocPass2.clear();
    LocRememb1 = LocRememb2 = NetRememb1 = NetRememb2 = false;
    Server1.clear(), Server2.clear(), NetFile1.clear(), NetFile2.clear();
    NetLogin1.clear(), NetLogin2.clear(), NetPass1.clear(), NetPass2.clear();
    NetDataPass1.clear(), NetDataPass2.clear();
    ServersHistory.clear(), FilesHistory.clear(), LoginsHistory.clear();
    SyncItems = siContacts;
    AllowDelete = false;
  }
  void TearDown() override {
    Restore(FSaved);
    SyncTest::TearDown();
  }

  /// Closes both databases (the program under test opens them).
  void CloseBoth() {
    for (auto& db : FDB) db.reset();
  }
  /// The first names of the live contacts of a side, sorted; opens the side's file.
  QStringList Names(int Side) {
    if (!FDB[Side]) Reopen();
    QStringList names;
    for (const QString& c : Contacts(Side)) names << c.section(u'|', 0, 0);
    return names;
  }
  /// Ann on the first side, Bob on the second; then both databases closed.
  void AnnAndBob() {
    AddContact(1, QStringLiteral("Ann"), QStringLiteral("First"));
    AddContact(2, QStringLiteral("Bob"), QStringLiteral("Second"));
    CloseBoth();
  }

 private:
  struct TSettings {
    int DBType1, DBType2, SyncItems;
    QString LocDBFile1, LocDBFile2, LocPass1, LocPass2, Server1, Server2, NetFile1, NetFile2;
    QString NetLogin1, NetLogin2, NetPass1, NetPass2, NetDataPass1, NetDataPass2;
    bool LocRememb1, LocRememb2, NetRememb1, NetRememb2, AllowDelete;
    QStringList Servers, Files, Logins;
  };
  static TSettings Save() {
    return {DBType1,    DBType2,    SyncItems,  LocDBFile1,   LocDBFile2,   LocPass1,       LocPass2,
            Server1,    Server2,    NetFile1,   NetFile2,     NetLogin1,    NetLogin2,      NetPass1,
            NetPass2,   NetDataPass1, NetDataPass2, LocRememb1, LocRememb2, NetRememb1,     NetRememb2,
            AllowDelete, ServersHistory, FilesHistory, LoginsHistory};
  }
  static void Restore(const TSettings& s) {
    DBType1 = s.DBType1, DBType2 = s.DBType2, SyncItems = s.SyncItems;
    LocDBFile1 = s.LocDBFile1, LocDBFile2 = s.LocDBFile2, LocPass1 = s.LocPass1, LocPass2 = s.LocPass2;
    Server1 = s.Server1, Server2 = s.Server2, NetFile1 = s.NetFile1, NetFile2 = s.NetFile2;
    NetLogin1 = s.NetLogin1, NetLogin2 = s.NetLogin2, NetPass1 = s.NetPass1, NetPass2 = s.NetPass2;
    NetDataPass1 = s.NetDataPass1, NetDataPass2 = s.NetDataPass2;
    LocRememb1 = s.LocRememb1, LocRememb2 = s.LocRememb2, NetRememb1 = s.NetRememb1, NetRememb2 = s.NetRememb2;
    AllowDelete = s.AllowDelete;
    ServersHistory = s.Servers, FilesHistory = s.Files, LoginsHistory = s.Logins;
  }
  TSettings FSaved;
};
