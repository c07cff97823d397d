// The ANSI code page: 8-bit text to text and back.
#include <gtest/gtest.h>

#include "platform/text/CodePage.h"

namespace {

// Sets the ANSI code page for one scope and puts Windows-1252 back.
struct TAnsiPage {
  explicit TAnsiPage(int Page) { EXPECT_TRUE(SetAnsiCodePage(Page)) << Page; }
  ~TAnsiPage() { SetAnsiCodePage(1252); }
};

}  // namespace

// Every byte of a single-byte page survives the way to text and back, the bytes the page leaves
// undefined too (Windows-1252's 81, 8D, 8F, 90 and 9D stand for U+0081 and so on, as in
// Windows).
TEST(AnsiCodePage, EveryByteOfASingleBytePageRoundTrips) {
  QByteArray all;
  for (int b = 1; b < 256; ++b) all.append(static_cast<char>(b));
  for (int page : {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 28591, 28592, 28597}) {
    TAnsiPage ansi(page);
    const QString text = AnsiToString(all);
    const QByteArray back = StringToAnsi(text);
    ASSERT_EQ(back.size(), all.size()) << "page " << page;
    for (int b = 1; b < 256; ++b)
      EXPECT_EQ(static_cast<unsigned char>(back[b - 1]), b)
          << "page " << page << " byte " << std::hex << b << " as U+" << int(text[b - 1].unicode());
  }
  EXPECT_EQ(AnsiToString("\x81\x8d\x8f\x90\x9d"), QStringLiteral(u"\u0081\u008d\u008f\u0090\u009d"));
  EXPECT_EQ(StringToAnsi(QStringLiteral(u"\u0081\u008d\u008f\u0090\u009d")), QByteArray("\x81\x8d\x8f\x90\x9d"));
}

// Characters a page lacks are "?"; a page that writes a letter as a base and a combining mark
// still does.
TEST(AnsiCodePage, CharactersOutsideThePage) {
  EXPECT_EQ(StringToAnsi(QStringLiteral(u"a\u4e2d\u20acb\u0100")), QByteArray("a?\x80" "b?"));
  TAnsiPage ansi(1258);
  EXPECT_EQ(StringToAnsi(QStringLiteral(u"\u1ea0")), QByteArray("A\xf2"));
}
