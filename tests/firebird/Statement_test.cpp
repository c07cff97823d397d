// The statement layer: binding and reading every column kind, blobs, named parameters and the
// four firing points the item cipher hangs on.
#include <QRandomGenerator>

#include "support/TestSupport.h"

namespace {

void Xor(char* b, int n) {
  for (int i = 0; i < n; ++i) b[i] ^= 0x5A;
}

QByteArray Xored(QByteArray b) {
  Xor(b.data(), static_cast<int>(b.size()));
  return b;
}

}  // namespace

class StatementTest : public TTempDirTest {
 protected:
  void SetUp() override {
    CreateEmptyDatabase(TempPath("s.fdb"));
    db.SetDatabaseName(TempPath("s.fdb"));
    db.Params() << "user_name=SYSDBA";
    db.Open();
    tr.Params() << "read_committed" << "no_rec_version" << "wait";
    Exec("create table T (ID integer, Name varchar(10), Code char(6), Small smallint, Big bigint,"
         " Amount numeric(15,2), Dbl double precision, Stamp timestamp, OnDay date, Data blob)");
  }
  void Exec(const QString& sql) {
    TFbSQL q(&db, &tr);
    q.SetSQL(sql);
    tr.StartTransaction();
    q.ExecQuery();
    tr.Commit();
  }
  TFbDatabase db;
  TFbTransaction tr{&db};
};

TEST_F(StatementTest, ValuesOfEveryKindRoundTrip) {
  TFbSQL w(&db, &tr);
  w.SetSQL("insert into T (ID, Name, Code, Small, Big, Amount, Dbl, Stamp, OnDay)\n"
           "values (:ID, :Name, :Code, :Small, :Big, :Amount, :Dbl, :Stamp, :OnDay)");
  tr.StartTransaction();
  w.Prepare();
  ASSERT_EQ(w.ParamCount(), 9);
  EXPECT_EQ(w.StatementType(), TFbStatementType::Insert);
  EXPECT_EQ(w.Params(1).Name(), "Name");
  EXPECT_EQ(w.Params(0).SQLType(), SQLTypeInteger);
  EXPECT_EQ(w.Params(1).SQLType(), SQLTypeVarchar);
  EXPECT_EQ(w.Params(2).SQLType(), SQLTypeChar);
  const TDateTime stamp = EncodeDateTime(1899, 12, 29, 6, 0, 0, 1);  // before the epoch
  w.Params(0).SetInteger(-5);
  w.Params(1).SetString(QString::fromUtf8("Grüße und mehr"));  // cut to 10 bytes
  w.Params(2).SetBytes("ab");
  w.Params(3).SetInteger(-32768);
  w.Params(4).SetInt64(INT64_C(9000000000000000001));
  w.Params(5).SetDouble(1234.565);
  w.Params(6).SetDouble(0.1);
  w.Params(7).SetDateTime(stamp);
  w.Params(8).SetDateTime(EncodeDateTime(2030, 1, 2, 13, 0));
  w.ExecQuery();
  EXPECT_EQ(w.RowsAffected(), 1);
  w.Params(1).SetNull();
  w.Params(2).SetNull();
  w.ExecQuery();  // the other values are kept
  tr.Commit();

  TFbSQL q(&db, &tr);
  q.SetSQL("select ID, Name, Code, Small, Big, Amount, Dbl, Stamp, OnDay, Data from T order by Name nulls last");
  tr.StartTransaction();
  q.ExecQuery();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldCount(), 10);
  EXPECT_EQ(q.Field(0).AsInteger(), -5);
  EXPECT_EQ(q.Field(1).AsByteArray(), QString::fromUtf8("Grüße und mehr").toUtf8().left(10));
  EXPECT_EQ(q.Field(2).AsByteArray(), "ab    ");
  EXPECT_EQ(q.Field(2).AsString(), "ab");
  EXPECT_EQ(q.Field(3).AsInteger(), -32768);
  EXPECT_EQ(q.Field(4).AsInt64(), INT64_C(9000000000000000001));
  EXPECT_EQ(q.Field(5).AsString(), "1234.57");
  EXPECT_EQ(q.Field(5).AsInt64(), 1235);
  EXPECT_DOUBLE_EQ(q.Field(5).AsDouble(), 1234.57);
  EXPECT_DOUBLE_EQ(q.Field(6).AsDouble(), 0.1);
  EXPECT_EQ(q.Field(7).AsDateTime(), stamp);
  EXPECT_EQ(q.Field(8).AsDateTime(), EncodeDateTime(2030, 1, 2));
  EXPECT_TRUE(q.Field(9).IsNull());
  EXPECT_TRUE(q.Field(9).AsBlob().isEmpty());
  EXPECT_EQ(q.FieldByName("amount"), &q.Field(5));
  ASSERT_TRUE(q.Next());
  EXPECT_TRUE(q.Field(1).IsNull());
  EXPECT_EQ(q.Field(1).AsString(), QString());
  EXPECT_EQ(q.Field(4).AsInt64(), INT64_C(9000000000000000001));
  EXPECT_FALSE(q.Next());
  EXPECT_TRUE(q.Eof());
  EXPECT_THROW(q.Field(10), EDatabaseError);
  q.Close();
  tr.Commit();
}

// Whole milliseconds survive a round trip exactly, on both sides of the epoch.
TEST_F(StatementTest, TimestampsRoundTripToTheMillisecond) {
  const TDateTime values[] = {EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), EncodeDateTime(1899, 12, 30, 0, 0, 0, 1),
                              EncodeDateTime(1800, 1, 1, 12, 30, 0, 500), EncodeDateTime(2000, 2, 29),
                              TDateTime(45000.123456789)};
  TFbSQL w(&db, &tr), q(&db, &tr);
  w.SetSQL("insert into T (ID, Stamp) values (?, ?)");
  q.SetSQL("select Stamp from T where ID = ?");
  tr.StartTransaction();
  int id = 0;
  for (TDateTime v : values) {
    w.Params(0).SetInteger(++id);
    w.Params(1).SetDateTime(v);
    w.ExecQuery();
    q.Params(0).SetInteger(id);
    q.ExecQuery();
    EXPECT_EQ(DateTimeToMSecs(q.Field(0).AsDateTime()), DateTimeToMSecs(v));
    EXPECT_EQ(q.Field(0).AsDateTime(), MSecsToDateTime(DateTimeToMSecs(v)));
    q.Close();
  }
  tr.Commit();
}

TEST_F(StatementTest, BlobsRoundTripInSegments) {
  QByteArray big(1 << 20, Qt::Uninitialized);
  QRandomGenerator rng(7);
  rng.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
  TFbSQL w(&db, &tr), q(&db, &tr);
  w.SetSQL("insert into T (ID, Data) values (:P0, :P1)");
  q.SetSQL("select Data from T where ID = :P0");
  tr.StartTransaction();
  const QByteArray values[] = {big, QByteArray("x"), QByteArray()};
  for (int i = 0; i < 3; ++i) {
    w.Params(0).SetInteger(i);
    w.Params(1).SetBlob(values[i]);
    w.ExecQuery();
  }
  w.Params(0).SetInteger(3);
  w.Params(1).SetString("text into a blob");
  w.ExecQuery();
  for (int i = 0; i < 3; ++i) {
    q.Params(0).SetInteger(i);
    q.ExecQuery();
    EXPECT_EQ(q.Field(0).IsNull(), values[i].isEmpty());
    EXPECT_TRUE(q.Field(0).AsBlob() == values[i]) << i;
    q.Close();
  }
  q.Params(0).SetInteger(3);
  q.ExecQuery();
  EXPECT_EQ(q.Field(0).AsString(), "text into a blob");
  q.Close();
  tr.Commit();
}

// The blob events see the whole value once; the bound value itself is never transformed.
TEST_F(StatementTest, BlobEventsTransformWholeBuffers) {
  int writes = 0, reads = 0;
  db.BeforeBufferWrite = [&](char* b, int n) { ++writes; Xor(b, n); };
  db.AfterBufferRead = [&](char* b, int n) { ++reads; Xor(b, n); };
  const QByteArray value(200000, 'v');
  TFbSQL w(&db, &tr), q(&db, &tr);
  w.SetSQL("insert into T (ID, Data) values (1, ?)");
  tr.StartTransaction();
  w.Params(0).SetBlob(value);
  w.ExecQuery();
  w.ExecQuery();  // again without rebinding
  EXPECT_EQ(writes, 2);
  db.AfterBufferRead = nullptr;
  q.SetSQL("select Data from T");
  q.ExecQuery();
  EXPECT_TRUE(q.Field(0).AsBlob() == Xored(value));
  q.Next();
  EXPECT_TRUE(q.Field(0).AsBlob() == Xored(value));
  q.Close();
  db.AfterBufferRead = [&](char* b, int n) { ++reads; Xor(b, n); };
  q.ExecQuery();
  EXPECT_TRUE(q.Field(0).AsBlob() == value);
  EXPECT_EQ(reads, 1);
  q.Close();
  tr.Commit();
}

// Blob values of every size around the point where a value stops being sent inside the
// statement's message, and around the first buffer a read fills: binary and text blobs hold the
// bytes exactly (trailing blanks and zero bytes too), each passing the blob events once as one
// buffer; a text blob of another character set, and a statement whose blobs together exceed
// what is sent inside one message, store them alike.
TEST_F(StatementTest, BlobValuesOfEverySizeStoreTheirBytesExactly) {
  Exec("create table B (ID integer, Bin blob sub_type 0, Txt blob sub_type 1, Utf blob sub_type 1 character set UTF8)");
  int writes = 0, reads = 0;
  db.BeforeBufferWrite = [&](char* b, int n) { ++writes; Xor(b, n); };
  db.AfterBufferRead = [&](char* b, int n) { ++reads; Xor(b, n); };
  TFbSQL w(&db, &tr), q(&db, &tr), raw(&db, &tr);
  w.SetSQL("insert into B (ID, Bin, Txt, Utf) values (:P0, :P1, :P2, :P3)");
  q.SetSQL("select Bin, Txt, Utf from B where ID = :P0");
  tr.StartTransaction();
  w.Prepare();
  EXPECT_EQ(w.Params(1).SQLSubType(), 0);
  EXPECT_EQ(w.Params(2).SQLSubType(), 1);
  EXPECT_EQ(w.Params(3).SQLBlobCharSet(), 4);
  const int sizes[] = {1, 3, 16383, 16384, 16385, 31999, 32000, 32001, 65535, 65536, 200000};
  QRandomGenerator rng(11);
  std::vector<QByteArray> values;
  for (int size : sizes) {
    QByteArray v(size, Qt::Uninitialized);
    for (char& c : v) c = static_cast<char>(rng.bounded(256));
    v[0] = '\0';
    v[size - 1] = ' ';  // a CHAR would lose it
    values.push_back(v);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    // The UTF8 blob gets text: an engine conversion into that character set would check it.
    const QByteArray text = QByteArray(values[i].size(), 'u');
    w.Params(0).SetInteger(static_cast<int>(i));
    w.Params(1).SetBlob(values[i]);
    w.Params(2).SetBlob(values[i]);
    w.Params(3).SetBlob(text);
    writes = 0;
    w.ExecQuery();
    EXPECT_EQ(writes, 3) << sizes[i];
    q.Params(0).SetInteger(static_cast<int>(i));
    q.ExecQuery();
    reads = 0;
    EXPECT_TRUE(q.Field(0).AsBlob() == values[i]) << sizes[i];
    EXPECT_TRUE(q.Field(1).AsBlob() == values[i]) << sizes[i];
    EXPECT_TRUE(q.Field(2).AsBlob() == text) << sizes[i];
    EXPECT_EQ(reads, 3) << sizes[i];
    q.Close();
  }
  // An empty blob that is not NULL, and a value bound as text.
  w.Params(0).SetInteger(100);
  w.Params(1).SetBlob(QByteArray(), false);
  w.Params(2).SetString(QStringLiteral("text into a blob "));
  w.Params(3).SetNull();
  w.ExecQuery();
  q.Params(0).SetInteger(100);
  q.ExecQuery();
  EXPECT_FALSE(q.Field(0).IsNull());
  EXPECT_TRUE(q.Field(0).AsBlob().isEmpty());
  EXPECT_EQ(q.Field(1).AsByteArray(), "text into a blob ");
  EXPECT_TRUE(q.Field(2).IsNull());
  q.Close();
  // What is stored is the transformed value: read without the read event.
  db.AfterBufferRead = nullptr;
  q.Params(0).SetInteger(2);
  q.ExecQuery();
  EXPECT_TRUE(q.Field(0).AsBlob() == Xored(values[2]));
  q.Close();
  tr.Commit();
}

// BeforeSQLWrite fires for INSERT and UPDATE only, on a copy of the bound text sent as CHAR of
// its exact byte length: executing again without rebinding stores the same bytes.
TEST_F(StatementTest, BeforeSQLWriteWorksOnTheSentCopy) {
  QList<int> lengths;
  int fired = 0;
  db.BeforeSQLWrite = [&](TFbSQL& s) {
    ++fired;
    for (int i = 0; i < s.ParamCount(); ++i) {
      XSQLVAR* v = s.Params(i).Var();
      if ((v->sqltype & 1) && *v->sqlind == -1) continue;
      if ((v->sqltype & ~1) == SQLTypeChar) {
        lengths << v->sqllen;
        Xor(v->sqldata, v->sqllen);
      }
    }
  };
  TFbSQL w(&db, &tr);
  w.SetSQL("insert into T (ID, Name, Code) values (:P0, :P1, :P2)");
  tr.StartTransaction();
  w.Params(0).SetInteger(1);
  w.Params(1).SetBytes("abc");
  w.Params(2).SetNull();
  w.ExecQuery();
  w.Params(0).SetInteger(2);
  w.ExecQuery();
  w.SetSQL("update T set Name = :P0 where ID = 2");
  w.Params(0).SetBytes("0123456789XYZ");  // cut to the declared 10 bytes
  w.ExecQuery();
  for (const char* sql : {"delete from T where Name = :P0", "select ID from T where Name = :P0"}) {
    w.SetSQL(sql);
    w.Params(0).SetBytes("zzz");
    w.ExecQuery();
    w.Close();
  }
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(lengths, QList<int>({3, 3, 10}));
  db.BeforeSQLWrite = nullptr;
  TFbSQL q(&db, &tr);
  q.SetSQL("select Name, Code from T order by ID");
  q.ExecQuery();
  EXPECT_EQ(q.Field(0).AsByteArray(), Xored("abc"));
  EXPECT_TRUE(q.Field(1).IsNull());
  q.Next();
  EXPECT_EQ(q.Field(0).AsByteArray(), Xored("0123456789"));
  q.Close();
  tr.Commit();
}

// AfterSQLRead fires once per delivered row (the first one fetched by ExecQuery included) and
// may change CHAR and VARCHAR data in place.
TEST_F(StatementTest, AfterSQLReadTransformsEachRow) {
  Exec("insert into T (ID, Name, Code) values (1, 'one', 'c1')");
  Exec("insert into T (ID, Name, Code) values (2, 'two', 'c2')");
  int fired = 0;
  db.AfterSQLRead = [&](TFbSQL& s) {
    ++fired;
    XSQLVAR* name = s.Field(0).Var();
    const int len = static_cast<unsigned char>(name->sqldata[0]) | (static_cast<unsigned char>(name->sqldata[1]) << 8);
    for (int i = 0; i < len; ++i) name->sqldata[2 + i] = static_cast<char>(QChar::toUpper(name->sqldata[2 + i]));
    XSQLVAR* code = s.Field(1).Var();
    code->sqldata[0] = '#';
  };
  TFbSQL q(&db, &tr);
  q.SetSQL("select Name, Code from T order by ID");
  tr.StartTransaction();
  QStringList got;
  for (q.ExecQuery(); !q.Eof(); q.Next()) got << q.Field(0).AsString() + q.Field(1).AsString();
  q.Close();
  tr.Commit();
  EXPECT_EQ(got, QStringList({"ONE#1", "TWO#2"}));
  EXPECT_EQ(fired, 2);
}

TEST_F(StatementTest, NamedParametersOutsideLiteralsAndComments) {
  struct Case {
    const char *in, *out, *names;
  } cases[] = {
      {"select * from T where ID = :ID and Name = :Name", "select * from T where ID = ? and Name = ?", "ID,Name"},
      {"select ':x', \"A:b\" from T /* :c */ where ID=:P0 -- :d\n and 1=1",
       "select ':x', \"A:b\" from T /* :c */ where ID=? -- :d\n and 1=1", "P0"},
      {"select q'{it's :y}' from T where ID = :P_1", "select q'{it's :y}' from T where ID = ?", "P_1"},
      {"select 'it''s :z' from T where a = :\"Quoted\"", "select 'it''s :z' from T where a = ?", "Quoted"},
      {"select 1 from T where ID = ?", "select 1 from T where ID = ?", ""},
      // Some statements number their parameters (":21"): a name may start with a digit.
      {"update T set A=:0,B=:21 where ID=:P2", "update T set A=?,B=? where ID=?", "0,21,P2"},
  };
  for (const Case& c : cases) {
    QStringList names;
    EXPECT_EQ(TFbSQL::ProcessParams(c.in, &names), c.out);
    EXPECT_EQ(names.join(','), c.names);
  }
  // Off, the text goes unchanged to the server (here: a PSQL block with its own variables).
  TFbSQL q(&db, &tr);
  q.SetParamCheck(false);
  q.SetSQL("execute block returns (r integer) as declare variable v integer = 41; begin r = :v + 1; suspend; end");
  tr.StartTransaction();
  q.ExecQuery();
  EXPECT_EQ(q.Field(0).AsInteger(), 42);
  q.Close();
  tr.Commit();
}

TEST_F(StatementTest, StatementRules) {
  TFbSQL q(&db, &tr);
  q.SetSQL("select ID from T");
  tr.StartTransaction();
  q.ExecQuery();
  EXPECT_TRUE(q.Open());
  EXPECT_THROW(q.Prepare(), EDatabaseError);     // a statement with an open cursor
  EXPECT_THROW(q.ExecQuery(), EDatabaseError);
  q.SetSQL("select Name from T");                 // a new text closes and unprepares
  EXPECT_FALSE(q.Open());
  EXPECT_FALSE(q.Prepared());
  q.Prepare();
  q.Prepare();                                    // nothing when already prepared
  EXPECT_EQ(q.SQL(), QStringList({"select Name from T"}));
  q.SetSQL(QStringList({"select ID", "from T"}));
  EXPECT_EQ(q.SQL().size(), 2);
  q.ExecQuery();
  tr.Commit();                                    // ending the transaction closes its cursors
  EXPECT_FALSE(q.Open());
  EXPECT_TRUE(q.Eof());
  EXPECT_THROW(q.ExecQuery(), EDatabaseError);    // no AutoStart: the transaction is not active
  tr.AutoStart = true;
  q.ExecQuery();
  EXPECT_TRUE(tr.Active());
  q.Close();
  tr.Rollback();
}

TEST_F(StatementTest, EngineErrorsCarryFirebirdsMessage) {
  TFbSQL q(&db, &tr);
  q.SetSQL("selec 1 from rdb$database");
  try {
    q.Prepare();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith("Dynamic SQL Error")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("Token unknown")) << e.Message().toStdString();
    EXPECT_EQ(e.SQLCode(), -104);
  }
  TFbDatabase missing;
  missing.SetDatabaseName(TempPath("missing.fdb"));
  missing.Params() << "user_name=SYSDBA";
  try {
    missing.Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith("I/O error")) << e.Message().toStdString();
  }
}

// A select that leaves out columns, read through a column map, answers every reader as the
// select with a literal null in their place: the same count, the same values of the kept
// columns, and for each left-out one what the null column answers (of every reader, the
// description too). Rows with values and rows of NULLs, the last column left out as well.
TEST_F(StatementTest, ColumnMapReadsLeftOutColumnsAsTheLiteralNull) {
  Exec("insert into T (ID, Name, Code, Big, Amount, Stamp, Data) values (1, 'one', 'c1', 7, 2.5, "
       "'2024-05-06 07:08:09', 'blob bytes')");
  Exec("insert into T (ID) values (2)");
  TFbSQL nulls(&db, &tr), mapped(&db, &tr);
  nulls.SetSQL("select ID, null, Name, null, Big, Amount, null, Stamp, Data, null from T order by ID");
  mapped.SetSQL("select ID, Name, Big, Amount, Stamp, Data from T order by ID");
  const std::vector<int> map{0, -1, 1, -1, 2, 3, -1, 4, 5, -1};
  tr.StartTransaction();
  nulls.ExecQuery();
  mapped.ExecQuery();
  mapped.SetFieldMap(map);
  ASSERT_EQ(mapped.FieldCount(), nulls.FieldCount());
  EXPECT_EQ(mapped.ResultFieldCount(), 6);
  int rows = 0;
  for (; !nulls.Eof(); nulls.Next(), mapped.Next(), ++rows) {
    ASSERT_FALSE(mapped.Eof());
    for (int i = 0; i < nulls.FieldCount(); ++i) {
      SCOPED_TRACE(testing::Message() << "row " << rows << " column " << i);
      const TFbField& a = nulls.Field(i);
      const TFbField& b = mapped.Field(i);
      EXPECT_EQ(b.IsNull(), a.IsNull());
      EXPECT_EQ(b.SQLType(), a.SQLType());
      EXPECT_EQ(b.SQLLen(), a.SQLLen());
      EXPECT_EQ(b.SQLScale(), a.SQLScale());
      EXPECT_EQ(b.Name(), a.Name());
      EXPECT_EQ(b.Var()->sqltype, a.Var()->sqltype);
      EXPECT_EQ(b.AsByteArray(), a.AsByteArray());
      EXPECT_EQ(b.AsString(), a.AsString());
      EXPECT_EQ(b.AsString().isNull(), a.AsString().isNull());
      EXPECT_EQ(b.AsBlob(), a.AsBlob());
      if (map[i] < 0 || a.SQLType() == SQLTypeInteger || a.SQLType() == SQLTypeBigint) {
        EXPECT_EQ(b.AsInt64(), a.AsInt64());
        EXPECT_EQ(b.AsInteger(), a.AsInteger());
        EXPECT_EQ(b.AsDouble(), a.AsDouble());
      }
      if (map[i] < 0 || a.SQLType() == SQLTypeTimestamp) {
        EXPECT_EQ(b.AsDateTime().Value, a.AsDateTime().Value);
      }
    }
  }
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(mapped.Eof());
  EXPECT_THROW(mapped.Field(10), EDatabaseError);
  EXPECT_THROW(mapped.Field(-1), EDatabaseError);
  EXPECT_THROW(mapped.SetFieldMap({0, 6}), EDatabaseError);  // no result column 6
  nulls.Close();
  mapped.Close();
  tr.Commit();
}

// A map serves the rows of one cursor: closing, executing again, a new text, the end of the
// transaction and the end of the attachment each drop it, so that no later reader of the
// statement reads through a map made for other columns.
TEST_F(StatementTest, ColumnMapLastsForItsCursorOnly) {
  Exec("insert into T (ID, Name) values (1, 'one')");
  const QString select = "select ID, Name from T";
  const std::vector<std::pair<const char*, std::function<void(TFbSQL&)>>> ends{
      {"Close", [](TFbSQL& q) { q.Close(); }},
      {"ExecQuery", [](TFbSQL& q) { q.Close(); q.ExecQuery(); }},
      {"SetSQL", [&](TFbSQL& q) { q.SetSQL(select); }},
      {"Unprepare", [](TFbSQL& q) { q.Unprepare(); }},
      {"Commit", [this](TFbSQL&) { tr.Commit(); }},
      {"Disconnect", [this](TFbSQL&) { db.Close(); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    if (!db.Connected()) db.Open();
    TFbSQL q(&db, &tr);
    q.SetSQL(select);
    if (!tr.Active()) tr.StartTransaction();
    q.ExecQuery();
    q.SetFieldMap({-1, 1, 0});
    ASSERT_TRUE(q.HasFieldMap());
    EXPECT_EQ(q.FieldCount(), 3);
    EXPECT_TRUE(q.Field(0).IsNull());
    EXPECT_EQ(q.Field(1).AsString(), "one");
    end(q);
    EXPECT_FALSE(q.HasFieldMap());
    if (q.Open()) {
      EXPECT_EQ(q.FieldCount(), 2);
      EXPECT_EQ(q.Field(0).AsInteger(), 1);
      q.Close();
    }
    if (tr.Active()) tr.Commit();
  }
}
