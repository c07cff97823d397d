#include "model/core/CompressedBlob.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>

#include "platform/Errors.h"
#include "platform/firebird/FbSQL.h"

namespace {
/// One compressor per thread, reset for each value: setting one up allocates and clears a few
/// hundred kilobytes, more than compressing a short value costs. A reset stream gives the same
/// bytes as a new one.
struct TDeflater {
  z_stream Stream{};
  bool Ready = false;
  TDeflater() = default;
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  ~TDeflater() {
    if (Ready) deflateEnd(&Stream);
  }
  z_stream& Take() {
    if (!Ready) {
      Stream = z_stream{};
      if (deflateInit(&Stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw EQIROError(QStringLiteral("zlib: deflateInit failed"));
      Ready = true;
    } else if (deflateReset(&Stream) != Z_OK) {
      throw EQIROError(QStringLiteral("zlib: deflateReset failed"));
    }
    return Stream;
  }
};
}  // namespace

QByteArray ZlibCompress(const char* Data, qint64 Size) {
  thread_local TDeflater deflater;
  z_stream& zs = deflater.Take();
  QByteArray out;
  out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(Size))));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
  zs.avail_in = static_cast<uInt>(Size);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const qsizetype produced = static_cast<qsizetype>(zs.total_out);
  zs.next_in = nullptr;
  zs.next_out = nullptr;
  if (rc != Z_STREAM_END) throw EQIROError(QStringLiteral("zlib: deflate failed"));
  out.truncate(produced);
  return out;
}

namespace {
std::atomic<qint64> g_inflateLimit{DefaultInflateLimit};
}

qint64 InflateLimit() { return g_inflateLimit.load(); }

void SetInflateLimit(qint64 Limit) { g_inflateLimit.store(Limit > 0 ? Limit : DefaultInflateLimit); }

std::optional<QByteArray> ZlibInflate(const QByteArray& Stored) {
  const qint64 limit = InflateLimit();
  const auto tooLarge = [&] {
    return EQIROError(QStringLiteral("A stored value inflates to more than %1 MB: it is damaged or was not written "
                                     "by this program, and is not read.")
                          .arg(limit >> 20));
  };
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Stored.constData()));
  zs.avail_in = static_cast<uInt>(Stored.size());
  QByteArray out;
  qsizetype chunk = std::max<qsizetype>(4096, Stored.size() * 4);
  int rc = Z_OK;
  while (rc == Z_OK) {
    const qsizetype have = out.size();
    // One byte of room past the limit tells a value of exactly the limit from a longer one.
    const qsizetype room = std::min<qsizetype>(chunk, limit + 1 - have);
    if (room <= 0) {
      inflateEnd(&zs);
      throw tooLarge();
    }
    out.resize(have + room);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    zs.avail_out = static_cast<uInt>(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(have + (room - static_cast<qsizetype>(zs.avail_out)));
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated stream
    if (rc == Z_BUF_ERROR) rc = Z_OK;                   // only out of output room
    chunk = std::min<qsizetype>(chunk * 2, 64 << 20);
  }
  const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (out.size() > limit) throw tooLarge();
  if (!whole) return std::nullopt;
  return out;
}

std::optional<QByteArray> CompressForField(const QByteArray& Data) {
  const qint64 S = Data.size();
  if (S == 0) return std::nullopt;
  // Raw bytes that begin like a zlib stream would be taken for one when read: store them
  // compressed whatever the saving.
  const bool mustCompress = HasZlibHeader(Data);
  if (S <= CompressMinSize) return mustCompress ? ZlibCompress(Data.constData(), S) : Data;
  if (S > CompressTrialAbove && !mustCompress) {
    if (ZlibCompress(Data.constData(), CompressTrialSize).size() >= CompressTrialLimit) return Data;
  }
  QByteArray packed = ZlibCompress(Data.constData(), S);
  // Raw unless the saving is more than 10 %: packed < 0.9 * S.
  if (!mustCompress && packed.size() * 10 >= S * 9) return Data;
  return packed;
}

QByteArray DecompressField(const QByteArray& Stored) {
  if (!HasZlibHeader(Stored)) return Stored;
  if (auto inflated = ZlibInflate(Stored)) return *inflated;
  return Stored;  // begins like a zlib stream but is none: data stored raw by older writers
}

void CompressStreamToField(const QByteArray* Stream, TFbParam& Param) {
  std::optional<QByteArray> stored = Stream ? CompressForField(*Stream) : std::nullopt;
  if (stored)
    Param.SetBlob(*stored);
  else
    Param.SetNull();
}

void DecompressFieldToStream(const TFbField& Field, QByteArray& Stream) {
  if (Field.IsNull()) return;
  Stream = DecompressField(Field.AsBlob());
}
