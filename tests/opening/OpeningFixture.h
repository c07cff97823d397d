#pragma once
// Opening tests: real embedded databases in a temporary folder, the scripted frontend in place
// of the dialogs, and the English language texts.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "platform/ui/ScriptedFrontend.h"
#include "support/TestSupport.h"

/// The scripted frontend, also recording the candidate that each password prompt showed.
class TOpeningFrontend : public TScriptedFrontend {
 public:
  QStringList Candidates;
  bool InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) override {
    Candidates << answer.Password;
    return TScriptedFrontend::InputPassword(request, answer);
  }
  /// The texts of the message boxes shown, in order.
  QStringList Boxes() const {
    QStringList texts;
    for (const TFrontendCall& c : Calls())
      if (c.Kind == TFrontendCall::MessageBox) texts << c.Text;
    return texts;
  }
};

class TOpeningTest : public TTempDirTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409)); }
  void SetUp() override {
    ::DataPassword.clear();
    ::LoginName.clear();
    ::LoginPassword.clear();
    BackupFailed = false;
  }

  /// A copy of the template database (schema of a new database, user SYSDBA = 1).
  QString Template(const QString& name = QStringLiteral("db.qiro")) { return CopyTemplateDatabase(TempPath(name)); }
  /// Runs statements on a file as SYSDBA, outside any TDatabase under test.
  static void Exec(const QString& file, const QString& script) {
    auto db = OpenTestDB(file);
    db->ExecSQLStrings(1, script, false, false);
    db->Close();
  }
  static int64_t Value(const QString& file, const QString& sql) {
    auto db = OpenTestDB(file);
    const int64_t v = db->ReadFieldAsInt64(sql);
    db->Close();
    return v;
  }
  static QString Text(const QString& file, const QString& sql) {
    auto db = OpenTestDB(file);
    const QString v = db->ReadFieldAsString(sql);
    db->Close();
    return v;
  }
  static QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  /// Adds an active user with its rights and lets every user reach what an open touches.
  static void AddUser(const QString& file, const QString& name, int64_t mask, int64_t writeMask, int fullAccess,
                      int editCategory, int editContField, int editNoteIcon, int active = 1);

  TOpeningFrontend UI;
  TFrontendScope Scope{UI};
};
