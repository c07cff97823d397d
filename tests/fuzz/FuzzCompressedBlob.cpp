// Compressed blobs: any stored value reads (a damaged zlib stream is an error, never a crash);
// data written by the store rule reads back the same.
#include "FuzzTarget.h"
#include "model/core/CompressedBlob.h"
#include "platform/Errors.h"

QIRO_FUZZ_TARGET(compressedblob) {
  const QByteArray data(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  try {
    DecompressField(data);
  } catch (const EQIROError&) {
  }
  const std::optional<QByteArray> stored = CompressForField(data);
  FUZZ_CHECK(stored.has_value() == !data.isEmpty());
  if (stored) FUZZ_CHECK(DecompressField(*stored) == data);
  // Inflating gives back what deflating was given, whatever the bytes.
  const std::optional<QByteArray> inflated = ZlibInflate(ZlibCompress(data.constData(), data.size()));
  FUZZ_CHECK(inflated.has_value() && *inflated == data);
}
