// The settings file: defaults, a complete file at exit, histories, scrambled values and a
// failed write.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include "foundation/IniFile.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "platform/ui/ScriptedFrontend.h"

namespace {

// XDG_CONFIG_HOME points into a temporary folder, so InitParam and DoneParam work there and not on
// the settings of the user who runs the tests. The settings are globals; a restart is played by
// calling DoneParam and then InitParam again.
class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Home.isValid());
    qputenv("XDG_CONFIG_HOME", Home.path().toUtf8());
    // InitParam may rewrite the short date format in this global, so the old state is put back
    // after each test.
    SavedFormats = FormatSettings;
    LanguageFile.clear();
  }
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    FormatSettings = SavedFormats;
    LanguageFile.clear();
  }
  // The path is spelled out rather than built from SettingsFolder, so a wrong SettingsFolder
  // cannot hide itself.
  QString IniName() const { return Home.path() + "/QIRO Synchronizer/QIRO Synchronizer.ini"; }
  // A file that cannot be opened gives the same empty result as an empty file.
  QByteArray IniBytes() const {
    QFile f(IniName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir Home;
  TFormatSettings SavedFormats;
};

}  // namespace

TEST_F(ParamsTest, FirstRunGivesDefaultsAndWritesACompleteFile) {
  // The temporary folder holds no settings file yet, so every value checked below is a default.
  InitParam();
  EXPECT_EQ(SettingsFolder, Home.path() + "/QIRO Synchronizer/");
  EXPECT_EQ(LogsFolder, SettingsFolder + "Logs/");
  EXPECT_TRUE(AllowDelete);
  EXPECT_TRUE(IncludePrivate);
  EXPECT_EQ(SyncItems, 1181);
  EXPECT_EQ(DBType1, 0);
  EXPECT_TRUE(LocDBFile1.isEmpty() && ServersHistory.isEmpty());
  // A date value counts days from 30 December 1899, and 40000 falls in July 2009. The check
  // therefore tells a real file date from 0.
  EXPECT_GT(ExeFileDate.Value, 40000.0);
  ASSERT_TRUE(DoneParam());

  TMemIniFile ini(IniName());
  const QStringList keys = ini.ReadSection("Options");
  // Options that are still empty, such as the passwords, need their key in the file as well; the
  // key list shows them even without a value.
  for (const char* key : {"LanguageFile", "DBType1", "DBType2", "LocDBFile1", "LocDBFile2", "LocPass1", "LocPass2",
                          "Server1", "Server2", "NetFile1", "NetFile2", "NetLogin1", "NetLogin2", "NetPass1",
                          "NetPass2", "NetDataPass1", "NetDataPass2", "LocRememb1", "LocRememb2", "NetRememb1",
                          "NetRememb2", "AllowDelete", "IncludePrivate", "SyncItems"})
    EXPECT_TRUE(keys.contains(key)) << key;
  EXPECT_EQ(ini.ReadString("Options", "SyncItems", ""), "1181");
  EXPECT_EQ(ini.ReadString("Options", "AllowDelete", ""), "1");
}

// A run that ends before the settings were read leaves the settings file alone.
TEST_F(ParamsTest, NothingIsWrittenBeforeTheSettingsWereRead) {
  // A first complete run leaves a file with "kept" in it for comparison. The second DoneParam
  // below has no InitParam before it, so it must succeed without writing.
  InitParam();
  Server1 = "kept";
  ASSERT_TRUE(DoneParam());
  const QByteArray before = IniBytes();
  const QString cwd = QDir::currentPath();
  // If the file were written with an empty settings folder, it would land in the working
  // directory. Moving that to the temporary folder lets the last line look for such a stray file.
  ASSERT_TRUE(QDir::setCurrent(Home.path()));
  Server1 = "lost";
  EXPECT_TRUE(DoneParam());
  // The working directory belongs to the whole process, so it goes back before the checks.
  QDir::setCurrent(cwd);
  EXPECT_EQ(IniBytes(), before);
  EXPECT_FALSE(QFile::exists(Home.path() + "/QIRO Synchronizer.ini"));
}

TEST_F(ParamsTest, ValuesSurviveARestart) {
  InitParam();
  LanguageFile = "/opt/qiro/Languages/German.lng";
  DBType2 = 1;
  // Quotes, a comma and a space could each be taken as syntax when the value is read back. The
  // backslashes in NetFile2 are there for the same reason.
  LocDBFile1 = R"(/home/u/My "db", v2.qiro)";
  Server2 = "db.example.com";
  NetFile2 = R"(C:\Data\x.qiro)";
  NetRememb2 = true;
  AllowDelete = false;
  // 0 differs from the default 1181, so a stored 0 must not be treated as a missing value. The
  // same holds for AllowDelete, whose default is true.
  SyncItems = 0;
  ASSERT_TRUE(DoneParam());

  InitParam();
  EXPECT_EQ(LanguageFile, "German.lng");  // only the name is kept
  EXPECT_EQ(DBType2, 1);
  EXPECT_EQ(LocDBFile1, R"(/home/u/My "db", v2.qiro)");
  EXPECT_EQ(Server2, "db.example.com");
  EXPECT_EQ(NetFile2, R"(C:\Data\x.qiro)");
  EXPECT_TRUE(NetRememb2);
  EXPECT_FALSE(AllowDelete);
  EXPECT_EQ(SyncItems, 0);
  DoneParam();
}

TEST_F(ParamsTest, HistoriesKeepTenAndStopAtAGap) {
  InitParam();
  // Twelve entries go in and the first ten are saved, under the keys "1" to "10"; /f11.qiro and
  // /f12.qiro are dropped.
  for (int i = 1; i <= 12; ++i) FilesHistory << QString("/f%1.qiro").arg(i);
  ASSERT_TRUE(DoneParam());
  TMemIniFile ini(IniName());
  EXPECT_EQ(ini.ReadSection("Files").size(), 10);
  EXPECT_EQ(ini.ReadString("Files", "10", ""), "/f10.qiro");

  ini.WriteString("Servers", "1", "a");
  ini.WriteString("Servers", "2", "b");
  ini.WriteString("Servers", "4", "d");  // "3" is missing
  // The edits sit in memory until UpdateFile, so InitParam would not see them without this call.
  // The reader then takes "1" and "2", finds no "3" and stops, so "d" is not read.
  ini.UpdateFile();
  InitParam();
  EXPECT_EQ(ServersHistory, QStringList({"a", "b"}));
  EXPECT_EQ(FilesHistory.size(), 10);
  DoneParam();
}

// An entry that means nothing (a log-in that unscrambles to nothing, an empty entry) is left
// out, and the entries after it survive the next save and read.
TEST_F(ParamsTest, AnEmptyHistoryEntryDoesNotEndTheHistory) {
  InitParam();
  LoginsHistory = QStringList({"first|pw", "third|pw"});
  ServersHistory = QStringList({"one", "", "three"});
  ASSERT_TRUE(DoneParam());
  {
    TMemIniFile ini(IniName());
    // The scrambled text of the second log-in moves to key 3, and key 2 gets a value that yields
    // nothing. Unlike a missing key, this one must be skipped and reading must go on to key 3.
    const QString third = ini.ReadString("Logins", "2", "");
    ini.WriteString("Logins", "2", "A");  // half a scrambled byte: nothing
    ini.WriteString("Logins", "3", third);
    ini.UpdateFile();
  }
  // The first run reads the edited file, the second reads what the first one saved. This shows
  // that leaving out an entry creates no gap that would cut the list at the next start.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    InitParam();
    EXPECT_EQ(LoginsHistory, QStringList({"first|pw", "third|pw"}));
    EXPECT_EQ(ServersHistory, QStringList({"one", "three"}));
    ASSERT_TRUE(DoneParam());
  }
}

// Remembered passwords and log-ins are never in the file as plain text, and read back.
TEST_F(ParamsTest, ScrambledValuesReadBack) {
  InitParam();
  // The password mixes ASCII, Latin and Cyrillic letters, so it reads back correctly if characters
  // longer than one byte survive the scrambling.
  LocPass1 = "s3cret-Päßwörд";
  NetLogin1 = "SYSDBA";
  NetPass1 = "masterkey";
  NetDataPass2 = "data";
  // The second log-in has an empty first and second field but is not an empty entry, so it has to
  // be kept.
  LoginsHistory = QStringList({"ALICE|pw-alice|dp", "||local-data-pass"});
  ASSERT_TRUE(DoneParam());

  const QByteArray raw = IniBytes();
  // The search respects case, so "data" does not match key names such as NetDataPass2.
  for (const char* plain : {"s3cret", "SYSDBA", "masterkey", "data", "ALICE", "pw-alice", "local-data-pass"})
    EXPECT_FALSE(raw.contains(plain)) << plain;
  TMemIniFile ini(IniName());
  const QString stored = ini.ReadString("Options", "NetPass1", "");
  // Each of the nine characters of "masterkey" becomes two hex digits.
  EXPECT_EQ(stored.size(), 2 * 9);
  EXPECT_EQ(stored, stored.toUpper());

  // Both values are cleared in memory, so what the checks find can have come from the file alone.
  LocPass1.clear();
  LoginsHistory.clear();
  InitParam();
  EXPECT_EQ(LocPass1, "s3cret-Päßwörд");
  EXPECT_EQ(NetLogin1, "SYSDBA");
  EXPECT_EQ(NetPass1, "masterkey");
  EXPECT_EQ(NetDataPass2, "data");
  EXPECT_EQ(LoginsHistory, QStringList({"ALICE|pw-alice|dp", "||local-data-pass"}));
  DoneParam();
}

TEST_F(ParamsTest, ShortDateFormatGetsAFourDigitYear) {
  struct Case {
    const char* format;
    const char* expected;
    const char* noYear;
  } cases[] = {{"dd/MM/yy", "dd/MM/yyyy", "dd/MM"},
               {"dd.MM.yyyy", "dd.MM.yyyy", "dd.MM"},
               {"yyyy-MM-dd", "yyyy-MM-dd", "MM-dd"},
               {"M/d/yy", "M/d/yyyy", "M/d"}};
  for (const Case& c : cases) {
    FormatSettings.ShortDateFormat = c.format;
    // The separator has to fit the format of the row: "-" or "." if the format contains it,
    // otherwise "/". For "dd/MM/yy" the year grows to "yyyy", and the format without a year is
    // "dd/MM", with no separator left at its end.
    FormatSettings.DateSeparator = QString(c.format).contains('-') ? '-' : QString(c.format).contains('.') ? '.' : '/';
    InitParam();
    EXPECT_EQ(FormatSettings.ShortDateFormat, c.expected);
    EXPECT_EQ(DateFormatNoYear, c.noYear);
    DoneParam();
  }
}

TEST_F(ParamsTest, TagListsKeepTheirRules) {
  TSortedStringList tags;
  EXPECT_TRUE(tags.Add("work"));
  tags.Add("Home");
  // Add returns false for a duplicate and the first spelling, "work", stays in the list.
  EXPECT_FALSE(tags.Add("WORK"));  // duplicates ignored without regard to case
  EXPECT_EQ(tags.Items(), QStringList({"Home", "work"}));
  tags.Add("apple");
  tags.Add("Zebra");
  EXPECT_EQ(tags.Count(), 4);
  // The order is now apple, Home, work, Zebra, so index 1 is "Home". Deleting it allows "home" to
  // be added again in its new spelling.
  EXPECT_EQ(tags.IndexOf("HOME"), 1);  // sorted without regard to case
  EXPECT_EQ(tags[3], "Zebra");
  tags.Delete(1);
  EXPECT_TRUE(tags.Add("home"));
  EXPECT_EQ(tags.Items(), QStringList({"apple", "home", "work", "Zebra"}));
  // Character 1 separates name and value, which leaves "=" free for use in names.
  TNameValueList colors(QChar(1));
  colors.SetValue("a=b", "255");  // "=" is an ordinary character here
  EXPECT_EQ(colors.Value("A=B"), "255");
  // Setting an empty value removes the entry instead of storing it.
  colors.SetValue("a=b", "");
  EXPECT_EQ(colors.Count(), 0);
}

// A settings folder that cannot be written gives an error message, not a crash.
TEST_F(ParamsTest, UnwritableSettingsFolderIsReported) {
  QFile blocker(Home.path() + "/QIRO Synchronizer");  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  InitParam();
  EXPECT_TRUE(AllowDelete);
  // The scripted frontend records the message box instead of showing it, and the scope object
  // makes it the active frontend until the test ends.
  TScriptedFrontend ui;
  TFrontendScope scope(ui);
  EXPECT_FALSE(DoneParam());
  // This has to be an ASSERT, because the lines below use the recorded call through a pointer.
  ASSERT_EQ(ui.Count(TFrontendCall::MessageBox), 1);
  const TFrontendCall* box = ui.Last(TFrontendCall::MessageBox);
  EXPECT_TRUE(box->Text.contains("could not be saved") && box->Text.contains("QIRO Synchronizer.ini"))
      << box->Text.toStdString();
  // The mask cuts out the icon bits, so the check does not depend on the buttons.
  EXPECT_EQ(box->Value & MB_ICONMASK, MB_ICONERROR);
  EXPECT_TRUE(QFileInfo(Home.path() + "/QIRO Synchronizer").isFile());  // nothing was replaced
}

TEST_F(ParamsTest, ReadOnlySettingsFolderKeepsTheOldFile) {
  InitParam();
  Server1 = "old-server";
  ASSERT_TRUE(DoneParam());
  const QByteArray before = IniBytes();
  // Without write permission on the folder no file can be created or replaced in it, even though
  // the settings file itself keeps its own permissions.
  QFile::setPermissions(SettingsFolder, QFile::ReadOwner | QFile::ExeOwner);
  // Trying to create a file shows whether the permissions bind at all, since root can write in
  // spite of them. In that case the test is skipped after the folder is restored.
  QFile probe(SettingsFolder + "probe");
  const bool rootBypasses = probe.open(QIODevice::WriteOnly);
  if (rootBypasses) {
    probe.remove();
    QFile::setPermissions(SettingsFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GTEST_SKIP() << "permissions do not bind this user (root); the disk-full test covers the case";
  }
  InitParam();
  Server1 = "new-server";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DoneParam());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot write"), std::string::npos);
  // The folder gets its permissions back so that the temporary directory can be removed.
  QFile::setPermissions(SettingsFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(IniBytes(), before);
}

// A write that fails half-way (the disk is full) leaves the previous file whole.
TEST_F(ParamsTest, FailedWriteKeepsThePreviousFile) {
  InitParam();
  Server1 = "old-server";
  ASSERT_TRUE(DoneParam());
  const QByteArray before = IniBytes();
  // The old file has to be larger than the 200-byte limit used below; otherwise a save of similar
  // size might succeed.
  ASSERT_GT(before.size(), 300);
  auto saveOnAFullDisk = [] {
    // By default this signal ends the process when a file reaches the limit. Ignored, it lets the
    // write call fail with an error, which is what the save has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    // The hard limit is lowered too, which an ordinary process cannot undo. That is acceptable
    // because the lambda runs in a child process.
    lim.rlim_cur = lim.rlim_max = 200;  // files may not grow past 200 bytes
    setrlimit(RLIMIT_FSIZE, &lim);
    InitParam();
    // Ten names of 40 characters, alternating between x and y, come to 400 bytes and pass the
    // limit on their own.
    for (int i = 0; i < 10; ++i) FilesHistory << QString(40, QChar('x' + i % 2));
    // Code 3 marks a save that reported its failure; 0 would mean that it claimed success.
    std::exit(DoneParam() ? 0 : 3);
  };
  // The child inherits the environment and so writes to the same settings folder. Its limit and
  // its globals end with it, while any damage to the file would remain for the comparison below.
  EXPECT_EXIT(saveOnAFullDisk(), ::testing::ExitedWithCode(3), "could not be saved");
  EXPECT_EQ(IniBytes(), before);
}
