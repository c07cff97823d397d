#include "platform/text/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <vector>

namespace {

struct TCodePageState {
  int Number = 1252;
  QByteArray Name = "CP1252";
  // Single-byte pages decode through a table: no iconv call per value.
  bool SingleByte = true;
  char16_t Table[256] = {};
  // The reverse of Table: the byte of a character, 0 for none (NUL is ASCII, never looked up).
  std::vector<unsigned char> Reverse;
};

std::mutex g_mutex;
TCodePageState g_state;
std::atomic<bool> g_ready{false};

bool IsSingleByte(int cp) {
  return cp == 874 || (cp >= 1250 && cp <= 1258) || cp == 437 || cp == 850 || cp == 852 || cp == 866 ||
         cp == 20866 || cp == 21866 || (cp >= 28591 && cp <= 28605);
}

// One iconv conversion; on an invalid input sequence `onInvalid` decides what to emit.
template <class OnInvalid>
bool Convert(const char* to, const char* from, const char* in, size_t inLen, std::vector<char>& out,
             size_t unit, OnInvalid onInvalid) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.resize(inLen * 4 + 16);
  char* inp = const_cast<char*>(in);
  size_t inLeft = inLen;
  size_t used = 0;
  while (inLeft > 0) {
    char* outp = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {  // EILSEQ or EINVAL: emit a replacement, skip one unit of input
      if (out.size() - used < 8) out.resize(out.size() * 2);
      used += onInvalid(static_cast<unsigned char>(*inp), out.data() + used);
      inp += unit;
      inLeft = inLeft > unit ? inLeft - unit : 0;
    }
  }
  // Stateful converters give their last bytes only when flushed: Windows-1255 and -1258 hold
  // back the last base character, ISO-2022-JP its return to ASCII.
  while (true) {
    char* outp = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = iconv(cd, nullptr, nullptr, &outp, &outLeft);
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() * 2);
  }
  iconv_close(cd);
  out.resize(used);
  return true;
}

// Bytes the page leaves undefined (0x81, 0x8D, 0x8F, 0x90 and 0x9D in Windows-1252) stand for the
// character of the same number, both ways, as the Windows conversions have them; so every byte
// of a single-byte page survives the way to text and back.
void BuildTable(TCodePageState& s) {
  bool defined[256] = {};
  for (int b = 0; b < 256; ++b) {
    s.Table[b] = static_cast<char16_t>(b);
    if (b < 0x80) continue;
    const char in = static_cast<char>(b);
    std::vector<char> out;
    if (Convert("UTF-16LE", s.Name.constData(), &in, 1, out, 1, [](unsigned char, char*) { return size_t(0); }) &&
        out.size() == 2) {
      s.Table[b] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
      defined[b] = true;
    }
  }
  if (!s.SingleByte) {
    s.Reverse.clear();
    return;
  }
  s.Reverse.assign(65536, 0);
  // A character the page defines keeps its own byte; an undefined byte takes its number only
  // where no defined byte claims that character.
  for (int b = 0x80; b < 256; ++b)
    if (defined[b] && s.Reverse[s.Table[b]] == 0) s.Reverse[s.Table[b]] = static_cast<unsigned char>(b);
  for (int b = 0x80; b < 256; ++b)
    if (!defined[b] && s.Reverse[s.Table[b]] == 0) s.Reverse[s.Table[b]] = static_cast<unsigned char>(b);
}

const TCodePageState& State() {
  if (!g_ready.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ready.load(std::memory_order_relaxed)) {
      BuildTable(g_state);
      g_ready.store(true, std::memory_order_release);
    }
  }
  return g_state;
}

bool IsAscii(const char* p, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

}  // namespace

QByteArray CodePageName(int cp) {
  switch (cp) {
    case 65001: return "UTF-8";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "CP950";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default: break;
  }
  if ((cp >= 1250 && cp <= 1258) || cp == 437 || cp == 850 || cp == 852 || cp == 866)
    return "CP" + QByteArray::number(cp);
  if (cp >= 28591 && cp <= 28605) return "ISO-8859-" + QByteArray::number(cp - 28590);
  return QByteArray();
}

bool SetAnsiCodePage(int codePage) {
  const QByteArray name = CodePageName(codePage);
  if (name.isEmpty()) return false;
  iconv_t cd = iconv_open("UTF-16LE", name.constData());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.Number = codePage;
  g_state.Name = name;
  g_state.SingleByte = IsSingleByte(codePage);
  BuildTable(g_state);
  g_ready.store(true, std::memory_order_release);
  return true;
}

int AnsiCodePage() { return State().Number; }

QString AnsiToString(const QByteArray& bytes) {
  if (IsAscii(bytes.constData(), bytes.size())) return QString::fromLatin1(bytes);
  const TCodePageState& s = State();
  if (s.Number == 65001) return QString::fromUtf8(bytes);
  if (s.SingleByte) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = QChar(s.Table[static_cast<unsigned char>(bytes[i])]);
    return out;
  }
  return DecodeCharset(bytes, s.Name);
}

QByteArray StringToAnsi(const QString& text) {
  bool ascii = true;
  for (QChar c : text)
    if (c.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return text.toLatin1();
  const TCodePageState& s = State();
  if (s.Number == 65001) return text.toUtf8();
  if (!s.SingleByte) return EncodeCharset(text, s.Name);
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      out.append(static_cast<char>(c));
      ++i;
    } else if (const unsigned char b = s.Reverse[c]) {
      out.append(static_cast<char>(b));
      ++i;
    } else {
      // Characters outside the table go to the converter as a run: a page may still write them
      // (Windows-1258 as a letter and a combining mark), else they become '?'.
      qsizetype end = i + 1;
      while (end < text.size() && text[end].unicode() >= 0x80 && s.Reverse[text[end].unicode()] == 0) ++end;
      out.append(EncodeCharset(text.mid(i, end - i), s.Name));
      i = end;
    }
  }
  return out;
}

QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset, bool* ok) {
  std::vector<char> out;
  const bool done = Convert("UTF-16LE", charset.constData(), bytes.constData(), static_cast<size_t>(bytes.size()), out,
                            1, [](unsigned char, char* o) {
                              o[0] = char(0xFD);
                              o[1] = char(0xFF);
                              return size_t(2);
                            });
  if (ok) *ok = done;
  if (!done) return QString();
  return QString(reinterpret_cast<const QChar*>(out.data()), static_cast<qsizetype>(out.size() / 2));
}

QByteArray EncodeCharset(const QString& text, const QByteArray& charset, bool* ok) {
  std::vector<char> out;
  const bool done = Convert(charset.constData(), "UTF-16LE", reinterpret_cast<const char*>(text.utf16()),
                            static_cast<size_t>(text.size()) * 2, out, 2, [](unsigned char, char* o) {
                              o[0] = '?';
                              return size_t(1);
                            });
  if (ok) *ok = done;
  if (!done) return QByteArray();
  return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

// The name upper-cased, letters and digits only: "utf-16le" and "UTF_16LE" are one name.
QByteArray FoldedName(const QByteArray& charset) {
  QByteArray n;
  for (char c : charset)
    if (std::isalnum(static_cast<unsigned char>(c))) n.append(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return n;
}

// Unit size (2 or 4) and fixed order (0 none, 1 little-endian, 2 big-endian) of a wide form.
bool WideForm(const QByteArray& charset, int& unit, int& order) {
  const QByteArray n = FoldedName(charset);
  QByteArray rest;
  if (n.startsWith("UTF16") || n.startsWith("UCS2")) {
    unit = 2;
    rest = n.mid(n.startsWith("UTF16") ? 5 : 4);
  } else if (n.startsWith("UTF32") || n.startsWith("UCS4")) {
    unit = 4;
    rest = n.mid(n.startsWith("UTF32") ? 5 : 4);
  } else {
    return false;
  }
  if (rest.isEmpty()) order = 0;
  else if (rest == "LE") order = 1;
  else if (rest == "BE") order = 2;
  else return false;
  return true;
}

}  // namespace

bool IsWideCharsetName(const QByteArray& charset) {
  int unit = 0, order = 0;
  return WideForm(charset, unit, order);
}

QString DecodeWideCharset(const QByteArray& bytes, const QByteArray& charset, bool* ok) {
  int unit = 0, order = 0;
  if (!WideForm(charset, unit, order)) {
    if (ok) *ok = false;
    return QString();
  }
  if (ok) *ok = true;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  const bool markLE = unit == 2 ? n >= 2 && p[0] == 0xFF && p[1] == 0xFE
                                : n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0;
  const bool markBE = unit == 2 ? n >= 2 && p[0] == 0xFE && p[1] == 0xFF
                                : n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF;
  bool little = order == 1;
  // A mark in the order the name says, or the mark of a name without order, is no text.
  if ((markLE && order != 2) || (markBE && order != 1)) {
    little = markLE;
    i = unit;
  }
  const auto at = [&](qsizetype k) -> uint32_t {
    if (unit == 2) return little ? p[k] | p[k + 1] << 8 : p[k] << 8 | p[k + 1];
    return little ? uint32_t(p[k]) | uint32_t(p[k + 1]) << 8 | uint32_t(p[k + 2]) << 16 | uint32_t(p[k + 3]) << 24
                  : uint32_t(p[k]) << 24 | uint32_t(p[k + 1]) << 16 | uint32_t(p[k + 2]) << 8 | uint32_t(p[k + 3]);
  };
  QString out;
  out.reserve(n / unit + 1);
  for (; i + unit <= n; i += unit) {
    const uint32_t u = at(i);
    if (unit == 4) {
      if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) out.append(QChar(0xFFFD));
      else out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&u), 1));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 4 <= n && at(i + 2) >= 0xDC00 && at(i + 2) <= 0xDFFF) {
      out.append(QChar(static_cast<char16_t>(u)));
      out.append(QChar(static_cast<char16_t>(at(i + 2))));
      i += 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.append(QChar(0xFFFD));  // a surrogate without its partner: this unit alone
    } else {
      out.append(QChar(static_cast<char16_t>(u)));
    }
  }
  if (i < n) out.append(QChar(0xFFFD));  // bytes too few for a whole unit
  return out;
}
