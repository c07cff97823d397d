#pragma once
// Real embedded databases for the password and view tests, each test once without and once
// with a data password.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <vector>

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "support/TestSupport.h"

/// Languages/English.lng of the source tree, loaded once (field names are language texts).
inline void LoadEnglishTexts() {
  static const bool loaded = [] {
    QString root = qEnvironmentVariable("QIRO_SOURCE_DIR");
    if (root.isEmpty()) root = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../.."));
    const int i = AddLanguageFile(QDir(root).filePath(QStringLiteral("Languages/English.lng")));
    if (i >= 0) SetLanguage(i);
    return i >= 0;
  }();
  ASSERT_TRUE(loaded) << "Languages/English.lng not found";
}

class PassDB : public TTempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LoadEnglishTexts();
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("p.qiro")));
    FDB = Open();
  }
  /// Another connection to the same file (with the same data password).
  TDB* Open() {
    FOpened.push_back(OpenTestDB(FFile));
    TDB* db = FOpened.back().get();
    if (GetParam()) db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
    db->Rights() = TUserRights{-1, -1, true, false, false, false};  // every right
    return db;
  }
  /// A connection without the item cipher: what is stored, byte for byte.
  TDB* OpenRaw() {
    FOpened.push_back(OpenTestDB(FFile));
    return FOpened.back().get();
  }
  /// Column 0 of the first row of a statement with one 64-bit parameter, as stored.
  QByteArray RawColumn(const QString& SQL, int64_t Param) {
    TDB* raw = OpenRaw();
    auto q = raw->PrepareReadSQL(SQL);
    q->Params(0).SetInt64(Param);
    q->ExecQuery();
    QByteArray b;
    if (!q->Eof() && !q->Field(0).IsNull()) b = q->Field(0).AsByteArray();
    q->Close();
    return b;
  }
  /// Runs one statement in a transaction of its own.
  void Exec(TDB& DB, const QString& SQL) { DB.ExecWriteSQL(1, SQL, false); }

  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
};

#define QIRO_PASSDB_SUITE(Suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Password, Suite, ::testing::Values(false, true),      \
                           [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; })
