/*
 * Registers a global test environment that creates the Qt application and three small language
 * files before the first test runs. Their indexes go into file-level variables, which the
 * accessors at the end hand to the tests, so those return -1 until SetUp has run.
 */
#include "AppTestEnv.h"

#include "app/ExceptDlg.h"
#include "foundation/LangStr.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

int g_translated = -1, g_english = -1, g_noLink = -1;

const char kTexts[] =
    "[Texts]\n"
    "1=Translator:\n10=OK\n11=Cancel\n121=Calendar\n122=To-dos\n123=Notes\n124=Contacts\n127=Mail\n"
    "128=Passwords\n1400=Options\n1470=Carry deletions over\n1471=Synchronize\n"
    "1472=Choose the data to synchronize:\n5006=Include private items\n5011=About the program\n";

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so they are static to outlive it.
    static int argc = 1;
    static char name[] = "test_app_dialogs";
    static char* argv[] = {name, nullptr};
    app = new TQIROApplication(argc, argv);
    QApplication::setApplicationDisplayName("QIRO Test");
    // A failed assertion leaves SetUp here, with no language added and the indexes still -1.
    ASSERT_TRUE(UseTestFont()) << "DejaVu Sans is needed (fonts-dejavu-core)";

    g_translated = Add("Translated.lng",
                       "[Info]\nLanguageName=Translated\nLanguageID=0409\nTranslatorName=Jan Nov\xC3\xA1k\n"
                       "TranslatorURL=https://translator.example/jan\n");
    g_english = Add("English.lng", "[Info]\nLanguageName=English\nLanguageID=09\n");
    g_noLink = Add("NoLink.lng", "[Info]\nLanguageName=Other\nLanguageID=07\nTranslatorName=Anonymous\n");
    SetLanguage(g_translated);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
  }

 private:
  // All files share kTexts, so the languages differ only in their [Info] part.
  int Add(const QString& fileName, const char* info) {
    QFile f(dir.filePath(fileName));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(info);
    f.write(kTexts);
    f.close();
    return AddLanguageFile(f.fileName());
  }
  QApplication* app = nullptr;
  QTemporaryDir dir;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

int TranslatedLanguageIndex() { return g_translated; }
int EnglishLanguageIndex() { return g_english; }
int NoLinkLanguageIndex() { return g_noLink; }
