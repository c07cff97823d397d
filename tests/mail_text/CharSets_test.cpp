// The character-set table, conversions both ways and the header coder.
#include <gtest/gtest.h>

#include "mail/CharSets.h"
#include "platform/text/CodePage.h"
#include "Bytes.h"

TEST(CharSets, NamesAndLookup) {
  EXPECT_EQ(ToCharSetName(QStringLiteral("iso_8859-1")), QStringLiteral("ISO88591"));
  EXPECT_EQ(ToCharSetName(QStringLiteral("Iso-8859-1")), QStringLiteral("ISO88591"));
  EXPECT_EQ(ToCharSetName(QStringLiteral(u"ütf-8 ")), QStringLiteral("TF8"));
  struct {
    const char* Name;
    int Index;
  } cases[] = {{"UTF-8", 23}, {"utf8", 23},        {"utf_8", 23},       {"ks_c_5601-1987", 19}, {"KSC56011987", 19},
               {"gb2312", 6}, {"big5", 9},         {"windows-1252", 26}, {"WINDOWS1251", 12},   {"tis620", 20},
               {"gbk", 8},    {"x-unknown", -1},   {"", -1},            {"cp1252", -1},         {"iso-8859-16", -1}};
  for (const auto& c : cases) EXPECT_EQ(FindCharSetIndex(QString::fromLatin1(c.Name)), c.Index) << c.Name;
  EXPECT_EQ(QString::fromLatin1(CharSets[20].FullName), QStringLiteral("Thai (TIS-620)"));
  EXPECT_EQ(CharSets[8].CodePage, 0);
  EXPECT_EQ(CharSets[22].CodePage, 65000);
}

// One sample a row: the bytes decode to the text, and the text encodes back to the bytes.
TEST(CharSets, EveryRowConvertsBothWays) {
  struct TCase {
    const char* CharSet;
    QByteArray Bytes;
    QString Text;
  } cases[] = {
      {"ISO-8859-6", B("\xc7"), QStringLiteral(u"\u0627")},
      {"Windows-1256", B("\xc7"), QStringLiteral(u"\u0627")},
      {"ISO-8859-4", B("\xa1"), QStringLiteral(u"\u0104")},
      {"Windows-1257", B("\xc0"), QStringLiteral(u"\u0104")},
      {"ISO-8859-2", B("\xb1"), QStringLiteral(u"\u0105")},
      {"Windows-1250", B("\xb9"), QStringLiteral(u"\u0105")},
      {"GB2312", B("\xc4\xe3\xba\xc3"), QStringLiteral(u"\u4f60\u597d")},
      {"GB18030", B("\xc4\xe3\x81\x30\x81\x30"), QStringLiteral(u"\u4f60\u0080")},
      {"GBK", B("a\xc4\xe3\xba\xc3"), QStringLiteral(u"a\u4f60\u597d")},
      {"Big5", B("\xa4\xa4"), QStringLiteral(u"\u4e2d")},
      {"ISO-8859-5", B("\xb0"), QStringLiteral(u"\u0410")},
      {"KOI8-R", B("\xe1"), QStringLiteral(u"\u0410")},
      {"Windows-1251", B("\xc0"), QStringLiteral(u"\u0410")},
      {"KOI8-U", B("\xa4"), QStringLiteral(u"\u0454")},
      {"ISO-8859-7", B("\xc1"), QStringLiteral(u"\u0391")},
      {"Windows-1253", B("\xc1"), QStringLiteral(u"\u0391")},
      {"Windows-1255", B("\xe0"), QStringLiteral(u"\u05d0")},
      {"ISO-2022-JP", B("\x1b$B$3$s\x1b(B"), QStringLiteral(u"\u3053\u3093")},
      {"EUC-KR", B("\xc7\xd1"), QStringLiteral(u"\ud55c")},
      {"ks_c_5601-1987", B("\xc7\xd1\x81\x41"), QStringLiteral(u"\ud55c\uac02")},
      {"TIS-620", B("\xa1"), QStringLiteral(u"\u0e01")},
      {"ISO-8859-9", B("\xd0"), QStringLiteral(u"\u011e")},
      {"UTF-7", B("+AKM-"), QStringLiteral(u"\u00a3")},
      {"UTF-8", B("\xc3\xa9"), QStringLiteral(u"\u00e9")},
      {"ISO-8859-1", B("\xe9"), QStringLiteral(u"\u00e9")},
      {"ISO-8859-15", B("\xa4"), QStringLiteral(u"\u20ac")},
      {"Windows-1252", B("\x80"), QStringLiteral(u"\u20ac")},
  };
  ASSERT_EQ(std::size(cases), size_t(CharSetCount));
  for (const TCase& c : cases) {
    const QString cs = QString::fromLatin1(c.CharSet);
    EXPECT_EQ(CharSetDecode(cs, c.Bytes), c.Text) << c.CharSet;
    QByteArray bytes;
    bool used = true;
    CharSetEncode(cs, c.Text, '?', bytes, used);
    EXPECT_EQ(bytes, c.Bytes) << c.CharSet;
    EXPECT_FALSE(used) << c.CharSet;
  }
}

// Bytes a converter cannot read: "?" at or above 128, the byte itself below; NUL gives nothing.
TEST(CharSets, ConverterRowsReplaceWhatTheyCannotRead) {
  const QString gbk = QStringLiteral("GBK"), tis = QStringLiteral("TIS-620");
  EXPECT_EQ(CharSetDecode(gbk, B("a\x81")), QStringLiteral("a?"));           // incomplete at the end
  EXPECT_EQ(CharSetDecode(gbk, B("a\x81\x20" "b")), QStringLiteral("a? b"));  // invalid trail byte
  EXPECT_EQ(CharSetDecode(gbk, B("\xff" "c")), QStringLiteral("?c"));
  EXPECT_EQ(CharSetDecode(gbk, B("x\0y")), QStringLiteral("xy"));
  EXPECT_EQ(CharSetDecode(tis, B("\xa0\xa1")), QStringLiteral(u"?\u0e01"));
  EXPECT_EQ(CharSetDecode(tis, QByteArray("Plain ASCII text.")), QStringLiteral("Plain ASCII text."));
  EXPECT_EQ(CharSetDecode(tis, QByteArray()), QString());
}

// A NUL byte gives no character in any set of the table, and the value goes on after it.
TEST(CharSets, NulBytesDoNotEndTheText) {
  for (const TCharSet& cs : CharSets) {
    EXPECT_EQ(CharSetDecode(QLatin1String(cs.Name), B("a\0b")), QStringLiteral("ab")) << cs.Name;
    EXPECT_EQ(CharSetDecode(QLatin1String(cs.Name), B("\0x\0")), QStringLiteral("x")) << cs.Name;
  }
  EXPECT_EQ(CharSetDecode(QStringLiteral("Shift_JIS"), B("a\0b")), QStringLiteral("ab"));
}

// Sets of two and four bytes a character: a zero byte is half of an ordinary character, so NUL
// characters go only after decoding; a byte-order mark is no text.
TEST(CharSets, WideSetsDecodeWithTheirZeroBytes) {
  struct TCase {
    const char* CharSet;
    QByteArray Bytes;
  } cases[] = {
      {"UTF-16LE", B("a\0\xe9\0\x2d\x4e")},
      {"UTF-16LE", B("\xff\xfe" "a\0\xe9\0\x2d\x4e")},
      {"UTF-16BE", B("\0a\0\xe9\x4e\x2d")},
      {"UTF-16BE", B("\xfe\xff\0a\0\xe9\x4e\x2d")},
      {"utf-16", B("\xff\xfe" "a\0\xe9\0\x2d\x4e")},  // the mark names the order
      {"UTF-16", B("\0a\0\xe9\x4e\x2d")},              // without one: big-endian
      {"UTF-32LE", B("a\0\0\0\xe9\0\0\0\x2d\x4e\0\0")},
      {"UTF-32BE", B("\0\0\xfe\xff\0\0\0a\0\0\0\xe9\0\0\x4e\x2d")},
      {"UTF-32", B("\xff\xfe\0\0" "a\0\0\0\xe9\0\0\0\x2d\x4e\0\0")},
      {"UTF-32", B("\0\0\0a\0\0\0\xe9\0\0\x4e\x2d")},
      {"UTF-16LE", B("a\0\0\0\xe9\0\x2d\x4e")},  // a NUL character in the text is dropped
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CharSetDecode(QString::fromLatin1(c.CharSet), c.Bytes), QStringLiteral(u"a\u00e9\u4e2d"))
        << c.CharSet << " " << c.Bytes.toHex().constData();
}

// A set outside the table decodes through iconv when iconv knows it.
TEST(CharSets, SetsOutsideTheTable) {
  EXPECT_EQ(CharSetDecode(QStringLiteral("Shift_JIS"), B("\x93\xfa\x96\x7b\x8c\xea")), QStringLiteral(u"日本語"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("euc-jp"), B("\xc6\xfc\xcb\xdc")), QStringLiteral(u"日本"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("latin1"), B("\xe9")), QStringLiteral(u"é"));
  // US-ASCII with 8-bit bytes, and names iconv does not know, are read in the ANSI code page.
  ASSERT_EQ(AnsiCodePage(), 1252);
  EXPECT_EQ(CharSetDecode(QStringLiteral("us-ascii"), B("\x80")), QStringLiteral(u"\u20ac"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("x-no-such-set"), B("\x80\xe9")), QStringLiteral(u"\u20ac\u00e9"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("UTF-8//IGNORE"), B("\x80")), QStringLiteral(u"\u20ac"));
}

TEST(CharSets, CodePageRowsDecode) {
  // Bytes a single-byte page leaves undefined keep their number, both ways; broken UTF-8 gives
  // U+FFFD.
  EXPECT_EQ(CharSetDecode(QStringLiteral("Windows-1252"), B("\x81")), QStringLiteral(u"\u0081"));
  const QByteArray undefined = B("\x81\x8d\x8f\x90\x9d");
  EXPECT_EQ(CharSetEncode(QStringLiteral("Windows-1252"), CharSetDecode(QStringLiteral("Windows-1252"), undefined)),
            QString::fromLatin1(undefined));
  EXPECT_EQ(CharSetDecode(QStringLiteral("utf-8"), B("a\xc3")), QStringLiteral(u"a\ufffd"));
  // The text overload takes each character as a byte; anything above 255 is "?" first.
  EXPECT_EQ(CharSetDecode(QStringLiteral("koi8-r"), QStringLiteral(u"\u00e1\u4e2d")), QStringLiteral(u"\u0410?"));
}

TEST(CharSets, EncodeMarksTheDefaultCharacter) {
  struct TCase {
    const char* CharSet;
    QString Text;
    char Default;
    QByteArray Bytes;
    bool Used;
  } cases[] = {
      {"GBK", QStringLiteral("ab"), '?', "ab", false},
      {"GBK", QStringLiteral(u"a\u0e01b"), '?', "a?b", true},
      {"GBK", QStringLiteral(u"\U0001F600"), '*', "**", true},  // each code unit on its own
      {"TIS-620", QStringLiteral(u"\u0e01\u4e2d"), '?', B("\xa1?"), true},
      {"Windows-1252", QStringLiteral(u"a\u4e2db"), '?', "a?b", true},
      {"Windows-1252", QStringLiteral(u"a\u4e2db"), '#', "a#b", true},
      {"Windows-1251", QStringLiteral(u"\U0001F600!"), '?', "?!", true},  // a surrogate pair is one character
      {"UTF-8", QStringLiteral(u"a\u4e2d"), '?', B("a\xe4\xb8\xad"), false},
      {"ISO-2022-JP", QStringLiteral(u"\u3053\u0e01"), '#', B("\x1b$B$3\x1b(B?"), false},
      {"GB18030", QStringLiteral(u"\u0e01"), '?', B("\x81\x32\xce\x39"), false},
      {"x-unknown", QStringLiteral(u"\u00e9\u4e2d"), '#', B("\xe9?"), false},  // narrowed through the ANSI page
      {"UTF-8", QString(), '?', QByteArray(), false},
  };
  for (const TCase& c : cases) {
    QByteArray bytes;
    bool used = !c.Used;
    CharSetEncode(QString::fromLatin1(c.CharSet), c.Text, c.Default, bytes, used);
    EXPECT_EQ(bytes, c.Bytes) << c.CharSet << " " << c.Text.toStdString();
    EXPECT_EQ(used, c.Used) << c.CharSet << " " << c.Text.toStdString();
  }
  EXPECT_EQ(CharSetEncode(QStringLiteral("koi8-r"), QStringLiteral(u"\u0410\u4e2d")), QStringLiteral(u"\u00e1?"));
}

TEST(CharSets, RawByteStrings) {
  EXPECT_EQ(StringToRawByteString(QStringLiteral(u"a\u00ff\u0100")), B("a\xff?"));
  EXPECT_EQ(RawByteStringToString(B("a\xff")), QStringLiteral(u"a\u00ff"));
}

TEST(CharSets, HeaderCoder) {
  EXPECT_TRUE(TCharSetHeaderCoder::ClassCanHandle(QStringLiteral("KOI8-U")));
  EXPECT_TRUE(TCharSetHeaderCoder::ClassCanHandle(QStringLiteral("koi8u")));
  EXPECT_FALSE(TCharSetHeaderCoder::ClassCanHandle(QStringLiteral("x-unknown")));
  EXPECT_EQ(TCharSetHeaderCoder::ClassDecode(QStringLiteral("koi8-r"), B("\xe1")), QStringLiteral(u"\u0410"));
  EXPECT_EQ(TCharSetHeaderCoder::ClassEncode(QStringLiteral("koi8-r"), QStringLiteral(u"\u0410\u4e2d")), B("\xe1?"));

  // Registered by the program's start-up; the registry hands it out for the table's sets.
  const THeaderCoder* coder = FindHeaderCoder(QStringLiteral("ks_c_5601-1987"));
  ASSERT_NE(coder, nullptr);
  EXPECT_EQ(coder->Decode(QStringLiteral("ks_c_5601-1987"), B("\xc7\xd1")), QStringLiteral(u"\ud55c"));
  UnregisterCharSetHeaderCoder();
  EXPECT_EQ(FindHeaderCoder(QStringLiteral("ks_c_5601-1987")), nullptr);
  RegisterCharSetHeaderCoder();
  RegisterCharSetHeaderCoder();  // twice is once
  EXPECT_EQ(FindHeaderCoder(QStringLiteral("koi8u")), coder);
  UnregisterCharSetHeaderCoder();
  EXPECT_EQ(FindHeaderCoder(QStringLiteral("koi8u")), nullptr);
  RegisterCharSetHeaderCoder();
}

// One bad unit of UTF-16 or UTF-32 is one U+FFFD and the text after it stays aligned; UCS-2
// and UCS-4 read as UTF-16 and UTF-32 (a mark decides the order, big-endian without one); an
// encoded word reads its bytes by the same rule as a body.
TEST(CharSets, WideSetsReplaceABadUnitWhole) {
  const QString after = QStringLiteral(u" after \u4e2d");
  struct TCase {
    const char* CharSet;
    QByteArray Bytes;
    QString Text;
  } cases[] = {
      {"UTF-16LE", B("a\0\x00\xd8 \0a\0f\0t\0e\0r\0 \0\x2d\x4e"), QStringLiteral(u"a\ufffd") + after},    // lone high surrogate
      {"UTF-16BE", B("\0a\xdc\x00\0 \0a\0f\0t\0e\0r\0 \x4e\x2d"), QStringLiteral(u"a\ufffd") + after},    // lone low surrogate
      {"UTF-16", B("\xfe\xff\0a\xd8\x3d\xde\x00\0b"), QStringLiteral(u"a\U0001F600b")},  // a pair is one character
      {"UTF-16", B("\xfe\xff\0a\0"), QStringLiteral(u"a\ufffd")},                           // odd length
      {"UTF-32LE", B("a\0\0\0\0\0\x11\0 \0\0\0a\0\0\0f\0\0\0t\0\0\0e\0\0\0r\0\0\0 \0\0\0\x2d\x4e\0\0"),
       QStringLiteral(u"a\ufffd") + after},                                                                      // beyond U+10FFFF
      {"UTF-32BE", B("\0\0\0a\0\0\xd8\0\0\0\0b"), QStringLiteral(u"a\ufffdb")},               // a surrogate value
      {"UTF-32", B("\0\0\0a\0\0\0"), QStringLiteral(u"a\ufffd")},                               // three bytes left
      {"UCS-2", B("\xff\xfe" "a\0\xe9\0"), QStringLiteral(u"a\u00e9")},
      {"ucs-2", B("\0a\0\xe9"), QStringLiteral(u"a\u00e9")},
      {"UCS-2LE", B("a\0\xe9\0"), QStringLiteral(u"a\u00e9")},
      {"UCS-4", B("\0\0\0a\0\0\0\xe9"), QStringLiteral(u"a\u00e9")},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CharSetDecode(QString::fromLatin1(c.CharSet), c.Bytes), c.Text) << c.CharSet << " " << c.Bytes.toHex().constData();
  // "Zo\u00eb" in UTF-16 without a mark, as a body and as an encoded word.
  EXPECT_EQ(CharSetDecode(QStringLiteral("utf-16"), B("\0Z\0o\0\xeb")), QStringLiteral(u"Zo\u00eb"));
  EXPECT_EQ(DecodeHeader("=?utf-16?B?AFoAbwDr?="), QStringLiteral(u"Zo\u00eb"));
  EXPECT_EQ(DecodeHeader("=?UTF-32?B?AAAAWgAAAG8AAADr?="), QStringLiteral(u"Zo\u00eb"));
}

// Windows-1255 reads a byte as one character like the other single-byte pages: an undefined
// byte keeps its number in its own place, and both ways.
TEST(CharSets, Windows1255ByteForByte) {
  const QString cs = QStringLiteral("windows-1255");
  EXPECT_EQ(CharSetDecode(cs, B("\xe0\xe1 \xe0\xdb\xe1")), QStringLiteral(u"\u05d0\u05d1 \u05d0\u00db\u05d1"));
  const QByteArray undefined = B("\x81\x8a\x8c\x8d\x8e\x8f\x90\x9a\x9c\x9d\x9e\x9f\xca\xd9\xda\xdb\xdc\xdd\xde\xdf\xfb\xfc\xff");
  EXPECT_EQ(CharSetEncode(cs, CharSetDecode(cs, undefined)), QString::fromLatin1(undefined));
  // A letter with its point is two bytes; a character that iconv writes as both is kept too.
  EXPECT_EQ(CharSetDecode(cs, B("\xf9\xd1")), QStringLiteral(u"\u05e9\u05c1"));
  EXPECT_EQ(CharSetEncode(cs, QStringLiteral(u"\u05e9\u05c1")), QStringLiteral("\xf9\xd1"));
  EXPECT_EQ(DecodeHeader("=?windows-1255?B?4Nvh?="), QStringLiteral(u"\u05d0\u00db\u05d1"));
}
