/*
 * Turns a mail message held as lines into headers, a body and a flat list of parts, and writes
 * that list back to bytes. Load hands the body of a multipart to ParseLevel, which puts a
 * container before its children and recurses into it, so the tree lives in the ParentPart indexes
 * (-1 is the message itself). Delimiter lines, preambles, epilogues and missing closing delimiters
 * are remembered beside the parts, which lets SaveToBytes repeat a structure as it was read. New
 * parts come from the Make functions and enter through InsertPart; built attachments hold plain
 * bytes until saving encodes them. FillFields derives a part's fields from its header lines, so it
 * has to run after those lines are set.
 */
#include "mail/MimeMessage.h"

#include <algorithm>
#include <cctype>

#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "mail/MimeHeaders.h"
#include "platform/text/CodePage.h"

namespace {

// Bounds the recursion of ParseLevel. A multipart found at this depth is kept as a leaf, its inner
// delimiters staying ordinary body lines.
constexpr int MaxDepth = 20;
// The MIME limit for an encoded line, without CRLF. As a multiple of 4 it keeps base64 groups
// whole: 76 characters stand for 57 bytes.
constexpr int Base64LineLength = 76;

bool IsContinuation(const QByteArray& Line) { return !Line.isEmpty() && (Line[0] == ' ' || Line[0] == '\t'); }

// Letter case is ignored, but the colon must follow the name directly. The size test comes first
// because it makes the index of the colon valid.
bool HasHeaderName(const QByteArray& Line, const QByteArray& Name) {
  return Line.size() > Name.size() && Line[Name.size()] == ':' && qstrnicmp(Line.constData(), Name.constData(), Name.size()) == 0;
}

// Returns the index of the blank line that ends the headers, or End when there is none. Callers
// therefore clamp the body start with min(h + 1, End).
int HeaderEnd(const QList<QByteArray>& L, int From, int End) {
  while (From < End && !L[From].isEmpty()) ++From;
  return From;
}

// Drops every field of that name together with its folded lines; a continuation left behind would
// become part of the field before it.
void RemoveHeader(QList<QByteArray>& Lines, const QByteArray& Name) {
  QList<QByteArray> kept;
  kept.reserve(Lines.size());
  for (int i = 0; i < Lines.size(); ++i) {
    if (!HasHeaderName(Lines[i], Name)) {
      kept.append(Lines[i]);
      continue;
    }
    while (i + 1 < Lines.size() && IsContinuation(Lines[i + 1])) ++i;
  }
  Lines = kept;
}

bool HasHeader(const QList<QByteArray>& Lines, const QByteArray& Name) {
  return std::any_of(Lines.begin(), Lines.end(), [&](const QByteArray& l) { return HasHeaderName(l, Name); });
}

// 0: no delimiter, 1: "--B", 2: "--B--" (trailing white space allowed).
int DelimiterKind(const QByteArray& Line, const QByteArray& Boundary) {
  // The size test protects the two index reads, even for an empty boundary. With boundary "a",
  // "--a" gives 1 and "--a-- " gives 2, while "--ab" gives 0 because only blanks may follow. One
  // boundary that merely begins with another is thus not mistaken for it.
  if (Line.size() < Boundary.size() + 2 || Line[0] != '-' || Line[1] != '-' ||
      Line.mid(2, Boundary.size()) != Boundary)
    return 0;
  qsizetype pos = Boundary.size() + 2;
  int kind = 1;
  if (Line.mid(pos, 2) == "--") {
    kind = 2;
    pos += 2;
  }
  for (; pos < Line.size(); ++pos)
    if (Line[pos] != ' ' && Line[pos] != '\t') return 0;
  return kind;
}

// The closing delimiter line of a level: as it was read, else a plain one.
QByteArray CloseLine(const QByteArray& Read, const QByteArray& Boundary) {
  // The stored line is checked against the boundary again, so an empty line or one from another
  // boundary is replaced.
  if (DelimiterKind(Read, Boundary) == 2) return Read + "\r\n";
  return "--" + Boundary + "--\r\n";
}

// Asked before a multipart is parsed as one: without a single delimiter its lines stay a plain
// body. A closing delimiter counts too.
bool HasDelimiter(const QList<QByteArray>& L, int Begin, int End, const QByteArray& Boundary) {
  for (int i = Begin; i < End; ++i)
    if (DelimiterKind(L[i], Boundary) != 0) return true;
  return false;
}

struct TParam {
  QByteArray Key;  // lower-cased
  QByteArray Value;
};

// The parameters after the first ";" of a header value; quoted values lose their quotes and
// backslash escapes.
QList<TParam> ParseParams(const QByteArray& V) {
  // Parameters keep their written order and duplicates are kept, so callers decide which one wins.
  // For example, `x; name="a;b\"c"` yields the key name with the value a;b"c.
  QList<TParam> out;
  qsizetype i = V.indexOf(';');
  if (i < 0) return out;
  const qsizetype n = V.size();
  while (i < n) {
    while (i < n && (V[i] == ';' || V[i] == ' ' || V[i] == '\t')) ++i;
    const qsizetype k = i;
    while (i < n && V[i] != '=' && V[i] != ';') ++i;
    TParam p;
    p.Key = V.mid(k, i - k).trimmed().toLower();
    if (i < n && V[i] == '=') {
      ++i;
      while (i < n && (V[i] == ' ' || V[i] == '\t')) ++i;
      if (i < n && V[i] == '"') {
        // Inside quotes a ";" is data, and a backslash makes the next character literal, so an
        // escaped quote does not end the value.
        for (++i; i < n && V[i] != '"'; ++i) {
          if (V[i] == '\\' && i + 1 < n) ++i;
          p.Value.append(V[i]);
        }
        // Whatever stands between the closing quote and the next ";" is skipped.
        if (i < n) ++i;  // closing quote
        while (i < n && V[i] != ';') ++i;
      } else {
        const qsizetype s = i;
        while (i < n && V[i] != ';') ++i;
        p.Value = V.mid(s, i - s).trimmed();
      }
    }
    if (!p.Key.isEmpty()) out.append(p);
  }
  return out;
}

// A "%" without two hex digits after it is copied as it stands: "a%20b%" becomes "a b%".
QByteArray PercentDecode(const QByteArray& S) {
  QByteArray out;
  out.reserve(S.size());
  for (qsizetype i = 0; i < S.size(); ++i) {
    if (S[i] == '%' && i + 2 < S.size() && std::isxdigit(static_cast<unsigned char>(S[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(S[i + 2]))) {
      out.append(static_cast<char>(HexChar(S[i + 1]) * 16 + HexChar(S[i + 2])));
      i += 2;
    } else {
      out.append(S[i]);
    }
  }
  return out;
}

// A missing or unknown character set falls back to DecodeHeader, which works out the reading of
// raw 8-bit text itself.
QString DecodeCharSetValue(const QByteArray& CharSet, const QByteArray& Bytes) {
  bool ok = false;
  if (!CharSet.isEmpty()) {
    const QString s = DecodeCharSetBytes(QString::fromLatin1(CharSet), Bytes, &ok);
    if (ok) return s;
  }
  return DecodeHeader(Bytes);
}

// "=_" cannot occur in base64 or quoted-printable text, so such bodies cannot contain the
// boundary. Padding both numbers fixes the length at 31 characters, below the 70 that MIME allows.
QByteArray NewBoundary() {
  return "=_QIRO_" + QByteArray::number(static_cast<quint64>(GetRandInt64()), 16).rightJustified(16, '0') +
         QByteArray::number(static_cast<quint32>(GetRandInt()), 16).rightJustified(8, '0');
}

bool IsPlainAscii(const QString& S) {
  return std::all_of(S.begin(), S.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// Backslashes are doubled before quotes are escaped; the other order would double the backslashes
// just added. The caller passes printable ASCII, so the Latin-1 conversion loses nothing.
QByteArray Quoted(const QString& S) {
  QByteArray q = S.toLatin1();
  q.replace("\\", "\\\\").replace("\"", "\\\"");
  return '"' + q + '"';
}

// The lines of one file-name parameter after the header's first line: plain ASCII quoted, other
// names as RFC 2231 sections of UTF-8 (filename) or as encoded words (name, for older readers).
QList<QByteArray> NameParamLines(const QByteArray& Param, const QString& FileName, bool Extended) {
  // The lines start with a tab, which makes them continuations, and the last has no ";". The
  // caller must end the line before them with ";".
  if (IsPlainAscii(FileName)) return {"\t" + Param + "=" + Quoted(FileName)};
  if (!Extended) {
    // One encoded word a line: folding inside the quotes leaves blanks that decoding drops.
    QList<QByteArray> lines;
    // Base64 words contain no blanks, so splitting at the blanks yields whole encoded words.
    for (const QByteArray& word : EncodeHeader(FileName, QStringLiteral("UTF-8"), 'B').split(' '))
      lines << (lines.isEmpty() ? "\t" + Param + "=\"" : QByteArray("\t")) + word;
    lines.last().append('"');
    return lines;
  }
  static const QByteArray attrChars = "!#$&+-.^_`|~";
  QByteArray pct;
  for (const char c : FileName.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    // isalnum depends on the locale, hence the extra test that keeps bytes from 0x80 up escaped.
    if (std::isalnum(u) && u < 0x80) pct.append(c);
    else if (attrChars.contains(c)) pct.append(c);
    else pct.append('%').append(QByteArray::number(u, 16).toUpper().rightJustified(2, '0'));
  }
  // Longest piece of escaped text in one section; a longer name is spread over numbered sections.
  constexpr qsizetype chunk = 50;
  if (pct.size() <= chunk) return {"\t" + Param + "*=UTF-8''" + pct};
  QList<QByteArray> lines;
  qsizetype pos = 0;
  for (int n = 0; pos < pct.size(); ++n) {
    qsizetype len = std::min(chunk, pct.size() - pos);
    // Never split a %XX escape between two sections.
    if (pos + len < pct.size()) {
      // A cut right after "%" moves back one byte, a cut after "%X" two, giving pieces of 49 or
      // 48. A "%" here always begins an escape, because a literal one was itself written as %25.
      if (pct[pos + len - 1] == '%') len -= 1;
      else if (len >= 2 && pct[pos + len - 2] == '%') len -= 2;
    }
    // Just the first section carries the character set and the two apostrophes, which is how
    // ReadParameter takes them apart again.
    lines << "\t" + Param + '*' + QByteArray::number(n) + "*=" + (n == 0 ? "UTF-8''" : "") + pct.mid(pos, len) + ';';
    pos += len;
  }
  // The ";" separates sections, so the last one loses it.
  lines.last().chop(1);
  return lines;
}

// CRLF goes between lines and not after the last one, so a body does not gain a line end by being
// joined.
QByteArray JoinLines(const QList<QByteArray>& Lines) {
  QByteArray raw;
  qsizetype size = 0;
  for (const QByteArray& l : Lines) size += l.size() + 2;
  raw.reserve(size);
  for (int i = 0; i < Lines.size(); ++i) {
    if (i > 0) raw.append("\r\n", 2);
    raw.append(Lines[i]);
  }
  return raw;
}

// The line breaks put in by JoinLines do no harm to base64, as Qt skips characters outside its
// alphabet. For quoted-printable they are needed, since soft breaks are recognised by them. Any
// other encoding, or none, returns the joined lines unchanged.
QByteArray DecodeTransfer(const QList<QByteArray>& HeaderLines, const QList<QByteArray>& BodyLines) {
  const QByteArray encoding = MimeHeaderField(HeaderLines, "Content-Transfer-Encoding").trimmed().toLower();
  const QByteArray raw = JoinLines(BodyLines);
  if (encoding == "base64") return QByteArray::fromBase64(raw);
  if (encoding == "quoted-printable") return DecodeQuotedPrintable(raw);
  return raw;
}

QString MediaTypeOf(const QString& ContentType) { return MimeMediaType(ContentType); }

// A parameter as written: its bytes, and the character set an RFC 2231 form names (empty for a
// plain one). False when the parameter is missing.
bool ReadParameter(const QByteArray& Value, const QByteArray& Name, QByteArray& CharSet, QByteArray& Bytes,
                   bool& Extended) {
  // Three spellings are tried in order: "name*", the numbered sections, then plain "name".
  // Extended tells the caller whether one of the first two was found, which decides how the bytes
  // become text.
  const QByteArray name = Name.toLower();
  const QList<TParam> params = ParseParams(Value);
  CharSet.clear();
  Bytes.clear();
  Extended = true;
  for (const TParam& p : params) {
    if (p.Key != name + '*') continue;
    // The form is set'language'text. In UTF-8'en'a%20b the prefix takes 5 + 2 + 2 = 9 bytes. The
    // rest is cut by length rather than taken from the third field because the text may contain
    // apostrophes itself. With fewer than two apostrophes the whole value is text and the set
    // stays empty.
    const QList<QByteArray> f = p.Value.split('\'');
    if (f.size() < 3) {
      Bytes = PercentDecode(p.Value);
    } else {
      CharSet = f[0];
      Bytes = PercentDecode(p.Value.mid(f[0].size() + f[1].size() + 2));
    }
    return true;
  }
  // Sections name*0, name*1*, ... joined in order; the first names the character set.
  QList<QByteArray> sections;
  QList<bool> extended;
  for (const TParam& p : params) {
    if (!p.Key.startsWith(name + '*') || p.Key.size() <= name.size() + 1) continue;
    QByteArray rest = p.Key.mid(name.size() + 1);
    // A trailing "*" marks a percent-encoded section: for "filename*1*" the rest is "1*", giving
    // section 1, extended.
    const bool ext = rest.endsWith('*');
    if (ext) rest.chop(1);
    bool ok = false;
    const int n = rest.toInt(&ok);
    // The upper limit keeps a huge section number from forcing a huge resize below.
    if (!ok || n < 0 || n > 999) continue;
    // Sections may arrive in any order. Resizing leaves null entries for numbers not seen yet, and
    // the joining below stops at them.
    if (sections.size() <= n) {
      sections.resize(n + 1);
      extended.resize(n + 1);
    }
    sections[n] = p.Value;
    extended[n] = ext;
  }
  // Without section 0 the plain parameter is tried instead. With sections 0, 1 and 3, the result
  // is 0 and 1 joined.
  if (!sections.isEmpty() && !sections[0].isNull()) {
    for (int n = 0; n < sections.size() && !sections[n].isNull(); ++n) {
      QByteArray s = sections[n];
      if (n == 0 && extended[0]) {
        const QList<QByteArray> f = s.split('\'');
        if (f.size() >= 3) {
          CharSet = f[0];
          s = s.mid(f[0].size() + f[1].size() + 2);
        }
      }
      // Sections are joined as bytes and converted later by the caller, so a multi-byte character
      // split between two of them survives. A "%" in a section that is not extended is literal.
      Bytes.append(extended[n] ? PercentDecode(s) : s);
    }
    return true;
  }
  Extended = false;
  for (const TParam& p : params)
    if (p.Key == name) {
      Bytes = p.Value;
      return true;
    }
  return false;
}

// Rebuilds the derived fields from HeaderLines alone; body lines and tree position are left as
// they are. Because ContentType is set early, MediaType can be asked further down.
void FillFields(TMimePart& P) {
  const QByteArray ct = MimeHeaderField(P.HeaderLines, "Content-Type");
  const QByteArray disposition = MimeHeaderField(P.HeaderLines, "Content-Disposition");
  P.ContentType = AnsiToString(ct);
  P.CharSet = MimeCharSetParameter(ct);
  P.Disposition = AnsiToString(disposition);
  P.Name = MimeParameter(ct, "name");
  P.FileName = MimeParameter(disposition, "filename");
  if (P.FileName.isEmpty()) P.FileName = P.Name;
  P.ContentID = AnsiToString(MimeHeaderField(P.HeaderLines, "Content-ID")).trimmed();
  P.Boundary = MimeRawParameter(ct, "boundary");
  // A file name alone does not make a text part a file: mailers name inline text parts too.
  const QString type = P.MediaType();
  // An image without a disposition is an attachment, while text/calendar without one is not,
  // although IsFile calls it a file. A part without Content-Type counts as text/plain.
  P.IsAttachment = !type.startsWith(QLatin1String("multipart/")) &&
                   (P.Disposition.toLower().contains(QLatin1String("attachment")) || !type.startsWith(QLatin1String("text/")));
}

}  // namespace

QByteArray DecodeQuotedPrintable(const QByteArray& In) {
  QByteArray out;
  out.reserve(In.size());
  for (qsizetype i = 0; i < In.size(); ++i) {
    const char c = In[i];
    if (c != '=') {
      out.append(c);
      continue;
    }
    // "=" before CR, LF or CRLF vanishes with the line end, and malformed escapes are copied:
    // "a=3D=\r\nb=" becomes "a=b=".
    if (i + 1 < In.size() && (In[i + 1] == '\r' || In[i + 1] == '\n')) {  // soft line break
      ++i;
      if (In[i] == '\r' && i + 1 < In.size() && In[i + 1] == '\n') ++i;
      continue;
    }
    if (i + 2 < In.size() && std::isxdigit(static_cast<unsigned char>(In[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(In[i + 2]))) {
      out.append(static_cast<char>(HexChar(In[i + 1]) * 16 + HexChar(In[i + 2])));
      i += 2;
    } else {
      out.append(c);
    }
  }
  return out;
}

// Returns lines without CRLF, each at most 76 characters long. Empty input gives an empty list.
QList<QByteArray> EncodeQuotedPrintable(const QByteArray& In) {
  static const char hex[] = "0123456789ABCDEF";
  QList<QByteArray> lines;
  QByteArray line;
  // A token is one character or a whole "=XX", so an escape is never split by a soft break. The
  // line holds up to 75 characters and "=" makes 76.
  auto put = [&](const QByteArray& Token) {
    if (line.size() + Token.size() > 75) {  // room for the soft break
      lines << line + '=';
      line.clear();
    }
    line.append(Token);
  };
  for (qsizetype i = 0; i < In.size(); ++i) {
    const auto c = static_cast<unsigned char>(In[i]);
    // CRLF is a real line end; a CR or LF standing alone is data and becomes =0D or =0A.
    if (c == '\r' && i + 1 < In.size() && In[i + 1] == '\n') {
      // Blanks at a line end would be lost in transport.
      if (!line.isEmpty() && (line.endsWith(' ') || line.endsWith('\t'))) {
        const char last = line.back();
        line.chop(1);
        // Going through put keeps the limit: a 75-character line ending in a blank shrinks to 74,
        // the three-character token no longer fits, and it moves to a new line after a soft break.
        put(QByteArray("=") + hex[static_cast<unsigned char>(last) >> 4] + hex[static_cast<unsigned char>(last) & 15]);
      }
      lines << line;
      line.clear();
      ++i;
      continue;
    }
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') put(QByteArray(1, static_cast<char>(c)));
    else put(QByteArray("=") + hex[c >> 4] + hex[c & 15]);
  }
  // Text ending in CRLF has left nothing here, so no empty line is added.
  if (!line.isEmpty()) lines << line;
  return lines;
}

// The first field of that name wins, and its folded lines are joined with one blank: "text/plain;"
// and "\tcharset=x" give "text/plain; charset=x". A missing field gives a null array.
QByteArray MimeHeaderField(const QList<QByteArray>& HeaderLines, const QByteArray& Name) {
  for (int i = 0; i < HeaderLines.size(); ++i) {
    if (!HasHeaderName(HeaderLines[i], Name)) continue;
    QByteArray value = HeaderLines[i].mid(Name.size() + 1).trimmed();
    for (++i; i < HeaderLines.size() && IsContinuation(HeaderLines[i]); ++i) {
      if (!value.isEmpty()) value.append(' ');
      value.append(HeaderLines[i].trimmed());
    }
    return value;
  }
  return QByteArray();
}

// The plain form goes through DecodeHeader so that encoded words inside quotes, as NameParamLines
// writes them, are understood.
QString MimeParameter(const QByteArray& Value, const QByteArray& Name) {
  QByteArray charset, bytes;
  bool extended = false;
  if (!ReadParameter(Value, Name, charset, bytes, extended)) return QString();
  return extended ? DecodeCharSetValue(charset, bytes) : DecodeHeader(bytes);
}

QString MimeCharSetParameter(const QByteArray& Value) {
  // A set's name holds no blank and no parenthesis: what follows one is a comment.
  const QString charSet = MimeParameter(Value, "charset").trimmed();
  qsizetype end = 0;
  while (end < charSet.size() && charSet[end] != u' ' && charSet[end] != u'\t' && charSet[end] != u'(') ++end;
  return charSet.left(end);
}

// Stays in bytes because a boundary must match the body lines byte for byte. The result of
// ReadParameter can be ignored: it clears the bytes first, so a missing parameter comes out empty.
QByteArray MimeRawParameter(const QByteArray& Value, const QByteArray& Name) {
  QByteArray charset, bytes;
  bool extended = false;
  ReadParameter(Value, Name, charset, bytes, extended);
  return bytes;
}

// "Text/HTML; charset=x" becomes "text/html". An empty type, or a bare "text", is read as
// text/plain, the MIME default.
QString MimeMediaType(const QString& ContentType) {
  const qsizetype semi = ContentType.indexOf(u';');
  const QString type = (semi < 0 ? ContentType : ContentType.left(semi)).trimmed().toLower();
  if (type.isEmpty() || type == QLatin1String("text")) return QStringLiteral("text/plain");
  return type;
}

// Expects a lower-case type, as MimeMediaType returns it. Unlike FillFields, it counts every text
// type except plain and html as a file.
bool MimeIsFilePart(const QString& MediaType, const QString& Disposition) {
  if (MediaType.startsWith(QLatin1String("multipart/"))) return false;
  if (MediaType != QLatin1String("text/plain") && MediaType != QLatin1String("text/html")) return true;
  return Disposition.toLower().contains(QLatin1String("attachment"));
}

// A temporary part runs through FillFields, so the answer follows the same rule by which Load
// creates its attachment part.
bool MimeBodyIsFile(const QList<QByteArray>& HeaderLines) {
  TMimePart p;
  p.HeaderLines = HeaderLines;
  FillFields(p);
  return p.IsAttachment;
}

// Ext includes its dot. The jpeg names are listed apart because ".jpg" is not the subtype's name;
// the others use the extension itself. Unknown extensions give an empty string.
QString GetMIMEType(const QString& Ext) {
  const QString e = Ext.toLower();
  if (e == QLatin1String(".jpg") || e == QLatin1String(".jpeg")) return QStringLiteral("image/jpeg");
  if (e == QLatin1String(".bmp") || e == QLatin1String(".gif") || e == QLatin1String(".png"))
    return QStringLiteral("image/") + e.mid(1);
  return QString();
}

// --- parts ------------------------------------------------------------------------------------

QString TMimePart::MediaType() const { return MediaTypeOf(ContentType); }

bool TMimePart::IsFile() const {
  if (IsMultipart() && !Boundary.isEmpty()) return false;
  return MimeIsFilePart(MediaType(), Disposition);
}

// A built part has its plain bytes in Data and no body lines to decode.
QByteArray TMimePart::DecodedBody() const { return Built ? Data : DecodeTransfer(HeaderLines, BodyLines); }

// --- message ----------------------------------------------------------------------------------

QString TMimeMessage::ContentType() const { return AnsiToString(MimeHeaderField(HeaderLines, "Content-Type")); }

QString TMimeMessage::MediaType() const { return MediaTypeOf(ContentType()); }

QString TMimeMessage::CharSet() const { return MimeCharSetParameter(MimeHeaderField(HeaderLines, "Content-Type")); }

// In a multipart message BodyLines is the preamble, so that is what comes back, not the text of a
// part.
QByteArray TMimeMessage::DecodedBody() const { return DecodeTransfer(HeaderLines, BodyLines); }

// Expects lines without their CRLF. All state is reset first, so an object can be loaded again.
void TMimeMessage::Load(const QList<QByteArray>& L) {
  HeaderLines.clear();
  BodyLines.clear();
  Epilogue.clear();
  Parts.clear();
  FBoundary.clear();
  FMultipart = false;
  FClosed = false;
  FCloseDelimiter.clear();
  const int n = static_cast<int>(L.size());
  const int h = HeaderEnd(L, 0, n);
  HeaderLines = L.mid(0, h);
  // Remembers whether the blank line was there, so that a message of headers alone is saved
  // without one.
  FHeaderEnded = h < n;
  const int bodyFrom = std::min(h + 1, n);
  const QByteArray ct = MimeHeaderField(HeaderLines, "Content-Type");
  const QByteArray boundary = MimeRawParameter(ct, "boundary");
  // All three conditions are needed. A multipart type without a usable boundary or without
  // delimiters keeps its lines in BodyLines and gets no parts.
  if (MediaTypeOf(AnsiToString(ct)).startsWith(QLatin1String("multipart/")) && !boundary.isEmpty() &&
      HasDelimiter(L, bodyFrom, n, boundary)) {
    FMultipart = true;
    FBoundary = boundary;
    const int close = ParseLevel(L, bodyFrom, n, boundary, -1, 0, &BodyLines, &Epilogue);
    FClosed = close >= 0;
    if (FClosed) FCloseDelimiter = L[close];
    return;
  }
  BodyLines = L.mid(bodyFrom);
  // A single-part message whose body is a file is one attachment part.
  TMimePart body;
  body.HeaderLines = HeaderLines;
  FillFields(body);
  if (body.IsAttachment) {
    body.BodyLines = BodyLines;
    // This part shares its lines with BodyLines. The flag stops SaveToBytes from writing them
    // twice and tells RemovePart to clear the body as well.
    body.IsMessageBody = true;
    Parts.append(body);
  }
}

int TMimeMessage::ParseLevel(const QList<QByteArray>& L, int Begin, int End, const QByteArray& Boundary, int Parent,
                             int Depth, QList<QByteArray>* Preamble, QList<QByteArray>* EpilogueLines) {
  int partStart = -1;
  bool first = true;
  auto addPart = [&](int S, int E) {
    const int h = HeaderEnd(L, S, E);
    const int bodyFrom = std::min(h + 1, E);
    TMimePart p;
    p.HeaderLines = L.mid(S, h - S);
    p.HeaderEnded = h < E;
    FillFields(p);
    p.ParentPart = Parent;
    // FirstLine is the delimiter line above the part; S - 1 is valid because a part starts after a
    // delimiter. EndLine is exclusive.
    p.FirstLine = S - 1;
    p.EndLine = E;
    p.Delimiter = L[S - 1];
    const int index = static_cast<int>(Parts.size());
    if (p.IsMultipart() && !p.Boundary.isEmpty() && Depth < MaxDepth && HasDelimiter(L, bodyFrom, E, p.Boundary)) {
      const QByteArray b = p.Boundary;
      // The container goes in before its children, so a parent's index is smaller than theirs;
      // saving and searching rely on it.
      Parts.append(p);
      QList<QByteArray> pre, post;
      const int close = ParseLevel(L, bodyFrom, E, b, index, Depth + 1, &pre, &post);
      // The container is reached by index because the recursion appends to Parts, which can move
      // the elements in memory.
      Parts[index].Closed = close >= 0;
      if (close >= 0) Parts[index].CloseDelimiter = L[close];
      Parts[index].BodyLines = pre;
      Parts[index].Epilogue = post;
      return;
    }
    p.Boundary.clear();  // kept as a leaf: saved as it came
    p.BodyLines = L.mid(bodyFrom, E - bodyFrom);
    Parts.append(p);
  };
  // A nested level is limited to its own part's lines, so an inner multipart without a closing
  // delimiter ends where the outer one continues.
  for (int i = Begin; i < End; ++i) {
    const int kind = DelimiterKind(L[i], Boundary);
    if (kind == 0) continue;
    if (first) {
      *Preamble = L.mid(Begin, i - Begin);
      first = false;
    } else if (partStart >= 0) {
      addPart(partStart, i);
    }
    if (kind == 2) {
      *EpilogueLines = L.mid(i + 1, End - i - 1);
      return i;
    }
    partStart = i + 1;
  }
  // A structure cut short: the last part runs to the end.
  if (partStart >= 0) addPart(partStart, End);
  return -1;
}

QByteArray TMimeMessage::SaveToBytes() const {
  // Slot i + 1 lists the children of part i, and slot 0 those of the message.
  QList<QList<int>> children(Parts.size() + 1);
  auto isContainer = [this](int i) { return Parts[i].IsMultipart() && !Parts[i].Boundary.isEmpty() && !Parts[i].Built; };
  for (int i = 0; i < Parts.size(); ++i) {
    if (Parts[i].IsMessageBody) continue;
    int parent = Parts[i].ParentPart;
    // A parent that does not exist, does not stand earlier or is no container is replaced by the
    // message, so the part is still written. Demanding an earlier parent also rules out cycles in
    // the recursion.
    if (parent < -1 || parent >= i || (parent >= 0 && !isContainer(parent))) parent = -1;
    children[parent + 1].append(i);
  }
  QByteArray out;
  for (const QByteArray& l : HeaderLines) out.append(l).append("\r\n", 2);
  if (FHeaderEnded || FMultipart || !BodyLines.isEmpty()) out.append("\r\n", 2);
  for (const QByteArray& l : BodyLines) out.append(l).append("\r\n", 2);
  // Parts are written only for a multipart message. SaveLevel must stay on the left of "||": it
  // does the writing, and with FClosed first the parts would be skipped.
  if (FMultipart) {
    // A structure that came cut short stays so unless something was added to it.
    if (SaveLevel(out, -1, FBoundary, children) || FClosed) out.append(CloseLine(FCloseDelimiter, FBoundary));
    for (const QByteArray& l : Epilogue) out.append(l).append("\r\n", 2);
  }
  return out;
}

// The result says whether a direct child of this level was built; built parts deeper down do not
// count.
bool TMimeMessage::SaveLevel(QByteArray& Out, int Parent, const QByteArray& Boundary,
                             const QList<QList<int>>& Children) const {
  bool built = false;
  for (const int i : Children[Parent + 1]) {
    // A delimiter read from the source is written as it came, transport padding included.
    const QByteArray& read = Parts[i].Delimiter;
    // The boundary is checked again, so a part read under one boundary and moved below another
    // gets a fresh delimiter.
    if (!Parts[i].Built && DelimiterKind(read, Boundary) == 1)
      Out.append(read).append("\r\n", 2);
    else
      Out.append("--").append(Boundary).append("\r\n", 2);
    SavePart(Out, i, Children);
    built = built || Parts[i].Built;
  }
  return built;
}

void TMimeMessage::SavePart(QByteArray& Out, int Index, const QList<QList<int>>& Children) const {
  const TMimePart& p = Parts[Index];
  for (const QByteArray& l : p.HeaderLines) Out.append(l).append("\r\n", 2);
  if (p.HeaderEnded || p.Built || !p.BodyLines.isEmpty() || Children[Index + 1].size() > 0) Out.append("\r\n", 2);
  if (p.Built) {
    const QByteArray b64 = p.Data.toBase64();
    // Room for one CRLF per line: 100 bytes make 136 characters, 136 / 76 * 2 + 2 = 4, enough for
    // two lines.
    Out.reserve(Out.size() + b64.size() + b64.size() / Base64LineLength * 2 + 2);
    for (qsizetype pos = 0; pos < b64.size(); pos += Base64LineLength)
      Out.append(b64.constData() + pos, std::min<qsizetype>(Base64LineLength, b64.size() - pos)).append("\r\n", 2);
    return;
  }
  for (const QByteArray& l : p.BodyLines) Out.append(l).append("\r\n", 2);
  if (p.IsMultipart() && !p.Boundary.isEmpty()) {
    if (SaveLevel(Out, Index, p.Boundary, Children) || p.Closed) Out.append(CloseLine(p.CloseDelimiter, p.Boundary));
    for (const QByteArray& l : p.Epilogue) Out.append(l).append("\r\n", 2);
  }
}

// Value must not bring its own boundary parameter: readers take the first one, which would then
// differ from FBoundary. Parts and body lines are not touched here.
void TMimeMessage::SetContentType(const QString& Value) {
  RemoveHeader(HeaderLines, "Content-Type");
  if (!MediaTypeOf(Value).startsWith(QLatin1String("multipart/"))) {
    HeaderLines.append("Content-Type: " + StringToAnsi(Value));
    FMultipart = false;
    FBoundary.clear();
    return;
  }
  // An existing boundary is kept, so the delimiters read with the parts still match.
  if (FBoundary.isEmpty()) FBoundary = NewBoundary();
  // These two described the former single body; a multipart may not itself be base64 or
  // quoted-printable.
  RemoveHeader(HeaderLines, "Content-Transfer-Encoding");
  RemoveHeader(HeaderLines, "Content-Disposition");
  if (!HasHeader(HeaderLines, "MIME-Version")) HeaderLines.append("MIME-Version: 1.0");
  HeaderLines.append("Content-Type: " + StringToAnsi(Value) + ';');
  HeaderLines.append("\tboundary=\"" + FBoundary + '"');
  FMultipart = true;
  // Makes the closing delimiter appear even when no part was built.
  FClosed = true;
  FHeaderEnded = true;
}

void TMimeMessage::RemovePart(int Index) {
  if (Parts[Index].IsMessageBody) BodyLines.clear();
  Parts.removeAt(Index);
  // Indexes behind the removed part moved down by one: after removing part 1, a parent of 3
  // becomes 2. Starting at Index is enough because children stand after their parents.
  for (int j = Index; j < Parts.size(); ++j)
    if (Parts[j].ParentPart > Index) --Parts[j].ParentPart;
}

void TMimeMessage::InsertPart(int Index, const TMimePart& Part) {
  // Parents are shifted before the insertion, so the new part's own ParentPart stays as given.
  // Inserting at 0 turns a parent of 0 into 1, and -1 stays.
  for (TMimePart& p : Parts)
    if (p.ParentPart >= Index) ++p.ParentPart;
  Parts.insert(Index, Part);
}

// The lines move in their encoded form, so type and transfer encoding are copied with them. Call
// it before SetContentType, which removes those fields from the message.
void TMimeMessage::MoveBodyToPart() {
  TMimePart p;
  for (const char* name : {"Content-Type", "Content-Transfer-Encoding"})
    if (const QByteArray v = MimeHeaderField(HeaderLines, name); !v.isEmpty()) p.HeaderLines.append(name + (": " + v));
  p.BodyLines = BodyLines;
  FillFields(p);
  BodyLines.clear();
  InsertPart(0, p);
}

namespace {

// Encoding is compared as written, in lower case. For quoted-printable the bytes are encoded here;
// for anything else they must already be encoded and are just split, so "a\r\nb\r\n" gives "a" and
// "b".
QList<QByteArray> EncodedBodyLines(const QByteArray& Encoding, const QByteArray& Bytes) {
  if (Encoding == "quoted-printable") return EncodeQuotedPrintable(Bytes);
  QList<QByteArray> lines = Bytes.split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// Headers, boundary and the multipart flag stay, so the caller has to bring them in line, as
// SetBody does.
void TMimeMessage::ClearBody() {
  BodyLines.clear();
  Epilogue.clear();
  Parts.clear();
}

void TMimeMessage::SetBody(const QString& ContentType, const QByteArray& Encoding, const QByteArray& Bytes) {
  ClearBody();
  RemoveHeader(HeaderLines, "Content-Type");
  RemoveHeader(HeaderLines, "Content-Transfer-Encoding");
  HeaderLines.append("Content-Type: " + StringToAnsi(ContentType));
  HeaderLines.append("Content-Transfer-Encoding: " + Encoding);
  FMultipart = false;
  FClosed = false;
  FHeaderEnded = true;
  FBoundary.clear();
  BodyLines = EncodedBodyLines(Encoding, Bytes);
}

// Bytes must already be in CharSet, which is only named in the header. The part is not marked as
// built, so its lines are saved as they stand.
TMimePart TMimeMessage::MakeText(const QString& ContentType, const QString& CharSet, const QByteArray& Encoding,
                                 const QByteArray& Bytes) {
  TMimePart p;
  p.HeaderLines = {"Content-Type: " + StringToAnsi(ContentType) + "; charset=\"" + StringToAnsi(CharSet) + '"',
                   "Content-Transfer-Encoding: " + Encoding};
  p.BodyLines = EncodedBodyLines(Encoding, Bytes);
  FillFields(p);
  return p;
}

// The boundary reaches the part's field by being read back from the header lines, so both agree.
// Closed makes even an empty container end with its closing delimiter.
TMimePart TMimeMessage::MakeMultipart(const QString& ContentType) {
  TMimePart p;
  const QByteArray boundary = NewBoundary();
  p.HeaderLines = {"Content-Type: " + StringToAnsi(ContentType) + ';', "\tboundary=\"" + boundary + '"'};
  FillFields(p);
  p.Closed = true;
  return p;
}

// A content ID makes the part inline, for use by other parts; it is written as given, without
// added angle brackets. The name appears twice, in the form for older readers and in the RFC 2231
// form.
TMimePart TMimeMessage::MakeAttachment(const QString& FileName, const QString& ContentType, const QByteArray& Data,
                                       const QString& ContentID) {
  TMimePart p;
  const QByteArray type = ContentType.isEmpty() ? QByteArray("application/octet-stream") : StringToAnsi(ContentType);
  if (FileName.isEmpty()) {
    p.HeaderLines.append("Content-Type: " + type);
  } else {
    p.HeaderLines.append("Content-Type: " + type + ';');
    p.HeaderLines.append(NameParamLines("name", FileName, false));
  }
  p.HeaderLines.append("Content-Transfer-Encoding: base64");
  const QByteArray disposition = ContentID.isEmpty() ? "attachment" : "inline";
  if (FileName.isEmpty()) {
    p.HeaderLines.append("Content-Disposition: " + disposition);
  } else {
    p.HeaderLines.append("Content-Disposition: " + disposition + ';');
    p.HeaderLines.append(NameParamLines("filename", FileName, true));
  }
  if (!ContentID.isEmpty()) p.HeaderLines.append("Content-ID: " + StringToAnsi(ContentID));
  FillFields(p);
  // Set after FillFields, which would answer false for an inline text file.
  p.IsAttachment = true;
  p.Built = true;
  p.Data = Data;
  return p;
}

// A negative Index means the message itself. The result -1 stands both for the message's own body
// lines and for nothing found.
int TMimeMessage::FindBodyPart(int Index) const {
  const QString type = Index < 0 ? MediaType() : Parts[Index].MediaType();
  if (type.startsWith(QLatin1String("text"))) {
    if (Index >= 0) return Index;
    if (!BodyLines.isEmpty()) return -1;
  }
  // This search covers all parts, whatever Index is, and prefers HTML anywhere over plain text.
  for (const char* wanted : {"text/html", "text/plain"})
    for (int i = 0; i < Parts.size(); ++i)
      if (!Parts[i].IsAttachment && Parts[i].MediaType() == QLatin1String(wanted)) return i;
  // The parts of each level listed once, so that the walk below visits every part at most once
  // (a scan of all parts per level took quadratic time on messages of many empty levels).
  QList<QList<int>> children(Parts.size() + 1);
  for (int i = 0; i < Parts.size(); ++i) {
    const int parent = Parts[i].ParentPart;
    if (parent >= -1 && parent < i) children[parent + 1].append(i);
  }
  // Reached when no usable HTML or plain part exists, so it finds other text types such as
  // text/enriched.
  return FindBodyPartBelow(Index, children);
}

// Goes depth first in message order. Multiparts other than these three types are not entered, so
// text inside them is not found here.
int TMimeMessage::FindBodyPartBelow(int Index, const QList<QList<int>>& Children) const {
  for (const int i : Children[Index + 1]) {
    const TMimePart& p = Parts[i];
    if (p.IsAttachment) continue;
    const QString type = p.MediaType();
    if (type.startsWith(QLatin1String("text"))) return i;
    if (type == QLatin1String("multipart/alternative") || type == QLatin1String("multipart/mixed") ||
        type == QLatin1String("multipart/related"))
      if (const int r = FindBodyPartBelow(i, Children); r >= 0) return r;
  }
  return -1;
}
