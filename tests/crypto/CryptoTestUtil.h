/*
 * Converts bytes to and from hex text for test comparisons.
 */
#pragma once
#include <QByteArray>
#include <string>

inline QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }
/* Yields upper-case digits, so expected literals must be upper case. */
inline std::string ToHex(const QByteArray& b) { return b.toHex().toUpper().toStdString(); }
inline std::string ToHex(const void* p, int n) {
  return ToHex(QByteArray(static_cast<const char*>(p), n));
}
