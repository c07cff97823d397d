// The objects that the new-database script creates, read from the system tables and compared
// with the layout list.
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "schema/SchemaFixture.h"
#include "schema/SchemaLayout.h"

namespace {

// A column in two spellings, because the tests compare tables by Declared and views by Base.
struct TColumnInfo {
  QString Name;
  QString Declared;  // domain name, or base type with default and NOT NULL
  QString Base;      // base type, domains resolved
  qint64 CharSet;    // -1 for non-text columns
};

// Turns the type codes of RDB$FIELDS into the spelling of the layout list. The length is in
// characters, so type 37 with length 60 gives "VARCHAR(60)". A code without a case becomes text
// such as "type 10", which then shows in the comparison message.
QString BaseType(qint64 type, qint64 subType, qint64 charLength) {
  switch (type) {
    case 7: return "SMALLINT";
    case 8: return "INTEGER";
    case 12: return "DATE";
    case 16: return "BIGINT";
    case 35: return "TIMESTAMP";
    case 37: return QString("VARCHAR(%1)").arg(charLength);
    case 261: return QString("BLOB SUB_TYPE %1").arg(subType);
  }
  return QString("type %1").arg(type);
}

// Columns of every user relation, in position order.
QMap<QString, QList<TColumnInfo>> ReadColumns(TTestConnection& db) {
  QMap<QString, QList<TColumnInfo>> result;
  // Null flag and default come from the relation's own column (rf), type and length from the
  // domain behind it (f). A default or NOT NULL that belongs to a domain is therefore not repeated
  // after the domain's name. The sort by position lets the loop append columns in their declared
  // order.
  const auto rows = db.Query(
      "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), trim(rf.RDB$FIELD_SOURCE), "
      "f.RDB$FIELD_TYPE, coalesce(f.RDB$FIELD_SUB_TYPE, 0), coalesce(f.RDB$CHARACTER_LENGTH, 0), "
      "coalesce(rf.RDB$NULL_FLAG, 0), cast(rf.RDB$DEFAULT_SOURCE as varchar(100)), "
      "coalesce(f.RDB$CHARACTER_SET_ID, -1) "
      "from RDB$RELATION_FIELDS rf "
      "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
      "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
      "where r.RDB$SYSTEM_FLAG = 0 order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION");
  for (const QVariantList& r : rows) {
    TColumnInfo c;
    c.Name = r[1].toString();
    const QString source = r[2].toString();
    c.Base = BaseType(r[3].toLongLong(), r[4].toLongLong(), r[5].toLongLong());
    // A column declared without a named domain gets a generated one whose name starts with RDB$,
    // so its base type is used instead. Such a column of type 37, length 60 and null flag 1 ends
    // up as "VARCHAR(60) NOT NULL"; one with a named domain keeps that name.
    c.Declared = source.startsWith("RDB$") ? c.Base : source;
    // The stored source already contains the word DEFAULT. It goes before NOT NULL to match the
    // order used in the layout strings.
    if (!r[7].isNull()) c.Declared += " " + r[7].toString().trimmed();
    if (r[6].toLongLong() == 1) c.Declared += " NOT NULL";
    // Text means VARCHAR or a blob of subtype 1; other columns get -1 so that the character set
    // check passes over them.
    const bool text = r[3].toLongLong() == 37 || (r[3].toLongLong() == 261 && r[4].toLongLong() == 1);
    c.CharSet = text ? r[8].toLongLong() : -1;
    result[r[0].toString()].append(c);
  }
  return result;
}

QStringList Strings(const std::vector<const char*>& values) {
  QStringList list;
  for (const char* v : values) list << v;
  return list;
}

// Reduces a table column's declaration to the form in which ReadColumns reports Base: a domain
// name is first replaced by its definition, then NOT NULL and an integer default are cut off. A
// domain defined as "BIGINT DEFAULT 0 NOT NULL" gives "BIGINT", while "VARCHAR(60) NOT NULL" gives
// "VARCHAR(60)".
QString BaseOfDeclared(QString declared) {
  for (const TDomainLayout& d : DomainLayouts())
    if (declared == d.Name) declared = d.Type;
  declared.remove(" NOT NULL");
  declared.remove(QRegularExpression(" DEFAULT -?\\d+"));
  return declared;
}

class SchemaStructure : public SchemaTest {};

}  // namespace

// A new database holds exactly the relations, keys and indexes of the layout.
TEST_F(SchemaStructure, ObjectCounts) {
  auto db = Connect();
  // RDB$VIEW_BLR holds a view's compiled definition, so NULL there separates tables from views.
  EXPECT_EQ(db->Int("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null"), 71);
  EXPECT_EQ(db->Int("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is not null"), 79);
  // The engine's own tables can have primary keys too, so they are left out by name prefix.
  EXPECT_EQ(db->Int("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                    "and RDB$RELATION_NAME not starting with 'RDB$' and RDB$RELATION_NAME not starting with 'MON$' "
                    "and RDB$RELATION_NAME not starting with 'SEC$'"), 65);
  // Indexes that back a constraint are excluded, which leaves the secondary ones. KeysAndIndexes
  // looks up names from the layout only, so this total is what reveals an additional index.
  EXPECT_EQ(db->Int("select count(*) from RDB$INDICES i where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and not exists "
                    "(select 1 from RDB$RELATION_CONSTRAINTS c where c.RDB$INDEX_NAME = i.RDB$INDEX_NAME)"), 62);
  EXPECT_EQ(db->Int("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"), 0);
  // The list must have the same totals as the database; when adding a table or view, change the
  // script, the layout and both numbers together.
  EXPECT_EQ(TableLayouts().size(), 71u);
  EXPECT_EQ(ViewLayouts().size(), 79u);
  // The program converts text itself: the database has no character set of its own.
  EXPECT_EQ(db->Query("select coalesce(trim(RDB$CHARACTER_SET_NAME), 'NONE') from RDB$DATABASE")[0][0]
                .toString(), "NONE");
}

TEST_F(SchemaStructure, Domains) {
  auto db = Connect();
  for (const TDomainLayout& d : DomainLayouts()) {
    const auto rows = db->Query(
        "select RDB$FIELD_TYPE, coalesce(RDB$NULL_FLAG, 0), cast(RDB$DEFAULT_SOURCE as varchar(100)) "
        "from RDB$FIELDS where RDB$FIELD_NAME = '" + QByteArray(d.Name) + "'");
    // The lines below read rows[0], so a missing domain has to end the test here.
    ASSERT_EQ(rows.size(), 1) << d.Name;
    // Subtype and length are passed as 0, so the comparison suits integer and date domains; a
    // VARCHAR domain would read "VARCHAR(0)".
    QString type = BaseType(rows[0][0].toLongLong(), 0, 0);
    if (!rows[0][2].isNull()) type += " " + rows[0][2].toString().trimmed();
    if (rows[0][1].toLongLong() == 1) type += " NOT NULL";
    EXPECT_EQ(type, d.Type) << d.Name;
  }
}

// Every table with its columns in order and their declared types, and no other table.
TEST_F(SchemaStructure, TableColumns) {
  auto db = Connect();
  const auto columns = ReadColumns(*db);
  QSet<QString> expectedNames;
  for (const TTableLayout& t : TableLayouts()) {
    expectedNames << t.Name;
    QStringList expected, actual;
    for (const TColumnLayout& c : t.Columns) expected << QString("%1 %2").arg(c.Name, c.Type);
    // value() returns an empty list for a table that the database lacks, so its absence appears as
    // a difference in the comparison below.
    for (const TColumnInfo& c : columns.value(t.Name)) actual << QString("%1 %2").arg(c.Name, c.Declared);
    EXPECT_EQ(actual, expected) << t.Name;
  }
  // The loop above goes from the layout to the database; this one goes the other way and names any
  // table that the layout does not list.
  const auto tables = db->Query(
      "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null");
  for (const QVariantList& r : tables) EXPECT_TRUE(expectedNames.contains(r[0].toString())) << r[0].toString();
}

// Primary keys named PK_<table> and the secondary indexes, with their columns in order.
TEST_F(SchemaStructure, KeysAndIndexes) {
  auto db = Connect();
  // Returns an index's columns in key order. The order matters because an index on (A, B) serves
  // other searches than one on (B, A).
  auto segments = [&](const QByteArray& index) {
    QStringList list;
    for (const QVariantList& r : db->Query("select trim(RDB$FIELD_NAME) from RDB$INDEX_SEGMENTS where "
                                           "RDB$INDEX_NAME = '" + index + "' order by RDB$FIELD_POSITION"))
      list << r[0].toString();
    return list;
  };
  for (const TTableLayout& t : TableLayouts()) {
    const QByteArray pk = QByteArray("PK_") + t.Name;
    const auto rows = db->Query(
        "select trim(RDB$CONSTRAINT_NAME), trim(RDB$INDEX_NAME) from RDB$RELATION_CONSTRAINTS where "
        "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and RDB$RELATION_NAME = '" + QByteArray(t.Name) + "'");
    // An empty key list is itself an expectation: the table must have no primary key constraint.
    if (t.PrimaryKey.empty()) {
      EXPECT_TRUE(rows.isEmpty()) << t.Name;
      continue;
    }
    ASSERT_EQ(rows.size(), 1) << t.Name;
    EXPECT_EQ(rows[0][0].toString(), QString(pk));
    // The columns are read through the index name stored with the constraint, so the check does
    // not assume that index and constraint share a name.
    EXPECT_EQ(segments(rows[0][1].toByteArray()), Strings(t.PrimaryKey)) << t.Name;
    for (const TIndexLayout& i : t.Indexes) {
      const auto info = db->Query("select trim(RDB$RELATION_NAME), coalesce(RDB$UNIQUE_FLAG, 0) from "
                                  "RDB$INDICES where RDB$INDEX_NAME = '" + QByteArray(i.Name) + "'");
      ASSERT_EQ(info.size(), 1) << i.Name;
      EXPECT_EQ(info[0][0].toString(), QString(t.Name)) << i.Name;
      EXPECT_EQ(info[0][1].toLongLong(), i.Unique ? 1 : 0) << i.Name;
      EXPECT_EQ(segments(i.Name), Strings(i.Columns)) << i.Name;
    }
  }
}

// Item classes read views by position: names, order and types of every view's columns, and
// text passed through untransformed (no character set, as in the tables).
TEST_F(SchemaStructure, ViewColumns) {
  auto db = Connect();
  const auto columns = ReadColumns(*db);
  // The pointers refer to elements of the list returned by TableLayouts(), which must stay in
  // place while the map is used.
  QMap<QString, const TTableLayout*> tables;
  for (const TTableLayout& t : TableLayouts()) tables[t.Name] = &t;
  for (const TViewLayout& v : ViewLayouts()) {
    QStringList expected, actual;
    // The ASSERT comes before the lookup because operator[] would insert a null pointer for an
    // unknown table, and the loop would dereference it.
    if (v.CopyOf) {
      ASSERT_TRUE(tables.contains(v.CopyOf)) << v.Name;
      for (const TColumnLayout& c : tables[v.CopyOf]->Columns)
        expected << QString("%1 %2").arg(c.Name, BaseOfDeclared(c.Type));
    } else {
      for (const TColumnLayout& c : v.Columns) expected << QString("%1 %2").arg(c.Name, c.Type);
    }
    // Base is used here because the layout gives view columns by base type, without default or NOT
    // NULL.
    for (const TColumnInfo& c : columns.value(v.Name)) actual << QString("%1 %2").arg(c.Name, c.Base);
    EXPECT_EQ(actual, expected) << v.Name;
  }
  // Covers tables as well as views, since ReadColumns returns both. Character set 0 is NONE, and
  // -1 marks a column that is not text.
  for (auto it = columns.begin(); it != columns.end(); ++it)
    for (const TColumnInfo& c : it.value())
      EXPECT_TRUE(c.CharSet == -1 || c.CharSet == 0) << it.key().toStdString() << "." << c.Name.toStdString();
}
