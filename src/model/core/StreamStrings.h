#pragma once
// The little-endian record encoding of every byte stream the item model writes itself:
// fixed-width integers and stream strings (an Int32 count of UTF-16 code units, then the
// units as UTF-16LE).
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>

#include "platform/DateTime.h"

/// Writes all Size bytes or raises a stream write error.
void StreamWriteBuffer(QIODevice& Stream, const void* Buffer, qint64 Size);
/// Reads exactly Size bytes or raises "Stream read error".
void StreamReadBuffer(QIODevice& Stream, void* Buffer, qint64 Size);

void WriteInt32(QIODevice& Stream, int32_t Value);
void WriteInt64(QIODevice& Stream, int64_t Value);
void WriteUInt64(QIODevice& Stream, uint64_t Value);
void WriteUInt8(QIODevice& Stream, uint8_t Value);
int32_t ReadInt32(QIODevice& Stream);
int64_t ReadInt64(QIODevice& Stream);
uint64_t ReadUInt64(QIODevice& Stream);
uint8_t ReadUInt8(QIODevice& Stream);

/// A date-time: the 8 bytes of its double. Reading raises "Stream read error" for a value that
/// is no date of the years 1 to 9999 (NaN, infinite, a day number out of range), which would
/// otherwise reach integer conversions in the calendar arithmetic.
void WriteDateTime(QIODevice& Stream, TDateTime Value);
TDateTime ReadDateTime(QIODevice& Stream);

/// Int32 byte count, then the bytes.
void WriteBytes(QIODevice& Stream, const QByteArray& Bytes);
QByteArray ReadBytes(QIODevice& Stream);

void StoreStrToStream(QIODevice& Stream, const QString& S);
void LoadStrFromStream(QIODevice& Stream, QString& S);
QString LoadStrFromStream(QIODevice& Stream);
