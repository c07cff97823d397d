// Reading single values, the cached ids, the I/O-error retry and engine errors.
#include <QRegularExpression>

#include "DBFixture.h"

using ReadTest = DBTest;

// No row: the plain readers give 0/""/zero date, the ones with a parameter -1 for numbers.
TEST_F(ReadTest, NoRowResults) {
  // T holds no rows here, so the ID 5 used below matches nothing either.
  const QString none = "select ID from T where ID < 0";
  const QString noneP = "select ID from T where ID = :P0";
  EXPECT_EQ(db->ReadFieldAsInteger(none), 0);
  EXPECT_EQ(db->ReadFieldAsInt64(none), 0);
  EXPECT_EQ(db->ReadFieldAsString("select Name from T"), QString());
  EXPECT_EQ(db->ReadFieldAsUTF8String("select Name from T"), QString());
  EXPECT_TRUE(db->ReadFieldAsDateTime("select Stamp from T").IsZero());
  EXPECT_EQ(db->ReadFieldAsInteger(noneP, 5), -1);
  EXPECT_EQ(db->ReadFieldAsInt64(noneP, 5), -1);
  EXPECT_EQ(db->ReadFieldAsString("select Name from T where ID = :P0", 5), QString());
  EXPECT_TRUE(db->ReadFieldAsDateTime("select Stamp from T where ID = :P0", 5).IsZero());
}

// The name is stored as raw bytes: E9 and 80 do not form valid UTF-8 here, yet they must come back
// as é and €. The time stamp is the last millisecond of a leap day, so a lost fraction or a
// rounding into March would show.
TEST_F(ReadTest, ValuesAndCodePages) {
  db->StartTransaction(1);
  auto w = db->PrepareWriteSQL(1, "insert into T (ID, Name, Stamp) values (:P0, :P1, :P2)");
  w->Params(0).SetInt64(7);
  w->Params(1).SetBytes(QByteArray("caf\xE9 \x80", 6));  // Windows-1252 bytes
  const TDateTime stamp = EncodeDateTime(2024, 2, 29, 23, 59, 59, 999);
  w->Params(2).SetDateTime(stamp);
  w->ExecQuery();
  db->CommitTransaction(1);
  EXPECT_EQ(db->ReadFieldAsString("select Name from T"), QString::fromUtf8("café €"));
  EXPECT_EQ(db->ReadFieldAsInteger("select ID from T"), 7);
  EXPECT_EQ(db->ReadFieldAsInt64("select ID from T where ID = :P0", 7), 7);
  EXPECT_EQ(db->ReadFieldAsDateTime("select Stamp from T"), stamp);
  EXPECT_EQ(db->ReadFieldAsDateTime("select Stamp from T where ID = :P0", 7), stamp);
  EXPECT_EQ(db->ReadFieldAsString("select Name from T where ID = :P0", 7), QString::fromUtf8("café €"));
}

// The first call of each getter keeps its value, so the update to 43 and 4 stays unseen until
// Close and Open. USER in the insert is the login name of this connection, which ties the row to
// the opened user.
TEST_F(ReadTest, IdsAreReadOncePerOpen) {
  db->ExecSQLStrings(1, "insert into DBParams values (42); insert into Users values (3, USER);", false, false);
  EXPECT_EQ(db->idDB(), 42);
  EXPECT_EQ(db->UserID(), 3);
  db->ExecSQLStrings(1, "update DBParams set ID = 43; update Users set idUser = 4;", false, false);
  EXPECT_EQ(db->idDB(), 42);
  EXPECT_EQ(db->UserID(), 3);
  db->Close();
  db->Open(File);
  EXPECT_EQ(db->idDB(), 43);
  EXPECT_EQ(db->UserID(), 4);
}

// The retry delay, the injected errors, the log writer and DebugMode outlive a single test, so
// TearDown must put each of them back.
class IOErrorTest : public DBTest {
 protected:
  void SetUp() override {
    // The base setup runs before logging starts, which keeps its table scripts out of Log.
    DBTest::SetUp();
    TDB::SetIOErrorRetryDelay(1);
    DebugMode = true;
    TDB::SetSQLLogWriter([this](const QString& s) { Log << s; });
  }
  void TearDown() override {
    TDB::InjectIOErrors(0);
    TDB::SetIOErrorRetryDelay(3000);
    // The writer captures this fixture and must be gone before the fixture is destroyed.
    TDB::SetSQLLogWriter(nullptr);
    DebugMode = false;
  }
  QStringList Log;
};

// One "I/O error" on preparing or on executing a read is retried once; a second one propagates.
TEST_F(IOErrorTest, RetriedOnceOnPrepareAndExecute) {
  InsertRows(2);
  // count is how many errors are raised, after how many steps pass first. With {1, 0} the first
  // attempt fails and the retry succeeds; with {2, 0} the retry fails as well and the caller gets
  // the error.
  struct Case {
    int count, after;
    bool passes;
  } cases[] = {{1, 0, true}, {2, 0, false}, {1, 1, true}, {2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " after " << c.after);
    Log.clear();
    TDB::InjectIOErrors(c.count, c.after);
    if (c.passes) {
      EXPECT_EQ(db->ReadFieldAsInteger("select count(*) from T"), 2);
      EXPECT_EQ(Log.filter("Error I/O error").size(), 1);
    } else {
      try {
        db->ReadFieldAsInteger("select count(*) from T");
        // Unlike FAIL, this does not leave the test, so the reset below and the remaining cases
        // still run.
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("I/O error"));
      }
    }
    // Drops injected errors that were not used up, so that they cannot leak into the next case.
    TDB::InjectIOErrors(0);
  }
  EXPECT_EQ(db->ReadFieldAsInteger("select count(*) from T"), 2);
}

TEST_F(IOErrorTest, OtherErrorsAreNotRetried) {
  try {
    db->ExecReadSQL("select Nothing from Nowhere");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("Table unknown")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("NOWHERE")) << e.Message().toStdString();
    EXPECT_EQ(e.GDSCode(), 335544569);  // isc_dsql_error
    EXPECT_EQ(e.SQLCode(), -204);
  }
  // A single error line shows there was one attempt; a retry would have logged a second.
  EXPECT_EQ(Log.filter(QRegularExpression("^Error ")).size(), 1);
}

// With false as last argument the call brackets the statement in its own transaction. The Exec
// line comes first, before the transaction starts and the statement is prepared.
TEST_F(IOErrorTest, SQLLogLines) {
  db->ExecWriteSQL(1, "delete from T", false);
  EXPECT_EQ(Log, QStringList({"Exec delete from T", "StartTr", "Prep delete from T", "CommitTr"}));
  // The writer stays installed, so an empty Log shows that DebugMode alone silences it.
  DebugMode = false;
  Log.clear();
  db->ExecWriteSQL(1, "delete from T", false);
  EXPECT_TRUE(Log.isEmpty());
}
