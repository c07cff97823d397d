// Which rows each view shows to which user. Rows are written by the user who is to be their
// last editor, so the values given here are the ones the stamping triggers would set.
#include <QByteArrayList>
#include <algorithm>
#include <vector>

#include "schema/SchemaFixture.h"

namespace {

class ViewRules : public SchemaTest {
 protected:
  // Ids of the users in the template: SYSDBA 1 (full access), ALICE 2, BOB 3, CAROL 4 (full
  // access, read bit 8); MALLORY has a login but no USERS row.
  static int IdOf(const QString& user) {
    return user == "SYSDBA" ? 1 : user == "ALICE" ? 2 : user == "BOB" ? 3 : user == "CAROL" ? 4 : 0;
  }

  void Exec(const QString& user, const QByteArray& sql) { Connect(user)->Execute(sql); }

  /// Column `column` of every row, sorted.
  std::vector<qint64> Ids(const QString& user, const QByteArray& sql, int column = 0) {
    std::vector<qint64> ids;
    for (const QVariantList& row : Connect(user)->Query(sql)) ids.push_back(row.value(column).toLongLong());
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::vector<qint64> Row(const QString& user, const QByteArray& sql) {
    const auto rows = Connect(user)->Query(sql);
    std::vector<qint64> values;
    if (rows.size() != 1) return {-999, rows.size()};
    for (const QVariant& v : rows[0]) values.push_back(v.isNull() ? -99 : v.toLongLong());
    return values;
  }

  void AddCalendar() {
    Exec("SYSDBA",
         "insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, IDEDITOR, NAME) "
         "values (1, 1, -1, -1, 1, 'c')");
  }

  void AddTask(const QString& user, qint64 id, qint64 parent, int status) {
    Exec(user, QString("insert into TASKS (IDTASK, IDPARENT, READACCESS, WRITEACCESS, IDCREATOR, "
                       "IDEDITOR, STATUS, TITLE, CALENDAR) values (%1, %2, -1, -1, %3, %3, %4, 't', 1)")
                   .arg(id).arg(parent).arg(IdOf(user)).arg(status).toUtf8());
  }
};

const char* const Null = nullptr;

// An item kind whose edit view shows live rows to readers and trashed or private rows only to
// their last editor and to full access.
struct TKind {
  const char* Table;
  const char* View;
  const char* IdColumn;
  const char* ExtraColumns;  // further NOT NULL columns and their values
  const char* ExtraValues;
};

const TKind Kinds[] = {
    {"CONTACTS", "CONTACTEDITVIEW", "IDCONTACT", ", IDACCOUNT", ", 1"},
    {"GROUPS", "GROUPEDITVIEW", "IDCONTACT", ", IDACCOUNT", ", 1"},
    {"PASSENTRIES", "PASSENTRYEDITVIEW", "IDPASSENTRY", "", ""},
    {"PASSGROUPS", "PASSGROUPEDITVIEW", "IDPASSGROUP", "", ""},
};

}  // namespace

// READACCESS -1 is for everybody; a mask for the users whose read mask shares a bit; 0 for the
// last editor and full access; a trashed row for its last editor and full access.
TEST_F(ViewRules, EditViewsFilterByReadMaskStatusAndEditor) {
  for (const TKind& k : Kinds) {
    auto add = [&](const QString& user, int id, int readAccess, int status) {
      Exec(user, QString("insert into %1 (%2, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, STATUS%3) "
                         "values (%4, %5, -1, %6, %6, %7%8)")
                     .arg(k.Table, k.IdColumn, k.ExtraColumns).arg(id).arg(readAccess).arg(IdOf(user))
                     .arg(status).arg(k.ExtraValues).toUtf8());
    };
    add("SYSDBA", 10, -1, 0);  // everybody
    add("ALICE", 11, 0, 0);    // private to ALICE
    add("SYSDBA", 12, 2, 0);   // ALICE's read bit
    add("SYSDBA", 13, 6, 0);   // ALICE's and BOB's bits
    add("ALICE", 14, -1, 1);   // in ALICE's trash
    add("SYSDBA", 15, 0, 1);   // in the administrator's trash, private
    const QByteArray sql = QByteArray("select ") + k.IdColumn + " from " + k.View;
    EXPECT_EQ(Ids("ALICE", sql), (std::vector<qint64>{10, 11, 12, 13, 14})) << k.View;
    EXPECT_EQ(Ids("BOB", sql), (std::vector<qint64>{10, 13})) << k.View;
    EXPECT_EQ(Ids("CAROL", sql), (std::vector<qint64>{10, 11, 12, 13, 14, 15})) << k.View;
    EXPECT_EQ(Ids("SYSDBA", sql), (std::vector<qint64>{10, 11, 12, 13, 14, 15})) << k.View;
    EXPECT_EQ(Ids("MALLORY", sql), (std::vector<qint64>{10})) << k.View;
  }
}

// The trash lists the connected user's own trashed items only; a tab whose note is in the trash
// goes with the note, and an occurrence goes with its series head when that is in the trash.
TEST_F(ViewRules, TrashView) {
  AddCalendar();
  Exec("SYSDBA", "insert into NOTETREES (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, IDEDITOR) values (1, 1, -1, -1, 1)");
  Exec("ALICE", "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, STATUS) values (20, 1, -1, -1, 2, 2, 1)");
  Exec("BOB", "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, STATUS) values (21, 1, -1, -1, 3, 3, 1)");
  const char* note = "insert into NOTES (IDNOTE, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, STATUS, IDNOTETREE) values (%1, -1, -1, 2, 2, %2, 1)";
  const char* tab = "insert into NOTETABS (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, STATUS, NAME) values (%1, %2, -1, -1, 2, 2, 1, 'tab')";
  Exec("ALICE", QString(note).arg(60).arg(1).toUtf8());  // trashed note
  Exec("ALICE", QString(tab).arg(61).arg(60).toUtf8());  // its tab: goes with it
  Exec("ALICE", QString(note).arg(62).arg(0).toUtf8());  // live note
  Exec("ALICE", QString(tab).arg(63).arg(62).toUtf8());  // its trashed tab: listed
  AddTask("ALICE", 70, 70, 1);   // trashed series head
  AddTask("ALICE", 71, 70, 1);   // its occurrence: goes with the head
  AddTask("SYSDBA", 73, 73, 0);  // live head
  AddTask("ALICE", 72, 73, 1);   // its trashed occurrence: listed
  AddTask("ALICE", 74, 999, 1);  // occurrence without head: listed
  AddTask("BOB", 75, 75, 1);     // trashed by someone else
  AddTask("ALICE", 76, 75, 1);   // so ALICE's occurrence is listed
  const auto rows = Connect("ALICE")->Query("select ITEMTYPE, IDITEM, IDPARENT, SUBJECT, IDEDITOR from TRASHVIEW order by IDITEM");
  QStringList actual;
  for (const QVariantList& r : rows)
    actual << QString("%1 %2 %3 %4 %5").arg(r[0].toLongLong()).arg(r[1].toLongLong()).arg(r[2].toLongLong())
                  .arg(r[3].toString()).arg(r[4].toLongLong());
  EXPECT_EQ(actual, (QStringList{"0 20 0  2", "2 60 1  2", "6 63 62 tab 2", "3 70 1 t 2", "3 72 1 t 2",
                                 "3 74 1 t 2", "3 76 1 t 2"}));
  EXPECT_EQ(Ids("BOB", "select IDITEM from TRASHVIEW"), (std::vector<qint64>{21, 75}));
  EXPECT_TRUE(Ids("CAROL", "select IDITEM from TRASHVIEW").empty());
}

// Own-row views show the connected user's rows only, full access or not, and rows written
// through them belong to the writer.
TEST_F(ViewRules, OwnRowViews) {
  Exec("ALICE", "insert into GROUPUSERDATAVIEW (IDCONTACT, IDUSER, GROUPINDEX) values (30, 2, 1)");
  Exec("BOB", "insert into GROUPUSERDATAVIEW (IDCONTACT, IDUSER, GROUPINDEX) values (30, 3, 2)");
  EXPECT_EQ(Ids("ALICE", "select GROUPINDEX from GROUPUSERDATAVIEW"), (std::vector<qint64>{1}));
  EXPECT_EQ(Ids("BOB", "select GROUPINDEX from GROUPUSERDATAVIEW"), (std::vector<qint64>{2}));
  EXPECT_TRUE(Ids("CAROL", "select GROUPINDEX from GROUPUSERDATAVIEW").empty());
  EXPECT_EQ(Ids("SYSDBA", "select IDUSER from GROUPUSERDATA"), (std::vector<qint64>{2, 3}));
  Exec("ALICE", "update GROUPUSERDATAVIEW set GROUPINDEX = 5");
  Exec("ALICE", "delete from GROUPUSERDATAVIEW");
  EXPECT_EQ(Ids("SYSDBA", "select GROUPINDEX from GROUPUSERDATA"), (std::vector<qint64>{2}));
  // The default layout rows (IDUSER -1) belong to nobody.
  EXPECT_EQ(Connect("SYSDBA")->Int("select count(*) from FIELDEDITVIEW"), 0);
}

// A full view gives one row per visible item with the connected user's own user-data columns,
// NULL where the user has no row.
TEST_F(ViewRules, FullViewJoinsTheUsersOwnRow) {
  const char* group = "insert into GROUPS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR) values (%1, 1, %2, -1, 1, 1)";
  Exec("SYSDBA", QString(group).arg(40).arg(-1).toUtf8());
  Exec("SYSDBA", QString(group).arg(41).arg(-1).toUtf8());
  Exec("SYSDBA", QString(group).arg(42).arg(4).toUtf8());  // BOB's read bit only
  Exec("ALICE", "insert into GROUPUSERDATAVIEW (IDCONTACT, IDUSER, GROUPINDEX, EXPANDED) values (40, 2, 5, 1)");
  Exec("BOB", "insert into GROUPUSERDATAVIEW (IDCONTACT, IDUSER, GROUPINDEX, EXPANDED) values (40, 3, 7, 0)");
  Exec("BOB", "insert into GROUPUSERDATAVIEW (IDCONTACT, IDUSER, GROUPINDEX, EXPANDED) values (42, 3, 8, 1)");
  const QByteArray sql = "select IDCONTACT, GROUPINDEX, EXPANDED from GROUPFULLVIEW where IDCONTACT = ";
  EXPECT_EQ(Row("ALICE", sql + "40"), (std::vector<qint64>{40, 5, 1}));
  EXPECT_EQ(Row("ALICE", sql + "41"), (std::vector<qint64>{41, -99, -99}));
  EXPECT_EQ(Row("ALICE", sql + "42"), (std::vector<qint64>{-999, 0}));
  EXPECT_EQ(Row("BOB", sql + "40"), (std::vector<qint64>{40, 7, 0}));
  EXPECT_EQ(Row("BOB", sql + "42"), (std::vector<qint64>{42, 8, 1}));
  EXPECT_EQ(Row("CAROL", sql + "40"), (std::vector<qint64>{40, -99, -99}));
  // By position, as the item classes read it: GROUPINDEX and EXPANDED are columns 8 and 9.
  const auto rows = Connect("ALICE")->Query("select * from GROUPFULLVIEW where IDCONTACT = 40");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][8].toLongLong(), 5);
  EXPECT_EQ(rows[0][9].toLongLong(), 1);
}

// A task is listed once, with its earliest reminder that the user has not dismissed.
TEST_F(ViewRules, TaskFullViewCarriesTheFirstActiveReminder) {
  AddCalendar();
  AddTask("SYSDBA", 50, 0, 0);
  AddTask("SYSDBA", 51, 0, 0);
  const char* reminder = "insert into REMINDEREDITVIEW (IDREMINDER, IDTASK, ITEMTYPE, SHOWTIME) values (%1, 50, 3, '%2')";
  Exec("SYSDBA", QString(reminder).arg(501).arg("2030-01-02 10:00").toUtf8());
  Exec("SYSDBA", QString(reminder).arg(502).arg("2030-01-01 10:00").toUtf8());
  Exec("SYSDBA", QString(reminder).arg(503).arg("2030-01-03 10:00").toUtf8());
  Exec("ALICE", "insert into REMINDERUSERDATAVIEW (IDREMINDER, IDUSER, STATUS) values (502, 2, 2)");
  Exec("BOB", "insert into REMINDERUSERDATAVIEW (IDREMINDER, IDUSER, STATUS) values (502, 3, 0)");
  const QByteArray sql = "select IDTASK, IDREMINDER from TASKFULLVIEW order by IDTASK";
  EXPECT_EQ(Ids("BOB", sql, 1), (std::vector<qint64>{0, 502}));
  EXPECT_EQ(Ids("ALICE", sql, 1), (std::vector<qint64>{0, 501}));
  const auto rows = Connect("ALICE")->Query("select * from TASKFULLVIEW where IDTASK = 50");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][29].toLongLong(), 501);  // IDREMINDER follows GOOGLEMEETING
  EXPECT_EQ(Ids("ALICE", "select IDREMINDER from REMINDERACTIVEVIEW"), (std::vector<qint64>{501, 503}));
  EXPECT_EQ(Row("BOB", "select REMINDIN, STATUS from REMINDERFULLVIEW where IDREMINDER = 502"), (std::vector<qint64>{-99, 0}));
}

// Layout rows: the user's own rows replace and extend the defaults, which stay beside them.
TEST_F(ViewRules, FieldDefinitionsWithTheUsersOrder) {
  const char* field = "insert into FIELDEDITVIEW (IDUSER, IDFIELD, IDTABLE, IDPARENT, VISIBLE, WIDTH, FIELDINDEX) values (2, %1, 1, %2, %3, %4, %5)";
  Exec("ALICE", QString(field).arg(1).arg(0).arg(0).arg(50).arg(9).toUtf8());
  Exec("ALICE", QString(field).arg(1).arg(40).arg(1).arg(60).arg(3).toUtf8());
  Exec("ALICE", QString(field).arg(5000).arg(0).arg(1).arg(70).arg(4).toUtf8());
  const QByteArray sql = "select IDTABLE, IDPARENT, IDFIELD, VISIBLE, WIDTH, FIELDINDEX, DEFVISIBLE, DEFWIDTH, "
                         "DEFFIELDINDEX from FIELDFULLVIEW where IDFIELD = %1 and IDPARENT = %2";
  auto query = [&](qint64 field, qint64 parent) { return QString(sql).arg(field).arg(parent).toUtf8(); };
  EXPECT_EQ(Row("ALICE", query(1, 0)), (std::vector<qint64>{1, 0, 1, 0, 50, 9, 1, 120, 2}));
  EXPECT_EQ(Row("ALICE", query(1, 40)), (std::vector<qint64>{1, 40, 1, 1, 60, 3, 1, 120, 2}));
  EXPECT_EQ(Row("ALICE", query(5000, 0)), (std::vector<qint64>{1, 0, 5000, 1, 70, 4, 1, 70, 4}));
  EXPECT_EQ(Row("BOB", query(1, 0)), (std::vector<qint64>{1, 0, 1, 1, 120, 2, 1, 120, 2}));
  EXPECT_EQ(Connect("ALICE")->Int("select count(*) from FIELDFULLVIEW"), 159);
  EXPECT_EQ(Connect("BOB")->Int("select count(*) from FIELDFULLVIEW"), 157);

  Exec("ALICE", "insert into CONTACTFIELDUSERDATAVIEW (IDFIELD, IDUSER, FIELDINDEX) values (15, 2, 40)");
  const QByteArray contact = "select FIELDINDEX, DEFFIELDINDEX from CONTACTFIELDFULLVIEW where IDFIELD = 15";
  EXPECT_EQ(Row("ALICE", contact), (std::vector<qint64>{40, 18}));
  EXPECT_EQ(Row("BOB", contact), (std::vector<qint64>{18, 18}));
  EXPECT_EQ(Connect("ALICE")->Int("select count(*) from CONTACTFIELDFULLVIEW"), 72);
  Exec("BOB", "insert into PASSENTRYFIELDUSERDATAVIEW (IDFIELD, IDUSER, FIELDINDEX) values (805, 3, 0)");
  EXPECT_EQ(Row("BOB", "select FIELDINDEX, DEFFIELDINDEX from PASSENTRYFIELDFULLVIEW where IDFIELD = 805"), (std::vector<qint64>{0, 4}));
  EXPECT_EQ(Row("ALICE", "select FIELDINDEX, DEFFIELDINDEX from PASSENTRYFIELDFULLVIEW where IDFIELD = 805"), (std::vector<qint64>{4, 4}));
}

// Attachments follow their owner's visibility; a user's own attachments have no item type.
TEST_F(ViewRules, AttachmentsAndAnchors) {
  Exec("SYSDBA", "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR) values (10, 1, -1, -1, 1, 1)");
  Exec("ALICE", "insert into CONTACTS (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR) values (11, 1, 0, -1, 2, 2)");
  const char* attachment = "insert into ATTACHMENTEDITVIEW (IDATTACHMENT, IDPARENT, FILENAME) values (%1, %2, 'f')";
  Exec("SYSDBA", QString(attachment).arg(80).arg(10).toUtf8());
  Exec("ALICE", QString(attachment).arg(81).arg(11).toUtf8());
  Exec("ALICE", QString(attachment).arg(82).arg(-2).toUtf8());  // ALICE's own
  EXPECT_EQ(Ids("ALICE", "select IDATTACHMENT from ATTACHMENTFULLVIEW"), (std::vector<qint64>{80, 81, 82}));
  EXPECT_EQ(Ids("BOB", "select IDATTACHMENT from ATTACHMENTEDITVIEW"), (std::vector<qint64>{80}));
  EXPECT_EQ(Ids("BOB", "select IDATTACHMENT from ATTACHMENTNAMEVIEW"), (std::vector<qint64>{80, 81, 82}));
  EXPECT_EQ(Row("ALICE", "select ITEMTYPE, IDEDITOR, WRITEACCESS, STATUS from ATTACHMENTFULLVIEW where IDATTACHMENT = 81"),
            (std::vector<qint64>{0, 2, -1, 0}));
  EXPECT_EQ(Row("ALICE", "select ITEMTYPE, IDEDITOR, WRITEACCESS, STATUS from ATTACHMENTFULLVIEW where IDATTACHMENT = 82"),
            (std::vector<qint64>{-99, 2, 0, 0}));
  Exec("ALICE", "update ATTACHMENTEDITVIEW set FILENAME = 'g' where IDATTACHMENT = 81");
  Exec("BOB", "delete from ATTACHMENTEDITVIEW where IDATTACHMENT = 81");  // not BOB's to see
  EXPECT_EQ(Connect("SYSDBA")->Query("select FILENAME from ATTACHMENTS where IDATTACHMENT = 81").value(0).value(0).toString(), "g");

  Exec("ALICE", "insert into NOTETREES (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, IDEDITOR) values (1, 1, -1, -1, 2)");
  Exec("ALICE", "insert into NOTES (IDNOTE, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, IDNOTETREE) values (62, 0, -1, 2, 2, 1)");
  Exec("ALICE", "insert into NOTETABS (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, IDCREATOR, IDEDITOR, STATUS) values (63, 62, 0, -1, 2, 2, 1)");
  Exec("ALICE", "insert into ANCHOREDITVIEW (IDANCHOR, IDPARENT, NAME) values (90, 63, 'a')");
  EXPECT_EQ(Row("ALICE", "select IDANCHOR, IDEDITOR, WRITEACCESS, STATUS from ANCHORFULLVIEW"), (std::vector<qint64>{90, 2, -1, 1}));
  EXPECT_TRUE(Ids("BOB", "select IDANCHOR from ANCHOREDITVIEW").empty());
}

TEST_F(ViewRules, UserViewListsActiveUsers) {
  std::vector<QString> names;
  for (const QVariantList& r : Connect("BOB")->Query("select NAME from USERVIEW order by NAME")) names.push_back(r[0].toString());
  EXPECT_EQ(names, (std::vector<QString>{"ALICE", "BOB", "SYSDBA"}));
}
