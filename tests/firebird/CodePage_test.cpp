/*
 * Checks conversion between bytes and QString under an ANSI code page that is global state, so a
 * test that switches it must put 1252 back.
 */
#include <gtest/gtest.h>

#include "platform/text/CodePage.h"

TEST(CodePage, AnsiDefaultsToWindows1252) {
  EXPECT_EQ(AnsiCodePage(), 1252);
  // Windows-1252 assigns no character to byte 0x81, which decodes to U+0081 rather than being
  // dropped.
  EXPECT_EQ(AnsiToString(QByteArray("a\x80\xE9\x81", 4)), QString::fromUtf8("a€é\u0081"));
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("a€é")), QByteArray("a\x80\xE9"));
  // Each character the page lacks becomes one question mark.
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("Ω\u4E2D")), QByteArray("??"));
  EXPECT_EQ(StringToAnsi(QStringLiteral("plain")), QByteArray("plain"));
}

TEST(CodePage, OtherPages) {
  ASSERT_TRUE(SetAnsiCodePage(1251));
  EXPECT_EQ(AnsiToString("\xC0\xE1"), QString::fromUtf8("Аб"));
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("Аб")), QByteArray("\xC0\xE1"));
  ASSERT_TRUE(SetAnsiCodePage(936));
  EXPECT_EQ(AnsiToString("\xD6\xD0"), QString::fromUtf8("中"));
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("中")), QByteArray("\xD6\xD0"));
  EXPECT_FALSE(SetAnsiCodePage(12345));
  // The refused page 12345 leaves 936 in force.
  EXPECT_EQ(AnsiCodePage(), 936);
  ASSERT_TRUE(SetAnsiCodePage(1252));
  bool ok = true;
  EXPECT_EQ(DecodeCharset("\xE9", "ISO-8859-1", &ok), QString::fromUtf8("é"));
  EXPECT_TRUE(ok);
  DecodeCharset("x", "NO-SUCH-SET", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(DecodeCharset("a\xFF", "UTF-8"), QString::fromUtf8("a\uFFFD"));
}
