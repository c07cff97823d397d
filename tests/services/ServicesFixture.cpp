/*
 * Prepares the process and each test for the service tests and gives them short ways into database
 * files. The suite needs one application object and the language texts; each test then starts with
 * the scripted frontend in place and default backup state. The static helpers open the file on a
 * connection of their own and close it before they return, so they see only what other connections
 * have committed.
 */
#include "services/ServicesFixture.h"

void TServicesTest::SetUpTestSuite() {
  static int argc = 1;
  static char name[] = "test_services";
  static char* argv[] = {name, nullptr};
  // QCoreApplication keeps references to argc and argv, so those are static like the object
  // itself.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives for the process
  ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409));
}

void TServicesTest::SetUp() {
  Scope = std::make_unique<TFrontendScope>(UI);
  BackupFailed = false;
  BackupSettings = TBackupSettings();
}

void TServicesTest::TearDown() {
  Scope.reset();
  SetNowSource(nullptr);
}

std::unique_ptr<TDatabase> TServicesTest::OpenDatabase(const QString& file, const QString& dataPassword) {
  auto db = std::make_unique<TDatabase>();
  EXPECT_TRUE(db->Open(file, AdminUserName, LocalAdminPassword, dataPassword));
  return db;
}

void TServicesTest::Exec(const QString& file, const QString& script) {
  auto db = OpenTestDB(file);
  db->ExecSQLStrings(1, script, false, false);
  db->Close();
}

int64_t TServicesTest::Value(const QString& file, const QString& sql) {
  auto db = OpenTestDB(file);
  const int64_t v = db->ReadFieldAsInt64(sql);
  db->Close();
  return v;
}

QStringList TServicesTest::Snapshot(const QString& file, const QStringList& queries, const QByteArray& password,
                                    TABSCryptoAlgorithm alg) {
  auto db = OpenTestDB(file);
  db->SetPassword(password, alg);
  QStringList rows;
  for (const QString& sql : queries) {
    TSQLRef q = db->ExecReadSQL(sql);
    while (!q->Eof()) {
      QStringList cols;
      for (int i = 0; i < q->FieldCount(); ++i) {
        TFbField& f = q->Field(i);
        if (f.IsNull())
          cols << QStringLiteral("<null>");
        else if (f.SQLType() == SQLTypeBlob)
          cols << QString::fromLatin1(f.AsBlob().toHex());
        else
          cols << QString::fromLatin1(f.AsByteArray().toHex());
      }
      // Hex holds neither '|' nor '<', so a value cannot look like a separator or a NULL: the text
      // AB followed by NULL gives 4142|<null>.
      rows << sql.left(40) + QStringLiteral(": ") + cols.join(QLatin1Char('|'));
      q->Next();
    }
    q->Close();
  }
  db->Close();
  return rows;
}
