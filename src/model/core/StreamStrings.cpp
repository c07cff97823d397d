/*
 * Moves integers, date-times, byte arrays and strings between memory and a QIODevice. Each value
 * passes through StreamWriteBuffer or StreamReadBuffer, which throw EQIROError when the device
 * transfers too little. The stream holds no type marks, so values must be read back in the order
 * and widths in which they were written.
 */
#include "model/core/StreamStrings.h"

#include <QtEndian>
#include <bit>

#include "platform/Errors.h"

namespace {
// A count read from a stream is only trusted as far as the stream can still deliver it, so a
// corrupt count fails as a read error instead of allocating gigabytes.
void CheckAvailable(QIODevice& Stream, qint64 Size) {
  // A negative count would pass the size test below, as -1 is never more than what is left.
  if (Size < 0) throw EQIROError(QStringLiteral("Stream read error"));
  if (!Stream.isSequential() && Size > Stream.size() - Stream.pos())
    throw EQIROError(QStringLiteral("Stream read error"));
}
}  // namespace

void StreamWriteBuffer(QIODevice& Stream, const void* Buffer, qint64 Size) {
  if (Size <= 0) return;
  if (Stream.write(static_cast<const char*>(Buffer), Size) != Size)
    throw EQIROError(QStringLiteral("Stream write error"));
}

void StreamReadBuffer(QIODevice& Stream, void* Buffer, qint64 Size) {
  char* p = static_cast<char*>(Buffer);
  qint64 done = 0;
  // A device may deliver fewer bytes than asked for, so the rest is requested until Size is
  // reached.
  while (done < Size) {
    qint64 n = Stream.read(p + done, Size - done);
    // A read of 0 bytes counts as failure too, so a device with no data ready yet is not waited
    // for.
    if (n < 1) throw EQIROError(QStringLiteral("Stream read error"));
    done += n;
  }
}

void WriteInt32(QIODevice& Stream, int32_t Value) {
  int32_t le = qToLittleEndian(Value);
  StreamWriteBuffer(Stream, &le, 4);
}
void WriteInt64(QIODevice& Stream, int64_t Value) {
  int64_t le = qToLittleEndian(Value);
  StreamWriteBuffer(Stream, &le, 8);
}
void WriteUInt64(QIODevice& Stream, uint64_t Value) {
  uint64_t le = qToLittleEndian(Value);
  StreamWriteBuffer(Stream, &le, 8);
}
void WriteUInt8(QIODevice& Stream, uint8_t Value) { StreamWriteBuffer(Stream, &Value, 1); }

int32_t ReadInt32(QIODevice& Stream) {
  int32_t v;
  StreamReadBuffer(Stream, &v, 4);
  return qFromLittleEndian(v);
}
int64_t ReadInt64(QIODevice& Stream) {
  int64_t v;
  StreamReadBuffer(Stream, &v, 8);
  return qFromLittleEndian(v);
}
uint64_t ReadUInt64(QIODevice& Stream) {
  uint64_t v;
  StreamReadBuffer(Stream, &v, 8);
  return qFromLittleEndian(v);
}
// The double travels as its bit pattern, so it gets the same byte order handling as an integer.
void WriteDateTime(QIODevice& Stream, TDateTime Value) { WriteUInt64(Stream, std::bit_cast<uint64_t>(Value.Value)); }

TDateTime ReadDateTime(QIODevice& Stream) {
  const TDateTime v(std::bit_cast<double>(ReadUInt64(Stream)));
  if (!IsValidDateTime(v)) throw EQIROError(QStringLiteral("Stream read error"));
  return v;
}

uint8_t ReadUInt8(QIODevice& Stream) {
  uint8_t v;
  StreamReadBuffer(Stream, &v, 1);
  return v;
}

void WriteBytes(QIODevice& Stream, const QByteArray& Bytes) {
  WriteInt32(Stream, static_cast<int32_t>(Bytes.size()));
  StreamWriteBuffer(Stream, Bytes.constData(), Bytes.size());
}

QByteArray ReadBytes(QIODevice& Stream) {
  const int32_t n = ReadInt32(Stream);
  CheckAvailable(Stream, n);
  QByteArray b(n, Qt::Uninitialized);
  StreamReadBuffer(Stream, b.data(), n);
  return b;
}

// The count is in UTF-16 units, not bytes: "AB" gives the count 2 and then 4 bytes, 8 in all.
void StoreStrToStream(QIODevice& Stream, const QString& S) {
  WriteInt32(Stream, static_cast<int32_t>(S.size()));
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    StreamWriteBuffer(Stream, S.utf16(), qint64(S.size()) * 2);
  } else {
    QByteArray b(S.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(S.utf16(), S.size(), b.data());
    StreamWriteBuffer(Stream, b.constData(), b.size());
  }
}

// S stays unchanged when the count is rejected, but is already resized when reading the units
// fails.
void LoadStrFromStream(QIODevice& Stream, QString& S) {
  const int32_t n = ReadInt32(Stream);
  // Widened before doubling, as a count of 1,500,000,000 times 2 would overflow 32 bits.
  CheckAvailable(Stream, qint64(n) * 2);
  S.resize(n);
  StreamReadBuffer(Stream, S.data(), qint64(n) * 2);
  if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
    qFromLittleEndian<char16_t>(S.utf16(), n, S.data());
}

QString LoadStrFromStream(QIODevice& Stream) {
  QString s;
  LoadStrFromStream(Stream, s);
  return s;
}
