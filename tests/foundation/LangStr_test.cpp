// Language files: which file becomes current at start-up, reading texts by id, and the
// shipped English file.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "foundation/IniFile.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "support/TestFiles.h"

namespace {


// The id is text in hex digits, as the language files hold it: "0C" stands for 12 and "10" for 16.
// The texts follow the [Texts] header unchanged, so a caller ends each "id=text" entry with its
// own line break.
QByteArray Lng(const char* name, const char* id, const char* texts = "") {
  return QByteArray("[Info]\nLanguageName=") + name + "\nLanguageID=" + id + "\n[Texts]\n" + texts;
}

// Each test gets an empty program folder P with the path of its language folder in L. The language
// list, the current index and LanguageFile are globals, so DoneLang runs before and after every
// test to keep one test's languages out of the next.
class LangStrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    P = Dir.path() + "/";
    L = P + "Languages/";
    DoneLang();
  }
  void TearDown() override { DoneLang(); }
  // A negative index means that no language is current. The check keeps it from being used as a
  // subscript, and the empty result then fails any comparison with a real name.
  QString CurrentName() const { return LanguageIndex < 0 ? QString() : Languages[LanguageIndex].Name; }

  QTemporaryDir Dir;
  QString P, L;
};

}  // namespace

TEST_F(LangStrTest, TextsAndPieces) {
  // In the file "|" separates the pieces of one text. GetLangStr returns it as character 13, while
  // GetLangSubStr counts the pieces from 0 and gives an empty text past the last one.
  WriteFile(L + "English.lng", Lng("English", "09", "5=First|Second\n10=Ten\n0123=leading zero\n"));
  ASSERT_TRUE(InitLangFrom(P, 0x0409));
  EXPECT_EQ(GetLangStr(5), QString("First") + QChar(13) + "Second");
  EXPECT_EQ(GetLangSubStr(5, 0), "First");
  EXPECT_EQ(GetLangSubStr(5, 1), "Second");
  EXPECT_EQ(GetLangSubStr(5, 2), "");
  EXPECT_EQ(GetLangSubStr(10, 0), "Ten");
  EXPECT_EQ(GetLangStr(123), "");  // a key with a leading zero is never found
  EXPECT_EQ(GetLangStr(77), "");
  EXPECT_EQ(LanguageFile, L + "English.lng");
}

// A translation whose format text carries the wrong placeholders still gives a readable text.
TEST_F(LangStrTest, WrongPlaceholdersOfATranslation) {
  // Three kinds of mismatch are covered: more placeholders than arguments, an index beyond the
  // arguments, and a type that differs from the argument.
  WriteFile(L + "Broken.lng", Lng("Broken", "09",
                                  "2618=No room on %d.|Free %s bytes, %s.\n"
                                  "193=%0:s in %1:d, %5:s %\n"
                                  "3308=%s of %x\n"));
  ASSERT_TRUE(InitLangFrom(P, 0x0409));
  // %d shows the string as it is and uses up the only argument, so both %s stay in the text
  // unchanged.
  EXPECT_EQ(SafeFormat(GetLangStr(2618), {"/data"}),
            QString("No room on /data.") + QChar(13) + "Free %s bytes, %s.");
  // Indexes 0 and 1 pick "12.0" and the file name. Index 5 lies beyond the four arguments, so
  // "%5:s" stays, as does the lone "%" at the end.
  EXPECT_EQ(SafeFormat(GetLangStr(193), {"12.0", "/x.qiro", 13, 0}), "12.0 in /x.qiro, %5:s %");
  // Here %s takes a number and writes it in decimal, while %x writes 100 as hex 64.
  EXPECT_EQ(SafeFormat(GetLangStr(3308), {150, 100}), "150 of 64");
}

// The start-up choice: the saved file first, then the user's language, its primary language,
// English, and last the first file loaded.
TEST_F(LangStrTest, StartUpChoice) {
  // Each row is a program folder of its own with a saved file name and a user language. The
  // language id falls into two bytes: 0x0807 matches no file exactly, but its low byte 07 matches
  // both files of the last row, and the first of them, "German", is taken.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, QByteArray>> files;  // path relative to the program folder
    const char* saved;
    uint32_t lcid;
    const char* expected;
  } cases[] = {
      {"exact language id", {{"Languages/a.lng", Lng("German", "0407")}, {"Languages/b.lng", Lng("English", "09")}}, "", 0x0407, "German"},
      {"primary language by the low byte", {{"Languages/a.lng", Lng("English", "09")}, {"Languages/b.lng", Lng("German", "07")}}, "", 0x0407, "German"},
      {"English when the language is missing", {{"Languages/a.lng", Lng("French", "0C")}, {"Languages/b.lng", Lng("English", "09")}}, "", 0x0407, "English"},
      {"English first in the list does not count as found", {{"Languages/a.lng", Lng("English", "09")}, {"Languages/b.lng", Lng("French", "0C")}}, "", 0x0407, "English"},
      {"neither: the first loaded file", {{"Languages/a.lng", Lng("French", "0C")}, {"Languages/b.lng", Lng("Italian", "10")}}, "", 0x0407, "French"},
      {"saved file wins", {{"Languages/a.lng", Lng("German", "07")}, {"Languages/b.lng", Lng("French", "0C")}}, "b.lng", 0x0407, "French"},
      {"saved file that no longer exists falls through", {{"Languages/a.lng", Lng("German", "07")}}, "gone.lng", 0x0407, "German"},
      {"saved file in the program folder", {{"Languages/a.lng", Lng("German", "07")}, {"old.lng", Lng("Dutch", "13")}}, "old.lng", 0x0407, "Dutch"},
      {"Languages/ missing: the program folder", {{"x.lng", Lng("Spanish", "0A")}}, "", 0x0407, "Spanish"},
      {"a file without a name is not loaded", {{"Languages/a.lng", Lng("", "07")}, {"Languages/b.lng", Lng("French", "0C")}}, "", 0x0407, "French"},
      {"two files with one id: the first", {{"Languages/a.lng", Lng("German", "07")}, {"Languages/b.lng", Lng("Swiss German", "07")}}, "", 0x0807, "German"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each row, so that files of an earlier row cannot join the list.
    QTemporaryDir dir;
    const QString p = dir.path() + "/";
    for (const auto& [name, text] : c.files) WriteFile(p + name, text);
    // LanguageFile works both ways: InitLangFrom reads the saved name from it and leaves the path
    // of the chosen file in it. It therefore has to be set before the call.
    LanguageFile = QString::fromUtf8(c.saved);
    ASSERT_TRUE(InitLangFrom(p, c.lcid));
    EXPECT_EQ(CurrentName(), QString::fromUtf8(c.expected));
    // TearDown runs once, after the last row, so the loop has to drop the loaded languages itself.
    DoneLang();
  }
}

// The user's language is English and an English file exists, but in the program folder. As
// Languages/ yields a file, that one is not considered and German becomes current.
TEST_F(LangStrTest, FilesOfTheProgramFolderAreNotLoadedWhenLanguagesHasSome) {
  WriteFile(L + "a.lng", Lng("German", "07"));
  WriteFile(P + "b.lng", Lng("English", "09"));
  ASSERT_TRUE(InitLangFrom(P, 0x0409));
  EXPECT_EQ(Languages.size(), 1u);
  EXPECT_EQ(CurrentName(), "German");
}

TEST_F(LangStrTest, SwitchingLanguagesReplacesTheTexts) {
  WriteFile(L + "a.lng", Lng("English", "09", "1=One\n2=Two\n"));
  WriteFile(L + "b.lng", Lng("German", "07", "1=Eins\n"));
  ASSERT_TRUE(InitLangFrom(P, 0x0409));
  EXPECT_EQ(GetLangStr(2), "Two");
  // GetLanguage turns the id 7, written "07" in b.lng, into the value SetLanguage expects. Text 2
  // exists in English alone, so an empty result below proves that the old texts are gone.
  SetLanguage(GetLanguage(7));
  EXPECT_EQ(GetLangStr(1), "Eins");
  EXPECT_EQ(GetLangStr(2), "");  // a missing text is empty, no error
  EXPECT_EQ(LanguageFile, L + "b.lng");
  EXPECT_EQ(AddLanguageFile((L + "A.LNG")), 0);  // known file, compared without case
}

// The user's language comes from the ICU default locale as a Windows language identifier.
TEST_F(LangStrTest, UserLanguageFromTheLocale) {
  // A copy is kept because the returned pointer belongs to ICU, and the default changes in the
  // loop.
  const std::string saved = uloc_getDefault();
  // ICU calls do nothing once the status holds a failure, so an error in any call stays in it and
  // the one check at the end covers them all.
  UErrorCode status = U_ZERO_ERROR;
  // de_DE and de_CH share the low byte 07 for German and differ in the high byte, 04 against 08,
  // so the country has to be carried over too.
  for (auto [locale, lcid] : {std::pair{"de_DE", 0x0407u}, {"de_CH", 0x0807u}, {"en_US", 0x0409u}, {"ja_JP", 0x0411u}}) {
    uloc_setDefault(locale, &status);
    EXPECT_EQ(UserDefaultLCID(), lcid) << locale;
  }
  uloc_setDefault(saved.c_str(), &status);
  EXPECT_TRUE(U_SUCCESS(status));
}

// Digits are read in pairs, one byte each: "0409" is 4 * 256 + 9 = 1033, and "409" is read as
// "40", which is 64. The result is a signed 32-bit number, so eight F digits give -1, and of five
// bytes the first is pushed out.
TEST_F(LangStrTest, HexStrToInt) {
  EXPECT_EQ(HexStrToInt(QString("0409")), 1033);
  EXPECT_EQ(HexStrToInt(QString("09")), 9);
  EXPECT_EQ(HexStrToInt(QString("409")), 64);  // a lone last digit is ignored
  EXPECT_EQ(HexStrToInt(QString("zz")), 0);
  EXPECT_EQ(HexStrToInt(QString("FFFFFFFF")), -1);
  EXPECT_EQ(HexStrToInt(QString("0102030405")), 0x02030405);  // more than 8 digits wrap
}

TEST_F(LangStrTest, NoLanguageFileEndsTheProcess) {
  EXPECT_FALSE(InitLangFrom(P, 0x0409));
  // This file has texts but no language name, so it is not loaded and the list stays empty.
  WriteFile(L + "broken.lng", "[Texts]\n1=x\n");
  // The statement runs in a child process, so ending it does not end the tests. Should
  // InitLangFrom succeed there, exit(0) gives a code other than the expected 1 and the test fails.
  EXPECT_EXIT(
      {
        if (!InitLangFrom(P, 0x0409)) LangFileMissingExit();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Error: Language file not found or corrupted");
}

// The shipped English file: loaded next to the program, and its format texts accept exactly
// the arguments their callers pass.
TEST_F(LangStrTest, ShippedEnglishFile) {
  // This has to be an ASSERT: the next lines use LanguageIndex as a subscript, which needs a
  // current language.
  ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409)) << "Languages/English.lng next to the test program";
  EXPECT_EQ(Languages[LanguageIndex].ID, 9);
  EXPECT_EQ(CurrentName(), "English");
  for (int id : {10, 11, 80, 81, 82, 83, 93, 226, 256, 875, 1717, 1719, 2618, 3322, 6000, 6851, 8912})
    EXPECT_FALSE(GetLangStr(id).isEmpty()) << id;
  // Pieces are counted from 0, so this is the eighth one. These lines pin the order of the pieces,
  // which callers rely on when they ask by number.
  EXPECT_EQ(GetLangSubStr(6000, 7), "Archive");
  EXPECT_EQ(GetLangSubStr(1026, 17), "Calendar");
  EXPECT_EQ(GetLangSubStr(911, 6), "weekday");
  EXPECT_EQ(GetLangSubStr(912, 6), "Sunday");
  EXPECT_EQ(GetLangSubStr(901, 2), "day");

  // SafeFormat leaves a placeholder it cannot fill in the text, so a remaining "%" with a
  // lower-case letter, such as "%s" or "%5:s", shows that text and arguments do not fit. A "%"
  // followed by a space does not count.
  auto noPercentLeft = [](const QString& s) { return !s.contains(QRegularExpression("%[-0-9.:]*[a-z]")); };
  const QString t193 = SafeFormat(GetLangStr(193), {"12.0", "/data/x.qiro", 13, 0});
  // The numbers 13 and 0 are separate arguments, which the text joins to "13.0".
  EXPECT_TRUE(t193.contains("12.0") && t193.contains("/data/x.qiro") && t193.contains("13.0")) << t193.toStdString();
  EXPECT_TRUE(noPercentLeft(t193));
  EXPECT_TRUE(noPercentLeft(SafeFormat(GetLangStr(2618), {"/data"})));
  EXPECT_TRUE(SafeFormat(GetLangStr(3308), {150, 100}).contains("150"));
  EXPECT_TRUE(noPercentLeft(SafeFormat(GetLangStr(3308), {150, 100})));
  for (int id : {910, 913, 915, 918}) EXPECT_TRUE(noPercentLeft(SafeFormat(GetLangStr(id), {"x"}))) << id;
  EXPECT_EQ(SafeFormat(GetLangStr(914), {15}), "day 15");
  EXPECT_TRUE(noPercentLeft(SafeFormat(GetLangStr(916), {"1/1/2024", "2/1/2024"})));
}

// Each text id of the English file is written as a plain decimal number, so every one can be
// found; a stray key would never be shown.
TEST_F(LangStrTest, EnglishFileKeysArePlainNumbers) {
  TMemIniFile ini(ProgramFolder() + "Languages/English.lng");
  QStringList keys = ini.ReadSection("Texts");
  // If the file were missing, the key list would be empty and the loop below would pass without
  // checking anything.
  ASSERT_GT(keys.size(), 200);
  // The first digit may not be 0, since a key like "0123" is never found by its number.
  QRegularExpression plain("^[1-9][0-9]*$");
  for (const QString& k : keys) EXPECT_TRUE(plain.match(k).hasMatch()) << k.toStdString();
  // removeDuplicates returns how many entries it took out, so 0 means that no key is listed twice.
  // It changes the list, which is why it comes last.
  EXPECT_EQ(keys.removeDuplicates(), 0);
}
