// Internal links inside the hyperlink fields of a tab's RTF: written as link ids for the
// database, as full RTF-escaped targets in memory.
#include <gtest/gtest.h>

#include <QStringList>
#include <map>

#include "model/notes/RtfLinks.h"
#include "platform/text/CodePage.h"

namespace {
QByteArray Field(const QByteArray& Target) {
  return "{\\field{\\*\\fldinst HYPERLINK \"" + Target + "\"}}{\\fldrslt x}}";
}
}  // namespace

// Units the ANSI code page writes as a byte of their own go as that byte; every other unit,
// above 255 or without a byte in the page (C1 controls, or a Latin letter under a Cyrillic
// code page), as its escape.
TEST(RtfLinks, EncodeLinkEscapesUnitsTheCodePageLacks) {
  EXPECT_EQ(EncodeLink(QStringLiteral("a\\b\u00e9")), QByteArray("a\\b\xe9"));
  EXPECT_EQ(EncodeLink(QString(QChar(1060)) + u'x' + QChar(0x4E2D)), QByteArray("\\u1060x\\u20013"));
  EXPECT_EQ(EncodeLink(QString(QChar(0x8D)) + u'1' + QChar(0x80)), QByteArray("\\u141 ?1\\u128"));
  const int saved = AnsiCodePage();
  ASSERT_TRUE(SetAnsiCodePage(1251));
  const QString link = QStringLiteral("qiro://caf\u00e9/\u00a0\u0451");
  const QByteArray encoded = EncodeLink(link);
  SetAnsiCodePage(saved);
  EXPECT_EQ(encoded, QByteArray("qiro://caf\\u233/\xa0\\u1105"));
}

// The decoding of a target: "%20", "\u" escapes with their fallbacks and the "\ucN" keyword,
// doubled or quadrupled backslashes.
TEST(RtfLinks, DecodeTarget) {
  const struct {
    const char* in;
    QString out;
  } cases[] = {
      {"qiro://C:\\\\My%20Data\\\\a.qiro/notes/1", QStringLiteral("qiro://C:\\My Data\\a.qiro/notes/1")},
      {"qiro://\\\\\\\\srv\\\\\\\\a.qiro/notes/1", QStringLiteral("qiro://\\srv\\a.qiro/notes/1")},
      {"qiro://X\\u1060 ?Y", QStringLiteral("qiro://X") + QChar(1060) + u'Y'},
      {"qiro://X\\u1060 \\'d4Y", QStringLiteral("qiro://X") + QChar(1060) + u'Y'},
      {"qiro://X\\uc1\\u233?Y", QStringLiteral("qiro://X") + QChar(233) + QStringLiteral("?Y")},
      {"qiro://X\\u20013Y", QStringLiteral("qiro://X") + QChar(0x4E2D) + u'Y'},
      {"qiro://X\\u-12Y", QStringLiteral("qiro://X\\u-12Y")},  // below 1: left alone
      {"qiro://C:\\\\users\\\\a.qiro", QStringLiteral("qiro://C:\\users\\a.qiro")},
      // A doubled backslash is a path separator even before "u" and digits or "uc" and a digit.
      {"qiro://C:\\\\Users\\\\u1234\\\\", QStringLiteral("qiro://C:\\Users\\u1234\\")},
      {"qiro://C:\\\\x\\\\uc1b", QStringLiteral("qiro://C:\\x\\uc1b")},
      {"qiro://\\\\\\\\srv\\\\\\\\u1234", QStringLiteral("qiro://\\srv\\u1234")},
      // A server share (a run of two) among single separators: everything was doubled once.
      {"qiro://\\\\\\\\srv\\\\share\\\\a.qiro", QStringLiteral("qiro://\\\\srv\\share\\a.qiro")},
      // A separator right before an escape: a pair, then the escape.
      {"qiro://C:\\\\\\u1060 ?x", QStringLiteral("qiro://C:\\") + QChar(1060) + u'x'},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeRtfLink(c.in), c.out) << c.in;
}

// Collapsing registers the decoded links and writes their ids; expanding writes them back as
// RTF text; links of other schemes and unterminated fields stay as they are.
TEST(RtfLinks, CollapseAndExpand) {
  const QByteArray original = "{\\rtf1 " + Field("qiro://C:\\\\My%20\\u1060 ?DB.qiro/notes/42") +
                              Field("http://example.com/a") + Field("qiro://second") +
                              "{\\field{\\*\\fldinst HYPERLINK \"qiro://open}";
  std::map<int64_t, QString> links;
  QByteArray rtf = original;
  EXPECT_TRUE(CollapseRtfLinks(rtf, [&](const QString& link) {
    const int64_t id = 1000 + static_cast<int64_t>(links.size());
    links[id] = link;
    return id;
  }));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1000], QStringLiteral("qiro://C:\\My ") + QChar(1060) + QStringLiteral("DB.qiro/notes/42"));
  EXPECT_EQ(links[1001], QStringLiteral("qiro://second"));
  EXPECT_EQ(rtf, "{\\rtf1 " + Field("1000") + Field("http://example.com/a") + Field("1001") +
                     "{\\field{\\*\\fldinst HYPERLINK \"qiro://open}");

  QByteArray back = rtf;
  EXPECT_TRUE(ExpandRtfLinks(back, [&](int64_t id) { return links.count(id) ? links[id] : QString(); }));
  EXPECT_EQ(back, "{\\rtf1 " + Field("qiro://C:\\\\My \\u1060DB.qiro/notes/42") + Field("http://example.com/a") +
                      Field("qiro://second") + "{\\field{\\*\\fldinst HYPERLINK \"qiro://open}");

  // Unknown ids and text that is no id stay.
  QByteArray unknown = Field("77") + Field("abc");
  EXPECT_FALSE(ExpandRtfLinks(unknown, [](int64_t) { return QString(); }));
  EXPECT_EQ(unknown, Field("77") + Field("abc"));
}

// A link survives any number of loads and stores: a character above 255 followed by a blank
// or a digit keeps both (a blank after an escape would otherwise be read as the escape's
// fallback, a digit as part of its number).
TEST(RtfLinks, ExpandedLinksCollapseToThemselves) {
  const QString links[] = {
      QStringLiteral("qiro://C:\\\u041c\u043e\u0438 \u0434\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b\\a.qiro/notes/1"),
      QStringLiteral("qiro://D:\\\u0424\u0031\u0032\\\u0101\u0039\\\u4e2d\u0037.qiro/notes/2"),
      QStringLiteral("qiro://E:\\\u0424  \u0424 ?x\\\u0424\u0020\\'41.qiro"),
      QStringLiteral("qiro://F:\\plain \u00e9 1\\\u0424?.qiro"),
      QStringLiteral("qiro://\\\\srv\\share\\\u0424\\a.qiro/notes/3"),
      QStringLiteral("qiro://C:\\Users\\u1234\\uc1b\\\u0424\\u12.qiro"),
      QStringLiteral("qiro://G:\\") + QChar(0x8D) + QChar(0x80) + QStringLiteral("7\\a.qiro"),
  };
  for (const QString& link : links) {
    QByteArray rtf = Field("1");
    ASSERT_TRUE(ExpandRtfLinks(rtf, [&](int64_t) { return link; }));
    QString collapsed;
    ASSERT_TRUE(CollapseRtfLinks(rtf, [&](const QString& l) {
      collapsed = l;
      return int64_t(1);
    }));
    EXPECT_EQ(collapsed, link);
    EXPECT_EQ(rtf, Field("1"));
  }
}
