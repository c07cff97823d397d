// Replays the seed corpus and the inputs that once found a fault through every fuzz target, so
// that the ordinary test run keeps them fixed without a fuzzer.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <stdexcept>
#include <string>

#include "FuzzTarget.h"

namespace {
// A broken property inside a replayed input ends that input only.
struct TFuzzFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

QString SourceDir() { return QString::fromLocal8Bit(qgetenv("QIRO_SOURCE_DIR")); }

class FuzzReplay : public ::testing::TestWithParam<const char*> {};
}  // namespace

[[noreturn]] void FuzzFail(const char* File, int Line, const char* What) {
  throw TFuzzFailure(std::string(File) + ":" + std::to_string(Line) + ": " + What);
}

// Each file of the target's corpus and regression folders runs through the target without a
// crash, a sanitizer report or a broken property; the corpus must not be empty.
TEST_P(FuzzReplay, CorpusAndRegressions) {
  FuzzInit();
  const QString name = QString::fromLatin1(GetParam());
  ASSERT_FALSE(SourceDir().isEmpty()) << "QIRO_SOURCE_DIR is not set";
  const TFuzzTarget* target = nullptr;
  for (const TFuzzTarget& t : FuzzTargets())
    if (name == QLatin1String(t.Name)) target = &t;
  ASSERT_NE(target, nullptr);
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    QDir dir(SourceDir() + QStringLiteral("/tests/fuzz/%1/%2").arg(QLatin1String(kind), name));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(file));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
      const QByteArray data = f.readAll();
      try {
        FuzzRunOne(*target, reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
      } catch (const TFuzzFailure& e) {
        ADD_FAILURE() << kind << "/" << name.toStdString() << "/" << file.toStdString() << ": " << e.what();
      }
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no seed inputs for " << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn([] {
                           std::vector<const char*> names;
                           for (const TFuzzTarget& t : FuzzTargets()) names.push_back(t.Name);
                           std::sort(names.begin(), names.end(), [](const char* a, const char* b) {
                             return std::string(a) < std::string(b);
                           });
                           return names;
                         }()),
                         [](const auto& info) { return std::string(info.param); });
