// A new database: schema, note icons, database id, and what the first opens add.
#include "opening/OpeningFixture.h"

#include <QFileInfo>

class CreateTest : public TOpeningTest {};

// The new database carries the current version, the 73 built-in note icons and a database id;
// opening it adds the per-user defaults, and the program version to DBVersions only once.
TEST_F(CreateTest, NewDatabaseAndItsFirstOpens) {
  const QString file = TempPath(QStringLiteral("it's new.qiro"));  // a quote in the path
  {
    TDatabase db;
    db.CreateDatabase(file);
    EXPECT_FALSE(db.Connected());
    EXPECT_GT(db.idDB(), 0) << "the id drawn for the new database is kept";
  }
  EXPECT_EQ(Value(file, "select DBVersion from DBParams"), 192);
  EXPECT_EQ(Value(file, "select DBSubVersion from DBParams"), 0);
  EXPECT_EQ(Value(file, "select count(*) from DBParams"), 1);
  EXPECT_GT(Value(file, "select ID from DBParams"), 0);
  EXPECT_EQ(Value(file, "select count(*) from NoteIcons"), 73);
  EXPECT_EQ(Value(file, "select min(idNoteIcon) from NoteIcons"), 0);
  EXPECT_EQ(Value(file, "select max(idNoteIcon) from NoteIcons"), 72);
  EXPECT_EQ(Value(file, "select count(*) from NoteIcons where LastChanged<>'1.1.1'"), 0);
  EXPECT_EQ(Value(file, "select idUser from Users where Name='SYSDBA'"), 1);
  EXPECT_EQ(Value(file, "select UserActive from Users where Name='SYSDBA'"), 1);
  EXPECT_GT(Value(file, "select count(*) from Fields"), 0);
  EXPECT_EQ(Value(file, "select count(*) from FieldEditView where idTable=1 and idParent=1"), 0);

  for (int i = 0; i < 2; ++i) {
    TDatabase db;
    ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
    EXPECT_EQ(db.UserID(), 1);
    db.Close();
  }
  EXPECT_TRUE(Text(file, "select DBVersions from DBParams").split(", ").count(ProgramVersion) == 1)
      << Text(file, "select DBVersions from DBParams").toStdString();
  EXPECT_EQ(Value(file, "select count(*) from ParamView"), 1);
  EXPECT_GT(Value(file, "select count(*) from FieldEditView where idTable=1 and idParent=1"), 0);
  EXPECT_EQ(Value(file, "select Visible from FieldEditView where idField=6 and idTable=1 and idParent=1"), 1);
  EXPECT_FALSE(UI.AnyUnanswered());
  EXPECT_TRUE(UI.Calls().empty());
}

// Creating over an existing file fails and leaves that file as it was.
TEST_F(CreateTest, ExistingFileIsNotTouched) {
  const QString file = Template();
  const QByteArray before = Bytes(file);
  TDatabase db;
  EXPECT_THROW(db.CreateDatabase(file), EDatabaseError);
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(Bytes(file), before);
}

// DBVersions keeps the versions that opened the database, in order, and gains ours once.
TEST_F(CreateTest, VersionListKeepsEarlierVersions) {
  const QString file = Template();
  Exec(file, "update DBParams set DBVersions='11.5,  11.9'");
  for (int i = 0; i < 2; ++i) {
    TDatabase db;
    ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString()));
  }
  EXPECT_EQ(Text(file, "select DBVersions from DBParams"), "11.5, 11.9, " + ProgramVersion);
}
