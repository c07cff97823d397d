// The script runner: terminators, COMMIT pieces, DROP VIEW, errors and parameters.
#include "DBFixture.h"

using ScriptTest = DBTest;

TEST_F(ScriptTest, SetTermRunsTriggerBodyAsOneStatement) {
  db->ExecSQLStrings(1,
                     "create table C (ID integer, Name varchar(20));\n"
                     "SET TERM ^ ;\n"
                     "create trigger C_BI for C before insert as\n"
                     "declare variable x integer;\n"
                     "begin\n"
                     "  x = 10;\n"
                     "  new.ID = :x + coalesce(new.ID, 0);\n"
                     "end^\n"
                     "set term ; ^\n"
                     "commit;\n"
                     "insert into C (ID, Name) values (1, 'a');\n",
                     false, false);
  EXPECT_EQ(db->ReadFieldAsInteger("select ID from C"), 11);
  // ParamCheck is back on after the script: named parameters work in the same statement slot.
  db->StartTransaction(1);
  auto& last = *db->PrepareWriteSQL(1, "insert into C (ID, Name) values (:P0, :P1)");
  EXPECT_TRUE(last.ParamCheck());
  db->RollbackTransaction(1);
}

TEST_F(ScriptTest, CommitPieceIsFollowedByFreshTransaction) {
  db->ExecSQLStrings(1, "create table C (ID integer); commit; insert into C values (1); insert into C values (2);",
                     false, false);
  EXPECT_EQ(db->ReadFieldAsInteger("select sum(ID) from C"), 3);
  // In the caller's transaction: a COMMIT piece ends it, later pieces run in a new one that the
  // caller commits.
  db->StartTransaction(1);
  db->ExecSQLStrings(1, "insert into C values (4); commit; insert into C values (8);", true, false);
  db->RollbackTransaction(1);
  EXPECT_EQ(db->ReadFieldAsInteger("select sum(ID) from C"), 7);
}

TEST_F(ScriptTest, EmptyPieceEndsScript) {
  db->ExecSQLStrings(1, "insert into N (Num) values (1);; insert into N (Num) values (2);", false, false);
  EXPECT_EQ(Count("N"), 1);
}

TEST_F(ScriptTest, NoShowErrorSkipsFailingPieces) {
  db->ExecSQLStrings(1, "insert into N (Num) values (1); insert into Nowhere values (1); insert into N (Num) values (2);",
                     false, true);
  EXPECT_EQ(Count("N"), 2);
  try {
    db->ExecSQLStrings(1, "insert into N (Num) values (3); insert into Nowhere values (1);", false, false);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("NOWHERE"));
  }
  db->RollbackTransaction(1);
  EXPECT_EQ(Count("N"), 2);
}

// Statements of the pools must not hold a view that the script drops: the pools and both write
// transactions (with their uncommitted work) are dropped first.
TEST_F(ScriptTest, DropViewFreesStatementsAndRollsBack) {
  db->ExecSQLStrings(1, "create view V as select ID, Name from T;", false, false);
  InsertRows(2);
  EXPECT_EQ(db->ReadFieldAsInteger("select count(*) from V"), 2);
  db->StartTransaction(1);
  db->StartTransaction(2);
  db->ExecWriteSQL(1, "insert into N (Num) values (1)", true);
  db->ExecWriteSQL(2, "insert into N (Num) values (2)", true);
  auto held = db->ExecReadSQL("select ID from V order by ID");
  db->ExecSQLStrings(1, "DROP VIEW V; create view V as select ID from T where ID > 1;", false, false);
  // A statement still held from before was freed with its pool: using it raises.
  EXPECT_FALSE(held.Valid());
  EXPECT_THROW(held->Next(), EDatabaseError);
  EXPECT_FALSE(db->InTransaction(2));
  EXPECT_EQ(Count("N"), 0);
  EXPECT_EQ(db->ReadFieldAsInteger("select count(*) from V"), 1);
}

// A terminator inside a quoted name, a string or a comment is text, not the end of a
// statement: a name read from the database can never add a statement of its own.
TEST_F(ScriptTest, TerminatorInsideQuotesAndCommentsIsText) {
  db->ExecSQLStrings(1,
                     "create table \"A;B\" (\"C;D\" varchar(30)); commit;\n"
                     "insert into \"A;B\" values ('x;y');\n"
                     "/* the administrator's; own */ insert into \"A;B\" values ('it''s;');\n"
                     "-- a comment; with an apostrophe's quote\n"
                     "insert into \"A;B\" (\"C;D\") values ('\"q;\"');\n"
                     "insert into N (Name) values ('\";DELETE FROM N;');\n",
                     false, false);
  auto q = db->ExecReadSQL("select \"C;D\" from \"A;B\" order by 1");
  QStringList rows;
  for (; !q->Eof(); q->Next()) rows << q->Field(0).AsString();
  q->Close();
  EXPECT_EQ(rows, (QStringList{"\"q;\"", "it's;", "x;y"}));
  EXPECT_EQ(Count("N"), 1);
  // Under another terminator the same holds for it.
  db->ExecSQLStrings(1, "SET TERM ^ ;\ninsert into N (Name) values ('a^b')^\nSET TERM ; ^\n", false, false);
  EXPECT_EQ(db->ReadFieldAsString("select Name from N where Name starting with 'a'"), "a^b");
}

// Scripts the splitter must cut as the engine reads them: a Q-string (q'...' with a delimiter
// of its own) may hold apostrophes and the terminator, and a last line that is a comment
// without a newline ends the script instead of running as a statement.
TEST_F(ScriptTest, QStringsAndATrailingCommentAreCutAsTheEngineReadsThem) {
  struct TCase {
    const char* Script;
    QStringList Names;  // N.Name after the script, ordered
  };
  const TCase cases[] = {
      {"insert into N (Name) values (q'{it's; ok}');", {"it's; ok"}},
      {"insert into N (Name) values (Q'!a'b!'); insert into N (Name) values ('c');", {"a'b", "c"}},
      {"insert into N (Name) values (q'(x')'); insert into N (Name) values (q'<'>');", {"'", "x'"}},
      {"insert into N (Name) values (q'[';']');\ninsert into N (Name) values ('d');", {"';'", "d"}},
      {"insert into N (Name) values ('e');\n-- the end", {"e"}},
      {"insert into N (Name) values ('f'); -- the end; of it", {"f"}},
      {"insert into N (Name) values ('g');\n/* the end */", {"g"}},
      {"-- only a comment", {}},
      // An identifier ending in q before a string is no Q-string.
      {"insert into N (Name) values ('h'); insert into N (Name) select 'i''q' from rdb$database;", {"h", "i'q"}},
  };
  for (const TCase& c : cases) {
    db->ExecWriteSQL(1, "delete from N", false);
    EXPECT_NO_THROW(db->ExecSQLStrings(1, QString::fromUtf8(c.Script), false, false)) << c.Script;
    QStringList names;
    auto q = db->ExecReadSQL("select Name from N order by Name");
    for (; !q->Eof(); q->Next()) names << q->Field(0).AsString();
    q->Close();
    EXPECT_EQ(names, c.Names) << c.Script;
  }
}
