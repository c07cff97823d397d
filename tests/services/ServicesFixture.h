#pragma once
// Tests of the whole-database services: real embedded databases in a temporary folder, the
// scripted frontend in place of the windows, the English language texts, and a Qt application
// object so that queued calls (engine events) reach the test's thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <memory>

#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "platform/ui/ScriptedFrontend.h"
#include "support/TestSupport.h"

class TServicesTest : public TTempDirTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  /// A copy of the template database (schema of a new database, user SYSDBA = 1).
  QString Template(const QString& name = QStringLiteral("db.qiro")) { return CopyTemplateDatabase(TempPath(name)); }
  /// A TDatabase opened on file as the local administrator with the data password.
  std::unique_ptr<TDatabase> OpenDatabase(const QString& file, const QString& dataPassword = QString());
  /// Runs a script on a file as SYSDBA, outside any TDatabase under test.
  static void Exec(const QString& file, const QString& script);
  static int64_t Value(const QString& file, const QString& sql);
  /// Every row and column of each query, read through a cipher of Password (none when empty):
  /// text columns as their bytes, blobs as their contents, numbers as text; NULL as "<null>".
  static QStringList Snapshot(const QString& file, const QStringList& queries, const QByteArray& password = {},
                              TABSCryptoAlgorithm alg = craRijndael_128);

  TScriptedFrontend UI;
  std::unique_ptr<TFrontendScope> Scope;
};
