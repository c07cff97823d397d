// Write transactions, rows affected, batches and the connection lifecycle.
#include <QFile>

#include "DBFixture.h"
#include "database/WriteFaults.h"

using WriteTest = DBTest;

TEST_F(WriteTest, StartTransactionDiscardsUncommittedWork) {
  db->StartTransaction(1);
  db->ExecWriteSQL(1, "insert into T (ID) values (1)", true);
  EXPECT_TRUE(db->InTransaction(1));
  db->StartTransaction(1);
  db->ExecWriteSQL(1, "insert into T (ID) values (2)", true);
  db->CommitTransaction(1);
  EXPECT_FALSE(db->InTransaction(1));
  EXPECT_EQ(db->ReadFieldAsInteger("select max(ID) from T"), 2);
  EXPECT_EQ(Count("T"), 1);
}

// Each engine start writes the header through to the disk: a write transaction that executes
// nothing takes no engine transaction, while one that does begins at its first statement.
TEST_F(WriteTest, AWriteTransactionThatExecutesNothingTakesNoEngineTransaction) {
  const auto current = [&] {
    db->StartTransaction(1);
    TSQLRef q = db->PrepareWriteSQL(1, "select current_transaction from rdb$database");
    q->ExecQuery();
    const int64_t id = q->Field(0).AsInt64();
    q->Close();
    db->CommitTransaction(1);
    return id;
  };
  const int64_t before = current();
  for (int i = 0; i < 5; ++i) {
    db->StartTransaction(1);
    EXPECT_TRUE(db->InTransaction(1));
    db->CommitTransaction(1);
    EXPECT_FALSE(db->InTransaction(1));
    db->StartTransaction(2);
    db->RollbackTransaction(2);
    EXPECT_FALSE(db->InTransaction(2));
  }
  // Ten empty transactions would have taken ten numbers; the engine's own background work may
  // take one or two meanwhile.
  EXPECT_LE(current(), before + 3);
  // Begun at the first statement, the transaction still holds what it wrote until its end.
  db->StartTransaction(1);
  db->ExecWriteSQL(1, "insert into T (ID) values (7)", true);
  db->RollbackTransaction(1);
  EXPECT_EQ(Count("T"), 0);
}

TEST_F(WriteTest, WriteOutsideTransactionFails) {
  EXPECT_THROW(db->ExecWriteSQL(1, "insert into T (ID) values (1)", true), EDatabaseError);
  EXPECT_EQ(Count("T"), 0);
}

TEST_F(WriteTest, OnCommitTransactionFiresAlsoWithoutTransaction) {
  int fired = 0;
  TDB* sender = nullptr;
  db->SetOnCommitTransaction([&](TDB* s) {
    ++fired;
    sender = s;
  });
  db->CommitTransaction(2);  // never created
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(sender, db.get());
  db->ExecWriteSQL(1, "insert into T (ID) values (1)", false);
  EXPECT_EQ(fired, 2);
  db->RollbackTransaction(2);
}

TEST_F(WriteTest, TransactionsAreSeparate) {
  db->StartTransaction(1);
  db->StartTransaction(2);
  db->ExecWriteSQL(1, "insert into T (ID) values (1)", true);
  db->ExecWriteSQL(2, "insert into N (Num) values (1)", true);
  db->RollbackTransaction(1);
  db->CommitTransaction(2);
  EXPECT_EQ(Count("T"), 0);
  EXPECT_EQ(Count("N"), 1);
  EXPECT_THROW(db->StartTransaction(3), EDatabaseError);
}

// Update-else-insert relies on exact counts, also through views with and without triggers.
TEST_F(WriteTest, RowsAffectedPerStatementType) {
  db->ExecSQLStrings(1,
                     "create table L (ID integer);\n"
                     "create view V (ID, Name) as select ID, Name from T;\n"
                     "create view W (ID, Name) as select ID, Name from T;\n"
                     "SET TERM ^ ;\n"
                     "create trigger W_BU for W before update as begin\n"
                     "  update T set Name = new.Name where ID = old.ID; insert into L values (old.ID); end^\n"
                     "create trigger W_BI for W before insert as begin\n"
                     "  insert into T (ID, Name) values (new.ID, new.Name); insert into L values (new.ID); end^\n"
                     "SET TERM ; ^\n",
                     false, false);
  InsertRows(3);
  int id = 100;
  for (const QString& v : {QString("T"), QString("V"), QString("W")}) {
    SCOPED_TRACE(v.toStdString());
    EXPECT_EQ(db->ExecWriteSQL(1, "update " + v + " set Name = 'x' where ID = 1", false)->RowsAffected(), 1);
    EXPECT_EQ(db->ExecWriteSQL(1, "update " + v + " set Name = 'x' where ID between 2 and 3", false)->RowsAffected(), 2);
    EXPECT_EQ(db->ExecWriteSQL(1, "update " + v + " set Name = 'x' where ID = 99", false)->RowsAffected(), 0);
    EXPECT_EQ(db->ExecWriteSQL(1, "insert into " + v + " (ID) values (:P0)", ++id, false)->RowsAffected(), 1);
  }
  EXPECT_EQ(db->ExecWriteSQL(1, "delete from T where ID > 100", false)->RowsAffected(), 3);
  auto q = db->ExecReadSQL("select ID from T");
  while (!q->Eof()) q->Next();
  EXPECT_EQ(q->RowsAffected(), 3);
  q->Close();
}

// Every item of the comma text is bound to every parameter: as text for CHAR/VARCHAR, else as
// a 64-bit integer.
TEST_F(WriteTest, ExecSQLBatchBindsTextAndIntegers) {
  db->ExecSQLBatch(1, "insert into N (Name, Num) values (:P0, :P1)", "1, 22,\"333\",4444444444", false);
  auto q = db->ExecReadSQL("select Name, Num from N order by Num");
  QStringList got;
  for (; !q->Eof(); q->Next()) {
    EXPECT_EQ(q->Field(0).AsString().toLongLong(), q->Field(1).AsInt64());
    got << q->Field(0).AsString();
  }
  q->Close();
  EXPECT_EQ(got, QStringList({"1", "22", "333", "4444444444"}));
  db->ExecSQLBatch(1, "insert into N (Name) values (:P0)", "ab,\"c d\",\"e,f\"", false);
  EXPECT_EQ(db->ReadFieldAsString("select list(Name, '|') from (select Name from N where Num is null order by Name)"),
            "ab|c d|e,f");
  EXPECT_THROW(db->ExecSQLBatch(1, "insert into N (Num) values (:P0)", "1,x", false), EQIROError);
}

// Closing detaches even when the local file has gone; the object opens the next file normally.
TEST_F(WriteTest, CloseAlwaysDetaches) {
  db->StartTransaction(1);
  db->ExecWriteSQL(1, "insert into T (ID) values (1)", true);
  auto q = db->ExecReadSQL("select count(*) from T");
  ASSERT_FALSE(q->Eof());
  ASSERT_TRUE(QFile::remove(File));
  db->Close();
  EXPECT_FALSE(db->Connected());
  EXPECT_TRUE(db->DatabaseName().isEmpty());
  const QString other = TempPath("other.fdb");
  CreateEmptyDatabase(other);
  db->Open(other);
  EXPECT_EQ(db->ReadFieldAsInteger("select count(*) from rdb$database"), 1);
  db->ExecSQLStrings(1, "create table X (A integer); commit; insert into X values (5);", false, false);
  EXPECT_EQ(db->ReadFieldAsInteger("select A from X"), 5);
  db->Close();
  db->Close();  // twice is harmless
}

TEST(ConnectionName, ServerAndFileParts) {
  struct Case {
    const char *name, *server, *file;
  } cases[] = {
      {"/var/db/a.fdb", "", "/var/db/a.fdb"},
      {"/var/db:x/a.fdb", "", "/var/db:x/a.fdb"},
      {"c:\\data\\a.fdb", "", "c:\\data\\a.fdb"},
      {"host:/var/db/a.fdb", "host", "/var/db/a.fdb"},
      {"srv:d:\\path\\a.fdb", "srv", "d:\\path\\a.fdb"},
      {"127.0.0.1:/tmp/x.fdb", "127.0.0.1", "/tmp/x.fdb"},
      {"a.fdb", "", "a.fdb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractServerName(c.name), c.server) << c.name;
    EXPECT_EQ(ExtractDBFileName(c.name), c.file) << c.name;
    EXPECT_EQ(GetIBFileName(c.name), c.name);
  }
}

// The benchmarks' statement count: every execution once, a prepared statement run three times
// three times, reads and writes apart; preparing and fetching count nothing.
TEST_F(WriteTest, StatementCountCountsEveryExecution) {
  InsertRows(3);
  const TStatementCount before = StatementCount();
  db->StartTransaction(1);
  TSQLRef w = db->PrepareWriteSQL(1, "update T set Name=:P0 where ID=:P1");
  for (int i = 1; i <= 3; ++i) {
    w->Params(0).SetString(QStringLiteral("m%1").arg(i));
    w->Params(1).SetInt64(i);
    w->ExecQuery();
  }
  db->CommitTransaction(1);
  db->PrepareReadSQL("select ID from T");
  int rows = 0;
  for (TSQLRef q = db->ExecReadSQL("select ID from T"); !q->Eof(); q->Next()) ++rows;
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(db->ReadFieldAsInteger("select count(*) from T where ID=:P0", 2), 1);
  db->ExecSQLStrings(1, "delete from N;\ndelete from DBParams;\n", false, false);
  const TStatementCount made = StatementCount() - before;
  EXPECT_EQ(made.Writes, 5);
  EXPECT_EQ(made.Reads, 2);
}
