/*
 * Builds one database from the new-database script when a test first needs it, opens its objects
 * to PUBLIC, adds three users and then gives each test a file copy. Function-local statics hold
 * the folder and the template's path, so the slow script runs once per process and a test can
 * change its copy without affecting the others.
 */
#include "schema/SchemaFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <iostream>

#include "sql/SqlScripts.h"
#include "support/TestSupport.h"

namespace {

// The static object deletes the directory with its databases when it is destroyed at program exit.
QTemporaryDir& Folder() {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qiro-schema-XXXXXX"));
  return folder;
}

// The schema's grants cover the triggers only; the program grants each user its rights when
// it adds the user. Here every user may use every table, view and procedure.
void GrantAllToPublic(TTestConnection& db) {
  for (const QVariantList& row :
       db.Query("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0"))
    db.Execute("GRANT ALL ON " + row[0].toByteArray() + " TO PUBLIC");
  for (const QVariantList& row : db.Query(
           "select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where RDB$SYSTEM_FLAG = 0"))
    db.Execute("GRANT EXECUTE ON PROCEDURE " + row[0].toByteArray() + " TO PUBLIC");
}

QString CreateTemplate() {
  const QString fileName = Folder().filePath("template.fdb");
  QElapsedTimer timer;
  timer.start();
  CreateEmptyDatabase(fileName);
  {
    TDB db;
    OpenAs(db, fileName);
    db.ExecSQLStrings(1, QString::fromLatin1(NewDBScript()), false, false);
    db.Close();
  }
  std::cout << "[ schema   ] creating a database with the new-database script took "
            << timer.elapsed() << " ms" << std::endl;
  TTestConnection db(fileName, "SYSDBA");
  GrantAllToPublic(db);
  // %3 occurs three times, so one value fills all three masks: BOB gets 4 in each. CAROL alone has
  // FULLACCESS 1, and her USERACTIVE is 0.
  const char* user =
      "insert into USERS (IDUSER, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, FULLACCESS, "
      "USERACTIVE) values (%1, '%2', %3, %3, %3, %4, %5)";
  db.Execute(QString(user).arg(2).arg("ALICE").arg(2).arg(0).arg(1).toUtf8());
  db.Execute(QString(user).arg(3).arg("BOB").arg(4).arg(0).arg(1).toUtf8());
  db.Execute(QString(user).arg(4).arg("CAROL").arg(8).arg(1).arg(0).toUtf8());
  return fileName;
}

}  // namespace

const QString& TemplateDatabase() {
  static const QString fileName = CreateTemplate();
  return fileName;
}

void SchemaTest::SetUp() {
  // QFile::copy does not overwrite, so the counter keeps names distinct: test1.fdb, test2.fdb.
  static int counter = 0;
  FileName = Folder().filePath(QString("test%1.fdb").arg(++counter));
  ASSERT_TRUE(QFile::copy(TemplateDatabase(), FileName));
}

std::unique_ptr<TTestConnection> SchemaTest::Connect(const QString& user) {
  return std::make_unique<TTestConnection>(FileName, user);
}
