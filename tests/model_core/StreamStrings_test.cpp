/*
 * Checks the byte layout and the read-back of strings, byte arrays and integers on in-memory
 * buffers. One helper exposes the raw bytes of a stored string, the mixed record shows that reads
 * in write order consume exactly what was written, and damaged strings must throw.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "model/core/StreamStrings.h"
#include "platform/Errors.h"

namespace {
QByteArray Written(const QString& s) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  StoreStrToStream(buf, s);
  return b;
}
}  // namespace

TEST(StreamStrings, ExactBytes) {
  EXPECT_EQ(Written(QString()), QByteArray(4, '\0'));
  // The leading four bytes count UTF-16 code units, low byte first, not bytes: 2 for "ab", then
  // 6100 and 6200.
  EXPECT_EQ(Written(QStringLiteral("ab")), QByteArray::fromHex("0200000061006200"));
  // A character outside the BMP counts as two code units.
  EXPECT_EQ(Written(QString::fromUcs4(U"\U0001F600")), QByteArray::fromHex("020000003dd800de"));
}

TEST(StreamStrings, RoundTripOfMixedRecord) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::ReadWrite);
  const QString text = QString::fromUtf8("Grüße \u0424 \U0001F600");
  WriteInt64(buf, -5);
  StoreStrToStream(buf, text);
  WriteUInt8(buf, 200);
  WriteBytes(buf, QByteArray("\x00\x01\xff", 3));
  WriteInt32(buf, 7);
  buf.seek(0);
  EXPECT_EQ(ReadInt64(buf), -5);
  EXPECT_EQ(LoadStrFromStream(buf), text);
  EXPECT_EQ(ReadUInt8(buf), 200);
  EXPECT_EQ(ReadBytes(buf), QByteArray("\x00\x01\xff", 3));
  EXPECT_EQ(ReadInt32(buf), 7);
  EXPECT_THROW(ReadInt32(buf), EQIROError);
}

// A damaged count fails as a read error instead of allocating what it claims.
TEST(StreamStrings, CorruptCountsFail) {
  // The counts claim 0x7fffffff units before a single byte, 0xffffffff before nothing, and 3 units
  // where two follow.
  for (QByteArray raw : {QByteArray::fromHex("ffffff7f41"), QByteArray::fromHex("ffffffff"),
                         QByteArray::fromHex("0300000061006200")}) {
    QBuffer buf(&raw);
    buf.open(QIODevice::ReadOnly);
    EXPECT_THROW(LoadStrFromStream(buf), EQIROError) << raw.toHex().constData();
  }
}
