/*
 * Swaps the process-wide logs folder, formats and clock before a test and puts them back after it,
 * so tests sharing a process must run one at a time. The helpers then inspect the folder by name
 * or unpack an archive in it. One QApplication spans all the tests.
 */
#include "LogsTestEnv.h"

#include <zip.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "foundation/Params.h"
#include "platform/DateTime.h"

void TLogsTest::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  FSavedLogsFolder = LogsFolder;
  FSavedFormat = FormatSettings;
  LogsFolder = FDir.path() + QStringLiteral("/Logs/");
  FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
  FormatSettings.LongTimeFormat = QStringLiteral("HH:mm:ss");
  SetNowSource([] { return EncodeDateTime(2025, 6, 15, 12, 34, 56, 789); });
}

void TLogsTest::TearDown() {
  SetNowSource(nullptr);
  LogsFolder = FSavedLogsFolder;
  FormatSettings = FSavedFormat;
}

// Hidden entries are not listed, so a dot-named lock file in the logs folder does not disturb
// exact comparisons.
QStringList TLogsTest::Files() const {
  return QDir(LogsFolder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

void TLogsTest::Touch(const QString& name) const {
  QDir().mkpath(LogsFolder);
  QFile f(LogsFolder + name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
}

QByteArray ReadZippedFile(const QString& zipName, QString* entryName) {
  int err = 0;
  zip_t* archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &err);
  if (!archive) return QByteArray();
  QByteArray data;
  zip_stat_t st;
  // An archive with two entries reads as empty, just like one that cannot be opened.
  if (zip_get_num_entries(archive, 0) == 1 && zip_stat_index(archive, 0, 0, &st) == 0) {
    if (entryName) *entryName = QString::fromUtf8(st.name);
    if (zip_file_t* f = zip_fopen_index(archive, 0, 0)) {
      data.resize(static_cast<qsizetype>(st.size));
      // A short read drops everything, so a caller never compares partial text.
      if (zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size)) data.clear();
      zip_fclose(f);
    }
  }
  zip_close(archive);
  return data;
}

namespace {
// The trail's window-side tests need an application object; the offscreen platform serves.
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must outlive this function.
    static int argc = 1;
    static char name[] = "test_logs";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete FApp;
    FApp = nullptr;
  }
  QApplication* FApp = nullptr;
};

// Registers during static initialization, before the tests run; googletest owns and deletes the
// object.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace
