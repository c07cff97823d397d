/*
 * Keeps one mail message in step between its raw source, its parsed values and its row in
 * MessageView. The source is the root: changing it runs SourceChanged, which drops cached values
 * and derives header lines, dates and sizes anew. A message loaded from a row starts without its
 * blobs; Headers and Source fetch them on first use without marking the message modified. Header
 * values such as the sender are decoded on demand and cached. Store settles source and attachments
 * first, then fills derived fields, finds the parent and writes row, addresses and attachments in
 * one transaction.
 */
#include "mail/messages/Message.h"

#include <QMap>
#include <algorithm>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/TimeZones.h"
#include "mail/MimeMessage.h"
#include "mail/messages/MessageList.h"
#include "model/config/Categories.h"
#include "model/core/Attachments.h"
#include "model/core/CompressedBlob.h"
#include "model/core/StreamStrings.h"
#include "platform/text/CodePage.h"

namespace {

// A blank marks a header that was looked up and is missing (see CC, BCC, InReplyTo).
const QString MissingMark = QStringLiteral(" ");

QString Unmarked(const QString& S) { return S == MissingMark ? QString() : S; }

// Dates are stored in UTC; a zero date stays zero.
TDateTime ToUTC(TDateTime T) { return T.IsZero() ? T : LocalDateTimeToUTC(T); }
TDateTime ToLocal(TDateTime T) { return T.IsZero() ? T : UTCToLocalDateTime(T); }

// Ends each line with CRLF, the last one too, so two lines of 3 and 4 bytes give 11 bytes. From
// lets the caller leave out the lines before the body.
QByteArray LinesText(const QList<QByteArray>& Lines, qsizetype From) {
  qsizetype size = 0;
  for (qsizetype i = From; i < Lines.size(); ++i) size += Lines[i].size() + 2;
  QByteArray out;
  out.reserve(size);
  for (qsizetype i = From; i < Lines.size(); ++i) {
    out.append(Lines[i]);
    out.append("\r\n", 2);
  }
  return out;
}

QByteArray ZlibOrEmpty(const QByteArray& Data) {
  return Data.isEmpty() ? QByteArray() : ZlibCompress(Data.constData(), Data.size());
}

// The rest of the source after its leading non-empty lines and one empty line.
qsizetype BodyStart(const QList<QByteArray>& Lines) {
  // For two header lines, an empty line and the text, the result is 3, the first line of the text.
  // A source without an empty line gives Lines.size(), which means an empty body.
  qsizetype i = 0;
  while (i < Lines.size() && !Lines[i].isEmpty()) ++i;
  if (i < Lines.size()) ++i;
  return i;
}

// The stored address rows (in any order) are those of Emails, one row per address.
bool SameRows(std::vector<std::pair<QString, int>> Stored, const QMap<QString, int>& Emails) {
  // Both sides are compared in sorted order: Stored is sorted here and a QMap iterates by key. The
  // sizes are compared first, so row cannot run past the end.
  if (Stored.size() != static_cast<size_t>(Emails.size())) return false;
  std::sort(Stored.begin(), Stored.end());
  auto row = Stored.cbegin();
  for (auto it = Emails.cbegin(); it != Emails.cend(); ++it, ++row)
    if (row->first != it.key() || row->second != it.value()) return false;
  return true;
}

QString ShortDate(TDateTime T) { return FormatDateTime(FormatSettings.ShortDateFormat, T); }

}  // namespace

// --- comma text ---------------------------------------------------------------------------------

QStringList SplitStrictCommaText(const QString& Text) {
  // Blanks are not trimmed and nothing but the comma separates. The text a,"b,""c""",d gives the
  // fields a, then b,"c" and then d. A comma at the very end adds an empty last field, because the
  // end is tested after a field was added.
  QStringList out;
  if (Text.isEmpty()) return out;
  qsizetype p = 0;
  const qsizetype n = Text.size();
  while (true) {
    QString item;
    if (p < n && Text[p] == u'"') {
      ++p;
      while (p < n) {
        if (Text[p] == u'"') {
          if (p + 1 < n && Text[p + 1] == u'"') {
            item.append(u'"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item.append(Text[p++]);
      }
      // Whatever follows the closing quote up to the delimiter belongs to the field.
      while (p < n && Text[p] != u',') item.append(Text[p++]);
    } else {
      const qsizetype from = p;
      while (p < n && Text[p] != u',') ++p;
      item = Text.mid(from, p - from);
    }
    out.append(item);
    if (p >= n) break;
    ++p;  // the delimiter
  }
  return out;
}

QString JoinStrictCommaText(const QStringList& Items) {
  QStringList parts;
  parts.reserve(Items.size());
  for (const QString& s : Items) {
    // Quotes are added just where the splitter needs them. Leading or trailing blanks stay bare,
    // since SplitStrictCommaText does not trim.
    if (s.contains(u',') || s.contains(u'"')) {
      QString q = s;
      q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
      parts << (u'"' + q + u'"');
    } else {
      parts << s;
    }
  }
  return parts.join(u',');
}

// --- life ---------------------------------------------------------------------------------------

TMessage::TMessage(TQIROItemList* List) : TQIROItem(List, itMessage) {
  FSource.SetOnChange([this](TRawByteStringList*) { SourceChanged(); });
  FStatus = msDraft;
}

TMessage::~TMessage() {
  // Freeing the source must not run the parser on a half-destroyed message.
  FSource.SetOnChange({});
}

TMessageList* TMessage::MessageList() const { return static_cast<TMessageList*>(FList); }

void TMessage::MarkListStale() const {
  if (TMessageList* l = MessageList()) l->InvalidateThreadCaches();
}

// --- setters ------------------------------------------------------------------------------------

void TMessage::SetidFolder(int32_t Value) {
  if (Value == FidFolder) return;
  FidFolder = Value;
  FFolderPath.clear();
  Touch();
}

void TMessage::SetidAccount(int32_t Value) {
  if (Value == FidAccount) return;
  FidAccount = Value;
  FFolderPath.clear();
  // -1 makes the next full Store search the parent again, now among the messages of the new
  // account. -2 is left alone, and no search follows.
  if (FidParent != -2) FidParent = -1;
  Touch();
}

void TMessage::SetidParent(int64_t Value) {
  // A listed parent that was created after this message is refused without notice. A parent that
  // is not in the list is accepted unchecked, and so are 0 and negative values.
  if (NetworkReadOnly() || Value == FidParent) return;
  // A message never hangs below a later one.
  if (Value > 0 && Value != FidItem)
    if (TQIROItem* parent = FList->FindItem(Value); parent && parent->Created() > FCreated) return;
  TQIROItem::SetidParent(Value);
  MarkListStale();
}

void TMessage::SetStatus(TMessageStatus Value) { Change(FStatus, Value); }
void TMessage::SetSize(int32_t Value) { Change(FSize, Value); }
void TMessage::SetFlagged(bool Value) { Change(FFlagged, Value); }
void TMessage::SetPGPFlags(TPGPFlags Value) { Change(FPGPFlags, Value); }
void TMessage::SetMDNSent(bool Value) { Change(FMDNSent, Value); }
void TMessage::SetHasProcessedInvite(bool Value) { Change(FHasProcessedInvite, Value); }

void TMessage::SetUnread(bool Value) {
  if (Value == FUnread) return;
  FUnread = Value;
  Touch();
  // The event is raised when a message with a sent date turns read, no receipt was sent yet and
  // the header requests one. The header is tested last because Headers may have to read the
  // database.
  if (!FSent.IsZero() && !Value && !FMDNSent && !GetHeaderValue("Disposition-Notification-To", Headers()).isEmpty())
    if (TMessageList* l = MessageList(); l && l->OnMDNToBeSent) l->OnMDNToBeSent(this);
}

void TMessage::SetCharSet(const QString& Value) {
  if (Value == FCharSet) return;
  FCharSet = Value;
  if (FCache) FCache->HeaderCharset.clear();
  Touch();
  if (!FBodyText.isEmpty()) FBodyText = PlainTextOfSource();
}

// --- source and header lines --------------------------------------------------------------------

namespace {
/// A blob as stored: always one zlib stream; a damaged one reads as nothing rather than as
/// compressed bytes.
QByteArray InflatedBlob(const QByteArray& Stored) {
  if (Stored.isEmpty()) return QByteArray();
  std::optional<QByteArray> inflated = ZlibInflate(Stored);
  return inflated ? *inflated : QByteArray();
}
}  // namespace

QByteArray TMessage::ReadBlob(const char* Column) const {
  // A message without a row has nothing to read. Column is put into the SQL text itself, so it
  // must be a column name from the code and not data.
  if (!FIsStored) return QByteArray();
  TSQLRef q = DB().PrepareReadSQL(QStringLiteral("select %1 from MessageView where idMessage=:P0").arg(QLatin1String(Column)));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  QByteArray stored;
  if (!q->Eof() && !q->Field(0).IsNull()) stored = q->Field(0).AsBlob();
  q->Close();
  return InflatedBlob(stored);
}

// The blobs are read whenever the row has them: a row whose size is NULL or 0 (written by
// another program, or copied so) still holds its message.
TRawByteStringList& TMessage::Headers() const {
  // SourceChanged sets FHeadersRead too, so the header lines parsed from a new source are not
  // replaced by old ones from the row, even when the new source has none.
  if (FHeaders.IsEmpty() && FIsStored && !FHeadersRead) TakeHeaders(ReadBlob("Headers"));
  return FHeaders;
}

TRawByteStringList& TMessage::Source() {
  if (SourceUnread()) TakeBody(ReadBlob("Body"));
  return FSource;
}

void TMessage::SetStoredBlobs(const QByteArray& StoredHeaders, const QByteArray& StoredBody) {
  // Blobs that a caller has already read spare the queries of ReadBlob. They are ignored once the
  // source is there, as they could overwrite newer text. The headers go first, because TakeBody
  // asks Headers, which would otherwise query the database.
  if (!SourceUnread()) return;
  if (FHeaders.IsEmpty() && !FHeadersRead) TakeHeaders(InflatedBlob(StoredHeaders));
  TakeBody(InflatedBlob(StoredBody));
}

void TMessage::SetStoredAddressRows(std::vector<std::pair<QString, int>> Rows) {
  FStoredAddresses = std::make_unique<std::vector<std::pair<QString, int>>>(std::move(Rows));
}

void TMessage::TakeHeaders(const QByteArray& Text) const {
  FHeadersRead = true;
  FHeaders.SetText(Text);
  // A blank header block is kept as one empty line, so IsEmpty tells it from headers that were not
  // read yet.
  if (FHeaders.IsEmpty()) FHeaders.Add(QByteArray());
}

void TMessage::TakeBody(const QByteArray& Body) {
  FSourceRead = true;
  if (Headers().IsEmpty() && Body.isEmpty()) return;
  // Loading is no change: with the hook off SourceChanged does not run, so cached values and dates
  // stay, and the modified mark is put back as it was.
  const bool modified = FModified;
  TRawByteStringList::TNotifyEvent handler = FSource.OnChange();
  FSource.SetOnChange({});
  try {
    // Puts back the blank line that BodyStart skips when the body is stored.
    FSource.SetText(FHeaders.Text() + "\r\n" + Body);
  } catch (...) {
    FSource.SetOnChange(handler);
    throw;
  }
  FSource.SetOnChange(handler);
  FModified = modified;
}

// The hook on FSource runs SourceChanged, which takes dates and size from the text; a caller with
// values of its own must assign them afterwards, as Assign and LoadFromStream do.
void TMessage::SetSourceText(const QByteArray& Value) { FSource.SetText(Value); }

// Drops what was derived from the old header lines, so that the getters work it out from the new
// ones. FCharSet is not among them and stays.
void TMessage::ClearCaches() {
  FSubject.clear();
  FCache.reset();
  FBodyText.clear();
  FMessageID.clear();
  FMessageIDChecked = false;
  FReferences.reset();
  FThreadID.clear();
}

void TMessage::SourceChanged() {
  FMsg.reset();
  FComposed = false;
  // The source set here replaces whatever the blobs hold.
  FHeadersRead = true;
  FSourceRead = true;
  ClearCaches();
  FHeaders.Clear();
  // The parser works on FSource itself; with the hook on, a change it made there would call this
  // method again.
  TRawByteStringList::TNotifyEvent handler = FSource.OnChange();
  FSource.SetOnChange({});
  TSourceFields fields{FCreated, FSent, FReceived, FSize, FBodyLength};
  try {
    ParseMessageSource(FSource, FHeaders, fields, FStoring);
  } catch (...) {
    FSource.SetOnChange(handler);
    throw;
  }
  FSource.SetOnChange(handler);
  // Copied back after the parser has finished, so an exception leaves the old dates and sizes in
  // place.
  FCreated = fields.Created;
  FSent = fields.Sent;
  FReceived = fields.Received;
  FSize = fields.Size;
  FBodyLength = fields.BodyLength;
  FModified = true;
}

void TMessage::Reset() {
  FMsg.reset();
  FComposed = false;
  FAttachmentsFromSource = false;
  // With both marks off, Headers and Source read the blobs of a stored message again on the next
  // use. The hook must be off for the clearing below, since SourceChanged would set the marks and
  // FModified.
  FHeadersRead = false;
  FSourceRead = false;
  if (TAttachmentList* a = AttachmentsIfAny()) a->Clear();
  TRawByteStringList::TNotifyEvent handler = FSource.OnChange();
  FSource.SetOnChange({});
  FSource.Clear();
  FSource.SetOnChange(handler);
  FHeaders.Clear();
  FCache.reset();
  FBodyText.clear();
  FStoredAddresses.reset();
}

// --- header values ------------------------------------------------------------------------------

TCategory& TMessage::Category() const {
  if (!FCategory) FCategory = std::make_unique<TCategory>();
  return *FCategory;
}

TMessage::THeaderCache& TMessage::Cache() const {
  if (!FCache) FCache = std::make_unique<THeaderCache>();
  return *FCache;
}

QString TMessage::HeaderCharSet() const {
  // A character set given to the message wins over the one found in its headers; that one is
  // cached until the source or the character set changes.
  if (!FCharSet.isEmpty()) return FCharSet;
  if (Cache().HeaderCharset.isEmpty()) Cache().HeaderCharset = ::HeaderCharSet(Headers());
  return Cache().HeaderCharset;
}

QString TMessage::CharSet() const {
  const QString header = HeaderCharSet();
  return header.isEmpty() ? header : BodyCharSet();
}

TEmailAddressList TMessage::Addresses(const char* Header) const {
  return HeaderAddresses(Headers(), Header, HeaderCharSet());
}

QString TMessage::Subject() const {
  // The subject from the row is used first, so it can be shown without reading the header blob. An
  // empty one is decoded from FHeaders, which the call of Headers has just filled.
  if (FSubject.isEmpty() && !Headers().IsEmpty())
    const_cast<TMessage*>(this)->FSubject = DecodedHeaderValue(FHeaders, "Subject", HeaderCharSet());
  return FSubject;
}

QString TMessage::FromFull() const {
  // An empty cache entry means not looked up yet. A missing header is therefore searched again on
  // the next call; CC, BCC and InReplyTo avoid that with MissingMark.
  if (Cache().FromFull.isEmpty()) Cache().FromFull = DecodedHeaderValue(Headers(), "From", HeaderCharSet());
  return Cache().FromFull;
}

QString TMessage::From() const {
  if (Cache().From.isEmpty()) {
    const TEmailAddressList list = Addresses("From");
    if (!list.isEmpty()) Cache().From = AddressDisplayName(list.first());
  }
  return Cache().From;
}

QString TMessage::FromAddress() const {
  if (Cache().FromAddress.isEmpty()) {
    const TEmailAddressList list = Addresses("From");
    if (!list.isEmpty()) Cache().FromAddress = list.first().Address;
  }
  return Cache().FromAddress;
}

QString TMessage::Recipient() const {
  if (Cache().Recipient.isEmpty()) Cache().Recipient = RecipientNames(Addresses("To"));
  return Cache().Recipient;
}

QString TMessage::RecipientAddresses() const {
  if (Cache().RecipientAddresses.isEmpty()) Cache().RecipientAddresses = RecipientAddressList(Addresses("To"));
  return Cache().RecipientAddresses;
}

QString TMessage::RecipientFull() const {
  if (Cache().RecipientFull.isEmpty()) Cache().RecipientFull = DecodedHeaderValue(Headers(), "To", HeaderCharSet());
  return Cache().RecipientFull;
}

QString TMessage::CC() const {
  if (Cache().CC.isEmpty()) {
    Cache().CC = DecodedHeaderValue(Headers(), "Cc", HeaderCharSet());
    if (Cache().CC.isEmpty()) Cache().CC = MissingMark;
  }
  return Unmarked(Cache().CC);
}

QString TMessage::BCC() const {
  if (Cache().BCC.isEmpty()) {
    Cache().BCC = DecodedHeaderValue(Headers(), "Bcc", HeaderCharSet());
    if (Cache().BCC.isEmpty()) Cache().BCC = MissingMark;
  }
  return Unmarked(Cache().BCC);
}

int TMessage::Priority() const { return HeaderPriority(Headers()); }

namespace {
// The bytes of a Message-ID the column keeps; a longer id is stored cut to them.
constexpr qsizetype kStoredIDBytes = 255;
}  // namespace

QString TMessage::MessageID() const {
  if (FMessageID.isEmpty()) {
    if (!Headers().IsEmpty()) FMessageID = HeaderMessageID(FHeaders);
    // A message without the header takes its item id as text, so item 42 gets "42". The value is
    // cached, and Store writes it to the row like a real id.
    if (FMessageID.isEmpty()) FMessageID = QString::number(FidItem);
  } else if (!FMessageIDChecked && StringToAnsi(FMessageID).size() == kStoredIDBytes) {
    // A stored id of the column's whole length may be cut: the whole one is in the header
    // lines, so that two ids that share their first 255 bytes stay two messages (threads,
    // the pairs of a run).
    FMessageIDChecked = true;
    const QString whole = HeaderMessageID(Headers());
    // The header's id replaces the stored one just when it is longer and starts with it; an id
    // that differs in another way is kept as stored.
    if (whole.size() > FMessageID.size() && StringToAnsi(whole).startsWith(StringToAnsi(FMessageID))) FMessageID = whole;
  }
  return FMessageID;
}

QString TMessage::InReplyTo() const {
  if (Cache().InReplyTo.isEmpty() && !Headers().IsEmpty()) {
    Cache().InReplyTo = HeaderInReplyTo(FHeaders);
    if (Cache().InReplyTo.isEmpty()) Cache().InReplyTo = MissingMark;
  }
  return Unmarked(Cache().InReplyTo);
}

const QStringList& TMessage::References() const {
  if (!FReferences) FReferences = std::make_unique<QStringList>(HeaderReferences(Headers(), InReplyTo()));
  return *FReferences;
}

QString TMessage::ThreadID() const {
  if (FThreadID.isEmpty()) FThreadID = ThreadIDOf(References(), InReplyTo());
  return FThreadID;
}

std::optional<TEmailAddressItem> TMessage::FirstRecipient() const {
  const TEmailAddressList list = Addresses("To");
  if (list.isEmpty()) return std::nullopt;
  return list.first();
}

QString TMessage::HeaderValue(const QString& Name) const { return ::HeaderValue(Headers(), Name.toLatin1()); }

bool TMessage::FromInRecipients() const {
  const QString from = FromAddress();
  if (from.isEmpty()) return false;
  for (const char* header : {"To", "Cc", "Bcc"})
    for (const TEmailAddressItem& a : Addresses(header))
      if (a.Address.compare(from, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// --- flags --------------------------------------------------------------------------------------

TIdMessageFlagsSet TMessage::Flags() const { return MessageFlags(FStatus, FUnread, FFlagged); }

void TMessage::SetFlags(TIdMessageFlagsSet Value) {
  const TFlagState s = FlagStateOf(Value);
  SetStatus(s.Status);
  SetUnread(s.Unread);
  SetFlagged(s.Flagged);
}

QString TMessage::FlagsStr() const { return FlagsToStr(Flags(), FTags); }

void TMessage::SetFlagsStr(const QString& Value) {
  TIdMessageFlagsSet flags = 0;
  QString tags;
  ParseFlagsStr(Value, flags, tags);
  SetFlags(flags);
  SetTags(tags);
}

// --- threads ------------------------------------------------------------------------------------

int64_t TMessage::GetidParent() const {
  // With reversed threads a message hangs below its first child, and one without a child is at the
  // top with 0. FidParent keeps the real parent, and that is what BindMainRow stores.
  const TMessageList* l = MessageList();
  if (!l || !l->ReverseThreads()) return FidParent;
  const TMessage* child = FirstChild();
  return child ? child->idItem() : 0;
}

TMessage* TMessage::LastChild() const {
  // The list works out the children for its messages together and notes that they are valid;
  // MarkListStale undoes this after a changed parent or a loaded row.
  if (TMessageList* l = MessageList(); l && !l->LastChildsValid()) l->UpdateLastChilds();
  return FLastChild;
}

TMessage* TMessage::FirstChild() const {
  if (TMessageList* l = MessageList(); l && !l->FirstChildsValid()) l->UpdateFirstChilds();
  return FFirstChild;
}

// --- translations -------------------------------------------------------------------------------

int TMessage::TranslationIndex(const QString& Name) const {
  // Entries have the form from_to=text. The equals sign belongs to the prefix, so a search for
  // "en_d" does not hit the entry of "en_de".
  const QString prefix = Name + u'=';
  for (int i = 0; i < FTranslations.size(); ++i)
    if (FTranslations[i].startsWith(prefix)) return i;
  return -1;
}

std::optional<QString> TMessage::ShownTranslation() const {
  if (CurrTranslationFrom.isEmpty() && CurrTranslationTo.isEmpty()) return std::nullopt;
  const int i = TranslationIndex(CurrTranslationFrom + u'_' + CurrTranslationTo);
  if (i < 0) return std::nullopt;
  // Cuts at the first equals sign; those in the text stay.
  return FTranslations[i].mid(FTranslations[i].indexOf(u'=') + 1);
}

bool TMessage::HasTranslation(const QString& AFrom, const QString& ATo) const {
  return TranslationIndex(AFrom + u'_' + ATo) >= 0;
}

void TMessage::PutTranslation(const QString& AFrom, const QString& ATo, const QString& AText) {
  const QString name = AFrom + u'_' + ATo;
  const int i = TranslationIndex(name);
  // One entry per language pair: the old one goes, the new one is added at the end and then
  // becomes the shown one.
  if (i >= 0) FTranslations.removeAt(i);
  FTranslations.append(name + u'=' + AText);
  CurrTranslationFrom = AFrom;
  CurrTranslationTo = ATo;
}

void TMessage::LoadTranslations() {
  DetectedLangs.clear();
  CurrTranslationFrom.clear();
  CurrTranslationTo.clear();
  FTranslations.clear();
  TSQLRef q = DB().PrepareReadSQL(
      QStringLiteral("select detected,curtrans,hidden,translations from MessagesTrans where idMessage=:P0"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  if (!q->Eof()) {
    FTransIsStored = true;
    DetectedLangs = q->Field(0).AsString();
    const QString cur = q->Field(1).AsString();
    // "en_de" splits at the first underscore into "en" and "de". Without an underscore both stay
    // empty and ShownTranslation gives nothing.
    if (const qsizetype u = cur.indexOf(u'_'); u >= 0) {
      CurrTranslationFrom = cur.left(u);
      CurrTranslationTo = cur.mid(u + 1);
    }
    FTranslations = SplitStrictCommaText(QString::fromUtf8(q->Field(3).AsBlob()));
  }
  q->Close();
}

void TMessage::StoreTranslations() {
  if (!IsStored()) return;
  TDB& db = DB();
  db.StartTransaction(1);
  try {
    TSQLRef q = db.PrepareWriteSQL(
        1, FTransIsStored
               ? QStringLiteral("update MessagesTrans set detected=:P0,curtrans=:P1,hidden=:P2,translations=:P3 "
                                "where idMessage=:P4")
               : QStringLiteral("insert into MessagesTrans (detected,curtrans,hidden,translations,idMessage) "
                                "values(:P0,:P1,:P2,:P3,:P4)"));
    q->Params(0).SetString(DetectedLangs);
    q->Params(1).SetString(CurrTranslationFrom + u'_' + CurrTranslationTo);
    q->Params(2).SetInteger(TransIsHidden ? 1 : 0);
    q->Params(3).SetBlob(JoinStrictCommaText(FTranslations).toUtf8());
    q->Params(4).SetInt64(FidItem);
    q->ExecQuery();
  } catch (...) {
    db.CommitTransaction(1);
    throw;
  }
  db.CommitTransaction(1);
  FTransIsStored = true;
}

// --- database row -------------------------------------------------------------------------------

void TMessage::LoadFromQuery(TSQL& SQL) {
  // Columns are taken by position, and the members are assigned directly because the setters would
  // mark the message modified. Created, Sent and Received come in UTC and are made local;
  // LastChanged is taken as it stands.
  SetidItem(SQL.Field(0).AsInt64());
  FidParent = SQL.Field(1).AsInt64();
  FidFolder = SQL.Field(2).AsInteger();
  FidAccount = SQL.Field(3).AsInteger();
  FCreated = ToLocal(SQL.Field(4).AsDateTime());
  FSubject = CheckChar(SQL.Field(5).AsString());
  FLastChanged = SQL.Field(6).AsDateTime();
  FSent = ToLocal(SQL.Field(7).AsDateTime());
  FReceived = ToLocal(SQL.Field(8).AsDateTime());
  // The low byte is the status, the next one the processed invite: 258 is status 2 with the mark
  // set. BindMainRow packs them the same way.
  const int32_t status = SQL.Field(9).AsInteger();
  FStatus = static_cast<TMessageStatus>(status & 0xFF);
  FHasProcessedInvite = ((status >> 8) & 0xFF) == 1;
  FUnread = SQL.Field(10).AsInteger() == 1;
  FSize = SQL.Field(11).AsInteger();
  FCharSet = AnsiToString(SQL.Field(12).AsByteArray());
  FBodyLength = SQL.Field(13).AsInteger();
  FFlagged = SQL.Field(14).AsInteger() == 1;
  FTags = SQL.Field(15).AsString();
  FPGPFlags = static_cast<TPGPFlags>(SQL.Field(16).AsInteger());
  FMDNSent = SQL.Field(17).AsInteger() == 1;
  FMessageID = AnsiToString(SQL.Field(18).AsByteArray());
  FMessageIDChecked = false;
  FThreadID = AnsiToString(SQL.Field(19).AsByteArray());
  // A category object is made just for a non-zero id. An existing one must also take a 0, or it
  // would keep the category of the row loaded before.
  if (const int32_t category = SQL.Field(20).AsInteger(); category != 0 || FCategory) {
    Category().SetidCategory(category);
    FCategory->SetModified(false);
  }
  FHasAttachments = SQL.Field(21).AsInteger() > 0;
  // -2 stands for a query without this column or a null in it; LightDefaults sets the same value.
  FFollowUp = SQL.FieldCount() < 23 || SQL.Field(22).IsNull() ? -2 : SQL.Field(22).AsInteger();
  FFolderPath.clear();
  FModified = false;
  FIsStored = true;
  FHeadersRead = false;
  FSourceRead = false;
  MarkListStale();
}

void TMessage::LoadLightRow(TSQL& SQL) {
  // Reads five columns whose positions differ from those of LoadFromQuery: field 3 is Created
  // here, not the account.
  SetidItem(SQL.Field(0).AsInt64());
  FidParent = SQL.Field(1).AsInt64();
  FidFolder = SQL.Field(2).AsInteger();
  FCreated = ToLocal(SQL.Field(3).AsDateTime());
  FLastChanged = SQL.Field(4).AsDateTime();
  LightDefaults();
}

void TMessage::LightDefaults() {
  // What LoadFromQuery makes of null content columns, where the new item holds other values.
  FStatus = static_cast<TMessageStatus>(0);
  FFollowUp = -2;
  FModified = false;
  FIsStored = true;
  FHeadersRead = false;
  FSourceRead = false;
}

void TMessage::BindMainRow(TSQL& SQL, bool) {
  SQL.Params(0).SetInt64(FidParent);
  SQL.Params(1).SetInteger(FidFolder);
  SQL.Params(2).SetInteger(FidAccount);
  SQL.Params(3).SetDateTime(ToUTC(FCreated));
  SQL.Params(4).SetDateTime(FLastChanged);
  SQL.Params(5).SetString(FSubject);
  SQL.Params(6).SetDateTime(ToUTC(FSent));
  SQL.Params(7).SetDateTime(ToUTC(FReceived));
  SQL.Params(8).SetInteger(FStatus | (FHasProcessedInvite ? 1 << 8 : 0));
  SQL.Params(9).SetInteger(FUnread ? 1 : 0);
  SQL.Params(10).SetInteger(FSize);
  // Character set, Message-ID and thread id are 8-bit text, kept byte for byte.
  SQL.Params(11).SetBytes(StringToAnsi(FCharSet));
  SQL.Params(12).SetInteger(FFlagged ? 1 : 0);
  SQL.Params(13).SetString(FTags);
  SQL.Params(14).SetInteger(FPGPFlags);
  SQL.Params(15).SetInteger(FMDNSent ? 1 : 0);
  SQL.Params(16).SetBytes(StringToAnsi(FMessageID));
  SQL.Params(17).SetBytes(StringToAnsi(FThreadID));
  SQL.Params(18).SetInteger(FCategory ? FCategory->idCategory() : 0);
  int last = 19;
  // The parameter count tells the two forms of the statement apart. With 20 parameters the id is
  // number 19; with 23 the three blobs take 19 to 21 and the id moves to 22.
  if (SQL.ParamCount() > 20) {
    // Written straight from the members, without the lazy reading of Headers and Source: Store
    // must have called Source first, or empty blobs would replace the stored ones.
    SQL.Params(19).SetBlob(ZlibOrEmpty(LinesText(FHeaders.Lines(), 0)));
    const QList<QByteArray>& lines = FSource.Lines();
    SQL.Params(20).SetBlob(ZlibOrEmpty(LinesText(lines, BodyStart(lines))));
    // The stored plain text is the message's own, never a translation shown in its place.
    SQL.Params(21).SetBlob(ZlibOrEmpty(FBodyText.toUtf8()));
    last = 22;
  }
  SQL.Params(last).SetInt64(FidItem);
}

void TMessage::StoreAddressRows(TDB& DB) {
  // Rows given by a reader hold for this store only.
  const std::unique_ptr<std::vector<std::pair<QString, int>>> stored = std::move(FStoredAddresses);
  // Sorted, each address once with the type of its first occurrence.
  QMap<QString, int> emails;
  int type = 0;
  // The position in this list is the stored type, from 0 for From to 3 for Bcc. From counts with
  // its first address alone. An address in both To and Cc gets one row of type 1, since the first
  // occurrence wins; lower case makes different spellings equal.
  for (const char* header : {"From", "To", "Cc", "Bcc"}) {
    const TEmailAddressList list = Addresses(header);
    for (qsizetype i = 0; i < (type == 0 ? std::min<qsizetype>(list.size(), 1) : list.size()); ++i) {
      const QString address = list[i].Address.toLower();
      if (!address.isEmpty() && !emails.contains(address)) emails.insert(address, type);
    }
    ++type;
  }
  if (FIsStored) {
    // A message copied over one with the same addresses (a flag or a folder changed) keeps its
    // rows: deleting and inserting them again would only cost two writes per address.
    if (stored && SameRows(std::move(*stored), emails)) return;
    TSQLRef d = DB.PrepareWriteSQL(1, QStringLiteral("delete from MessageEmailView where idMessage=:P0"));
    d->Params(0).SetInt64(FidItem);
    d->ExecQuery();
  }
  if (emails.isEmpty()) return;
  // AddressBatch rows a statement (a round trip each over a network); the slots a message
  // leaves empty are null and inserted as no row.
  TSQLRef q = DB.PrepareWriteSQL(1, AddressInsertSQL());
  int slot = 0;
  for (auto it = emails.cbegin(); it != emails.cend(); ++it) {
    q->Params(slot * 3).SetInt64(FidItem);
    q->Params(slot * 3 + 1).SetString(it.key());
    q->Params(slot * 3 + 2).SetInteger(it.value());
    if (++slot == AddressBatch) {
      q->ExecQuery();
      slot = 0;
    }
  }
  if (slot == 0) return;
  // Clears the slots behind the last address, so that none goes out with a value from the batch
  // before.
  for (int p = slot * 3; p < AddressBatch * 3; ++p) q->Params(p).SetNull();
  q->ExecQuery();
}

// Builds the statement once for AddressBatch rows; with two rows it would use P0 to P5. In
// Firebird rdb$database has a single row, so each inner select gives one line, and the casts
// supply the types that a bare parameter in a select list lacks. The outer condition drops the
// unused slots.
const QString& TMessage::AddressInsertSQL() {
  static const QString sql = [] {
    QString rows;
    for (int k = 0; k < AddressBatch; ++k)
      rows += (k ? QStringLiteral(" union all select ") : QStringLiteral("select ")) +
              QStringLiteral("cast(:P%1 as bigint) i,cast(:P%2 as varchar(60)) e,cast(:P%3 as smallint) t from "
                             "rdb$database")
                  .arg(k * 3)
                  .arg(k * 3 + 1)
                  .arg(k * 3 + 2);
    return QStringLiteral("insert into MessageEmailView (idMessage,Email,EmailType) select i,e,t from (%1) where e is "
                          "not null")
        .arg(rows);
  }();
  return sql;
}

// Notes in IndexView that the parent lives in another folder: a message in folder 7 whose parent
// is in folder 3 gets a row with its own id and 3. With the same folder, no parent or a missing
// parent row nothing is written. Store calls it for new messages.
void TMessage::StoreThreadIndex(TDB& DB) {
  const int64_t parent = idParent();
  if (parent <= 0) return;
  // Read inside the store's transaction, so that a parent stored in the same run counts.
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("select idFolder from MessageView where idMessage=:P0"));
  q->Params(0).SetInt64(parent);
  q->ExecQuery();
  const int64_t folder = q->Eof() ? -1 : q->Field(0).AsInt64();
  q->Close();
  if (folder < 1 || folder == FidFolder) return;
  TSQLRef w = DB.PrepareWriteSQL(1, QStringLiteral("insert into IndexView(idItem,idParent) values(:P0,:P1)"));
  w->Params(0).SetInt64(FidItem);
  w->Params(1).SetInt64(folder);
  w->ExecQuery();
}

// Finds the row of a Message-ID in one account, leaving out the folders that MailAccountView names
// in DelFolder. A blank id gives 0 and an unknown one -1. Store relies on the difference: -1 in
// FidParent makes its next full run search again, while 0 ends the search.
int64_t TMessage::GetidMessage(TDB& DB, const QString& MessageIDStr, int32_t idAccount) {
  if (MessageIDStr.trimmed().isEmpty()) return 0;
  // The column holds the first 255 bytes of a longer id: the rows that share them are told
  // apart by the whole id of their header lines.
  QByteArray key = StringToAnsi(MessageIDStr);
  const bool cut = key.size() > kStoredIDBytes;
  static const QString sql =
      QStringLiteral("select idMessage from MessageView where idMessageStr=:P0 and idAccount=:P1 and not idFolder "
                     "in(select DelFolder from MailAccountView)");
  static const QString sqlCut =
      QStringLiteral("select idMessage,Headers from MessageView where idMessageStr=:P0 and idAccount=:P1 and not "
                     "idFolder in(select DelFolder from MailAccountView) order by idMessage");
  // Inside an open write transaction, so that a message stored in it and not committed yet (a
  // parent copied earlier in the same run) is found.
  const QString& text = cut ? sqlCut : sql;
  TSQLRef q = DB.InTransaction(1) ? DB.PrepareWriteSQL(1, text) : DB.PrepareReadSQL(text);
  // Select parameters do not pass through the item cipher, while the stored ids of a protected
  // database are enciphered: the id is enciphered here as an insert stores it, cut to the
  // column's length first.
  if (cut) key.truncate(kStoredIDBytes);
  if (!DB.Password().isEmpty()) DB.EncodeBuffer(key.data(), static_cast<int>(key.size()));
  q->Params(0).SetBytes(key);
  q->Params(1).SetInteger(idAccount);
  q->ExecQuery();
  int64_t id = -1;
  for (; !q->Eof() && id < 0; q->Next()) {
    if (cut) {
      TRawByteStringList headers;
      headers.SetText(InflatedBlob(q->Field(1).IsNull() ? QByteArray() : q->Field(1).AsBlob()));
      // For a 300-byte id the query matches the first 255 bytes, so a hit counts just when the id
      // in its header lines is the whole one; otherwise the next row is tried.
      if (HeaderMessageID(headers) != MessageIDStr) continue;
    }
    id = q->Field(0).AsInt64();
  }
  q->Close();
  return id;
}

// With StoreMsg the row is written with its blobs and addresses, after the source has been brought
// up to date. Without it the plain columns are updated, and neither the source nor the parent is
// worked on. A message without changes returns at once, unless its category was changed.
void TMessage::Store(bool InTransaction, bool StoreMsg, bool LoadAttachments) {
  if (!FModified && !(FCategory && FCategory->Modified())) return;
  bool sourceStripped = false;
  if (StoreMsg) {
    // SourceChanged hands this mark to the parser when the source is set below. The guard takes it
    // back on leaving the block, also after an exception.
    FStoring = true;
    struct TStoringGuard {
      bool& Flag;
      ~TStoringGuard() { Flag = false; }
    } guard{FStoring};
    // A body composed through the parsed form becomes the source.
    const bool composed = FMsg && FComposed;
    // The answer was taken before SetText, which runs SourceChanged and thereby drops FMsg and
    // FComposed. The size is set after it for the same reason: the parse has just replaced it.
    if (composed) {
      const QByteArray bytes = FMsg->SaveToBytes();
      FSource.SetText(bytes);
      FSize = static_cast<int32_t>(std::min<qsizetype>(bytes.size(), INT32_MAX));
    }
    // The source is read now, before the blobs are written from it.
    const TRawByteStringList& source = Source();
    TAttachmentList* attachments = AttachmentsIfAny();
    const bool hasAttachments = (attachments && attachments->Count() > 0) || FHasAttachments;
    // A read receipt keeps its whole source, so its parts never become rows as well.
    const bool readReceipt = IsReadReceipt();
    // Attachments are taken from the source just when none are known and the source is long
    // enough: with a HeaderBlockEnd of 10 it needs at least 13 lines.
    if (LoadAttachments && !hasAttachments && !readReceipt && source.Count() >= HeaderBlockEnd(source) + 3)
      LoadAttachmentsFromMessage();
    attachments = AttachmentsIfAny();
    if (attachments && attachments->Count() > 0 && !readReceipt) {
      StripAttachmentsFromSource();
      sourceStripped = true;
      // The size of a composed message is that of the whole message with its files.
      if (composed)
        if (std::optional<QByteArray> full = RebuildWithAttachments())
          FSize = static_cast<int32_t>(std::min<qsizetype>(full->size(), INT32_MAX));
    }
    // Worked out anew from the first line of the text. Neither marker contains the other, so a
    // signed message is not taken for an encrypted one.
    FPGPFlags = 0;
    if (FIsStored) FBodyText = PlainTextOfSource();
    const QString first = FirstLine(PlainText());
    if (first.contains(QLatin1String("BEGIN PGP MESSAGE"))) FPGPFlags |= PGPFlagBit(pfEncrypted);
    if (first.contains(QLatin1String("BEGIN PGP SIGNED MESSAGE"))) FPGPFlags |= PGPFlagBit(pfSigned);
  }
  // These three are called for their side effect: they fill FSubject, FMessageID and FThreadID,
  // which BindMainRow writes without going through the getters.
  Subject();
  MessageID();
  ThreadID();
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  // The parent is looked up in the transaction that stores the message (see GetidMessage).
  if (StoreMsg && FidParent == -1) {
    FidParent = GetidMessage(db, InReplyTo(), FidAccount);
    FLastChanged = Now();
  }
  if (FCategory && FCategory->Modified() && FLastChanged < FCategory->LastChanged()) FLastChanged = FCategory->LastChanged();
  bool isNew = false;
  if (StoreMsg) {
    isNew = !IsStored();
    TSQLRef q = db.PrepareWriteSQL(
        1, isNew ? QStringLiteral("insert into MessageView (idParent,idFolder,idAccount,Created,LastChanged,Subject,"
                                  "Sent,Received,Status,Unread,MsgSize,CharSet,Flagged,Tags,PGPFlags,MDNSent,"
                                  "idMessageStr,idThread,Category,Headers,Body,BodyText,idMessage) values(:P0,:P1,"
                                  ":P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,"
                                  ":P19,:P20,:P21,:P22)")
                 : QStringLiteral("update MessageView set idParent=:P0,idFolder=:P1,idAccount=:P2,Created=:P3,"
                                  "LastChanged=:P4,Subject=:P5,Sent=:P6,Received=:P7,Status=:P8,Unread=:P9,"
                                  "MsgSize=:P10,CharSet=:P11,Flagged=:P12,Tags=:P13,PGPFlags=:P14,MDNSent=:P15,"
                                  "idMessageStr=:P16,idThread=:P17,Category=:P18,Headers=:P19,Body=:P20,"
                                  "BodyText=:P21 where idMessage=:P22"));
    BindMainRow(*q, isNew);
    q->ExecQuery();
    FModified = false;
    // Runs before FIsStored is set: for a new message it thus skips the delete of old address
    // rows.
    StoreAddressRows(db);
    if (isNew) StoreThreadIndex(db);
    FIsStored = true;
  } else {
    TSQLRef q = db.PrepareWriteSQL(
        1, QStringLiteral("update MessageView set idParent=:P0,idFolder=:P1,idAccount=:P2,Created=:P3,LastChanged=:P4,"
                          "Subject=:P5,Sent=:P6,Received=:P7,Status=:P8,Unread=:P9,MsgSize=:P10,CharSet=:P11,"
                          "Flagged=:P12,Tags=:P13,PGPFlags=:P14,MDNSent=:P15,idMessageStr=:P16,idThread=:P17,"
                          "Category=:P18 where idMessage=:P19"));
    BindMainRow(*q, false);
    q->ExecQuery();
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(
          1, QStringLiteral("insert into MessageView (idParent,idFolder,idAccount,Created,LastChanged,Subject,Sent,"
                            "Received,Status,Unread,MsgSize,CharSet,Flagged,Tags,PGPFlags,MDNSent,idMessageStr,"
                            "idThread,Category,idMessage) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,"
                            ":P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19)"));
      BindMainRow(*q, true);
      q->ExecQuery();
    }
    FModified = false;
    FIsStored = true;
  }
  // Files taken from the source become rows only together with the source that lost them.
  if (TAttachmentList* a = AttachmentsIfAny(); a && (!FAttachmentsFromSource || sourceStripped)) a->Store(true, false);
  if (!InTransaction) db.CommitTransaction(1);
  if (sourceStripped) FAttachmentsFromSource = false;
  if (FCategory) FCategory->SetModified(false);
  // Told after the commit when the transaction is its own, so that a handler finds the row; within
  // a caller's transaction the row is not committed yet. An insert made without StoreMsg does not
  // raise the event.
  if (isNew)
    if (TMessageList* l = MessageList(); l && l->OnNewMessage) l->OnNewMessage(this);
}

// --- copy ---------------------------------------------------------------------------------------

void TMessage::Assign(TQIROItem& Item, bool FullCopy) {
  if (auto* m = dynamic_cast<TMessage*>(&Item)) {
    FidFolder = m->FidFolder;
    FidAccount = m->FidAccount;
    // Comes before the values below, because it runs SourceChanged, which clears the cached ids
    // and sets dates and size from the text; the other message's values are then put over them.
    // Source may read the blobs of m on the way.
    SetSourceText(m->Source().Text());
    // As values: the flag text would read a tag spelled like a flag (\Flagged) as that flag,
    // and knows no forwarded status. The tags come with the base item's copy.
    SetStatus(m->FStatus);
    SetFlagged(m->FFlagged);
    SetCharSet(m->FCharSet);
    SetUnread(m->FUnread);
    FSent = m->FSent;
    FPGPFlags = m->FPGPFlags;
    FMDNSent = m->FMDNSent;
    FMessageID = m->FMessageID;
    FMessageIDChecked = false;
    // Copied together with its mark for a missing header, so the copy need not look it up again.
    if (m->FCache || FCache) Cache().InReplyTo = m->FCache ? m->FCache->InReplyTo : QString();
    FThreadID = m->FThreadID;
    FSize = m->FSize;
    Category().Assign(&m->Category(), true);
  }
  TQIROItem::Assign(Item, FullCopy);
}

// --- printing -----------------------------------------------------------------------------------

QString TMessage::GetFullText() const {
  static const QString crlf = QStringLiteral("\r\n");
  QString s = GetLangStr(6001) + QStringLiteral(": ") + FromFull() + crlf;
  s += GetLangStr(6002) + QStringLiteral(": ") + RecipientFull() + crlf;
  if (const QString cc = CC(); !cc.isEmpty()) s += GetLangStr(6006) + QStringLiteral(": ") + cc + crlf;
  if (FSent.IsZero())
    s += GetLangStr(185) + u' ' + ShortDate(FCreated) + crlf;
  else if (FSent <= Now())
    s += GetLangStr(6004) + QStringLiteral(": ") + ShortDate(FSent) + crlf;
  else  // a message scheduled for later: the date it will go out
    s += GetLangStr(6240) + u' ' + ShortDate(FSent) + crlf;
  s += GetLangStr(1902) + QStringLiteral(": ") + Subject() + crlf + crlf;
  return s + BodyText();
}

// --- byte stream --------------------------------------------------------------------------------

void TMessage::StoreToStream(QIODevice& Stream) {
  // The order and widths of the writes are the format. LoadFromStream reads them in the same
  // order, so a new field has to be added at the same place in both.
  TQIROItem::StoreToStream(Stream);
  WriteInt32(Stream, FidFolder);
  WriteInt32(Stream, FidAccount);
  StoreStrToStream(Stream, AnsiToString(Source().Text()));
  StoreStrToStream(Stream, AnsiToString(Headers().Text()));
  // Just what is already cached is written. An empty text makes the reader's getter work the value
  // out from the headers.
  StoreStrToStream(Stream, FCache ? FCache->From : QString());
  StoreStrToStream(Stream, FCache ? FCache->Recipient : QString());
  StreamWriteBuffer(Stream, &FSent.Value, 8);
  StreamWriteBuffer(Stream, &FReceived.Value, 8);
  WriteUInt8(Stream, FStatus);
  WriteUInt8(Stream, FUnread ? 1 : 0);
  WriteInt32(Stream, FSize);
  StoreStrToStream(Stream, FCharSet);
  StoreStrToStream(Stream, FBodyText);
  WriteUInt8(Stream, FFlagged ? 1 : 0);
  StoreStrToStream(Stream, FTags);
  WriteUInt8(Stream, FMDNSent ? 1 : 0);
  StoreStrToStream(Stream, FMessageID);
  StoreStrToStream(Stream, FThreadID);
  StoreStrToStream(Stream, FCache ? FCache->InReplyTo : QString());
  // One reference per line. An empty text means none or not worked out yet, and the reader then
  // derives them from the headers when asked.
  QString refs;
  if (FReferences)
    for (const QString& r : *FReferences) refs += r + QStringLiteral("\r\n");
  StoreStrToStream(Stream, refs);
  Category().StoreToStream(Stream);
  WriteInt32(Stream, FFollowUp);
}

void TMessage::LoadFromStream(QIODevice& Stream) {
  TQIROItem::LoadFromStream(Stream);
  // The copy gets a new id in place of the one the base part may have read, so it does not stand
  // for the original row.
  SetidItem(CreateID(itMessage));
  FidFolder = ReadInt32(Stream);
  FidAccount = ReadInt32(Stream);
  // Comes before the other values, since SourceChanged resets caches and dates; what follows in
  // the stream overrides what the parser found.
  SetSourceText(StringToAnsi(LoadStrFromStream(Stream)));
  const QByteArray headers = StringToAnsi(LoadStrFromStream(Stream));
  // An empty header text keeps the lines the parser took from the source.
  if (!headers.isEmpty()) FHeaders.SetText(headers);
  Cache().From = LoadStrFromStream(Stream);
  Cache().Recipient = LoadStrFromStream(Stream);
  StreamReadBuffer(Stream, &FSent.Value, 8);
  StreamReadBuffer(Stream, &FReceived.Value, 8);
  FStatus = static_cast<TMessageStatus>(ReadUInt8(Stream));
  FUnread = ReadUInt8(Stream) != 0;
  FSize = ReadInt32(Stream);
  FCharSet = LoadStrFromStream(Stream);
  FBodyText = LoadStrFromStream(Stream);
  FFlagged = ReadUInt8(Stream) != 0;
  FTags = LoadStrFromStream(Stream);
  FMDNSent = ReadUInt8(Stream) != 0;
  FMessageID = LoadStrFromStream(Stream);
  FThreadID = LoadStrFromStream(Stream);
  Cache().InReplyTo = LoadStrFromStream(Stream);
  const QString refs = LoadStrFromStream(Stream);
  if (refs.isEmpty())
    FReferences.reset();
  else
    FReferences = std::make_unique<QStringList>(refs.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
  Category().LoadFromStream(Stream);
  FFollowUp = ReadInt32(Stream);
  FFolderPath.clear();
}
