/*
 * Turns raw mail header bytes into text and back, splits address lists and reads Internet dates.
 * Character sets go through one pair of converters, which try the built-in sets first, then the
 * registered coders, then the platform's conversion. DecodeHeader joins encoded words before it
 * converts them, and the raw address parser splits a list first and decodes names and addresses
 * afterwards, so that decoded text cannot disturb the splitting. The coder registry is the sole
 * mutable state kept between calls; a mutex guards it, and a coder has to be registered before the
 * texts that need it are converted.
 */
#include "mail/MimeHeaders.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/text/CodePage.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Coder registry

// Function-local, so that coders registered by static objects of other files find it built
// and can still leave it while those objects are torn down.
struct TCoderRegistry {
  // Held for each change of Coders and each search in it.
  std::mutex Mutex;
  // Plain pointers in order of registration, not owned: nothing here deletes a coder, so its owner
  // has to unregister it before destroying it.
  std::vector<const THeaderCoder*> Coders;
};
TCoderRegistry& Registry() {
  static TCoderRegistry registry;
  return registry;
}

bool IsAsciiBytes(const QByteArray& b) {
  for (char c : b)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Strict check that lets DecodeOutside tell UTF-8 from old 8-bit text: overlong forms, surrogates,
// values above U+10FFFF and a sequence cut off at the end all count as invalid. Empty input is
// valid.
bool IsValidUtf8(const QByteArray& b) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
  const auto* end = p + b.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    uint32_t cp;
    // C0 and C1 are missing from the lead bytes because they could only start overlong forms of
    // ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its n continuation bytes must all lie before end; this test keeps the loop
    // below from reading past the buffer.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The lead byte alone does not rule out bad values: E0 80 80 gives 0 (overlong), ED A0 80
    // gives D800 (a surrogate) and F4 90 80 80 gives 110000 (beyond Unicode).
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += n + 1;
  }
  return true;
}

// Upper-case letters and digits only: "utf-8", "UTF_8" and "utf8" are one name.
QByteArray Normalized(const QString& name) {
  QByteArray out;
  out.reserve(name.size());
  for (QChar ch : name) {
    const char16_t c = ch.unicode();
    if (c >= 'a' && c <= 'z')
      out.append(static_cast<char>(c - 32));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out.append(static_cast<char>(c));
  }
  return out;
}

// The sets converted without outside help; osNone leaves a set to the coders, the wide-set rule
// and iconv.
enum TOwnSet { osNone, osAscii, osUtf8, osLatin1 };

// Compares the whole normalized name, so "ISO-8859-1" (ISO88591) is Latin-1 while "ISO-8859-15"
// (ISO885915) is not.
TOwnSet OwnSet(const QString& charSet) {
  const QByteArray n = Normalized(charSet);
  if (n == "USASCII" || n == "ASCII") return osAscii;
  if (n == "UTF8") return osUtf8;
  if (n == "ISO88591" || n == "LATIN1") return osLatin1;
  return osNone;
}

// A name fit to hand to iconv: no option suffixes, nothing but the characters of set names.
bool IconvSafeName(const QString& name) {
  if (name.isEmpty() || name.size() > 64) return false;
  for (QChar ch : name) {
    const char16_t c = ch.unicode();
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.' || c == ':'))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Encoded words

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes the Q encoding of an encoded word. The result is still bytes in the word's set;
// conversion to text comes later, when neighbouring words have been joined.
QByteArray DecodeQ(const char* p, qsizetype n) {
  QByteArray out;
  out.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    // "_" stands for byte 20 whatever the set is; a real underscore arrives as "=5F".
    if (c == '_') {
      out.append(' ');
    } else if (c == '=') {
      // A missing digit at the end of the text counts as a bad one, so "=4" at the end comes out
      // unchanged as "=4".
      const int hi = i + 1 < n ? HexValue(p[i + 1]) : -1;
      const int lo = i + 2 < n ? HexValue(p[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out.append(static_cast<char>(hi * 16 + lo));
        i += 2;
      } else {
        out.append('=');  // a stray "=" is kept as written
      }
    } else {
      out.append(c);
    }
  }
  return out;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 with or without padding; false on any character outside the alphabet.
bool DecodeB(const char* p, qsizetype n, QByteArray& out) {
  while (n > 0 && p[n - 1] == '=') --n;
  // Trailing "=" is already cut off, so the length needs no check and the bit count alone decides
  // how many bytes come out.
  out.clear();
  out.reserve(n * 3 / 4 + 1);
  uint32_t acc = 0;
  int bits = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const int v = Base64Value(p[i]);
    if (v < 0) return false;
    // Old bits may run off the top of acc: fewer than 8 bits are still pending before each step,
    // and those stay in the low end.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // "TWE=" brings 18 bits after T, W and E: two bytes, "Ma", are written and the last 2 bits are
    // dropped.
    if (bits >= 8) {
      bits -= 8;
      out.append(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

bool IsSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One recognized encoded word: its bytes are freed of Q or Base64 but not yet converted from
// CharSet.
struct TEncodedWord {
  qsizetype End = 0;  // index after "?="
  QString CharSet;
  QByteArray Bytes;
};

// Recognizes "=?charset?Q|B?text?=" at Start; false for anything malformed.
bool ParseEncodedWord(const QByteArray& s, qsizetype start, TEncodedWord& w) {
  // The caller guarantees that "=?" stands at start. On failure w may be partly filled, so it must
  // not be used then.
  const qsizetype n = s.size();
  qsizetype p = start + 2;
  const qsizetype csStart = p;
  while (p < n && s[p] != '?') {
    const unsigned char c = static_cast<unsigned char>(s[p]);
    if (c <= ' ' || c >= 0x7F || p - csStart > 64) return false;
    ++p;
  }
  // Besides a non-empty set name there must be room for the encoding letter and the "?" after it,
  // which are read below without further checks.
  if (p >= n || p == csStart || p + 2 >= n) return false;
  QByteArray cs = s.mid(csStart, p - csStart);
  // "utf-8*en" becomes "utf-8"; the language is not kept.
  const qsizetype star = cs.indexOf('*');  // RFC 2231 language suffix
  if (star >= 0) cs.truncate(star);
  if (cs.isEmpty()) return false;
  const char enc = s[p + 1];
  if (s[p + 2] != '?') return false;
  const qsizetype textStart = p + 3;
  qsizetype q = textStart;
  while (q < n && s[q] != '?') {
    const unsigned char c = static_cast<unsigned char>(s[q]);
    // A blank or an 8-bit byte inside the text makes the whole word invalid, and DecodeHeader then
    // leaves it as written.
    if (c <= ' ' || c >= 0x7F) return false;
    ++q;
  }
  if (q + 1 >= n || s[q + 1] != '=') return false;
  if (enc == 'Q' || enc == 'q') {
    w.Bytes = DecodeQ(s.constData() + textStart, q - textStart);
  } else if (enc == 'B' || enc == 'b') {
    if (!DecodeB(s.constData() + textStart, q - textStart, w.Bytes)) return false;
  } else {
    return false;
  }
  w.CharSet = QString::fromLatin1(cs);
  w.End = q + 2;
  return true;
}

// Sets of two or four bytes a character (a message body in UTF-16): raw header bytes are never
// written in them.
bool IsWideSet(const QString& charSet) {
  const QByteArray n = Normalized(charSet);
  return n.startsWith("UTF16") || n.startsWith("UTF32") || n.startsWith("UCS2") || n.startsWith("UCS4");
}

// Converts text that stands outside encoded words. The guesses go from the most to the least
// specific: pure ASCII, the caller's set, valid UTF-8, and last the ANSI code page, which takes
// whatever is left.
QString DecodeOutside(const QByteArray& raw, const QString& defaultCharSet) {
  if (IsAsciiBytes(raw)) return QString::fromLatin1(raw);
  // US-ASCII is passed over as a default because DecodeCharSetBytes accepts 8-bit bytes under that
  // name as Latin-1 and reports success, so the UTF-8 test below would never be reached.
  if (!defaultCharSet.isEmpty() && OwnSet(defaultCharSet) != osAscii && !IsWideSet(defaultCharSet)) {
    bool ok = false;
    QString s = DecodeCharSetBytes(defaultCharSet, raw, &ok);
    if (ok) return s;
  }
  if (IsValidUtf8(raw)) return QString::fromUtf8(raw);
  return AnsiToString(raw);
}

// ---------------------------------------------------------------------------------------------
// Address lists

// Blank handling that looks at ASCII only: in the raw form a character stands for a byte, and
// bytes such as A0 or 85 (inside UTF-8 characters) must not be taken for white space.
bool IsAsciiBlank(QChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

QString Trimmed(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsAsciiBlank(s[b])) ++b;
  while (e > b && IsAsciiBlank(s[e - 1])) --e;
  return s.mid(b, e - b);
}

// Collapses each run of blanks to one and drops those at both ends: a blank is written only when
// another character follows and something is already there, so "  a \t b " gives "a b".
QString Simplified(const QString& s) {
  QString out;
  out.reserve(s.size());
  bool blank = false;
  for (QChar c : s) {
    if (IsAsciiBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.isEmpty()) out.append(' ');
    blank = false;
    out.append(c);
  }
  return out;
}

// Splits a list into entries and each entry into its parts. Works on text whose characters may
// stand for bytes (the raw form), so it never interprets anything beyond ASCII.
struct TRawAddress {
  QString Phrase;   // display name or bare address text
  QString Angle;    // inside <...>
  QString Comment;  // first comment
  bool HasAngle = false;
};

// Expects i at the opening quote and leaves it after the closing one, or at the end of s when the
// quote is never closed. out receives the content without quotes and escaping backslashes; null
// just moves i.
void SkipQuoted(const QString& s, qsizetype& i, QString* out) {
  ++i;  // opening quote
  while (i < s.size()) {
    const QChar c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      if (out) out->append(s[i + 1]);
      i += 2;
      continue;
    }
    if (c == '"') {
      ++i;
      return;
    }
    if (out) out->append(c);
    ++i;
  }
}

// Expects i at the opening "(" and leaves it after the matching ")", or at the end of s. Inner
// parentheses are kept and the outer pair is not: "(a (b) c)" gives "a (b) c".
void SkipComment(const QString& s, qsizetype& i, QString* out) {
  int depth = 0;
  while (i < s.size()) {
    const QChar c = s[i];
    // Escaped characters are stepped over as a pair, so "\)" does not change the depth.
    if (c == '\\' && i + 1 < s.size()) {
      if (out && depth > 0) out->append(s[i + 1]);
      i += 2;
      continue;
    }
    if (c == '(') {
      if (depth > 0 && out) out->append(c);
      ++depth;
    } else if (c == ')') {
      --depth;
      if (depth == 0) {
        ++i;
        return;
      }
      if (out) out->append(c);
    } else if (out) {
      out->append(c);
    }
    ++i;
  }
}

// Length of an encoded word "=?charset?e?text?=" starting at i, or 0. The third "?" after the
// opening one ends the word, as it does for the decoder: encoded text holds no "?".
qsizetype EncodedWordLength(const QString& s, qsizetype i) {
  if (i + 1 >= s.size() || s[i] != '=' || s[i + 1] != '?') return 0;
  int questionMarks = 0;
  // The limit of 1024 characters bounds the search, so a text with many "=?" and no end does not
  // cost a scan of the whole rest each time.
  for (qsizetype j = i + 2; j < s.size() && j - i < 1024; ++j) {
    const char16_t c = s[j].unicode();
    if (c <= ' ' || c >= 0x7F) return 0;
    // In "=?a?Q?b?=" the third "?" is at offset 7 and "=" follows, so the length is 9. A third "?"
    // without "=" gives 0, and the text is then read character by character.
    if (c == '?' && ++questionMarks == 3) return j + 1 < s.size() && s[j + 1] == '=' ? j + 2 - i : 0;
  }
  return 0;
}

// One pass over the list, with cur as the entry being built. Quotes, comments, angle addresses and
// encoded words are consumed whole, so a comma or semicolon inside them does not end the entry.
QList<TRawAddress> SplitAddressList(const QString& s) {
  QList<TRawAddress> out;
  TRawAddress cur;
  auto finish = [&]() {
    // Entries without content are dropped, so "a@b,,c@d" gives two entries and an empty list gives
    // none.
    if (!Trimmed(cur.Phrase).isEmpty() || !Trimmed(cur.Angle).isEmpty() || !Trimmed(cur.Comment).isEmpty())
      out.append(cur);
    cur = TRawAddress();
  };
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const QChar c = s[i];
    if (c == '"') {
      SkipQuoted(s, i, &cur.Phrase);
    } else if (c == '(') {
      QString comment;
      SkipComment(s, i, &comment);
      // Further comments are still skipped, but the first non-empty one stays.
      if (cur.Comment.isEmpty()) cur.Comment = Simplified(comment);
    } else if (c == '<') {
      ++i;
      cur.HasAngle = true;
      // A second "<" in the same entry replaces the earlier angle text; the last one counts.
      cur.Angle.clear();
      while (i < n && s[i] != '>') {
        // A quoted local part may contain ">", as in <"a>b"@c.d>. It is copied with its quotes
        // because they belong to the address.
        if (s[i] == '"') {
          const qsizetype from = i;
          SkipQuoted(s, i, nullptr);
          cur.Angle.append(s.mid(from, i - from));
        } else {
          cur.Angle.append(s[i++]);
        }
      }
      // An angle address that is never closed runs to the end of the list, and there is no ">" to
      // step over.
      if (i < n) ++i;  // '>'
    } else if (c == ',' || c == ';') {
      finish();
      ++i;
    } else if (c == ':' && !cur.HasAngle && !cur.Phrase.contains('@')) {
      // "Friends: a@b, c@d;" loses "Friends" here; the semicolon then ends the last member like a
      // comma. After an "@" or an angle address the colon is no group mark.
      cur = TRawAddress();  // a group's name: its members follow
      ++i;
    } else if (const qsizetype len = c == '=' ? EncodedWordLength(s, i) : 0; len > 0) {
      // Copied unread, since encoded text may hold separators: the comma in
      // "=?utf-8?Q?Doe,_John?=" would otherwise split the name in two.
      cur.Phrase.append(s.mid(i, len));
      i += len;
    } else {
      cur.Phrase.append(c);
      ++i;
    }
  }
  finish();
  return out;
}

// Decides which part of an entry is the address and which the name. It also runs on raw bytes held
// as Latin-1 characters, so it uses just the ASCII blank handling above.
TEmailAddressItem ToItem(const TRawAddress& raw) {
  TEmailAddressItem item;
  if (raw.HasAngle) {
    QString addr = Trimmed(raw.Angle);
    if (addr.startsWith('@')) {  // obsolete source route "@a,@b:user@host"
      const qsizetype colon = addr.indexOf(':');
      if (colon >= 0) addr = addr.mid(colon + 1);
    }
    item.Address = Trimmed(addr);
    item.Name = Simplified(raw.Phrase);
  } else {
    const QString phrase = Simplified(raw.Phrase);
    const QStringList words = phrase.split(' ', Qt::SkipEmptyParts);
    if (words.size() > 1) {
      // "John Doe john@example.com": the word with "@" is the address, the rest the name.
      qsizetype at = -1;
      // With several such words the last one becomes the address and the others stay in the name.
      for (qsizetype k = 0; k < words.size(); ++k)
        if (words[k].contains('@')) at = k;
      if (at >= 0) {
        item.Address = words[at];
        QStringList rest = words;
        rest.removeAt(at);
        item.Name = rest.join(' ');
      } else {
        // No word has an "@", so the whole phrase is taken as the address, which may be a local
        // name of several words.
        item.Address = phrase;
      }
    } else {
      item.Address = phrase;
    }
    // Stray brackets of a broken angle address ("<a@b" after an unterminated quote).
    if (item.Address.startsWith('<')) item.Address.remove(0, 1);
    if (item.Address.endsWith('>')) item.Address.chop(1);
  }
  if (item.Name.isEmpty()) item.Name = raw.Comment;
  return item;
}

// ---------------------------------------------------------------------------------------------
// Dates

int MonthOf(const QString& token) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  static const char* const kFull[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                      "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
  // A token must begin with the three-letter form and also be a beginning of the full name:
  // "Sept." and "July" pass, "Market" does not, although it starts with "Mar".
  QString t = token.toUpper();
  if (t.endsWith('.')) t.chop(1);
  if (t.size() < 3) return 0;
  for (int m = 0; m < 12; ++m)
    if (t.startsWith(QLatin1String(kMonths[m])) && QLatin1String(kFull[m]).startsWith(t)) return m + 1;
  if (t == QLatin1String("SEPT")) return 9;
  return 0;
}

bool IsWeekday(const QString& token) {
  static const char* const kDays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
  const QString t = token.toUpper();
  // Three letters are enough and the rest is not checked, so "Tues" and "Thursday" are both
  // recognized.
  if (t.size() < 3) return false;
  for (const char* d : kDays)
    if (t.startsWith(QLatin1String(d))) return true;
  return false;
}

// Offset in minutes east of UTC of a named zone; false when the name is no zone we know.
bool NamedZone(const QString& token, int& minutes) {
  struct TZone {
    const char* Name;
    int Minutes;
  };
  static const TZone kZones[] = {{"UT", 0},       {"UTC", 0},      {"GMT", 0},       {"Z", 0},
                                 {"EST", -5 * 60}, {"EDT", -4 * 60}, {"CST", -6 * 60}, {"CDT", -5 * 60},
                                 {"MST", -7 * 60}, {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60},
                                 {"CET", 60},      {"CEST", 120},    {"MET", 60},      {"MEST", 120},
                                 {"EET", 120},     {"EEST", 180},    {"WET", 0},       {"WEST", 60},
                                 {"BST", 60},      {"MSK", 180},     {"JST", 9 * 60}};
  const QString t = token.toUpper();
  for (const TZone& z : kZones)
    if (t == QLatin1String(z.Name)) {
      minutes = z.Minutes;
      return true;
    }
  return false;
}

bool AllDigits(const QString& s) {
  // Empty text is no number; that makes NumericZone refuse a sign followed by nothing but colons.
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "+0200", "-05", "+02:00", "+200"; false for anything else or an offset beyond 14 hours.
bool NumericZone(const QString& token, int& minutes) {
  if (token.size() < 2 || (token[0] != '+' && token[0] != '-')) return false;
  QString digits = token.mid(1);
  digits.remove(':');
  if (!AllDigits(digits) || digits.size() > 4) return false;
  int h, m = 0;
  // One or two digits are hours; with three or four the last two are minutes, so "+200" and
  // "+0200" both mean 2 hours.
  if (digits.size() <= 2) {
    h = digits.toInt();
  } else {
    h = digits.left(digits.size() - 2).toInt();
    m = digits.right(2).toInt();
  }
  if (h > 14 || m > 59) return false;
  // The sign covers hours and minutes together: "-0530" gives -(5 * 60 + 30) = -330.
  minutes = (h * 60 + m) * (token[0] == '-' ? -1 : 1);
  return true;
}

}  // namespace

// -----------------------------------------------------------------------------------------------

void RegisterHeaderCoder(const THeaderCoder* Coder) {
  // Null is ignored and a coder already listed keeps its place, so registering twice needs just
  // one removal.
  if (!Coder) return;
  TCoderRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  if (std::find(r.Coders.begin(), r.Coders.end(), Coder) == r.Coders.end()) r.Coders.push_back(Coder);
}

// A coder that is not listed leaves the registry unchanged.
void UnregisterHeaderCoder(const THeaderCoder* Coder) {
  TCoderRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  r.Coders.erase(std::remove(r.Coders.begin(), r.Coders.end(), Coder), r.Coders.end());
}

// CanHandle runs while the mutex is held, so a coder must not register, unregister or search from
// inside it; the mutex is not recursive. The lock is released before the caller uses the result,
// so the coder has to outlive that use.
const THeaderCoder* FindHeaderCoder(const QString& CharSet) {
  TCoderRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  // Searched from the back: of several coders that handle a set, the one registered last is
  // chosen.
  for (auto it = r.Coders.rbegin(); it != r.Coders.rend(); ++it)
    if ((*it)->CanHandle(CharSet)) return *it;
  return nullptr;
}

// Ok may be null. An unknown set gives empty text with Ok false, which is how callers tell it from
// data that is empty.
QString DecodeCharSetBytes(const QString& CharSet, const QByteArray& Data, bool* Ok) {
  if (Ok) *Ok = true;
  // The built-in sets are settled before the registry is asked, so a registered coder cannot
  // replace them.
  switch (OwnSet(CharSet)) {
    case osAscii:
    case osLatin1:
      // 8-bit bytes in a declared US-ASCII text are kept as their Latin-1 characters.
      return QString::fromLatin1(Data);
    case osUtf8:
      return QString::fromUtf8(Data);
    case osNone:
      break;
  }
  if (const THeaderCoder* coder = FindHeaderCoder(CharSet)) return coder->Decode(CharSet, Data);
  // UTF-16 and UTF-32 by one rule for bodies and encoded words alike (see DecodeWideCharset).
  if (IsWideCharsetName(CharSet.toLatin1())) return DecodeWideCharset(Data, CharSet.toLatin1());
  if (IconvSafeName(CharSet)) {
    bool done = false;
    QString s = DecodeCharset(Data, CharSet.toLatin1(), &done);
    if (done) return s;
  }
  if (Ok) *Ok = false;
  return QString();
}

QByteArray EncodeCharSetText(const QString& CharSet, const QString& Text, bool* Ok) {
  if (Ok) *Ok = true;
  switch (OwnSet(CharSet)) {
    case osAscii: {
      QByteArray out = Text.toLatin1();
      // toLatin1 still lets U+0080 to U+00FF through as single bytes; they are no ASCII either, so
      // "é" ends up as "?".
      for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
      return out;
    }
    case osLatin1: {
      QByteArray out;
      out.reserve(Text.size());
      // Works on UTF-16 units, so a character outside the basic plane, being a surrogate pair,
      // becomes two "?".
      for (QChar c : Text) out.append(c.unicode() < 256 ? static_cast<char>(c.unicode()) : '?');
      return out;
    }
    case osUtf8:
      return Text.toUtf8();
    case osNone:
      break;
  }
  if (const THeaderCoder* coder = FindHeaderCoder(CharSet)) return coder->Encode(CharSet, Text);
  if (IconvSafeName(CharSet)) {
    bool done = false;
    QByteArray b = EncodeCharset(Text, CharSet.toLatin1(), &done);
    if (done) return b;
  }
  if (Ok) *Ok = false;
  return QByteArray();
}

// Scans for "=?" and keeps two things open: the plain text since textStart and the pending run of
// encoded words. Plain text goes through DecodeOutside and words through flush, in source order.
QString DecodeHeader(const QByteArray& Header, const QString& DefaultCharSet) {
  const qsizetype n = Header.size();
  qsizetype next = Header.indexOf("=?");
  if (next < 0) return DecodeOutside(Header, DefaultCharSet);

  QString out;
  out.reserve(n);
  // Adjacent encoded words of one set are converted together; their source is kept in case
  // the set turns out to be unknown.
  QString pendingCharSet;
  // Joined before conversion because some senders cut a character in two: "=?utf-8?Q?=C3?=
  // =?utf-8?Q?=A9?=" yields the bytes C3 A9, one "é", where each half alone would be invalid.
  QByteArray pendingBytes;
  QByteArray pendingRaw;
  // Has to run before anything that follows the pending words is appended to out, or the order of
  // the text would change.
  auto flush = [&]() {
    if (pendingCharSet.isEmpty()) return;
    bool ok = false;
    QString text = DecodeCharSetBytes(pendingCharSet, pendingBytes, &ok);
    if (ok)
      out.append(text);
    else
      out.append(QString::fromLatin1(pendingRaw));
    pendingCharSet.clear();
    pendingBytes.clear();
    pendingRaw.clear();
  };

  qsizetype i = 0;
  qsizetype textStart = 0;  // start of the text not yet copied
  bool afterWord = false;
  // A word in a set nobody can convert is plain text: it stays as written, with its blanks.
  QString knownSet, unknownSet;
  auto convertible = [&](const QString& cs) {
    // The last convertible and the last unconvertible name are remembered, so a run of words in
    // one set is probed once.
    if (cs.compare(knownSet, Qt::CaseInsensitive) == 0) return true;
    if (cs.compare(unknownSet, Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    DecodeCharSetBytes(cs, QByteArray(), &ok);
    (ok ? knownSet : unknownSet) = cs;
    return ok;
  };
  while (next >= 0) {
    TEncodedWord w;
    if (!ParseEncodedWord(Header, next, w) || !convertible(w.CharSet)) {
      // textStart stays where it is, so the rejected word becomes part of the plain text before
      // the next good word or of the tail.
      next = Header.indexOf("=?", next + 2);
      continue;
    }
    const QByteArray between = Header.mid(textStart, next - textStart);
    const bool onlySpace = std::all_of(between.begin(), between.end(), IsSpaceByte);
    const QByteArray raw = Header.mid(next, w.End - next);
    // Names are compared normalized, so words in "utf-8" and "UTF8" still join. The blanks between
    // them go into pendingRaw alone and thus vanish from converted text.
    if (afterWord && onlySpace && !pendingCharSet.isEmpty() &&
        Normalized(pendingCharSet) == Normalized(w.CharSet)) {
      pendingBytes.append(w.Bytes);
      pendingRaw.append(between);
      pendingRaw.append(raw);
    } else {
      flush();
      // Blanks between two encoded words only separate them and are dropped even when the sets
      // differ. Blanks next to plain text are part of it and stay.
      if (!(afterWord && onlySpace)) out.append(DecodeOutside(between, DefaultCharSet));
      pendingCharSet = w.CharSet;
      pendingBytes = w.Bytes;
      pendingRaw = raw;
    }
    afterWord = true;
    i = w.End;
    textStart = i;
    next = Header.indexOf("=?", i);
  }
  flush();
  if (textStart < n) out.append(DecodeOutside(Header.mid(textStart), DefaultCharSet));
  return out;
}

// Returns plain text as it is; otherwise the whole header becomes encoded words, not just the
// characters that need it. Encoding 'Q' or 'q' selects Q, any other value Base64.
QByteArray EncodeHeader(const QString& Header, const QString& CharSet, char Encoding) {
  // Even pure ASCII has to be encoded when it contains "=?", or a reader could take it for an
  // encoded word.
  bool plain = !Header.contains(QLatin1String("=?"));
  for (QChar c : Header)
    if (c.unicode() < 0x20 || c.unicode() >= 0x7F) {
      plain = false;
      break;
    }
  if (plain) return Header.toLatin1();

  // Words in a set that cannot be converted to would carry no text at all.
  bool known = false;
  // A trial with empty text tells whether the set is available; if not, the words are written in
  // UTF-8.
  EncodeCharSetText(CharSet, QString(), &known);
  const QString charSet = known ? CharSet : QStringLiteral("UTF-8");
  const bool q = Encoding == 'Q' || Encoding == 'q';
  const QByteArray cs = charSet.toLatin1();
  const QByteArray prefix = "=?" + cs + (q ? "?Q?" : "?B?");
  // An encoded word may have 75 characters in all. "=?UTF-8?B?" takes 10 and "?=" takes 2, leaving
  // 63, which holds 60 Base64 characters or 45 bytes. The minimum of 8 keeps a very long set name
  // from leaving no room.
  const qsizetype room = std::max<qsizetype>(75 - prefix.size() - 2, 8);

  // Must agree with encodeWord below: a character counted as 1 here but written as "=XX" there
  // would make words too long.
  auto encodedLength = [&](const QByteArray& bytes) -> qsizetype {
    if (!q) return (bytes.size() + 2) / 3 * 4;
    qsizetype len = 0;
    for (char c : bytes) {
      const unsigned char u = static_cast<unsigned char>(c);
      len += (std::isalnum(u) && u < 0x80) || c == ' ' || c == '!' || c == '*' || c == '+' || c == '-' ||
                     c == '/'
                 ? 1
                 : 3;
    }
    return len;
  };
  auto encodeWord = [&](const QByteArray& bytes) {
    QByteArray word = prefix;
    if (!q) {
      word.append(bytes.toBase64());
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ')
          word.append('_');
        else if ((std::isalnum(u) && u < 0x80) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/')
          word.append(c);
        else {
          word.append('=');
          word.append(kHex[u >> 4]);
          word.append(kHex[u & 15]);
        }
      }
    }
    word.append("?=");
    return word;
  };

  // Words end between characters, never inside one, so every word decodes on its own.
  QByteArray out;
  QString chunk;
  QByteArray chunkBytes;
  qsizetype i = 0;
  while (i < Header.size()) {
    // A surrogate pair is taken as one piece, since half of it cannot be converted.
    const qsizetype len = (Header[i].isHighSurrogate() && i + 1 < Header.size()) ? 2 : 1;
    const QString piece = Header.mid(i, len);
    // The whole chunk is converted again with each new piece, because in sets with shift sequences
    // the length of a text is not the sum of its characters.
    const QByteArray tryBytes = EncodeCharSetText(charSet, chunk + piece);
    // An empty chunk takes its piece whatever the length, so the loop moves on even when one
    // character is larger than room.
    if (!chunk.isEmpty() && encodedLength(tryBytes) > room) {
      // This blank just separates two words; DecodeHeader drops it again, and real blanks are
      // encoded inside the words.
      if (!out.isEmpty()) out.append(' ');
      out.append(encodeWord(chunkBytes));
      chunk = piece;
      chunkBytes = EncodeCharSetText(charSet, chunk);
    } else {
      chunk += piece;
      chunkBytes = tryBytes;
    }
    i += len;
  }
  if (!chunk.isEmpty()) {
    if (!out.isEmpty()) out.append(' ');
    out.append(encodeWord(chunkBytes));
  }
  return out;
}

QString TEmailAddressItem::Text() const {
  if (Name.isEmpty()) return Address;
  bool quote = false;
  for (QChar c : Name)
    if (QStringLiteral("()<>[]:;@\\,.\"").contains(c)) {
      quote = true;
      break;
    }
  QString name = Name;
  if (quote) {
    // Backslashes go first; in the other order, those added before the quotes would be doubled as
    // well.
    name.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
    name = '"' + name + '"';
  }
  if (Address.isEmpty()) return name;
  return name + QLatin1String(" <") + Address + '>';
}

// For text that is already decoded; encoded words in it are kept as they are. Raw header bytes go
// to ParseRawAddressList.
TEmailAddressList ParseAddressList(const QString& Text) {
  TEmailAddressList list;
  for (const TRawAddress& raw : SplitAddressList(Text)) {
    TEmailAddressItem item = ToItem(raw);
    if (!item.Address.isEmpty() || !item.Name.isEmpty()) list.append(item);
  }
  return list;
}

TEmailAddressList ParseRawAddressList(const QByteArray& Header, const QString& DefaultCharSet) {
  TEmailAddressList list;
  // Latin-1 keeps every byte as one character, so splitting never touches the bytes.
  for (const TRawAddress& raw : SplitAddressList(QString::fromLatin1(Header))) {
    TEmailAddressItem item = ToItem(raw);
    // toLatin1 gives back the original bytes. Decoding waits until now because a decoded name may
    // contain commas or brackets that would have been taken for list syntax.
    item.Name = DecodeHeader(item.Name.toLatin1(), DefaultCharSet).trimmed();
    item.Address = DecodeHeader(item.Address.toLatin1(), DefaultCharSet).trimmed();
    if (!item.Address.isEmpty() || !item.Name.isEmpty()) list.append(item);
  }
  return list;
}

// Reads the parts by their form and hardly by their position, so "1 Jul 2003" and "Jul 1, 2003"
// give the same date. UTC is zero whenever the result is false; a date without a known zone counts
// as UTC, and one without a time as midnight.
bool ParseInternetDate(const QString& S, TDateTime& UTC) {
  UTC = TDateTime();
  // Comments out, commas to blanks.
  QString t;
  t.reserve(S.size());
  int depth = 0;
  for (QChar c : S) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" does not push the depth below zero, which would drop the rest of the text.
      if (depth > 0) --depth;
    } else if (depth == 0) {
      t.append(c == ',' ? QChar(' ') : c);
    }
  }
  // The tokens still to read, the next one last: a token split into parts pushes them back in
  // reverse, so that they are read next in their order (no insertion in the middle of a list,
  // which made long runs of "1-1-1-..." take quadratic time).
  std::vector<QString> tokens;
  for (qsizetype p = t.size(); p > 0;) {
    while (p > 0 && t[p - 1].isSpace()) --p;
    const qsizetype to = p;
    while (p > 0 && !t[p - 1].isSpace()) --p;
    if (p < to) tokens.push_back(t.mid(p, to - p));
  }

  // -1, or 0 for the month, means not seen yet. The first fitting token sets a part and later ones
  // do not overwrite it.
  int day = -1, month = 0, year = -1, hour = -1, minute = 0, second = 0;
  int zone = 0;
  bool numericZone = false, namedZone = false;
  int ampm = 0;  // 1 = AM, 2 = PM

  while (!tokens.empty()) {
    const QString tok = std::move(tokens.back());
    tokens.pop_back();
    // "01-Jul-2003": the dashes separate date parts (a leading sign is a zone).
    if (tok.size() > 1 && tok[0] != '+' && tok[0] != '-' && tok.contains('-') && !tok.contains(':')) {
      // "10:52:37-0700" does not come here, because its colon marks it as a time whose dash
      // belongs to the zone.
      const QStringList parts = tok.split('-', Qt::SkipEmptyParts);
      for (qsizetype p = parts.size() - 1; p >= 0; --p) tokens.push_back(parts[p]);
      continue;
    }
    if (!tok.isEmpty() && tok[0].isDigit() && tok.contains(':')) {
      if (hour >= 0) continue;
      // The time, perhaps glued to its zone: "10:52:37+0200", "10:52GMT".
      qsizetype end = 0;
      while (end < tok.size() && (tok[end].isDigit() || tok[end] == ':' || tok[end] == '.')) ++end;
      const QString rest = tok.mid(end);
      const QStringList hms = tok.left(end).split(':');
      if (hms.size() < 2 || hms.size() > 3) return false;
      bool ok1 = false, ok2 = false, ok3 = true;
      hour = hms[0].toInt(&ok1);
      minute = hms[1].toInt(&ok2);
      if (hms.size() == 3) {
        QString sec = hms[2];
        const qsizetype dot = sec.indexOf('.');  // fractions of a second are dropped
        if (dot >= 0) sec.truncate(dot);
        second = sec.toInt(&ok3);
      }
      if (!ok1 || !ok2 || !ok3) return false;
      // The zone glued to the time goes back on the stack and is read as the next token:
      // "10:52:37+0200" leaves "+0200".
      if (!rest.isEmpty()) tokens.push_back(rest);
      continue;
    }
    if (tok[0] == '+' || tok[0] == '-') {
      int m = 0;
      // A numeric offset replaces a named zone read before it and is not replaced by one read
      // later.
      if (!numericZone && NumericZone(tok, m)) {
        zone = m;
        numericZone = true;
      }
      continue;
    }
    if (AllDigits(tok)) {
      const int v = tok.toInt();
      if (tok.size() >= 3) {
        // Three digits are years counted from 1900, as some old programs wrote them: 103 is 2003.
        if (year < 0) year = tok.size() == 3 ? v + 1900 : v;
      } else if (day < 0 && v >= 1 && v <= 31) {
        day = v;
      } else if (year < 0) {
        // Two digits turn at 50: 49 is 2049 and 50 is 1950. A number that cannot be a day, or
        // comes after the day, lands here.
        year = v < 50 ? 2000 + v : 1900 + v;
      }
      continue;
    }
    // Letters: a month, a weekday, a zone ("GMT+0200" too), AM/PM; anything else is noise.
    const QString upper = tok.toUpper();
    if (upper == QLatin1String("AM") || upper == QLatin1String("PM")) {
      ampm = upper == QLatin1String("AM") ? 1 : 2;
      continue;
    }
    if (month == 0) {
      if (const int m = MonthOf(tok)) {
        month = m;
        continue;
      }
    }
    if (IsWeekday(tok)) continue;
    qsizetype signPos = -1;
    // Starts at 1 because a leading sign was handled above; the part before the sign has to be a
    // known zone name.
    for (qsizetype p = 1; p < tok.size(); ++p)
      if (tok[p] == '+' || tok[p] == '-') {
        signPos = p;
        break;
      }
    const QString name = signPos > 0 ? tok.left(signPos) : tok;
    int m = 0;
    if (NamedZone(name, m)) {
      if (signPos > 0) {
        int extra = 0;
        if (!numericZone && NumericZone(tok.mid(signPos), extra)) {
          // The offset counts from the named zone, so "GMT+0200" gives 0 + 120 minutes.
          zone = m + extra;
          numericZone = true;
        }
      } else if (!numericZone && !namedZone) {
        zone = m;
        namedZone = true;
      }
    }
  }

  if (day < 1 || month == 0 || year < 0) return false;
  if (hour < 0) hour = 0;
  // 12 PM stays 12 and 12 AM becomes 0 below; 3 PM becomes 15.
  if (ampm == 2 && hour < 12) hour += 12;
  if (ampm == 1 && hour == 12) hour = 0;
  if (second == 60) second = 59;  // a leap second
  // Checked after the AM/PM and leap second corrections, so the ranges apply to the final values.
  if (year < 1 || year > 9999 || hour > 23 || minute > 59 || second > 59) return false;
  const TDateTime local = EncodeDateTime(year, month, day, hour, minute, second);
  if (local.IsZero()) return false;
  // The zone is east of UTC in minutes and a day has 1440, so 10:52 at +0200 becomes 08:52, with a
  // change of date where needed.
  UTC = local - zone / 1440.0;
  return true;
}
