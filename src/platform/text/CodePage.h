#pragma once
// Code pages over glibc iconv. The "ANSI code page" is the one 8-bit code page the system uses
// where Windows programs use the system's: Windows-1252 unless configured otherwise.
#include <QByteArray>
#include <QString>

/// Sets the ANSI code page by its Windows number (1252, 1251, 936, 65001, ...); an unknown
/// number leaves it unchanged and returns false.
bool SetAnsiCodePage(int codePage);
/// The ANSI code page's Windows number.
int AnsiCodePage();

/// 8-bit text in the ANSI code page to a string; bytes the page does not define map to the
/// character of the same number.
QString AnsiToString(const QByteArray& bytes);
/// A string in the ANSI code page; characters it cannot hold become '?'.
QByteArray StringToAnsi(const QString& text);

/// The iconv name of a Windows code page number ("CP1252", "GBK", ...); empty when unknown.
QByteArray CodePageName(int codePage);

/// Decodes bytes of an iconv character set; invalid sequences give U+FFFD, or *ok = false
/// when the set is unknown.
QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset, bool* ok = nullptr);
/// Encodes into an iconv character set; characters it cannot hold become '?'.
QByteArray EncodeCharset(const QString& text, const QByteArray& charset, bool* ok = nullptr);

/// True for the Unicode forms of two or four bytes a unit (UTF-16, UTF-32, UCS-2, UCS-4 and
/// their LE and BE names), whatever the spelling of the name.
bool IsWideCharsetName(const QByteArray& charset);
/// Bytes of such a form as text, one rule for every caller (RFC 2781): a byte-order mark
/// decides the order and is dropped, a name that says LE or BE decides it otherwise, and
/// without either the bytes are big-endian. A unit that is no character (a lone surrogate, a
/// value beyond U+10FFFF, the odd bytes at the end) gives U+FFFD in its place and the rest
/// stays aligned. *ok = false when charset is no such form.
QString DecodeWideCharset(const QByteArray& bytes, const QByteArray& charset, bool* ok = nullptr);

inline QString Utf8ToString(const QByteArray& bytes) { return QString::fromUtf8(bytes); }
inline QByteArray StringToUtf8(const QString& text) { return text.toUtf8(); }
