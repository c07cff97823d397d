#pragma once
// The persistent mail message: one row of MessageView whose content is the raw source as 8-bit
// lines, plus the fields that lists and threads need without parsing the source. The header
// lines, the body and the plain text stay in their blobs until first read; the header values
// are parsed from the header lines on demand and cached.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mail/Headers.h"
#include "mail/MimeHeaders.h"
#include "mail/RawByteStrings.h"
#include "model/core/QIROItem.h"

class TCategory;
class TMimeMessage;
class TMessageList;

enum TPGPFlag : uint8_t { pfEncrypted = 0, pfSigned = 1 };
/// A set of TPGPFlag in one byte (bit 0 encrypted, bit 1 signed).
using TPGPFlags = uint8_t;
constexpr TPGPFlags PGPFlagBit(TPGPFlag F) { return static_cast<TPGPFlags>(1u << F); }

class TMessage;
using TOnMessageEvent = std::function<void(TMessage* Message)>;
using TOnCopyMessageEvent = std::function<void(TMessage* Message, int32_t FromFolder, int32_t ToFolder)>;
using TOnForwardMessageEvent = std::function<void(TMessage* Message, const QString& Recipients)>;

/// The content type of a read receipt, whose source is never rebuilt or stripped.
inline constexpr char MDNContentType[] = "multipart/report; report-type=disposition-notification";

class TMessage : public TQIROItem {
 public:
  explicit TMessage(TQIROItemList* List);
  ~TMessage() override;

  TMessageList* MessageList() const;

  // --- plain fields and their setters ---------------------------------------------------------
  int32_t idFolder() const { return FidFolder; }
  void SetidFolder(int32_t Value);
  int32_t idAccount() const { return FidAccount; }
  /// Also marks the parent for a new lookup (-1) unless it is kept unresolved (-2).
  void SetidAccount(int32_t Value);
  void SetidParent(int64_t Value) override;
  TDateTime Sent() const { return FSent; }
  void SetSent(TDateTime Value) { FSent = Value; }
  TDateTime Received() const { return FReceived; }
  void SetReceived(TDateTime Value) { FReceived = Value; }
  TMessageStatus Status() const { return FStatus; }
  void SetStatus(TMessageStatus Value);
  bool Unread() const { return FUnread; }
  /// Fires the list's OnMDNToBeSent when a sent message that asks for a receipt becomes read.
  void SetUnread(bool Value);
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value);
  bool Flagged() const { return FFlagged; }
  void SetFlagged(bool Value);
  TPGPFlags PGPFlags() const { return FPGPFlags; }
  void SetPGPFlags(TPGPFlags Value);
  bool MDNSent() const { return FMDNSent; }
  void SetMDNSent(bool Value);
  bool HasProcessedInvite() const { return FHasProcessedInvite; }
  void SetHasProcessedInvite(bool Value);
  int32_t BodyLength() const { return FBodyLength; }
  bool HasAttachments() const { return FHasAttachments; }
  /// Made on first use: a message without a category keeps no room for one.
  TCategory& Category() const;
  bool DoNotNotify = false;
  /// Completion of the open follow-up to-do; -2 = none or not loaded.
  int32_t FollowUp() const { return FFollowUp; }
  void SetFollowUp(int32_t Value) { FFollowUp = Value; }
  QString CurrTranslationFrom, CurrTranslationTo;
  QString DetectedLangs;
  bool TransIsHidden = false;
  bool TransIsStored() const { return FTransIsStored; }
  const QStringList& Translations() const { return FTranslations; }

  // --- source and header lines ----------------------------------------------------------------
  /// The raw source; a stored message reads it from its blobs on first use.
  TRawByteStringList& Source();
  /// Replaces the source, which runs the parser once.
  void SetSourceText(const QByteArray& Value);
  /// The header lines; a stored message reads them from its blob on first use.
  TRawByteStringList& Headers() const;
  /// Frees the attachments and empties the source (without parsing), headers, the values taken
  /// from the headers and plain text.
  void Reset();
  /// A stored message whose source has not been read from its blobs yet.
  bool SourceUnread() const { return FIsStored && FSource.IsEmpty() && !FSourceRead; }
  /// Takes the header and body blobs of its row as stored (compressed; empty for NULL) in place
  /// of reading them on first use, for a reader that fetches many messages' blobs at once
  /// (TMessageList::ReadBlobs). Nothing for a message whose source is read.
  void SetStoredBlobs(const QByteArray& StoredHeaders, const QByteArray& StoredBody);
  /// Its stored address rows as (address, type) pairs, for a reader that fetched many
  /// messages' rows at once (TMessageList::ReadAddressRows): the next store with the source
  /// writes them only when they differ from the rows it makes. Good for that one store.
  void SetStoredAddressRows(std::vector<std::pair<QString, int>> Rows);

  // --- header values (cached) -----------------------------------------------------------------
  QString Subject() const;
  QString From() const;
  QString FromAddress() const;
  QString FromFull() const;
  QString Recipient() const;
  QString RecipientAddresses() const;
  QString RecipientFull() const;
  QString CC() const;
  QString BCC() const;
  /// 3, 2, 0, -1 or -2 from "X-Priority" (else "Priority").
  int Priority() const;
  /// Message-ID without brackets, else the decimal item id. The whole id also when the stored
  /// column holds only its first 255 bytes.
  QString MessageID() const;
  QString InReplyTo() const;
  const QStringList& References() const;
  QString ThreadID() const;
  std::optional<TEmailAddressItem> FirstRecipient() const;
  /// The raw value of a header, widened through the ANSI code page.
  QString HeaderValue(const QString& Name) const;
  bool FromInRecipients() const;

  /// The user's character set when chosen, else the message's (header, then body).
  QString CharSet() const;
  /// The user's choice alone (empty = take it from the message).
  const QString& UserCharSet() const { return FCharSet; }
  /// Also rebuilds a cached plain text in the new set.
  void SetCharSet(const QString& Value);
  /// The user's choice, else the "charset" parameter of Content-Type.
  QString HeaderCharSet() const;

  TIdMessageFlagsSet Flags() const;
  void SetFlags(TIdMessageFlagsSet Value);
  QString FlagsStr() const;
  void SetFlagsStr(const QString& Value);

  // --- body (see MessageBody.cpp) -------------------------------------------------------------
  /// The plain text of the body: a shown translation, the cache, the stored text, or the text
  /// of the source.
  QString BodyText() const;
  /// The HTML body, or empty text.
  QString BodyHTML() const;
  /// The character set of the body.
  QString BodyCharSet() const;
  /// Composes an HTML message into the parsed form: an alternative of the text made from the
  /// HTML and the HTML itself, 8-bit when the character set holds the text, else
  /// quoted-printable. Store writes the composed message as the source.
  void SetBodyHTML(const QString& Value);
  /// Composes a single plain-text body into the parsed form.
  void SetBodyText(const QString& Value);
  /// The whole message with its attachments.
  QByteArray SourceFull();
  /// The parsed form of the source, made on first use and dropped when the source changes.
  TMimeMessage& Msg();
  /// Puts the attachment list back into the parsed message (nothing for a read receipt).
  void LoadAttachmentsToMessage();
  /// Adds the files of the source (the parts a store takes out of it) to the attachment list.
  /// They are stored as rows only by a store that takes them out of the source too.
  void LoadAttachmentsFromMessage();
  /// The attachment list for reading: the stored rows (WithData: with their data), and when
  /// there are none, the files still inside the source.
  TAttachmentList& AttachmentsOfMessage(bool WithData);
  /// Size := the size of the whole message with its attachments.
  void UpdateSize();
  bool FullLoaded() const;

  // --- threads --------------------------------------------------------------------------------
  TMessage* FirstChild() const;
  /// The newest message of the thread (for a root), from the list's cache.
  TMessage* LastChild() const;

  // --- storage --------------------------------------------------------------------------------
  void Store(bool InTransaction) override { Store(InTransaction, false, true); }
  /// StoreMsg writes the source with its blobs and address rows; LoadAttachments moves the
  /// attachment parts of the source into attachment rows.
  void Store(bool InTransaction, bool StoreMsg, bool LoadAttachments);
  /// Reads a row of the message load columns (22, or 23 with the follow-up completion).
  void LoadFromQuery(TSQL& SQL) override;
  /// LoadFromQuery for a row of TMessageList::LoadLight (id, parent, folder, creation and
  /// change times): the content columns read as null.
  void LoadLightRow(TSQL& SQL);
  /// The engine's copy of another message (see Assign in the .cpp).
  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  void LoadTranslations();
  void StoreTranslations();
  void PutTranslation(const QString& AFrom, const QString& ATo, const QString& AText);
  bool HasTranslation(const QString& AFrom, const QString& ATo) const;

  /// The id of the stored message with that Message-ID in the account, outside its deleted-items
  /// folder: 0 for an empty text, -1 when there is none.
  static int64_t GetidMessage(TDB& DB, const QString& MessageIDStr, int32_t idAccount);

 protected:
  int64_t GetidParent() const override;
  QString GetFullText() const override;
  void BindMainRow(TSQL& SQL, bool New) override;

 private:
  friend class TMessageList;
  /// The end of LoadLightRow: what a row without content columns leaves.
  void LightDefaults();
  void SourceChanged();
  void ClearCaches();
  /// Reads one blob column of the stored row, inflated; empty for NULL or a damaged stream.
  QByteArray ReadBlob(const char* Column) const;
  /// The header lines and the source from the inflated blobs of the row.
  void TakeHeaders(const QByteArray& Text) const;
  void TakeBody(const QByteArray& Body);
  TEmailAddressList Addresses(const char* Header) const;
  /// The text of the translation shown, when one is.
  std::optional<QString> ShownTranslation() const;
  /// The message's own plain text: the cache, the stored text, or the text of the source.
  QString PlainText() const;
  int TranslationIndex(const QString& Name) const;
  void StoreAddressRows(TDB& DB);
  /// Address rows one statement of StoreAddressRows inserts at most, and its text.
  static constexpr int AddressBatch = 8;
  static const QString& AddressInsertSQL();
  void StoreThreadIndex(TDB& DB);
  void MarkListStale() const;
  template <class V>
  void Change(V& Field, const V& Value) {
    if (Field == Value) return;
    Field = Value;
    Touch();
  }

  // Body seams (MessageBody.cpp).
  /// The parsed form when there is one, else Scratch loaded from the source.
  const TMimeMessage& ParsedForReading(TMimeMessage& Scratch) const;
  /// The text of the body part (-1 = the message itself) in its character set.
  QString BodyPartText(const TMimeMessage& Msg, int Body) const;
  /// The HTML body of a parsed message, or empty text.
  QString HTMLOfBody(const TMimeMessage& Msg) const;
  QString PlainTextOfSource() const;
  bool IsReadReceipt() const;
  void StripAttachmentsFromSource();
  /// The source rebuilt with its attachments; nullopt when the source is the whole message.
  std::optional<QByteArray> RebuildWithAttachments();

  /// Values worked out from the header lines, kept once asked for: most messages of a large
  /// list never are, and keep no room for them.
  struct THeaderCache {
    QString From, FromAddress, FromFull, Recipient, RecipientAddresses, RecipientFull, CC, BCC, HeaderCharset,
        InReplyTo;
  };
  THeaderCache& Cache() const;
  mutable std::unique_ptr<THeaderCache> FCache;
  int32_t FidFolder = 0;
  int32_t FidAccount = 0;
  mutable TRawByteStringList FHeaders;
  TRawByteStringList FSource;
  TDateTime FSent, FReceived;
  TMessageStatus FStatus = msDraft;
  bool FUnread = false;
  int32_t FSize = 0;
  mutable QString FMessageID;
  /// The id was checked against the header lines (see MessageID).
  mutable bool FMessageIDChecked = false;
  QString FCharSet;
  mutable QString FBodyText;
  bool FStoring = false;
  int32_t FBodyLength = 0;
  bool FFlagged = false;
  TPGPFlags FPGPFlags = 0;
  bool FMDNSent = false;
  mutable std::unique_ptr<QStringList> FReferences;
  mutable QString FThreadID;
  TMessage* FLastChild = nullptr;
  QString FFolderPath;
  bool FHasProcessedInvite = false;
  mutable std::unique_ptr<TCategory> FCategory;
  int32_t FFollowUp = -2;
  QStringList FTranslations;
  bool FTransIsStored = false;
  TMessage* FFirstChild = nullptr;
  bool FHasAttachments = false;
  std::unique_ptr<TMimeMessage> FMsg;
  /// The parsed form holds a body composed by a setter, not yet in the source.
  bool FComposed = false;
  /// The attachment list holds files still inside the stored source.
  bool FAttachmentsFromSource = false;
  /// The header and body blobs of the stored row were read (or the source was set since).
  mutable bool FHeadersRead = false;
  bool FSourceRead = false;
  /// The address rows of the stored row, when a reader gave them (see SetStoredAddressRows).
  std::unique_ptr<std::vector<std::pair<QString, int>>> FStoredAddresses;
};

/// Inside face="..." (or face='...') attribute values: Restore false turns blanks into the
/// character 1 and drops CR, LF and the character 1; Restore true turns the character 1 back
/// into a blank and drops CR, LF and blanks. Text outside such values is kept.
QString FontFaceNamesProtect(const QString& Text, bool Restore);
/// Drops CR and LF inside face="..." attribute values.
QString FontFaceNamesRestore(const QString& Text);
/// Wraps every line longer than MaxLength at a blank (the last one among positions 2 to 79,
/// else the first one after it); the rest begins with the blank when KeepSpace. Face names
/// are never broken, and leading empty lines vanish.
QString FormatLinesMaxLength(const QString& Text, bool KeepSpace, int MaxLength);

/// The items of a comma text in the class library's strict manner: split at "," only, a
/// field that begins with a double quote read up to its closing quote (doubled quotes inside).
QStringList SplitStrictCommaText(const QString& Text);
/// The reverse: fields with a comma or a double quote are quoted.
QString JoinStrictCommaText(const QStringList& Items);
