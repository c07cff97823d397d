// The statement pools: reuse by exact text, least-recently-used eviction, stale handles.
#include "DBFixture.h"

using PoolTest = DBTest;

// The same trimmed text hands back the same, still prepared statement; a trailing blank makes
// another text.
TEST_F(PoolTest, SameTextReusesPreparedStatement) {
  auto a = db->PrepareReadSQL("select count(*) from T");
  TSQL* first = a.get();
  a->Close();
  auto b = db->PrepareReadSQL("select count(*) from T");
  EXPECT_EQ(b.get(), first);
  EXPECT_TRUE(b->Prepared());
  b->Close();
  auto c = db->PrepareReadSQL("select count(*) from T ");
  EXPECT_NE(c.get(), first);
  c->Close();
  // Write pool: the same rule, found whether open or not.
  db->StartTransaction(1);
  auto w1 = db->PrepareWriteSQL(1, "update T set Name='x' where ID=:P0");
  TSQL* w = w1.get();
  auto w2 = db->PrepareWriteSQL(1, "update T set Name='x' where ID=:P0");
  EXPECT_EQ(w2.get(), w);
  db->RollbackTransaction(1);
}

// Nine open cursors: the ninth text takes the least recently used statement; the first reader's
// handle then raises instead of reading the ninth query's rows.
TEST_F(PoolTest, NinthOpenCursorEvictsLeastRecentlyUsed) {
  InsertRows(3);
  std::vector<TSQLRef> open;
  for (int i = 1; i <= 8; ++i) {
    open.push_back(db->ExecReadSQL(QStringLiteral("select ID, %1 from T order by ID").arg(i)));
    ASSERT_FALSE(open.back()->Eof());
  }
  TSQL* lru = open[0].get();
  auto ninth = db->ExecReadSQL("select Name from T order by ID desc");
  EXPECT_EQ(ninth.get(), lru);
  EXPECT_EQ(ninth->Field(0).AsString(), "n3");
  EXPECT_FALSE(open[0].Valid());
  EXPECT_THROW(open[0]->Next(), EDatabaseError);
  // The other cursors kept their own rows.
  for (int i = 1; i < 8; ++i) {
    EXPECT_TRUE(open[i].Valid());
    EXPECT_EQ(open[i]->Field(1).AsInteger(), i + 1);
    EXPECT_TRUE(open[i]->Next());
    EXPECT_EQ(open[i]->Field(0).AsInteger(), 2);
  }
  for (int i = 1; i < 8; ++i) open[i]->Close();
  ninth->Close();
}

// Reading back a closed statement's text after it was reused by the same text is a new use.
TEST_F(PoolTest, ReuseBySameTextInvalidatesEarlierHandle) {
  auto a = db->ExecReadSQL("select count(*) from T");
  a->Close();
  auto b = db->ExecReadSQL("select count(*) from T");
  EXPECT_FALSE(a.Valid());
  EXPECT_TRUE(b.Valid());
  b->Close();
}

// A statement left open by a reader is closed when the pool needs it.
TEST_F(PoolTest, LeftOpenStatementIsRecycled) {
  InsertRows(2);
  for (int i = 0; i < 20; ++i) db->ExecReadSQL(QStringLiteral("select ID + %1 from T").arg(i));
  EXPECT_EQ(db->ReadFieldAsInteger("select count(*) from T"), 2);
}

// A write pool holds 8 statements for transaction 1 and 3 for transaction 2; a new text takes
// the least recently used one.
TEST_F(PoolTest, WritePoolsReuseLeastRecentlyUsed) {
  for (int idTR : {1, 2}) {
    SCOPED_TRACE(idTR);
    db->StartTransaction(idTR);
    const int size = idTR == 1 ? 8 : 3;
    std::vector<TSQLRef> refs;
    std::vector<TSQL*> sqls;
    for (int i = 0; i <= size; ++i) {
      refs.push_back(db->PrepareWriteSQL(idTR, QStringLiteral("update T set Name = 'x' where ID = %1").arg(i)));
      sqls.push_back(refs.back().get());
    }
    EXPECT_EQ(sqls[size], sqls[0]);
    EXPECT_FALSE(refs[0].Valid());
    for (int i = 1; i <= size; ++i) EXPECT_TRUE(refs[i].Valid()) << i;
    // Using text 1 again makes text 2 the least recently used.
    EXPECT_EQ(db->PrepareWriteSQL(idTR, "update T set Name = 'x' where ID = 1").get(), sqls[1]);
    EXPECT_EQ(db->PrepareWriteSQL(idTR, "update T set Name = 'y'").get(), sqls[2]);
    db->RollbackTransaction(idTR);
  }
}

// A column map belongs to the cursor of the reader that set it: a pool never hands out a
// statement that still reads through one, whether the reader closed it, left it open until the
// pool took it back, or set it on a statement it did not execute (read and write pools alike).
TEST_F(PoolTest, HandedOutStatementHasNoColumnMap) {
  InsertRows(2);
  const QString text = QStringLiteral("select ID, Name from T order by ID");
  const auto expectPlain = [](TSQL& q) {
    EXPECT_FALSE(q.HasFieldMap());
    EXPECT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.Field(0).AsInteger(), 1);
    EXPECT_EQ(q.Field(1).AsString(), "n1");
  };
  {
    SCOPED_TRACE("closed");
    auto a = db->ExecReadSQL(text);
    TSQL* first = a.get();
    a->SetFieldMap({1, -1});
    a->Close();
    auto b = db->ExecReadSQL(text);
    EXPECT_EQ(b.get(), first);  // the same statement, without the map
    expectPlain(*b);
    b->Close();
  }
  {
    SCOPED_TRACE("left open");
    auto a = db->ExecReadSQL(text);
    TSQL* first = a.get();
    first->SetFieldMap({1, -1});
    // Eight other texts: the eighth takes the least recently used statement, the one left open.
    for (int i = 0; i < TDB::ReadSQLsCount; ++i) db->ExecReadSQL(QStringLiteral("select ID + %1 from T").arg(i));
    EXPECT_FALSE(a.Valid());
    auto b = db->ExecReadSQL(text);
    expectPlain(*b);
    b->Close();
  }
  {
    SCOPED_TRACE("prepared only");
    auto a = db->PrepareReadSQL(text);
    TSQL* first = a.get();
    a->SetFieldMap({1, -1});
    auto b = db->PrepareReadSQL(text);
    EXPECT_EQ(b.get(), first);
    EXPECT_FALSE(b->HasFieldMap());
    b->ExecQuery();
    expectPlain(*b);
    b->Close();
  }
  {
    SCOPED_TRACE("write pool");
    db->StartTransaction(1);
    auto a = db->PrepareWriteSQL(1, text);
    TSQL* first = a.get();
    a->SetFieldMap({1, -1});
    auto b = db->PrepareWriteSQL(1, text);  // found by its text
    EXPECT_EQ(b.get(), first);
    EXPECT_FALSE(b->HasFieldMap());
    b->Close();
    db->RollbackTransaction(1);
  }
}
