#pragma once
// A fresh database copied from the template, opened with every right (optionally with a data
// password), English texts, a fixed clock and a fixed date format.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "support/TestSupport.h"

class TContactsDB : public TTempDirTest {
 protected:
  void SetUp() override {
    FSavedFormat = FormatSettings;
    FSavedNoYear = DateFormatNoYear;
    FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    FormatSettings.DateSeparator = u'.';
    FormatSettings.LongTimeFormat = QStringLiteral("HH:mm:ss");
    DateFormatNoYear = QStringLiteral("dd.MM");
    SetNowSource([] { return EncodeDateTime(2025, 6, 15, 12, 0); });
    ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409));
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("c.qiro")));
    FDB = Open();
  }
  void TearDown() override {
    FOpened.clear();
    DoneLang();
    SetNowSource(nullptr);
    FormatSettings = FSavedFormat;
    DateFormatNoYear = FSavedNoYear;
  }
  virtual bool WithPassword() const { return false; }
  TDB* Open() {
    FOpened.push_back(OpenTestDB(FFile));
    TDB* db = FOpened.back().get();
    if (WithPassword()) db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
    db->Rights() = TUserRights{-1, -1, true, false, false, false};  // every right
    return db;
  }
  /// Column 0 of the first row, as stored (no cipher).
  QByteArray Raw(const QString& sql) {
    auto raw = OpenTestDB(FFile);
    auto q = raw->ExecReadSQL(sql);
    QByteArray b = q->Eof() || q->Field(0).IsNull() ? QByteArray() : q->Field(0).AsByteArray();
    q->Close();
    return b;
  }
  int Count(const QString& sql) { return OpenTestDB(FFile)->ReadFieldAsInteger(sql); }

  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
  TFormatSettings FSavedFormat;
  QString FSavedNoYear;
};
