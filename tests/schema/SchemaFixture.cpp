#include "schema/SchemaFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <iostream>

#include "sql/SqlScripts.h"

namespace {

QTemporaryDir& Folder() {
  static QTemporaryDir folder;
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

// TEMPORARY: the initial rows take the first user id from GEN_USERS_ID, which the procedures
// and triggers section of the script creates. Until that section is there, a stand-in creates
// the generator at the place where that section ends.
QByteArray WithUserGenerator(QByteArray script) {
  const QByteArray upper = script.toUpper();
  if (upper.contains("GENERATOR GEN_USERS_ID") || upper.contains("SEQUENCE GEN_USERS_ID"))
    return script;
  const qsizetype at = script.indexOf("SET TERM ; ^");
  return script.insert(at, "CREATE GENERATOR GEN_USERS_ID^\nCOMMIT^\n");
}

QString CreateTemplate() {
  const QString fileName = Folder().filePath("template.fdb");
  QElapsedTimer timer;
  timer.start();
  TTestConnection::CreateDatabase(fileName);
  {
    TTestConnection db(fileName, "SYSDBA");
    db.RunScript(WithUserGenerator(NewDBScript()));
  }
  std::cout << "[ schema   ] creating a database with the new-database script took "
            << timer.elapsed() << " ms" << std::endl;
  TTestConnection db(fileName, "SYSDBA");
  GrantAllToPublic(db);
  db.Execute(
      "insert into USERS (IDUSER, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, FULLACCESS, "
      "USERACTIVE) values (2, 'ALICE', 2, 2, 2, 0, 1)");
  db.Execute(
      "insert into USERS (IDUSER, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, FULLACCESS, "
      "USERACTIVE) values (3, 'BOB', 4, 4, 4, 0, 1)");
  db.Execute(
      "insert into USERS (IDUSER, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, FULLACCESS, "
      "USERACTIVE) values (4, 'CAROL', 8, 8, 8, 1, 0)");
  return fileName;
}

}  // namespace

const QString& TemplateDatabase() {
  static const QString fileName = CreateTemplate();
  return fileName;
}

void SchemaTest::SetUp() {
  static int counter = 0;
  FileName = Folder().filePath(QString("test%1.fdb").arg(++counter));
  ASSERT_TRUE(QFile::copy(TemplateDatabase(), FileName));
}

std::unique_ptr<TTestConnection> SchemaTest::Connect(const QString& user) {
  return std::make_unique<TTestConnection>(FileName, user);
}
