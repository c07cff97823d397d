#include <gtest/gtest.h>

#include "CryptoTestUtil.h"
#include "database/crypto/ABSDecUtil.h"

namespace {
QByteArray Bytes(int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char(i * 89 + 7);
  return b;
}
}  // namespace

// Every format reads back what it wrote, for lengths around its group and line sizes.
TEST(StringFormat, RoundTrips) {
  for (int fmt : {1, 16, 1016, 4196, 21845, 22616, -1})
    for (int n : {1, 2, 3, 4, 44, 45, 46, 90, 91, 200}) {
      const QByteArray data = Bytes(n);
      const QByteArray text = StrToFormat(data, fmt);
      EXPECT_EQ(FormatToStr(text, fmt), data) << fmt << " " << n;
    }
}

TEST(StringFormat, Writing) {
  EXPECT_EQ(StrToFormat(Hex("1AFF00"), 16), "1AFF00");
  EXPECT_EQ(StrToFormat(Hex("1AFF00"), 1016), "1aff00");
  // MIME64: 1, 2 and 3 bytes give 4 characters with two, one and no "=".
  EXPECT_EQ(StrToFormat("M", 4196), "TQ==");
  EXPECT_EQ(StrToFormat("Ma", 4196), "TWE=");
  EXPECT_EQ(StrToFormat("Man", 4196), "TWFu");
  // UU: a length character per line of at most 45 bytes; 0 is the grave accent.
  EXPECT_EQ(StrToFormat("Cat", 21845), "#0V%T");
  EXPECT_EQ(StrToFormat(QByteArray(3, '\0'), 21845), "#````");
  const QByteArray uu = StrToFormat(Bytes(46), 21845);
  EXPECT_EQ(uu.size(), 1 + 60 + 1 + 4);
  EXPECT_EQ(uu[0], 'M');   // 45
  EXPECT_EQ(uu[61], '!');  // 1
  EXPECT_EQ(StrToFormat("Cat", 22616), "1Eq3o");
  // Nothing in, or format 0: nothing out.
  EXPECT_EQ(StrToFormat("", 16), "");
  EXPECT_EQ(StrToFormat("abc", 0), "");
  EXPECT_EQ(StrToFormat("abc", 1), "abc");
}

TEST(StringFormat, Reading) {
  EXPECT_EQ(FormatToStr("0x1A", 16), Hex("1A"));
  EXPECT_EQ(FormatToStr("1A2", 16), Hex("1A"));
  EXPECT_EQ(FormatToStr("$ff", 16), Hex("FF"));
  EXPECT_EQ(FormatToStr("{ 0A, 0b, 0C }", 16), Hex("0A0B0C"));
  EXPECT_EQ(FormatToStr("AB cd", 1016), Hex("ABCD"));
  // MIME64 drops foreign characters and tolerates missing padding.
  EXPECT_EQ(FormatToStr("TW\r\nF u", 4196), "Man");
  EXPECT_EQ(FormatToStr("TWE", 4196), "Ma");
  EXPECT_EQ(FormatToStr("TQ", 4196), "M");
  // UU lines may be separated by line breaks.
  const QByteArray two = StrToFormat(Bytes(60), 21845);
  EXPECT_EQ(FormatToStr(two.left(61) + "\r\n" + two.mid(61), 21845), Bytes(60));
  // A Len below 0 means up to the first 0 byte.
  EXPECT_EQ(FormatToStr("4142\0" "43", -1, 16), "AB");
}

TEST(StringFormat, Errors) {
  try {
    StrToFormat("abc", 77);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_EQ(e.Message(), "String Format \"77\" not exists.");
  }
  try {
    FormatToStr("12G4", 16);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_EQ(e.Message(), "Input is not an valid Hexadecimal Format.");
  }
  // A UU line length above 45 is refused.
  try {
    FormatToStr("N0V%T", 21845);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_EQ(e.Message(), "Input is not an valid UU Coding Format.");
  }
  EXPECT_FALSE(StringFormat(21845)->IsValid("#0V%", 4, true));  // line too short
  EXPECT_TRUE(StringFormat(21845)->IsValid("#0V%T", 5, true));
  EXPECT_TRUE(StringFormat(4196)->IsValid("anything ~ goes", 15, true));
}

TEST(StringFormat, RegistryAndNames) {
  EXPECT_EQ(StringFormat(4196)->Name(), "MIME Base 64");
  EXPECT_EQ(StringFormat(22616)->Name(), "XX Coding");
  EXPECT_EQ(StringFormat(1)->Name(), "copy Input to Output");
  EXPECT_EQ(StringFormat(5), nullptr);
  EXPECT_EQ(GetShortClassName("TStringFormat_MIME64"), "MIME64");
  EXPECT_EQ(GetShortClassName("TProtection"), "TProtection");
}

TEST(BufferUtil, CRC16AndHelpers) {
  EXPECT_EQ(CRC16(0, "123456789", 9), 0xBB3D);
  EXPECT_EQ(CRC16(0x1234, nullptr, 5), 0x1234);
  EXPECT_EQ(ROL(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(ROR(0x00000003u, 1), 0x80000001u);
  EXPECT_EQ(SwapInteger(0x11223344u), 0x44332211u);
  const uint8_t a[3] = {1, 2, 3}, b[3] = {3, 2, 1};
  uint8_t d[3];
  XORBuffers(a, b, 3, d);
  EXPECT_EQ(ToHex(d, 3), "020002");
  EXPECT_EQ(MemCompare(a, a, 3), 0);
  EXPECT_NE(MemCompare(a, b, 3), 0);
  // The wipe sequence depends on seed and old bytes, and changes them.
  uint8_t w1[8] = {}, w2[8] = {};
  RndXORBuffer(42, w1, 8);
  RndXORBuffer(42, w2, 8);
  EXPECT_EQ(ToHex(w1, 8), ToHex(w2, 8));
  EXPECT_NE(ToHex(w1, 8), "0000000000000000");
}
