/*
 * Reads raw header lines into dates, addresses, message ids, a priority and a character set, and
 * converts message flags to text and back. ParseMessageSource handles a whole message: it repairs
 * the source in place, copies the lines before the first empty one into the header list, then
 * derives dates and sizes. The functions that interpret single headers work on such a list and
 * fetch their unfolded value through GetHeaderValue. The functions share no changing state;
 * results leave through return values and reference parameters.
 */
#include "mail/Headers.h"

#include <cstring>

#include "foundation/TimeZones.h"
#include "mail/MimeMessage.h"
#include "platform/text/CodePage.h"

namespace {

// Trim as the class library does it: every character up to the blank goes, at both ends.
QByteArray TrimBytes(const char* p, qsizetype n) {
  qsizetype b = 0, e = n;
  while (b < e && static_cast<unsigned char>(p[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(p[e - 1]) <= ' ') --e;
  return QByteArray(p + b, e - b);
}

// Without blanks at either end the string itself is returned, which saves a copy of the
// characters.
QString TrimText(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= ' ') ++b;
  while (e > b && s[e - 1].unicode() <= ' ') --e;
  return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

bool StartsWithNoCase(const QByteArray& line, const QByteArray& prefix) {
  return line.size() >= prefix.size() && qstrnicmp(line.constData(), prefix.constData(), prefix.size()) == 0;
}

// An empty line is no continuation, so unfolding stops at the end of the header block.
bool IsContinuation(const QByteArray& line) { return !line.isEmpty() && (line[0] == ' ' || line[0] == '\t'); }

// Value of the header whose first line is Lines[i] after a prefix of PrefixLen bytes; I moves to
// the last continuation line.
QByteArray UnfoldedValue(const QList<QByteArray>& lines, int& i, qsizetype prefixLen) {
  const QByteArray& first = lines[i];
  QByteArray value = TrimBytes(first.constData() + prefixLen, first.size() - prefixLen);
  // Each folded line is trimmed and joined with one blank: "a;" followed by a line "<tab>b" gives
  // "a; b". Leaving i on the last line used lets the loop in GetHeaderValues resume at the next
  // header.
  while (i + 1 < lines.size() && IsContinuation(lines[i + 1])) {
    ++i;
    const QByteArray part = TrimBytes(lines[i].constData(), lines[i].size());
    if (!value.isEmpty()) value.append(' ');
    value.append(part);
  }
  return value;
}

// Only A to Z change and the length stays the same, so a position found in the result is valid in
// the original too. GetSubValue relies on that.
QString AsciiLower(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
  return out;
}

}  // namespace

QByteArray GetHeaderValue(const QByteArray& Name, const TRawByteStringList& Lines, int StartIndex) {
  // The colon belongs to the prefix, so a search for "Date" does not stop at a header whose name
  // merely begins with it.
  const QByteArray prefix = Name + ':';
  const QList<QByteArray>& lines = Lines.Lines();
  for (int i = std::max(StartIndex, 0); i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.isEmpty()) break;
    if (StartsWithNoCase(line, prefix)) return UnfoldedValue(lines, i, prefix.size());
  }
  // A header that is absent and one without a value both give an empty array; callers cannot tell
  // them apart.
  return QByteArray();
}

QList<QByteArray> GetHeaderValues(const QByteArray& Name, const TRawByteStringList& Lines, bool CaseSensitive) {
  QList<QByteArray> values;
  // The case-sensitive form also requires the blank after the colon: "Received: x" matches,
  // "Received:x" does not.
  const QByteArray prefix = CaseSensitive ? Name + ": " : Name + ':';
  const QList<QByteArray>& lines = Lines.Lines();
  for (int i = 0; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.isEmpty()) break;
    const bool match = CaseSensitive ? line.startsWith(prefix) : StartsWithNoCase(line, prefix);
    if (match) values.append(UnfoldedValue(lines, i, prefix.size()));
  }
  return values;
}

// Each bracket is removed independently, so "<a" and "a>" both give "a". The test e > b keeps the
// length from going negative; a lone "<" gives an empty string.
QString RemoveBrackets(const QString& S) {
  qsizetype b = 0, e = S.size();
  if (e > 0 && S[0] == '<') b = 1;
  if (e > b && S[e - 1] == '>') --e;
  return S.mid(b, e - b);
}

QByteArray RemoveBrackets(const QByteArray& S) {
  qsizetype b = 0, e = S.size();
  if (e > 0 && S[0] == '<') b = 1;
  if (e > b && S[e - 1] == '>') --e;
  return S.mid(b, e - b);
}

QString GetSubValue(const QString& Value, const QString& Name) {
  // Blanks around "=" are dropped ("charset = x", "charset= x", "charset =x" are one form).
  QString v;
  v.reserve(Value.size());
  for (qsizetype i = 0; i < Value.size(); ++i) {
    const QChar c = Value[i];
    if (c == '=') {
      while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t')) v.chop(1);
      v.append(c);
      while (i + 1 < Value.size() && (Value[i + 1] == ' ' || Value[i + 1] == '\t')) ++i;
    } else {
      v.append(c);
    }
  }
  const QString key = AsciiLower(Name) + '=';
  // The key is searched for anywhere, not just after a semicolon, which is how "text/plain
  // charset=utf-8" still yields "utf-8".
  const qsizetype at = AsciiLower(v).indexOf(key);
  if (at < 0) return QString();
  qsizetype b = at + key.size();
  if (b < v.size() && v[b] == '"') ++b;
  // The value ends at a quote, a semicolon or the end of the text: from 'charset = "utf-8"; x=1'
  // the scan starts behind the opening quote and returns "utf-8".
  qsizetype e = b;
  while (e < v.size() && v[e] != '"' && v[e] != ';') ++e;
  return v.mid(b, e - b);
}

QString GetEmail(const QString& Value) {
  for (const TEmailAddressItem& item : ParseAddressList(Value))
    if (!item.Address.isEmpty()) return item.Address;
  return QString();
}

// The text behind the first comma is tried first, which skips a weekday as in "Mon, 5 Jan 2015
// 10:00:00 +0000"; if that fails or gives zero, the whole text is tried. A zero result means that
// no date could be read.
TDateTime StrInternetToLocalDateTime(const QString& S) {
  TDateTime utc;
  bool ok = false;
  const qsizetype comma = S.indexOf(',');
  if (comma >= 0) ok = ParseInternetDate(S.mid(comma + 1), utc);
  if (!ok || utc.IsZero()) ok = ParseInternetDate(S, utc);
  if (!ok || utc.IsZero()) return TDateTime();
  return UTCToLocalDateTime(utc);
}

TDateTime HeaderStrToDateTime(const QString& S) {
  // A Received header carries its date behind the last semicolon, so the host details before it
  // are cut off.
  const qsizetype semicolon = S.lastIndexOf(';');
  if (semicolon >= 0) return StrInternetToLocalDateTime(S.mid(semicolon + 1));
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char* month : kMonths) {
    const qsizetype at = S.indexOf(QLatin1String(month));
    // Three characters before the month leave room for a two-digit day and a blank: in "by host 12
    // Mar 2015" parsing starts at "12". The lower bound 0 covers "5 Jan 2015", where the month is
    // at 2 and the start would be -1.
    if (at >= 0) return StrInternetToLocalDateTime(S.mid(std::max<qsizetype>(at - 3, 0)));
  }
  return StrInternetToLocalDateTime(S);
}

// Blanks separate unquoted items as well as the delimiter does: "a b,c" split at a comma gives
// "a", "b" and "c". Two delimiters in a row enclose an empty item, but with a blank as delimiter a
// run of blanks counts as one separation.
QStringList SplitDelimitedText(const QString& Text, QChar Delimiter, QChar Quote) {
  QStringList out;
  qsizetype n = Text.indexOf(QChar(0));  // the text ends at a NUL, as a C string does
  if (n < 0) n = Text.size();
  auto blank = [&](qsizetype i) { return Text[i].unicode() >= 1 && Text[i].unicode() <= ' '; };
  qsizetype p = 0;
  while (p < n && blank(p)) ++p;
  while (p < n) {
    QString item;
    if (Text[p] == Quote) {
      ++p;
      while (p < n) {
        if (Text[p] == Quote) {
          if (p + 1 < n && Text[p + 1] == Quote) {  // a doubled quote is one quote
            item.append(Quote);
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        // Inside quotes blanks and delimiters are ordinary characters. If the closing quote is
        // absent, the item takes the rest of the text.
        item.append(Text[p++]);
      }
    } else {
      const qsizetype from = p;
      while (p < n && Text[p].unicode() > ' ' && Text[p] != Delimiter) ++p;
      item = Text.mid(from, p - from);
    }
    out.append(item);
    while (p < n && blank(p)) ++p;
    if (p < n && Text[p] == Delimiter) {
      // A delimiter at the very end stands before one more, empty item: "a," gives "a" and "". The
      // loop would end without adding it.
      if (p + 1 == n) out.append(QString());
      do ++p;
      while (p < n && blank(p));
    }
  }
  return out;
}

// --- message source -----------------------------------------------------------------------------

void RepairSourceArtefacts(TRawByteStringList& Source) {
  // The pattern in the ANSI code page; a page without these characters has no such artefact.
  static const QString kRun = QString(QStringLiteral(u"\u0412\u00A0")).repeated(4);
  const QByteArray pattern = StringToAnsi(kRun);
  // If the round trip changes the text, the pattern holds substitutes for characters the page
  // lacks, and searching for it could alter unrelated lines.
  if (AnsiToString(pattern) != kRun) return;
  const QList<QByteArray>& lines = Source.Lines();
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].contains(pattern)) continue;
    // Lines() is a read-only view, so a copy is edited and stored back through SetStrings.
    QByteArray line = lines[i];
    line.replace(pattern, " ");
    Source.SetStrings(i, line);
  }
}

// The result is an exclusive bound: without an empty line it equals the line count and the whole
// source is header.
int HeaderBlockEnd(const TRawByteStringList& Source) {
  const QList<QByteArray>& lines = Source.Lines();
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].isEmpty()) return i;
  return static_cast<int>(lines.size());
}

void ExtractHeaderLines(const TRawByteStringList& Source, TRawByteStringList& Headers) {
  const int end = HeaderBlockEnd(Source);
  Headers.BeginUpdate();
  try {
    // Headers is emptied before the lines are copied, so it must not be the same list as Source.
    Headers.Clear();
    for (int i = 0; i < end; ++i) Headers.Add(Source[i]);
  } catch (...) {
    // EndUpdate has to match BeginUpdate on the failure path too, otherwise the list would stay in
    // its updating state.
    Headers.EndUpdate();
    throw;
  }
  Headers.EndUpdate();
}

int32_t SourceBodyLength(const TRawByteStringList& Source) {
  const QList<QByteArray>& lines = Source.Lines();
  // Empty lines between header and body are skipped, and line ends are not counted: "A: 1", "",
  // "", "abc", "", "de" gives 5. The sum is capped so that it fits the 32-bit result.
  qsizetype i = HeaderBlockEnd(Source);
  while (i < lines.size() && lines[i].isEmpty()) ++i;
  qsizetype length = 0;
  for (; i < lines.size(); ++i) length += lines[i].size();
  return static_cast<int32_t>(std::min<qsizetype>(length, INT32_MAX));
}

void SourceDates(const TRawByteStringList& Headers, TDateTime& Created, TDateTime& Sent, TDateTime& Received) {
  Created = StrInternetToLocalDateTime(AnsiToString(GetHeaderValue("Date", Headers, 0)));
  // The first Received header is the final delivery, the last one the first hop.
  const QList<QByteArray> received = GetHeaderValues("Received", Headers, true);
  // Without a Received header Sent keeps the value the caller passed in, and that value can still
  // serve as Created below. With just one such header, Sent and Received come from the same line.
  if (received.isEmpty()) {
    Received = TDateTime();
  } else {
    Sent = HeaderStrToDateTime(AnsiToString(received.last()));
    Received = HeaderStrToDateTime(AnsiToString(received.first()));
  }
  // A creation date below 30000 counts as unusable. Sent replaces it, then Received, then the
  // current time, so Created is set in any case.
  if (Created.Value < 30000.0) {
    if (!Sent.IsZero())
      Created = Sent;
    else if (!Received.IsZero())
      Created = Received;
    else
      Created = Now();
  }
}

void ParseMessageSource(TRawByteStringList& Source, TRawByteStringList& Headers, TSourceFields& Fields,
                        bool Storing) {
  // The repair comes first because the header lines, the body length and the size are all taken
  // from the repaired source. When Storing is set, BodyLength and Size keep the caller's values;
  // otherwise a BodyLength other than 0 is kept while Size is always recomputed.
  RepairSourceArtefacts(Source);
  ExtractHeaderLines(Source, Headers);
  if (!Storing && Fields.BodyLength == 0) Fields.BodyLength = SourceBodyLength(Source);
  SourceDates(Headers, Fields.Created, Fields.Sent, Fields.Received);
  if (!Storing) Fields.Size = static_cast<int32_t>(std::min<qsizetype>(Source.Size(), INT32_MAX));
}

// --- header values ------------------------------------------------------------------------------

QString HeaderValue(const TRawByteStringList& Headers, const QByteArray& Name) {
  return AnsiToString(GetHeaderValue(Name, Headers, 0));
}

QString DecodedHeaderValue(const TRawByteStringList& Headers, const QByteArray& Name, const QString& CharSet) {
  // The raw bytes go to the decoder together with CharSet; HeaderValue instead widens them through
  // the ANSI code page and leaves encoded words as they are.
  return DecodeHeader(GetHeaderValue(Name, Headers, 0), CharSet);
}

TEmailAddressList HeaderAddresses(const TRawByteStringList& Headers, const QByteArray& Name, const QString& CharSet) {
  return ParseRawAddressList(GetHeaderValue(Name, Headers, 0), CharSet);
}

QString HeaderCharSet(const TRawByteStringList& Headers) {
  const QByteArray contentType = GetHeaderValue("Content-Type", Headers, 0);
  // Read as the parts' sets are (RFC 2231 forms, comments); the loose search still serves
  // values that are no parameter list ("text/plain charset=utf-8").
  const QString charSet = MimeCharSetParameter(contentType);
  return !charSet.isEmpty() ? charSet : GetSubValue(AnsiToString(contentType), QStringLiteral("charset"));
}

QString AddressDisplayName(const TEmailAddressItem& Item) { return Item.Name.isEmpty() ? Item.Address : Item.Name; }

QString RecipientNames(const TEmailAddressList& List) {
  if (List.isEmpty()) return QStringLiteral(" ");
  QString out;
  for (const TEmailAddressItem& item : List) {
    if (!out.isEmpty()) out.append(QLatin1String(", "));
    out.append(AddressDisplayName(item));
  }
  return out;
}

QString RecipientAddressList(const TEmailAddressList& List) {
  QString out;
  for (qsizetype i = 0; i < List.size(); ++i) {
    // The comma depends on the position, so an item without an address still keeps its place
    // between commas.
    if (i > 0) out.append(',');
    out.append(List[i].Address);
  }
  return out;
}

int HeaderPriority(const TRawByteStringList& Headers) {
  QByteArray value = GetHeaderValue("X-Priority", Headers, 0);
  if (value.isEmpty()) value = GetHeaderValue("Priority", Headers, 0);
  int level = 3;
  // Just the first character counts: "1 (Highest)" is level 1 and gives 3, "5" gives -2. A missing
  // value or a word such as "High" stays at level 3 and gives 0.
  if (!value.isEmpty() && value[0] >= '1' && value[0] <= '5') level = value[0] - '0';
  static const int kPriority[] = {3, 2, 0, -1, -2};
  return kPriority[level - 1];
}

// Collects the ids between "<" and ">" in order, passing over comments and quoted strings: '(see
// <x@y>) "<q>" <a@ b>' gives just "a@b".
QStringList MessageIDsOf(const QString& Value) {
  QStringList ids;
  const qsizetype n = Value.size();
  int depth = 0;  // comment nesting
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Value[i];
    // Within a comment a backslash protects the next character, so "\)" does not close it.
    if (c == '\\' && (depth > 0) && i + 1 < n) {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (depth > 0) {
      continue;
    } else if (c == '"') {
      // The scan stops on the closing quote, which the outer loop then steps over. An unclosed
      // quote consumes the rest of the value.
      for (++i; i < n && Value[i] != '"'; ++i)
        if (Value[i] == '\\') ++i;
    } else if (c == '<') {
      const qsizetype close = Value.indexOf('>', i + 1);
      if (close < 0) break;
      // Folding may leave blanks inside an id; they are no part of it.
      QString id = Value.mid(i + 1, close - i - 1);
      id.remove(' ').remove('\t');
      if (!id.isEmpty()) ids.append(id);
      i = close;
    }
  }
  return ids;
}

QString FirstMessageID(const QString& Value) {
  const QStringList ids = MessageIDsOf(Value);
  // A value without a complete bracketed id is used as it is, less a stray bracket: "abc@x" stays
  // and "<abc@x" becomes "abc@x".
  return ids.isEmpty() ? RemoveBrackets(Value) : ids.first();
}

QString HeaderMessageID(const TRawByteStringList& Headers) { return FirstMessageID(HeaderValue(Headers, "Message-ID")); }

QString HeaderInReplyTo(const TRawByteStringList& Headers) { return FirstMessageID(HeaderValue(Headers, "In-Reply-To")); }

QStringList HeaderReferences(const TRawByteStringList& Headers, const QString& InReplyTo) {
  const QString value = HeaderValue(Headers, "References");
  QStringList refs = MessageIDsOf(value);
  if (refs.isEmpty()) {
    // Ids written without brackets are split at commas if the value has one, otherwise at blanks.
    refs = SplitDelimitedText(value, value.contains(',') ? QChar(',') : QChar(' '));
    for (QString& r : refs) r = RemoveBrackets(r);
  }
  // The direct parent is dropped from the end because InReplyTo already names it; InReplyTo must
  // be without brackets to match. If that empties the list, ThreadIDOf falls back to InReplyTo,
  // which is the same id.
  if (!refs.isEmpty() && refs.last() == InReplyTo) refs.removeLast();
  return refs;
}

QString ThreadIDOf(const QStringList& References, const QString& InReplyTo) {
  return References.isEmpty() ? InReplyTo : References.first();
}

// --- flags -------------------------------------------------------------------------------------

TIdMessageFlagsSet MessageFlags(TMessageStatus Status, bool Unread, bool Flagged) {
  TIdMessageFlagsSet f = 0;
  // Replied and forwarded share one flag, so FlagStateOf gives msReply for both.
  if (Status == msReply || Status == msForward) f |= FlagBit(mfAnswered);
  if (Status == msDraft) f |= FlagBit(mfDraft);
  if (!Unread) f |= FlagBit(mfSeen);
  if (Flagged) f |= FlagBit(mfFlagged);
  return f;
}

TFlagState FlagStateOf(TIdMessageFlagsSet Flags) {
  TFlagState s;
  // Answered takes precedence when the draft flag is set as well.
  if (Flags & FlagBit(mfAnswered))
    s.Status = msReply;
  else if (Flags & FlagBit(mfDraft))
    s.Status = msDraft;
  else
    s.Status = msNew;
  s.Unread = !(Flags & FlagBit(mfSeen));
  s.Flagged = (Flags & FlagBit(mfFlagged)) != 0;
  return s;
}

QString FlagsToStr(TIdMessageFlagsSet Flags, const QString& Tags) {
  static const struct {
    TIdMessageFlags Flag;
    const char* Text;
  } kWords[] = {{mfAnswered, "\\Answered"}, {mfFlagged, "\\Flagged"}, {mfDeleted, "\\Deleted"},
                {mfDraft, "\\Draft"},       {mfSeen, "\\Seen"}};
  QString out;
  for (const auto& w : kWords)
    if (Flags & FlagBit(w.Flag)) {
      out.append(QLatin1String(w.Text));
      out.append(' ');
    }
  out = TrimText(out);
  // A tag spelled like a system flag ("\Seen", also after a comma inside a word) would read
  // back as that flag: it is not written.
  QStringList tags;
  // Blanks separate the words of the result, so those inside a tag become underscores: the tags
  // "to do,x" are written as "to_do x".
  for (QString tag : Tags.split(',', Qt::SkipEmptyParts))
    if (!tag.startsWith('\\')) tags << tag.replace(' ', '_');
  if (!tags.isEmpty()) {
    out.append(' ');
    out.append(tags.join(' '));
  }
  // Without flags the text begins with the separating blank, which this trim removes.
  return TrimText(out);
}

void ParseFlagsStr(const QString& Text, TIdMessageFlagsSet& Flags, QString& Tags) {
  static const struct {
    TIdMessageFlags Flag;
    const char* Text;
  } kWords[] = {{mfAnswered, "\\Answered"}, {mfFlagged, "\\Flagged"}, {mfDeleted, "\\Deleted"},
                {mfDraft, "\\Draft"},       {mfSeen, "\\Seen"},       {mfRecent, "\\Recent"}};
  Flags = 0;
  QString tags;
  for (const QString& raw : SplitDelimitedText(Text, QChar(' '))) {
    const QString word = TrimText(raw);
    if (word.isEmpty()) continue;
    if (word.startsWith('\\')) {
      for (const auto& w : kWords)
        if (word.compare(QLatin1String(w.Text), Qt::CaseInsensitive) == 0) Flags |= FlagBit(w.Flag);
      // A backslash word that matches no known flag is dropped and does not become a tag.
      continue;
    }
    if (word.startsWith('$') || word.startsWith(QLatin1String("DTAG"))) continue;
    if (!tags.isEmpty()) tags.append(',');
    tags.append(word);
  }
  // Reverses the substitution in FlagsToStr: "to_do" reads back as "to do". An underscore that was
  // part of the tag itself also comes back as a blank.
  Tags = tags.replace('_', ' ');
}
