#pragma once
// A fresh database copied from the template, opened with every right, English texts, a fixed
// clock and fixed date formats; helpers to read raw rows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "support/TestDates.h"
#include "support/TestSupport.h"

/// English names and fixed short formats for texts that show dates.
class TFormatGuard {
 public:
  TFormatGuard() : FSaved(FormatSettings) {
    FormatSettings = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    FormatSettings.ShortTimeFormat = QStringLiteral("HH:mm");
    FormatSettings.LongTimeFormat = QStringLiteral("HH:mm:ss");
  }
  ~TFormatGuard() { FormatSettings = FSaved; }

 private:
  TFormatSettings FSaved;
};

class TTasksDB : public TTempDirTest {
 protected:
  void SetUp() override {
    SetNowSource([this] { return FClock; });
    ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409));
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("t.qiro")));
    FDB = Open();
  }
  void TearDown() override {
    FOpened.clear();
    DoneLang();
    SetNowSource(nullptr);
  }
  TDB* Open() {
    FOpened.push_back(OpenTestDB(FFile));
    TDB* db = FOpened.back().get();
    db->Rights() = TUserRights{-1, -1, true, false, false, false};  // every right
    return db;
  }
  int64_t Int(const QString& sql) { return OpenTestDB(FFile)->ReadFieldAsInt64(sql); }
  QString Str(const QString& sql) { return OpenTestDB(FFile)->ReadFieldAsUTF8String(sql); }
  TDateTime Time(const QString& sql) { return OpenTestDB(FFile)->ReadFieldAsDateTime(sql); }
  void Exec(const QString& sql) { OpenTestDB(FFile)->ExecWriteSQL(1, sql, false); }

  TFormatGuard FFormat;
  TDateTime FClock = D(2025, 3, 4, 10, 30);
  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
};
