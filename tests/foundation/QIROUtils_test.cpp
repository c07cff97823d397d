// General helpers: texts and lists, the date parser, durations, files, ZIP, the scrambler and
// the checked formatter.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/WebBrowser2.h"
#include "support/TestDates.h"
#include "support/TestFiles.h"

namespace {

// Pins the locale conventions, the clock and the English texts for one test.
class UtilsTest : public ::testing::Test {
 protected:
  // The locale comes first, and the date and time patterns are then set over it, so results do not
  // depend on the machine. The English texts are loaded because the duration helpers take words
  // such as "days" from the language file.
  void SetUp() override {
    Saved = FormatSettings;
    FormatSettings = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    UseDateFormat("dd.MM.yyyy", '.');
    FormatSettings.ShortTimeFormat = "HH:mm";
    FormatSettings.TimeSeparator = ':';
    // The parser's window for two-digit years depends on the current year, so the clock stands
    // still at noon on 15 June 2025.
    SetNowSource([] { return EncodeDateTime(2025, 6, 15, 12, 0); });
    ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409));
  }
  void TearDown() override {
    FormatSettings = Saved;
    SetNowSource(nullptr);
    DoneLang();
  }
  // Format and separator are set together, because a pattern such as "yyyy-MM-dd" needs "-" as its
  // separator.
  static void UseDateFormat(const char* format, char separator) {
    FormatSettings.ShortDateFormat = format;
    FormatSettings.DateSeparator = QChar(separator);
  }
  TFormatSettings Saved;
};

}  // namespace

TEST_F(UtilsTest, TextAndListHelpers) {
  // Positions count from 1, and each call moves pos past the separator it found. In "a,,b" it goes
  // from 1 to 3, to 4 and then to 5, one past the last character; from there on the result is
  // empty.
  int pos = 1;
  const QString s = "a,,b";
  EXPECT_EQ(ExtractSubString(s, pos, ','), "a");
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(ExtractSubString(s, pos, ','), "");  // between two adjacent commas
  EXPECT_EQ(ExtractSubString(s, pos, ','), "b");
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(ExtractSubString(s, pos, ','), "");  // past the end

  // The old entry shows that the list is replaced, not extended. Pieces are trimmed and empty ones
  // are left out.
  QStringList list{"old"};
  SetTextToStrings("  one , two,,\tthree ,", list);
  EXPECT_EQ(list, QStringList({"one", "two", "three"}));
  EXPECT_EQ(StringsToCommaText(list), "one,two,three");

  const QString lines = QString("first") + QChar(13) + "second" + QChar(13) + "third";
  EXPECT_EQ(FirstLine("no break"), "no break");
  EXPECT_EQ(FirstLine(lines, 0), "first");
  // The number says how many lines to keep: 2 keeps the break between them, 0 gives one line, and
  // 5 is more than there are, so the whole text comes back.
  EXPECT_EQ(FirstLine(lines, 2), QString("first") + QChar(13) + "second");
  EXPECT_EQ(FirstLine(lines, 5), lines);

  QStringList history{"B", "a", "c"};
  // The match ignores case: "a" leaves its place and the new spelling goes to the front. An empty
  // text is not added.
  AddToHistory(history, "A");
  EXPECT_EQ(history, QStringList({"A", "B", "c"}));
  AddToHistory(history, "");
  EXPECT_EQ(history.size(), 3);

  // Tab, line feed, character 0 and character 1 each become one space, hence the two spaces at the
  // end. Character 0 is added as a QChar because a plain literal would end there.
  EXPECT_EQ(CheckChar(QString("a\tb\nc") + QChar(0) + "\x01"), "a b c  ");
  // The angle brackets are escaped, but "&" passes through unchanged.
  EXPECT_EQ(TextToHTML("a<b>&c"), "a&lt;b&gt;&c");
  EXPECT_EQ(HexStrToInt(QByteArray("0000001A")), 26);
  // "1A" is 26 and the lone "2" is dropped. In "g1" the bad digit counts as 0, which leaves 1.
  EXPECT_EQ(HexStrToInt(QByteArray("1A2")), 26);
  EXPECT_EQ(HexStrToInt(QByteArray("g1")), 1);
}

TEST_F(UtilsTest, ExtractNumber) {
  int from = 1;
  const QString s = "ab12-345x99999999999";
  EXPECT_EQ(ExtractNumber(s, from), 12);
  EXPECT_EQ(from, 6);  // one past the "-" that follows the run
  // The "-" before this run is a separator and not a sign, so the result is 345 and not -345.
  EXPECT_EQ(ExtractNumber(s, from), 345);
  EXPECT_EQ(ExtractNumber(s, from), INT32_MAX);  // saturates instead of wrapping negative
  // No digits are left, and -1 says so; it cannot be confused with a number that was read.
  EXPECT_EQ(ExtractNumber(s, from), -1);
}

TEST_F(UtilsTest, DateParser) {
  // No row expects this date from valid input, so seeing it means that the parser fell back to the
  // default.
  const TDateTime def = D(2000, 1, 1);
  struct Case {
    const char* format;
    char sep;
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"dd.MM.yyyy", '.', "05.03.2024", D(2024, 3, 5)},
      {"dd.MM.yyyy", '.', "5.3.24", D(2024, 3, 5)},     // two-digit year, window 50
      {"dd.MM.yyyy", '.', "5.3.75", D(1975, 3, 5)},
      {"dd.MM.yyyy", '.', "12.5", D(1900, 5, 12)},      // no year
      {"dd.MM.yyyy", '.', "5.3.2024 10:30", D(2024, 3, 5)},
      {"dd.MM.yyyy", '.', "on 5th of 3, 2024", D(2024, 3, 5)},
      {"MM/dd/yyyy", '/', "3/5/2024", D(2024, 3, 5)},
      {"yyyy-MM-dd", '-', "2024-03-05", D(2024, 3, 5)},
      {"dd-MMM-yyyy", '-', "5-Mar-2024", D(2024, 3, 5)},
      {"dd MMMM yyyy", ' ', "5 December 2024", D(2024, 12, 5)},
      {"dd.MM.yyyy", '.', "31.02.2024", def},            // no such day
      {"dd.MM.yyyy", '.', "0.3.2024", def},
      {"dd.MM.yyyy", '.', "hello", def},
      {"dd.MM.yyyy", '.', "", def},
      {"dd-MMM-yyyy", '-', "5-Foo-2024", def},           // no month name
  };
  for (const Case& c : cases) {
    // The format decides the order of the numbers: "3/5/2024" is 5 March because the month comes
    // first. With the clock in 2025 and a window of 50 years, two-digit years start at 1975, so 75
    // gives 1975 and 24 gives 2024.
    UseDateFormat(c.format, c.sep);
    EXPECT_EQ(QIROStrToDateDef(c.text, def), c.expected) << c.format << " " << c.text;
  }
}

TEST_F(UtilsTest, Durations) {
  // Values are in days, so 2 / 24.0 is two hours and 1 / 1440.0 one minute. Zero hours are written
  // between days and minutes, but zero parts at the end are left out. Each part ends in a space,
  // and a negative value counts by its size.
  struct Case {
    TDateTime x;
    const char* text;
  } cases[] = {
      {TDateTime(0), "0 minutes "},
      {TDateTime(1), "1 day "},
      {TDateTime(1 + 2 / 24.0 + 1 / 1440.0), "1 day 2 hours 1 minute "},
      {TDateTime(3 + 5 / 1440.0), "3 days 0 hours 5 minutes "},
      {TDateTime(2 / 24.0), "2 hours "},
      {TDateTime(-0.5), "12 hours "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.x), c.text) << c.x.Value;

  // The true form counts whole hours across days: 24 hours plus 1:05 gives "25:05". The false form
  // writes words.
  EXPECT_EQ(FormatDuration(true, D(2024, 3, 5, 10, 0), D(2024, 3, 6, 11, 5)), "25:05");
  EXPECT_EQ(FormatDuration(false, D(2024, 3, 5, 10, 0), D(2024, 3, 5, 10, 30)), "30 minutes ");
  // With two dates, an end before the start gives an empty text, and so does a start of 0 in the
  // next line.
  EXPECT_EQ(FormatDuration(false, D(2024, 3, 5, 10, 0), D(2024, 3, 5, 9, 0)), "");
  EXPECT_EQ(FormatDuration(true, TDateTime(), D(2024, 3, 5)), "");
}

TEST_F(UtilsTest, TimeIntervals) {
  const QString f = "dd.MM.yyyy HH:mm";
  const QString dash = QString(QChar(0x2013));
  // On one day the date appears once. On different days both ends are written in full, and when
  // both fall on midnight the times are left out.
  EXPECT_EQ(FormatTimeInterval(f, D(2024, 3, 5, 10), D(2024, 3, 5, 11, 30)), "05.03.2024 10:00" + dash + "11:30");
  EXPECT_EQ(FormatTimeInterval(f, D(2024, 3, 5, 10), D(2024, 3, 6, 9)), "05.03.2024 10:00" + dash + "06.03.2024 09:00");
  EXPECT_EQ(FormatTimeInterval(f, D(2024, 3, 5), D(2024, 3, 7)), "05.03.2024" + dash + "07.03.2024");
  // A start of 0 counts as not set, so the end stands alone. Equal ends are likewise written once.
  EXPECT_EQ(FormatTimeInterval(f, TDateTime(), D(2024, 3, 7, 8)), "07.03.2024 08:00");
  EXPECT_EQ(FormatTimeInterval(f, D(2024, 3, 5, 10), D(2024, 3, 5, 10)), "05.03.2024 10:00");
}

TEST_F(UtilsTest, FormatOfLanguageTexts) {
  struct Case {
    const char* format;
    // An initializer_list refers to its values without owning them. They live as long as the array
    // that is filled with braces below, so a row must not be built in a shorter-lived place and
    // kept.
    std::initializer_list<TFormatArg> args;
    const char* expected;
  };
  // Precision pads 5 to "05" and rounds 2.26 to "2.3", an index such as "%1:s" picks the argument
  // out of order, and a minus sign pads on the right.
  const Case cases[] = {
      {"%d:%.2d", {25, 5}, "25:05"},
      {"%s has %d items", {"List", 3}, "List has 3 items"},
      {"%1:s before %0:s", {"a", "b"}, "b before a"},
      {"[%-4s][%4s]", {"ab", "cd"}, "[ab  ][  cd]"},
      {"100%% %x", {255}, "100% FF"},
      {"%.1f", {2.26}, "2.3"},
      // Translations with wrong placeholders read oddly but never crash.
      {"%d files", {"many"}, "many files"},
      {"%s and %s", {"one"}, "one and %s"},
      {"%s", {42}, "42"},
      {"odd %q type", {1}, "odd %q type"},
      {"trailing %", {1}, "trailing %"},
      {"%*d", {"x"}, "x"},
      {"%5:s", {"a"}, "%5:s"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFormat(c.format, c.args), c.expected) << c.format;
}

TEST_F(UtilsTest, HTMLToTextAndEngineVersion) {
  EXPECT_EQ(HTMLToText(""), "");
  // Title, style and script leave no text, and runs of spaces shrink to one while the non-breaking
  // space stays. A paragraph ends with an empty line, <br> becomes one line break, and the
  // zero-width space at the end is dropped.
  EXPECT_EQ(HTMLToText("<html><head><title>T</title><style>p{}</style></head><body>"
                       "<p>Hello&nbsp;<b>big</b>   world</p><div>a &lt;b&gt; &amp; &#233;&#x20AC;</div>"
                       "line<br>break<script>x()</script>\u200B</body></html>"),
            QString("Hello\u00A0big world\r\n\r\na <b> & \u00E9\u20AC\r\nline\r\nbreak"));
  // Table cells are joined by a tab, and inside <pre> the leading spaces are kept.
  EXPECT_EQ(HTMLToText("<table><tr><td>1</td><td>2</td></tr></table>"), "1\t2");
  EXPECT_EQ(HTMLToText("<pre>a\n  b</pre>"), "a\r\n  b");

  // Here the version comes from "rv:", in the next line from "MSIE". A text with neither, or with
  // no number after "MSIE", gives 0.
  EXPECT_EQ(IEVersion("Mozilla/5.0 (Windows NT 10.0; Trident/7.0; rv:11.0) like Gecko"), 11.0);
  EXPECT_EQ(IEVersion("Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"), 9.0);
  EXPECT_EQ(IEVersion("Mozilla/5.0 (X11; Linux x86_64)"), 0.0);
  EXPECT_EQ(IEVersion("MSIE abc;"), 0.0);
}

TEST_F(UtilsTest, NewFileNames) {
  QTemporaryDir tmp;
  // The hyphen in the folder name must not be taken for the one that precedes a counter.
  const QString dir = tmp.path() + "/my-backups/";
  QDir().mkpath(dir);
  EXPECT_EQ(GetNewFileName(dir + "a.qiro"), dir + "a.qiro");
  WriteFile(dir + "a.qiro", "x");
  EXPECT_EQ(GetNewFileName(dir + "a.qiro"), dir + "a-1.qiro");
  WriteFile(dir + "a-1.qiro", "x");
  EXPECT_EQ(GetNewFileName(dir + "a.qiro"), dir + "a-2.qiro");
  WriteFile(dir + "README", "x");
  // Without an extension the counter goes to the end; with several, as in x.tar.gz, it goes before
  // the last one.
  EXPECT_EQ(GetNewFileName(dir + "README"), dir + "README-1");
  WriteFile(dir + "x.tar.gz", "x");
  EXPECT_EQ(GetNewFileName(dir + "x.tar.gz"), dir + "x.tar-1.gz");

  EXPECT_EQ(GetFileSize(dir + "a.qiro"), 1);
  // -1 stands for a missing file and for a folder, which keeps both apart from an empty file of
  // size 0.
  EXPECT_EQ(GetFileSize(dir + "none"), -1);
  EXPECT_EQ(GetFileSize(dir), -1);
  EXPECT_EQ(GetBackupFolder("/data/db/x.qiro"), "/data/db/");
  // The server name in front stays part of the folder.
  EXPECT_EQ(GetBackupFolder("server:/data/x.qiro"), "server:/data/");
}

TEST_F(UtilsTest, ZipRoundTrip) {
  QTemporaryDir tmp;
  const QString log = tmp.path() + "/Sql_2024_01_01_10_00_00.log";
  QByteArray content;
  // Two thousand equal lines compress very well, so an archive larger than a tenth of the text
  // would mean that it was stored without compression.
  for (int i = 0; i < 2000; ++i) content += "10:00:00.000  select * from Contacts\r\n";
  WriteFile(log, content);
  // On success the archive replaces the log: same folder and base name, with the extension .zip,
  // and the log itself is gone.
  ASSERT_TRUE(ZipFile(log));
  EXPECT_FALSE(QFile::exists(log));
  const QString zipName = tmp.path() + "/Sql_2024_01_01_10_00_00.zip";
  ASSERT_TRUE(QFile::exists(zipName));
  EXPECT_LT(QFileInfo(zipName).size(), content.size() / 10);  // deflated

  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(zip_get_num_entries(z, 0), 1);
  // The entry carries the bare file name, without the folder.
  EXPECT_STREQ(zip_get_name(z, 0, 0), "Sql_2024_01_01_10_00_00.log");
  zip_file_t* f = zip_fopen_index(z, 0, 0);
  // The buffer has ten spare bytes, so an entry longer than the original would show in the number
  // of bytes read. They are cut off before the comparison.
  QByteArray back(content.size() + 10, '\0');
  EXPECT_EQ(zip_fread(f, back.data(), back.size()), content.size());
  back.resize(content.size());
  EXPECT_EQ(back, content);
  zip_fclose(f);
  zip_close(z);

  // An archive that cannot be written keeps the file it was to hold.
  const QString blocked = tmp.path() + "/Blocked.log";
  WriteFile(blocked, content);
  // A folder of that name blocks the archive. The log may be deleted only once its archive is
  // complete, so it must still be there at full size.
  QDir().mkpath(tmp.path() + "/Blocked.zip");  // a folder where the archive should go
  EXPECT_FALSE(ZipFile(blocked));
  EXPECT_TRUE(QFileInfo(blocked).size() == content.size());
  EXPECT_TRUE(QFileInfo(tmp.path() + "/Blocked.zip").isDir());

  EXPECT_FALSE(ZipFile(tmp.path() + "/missing.log"));
  EXPECT_FALSE(QFile::exists(tmp.path() + "/missing.zip"));
  EXPECT_FALSE(ZipFile(""));
}

TEST_F(UtilsTest, OldLogsAreDeletedOldestFirst) {
  QTemporaryDir tmp;
  // LogsFolder is a global that other code uses, so it is put back at the end.
  const QString saved = LogsFolder;
  LogsFolder = tmp.path() + "/Logs/";
  QDir().mkpath(LogsFolder);
  for (const char* name : {"Sql_2024_01_03.log", "Sql_2024_01_01.log", "Sql_2024_01_02.zip", "Backup_2020_01_01.log"})
    WriteFile(LogsFolder + name, "x");
  // The files are written in the order 03, 01, 02, so the removal of 01 shows that the date in the
  // name decides and not the time of writing. The pattern spares the Backup file, although its
  // date is the oldest of all.
  DeleteOldLogs("Sql_*.*", 0);
  QStringList left;
  FindFiles(LogsFolder, "*", left);
  EXPECT_EQ(left, QStringList({LogsFolder + "Backup_2020_01_01.log", LogsFolder + "Sql_2024_01_02.zip",
                               LogsFolder + "Sql_2024_01_03.log"}));
  LogsFolder = saved;
}

TEST_F(UtilsTest, FreeSpaceAsksUntilCancelled) {
  QTemporaryDir tmp;
  QStringList asked;
  // Each question adds two entries, text and caption. After the first the list holds 2, which is
  // below 4, so the answer is to try again; after the second it holds 4 and the answer is Cancel.
  SetFreeSpacePrompt([&](const QString& text, const QString& caption) {
    asked << text << caption;
    return asked.size() < 4;  // OK once, then Cancel
  });
  // None of these folders exists yet, so the check has to work with one further up that does.
  EXPECT_TRUE(CheckFreeSpace(tmp.path() + "/not/yet/made.qiro", 1));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_FALSE(CheckFreeSpace(tmp.path(), INT64_MAX));
  ASSERT_EQ(asked.size(), 4);
  EXPECT_TRUE(asked[0].contains(tmp.path())) << asked[0].toStdString();
  EXPECT_EQ(asked[1], GetLangStr(81));
  // The lambda refers to the local list, so it must be removed before the test ends.
  SetFreeSpacePrompt(nullptr);
  EXPECT_FALSE(CheckFreeSpace(tmp.path(), INT64_MAX));  // the console frontend answers Cancel
}

TEST_F(UtilsTest, HashesAndScrambler) {
  // This is the well-known MD5 value of empty input.
  EXPECT_EQ(GetHash("", 0).toHex(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GetStrHash("a"), GetHash("a\0", 2));  // UTF-16LE code units
  // An empty text gives 0 and not the first bytes of the MD5 value above.
  EXPECT_EQ(GetStrHashInt64(""), 0);
  const QByteArray h = GetStrHash("uid@example");
  int64_t expected = 0;
  // The number is made of the first eight bytes of the hash, in the byte order of the machine.
  memcpy(&expected, h.constData(), 8);
  EXPECT_EQ(GetStrHashInt64("uid@example"), expected);

  EXPECT_EQ(CryptString(""), "");
  EXPECT_EQ(DecryptString(""), "");
  // The length is given because the data is binary: nine letters and two bytes that are not text.
  // Each byte becomes two hex digits, hence the 22 below.
  const QByteArray secret("masterkey\x01\xff", 11);
  const QByteArray scrambled = CryptString(secret);
  EXPECT_EQ(scrambled.size(), 22);
  EXPECT_EQ(scrambled, scrambled.toUpper());
  EXPECT_EQ(QByteArray::fromHex(scrambled).size(), 11);
  EXPECT_EQ(DecryptString(scrambled), secret);
  EXPECT_EQ(DecryptString(scrambled.toLower()), secret);
  EXPECT_EQ(DecryptString("zz"), DecryptString("00"));    // bad digits count as 0
  EXPECT_EQ(DecryptString("001").size(), 1);              // a lone last digit is ignored
}

TEST_F(UtilsTest, Resources) {
  // The bytes are Windows-1252: E9 is an accented e, and 80 is the euro sign, which Latin-1 would
  // turn into a control character.
  RegisterResource("To25_0Script", QByteArray("select 1 from rdb$database; -- caf\xe9 \x80"));
  EXPECT_EQ(LoadTextFromResource("To25_0Script"), QString("select 1 from rdb$database; -- caf\u00e9 \u20ac"));
  // An unknown name throws, so a missing script cannot pass for an empty one.
  EXPECT_THROW(LoadTextFromResource("NoSuchScript"), EResNotFound);
}
