#pragma once
// Blob columns that hold either their data as it is or one zlib stream of it, with no flag:
// a reader inflates a value that begins with 78 9C. Data that itself begins with 78 9C is
// therefore always stored compressed, and a value that begins with 78 9C but does not inflate
// is taken as it stands, so no stored data reads back changed or fails.
#include <QByteArray>
#include <optional>

class TFbParam;
class TFbField;

constexpr qint64 CompressMinSize = 200;          // up to this many bytes: stored raw
constexpr qint64 CompressTrialAbove = 400000;    // above this: a trial on the first part first
constexpr qint64 CompressTrialSize = 61440;
constexpr qint64 CompressTrialLimit = 55296;     // trial output at or above this: stored raw

/// The value to store for Data: nullopt for NULL (no or empty data), else the raw bytes or
/// their zlib stream by the size and saving rules.
std::optional<QByteArray> CompressForField(const QByteArray& Data);
/// The data of a stored value (not NULL).
QByteArray DecompressField(const QByteArray& Stored);

/// Sets a blob parameter to Stream's whole content by the rules above; NULL for no or empty data.
void CompressStreamToField(const QByteArray* Stream, TFbParam& Param);
/// Reads a blob column into Stream, replacing its content; a NULL column leaves it untouched.
void DecompressFieldToStream(const TFbField& Field, QByteArray& Stream);

/// One zlib stream (deflate, window 15, default level) of Data.
QByteArray ZlibCompress(const char* Data, qint64 Size);
/// The most bytes a stored value may inflate to: far above any real attachment, note tab or
/// message, low enough that a crafted stream (1 MB inflating to 1 GB and more) cannot exhaust
/// the memory.
constexpr qint64 DefaultInflateLimit = qint64(256) << 20;
/// The limit in force (tests lower it); SetInflateLimit(0) restores the default.
qint64 InflateLimit();
void SetInflateLimit(qint64 Limit);

/// Inflates a whole zlib stream; nullopt when Stored is not exactly one valid stream. Throws
/// EQIROError when the data would grow past InflateLimit(): that value is refused, whatever it
/// holds, rather than read into memory.
std::optional<QByteArray> ZlibInflate(const QByteArray& Stored);

inline bool HasZlibHeader(const QByteArray& B) {
  return B.size() >= 2 && static_cast<uint8_t>(B[0]) == 0x78 && static_cast<uint8_t>(B[1]) == 0x9C;
}
