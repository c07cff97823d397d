// Users: the per-user grants, revoking them, and deleting a user with his rows and mask bit.
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include "database/Services.h"
#include "database/Users.h"
#include "services/ServicesFixture.h"

class UsersTest : public TServicesTest {
 protected:
  // The objects the engine records as granted to a user, as "PRIVILEGE OBJECT" lines.
  static QSet<QString> Privileges(const QString& file, const QString& user) {
    auto db = OpenTestDB(file);
    TSQLRef q = db->PrepareReadSQL(
        "select distinct trim(RDB$PRIVILEGE),trim(RDB$RELATION_NAME) from RDB$USER_PRIVILEGES where RDB$USER=:P0");
    q->Params(0).SetString(user);
    q->ExecQuery();
    QSet<QString> set;
    for (; !q->Eof(); q->Next()) set.insert(q->Field(0).AsString() + ' ' + q->Field(1).AsString());
    q->Close();
    db->Close();
    return set;
  }
  // Whether a user of that name may run the statement (the embedded engine checks the rights
  // of the name it is given).
  static bool Can(const QString& file, const QString& user, const QString& sql) {
    auto db = OpenTestDB(file, user);
    bool ok = true;
    try {
      db->ExecSQLStrings(1, sql, false, false);
    } catch (const EDatabaseError&) {
      ok = false;
    }
    db->Close();
    return ok;
  }
};

// The script names each object of the schema once, in the documented order; every line is a
// valid privilege on an object that exists.
TEST_F(UsersTest, GrantScriptCoversExistingObjects) {
  const QStringList& script = GrantScript();
  // DBPARAMS is among the SELECT lines: users only read it.
  ASSERT_EQ(script.size(), 67 + 23 + 13);
  EXPECT_EQ(script.filter(QRegularExpression("^ALL ON ")).size(), 67);
  EXPECT_EQ(script.filter(QRegularExpression("^SELECT ON ")).size(), 23);
  EXPECT_TRUE(script.contains("SELECT ON DBPARAMS"));
  EXPECT_EQ(script.mid(90).filter(QRegularExpression("^EXECUTE ON PROCEDURE ")).size(), 13);
  QStringList objects;
  for (const QString& line : script.mid(0, 90)) objects << line.section(' ', 2);
  QStringList sorted = objects;
  sorted.sort();
  EXPECT_EQ(objects, sorted);

  const QString file = Template();
  auto db = OpenTestDB(file);
  for (const QString& line : script) {
    const QString object = line.section(' ', -1);
    const int n = db->ReadFieldAsInteger(
        QStringLiteral("select (select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='%1')+"
                       "(select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME='%1') from RDB$DATABASE")
            .arg(object));
    EXPECT_EQ(n, 1) << object.toStdString();
  }
  db->Close();
}

// A granted user may read and write his views but not the shared definitions unless his edit
// flags say so; a revoke takes all of it back.
TEST_F(UsersTest, GrantAndRevokeDecideWhatTheUserMay) {
  const QString file = Template();
  const QString insertCategory = "insert into Categories (idCategory,Name) values(500,'x');";
  const QString readNotes = "select count(*) from NoteEditView;";
  EXPECT_FALSE(Can(file, "BOB", readNotes));
  // A user of the database (a login without a USERS row writes no shared row, granted or not).
  Exec(file, "insert into Users (Name, UserMask, ReadAccessMask, WriteAccessMask, UserActive) values "
             "('BOB', 2, 2, 2, 1);");

  auto db = OpenDatabase(file);
  db->Grant("BOB", false, false, false, false);
  EXPECT_FALSE(db->InTransaction(1));
  EXPECT_TRUE(Can(file, "BOB", readNotes));
  EXPECT_TRUE(Can(file, "BOB", "select count(*) from Categories;"));
  EXPECT_FALSE(Can(file, "BOB", insertCategory));
  EXPECT_FALSE(Can(file, "BOB", "insert into NoteIcons (idNoteIcon) values(900);"));

  db->Grant("BOB", true, false, true, false);
  EXPECT_TRUE(Can(file, "BOB", insertCategory));
  EXPECT_TRUE(Can(file, "BOB", "insert into NoteIcons (idNoteIcon) values(900);"));

  db->StartTransaction(1);
  db->Revoke("BOB");
  db->CommitTransaction(1);
  EXPECT_TRUE(Privileges(file, "BOB").isEmpty());
  EXPECT_FALSE(Can(file, "BOB", readNotes));
}

// On an older schema without some of the objects the user still gets all the others; a name
// with a double quote stays one quoted name.
TEST_F(UsersTest, GrantSkipsMissingObjectsAndQuotesTheName) {
  const QString file = Template();
  Exec(file, "drop view TrashView;");
  auto db = OpenDatabase(file);
  db->Grant("EVE\" TO PUBLIC --", false, true, false, false);
  db->Close();
  const QSet<QString> got = Privileges(file, "EVE\" TO PUBLIC --");
  EXPECT_TRUE(got.contains("S NOTEEDITVIEW"));
  EXPECT_TRUE(got.contains("I CONTACTFIELDS"));
  EXPECT_FALSE(got.contains("S TRASHVIEW"));
  EXPECT_TRUE(got.contains("X EDITCHECK"));
  EXPECT_TRUE(Privileges(file, "PUBLIC").contains("S USERS")) << "the schema's own public grants only";
  EXPECT_FALSE(Privileges(file, "PUBLIC").contains("S NOTEEDITVIEW"));
}

// Deleting user 2: his own rows go, the items he edited last pass to the administrator, and his
// bit leaves the masks where it was set; other bits, masks open to all and, with mask 0, every
// mask stay as they were.
TEST_F(UsersTest, DeleteUserRemovesRowsAndClearsHisBit) {
  struct Case {
    int64_t Mask;
    int64_t Read1, Read2;  // ReadAccess of note 1 (had bit 2 and bit 4) and note 2 (bit 4 only)
  };
  for (const Case& c : {Case{2, 4, 4}, Case{0, 6, 4}}) {
    const QString file = Template(QStringLiteral("del%1.qiro").arg(c.Mask));
    Exec(file,
         "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values(2,'BOB',2,2,2,1);"
         "insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess,idEditor,Name) values(1,1,-1,-1,1,'t');"
         "insert into Notes (idNote,ReadAccess,WriteAccess,idCreator,idEditor,idNoteTree,Title) values(1,6,-1,1,1,1,'a');"
         "insert into Notes (idNote,ReadAccess,WriteAccess,idCreator,idEditor,idNoteTree,Title) values(2,4,4,1,1,1,'b');"
         "alter trigger NOTES_BU0 inactive; commit;"
         "update Notes set idEditor=2 where idNote=1;"
         "alter trigger NOTES_BU0 active; commit;"
         "insert into Params2 (idParent,Name,Text) values(0,'X','1');"
         "insert into ViewParams (idView,idParent,SortFields) values(1,0,'s');"
         "insert into Templates (idTemplate,Name) values(7,'t');"
         "update Params2 set idUser=2; update ViewParams set idUser=2; update Templates set idUser=2;");
    auto db = OpenDatabase(file);
    db->StartTransaction(1);
    db->DeleteUser(2, c.Mask);
    db->CommitTransaction(1);
    db->Close();
    EXPECT_EQ(Value(file, "select count(*) from Users where idUser=2"), 0);
    EXPECT_EQ(Value(file, "select count(*) from ViewParams where idUser=2") +
                  Value(file, "select count(*) from Templates where idUser=2"),
              0);
    EXPECT_EQ(Value(file, "select count(*) from Params2 where idUser=2"), 1)
        << "named parameters are not among the user's rows";
    EXPECT_EQ(Value(file, "select idEditor from Notes where idNote=1"), 1);
    EXPECT_EQ(Value(file, "select ReadAccess from Notes where idNote=1"), c.Read1);
    EXPECT_EQ(Value(file, "select ReadAccess from Notes where idNote=2"), c.Read2);
    EXPECT_EQ(Value(file, "select WriteAccess from Notes where idNote=1"), -1);
    EXPECT_EQ(Value(file, "select WriteAccess from Notes where idNote=2"), 4);
  }
}

// DeleteUser works in the caller's transaction and refuses to run without one.
TEST_F(UsersTest, DeleteUserNeedsTheCallersTransaction) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  EXPECT_THROW(db->DeleteUser(2, 0), EQIROError);
  db->StartTransaction(1);
  db->DeleteUser(2, 0);
  db->RollbackTransaction(1);
}

// On a server: a user made through the security service, granted on a database of the server,
// reads his views with his own login and may not edit categories; revoked, he may not read.
TEST_F(UsersTest, ServerUserGrantedAndRevoked) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString user = QStringLiteral("QIRO_T%1_%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QRandomGenerator::global()->bounded(1000000));
  AddServerUser(s.Host, s.User, s.Password, user, s.LoginPassword);
  struct TDropUser {
    TTestServer S;
    QString User;
    ~TDropUser() {
      try {
        DeleteServerUser(S.Host, S.User, S.Password, User);
      } catch (...) {
      }
    }
  } drop{s, user};
  EXPECT_TRUE(GetServerUsers(s.Host, s.User, s.Password).contains(user));

  const QString conn = TestServerDatabase("grants.qiro");
  CopyTemplateDatabase(ExtractDBFileName(conn));
  {
    TDatabase admin;
    ASSERT_TRUE(admin.Open(conn, s.User, s.Password, QString()));
    admin.ExecWriteSQL(1,
                       QStringLiteral("insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,"
                                      "EditCategory,EditContField,EditNoteIcon,UserActive) values('%1',2,2,2,0,0,0,0,1)")
                           .arg(user),
                       false);
    admin.Grant(user, false, false, false, false);
    admin.Close();
  }
  auto can = [&](const QString& sql) {
    TDB db;
    db.DBParams() << "user_name=" + user << "password=" + s.LoginPassword;
    db.Open(conn);
    bool ok = true;
    try {
      db.ExecSQLStrings(1, sql, false, false);
    } catch (const EDatabaseError&) {
      ok = false;
    }
    db.Close();
    return ok;
  };
  EXPECT_TRUE(can("select count(*) from NoteEditView;"));
  EXPECT_FALSE(can("insert into Categories (idCategory,Name) values(500,'x');"));
  {
    TDatabase admin;
    ASSERT_TRUE(admin.Open(conn, s.User, s.Password, QString()));
    admin.StartTransaction(1);
    admin.Revoke(user);
    admin.CommitTransaction(1);
    admin.Close();
  }
  EXPECT_FALSE(can("select count(*) from NoteEditView;"));
  DeleteServerUser(s.Host, s.User, s.Password, user);
  EXPECT_FALSE(GetServerUsers(s.Host, s.User, s.Password).contains(user));
  RemoveDatabase(conn, s.User, s.Password);
}
