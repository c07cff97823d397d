#pragma once
// Mail configuration tests: real embedded databases copied from the template, each test once
// without and once with a data password, the English language texts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FolderSideStubs.h"
#include "database/Data.h"
#include "foundation/LangStr.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

class MailConfig : public TTempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409)); }
  void SetUp() override {
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("m.qiro")));
    FDB = Open();
    StubFolderSenders.clear();
  }
  void TearDown() override { SetNowSource({}); }

  /// Another connection to the same file, with the same data password.
  TDB* Open() {
    FOpened.push_back(OpenTestDB(FFile));
    TDB* db = FOpened.back().get();
    if (GetParam()) db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
    return db;
  }
  bool Encrypted() const { return GetParam(); }

  /// Column 0 of the first row as stored, bypassing the item cipher.
  QByteArray RawColumn(const QString& sql) {
    auto raw = OpenTestDB(FFile);
    auto q = raw->ExecReadSQL(sql);
    QByteArray b = q->Eof() || q->Field(0).IsNull() ? QByteArray() : q->Field(0).AsByteArray();
    q->Close();
    return b;
  }
  int64_t RawInt(const QString& sql) {
    auto raw = OpenTestDB(FFile);
    return raw->ReadFieldAsInt64(sql);
  }
  /// Runs a statement as SYSDBA on its own connection (no cipher).
  void Exec(const QString& sql) {
    auto raw = OpenTestDB(FFile);
    raw->ExecWriteSQL(1, sql, false);
  }
  /// Freezes Now() at a fixed time and returns it.
  static TDateTime FreezeNow(TDateTime t = EncodeDateTime(2024, 3, 4, 5, 6, 7, 89)) {
    SetNowSource([t] { return t; });
    return t;
  }

  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
};
