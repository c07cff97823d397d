/*
 * Takes a new database file through table creation, one insert with bound parameters and a commit,
 * then reads the row back.
 */
#include "support/TestSupport.h"

class SmokeTest : public TTempDirTest {};

TEST_F(SmokeTest, CreateWriteRead) {
  QString f = TempPath("a.fdb");
  CreateEmptyDatabase(f);
  auto db = OpenTestDB(f);
  db->ExecSQLStrings(1, "create table T (ID integer not null primary key, Name varchar(50));", false, false);
  db->StartTransaction(1);
  auto w = db->PrepareWriteSQL(1, "insert into T (ID, Name) values (:P0, :P1)");
  w->Params(0).SetInt64(1);
  w->Params(1).SetString(QString::fromUtf8("héllo"));
  w->ExecQuery();
  EXPECT_EQ(w->RowsAffected(), 1);
  db->CommitTransaction(1);
  EXPECT_EQ(db->ReadFieldAsUTF8String("select Name from T"), QString::fromUtf8("héllo"));
  EXPECT_EQ(db->ReadFieldAsInteger("select ID from T where ID=:P0", 1), 1);
  // Only ID 1 was inserted, so no row matches and the integer reader answers -1 instead of
  // throwing.
  EXPECT_EQ(db->ReadFieldAsInteger("select ID from T where ID=:P0", 2), -1);
}
