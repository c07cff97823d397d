#pragma once
// Header routines of mail messages: raw header values, parameters, addresses, dates, priority,
// threading ids and the IMAP-style flag text, and the parse of a raw message source into its
// header lines and dates. All of them work on the lines of a source and need no message object;
// the message model keeps their results in its caches.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "mail/MimeHeaders.h"
#include "mail/RawByteStrings.h"
#include "platform/DateTime.h"

/// The answer state of a message (stored as one byte).
enum TMessageStatus : uint8_t { msNew, msReply, msForward, msDraft };

// --- plain routines -----------------------------------------------------------------------------

/// The value of header Name ("Subject"; compared without regard to ASCII case) in Lines from
/// StartIndex up to the first empty line: the rest of its line, trimmed, with its folded
/// continuation lines appended, each trimmed, one blank between; empty when it is missing.
QByteArray GetHeaderValue(const QByteArray& Name, const TRawByteStringList& Lines, int StartIndex = 0);
/// Every value of header Name, in line order (continuations joined as by GetHeaderValue).
/// CaseSensitive compares "Name: " exactly, blank included.
QList<QByteArray> GetHeaderValues(const QByteArray& Name, const TRawByteStringList& Lines, bool CaseSensitive);

/// S without one leading "<" and one trailing ">", each only when present.
QString RemoveBrackets(const QString& S);
QByteArray RemoveBrackets(const QByteArray& S);

/// A parameter of a header value ("charset" of a Content-Type): the text after the first
/// lower-case Name + "=" (blanks around "=" ignored, found anywhere, also inside a longer word),
/// without an opening double quote, up to the next double quote, ";" or the end. Empty when
/// not found. The case of the value is kept and nothing is trimmed.
QString GetSubValue(const QString& Value, const QString& Name);

/// The first non-empty address of an address-list text; empty when there is none.
QString GetEmail(const QString& Value);

/// An RFC 5322 date text to local time (with the rules of the date's own year); 0 when no date.
TDateTime StrInternetToLocalDateTime(const QString& S);
/// The date of a Received header value: the text after its last ";", or from three characters
/// before the first month abbreviation found; in local time, 0 when no date.
TDateTime HeaderStrToDateTime(const QString& S);

/// The class library's non-strict delimited text: Delimiter and every character from 1 to 32
/// separate, double quotes group (doubled inside), a trailing delimiter adds an empty item.
QStringList SplitDelimitedText(const QString& Text, QChar Delimiter, QChar Quote = QChar('"'));

// --- message source -----------------------------------------------------------------------------

/// What the source parse derives besides the header lines.
struct TSourceFields {
  TDateTime Created;
  TDateTime Sent;      ///< kept when the source has no Received header
  TDateTime Received;
  int32_t Size = 0;        ///< the source's Size, unless the parse runs while storing
  int32_t BodyLength = 0;  ///< set once, when it is still 0 and the parse does not run while storing
};

/// Replaces in place every run of four "U+0412 U+00A0" pairs in the ANSI code page (C2 A0 C2 A0
/// C2 A0 C2 A0 in Windows-1251: non-breaking spaces mangled by a double conversion) by one blank.
void RepairSourceArtefacts(TRawByteStringList& Source);
/// The index of the first empty line of Source, or its Count.
int HeaderBlockEnd(const TRawByteStringList& Source);
/// Headers := the source lines before the first empty line (one change of Headers).
void ExtractHeaderLines(const TRawByteStringList& Source, TRawByteStringList& Headers);
/// Byte sum of the lines after the header block and the empty lines that follow it.
int32_t SourceBodyLength(const TRawByteStringList& Source);
/// Created from "Date", Sent and Received from the first hop and the final delivery of the
/// "Received" headers, and the fallback of a missing or broken Date (Sent, Received, now).
void SourceDates(const TRawByteStringList& Headers, TDateTime& Created, TDateTime& Sent, TDateTime& Received);
/// The whole parse after the message has dropped its caches and switched the source's OnChange
/// off: repairs the source, fills Headers and updates Fields. Storing: the parse runs while the
/// message is stored, so Size and BodyLength stay as they are.
void ParseMessageSource(TRawByteStringList& Source, TRawByteStringList& Headers, TSourceFields& Fields,
                        bool Storing);

// --- header values of a message ----------------------------------------------------------------

/// A raw header value widened through the ANSI code page.
QString HeaderValue(const TRawByteStringList& Headers, const QByteArray& Name);
/// A header value with its encoded words decoded; raw 8-bit text is read in CharSet.
QString DecodedHeaderValue(const TRawByteStringList& Headers, const QByteArray& Name, const QString& CharSet);
/// The addresses of an address header, names decoded.
TEmailAddressList HeaderAddresses(const TRawByteStringList& Headers, const QByteArray& Name, const QString& CharSet);
/// The "charset" parameter of the Content-Type header: its RFC 2231 forms too, a comment after
/// it dropped.
QString HeaderCharSet(const TRawByteStringList& Headers);

/// The display name of an address, else the address.
QString AddressDisplayName(const TEmailAddressItem& Item);
/// Display names (the address where a name is empty) joined by ", "; a single blank for none.
QString RecipientNames(const TEmailAddressList& List);
/// Addresses joined by ",".
QString RecipientAddressList(const TEmailAddressList& List);

/// 3, 2, 0, -1, -2 for an "X-Priority" (else "Priority") of 1 to 5; 0 for anything else.
int HeaderPriority(const TRawByteStringList& Headers);
/// The ids "<...>" of a msg-id header value (RFC 5322), without their brackets, in order;
/// comments and quoted text around and between them (obsolete phrases) are skipped.
QStringList MessageIDsOf(const QString& Value);
/// The first id of a msg-id header value; a value without bracketed ids loses one leading "<"
/// and one trailing ">" only.
QString FirstMessageID(const QString& Value);
/// "Message-ID" without angle brackets; empty when missing.
QString HeaderMessageID(const TRawByteStringList& Headers);
/// "In-Reply-To" without angle brackets; empty when missing.
QString HeaderInReplyTo(const TRawByteStringList& Headers);
/// The ids of "References" without angle brackets (a value without bracketed ids is split at
/// commas, else at blanks), the last one dropped when it is InReplyTo.
QStringList HeaderReferences(const TRawByteStringList& Headers, const QString& InReplyTo);
/// The first reference, else InReplyTo.
QString ThreadIDOf(const QStringList& References, const QString& InReplyTo);

// --- flags -------------------------------------------------------------------------------------

/// The flag set of a message's state: answered for msReply and msForward, draft for msDraft,
/// seen when read, flagged when flagged.
TIdMessageFlagsSet MessageFlags(TMessageStatus Status, bool Unread, bool Flagged);
/// The state a flag set gives: msReply when answered, else msDraft when draft, else msNew.
struct TFlagState {
  TMessageStatus Status = msNew;
  bool Unread = true;
  bool Flagged = false;
};
TFlagState FlagStateOf(TIdMessageFlagsSet Flags);
/// "\Answered \Flagged \Deleted \Draft \Seen" for the set flags, then the tags (blanks in a
/// tag as "_", one blank between tags).
QString FlagsToStr(TIdMessageFlagsSet Flags, const QString& Tags);
/// Reads an IMAP flag text: system flags into Flags, "$..." and "DTAG..." words ignored, every
/// other word a tag; Tags gets them joined by "," with "_" read as a blank.
void ParseFlagsStr(const QString& Text, TIdMessageFlagsSet& Flags, QString& Tags);
