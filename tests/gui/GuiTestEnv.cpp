/*
 * Prepares the process for all widget tests: one QApplication, the test font and two small
 * language files in a temporary folder, of which "Testing" becomes the current language. Google
 * Test calls SetUp before the first test and TearDown after the last.
 */
#include "GuiTestEnv.h"

#include "foundation/LangStr.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

int g_testLanguage = -1;

// "|" separates the entries of a list, and a hint has the number of its text plus 10000: 502 fills
// a combo box and 10502 is its hint.
const char kTexts[] =
    "[Info]\nLanguageName=Testing\nLanguageID=0409\n[Texts]\n"
    "10=OK\n11=Cancel\n25=Yes\n26=No\n80=Error\n82=Question\n88=Remember for\n"
    "89=10 minutes|10 hours|1 day\n90=Password\n91=&Password:\n94=Remember password\n97=&Login:\n"
    "8912=Do not show again\n"
    "500=&Name\n501=&&Both\n502=One|Two|Three\n10502=Pick one\n503=Press\n10503=Press it\n"
    "504=Form title\n10504=Form hint\n505=Search\n506=File\n507=Open\n";

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    QApplication::setApplicationDisplayName("QIRO Test");
    ASSERT_TRUE(UseTestFont()) << "DejaVu Sans is needed (fonts-dejavu-core)";

    QString file = dir.filePath("Testing.lng");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kTexts);
    // Closing writes out the buffered text before AddLanguageFile is given the file.
    f.close();
    QFile g(dir.filePath("Another.lng"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("[Info]\nLanguageName=another\nLanguageID=07\n[Texts]\n10=Gut\n");
    g.close();
    g_testLanguage = AddLanguageFile(file);
    AddLanguageFile(dir.filePath("Another.lng"));
    SetLanguage(g_testLanguage);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
  }
  QApplication* app = nullptr;
  QTemporaryDir dir;
};

// Registered during static initialization, before the tests run; Google Test owns the object and
// deletes it.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

int TestLanguageIndex() { return g_testLanguage; }
