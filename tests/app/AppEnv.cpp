// The program's windows run offscreen under the program's own application class, with
// DejaVu Sans 8 pt and the program's language files.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <gtest/gtest.h>

#include "app/ExceptDlg.h"

namespace {

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    app = new TQIROApplication(argc, argv);
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_GE(id, 0) << "DejaVu Sans is needed (fonts-dejavu-core)";
    QFont font("DejaVu Sans");
    font.setPointSize(8);
    QApplication::setFont(font);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
  }

 private:
  QApplication* app = nullptr;
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
