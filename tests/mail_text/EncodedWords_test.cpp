// RFC 2047 encoded words: decoding (Q and B, joined words, unknown sets, malformed input) and
// encoding, and raw 8-bit header text.
#include <gtest/gtest.h>

#include "mail/CharSets.h"
#include "mail/MimeHeaders.h"
#include "Bytes.h"

TEST(EncodedWords, DecodeTable) {
  struct TCase {
    QByteArray Raw;
    const char* Default;
    QString Text;
  } cases[] = {
      // Q and B, either case of the encoding letter, padding optional.
      {"=?utf-8?Q?Caf=C3=A9?=", "", QStringLiteral(u"Caf\u00e9")},
      {"=?UTF-8?B?Q2Fmw6k=?=", "", QStringLiteral(u"Caf\u00e9")},
      {"=?UTF-8?b?Q2Fmw6k?=", "", QStringLiteral(u"Caf\u00e9")},
      {"=?iso-8859-1?q?a_b?=", "", QStringLiteral("a b")},
      {"=?utf-8*en?Q?hi?=", "", QStringLiteral("hi")},
      {"=?utf-8?Q?\?=", "", QString()},
      // Blanks between adjacent words vanish, also across a fold; other text stays.
      {"=?utf-8?Q?a?= =?utf-8?Q?b?=", "", QStringLiteral("ab")},
      {"=?utf-8?Q?a?=\r\n\t=?utf-8?Q?b?=", "", QStringLiteral("ab")},
      {"Re: =?utf-8?Q?x?= and =?utf-8?Q?y?= !", "", QStringLiteral("Re: x and y !")},
      {"abc=?utf-8?Q?d?=e", "", QStringLiteral("abcde")},
      // A character split between two words of one set survives, in Q, in B and mixed.
      {"=?UTF-8?Q?=C3?= =?utf-8?Q?=A9?=", "", QStringLiteral(u"\u00e9")},
      {"=?utf-8?B?5pc=?= =?utf-8?B?pQ==?=", "", QStringLiteral(u"\u65e5")},
      {"=?utf-8?B?5pc=?= =?utf-8?Q?=A5?=", "", QStringLiteral(u"\u65e5")},
      {"=?iso-8859-1?Q?=E9?= =?utf-8?Q?=C3=A9?=", "", QStringLiteral(u"\u00e9\u00e9")},
      // Sets of the table through the header coder, sets iconv knows by name.
      {"=?windows-1251?Q?=C0=C1?=", "", QStringLiteral(u"\u0410\u0411")},
      {"=?ks_c_5601-1987?B?x9E=?=", "", QStringLiteral(u"\ud55c")},
      {"=?gbk?B?xOO6ww==?=", "", QStringLiteral(u"\u4f60\u597d")},
      {"=?TIS-620?Q?=A1?=", "", QStringLiteral(u"\u0e01")},
      {"=?ISO-2022-JP?B?GyRCJDMkcxsoQg==?=", "", QStringLiteral(u"\u3053\u3093")},
      {"=?windows-1254?Q?=D0?=", "", QStringLiteral(u"\u011e")},
      // Unknown sets and malformed words stay as written, blanks included.
      {"=?x-nonsense?Q?abc?=", "", QStringLiteral("=?x-nonsense?Q?abc?=")},
      {"=?x-nonsense?Q?a?= =?utf-8?Q?b?=", "", QStringLiteral("=?x-nonsense?Q?a?= b")},
      {"=?utf-8?Q?a?= =?x-nonsense?Q?b?=", "", QStringLiteral("a =?x-nonsense?Q?b?=")},
      {"=?utf-8?B?###?=", "", QStringLiteral("=?utf-8?B?###?=")},
      {"=?utf-8?X?abc?=", "", QStringLiteral("=?utf-8?X?abc?=")},
      {"=?utf-8?Q?abc", "", QStringLiteral("=?utf-8?Q?abc")},
      {"=?utf-8?Q?a b?=", "", QStringLiteral("=?utf-8?Q?a b?=")},
      {"=?utf-8?Q?a=ZZb=?=", "", QStringLiteral("a=ZZb=")},
      {"=?//IGNORE?Q?a?=", "", QStringLiteral("=?//IGNORE?Q?a?=")},
      {"=?", "", QStringLiteral("=?")},
      {"=?=?=?=?", "", QStringLiteral("=?=?=?=?")},
      {"=?\?\?=", "", QStringLiteral("=?\?\?=")},
      {"?= =?", "", QStringLiteral("?= =?")},
      // Raw 8-bit text: the default set, else UTF-8 when valid, else the ANSI page.
      {B("\xc0\xc1 =?utf-8?Q?x?="), "windows-1251", QStringLiteral(u"\u0410\u0411 x")},
      {B("Caf\xc3\xa9"), "", QStringLiteral(u"Caf\u00e9")},
      {B("Caf\xc3\xa9"), "us-ascii", QStringLiteral(u"Caf\u00e9")},
      {B("Caf\xe9"), "", QStringLiteral(u"Caf\u00e9")},
      {B("\x80"), "x-nonsense", QStringLiteral(u"\u20ac")},
      {"", "", QString()},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DecodeHeader(c.Raw, QString::fromLatin1(c.Default)), c.Text) << c.Raw.constData();
}

// Input of every shape decodes without a crash and loses no ASCII text outside valid words.
TEST(EncodedWords, GarbageNeverCrashes) {
  const QByteArray pieces[] = {"=?", "?=", "?", "=", "Q", "B", "utf-8", " ", "\r\n", "=C3", "\xff", QByteArray("\0", 1), "ab=="};
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    QByteArray raw;
    const int n = static_cast<int>(seed % 12);
    for (int k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      raw.append(pieces[(seed >> 16) % std::size(pieces)]);
    }
    seed = seed * 1103515245u + 12345u;
    const QString text = DecodeHeader(raw, QStringLiteral("utf-8"));
    if (!raw.contains("=?")) {
      EXPECT_EQ(text, QString::fromUtf8(raw));
    }
  }
}

TEST(EncodedWords, EncodeShortTexts) {
  EXPECT_EQ(EncodeHeader(QStringLiteral("Plain subject"), QStringLiteral("UTF-8")), QByteArray("Plain subject"));
  EXPECT_EQ(EncodeHeader(QStringLiteral(u"Caf\u00e9"), QStringLiteral("UTF-8")), QByteArray("=?UTF-8?B?Q2Fmw6k=?="));
  EXPECT_EQ(EncodeHeader(QStringLiteral(u"Caf\u00e9 a_b?=c"), QStringLiteral("UTF-8"), 'Q'),
            QByteArray("=?UTF-8?Q?Caf=C3=A9_a=5Fb=3F=3Dc?="));
  EXPECT_EQ(EncodeHeader(QStringLiteral(u"\u0410"), QStringLiteral("koi8-r"), 'Q'), QByteArray("=?koi8-r?Q?=E1?="));
  // ASCII that would read as an encoded word is encoded itself.
  const QString tricky = QStringLiteral("=?utf-8?Q?x?=");
  EXPECT_NE(EncodeHeader(tricky, QStringLiteral("UTF-8")), tricky.toLatin1());
  EXPECT_EQ(DecodeHeader(EncodeHeader(tricky, QStringLiteral("UTF-8"))), tricky);
  // A character set nobody knows would give words without text: UTF-8 takes its place.
  for (const char* cs : {"x-unknown", "", "utf-8//TRANSLIT"}) {
    const QByteArray encoded = EncodeHeader(QStringLiteral(u"Gr\u00fc\u00dfe"), QString::fromLatin1(cs));
    EXPECT_EQ(encoded, QByteArray("=?UTF-8?B?R3LDvMOfZQ==?=")) << cs;
  }
}

// Long texts become several words of at most 75 characters; each word ends between characters,
// so every word decodes on its own, and the whole decodes to the text.
TEST(EncodedWords, EncodeLongTextsRoundTrip) {
  const QString texts[] = {
      QStringLiteral(u"\u65e5\u672c\u8a9e\u306e\u4ef6\u540d ").repeated(12),
      QStringLiteral(u"Gr\u00fc\u00dfe aus K\u00f6ln, \U0001F600 und mehr ").repeated(6),
  };
  const char* sets[] = {"UTF-8", "ISO-2022-JP", "GBK", "windows-1252"};
  for (const QString& text : texts) {
    for (const char* cs : sets) {
      for (char enc : {'B', 'Q'}) {
        const QString charSet = QString::fromLatin1(cs);
        QByteArray bytes;
        bool used = false;
        CharSetEncode(charSet, text, '?', bytes, used);
        if (used || CharSetDecode(charSet, bytes) != text) continue;  // the set cannot hold this text
        const QByteArray encoded = EncodeHeader(text, charSet, enc);
        for (const QByteArray& word : encoded.split(' ')) {
          EXPECT_LE(word.size(), 75) << cs << enc;
          EXPECT_FALSE(DecodeHeader(word).contains(QChar(0xFFFD))) << cs << enc << word.constData();
        }
        EXPECT_EQ(DecodeHeader(encoded), text) << cs << enc;
      }
    }
  }
}
