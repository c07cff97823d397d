#pragma once
// Fixture of the configuration-record tests: a real database from the template, opened once
// plainly or with a data password, the program's English language texts, and a fixed clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "support/TestSupport.h"

/// Loads Languages/English.lng of the source tree once (the texts the records name by id).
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

/// Every right (the administrator's).
inline TUserRights AllRights() { return TUserRights{-1, -1, true, false, false, false}; }

class ConfigDB : public TTempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LoadEnglishTexts();
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("c.qiro")));
    FDB = Open();
    SetNowSource([this] { return FClock; });
  }
  void TearDown() override { SetNowSource({}); }
  /// Another connection to the same file (as SYSDBA unless a user is named).
  TDB* Open(const QString& User = QStringLiteral("SYSDBA")) {
    FOpened.push_back(OpenTestDB(FFile, User));
    TDB* db = FOpened.back().get();
    if (GetParam()) db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
    db->Rights() = AllRights();
    return db;
  }
  /// Runs a statement in its own transaction on a fresh plain connection (raw rows).
  void Exec(const QString& SQL) {
    auto db = OpenTestDB(FFile);
    db->ExecWriteSQL(1, SQL, false);
  }
  /// Column 0 of the first row as a fresh plain connection reads it.
  int64_t RawInt(const QString& SQL) {
    auto db = OpenTestDB(FFile);
    return db->ReadFieldAsInt64(SQL);
  }

  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
  TDateTime FClock = EncodeDateTime(2025, 3, 4, 5, 6, 7, 0);
};

inline TDateTime Ms(int y, int mo, int d, int h, int mi, int s, int ms) { return EncodeDateTime(y, mo, d, h, mi, s, ms); }

#define QIRO_CONFIG_SUITE(Suite)                                                                 \
  INSTANTIATE_TEST_SUITE_P(Password, Suite, ::testing::Values(false, true),                      \
                           [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; })
