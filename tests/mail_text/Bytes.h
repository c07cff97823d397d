#pragma once
#include <QByteArray>
#include <cstddef>

/// The bytes of a string literal, NULs included.
template <size_t N>
QByteArray B(const char (&s)[N]) {
  return QByteArray(s, N - 1);
}
