#pragma once
// The small mail library under the message model: RFC 2047 encoded words with a registry of
// header coders for character sets it does not know itself, e-mail address lists, RFC 5322
// dates and the IMAP flag set. It knows nothing of messages, items or databases.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "platform/DateTime.h"

/// A converter for the character sets of encoded words. Coders are registered once at start-up
/// and asked, newest first, for any set the library cannot convert itself.
class THeaderCoder {
 public:
  virtual ~THeaderCoder() = default;
  virtual QString Decode(const QString& ACharSet, const QByteArray& AData) const = 0;
  virtual QByteArray Encode(const QString& ACharSet, const QString& AData) const = 0;
  virtual bool CanHandle(const QString& ACharSet) const = 0;
};

/// Adds a coder (not owned; it must outlive its registration). Registering twice is harmless.
void RegisterHeaderCoder(const THeaderCoder* Coder);
void UnregisterHeaderCoder(const THeaderCoder* Coder);
/// The newest registered coder that can handle CharSet, or nullptr.
const THeaderCoder* FindHeaderCoder(const QString& CharSet);

/// Bytes of a named character set to text: the library's own sets (US-ASCII, UTF-8,
/// ISO-8859-1) first, then the registered coders, then any set iconv knows by that name.
/// Ok is false (and the result empty) when nothing knows the set.
QString DecodeCharSetBytes(const QString& CharSet, const QByteArray& Data, bool* Ok = nullptr);
/// The reverse of DecodeCharSetBytes; characters the set cannot hold become '?'.
QByteArray EncodeCharSetText(const QString& CharSet, const QString& Text, bool* Ok = nullptr);

/// A raw header value to text. Encoded words are decoded (adjacent words of one set are joined
/// before conversion, so a character split between them survives, and the blanks between them
/// vanish); an encoded word that is malformed or names an unknown set stays as it was written.
/// Raw 8-bit text outside encoded words is read in DefaultCharSet when that is known, else as
/// UTF-8 when it is valid UTF-8, else in the ANSI code page.
QString DecodeHeader(const QByteArray& Header, const QString& DefaultCharSet = QString());
/// Text as a header value: unchanged when it is printable ASCII, else as encoded words of at
/// most 75 characters in CharSet ('B' base64 or 'Q' quoted-printable), separated by blanks; in
/// UTF-8 when CharSet is a set nothing can convert to.
QByteArray EncodeHeader(const QString& Header, const QString& CharSet, char Encoding = 'B');

/// One address of an address list.
struct TEmailAddressItem {
  QString Name;     ///< display name, unquoted; empty when there is none
  QString Address;  ///< the addr-spec, without angle brackets

  /// "Name <Address>", the name quoted when it needs it; the bare address without a name.
  QString Text() const;
  friend bool operator==(const TEmailAddressItem&, const TEmailAddressItem&) = default;
};
using TEmailAddressList = QList<TEmailAddressItem>;

/// Parses an address list (RFC 5322 with the common deviations: ";" as a separator, names
/// without quotes, comments as names, groups). Empty entries are dropped.
TEmailAddressList ParseAddressList(const QString& Text);
/// Parses a raw header value; encoded words in names are decoded after the list is split, so
/// a name that decodes to text with a comma stays one address.
TEmailAddressList ParseRawAddressList(const QByteArray& Header, const QString& DefaultCharSet = QString());

/// Parses an RFC 5322 date (also the obsolete forms: two- and three-digit years, named zones,
/// missing seconds or weekday, asctime order, comments) into UTC. False when it is no date.
bool ParseInternetDate(const QString& S, TDateTime& UTC);

/// The IMAP system flags, as bit numbers of TIdMessageFlagsSet.
enum TIdMessageFlags : uint8_t { mfAnswered, mfFlagged, mfDeleted, mfDraft, mfSeen, mfRecent };
/// A set of TIdMessageFlags in one byte (bit 0 answered ... bit 5 recent).
using TIdMessageFlagsSet = uint8_t;
constexpr TIdMessageFlagsSet FlagBit(TIdMessageFlags F) { return static_cast<TIdMessageFlagsSet>(1u << F); }
