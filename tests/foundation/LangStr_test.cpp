// Language files: which file becomes current at start-up, and reading texts by id.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/LangStr.h"

namespace {

void WriteFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

QByteArray Lng(const char* name, const char* id, const char* texts = "") {
  return QByteArray("[Info]\nLanguageName=") + name + "\nLanguageID=" + id + "\n[Texts]\n" + texts;
}

class LangStrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    P = Dir.path() + "/";
    L = P + "Languages/";
    LanguageFile.clear();
  }
  void TearDown() override { DoneLang(); }
  QString CurrentName() const { return LanguageIndex < 0 ? QString() : Languages[LanguageIndex].Name; }

  QTemporaryDir Dir;
  QString P, L;
};

}  // namespace

TEST_F(LangStrTest, TextsAndPieces) {
  WriteFile(L + "English.lng", Lng("English", "09", "5=First|Second\n10=Ten\n0123=leading zero\n"));
  ASSERT_TRUE(InitLangFrom(P, 0x0409));
  EXPECT_EQ(GetLangStr(5), QString("First") + QChar(13) + "Second");
  EXPECT_EQ(GetLangSubStr(5, 0), "First");
  EXPECT_EQ(GetLangSubStr(5, 1), "Second");
  EXPECT_EQ(GetLangSubStr(5, 2), "");
  EXPECT_EQ(GetLangStr(10), "Ten");
  EXPECT_EQ(GetLangStr(123), "");  // a key with a leading zero is never found
  EXPECT_EQ(GetLangStr(77), "");
  EXPECT_EQ(LanguageFile, L + "English.lng");
}
