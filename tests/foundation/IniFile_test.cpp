// The in-memory INI file keeps values as written and never truncates the file on disk.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/IniFile.h"

TEST(IniFile, ValuesSurviveAsWritten) {
  QTemporaryDir dir;
  const QString name = dir.path() + "/s.ini";
  const QString tricky = R"(C:\Data\a,b "quoted" ; x=y | 100%)";
  {
    TMemIniFile ini(name);  // missing file: empty
    EXPECT_FALSE(ini.SectionExists("Options"));
    ini.WriteString("Options", "Path", tricky);
    ini.WriteInteger("Options", "N", -5);
    ini.WriteBool("Options", "B", true);
    ini.UpdateFile();
  }
  TMemIniFile ini(name);
  EXPECT_EQ(ini.ReadString("options", "PATH", ""), tricky);  // names without regard to case
  EXPECT_EQ(ini.ReadInteger("Options", "N", 0), -5);
  EXPECT_TRUE(ini.ReadBool("Options", "B", false));
  EXPECT_EQ(ini.ReadInteger("Options", "Path", 7), 7);  // not a number: the default
  EXPECT_EQ(ini.ReadString("Options", "Missing", "d"), "d");
}

TEST(IniFile, ParsesCommentsBlanksAndDuplicates) {
  TMemIniFile ini;
  ini.SetText("\xEF\xBB\xBF"
              "ignored=1\n; comment\n[Texts]\r\n  1 =  one  \n2=\n1=second\nnoequals\n[Empty]\n");
  EXPECT_EQ(ini.ReadString("Texts", "1", ""), "one");
  EXPECT_EQ(ini.ReadString("Texts", "2", "d"), "");
  EXPECT_EQ(ini.ReadSection("Texts"), QStringList({"1", "2", "1", "noequals"}));
  EXPECT_FALSE(ini.ValueExists("", "ignored"));
  EXPECT_TRUE(ini.SectionExists("empty"));
  ini.EraseSection("Texts");
  EXPECT_EQ(ini.ReadSections(), QStringList({"Empty"}));
}
