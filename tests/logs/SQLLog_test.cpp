// The database layer's SQL log: written only while DebugMode is on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "LogsTestEnv.h"
#include "database/Data.h"
#include "database/SQLLog.h"
#include "foundation/Params.h"
#include "support/TestSupport.h"

namespace {

class SQLLogTest : public TLogsTest {
 protected:
  void TearDown() override {
    CloseSQLLog();
    DebugMode = false;
    TLogsTest::TearDown();
  }
};

// The log is made by the first line written under DebugMode; once closed (at process end) no
// further line makes a new one. Kept first: only the process's first such line opens the log.
TEST_F(SQLLogTest, FirstLineUnderDebugModeOpensTheLog) {
  const QString file = FDir.path() + "/f.fdb";
  CreateEmptyDatabase(file);
  auto db = OpenTestDB(file);
  DebugMode = true;
  EXPECT_EQ(db->ReadFieldAsInteger("select 3 from rdb$database"), 3);
  EXPECT_EQ(SQLLogFileName(), LogsFolder + "SQL_2025_06_15_12_34_56.log");
  CloseSQLLog();
  TDB::LogAdd("after closing");
  EXPECT_EQ(Files(), QStringList{"SQL_2025_06_15_12_34_56.zip"});
  const QByteArray text = ReadZippedFile(LogsFolder + "SQL_2025_06_15_12_34_56.zip");
  EXPECT_TRUE(text.contains("\r\n12:34:56.789  Prep select 3 from rdb$database\r\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("after closing"));
}

TEST_F(SQLLogTest, StatementsGoToTheSQLLogOnlyUnderDebugMode) {
  const QString file = FDir.path() + "/a.fdb";
  CreateEmptyDatabase(file);
  auto db = OpenTestDB(file);

  DebugMode = false;
  EXPECT_FALSE(InstallSQLLog());
  db->ReadFieldAsInteger("select 1 from rdb$database");
  EXPECT_TRUE(Files().isEmpty());

  DebugMode = true;
  ASSERT_TRUE(InstallSQLLog());
  ASSERT_TRUE(InstallSQLLog());  // a second call keeps the same log
  EXPECT_EQ(SQLLogFileName(), LogsFolder + "SQL_2025_06_15_12_34_56.log");
  EXPECT_EQ(db->ReadFieldAsInteger("select 2 from rdb$database"), 2);
  uint32_t worker = 0;
  std::thread([&] {
    worker = static_cast<uint32_t>(::gettid());
    TDB::LogAdd("from a worker");
  }).join();
  CloseSQLLog();
  EXPECT_EQ(SQLLogFileName(), "");
  TDB::LogAdd("after closing");  // goes nowhere

  EXPECT_EQ(Files(), QStringList{"SQL_2025_06_15_12_34_56.zip"});
  const QByteArray text = ReadZippedFile(LogsFolder + "SQL_2025_06_15_12_34_56.zip");
  EXPECT_TRUE(text.startsWith("QIRO Synchronizer 12.0  ")) << text.toStdString();
  EXPECT_TRUE(text.contains("\r\n12:34:56.789  Prep select 2 from rdb$database\r\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\r\n12:34:56.789  " + QByteArray::number(worker) + "  from a worker\r\n"));
  EXPECT_FALSE(text.contains("select 1"));
  EXPECT_FALSE(text.contains("after closing"));
}

}  // namespace
