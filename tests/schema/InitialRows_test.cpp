// The rows that the new-database script inserts.
#include <QDateTime>
#include <vector>

#include "schema/SchemaFixture.h"

namespace {
class InitialRows : public SchemaTest {};
}  // namespace

// Reads the single parameter row, user 1 and the single account. Each size is asserted before a
// row is indexed, so a missing row ends the test instead of reading past the result.
TEST_F(InitialRows, VersionUserAndAccount) {
  auto db = Connect();
  const auto params = db->Query("select DBVERSION, DBSUBVERSION, PASSWORDHASH, CRYPTOALG, ID from DBPARAMS");
  ASSERT_EQ(params.size(), 1);
  // The version holds the major number above the low four bits: 192 is 12 * 16 + 0, so 12.0.
  EXPECT_EQ(params[0][0].toLongLong(), 192);
  EXPECT_EQ(params[0][1].toLongLong(), 0);
  // Checked with isNull because toLongLong would turn NULL into 0. The opening tests protect a
  // database by setting the hash and the algorithm.
  EXPECT_TRUE(params[0][2].isNull() && params[0][3].isNull() && params[0][4].isNull());

  // The creating login is user 1 with every right.
  const auto users = db->Query(
      "select IDUSER, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, FULLACCESS, EDITCATEGORY, "
      "EDITCONTFIELD, EDITNOTEICON, USERACTIVE from USERS where IDUSER = 1");
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users[0][1].toString(), "SYSDBA");
  // Columns 2 to 9 are the three masks and the five flags; a NULL would read as 0 and fail.
  for (int i = 2; i < 10; ++i) EXPECT_EQ(users[0][i].toLongLong(), 1) << i;

  const auto accounts = db->Query("select IDACCOUNT, NAME, LASTCHANGED from ACCOUNTS");
  ASSERT_EQ(accounts.size(), 1);
  EXPECT_EQ(accounts[0][0].toLongLong(), 1);
  EXPECT_TRUE(accounts[0][1].isNull());
  // '1.1.1', the script's unset LASTCHANGED, as the engine reads it.
  EXPECT_EQ(accounts[0][2].toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
}

TEST_F(InitialRows, CountsAndSpotValues) {
  auto db = Connect();
  EXPECT_EQ(db->Int("select count(*) from CATEGORIES"), 11);
  EXPECT_EQ(db->Int("select count(*) from CONTACTFIELDS"), 72);
  EXPECT_EQ(db->Int("select count(*) from PASSENTRYFIELDS"), 5);
  EXPECT_EQ(db->Int("select count(*) from FIELDS"), 157);
  // The same total as without the condition, so every row belongs to user -1 and has parent 0.
  EXPECT_EQ(db->Int("select count(*) from FIELDS where IDUSER = -1 and IDPARENT = 0"), 157);
  EXPECT_EQ(db->Int("select count(*) from FIELDS where VISIBLE = 0"), 55);
  EXPECT_EQ(db->Int("select count(*) from NOTEICONS"), 0);  // added by CreateDatabase

  // The expected values stand in the order of the selected columns, and each statement must return
  // exactly one row.
  struct Case { const char* sql; std::vector<qint64> expected; };
  // In the two rows picked here the index is one less than the id: 5 gives 4 and 11 gives 10.
  const Case cases[] = {
      {"select COLOR, CATEGORYINDEX from CATEGORIES where IDCATEGORY = 5", {7583231, 4}},
      {"select COLOR, CATEGORYINDEX from CATEGORIES where IDCATEGORY = 11", {16229830, 10}},
      {"select count(*) from CATEGORIES where NAME is null and LASTCHANGED = '1.1.1'", {11}},
      {"select IDPARENT, ENABLED, GRINDEX, FIELDTYPE, TASKCATEGORY, SHOWATBOTTOM, DEFFIELDINDEX "
       "from CONTACTFIELDS where IDFIELD = 15", {0, 1, 0, 1, 8, 1, 18}},
      {"select IDPARENT, ENABLED, GRINDEX, DEFFIELDINDEX from CONTACTFIELDS where IDFIELD = 89",
       {85, 1, -1, 9}},
      {"select count(*) from CONTACTFIELDS where GRINDEX = -1", {10}},
      {"select count(*) from CONTACTFIELDS where FIELDTYPE is not null", {2}},
      {"select VISIBLE, WIDTH, FIELDINDEX from FIELDS where IDTABLE = 1 and IDFIELD = 4", {0, 120, 6}},
      {"select VISIBLE, WIDTH, FIELDINDEX from FIELDS where IDTABLE = 7 and IDFIELD = 790", {0, 200, 0}},
      {"select VISIBLE, WIDTH, FIELDINDEX from FIELDS where IDTABLE = 3 and IDFIELD = 397", {1, 28, 21}},
      {"select VISIBLE, WIDTH, FIELDINDEX from FIELDS where IDTABLE = 17 and IDFIELD = 1705", {1, 140, 3}},
      {"select count(*) from FIELDS where IDTABLE = 1", {39}},
      {"select ENABLED, FIELDTYPE, DEFFIELDINDEX from PASSENTRYFIELDS where IDFIELD = 803", {1, 1, 2}},
  };
  for (const Case& c : cases) {
    const auto rows = db->Query(c.sql);
    // Stops the whole test at the first statement with another row count, since rows[0] is read
    // next; the cases after it do not run then.
    ASSERT_EQ(rows.size(), 1) << c.sql;
    std::vector<qint64> actual;
    // NULL becomes 0 here, so an expected 0 also accepts NULL. A column where the difference
    // matters needs a condition in its SQL, as the NAME is null case has.
    for (const QVariant& v : rows[0]) actual.push_back(v.toLongLong());
    EXPECT_EQ(actual, c.expected) << c.sql;
  }
}
