/*
 * Runs one input against a target from fixed random seeds and a fixed clock, and lends targets one
 * database, opened on first use and kept between inputs.
 */
#include <QTemporaryDir>
#include <memory>

#include "FuzzTarget.h"
#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "foundation/Random.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

// Built on the first call, so it is ready even during static initialisation.
std::vector<TFuzzTarget>& FuzzTargets() {
  static std::vector<TFuzzTarget> targets;
  return targets;
}

void FuzzInit() { InitLangFrom(ProgramFolder(), 0x0409); }

void FuzzRunOne(const TFuzzTarget& Target, const uint8_t* Data, size_t Size) {
  SetRandom64State(0x5eed);
  SysRandSeed = 0x5eed;
  // Readers stamp new things with the time, and a date is read against today.
  SetNowSource([] { return TDateTime(45000.5); });
  // The destructor restores the clock even when the target throws.
  struct TRealNow {
    ~TRealNow() { SetNowSource(nullptr); }
  } realNowAfter;
  Target.Run(Data, Size);
}

TDB* FuzzDatabase() {
  // Statics die in reverse order: the database goes before the folder holding its file.
  static std::unique_ptr<QTemporaryDir> dir;
  static std::unique_ptr<TDB> db;
  if (!db) {
    dir = std::make_unique<QTemporaryDir>();
    db = OpenTestDB(CopyTemplateDatabase(dir->filePath(QStringLiteral("fuzz.qiro"))));
    db->Rights() = TUserRights{-1, -1, true, false, false, false};  // every right
  }
  return db.get();
}
