// Opening a local database: data password, refusals, rights, and what every open maintains.
#include <QDir>
#include <QFileInfo>
#include <thread>

#include "database/Upgrade.h"
#include "database/crypto/ItemCipher.h"
#include "foundation/QIROUtils.h"
#include "opening/OpeningFixture.h"

class OpenTest : public TOpeningTest {
 protected:
  QString Protected(const QString& password) {
    const QString file = Template();
    Exec(file, QStringLiteral("update DBParams set PasswordHash=%1,CryptoAlg=1").arg(GetPasswordHash(password)));
    return file;
  }
  /// Opens file as the administrator on a thread of its own, expects no connection there and
  /// returns the message of the exception the open threw (empty when none).
  static QString OpenOffMainThread(const QString& file) {
    QString error;
    std::thread worker([&] {
      TDatabase w;
      try {
        w.Open(file, "SYSDBA", LocalAdminPassword, QString());
      } catch (const EQIROError& e) {
        error = e.Message();
      }
      EXPECT_FALSE(w.Connected());
    });
    worker.join();
    return error;
  }
};

// A database without a data password never asks, whatever the caller hands in.
TEST_F(OpenTest, UnprotectedOpensWithoutPrompt) {
  const QString file = Template();
  TDatabase db;
  ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, "something"));
  EXPECT_TRUE(db.Connected());
  EXPECT_TRUE(db.Password().isEmpty()) << "no cipher for an unprotected database";
  EXPECT_TRUE(UI.Calls().empty());
}

// The caller's data password is tried first; the dialog asks only when it does not match,
// showing the candidate, and text 93 follows each wrong answer.
TEST_F(OpenTest, DataPasswordLoop) {
  struct Case {
    const char* name;
    QString given;
    QStringList answers;  // "" = Cancel
    bool opens;
    QStringList shown;  // the candidate each prompt showed
    int wrongMessages;
  };
  const QList<Case> cases = {
      {"matching", "secret", {}, true, {}, 0},
      {"wrong then right", "guess", {"bad", "secret"}, true, {"guess", "bad"}, 1},
      {"empty then right", "", {"secret"}, true, {""}, 0},
      {"cancel at once", "guess", {""}, false, {"guess"}, 0},
      {"wrong then cancel", "", {"bad", ""}, false, {"", "bad"}, 1},
  };
  if (GetPasswordHash("secret") == 0) GTEST_SKIP() << "the cipher library (password hash) is not built in yet";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Protected("secret");
    TOpeningFrontend ui;
    TFrontendScope scope(ui);
    for (const QString& a : c.answers) a.isEmpty() ? ui.QueuePasswordCancel() : ui.QueuePassword(a);
    for (int i = 0; i < c.wrongMessages; ++i) ui.QueueMessageBox(IDOK);
    TDatabase db;
    EXPECT_EQ(db.Open(file, "SYSDBA", LocalAdminPassword, c.given), c.opens);
    EXPECT_EQ(db.Connected(), c.opens);
    EXPECT_EQ(ui.Candidates, c.shown);
    EXPECT_EQ(ui.Boxes().count(GetLangStr(93)), c.wrongMessages);
    EXPECT_EQ(ui.Boxes().size(), c.wrongMessages) << "no other message";
    for (const TPasswordRequest& r : ui.PasswordRequests()) EXPECT_EQ(r.Caption, file);
    if (c.opens) {
      EXPECT_EQ(db.Password(), QByteArray("secret"));
      EXPECT_EQ(db.CryptoAlg(), 1);
    }
    EXPECT_FALSE(ui.AnyUnanswered());
  }
}

// Refused files: each gives its message and False, and nothing changes on disk.
TEST_F(OpenTest, MissingFileAsksOnceAndCreatesNothing) {
  const QString file = TempPath("missing.qiro");
  UI.QueueMessageBox(IDCANCEL);
  TDatabase db;
  EXPECT_FALSE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  EXPECT_FALSE(db.Connected());
  ASSERT_EQ(UI.Boxes(), QStringList{GetLangStr(2628)});
  EXPECT_EQ(UI.Last(TFrontendCall::MessageBox)->Value & MB_BUTTONMASK, MB_OKCANCEL);
  EXPECT_FALSE(QFileInfo::exists(file));

  // OK retries once: a failed retry shows the engine's message.
  UI.ClearCalls();
  UI.QueueMessageBox(IDOK);
  UI.QueueMessageBox(IDOK);
  EXPECT_FALSE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  ASSERT_EQ(UI.Boxes().size(), 2);
  EXPECT_TRUE(UI.Boxes()[1].contains(file)) << UI.Boxes()[1].toStdString();
  EXPECT_FALSE(QFileInfo::exists(file));

  // Off the main thread the question is an exception with its text, and no box.
  UI.ClearCalls();
  EXPECT_EQ(OpenOffMainThread(file), GetLangStr(2628));
  EXPECT_TRUE(UI.Calls().empty());
}

// OK on the "cannot open" question connects once more: when the file is there by then, it opens.
TEST_F(OpenTest, RetryAfterCannotOpenSucceeds) {
  const QString file = TempPath("late.qiro");
  UI.QueueMessageBox(IDOK);
  UI.OnCall = [&](const TFrontendCall& c) {
    if (c.Kind == TFrontendCall::MessageBox) CopyTemplateDatabase(file);
  };
  TDatabase db;
  EXPECT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 1);
}

TEST_F(OpenTest, FileThatIsNotADatabase) {
  const QString file = TempPath("text.qiro");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'x'));
  }
  const QByteArray before = Bytes(file);
  TDatabase db;
  EXPECT_FALSE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  EXPECT_FALSE(db.Connected());
  ASSERT_EQ(UI.Boxes().size(), 1);
  EXPECT_NE(UI.Boxes()[0], GetLangStr(2628));
  EXPECT_EQ(Bytes(file), before);
}

// A newer database is refused with text 193 (program version, file, major, minor) on the main
// thread and with text 2613 as an exception elsewhere; it is not written to.
TEST_F(OpenTest, NewerVersionIsRefusedUnchanged) {
  const QString file = Template();
  Exec(file, "update DBParams set DBVersion=193,DBVersions='13.1'");
  TDatabase db;
  EXPECT_FALSE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(UI.Boxes(), QStringList{SafeFormat(GetLangStr(193), {ProgramVersion, file, 12, 1})});
  EXPECT_EQ(Text(file, "select DBVersions from DBParams"), "13.1");
  EXPECT_EQ(Value(file, "select DBVersion from DBParams"), 193);

  EXPECT_EQ(OpenOffMainThread(file), GetLangStr(2613));
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 1) << "no box off the main thread";
  EXPECT_EQ(Text(file, "select DBVersions from DBParams"), "13.1");
}

// An older database: another user gets text 2607; the administrator is refused too when it is
// older than any conversion step the program carries. Nothing is changed.
TEST_F(OpenTest, OlderVersionIsRefusedUnchanged) {
  const QString file = Template();
  AddUser(file, "ALICE", 2, 2, 0, 0, 0, 0);
  // Older than any version the upgrade converts.
  const int version = OldestUpgradableDBVersion() - 1;
  const QString text = QStringLiteral("%1.%2").arg(version >> 4).arg(version & 15);
  Exec(file, QStringLiteral("update DBParams set DBVersion=%1,DBVersions='%2'").arg(version).arg(text));
  {
    TDatabase db;
    EXPECT_FALSE(db.Open(file, "ALICE", "", QString()));
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(UI.Boxes(), QStringList{GetLangStr(2607)});
  }
  UI.ClearCalls();
  {
    TDatabase db;
    EXPECT_FALSE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
    ASSERT_EQ(UI.Boxes().size(), 1);
    EXPECT_TRUE(UI.Boxes()[0].contains(text)) << UI.Boxes()[0].toStdString();
  }
  EXPECT_EQ(Text(file, "select DBVersions from DBParams"), text);
  EXPECT_EQ(Value(file, "select DBVersion from DBParams"), version);
}

// A user whose row is not active is refused with text 3322.
TEST_F(OpenTest, InactiveUserIsRefused) {
  const QString file = Template();
  AddUser(file, "ALICE", 2, 2, 0, 0, 0, 0, /*active=*/0);
  TDatabase db;
  EXPECT_FALSE(db.Open(file, "ALICE", "", QString()));
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(UI.Boxes(), QStringList{GetLangStr(3322)});
}

// Each database keeps the rights of its own user; the process-wide values are those of the
// database opened last.
TEST_F(OpenTest, RightsPerDatabaseAndOfTheLastOpen) {
  const QString file = Template();
  AddUser(file, "ALICE", 2, 2, 0, 0, 1, 0);
  AddUser(file, "BOB", 4, 6, 1, 1, 0, 1);
  TDatabase a, b;
  ASSERT_TRUE(a.Open(file, "ALICE", "", QString()));
  EXPECT_EQ(::UserMask, 2);
  ASSERT_TRUE(b.Open(file, "BOB", "", QString()));

  const TUserRights& ra = a.Rights();
  EXPECT_EQ(ra.UserMask, 2);
  EXPECT_EQ(ra.WriteAccessMask, 2);
  EXPECT_FALSE(ra.FullAccess);
  EXPECT_TRUE(ra.NoEditCategory);
  EXPECT_FALSE(ra.NoEditContField);
  EXPECT_TRUE(ra.NoEditNoteIcon);

  const TUserRights& rb = b.Rights();
  EXPECT_EQ(rb.UserMask, 4);
  EXPECT_EQ(rb.WriteAccessMask, 6);
  EXPECT_TRUE(rb.FullAccess);
  EXPECT_FALSE(rb.NoEditCategory);
  EXPECT_TRUE(rb.NoEditContField);
  EXPECT_FALSE(rb.NoEditNoteIcon);

  EXPECT_EQ(::UserMask, 4);
  EXPECT_EQ(::WriteAccessMask, 6);
  EXPECT_TRUE(::FullAccess);
  EXPECT_FALSE(::NoEditCategory);
  EXPECT_TRUE(::NoEditContField);
  EXPECT_FALSE(::NoEditNoteIcon);
  EXPECT_EQ(a.Rights().UserMask, 2) << "the second open leaves the first database's rights alone";

  // The administrator of the template has every right.
  TDatabase s;
  ASSERT_TRUE(s.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  EXPECT_EQ(::UserMask, 1);
  EXPECT_TRUE(::FullAccess);
}

// The connection table and its triggers are restored for the administrator when stale rows
// (without a process id) show that they were missing or old.
TEST_F(OpenTest, ConnectionsScriptRepairsTheTable) {
  const QString file = Template();
  Exec(file,
       "drop trigger DB_CONNECT0; drop trigger DB_DISCONNECT0; commit;"
       "insert into Connections (idConnection,UserName) values (12345,'X');");
  TDatabase db;
  ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  db.Close();
  EXPECT_EQ(Value(file, "select count(*) from Connections where RemotePID is null"), 0);
  EXPECT_EQ(Value(file, "select count(*) from rdb$triggers where rdb$trigger_name in ('DB_CONNECT0','DB_DISCONNECT0')"), 2);
  // The triggers work again: an attachment adds its row.
  auto probe = OpenTestDB(file);
  EXPECT_EQ(probe->ReadFieldAsInteger("select count(*) from Connections where idConnection=current_connection"), 1);
  EXPECT_EQ(probe->ReadFieldAsInteger("select count(*) from rdb$user_privileges where rdb$relation_name='CONNECTIONS' "
                                      "and rdb$user='PUBLIC' and rdb$privilege='S'"),
            1);
}

// Every open: the to-do clean-up of the item model runs once, the engine's log beside the
// program goes, and the backup time and size come from the named parameters.
TEST_F(OpenTest, PerOpenChores) {
  const QString file = Template();
  Exec(file,
       "insert into Param2View (Name,Text) values ('BackupLast','60');"
       "insert into Param2View (Name,Text) values ('BackupSize','12345');");
  const QString log = ProgramFolder() + "firebird.log";
  {
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  int calls = 0;
  SetDeleteCompletedToDosProc([&](TDB&, bool inTransaction) {
    ++calls;
    EXPECT_FALSE(inTransaction);
  });
  TDatabase db;
  ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  SetDeleteCompletedToDosProc({});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(QFileInfo::exists(log));
  EXPECT_EQ(db.BackupLast(), EncodeDateTime(2020, 1, 1, 1, 0));
  EXPECT_EQ(db.BackupSize(), 12345);
  // Named parameters that do not begin with a capital letter are dropped by the administrator.
  Exec(file, "insert into Param2View (Name,Text) values ('lower','1');");
  TDatabase again;
  ASSERT_TRUE(again.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  EXPECT_EQ(again.ReadFieldAsInteger("select count(*) from Param2View where Name='lower'"), 0);
  EXPECT_EQ(again.ReadFieldAsInteger("select count(*) from Param2View where Name='BackupSize'"), 1);
}

// Open by file name uses the login of a local file and the caller's data password.
TEST_F(OpenTest, OpenByFileNameLocal) {
  if (GetPasswordHash("pw") == 0) GTEST_SKIP() << "the cipher library (password hash) is not built in yet";
  const QString file = Protected("pw");
  ::DataPassword = "pw";
  TDatabase db;
  QString name = file;
  ASSERT_TRUE(db.Open(name));
  EXPECT_EQ(name, file);
  EXPECT_EQ(ChosenLoginName(), "SYSDBA");
  EXPECT_EQ(ChosenLoginPassword(), LocalAdminPassword);
  EXPECT_TRUE(UI.Calls().empty());
}

// After a failed backup, the next open by a user who may use the backup service checks the
// database first; a sound database opens and the flag is cleared.
TEST_F(OpenTest, CheckAfterFailedBackup) {
  const QString file = Template();
  AddUser(file, "ALICE", 2, 2, 0, 0, 0, 0);
  BackupFailed = true;
  TDatabase db;
  ASSERT_TRUE(db.Open(file, "ALICE", "", QString()));
  if (!db.BackupServiceEnabled()) GTEST_SKIP() << "the embedded services manager refuses this user";
  EXPECT_FALSE(BackupFailed);
  EXPECT_TRUE(db.Connected());
  bool checked = false;
  for (const TFrontendCall& c : UI.Calls()) checked |= c.Text == GetLangStr(2617);
  EXPECT_TRUE(checked) << "the progress text of the check";
  EXPECT_EQ(UI.Count(TFrontendCall::MessageBox), 0);
}
