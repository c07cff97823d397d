#include "mail/CharSets.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/text/CodePage.h"

const TCharSet CharSets[CharSetCount] = {
    {"Arabic (ISO-8859-6)", "ISO-8859-6", 28596, nullptr, nullptr, nullptr},
    {"Arabic (Windows-1256)", "Windows-1256", 1256, nullptr, nullptr, nullptr},
    {"Baltic (ISO-8859-4)", "ISO-8859-4", 28594, nullptr, nullptr, nullptr},
    {"Baltic (Windows-1257)", "Windows-1257", 1257, nullptr, nullptr, nullptr},
    {"Central European (ISO-8859-2)", "ISO-8859-2", 28592, nullptr, nullptr, nullptr},
    {"Central European (Windows-1250)", "Windows-1250", 1250, nullptr, nullptr, nullptr},
    {"Chinese Simplified (GB2312)", "GB2312", 936, nullptr, nullptr, nullptr},
    {"Chinese Simplified (GB18030)", "GB18030", 54936, nullptr, nullptr, nullptr},
    {"Chinese Simplified (GBK)", "GBK", 0, GBKDecode, GBKEncode, nullptr},
    {"Chinese Traditional (Big5)", "Big5", 950, nullptr, nullptr, nullptr},
    {"Cyrillic (ISO-8859-5)", "ISO-8859-5", 28595, nullptr, nullptr, nullptr},
    {"Cyrillic (KOI8-R)", "KOI8-R", 20866, nullptr, nullptr, nullptr},
    {"Cyrillic (Windows-1251)", "Windows-1251", 1251, nullptr, nullptr, nullptr},
    {"Cyrillic/Ukranian (KOI8-U)", "KOI8-U", 21866, nullptr, nullptr, nullptr},
    {"Greek (ISO-8859-7)", "ISO-8859-7", 28597, nullptr, nullptr, nullptr},
    {"Greek (Windows-1253)", "Windows-1253", 1253, nullptr, nullptr, nullptr},
    {"Hebrew (Windows-1255)", "Windows-1255", 1255, nullptr, nullptr, nullptr},
    {"Japanese (ISO-2022-JP)", "ISO-2022-JP", 50220, nullptr, nullptr, nullptr},
    {"Korean (EUC-KR)", "EUC-KR", 51949, nullptr, nullptr, nullptr},
    {"Korean (UHC)", "ks_c_5601-1987", 949, nullptr, nullptr, nullptr},
    {"Thai (TIS-620)", "TIS-620", 0, TIS620Decode, TIS620Encode, nullptr},
    {"Turkish (ISO-8859-9)", "ISO-8859-9", 28599, nullptr, nullptr, nullptr},
    {"Unicode (UTF-7)", "UTF-7", 65000, nullptr, nullptr, nullptr},
    {"Unicode (UTF-8)", "UTF-8", 65001, nullptr, nullptr, nullptr},
    {"Western (ISO-8859-1)", "ISO-8859-1", 28591, nullptr, nullptr, nullptr},
    {"Western (ISO-8859-15)", "ISO-8859-15", 28605, nullptr, nullptr, nullptr},
    {"Western (Windows-1252)", "Windows-1252", 1252, nullptr, nullptr, nullptr},
};

namespace {

constexpr char16_t kNone = 0xFFFF;  // "no character" in the conversion tables

// iconv's name of a table code page.
QByteArray IconvName(int codePage) {
  switch (codePage) {
    case 936: return "CP936";
    case 54936: return "GB18030";
    case 950: return "CP950";
    case 50220: return "ISO-2022-JP";
    case 51949: return "EUC-KR";
    case 949: return "CP949";
    case 65000: return "UTF-7";
    default: return CodePageName(codePage);
  }
}

// Code pages of one byte a character, decoded through a 256-entry table. Windows-1255 is one
// too: iconv would join a letter and its points into one character, but a byte still stands
// for one character, and through iconv its undefined bytes became "?" (see ByteTables).
bool IsTableCodePage(int cp) {
  return (cp >= 28591 && cp <= 28605) || (cp >= 1250 && cp <= 1257) || cp == 20866 || cp == 21866;
}

class TIconv {
 public:
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
  ~TIconv() {
    if (Ok()) iconv_close(FHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Ok() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return FHandle; }

  // One character's bytes to one UTF-16 unit; kNone when they are no single BMP character.
  char16_t DecodeOne(const unsigned char* bytes, size_t count) {
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    std::memcpy(in, bytes, count);
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inLeft = count, outLeft = sizeof(out);
    const size_t r = iconv(FHandle, &inp, &inLeft, &outp, &outLeft);
    if (r == static_cast<size_t>(-1) || inLeft != 0) return kNone;
    // A converter that joins characters (Windows-1255) holds a letter back until flushed.
    if (iconv(FHandle, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) return kNone;
    if (sizeof(out) - outLeft != 2) return kNone;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
  }

 private:
  iconv_t FHandle;
};

// --- single-byte code pages ------------------------------------------------------------------

struct TByteTable {
  std::once_flag Once;
  std::array<char16_t, 256> Map{};
  std::vector<unsigned char> Reverse;  // character -> byte, 0 = none
};
std::array<TByteTable, CharSetCount> g_byteTables;

// Bytes a page leaves undefined keep their own number both ways, as the ANSI conversion does,
// so that they survive decoding and encoding again.
const TByteTable& ByteTables(int row) {
  TByteTable& t = g_byteTables[static_cast<size_t>(row)];
  std::call_once(t.Once, [&]() {
    TIconv cd("UTF-16LE", IconvName(CharSets[row].CodePage).constData());
    std::array<bool, 256> defined{};
    for (int b = 0; b < 256; ++b) {
      const unsigned char byte = static_cast<unsigned char>(b);
      const char16_t c = (b >= 0x80 && cd.Ok()) ? cd.DecodeOne(&byte, 1) : kNone;
      t.Map[static_cast<size_t>(b)] = c == kNone ? static_cast<char16_t>(b) : c;
      defined[static_cast<size_t>(b)] = c != kNone;
    }
    // A defined byte keeps its character; an undefined one only where no defined byte has it.
    t.Reverse.assign(65536, 0);
    for (const bool pass : {true, false})
      for (int b = 0x80; b < 256; ++b) {
        const char16_t c = t.Map[static_cast<size_t>(b)];
        if (defined[static_cast<size_t>(b)] == pass && t.Reverse[c] == 0) t.Reverse[c] = static_cast<unsigned char>(b);
      }
  });
  return t;
}

const std::array<char16_t, 256>& ByteTable(int row) { return ByteTables(row).Map; }

// --- GBK and TIS-620 --------------------------------------------------------------------------

struct TGBKTables {
  // Lead bytes 0x81-0xFE, trail bytes 0x40-0xFE.
  std::vector<char16_t> Double = std::vector<char16_t>(126 * 191, kNone);
  char16_t Byte80 = kNone;
  std::vector<uint16_t> Reverse = std::vector<uint16_t>(65536, 0);  // code unit -> bytes, 0 = none
};

const TGBKTables& GBK() {
  static const TGBKTables tables = [] {
    TGBKTables t;
    TIconv cd("UTF-16LE", "GBK");
    if (!cd.Ok()) return t;
    const unsigned char b80 = 0x80;
    t.Byte80 = cd.DecodeOne(&b80, 1);
    if (t.Byte80 != kNone) t.Reverse[t.Byte80] = 0x80;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        const char16_t c = cd.DecodeOne(in, 2);
        if (c == kNone) continue;
        t.Double[static_cast<size_t>((lead - 0x81) * 191 + (trail - 0x40))] = c;
        if (t.Reverse[c] == 0) t.Reverse[c] = static_cast<uint16_t>(lead << 8 | trail);
      }
    return t;
  }();
  return tables;
}

struct TTISTables {
  std::array<char16_t, 256> Map{};
  std::vector<uint8_t> Reverse = std::vector<uint8_t>(65536, 0);
};

const TTISTables& TIS620() {
  static const TTISTables tables = [] {
    TTISTables t;
    TIconv cd("UTF-16LE", "TIS-620");
    for (int b = 0; b < 256; ++b) {
      const unsigned char byte = static_cast<unsigned char>(b);
      const char16_t c = b < 0x80 ? static_cast<char16_t>(b) : (cd.Ok() ? cd.DecodeOne(&byte, 1) : kNone);
      t.Map[static_cast<size_t>(b)] = c;
      if (b >= 0x80 && c != kNone && t.Reverse[c] == 0) t.Reverse[c] = static_cast<uint8_t>(b);
    }
    return t;
  }();
  return tables;
}

// --- conversions ------------------------------------------------------------------------------

QString DecodeWithConverter(const TCharSet& cs, const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  uint32_t state = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  int left = static_cast<int>(bytes.size());
  while (left > 0) {
    char16_t c = 0;
    const int r = cs.Decode(&state, p, left, &c);
    if (r > 0) {
      const int used = std::min(r, left);
      if (c != 0) out.append(QChar(c));
      p += used;
      left -= used;
    } else if (r == -1 || r == -2) {
      if (*p != 0) out.append(*p < 128 ? QChar(*p) : QChar('?'));
      ++p;
      --left;
    } else {
      const int skip = std::max(1, std::min(-r - 2, left));
      p += skip;
      left -= skip;
    }
  }
  return out;
}

void EncodeWithConverter(const TCharSet& cs, const QString& text, char defaultChar, QByteArray& bytes,
                         bool& usedDefault) {
  bytes.clear();
  bytes.reserve(text.size() * 2);
  uint32_t state = 0;
  unsigned char room[4];
  for (QChar ch : text) {
    const int r = cs.Encode(&state, ch.unicode(), room);
    if (r < 0) {
      bytes.append(defaultChar);
      usedDefault = true;
    } else {
      bytes.append(reinterpret_cast<const char*>(room), std::min(r, 4));
    }
  }
  if (cs.Reset) {
    unsigned char tail[16];
    const int r = cs.Reset(&state, tail, static_cast<int>(sizeof(tail)));
    if (r > 0) bytes.append(reinterpret_cast<const char*>(tail), std::min<int>(r, sizeof(tail)));
  }
}

// iconv from UTF-16; a character the set cannot hold becomes DefaultChar once.
bool EncodeWithIconv(const QByteArray& name, const QString& text, char defaultChar, QByteArray& bytes,
                     bool& usedDefault) {
  TIconv cd(name.constData(), "UTF-16LE");
  if (!cd.Ok()) return false;
  std::vector<char> out(static_cast<size_t>(text.size()) * 4 + 16);
  size_t used = 0;
  // Writes what returns a stateful set (ISO-2022-JP) to its initial state.
  auto flush = [&]() {
    while (true) {
      char* outp = out.data() + used;
      size_t outLeft = out.size() - used;
      const size_t r = iconv(cd.Handle(), nullptr, nullptr, &outp, &outLeft);
      used = out.size() - outLeft;
      if (r != static_cast<size_t>(-1) || errno != E2BIG) return;
      out.resize(out.size() * 2);
    }
  };
  char* inp = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
  size_t inLeft = static_cast<size_t>(text.size()) * 2;
  while (inLeft > 0) {
    char* outp = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = iconv(cd.Handle(), &inp, &inLeft, &outp, &outLeft);
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // Invalid or incomplete: one character (a surrogate pair counts as one) becomes the default.
    const auto unitAt = [&](size_t k) {
      return static_cast<char16_t>(static_cast<unsigned char>(inp[k]) | (static_cast<unsigned char>(inp[k + 1]) << 8));
    };
    size_t skip = 2;
    if (inLeft >= 4 && unitAt(0) >= 0xD800 && unitAt(0) <= 0xDBFF && unitAt(2) >= 0xDC00 && unitAt(2) <= 0xDFFF)
      skip = 4;
    skip = std::min(skip, inLeft);
    inp += skip;
    inLeft -= skip;
    flush();
    if (out.size() - used < 8) out.resize(out.size() * 2);
    out[used++] = defaultChar;
    usedDefault = true;
  }
  flush();
  bytes = QByteArray(out.data(), static_cast<qsizetype>(used));
  return true;
}

// One byte a character through the page's reverse table; a character beyond the BMP is one
// default character, as it is one character. A character outside the table goes to iconv
// (IconvFallback, when given), which writes some as a letter and its points (Windows-1255).
void EncodeWithTable(const std::vector<unsigned char>& reverse, const QString& text, char defaultChar,
                     QByteArray& bytes, bool& usedDefault, const char* IconvFallback = nullptr) {
  bytes.clear();
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      bytes.append(static_cast<char>(c));
    } else if (const unsigned char b = reverse[c]) {
      bytes.append(static_cast<char>(b));
    } else if (QByteArray joined; IconvFallback && !QChar::isSurrogate(c) &&
                                  (joined = EncodeCharset(text.mid(i, 1), IconvFallback)) != "?" && !joined.isEmpty()) {
      bytes.append(joined);
    } else {
      bytes.append(defaultChar);
      usedDefault = true;
      if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    }
  }
}

struct TNormalizedNames {
  std::array<QString, CharSetCount> Names;
  TNormalizedNames() {
    for (int i = 0; i < CharSetCount; ++i) Names[static_cast<size_t>(i)] = ToCharSetName(QLatin1String(CharSets[i].Name));
  }
};

const TCharSetHeaderCoder g_headerCoder;

// The coder joins the mail library as soon as the program's static data is set up, and leaves
// it when that is torn down.
struct TCoderRegistration {
  TCoderRegistration() { RegisterHeaderCoder(&g_headerCoder); }
  ~TCoderRegistration() { UnregisterHeaderCoder(&g_headerCoder); }
} g_coderRegistration;

}  // namespace

QString ToCharSetName(const QString& S) {
  QString out;
  out.reserve(S.size());
  for (QChar ch : S) {
    const char16_t c = ch.unicode();
    if (c >= 'a' && c <= 'z')
      out.append(QChar(c - 32));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out.append(ch);
  }
  return out;
}

int FindCharSetIndex(const QString& Name) {
  static const TNormalizedNames names;
  const QString n = ToCharSetName(Name);
  for (int i = CharSetCount - 1; i >= 0; --i)
    if (names.Names[static_cast<size_t>(i)] == n) return i;
  return -1;
}

namespace {

// The bytes converted (Row: the set's row of the table, or -1); NUL characters are still in
// the text.
QString DecodeKeepingNul(const QString& CharSet, int row, const QByteArray& bytes) {
  if (row < 0) {
    // A set outside the table (Shift_JIS, EUC-JP, UTF-16, ...) decodes as an encoded word in
    // it does (UTF-16 and UTF-32 by their own rule, others through iconv when iconv knows
    // them); US-ASCII and unknown sets are read in the ANSI code page.
    const QString name = ToCharSetName(CharSet);
    if (!name.isEmpty() && name != QLatin1String("USASCII") && name != QLatin1String("ASCII")) {
      bool ok = false;
      QString text = DecodeCharSetBytes(CharSet.trimmed(), bytes, &ok);
      if (ok) return text;
    }
    return AnsiToString(bytes);
  }
  const TCharSet& cs = CharSets[row];
  if (cs.CodePage == 0) return DecodeWithConverter(cs, bytes);
  if (cs.CodePage == 65001) return QString::fromUtf8(bytes);
  if (IsTableCodePage(cs.CodePage)) {
    const std::array<char16_t, 256>& map = ByteTable(row);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = QChar(map[static_cast<unsigned char>(bytes[i])]);
    return out;
  }
  bool ok = false;
  QString out = DecodeCharset(bytes, IconvName(cs.CodePage), &ok);
  return ok ? out : AnsiToString(bytes);
}

}  // namespace

QString CharSetDecode(const QString& CharSet, const QByteArray& Bytes) {
  if (Bytes.isEmpty()) return QString();
  // A NUL character is no text: it is dropped and the rest still kept (a conversion that
  // stopped at the first NUL lost everything after it). In the table's sets a zero byte is
  // always a NUL character, and UTF-7 would read one as an error, so there the bytes go before
  // decoding; in other sets (UTF-16, UTF-32) a zero byte is half of an ordinary character, so
  // only the NUL characters of the decoded text go.
  const int row = FindCharSetIndex(CharSet);
  QString text;
  if (row >= 0) {
    QByteArray bytes = Bytes;
    bytes.removeIf([](char c) { return c == '\0'; });
    text = DecodeKeepingNul(CharSet, row, bytes);
  } else {
    text = DecodeKeepingNul(CharSet, row, Bytes);
  }
  text.remove(QChar(0));
  return text;
}

QString CharSetDecode(const QString& CharSet, const QString& Text) {
  return CharSetDecode(CharSet, StringToRawByteString(Text));
}

void CharSetEncode(const QString& CharSet, const QString& Text, char DefaultChar, QByteArray& Bytes,
                   bool& UsedDefault) {
  UsedDefault = false;
  const int row = Text.isEmpty() ? -1 : FindCharSetIndex(CharSet);
  if (row < 0) {
    Bytes = StringToAnsi(Text);
    return;
  }
  const TCharSet& cs = CharSets[row];
  if (cs.CodePage == 0) {
    EncodeWithConverter(cs, Text, DefaultChar, Bytes, UsedDefault);
    return;
  }
  if (cs.CodePage == 65001) {
    Bytes = Text.toUtf8();
    return;
  }
  if (IsTableCodePage(cs.CodePage)) {
    EncodeWithTable(ByteTables(row).Reverse, Text, DefaultChar, Bytes, UsedDefault,
                    cs.CodePage == 1255 ? "CP1255" : nullptr);
    return;
  }
  // These sets take neither a default character nor report its use.
  const bool noDefault = cs.CodePage == 50220 || cs.CodePage == 65000 || cs.CodePage == 54936;
  bool used = false;
  if (!EncodeWithIconv(IconvName(cs.CodePage), Text, noDefault ? '?' : DefaultChar, Bytes, used)) {
    Bytes = StringToAnsi(Text);
    return;
  }
  UsedDefault = noDefault ? false : used;
}

QString CharSetEncode(const QString& CharSet, const QString& Text) {
  QByteArray bytes;
  bool used = false;
  CharSetEncode(CharSet, Text, '?', bytes, used);
  return RawByteStringToString(bytes);
}

QByteArray StringToRawByteString(const QString& S) {
  QByteArray out(S.size(), Qt::Uninitialized);
  char* d = out.data();
  for (qsizetype i = 0; i < S.size(); ++i) {
    const char16_t c = S[i].unicode();
    d[i] = c < 256 ? static_cast<char>(c) : '?';
  }
  return out;
}

QString RawByteStringToString(const QByteArray& B) { return QString::fromLatin1(B); }

int GBKDecode(uint32_t*, const unsigned char* Input, int Count, char16_t* Output) {
  if (Count <= 0) return -2;
  const unsigned char c = Input[0];
  if (c < 0x80) {
    *Output = c;
    return 1;
  }
  const TGBKTables& t = GBK();
  if (c == 0x80) {
    if (t.Byte80 == kNone) return -1;
    *Output = t.Byte80;
    return 1;
  }
  if (c == 0xFF) return -1;
  if (Count < 2) return -2;
  const unsigned char trail = Input[1];
  if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return -1;
  const char16_t u = t.Double[static_cast<size_t>((c - 0x81) * 191 + (trail - 0x40))];
  if (u == kNone) return -1;
  *Output = u;
  return 2;
}

int GBKEncode(uint32_t*, char16_t Char, unsigned char* Output) {
  if (Char < 0x80) {
    Output[0] = static_cast<unsigned char>(Char);
    return 1;
  }
  const uint16_t code = GBK().Reverse[Char];
  if (code == 0) return -1;
  if (code < 0x100) {
    Output[0] = static_cast<unsigned char>(code);
    return 1;
  }
  Output[0] = static_cast<unsigned char>(code >> 8);
  Output[1] = static_cast<unsigned char>(code & 0xFF);
  return 2;
}

int TIS620Decode(uint32_t*, const unsigned char* Input, int Count, char16_t* Output) {
  if (Count <= 0) return -2;
  const char16_t u = TIS620().Map[Input[0]];
  if (u == kNone) return -1;
  *Output = u;
  return 1;
}

int TIS620Encode(uint32_t*, char16_t Char, unsigned char* Output) {
  if (Char < 0x80) {
    Output[0] = static_cast<unsigned char>(Char);
    return 1;
  }
  const uint8_t b = TIS620().Reverse[Char];
  if (b == 0) return -1;
  Output[0] = b;
  return 1;
}

QString TCharSetHeaderCoder::ClassDecode(const QString& ACharSet, const QByteArray& AData) {
  return CharSetDecode(ACharSet, AData);
}

QByteArray TCharSetHeaderCoder::ClassEncode(const QString& ACharSet, const QString& AData) {
  QByteArray bytes;
  bool used = false;
  CharSetEncode(ACharSet, AData, '?', bytes, used);
  return bytes;
}

bool TCharSetHeaderCoder::ClassCanHandle(const QString& ACharSet) { return FindCharSetIndex(ACharSet) >= 0; }

void RegisterCharSetHeaderCoder() { RegisterHeaderCoder(&g_headerCoder); }
void UnregisterCharSetHeaderCoder() { UnregisterHeaderCoder(&g_headerCoder); }
