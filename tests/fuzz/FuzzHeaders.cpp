// Header values: encoded words, address lists, dates and flag texts of any bytes; a text
// written as encoded words decodes to itself; flags written and read again are the same.
#include <QString>

#include "FuzzTarget.h"
#include "mail/CharSets.h"
#include "mail/Headers.h"
#include "mail/MimeHeaders.h"
#include "mail/RawByteStrings.h"
#include "platform/text/CodePage.h"

QIRO_FUZZ_TARGET(headers) {
  TFuzzInput in(Data, Size);
  const uint8_t mode = in.Byte();
  const QByteArray raw = in.Rest();
  const QString decoded = DecodeHeader(raw, (mode & 1) ? QStringLiteral("utf-8") : QString());
  ParseRawAddressList(raw);
  const QString text = QString::fromUtf8(raw);
  ParseAddressList(text);
  GetEmail(text);
  GetSubValue(text, QStringLiteral("charset"));
  RemoveBrackets(text);
  SplitDelimitedText(text, u',');
  TDateTime utc;
  if (ParseInternetDate(text, utc)) FUZZ_CHECK(IsValidDateTime(utc));
  StrInternetToLocalDateTime(text);
  HeaderStrToDateTime(text);
  // Header lines of a source: dates, addresses, character set, threading.
  TRawByteStringList headers;
  headers.SetText(raw);
  TDateTime created, sent, received;
  SourceDates(headers, created, sent, received);
  HeaderAddresses(headers, "From", QString());
  HeaderCharSet(headers);
  HeaderPriority(headers);
  const QString inReplyTo = HeaderInReplyTo(headers);
  ThreadIDOf(HeaderReferences(headers, inReplyTo), inReplyTo);
  // Any text without line breaks written as encoded words in a set that holds it reads back as
  // itself. (A set that cannot hold a character writes "?" for it.)
  QString plain = text;
  plain.remove(u'\r');
  plain.remove(u'\n');
  for (const char* cs : {"utf-8", "iso-8859-1"}) {
    const QString set = QString::fromLatin1(cs);
    if (DecodeCharSetBytes(set, EncodeCharSetText(set, plain)) != plain) continue;
    for (char enc : {'B', 'Q'}) FUZZ_CHECK(DecodeHeader(EncodeHeader(plain, set, enc)) == plain);
  }
  // Every byte of the (single-byte) ANSI code page survives the way to text and back.
  if (AnsiCodePage() == 1252) FUZZ_CHECK(StringToAnsi(AnsiToString(raw)) == raw);
  // Text in UTF-16 decodes to itself, NUL characters and a leading byte-order mark aside.
  {
    QString expected = plain;
    if (expected.startsWith(QChar(0xFEFF))) expected.remove(0, 1);
    expected.remove(QChar(0));
    const QByteArray utf16(reinterpret_cast<const char*>(plain.utf16()), plain.size() * 2);
    FUZZ_CHECK(CharSetDecode(QStringLiteral("UTF-16LE"), utf16) == expected);
  }
  // Flags: the text written from what was read reads as it was written. (A first reading
  // may lose what the text form cannot hold: tags with commas or quotes, the server-only
  // "\Recent".)
  TIdMessageFlagsSet flags = 0;
  QString tags;
  ParseFlagsStr(text, flags, tags);
  const QString written = FlagsToStr(flags, tags);
  TIdMessageFlagsSet flags2 = 0;
  QString tags2;
  ParseFlagsStr(written, flags2, tags2);
  FUZZ_CHECK(flags2 == (flags & ~FlagBit(mfRecent)));
  TIdMessageFlagsSet flags3 = 0;
  QString tags3;
  ParseFlagsStr(FlagsToStr(flags2, tags2), flags3, tags3);
  FUZZ_CHECK(flags3 == flags2);
  // Tags with quotes or separators change with every writing (the text form has no escape for
  // them); only the flags are checked.
  (void)decoded;
}
