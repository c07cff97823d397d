#include <gtest/gtest.h>

#include <zlib.h>

#include <QRandomGenerator>

#include "model/core/CompressedBlob.h"
#include "platform/Errors.h"

namespace {
QByteArray Repetitive(int n) {
  QByteArray b;
  while (b.size() < n) b += "{\\rtf1 plain text of a note\\par}";
  b.truncate(n);
  return b;
}
QByteArray Noise(int n, quint32 seed) {
  QRandomGenerator g(seed);
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>(g.generate() & 0xFF);
  return b;
}
// n bytes whose whole-data compression saves between 0 and 10 %.
QByteArray SlightlyCompressible(int n) {
  QByteArray b = Noise(n, 3);
  for (int i = 0; i < n; i += 12) b[i] = 'a';
  return b;
}
// One zlib stream of Size zero bytes, made a megabyte at a time: a few kilobytes per gigabyte.
QByteArray ZeroStream(qint64 Size) {
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  const QByteArray zeros(1 << 20, '\0');
  QByteArray out;
  char buf[1 << 16];
  for (qint64 left = Size;;) {
    const qint64 n = std::min<qint64>(left, zeros.size());
    left -= n;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    zs.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, static_cast<qsizetype>(sizeof buf - zs.avail_out));
    } while (zs.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&zs);
  return out;
}
void ExpectRoundTrip(const QByteArray& data) {
  auto stored = CompressForField(data);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(DecompressField(*stored), data);
}
}  // namespace

TEST(CompressedBlob, SizeThresholds) {
  EXPECT_FALSE(CompressForField(QByteArray()).has_value());
  EXPECT_EQ(*CompressForField(Repetitive(200)), Repetitive(200));  // up to 200: raw
  auto c201 = CompressForField(Repetitive(201));
  EXPECT_TRUE(HasZlibHeader(*c201));
  EXPECT_EQ(DecompressField(*c201), Repetitive(201));

  const QByteArray slight = SlightlyCompressible(4000);
  const qint64 packed = ZlibCompress(slight.constData(), slight.size()).size();
  ASSERT_LT(packed, slight.size());
  ASSERT_GE(packed * 10, slight.size() * 9);  // saves less than 10 %
  EXPECT_EQ(*CompressForField(slight), slight);
}

// Above 400,000 bytes only a trial on the first 61,440 bytes decides for incompressible data.
TEST(CompressedBlob, LargeTrial) {
  const QByteArray noise = Noise(500000, 1);
  EXPECT_EQ(*CompressForField(noise), noise);
  const QByteArray text = Repetitive(500000);
  EXPECT_TRUE(HasZlibHeader(*CompressForField(text)));
  ExpectRoundTrip(text);
  // Up to 400,000 bytes the whole data decides, above it the trial on the first 61,440.
  const QByteArray head = Noise(61440, 7);
  const QByteArray at = head + Repetitive(400000 - 61440);
  EXPECT_TRUE(HasZlibHeader(*CompressForField(at)));
  ExpectRoundTrip(at);
  const QByteArray above = at + 'x';
  EXPECT_EQ(*CompressForField(above), above);
  // A compressible head over an incompressible tail: the trial passes, the whole compresses
  // too little, so it is stored raw.
  QByteArray mixed = Repetitive(61440) + Noise(600000, 2);
  EXPECT_EQ(*CompressForField(mixed), mixed);
}

TEST(CompressedBlob, StoredValuesThatAreNotStreams) {
  for (const QByteArray& v : {QByteArray("\x78", 1), QByteArray("\x78\x01\x01\x02", 4), QByteArray("x"),
                              QByteArray::fromHex("789c"), QByteArray::fromHex("789cffff00112233")})
    EXPECT_EQ(DecompressField(v), v) << v.toHex().constData();
  // A valid stream followed by more bytes is not one stream of the whole value.
  QByteArray trailing = ZlibCompress("hello", 5) + "tail";
  EXPECT_EQ(DecompressField(trailing), trailing);
}

// Data that begins with 78 9C reads back as it was, whatever its size and whether or not it
// is itself a zlib stream.
TEST(CompressedBlob, DataBeginningWithZlibHeaderSurvives) {
  const QByteArray realStream = ZlibCompress(Repetitive(5000).constData(), 5000);
  ASSERT_TRUE(HasZlibHeader(realStream));
  for (const QByteArray& data :
       {QByteArray::fromHex("789c"), QByteArray::fromHex("789c00"), QByteArray::fromHex("789c") + Noise(150, 4),
        QByteArray::fromHex("789c") + Noise(5000, 5), QByteArray::fromHex("789c") + Noise(500000, 6), realStream,
        ZlibCompress("abc", 3)}) {
    auto stored = CompressForField(data);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(DecompressField(*stored), data) << data.size();
  }
}

// A crafted stream that would inflate far past any real item (a few kilobytes that become
// 64 MB) is refused with a clear error once its output passes the limit, instead of taking
// the memory; up to the limit a value inflates. (A lower limit keeps the test small.)
TEST(CompressedBlob, InflationStopsAtTheLimit) {
  EXPECT_EQ(InflateLimit(), DefaultInflateLimit);
  SetInflateLimit(1 << 20);
  EXPECT_EQ(DecompressField(ZeroStream(1 << 20)), QByteArray(1 << 20, '\0'));
  EXPECT_THROW(DecompressField(ZeroStream((1 << 20) + 1)), EQIROError);
  try {
    ZlibInflate(ZeroStream(qint64(64) << 20));
    ADD_FAILURE() << "no error";
  } catch (const EQIROError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("inflates to more than 1 MB"))) << e.Message().toStdString();
  }
  SetInflateLimit(0);
  EXPECT_EQ(InflateLimit(), DefaultInflateLimit);
}

// The compressor is kept and reset between values: every value, whatever came before it (a
// large one, a repetitive one, an empty one), gives the bytes a new compressor gives.
TEST(CompressedBlob, EachValueCompressesAsWithANewCompressor) {
  const auto fresh = [](const QByteArray& Data) {
    QByteArray out(static_cast<qsizetype>(compressBound(static_cast<uLong>(Data.size()))), '\0');
    uLongf n = static_cast<uLongf>(out.size());
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(Data.constData()),
                        static_cast<uLong>(Data.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.truncate(static_cast<qsizetype>(n));
    return out;
  };
  const QByteArray values[] = {Repetitive(200000), QByteArray("short"), QByteArray(), Noise(70000, 5),
                               Repetitive(31),     SlightlyCompressible(5000), QByteArray("short")};
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(values); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", value " << i);
      EXPECT_EQ(ZlibCompress(values[i].constData(), values[i].size()), fresh(values[i]));
    }
}
