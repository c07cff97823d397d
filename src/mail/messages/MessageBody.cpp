// The body of a message: the plain text, the HTML body and the body's character set, read from
// the parsed form of the source (TMimeMessage); bodies composed into that form; and the moves of
// attachment parts between the source and the attachment rows: taking them out, stripping the
// stored source, putting them back into the parsed message and rebuilding the whole message.
#include <QList>
#include <algorithm>
#include <cctype>

#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "mail/CharSets.h"
#include "mail/MimeMessage.h"
#include "mail/messages/Message.h"
#include "model/core/Attachments.h"
#include "platform/text/CodePage.h"

const TMimeMessage& TMessage::ParsedForReading(TMimeMessage& Scratch) const {
  if (FMsg) return *FMsg;
  // Through the lazy getter: a loaded message has its source only in its blobs.
  Scratch.Load(const_cast<TMessage*>(this)->Source().Lines());
  return Scratch;
}

namespace {

// The set a text part without a charset of its own borrows from the message: never one of two
// or four bytes a unit, which would read its ASCII bytes in pairs (RFC 2045 makes such a part
// US-ASCII; here it is read as its own bytes, in the ANSI code page).
QString LentCharSet(const QString& CharSet) { return IsWideCharsetName(CharSet.toLatin1()) ? QString() : CharSet; }

}  // namespace

QString TMessage::BodyCharSet() const {
  if (!FCharSet.isEmpty()) return FCharSet;
  TMimeMessage scratch;
  const TMimeMessage& msg = ParsedForReading(scratch);
  const int body = msg.FindBodyPart(-1);
  if (body >= 0 && !msg.Parts[body].CharSet.isEmpty()) return msg.Parts[body].CharSet;
  if (const QString header = HeaderCharSet(); !header.isEmpty()) return header;
  // Another part's set is a guess for a body without its own: an 8-bit one, never UTF-16/32.
  for (const TMimePart& p : msg.Parts)
    if (!p.CharSet.isEmpty() && !IsWideCharsetName(p.CharSet.toLatin1())) return p.CharSet;
  return QString();
}

bool TMessage::IsReadReceipt() const {
  QString type = HeaderValue(QStringLiteral("Content-Type")).toLower();
  type.replace(QLatin1String("; "), QLatin1String(";"));
  return type.startsWith(QLatin1String("multipart/report;report-type=disposition-notification"));
}

QString TMessage::BodyPartText(const TMimeMessage& Msg, int Body) const {
  if (Body < 0) {
    // Without a text part there is no body text: a multipart message read as parts has none,
    // and a single part that is a file of no text (a PDF, a picture) has no text to show. A
    // message only labelled multipart, whose boundary is missing or matches no line, is one
    // body of text, as is a text file sent as the whole message.
    if (Msg.IsMultipart() || (MimeBodyIsFile(Msg.HeaderLines) && !Msg.MediaType().startsWith(QLatin1String("text"))))
      return QString();
    return CharSetDecode(BodyCharSet(), Msg.DecodedBody());
  }
  const TMimePart& p = Msg.Parts[Body];
  const QString charset = !FCharSet.isEmpty() ? FCharSet : !p.CharSet.isEmpty() ? p.CharSet : LentCharSet(BodyCharSet());
  return CharSetDecode(charset, p.DecodedBody());
}

QString TMessage::HTMLOfBody(const TMimeMessage& Msg) const {
  const int body = Msg.FindBodyPart(-1);
  const QString type = body < 0 ? Msg.ContentType() : Msg.Parts[body].ContentType;
  if (!type.toLower().contains(QLatin1String("html"))) return QString();
  return FontFaceNamesRestore(BodyPartText(Msg, body).trimmed());
}

QString TMessage::BodyHTML() const {
  if (std::optional<QString> shown = ShownTranslation()) return *shown;
  TMimeMessage scratch;
  return HTMLOfBody(ParsedForReading(scratch));
}

QString TMessage::PlainTextOfSource() const {
  TMimeMessage scratch;
  const TMimeMessage& msg = ParsedForReading(scratch);
  if (const QString html = HTMLOfBody(msg); !html.isEmpty()) return HTMLToText(html).trimmed();
  return BodyPartText(msg, msg.FindBodyPart(-1)).trimmed();
}

QString TMessage::PlainText() const {
  if (FBodyText.isEmpty()) FBodyText = QString::fromUtf8(ReadBlob("BodyText"));
  if (FBodyText.isEmpty() && FullLoaded() && !const_cast<TMessage*>(this)->Source().IsEmpty())
    FBodyText = PlainTextOfSource();
  return FBodyText;
}

QString TMessage::BodyText() const {
  if (std::optional<QString> shown = ShownTranslation()) return *shown;
  return PlainText();
}

bool TMessage::FullLoaded() const {
  const TAttachmentList* a = AttachmentsIfAny();
  return FSource.Count() > FHeaders.Count() + 1 || FBodyLength > 10 || FHasAttachments || (a && a->Count() > 0);
}

namespace {

bool IsCalendarType(const QString& Type) {
  return Type.startsWith(QLatin1String("text/calendar")) || Type.startsWith(QLatin1String("text/x-vcalendar")) ||
         Type.startsWith(QLatin1String("application/ics"));
}

// The extension of a file name with its dot, or empty.
QString FileExt(const QString& Name) {
  const qsizetype dot = Name.lastIndexOf(u'.');
  if (dot < 0 || Name.indexOf(u'/', dot) >= 0 || Name.indexOf(u'\\', dot) >= 0) return QString();
  return Name.mid(dot);
}

// Bytes with every line break made CR LF and the last line ended too.
QByteArray CRLFLines(const QByteArray& Text) {
  QByteArray out;
  out.reserve(Text.size() + Text.size() / 32 + 2);
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      out.append("\r\n", 2);
    } else {
      out.append(c);
    }
  }
  if (!out.isEmpty() && !out.endsWith("\r\n")) out.append("\r\n", 2);
  return out;
}

// A text saved as a UTF-8 file with byte-order mark and CR LF line ends.
QByteArray UTF8TextFile(const QString& Text) { return QByteArray("\xEF\xBB\xBF") + CRLFLines(Text.toUtf8()); }

QString RandomHexName() { return QString::number(static_cast<quint32>(GetRandInt()), 16).toUpper().rightJustified(8, u'0'); }

// The content type of an attachment put back into a message.
QString AttachmentContentType(const QString& FileName, const QByteArray& Data) {
  if (FileName.compare(QLatin1String("invite.ics"), Qt::CaseInsensitive) != 0) return GetMIMEType(FileExt(FileName));
  const QByteArray text = CRLFLines(Data).toLower();
  if (text.contains("\r\nmethod:request\r\n")) return QStringLiteral("text/calendar; method=REQUEST");
  if (text.contains("\r\nmethod:reply\r\n")) return QStringLiteral("text/calendar; method=REPLY");
  if (text.contains("\r\nmethod:cancel\r\n")) return QStringLiteral("text/calendar; method=CANCEL");
  return QStringLiteral("text/calendar");
}

}  // namespace

TMimeMessage& TMessage::Msg() {
  if (!FMsg) {
    FMsg = std::make_unique<TMimeMessage>();
    FMsg->Load(Source().Lines());
  }
  return *FMsg;
}

void TMessage::LoadAttachmentsFromMessage() {
  TMimeMessage msg;
  msg.Load(Source().Lines());
  bool added = false;
  auto add = [this, &added](const QString& Name, const QByteArray& Data, const QString& CID) {
    TAttachment* a = Attachments().AddNew();
    a->SetFileName(Name);
    a->CID = CID;
    a->LoadDataFromStream(Data);
    added = true;
  };
  struct TMarkTaken {
    bool& Added;
    bool& Taken;
    ~TMarkTaken() {
      if (Added) Taken = true;
    }
  } mark{added, FAttachmentsFromSource};
  const QString messageCharSet = !msg.CharSet().isEmpty() ? msg.CharSet() : BodyCharSet();
  if (IsCalendarType(msg.MediaType())) {
    if (!msg.BodyLines.isEmpty())
      add(QStringLiteral("invite.ics"), UTF8TextFile(CharSetDecode(messageCharSet, msg.DecodedBody())), QString());
    return;
  }
  const int body = msg.FindBodyPart(-1);
  const bool hasHTML = body >= 0 && msg.Parts[body].ContentType.toLower().contains(QLatin1String("html"));
  const QString html = hasHTML ? HTMLOfBody(msg) : QString();
  auto textOf = [&](const TMimePart& P) {
    return UTF8TextFile(CharSetDecode(!P.CharSet.isEmpty() ? P.CharSet : LentCharSet(messageCharSet), P.DecodedBody()));
  };
  // Exactly the parts that the stored source loses become files (see MimeIsFilePart), so that a
  // file is never kept both in the source and as a row, and nothing the source loses is lost.
  int n = 0;
  QList<int> calendars;  // calendar texts without a file name, named after the other files
  for (int i = static_cast<int>(msg.Parts.size()) - 1; i >= 0; --i) {
    const TMimePart& p = msg.Parts[i];
    if (!p.IsFile()) continue;
    const int c = n + 1;
    const QString type = p.MediaType();
    if (!p.IsAttachment && p.FileName.isEmpty()) {
      if (type == QLatin1String("text/rfc822-headers")) {
        add(QStringLiteral("attachment") + QString::number(c), CRLFLines(p.DecodedBody()), QString());
        n = c;
        continue;
      }
      if (IsCalendarType(type)) {
        calendars.append(i);
        continue;
      }
    }
    QString name;
    if (!p.FileName.trimmed().isEmpty()) {
      name = p.FileName;
    } else if (!p.Name.isEmpty()) {
      name = p.Name;
    } else {
      name = QStringLiteral("attachment") + QString::number(c);
      n = c;
    }
    const bool isInline = hasHTML && !p.ContentID.isEmpty() &&
                          (type.startsWith(QLatin1String("image/")) || !GetMIMEType(FileExt(p.FileName)).isEmpty() ||
                           type == QLatin1String("application/octet-stream"));
    QString cid;
    if (isInline && type.startsWith(QLatin1String("image/"))) {
      const QString id = RemoveBrackets(p.ContentID);
      if (html.contains(id)) cid = QStringLiteral("cid:") + id;
      if (p.FileName.isEmpty()) name = RandomHexName() + u'.' + type.mid(6);
    }
    if (!isInline && p.FileName.isEmpty() && type == QLatin1String("message/rfc822")) name = RandomHexName() + QStringLiteral(".eml");
    QByteArray data;
    if (p.IsAttachment) {
      data = p.DecodedBody();
      if (FileExt(name).isEmpty() && data.size() > 5 && data.left(5).toUpper() == "%PDF-") name += QStringLiteral(".pdf");
    } else {
      data = textOf(p);
    }
    add(name, data, cid);
  }
  for (const int i : calendars) add(QStringLiteral("invite.ics"), textOf(msg.Parts[i]), QString());
}

void TMessage::LoadAttachmentsToMessage() {
  if (IsReadReceipt()) return;
  TMimeMessage& msg = Msg();
  for (int i = static_cast<int>(msg.Parts.size()) - 1; i >= 0; --i)
    if (msg.Parts[i].IsAttachment) msg.RemovePart(i);
  TAttachmentList* list = AttachmentsIfAny();
  if (!list || list->Count() == 0) return;
  bool real = false;
  for (int i = 0; i < list->Count(); ++i) real = real || list->Get(i)->CID.isEmpty();
  if (real) {
    const QString top = msg.MediaType();
    if (top == QLatin1String("multipart/alternative")) {
      msg.Parts.insert(0, TMimeMessage::MakeMultipart(QStringLiteral("multipart/alternative")));
      for (int i = 1; i < msg.Parts.size(); ++i) ++msg.Parts[i].ParentPart;
    } else if (top.startsWith(QLatin1String("text/")) && msg.Parts.isEmpty() && !msg.BodyLines.isEmpty()) {
      msg.MoveBodyToPart();
    }
    msg.SetContentType(QStringLiteral("multipart/mixed"));
  }
  int related = -1;
  for (int i = 0; i < msg.Parts.size() && related < 0; ++i)
    if (msg.Parts[i].ContentType.toLower().contains(QLatin1String("multipart/related"))) related = i;
  int insertAt = static_cast<int>(msg.Parts.size());
  if (related >= 0) {
    for (int i = static_cast<int>(msg.Parts.size()) - 1; i >= 0; --i)
      if (msg.Parts[i].ParentPart >= related) {
        insertAt = i + 1;
        break;
      }
  }
  for (int i = 0; i < list->Count(); ++i) {
    TAttachment* a = list->Get(i);
    const QByteArray& data = a->DataStream();
    const QString type = AttachmentContentType(a->FileName(), data);
    if (a->CID.isEmpty()) {
      msg.Parts.append(TMimeMessage::MakeAttachment(a->FileName(), type, data, QString()));
      continue;
    }
    TMimePart part =
        TMimeMessage::MakeAttachment(a->FileName(), type, data, u'<' + a->CID.mid(4).left(100) + u'>');
    part.ParentPart = related;
    msg.InsertPart(insertAt, part);
  }
  // Inline pictures of a single-part HTML message need a multipart around them to be kept.
  if (!msg.IsMultipart()) {
    if (!msg.BodyLines.isEmpty()) msg.MoveBodyToPart();
    msg.SetContentType(QStringLiteral("multipart/related"));
  }
}

void TMessage::StripAttachmentsFromSource() {
  const QList<QByteArray>& L = Source().Lines();
  TMimeMessage msg;
  msg.Load(L);
  QList<QByteArray> out;
  out.reserve(L.size());
  if (msg.IsMultipart()) {
    // The lines of every file part go, from its delimiter line up to the next delimiter; the
    // parse that found them is the one LoadAttachmentsFromMessage took the files from.
    int next = 0;
    for (const TMimePart& p : msg.Parts) {
      if (!p.IsFile() || p.FirstLine < next) continue;
      out.append(L.mid(next, p.FirstLine - next));
      next = p.EndLine;
    }
    out.append(L.mid(next));
  } else if (!MimeBodyIsFile(msg.HeaderLines) && !IsCalendarType(msg.MediaType())) {
    return;  // a single text body stays
  } else {
    // A single-part message whose body became a file keeps its headers only.
    const bool dropDisposition =
        AnsiToString(GetHeaderValue("Content-Disposition", FSource, 0)).toLower().contains(QLatin1String("attachment"));
    for (int i = 0; i < L.size() && !L[i].isEmpty(); ++i) {
      if (dropDisposition && L[i].size() > 20 && qstrnicmp(L[i].constData(), "Content-Disposition:", 20) == 0) {
        if (i + 1 < L.size() && !L[i + 1].isEmpty() && (L[i + 1][0] == ' ' || L[i + 1][0] == '\t')) ++i;
        continue;
      }
      out.append(L[i]);
    }
  }
  QByteArray text;
  qsizetype size = 0;
  for (const QByteArray& l : out) size += l.size() + 2;
  text.reserve(size);
  for (const QByteArray& l : out) text.append(l).append("\r\n", 2);
  FSource.SetText(text);
}

std::optional<QByteArray> TMessage::RebuildWithAttachments() {
  if (IsReadReceipt()) return std::nullopt;
  bool loadedHere = false;
  if ((!AttachmentsIfAny() || AttachmentsIfAny()->Count() == 0) && FIsStored) {
    Attachments().Load(false);
    loadedHere = true;
  }
  TAttachmentList* list = AttachmentsIfAny();
  if (!list || list->Count() == 0) return std::nullopt;
  LoadAttachmentsToMessage();
  if (loadedHere) list->Clear();
  QByteArray full = FMsg->SaveToBytes();
  // A composed body lives only in the parsed form until it is stored: it is kept.
  if (!FComposed) FMsg.reset();
  return full;
}

QByteArray TMessage::SourceFull() {
  if (std::optional<QByteArray> full = RebuildWithAttachments()) return *full;
  return Source().Text();
}

void TMessage::UpdateSize() {
  const std::optional<QByteArray> full = RebuildWithAttachments();
  const qsizetype size = full ? full->size() : Source().Size();
  SetSize(static_cast<int32_t>(std::min<qsizetype>(size, INT32_MAX)));
}

// --- composing ----------------------------------------------------------------------------------

namespace {

enum class TFaceMode { Restore, Protect, ProtectRestore };

QString WalkFaceNames(const QString& Text, TFaceMode Mode) {
  QString out;
  out.reserve(Text.size());
  QChar quote;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c == u'"' || c == u'\'') {
      if (!quote.isNull() && c == quote) quote = QChar();
      else if (i >= 5 && QStringView(Text).mid(i - 5, 5).compare(u"face=", Qt::CaseInsensitive) == 0) quote = c;
      out.append(c);
      continue;
    }
    if (quote.isNull()) {
      out.append(c);
      continue;
    }
    if (c == u'\r' || c == u'\n') continue;
    switch (Mode) {
      case TFaceMode::Restore:
        out.append(c);
        break;
      case TFaceMode::Protect:
        if (c == u' ') out.append(QChar(1));
        else if (c != QChar(1)) out.append(c);
        break;
      case TFaceMode::ProtectRestore:
        if (c == QChar(1)) out.append(u' ');
        else if (c != u' ') out.append(c);
        break;
    }
  }
  return out;
}

// Text in a character set for a composed part: its bytes and the transfer encoding that carries
// them (8-bit when the set holds the text, else quoted-printable).
QByteArray EncodedText(const QString& CharSet, const QString& Text) {
  QByteArray bytes;
  bool usedDefault = false;
  CharSetEncode(CharSet, Text, '?', bytes, usedDefault);
  return bytes;
}

}  // namespace

QString FontFaceNamesProtect(const QString& Text, bool Restore) {
  return WalkFaceNames(Text, Restore ? TFaceMode::ProtectRestore : TFaceMode::Protect);
}

QString FontFaceNamesRestore(const QString& Text) { return WalkFaceNames(Text, TFaceMode::Restore); }

QString FormatLinesMaxLength(const QString& Text, bool KeepSpace, int MaxLength) {
  const QString text = FontFaceNamesProtect(Text, false);
  QString out;
  out.reserve(text.size() + text.size() / 32);
  qsizetype start = 0;
  while (start <= text.size()) {
    qsizetype end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    QStringView line = QStringView(text).mid(start, end - start);
    if (!out.isEmpty()) out.append(QLatin1String("\r\n"));
    while (line.size() > MaxLength) {
      qsizetype brk = -1;
      for (qsizetype p = std::min<qsizetype>(78, line.size() - 1); p >= 1 && brk < 0; --p)
        if (line[p] == u' ') brk = p;
      if (brk < 0) brk = line.indexOf(u' ', 79);
      if (brk < 0) break;  // no blank to break at: the whole line
      out.append(line.left(brk));
      line = KeepSpace ? line.mid(brk) : line.mid(brk + 1);
      if (!line.isEmpty()) out.append(QLatin1String("\r\n"));
    }
    out.append(line);
    if (end >= text.size()) break;
    start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
  }
  return FontFaceNamesProtect(out, true);
}

void TMessage::SetBodyHTML(const QString& Value) {
  TMimeMessage& msg = Msg();
  msg.ClearBody();
  msg.SetContentType(QStringLiteral("multipart/alternative"));
  const QString charset = CharSet().isEmpty() ? QStringLiteral("UTF-8") : CharSet();
  const QByteArray encoding =
      CharSetDecode(charset, EncodedText(charset, Value)) == Value ? QByteArray("8bit") : QByteArray("quoted-printable");
  msg.Parts.append(TMimeMessage::MakeText(QStringLiteral("text/plain"), charset, encoding,
                                          EncodedText(charset, FormatLinesMaxLength(HTMLToText(Value), false, 78))));
  msg.Parts.append(TMimeMessage::MakeText(QStringLiteral("text/html"), charset, encoding,
                                          EncodedText(charset, FormatLinesMaxLength(Value, true, 78))));
  FComposed = true;
  FModified = true;
}

void TMessage::SetBodyText(const QString& Value) {
  TMimeMessage& msg = Msg();
  const QString charset = CharSet().isEmpty() ? QStringLiteral("UTF-8") : CharSet();
  const QString text = FormatLinesMaxLength(Value, false, 78);
  const QByteArray bytes = EncodedText(charset, text);
  const QByteArray encoding = CharSetDecode(charset, bytes) == text ? QByteArray("8bit") : QByteArray("quoted-printable");
  msg.SetBody(QStringLiteral("text/plain; charset=\"") + charset + u'"', encoding, bytes);
  FComposed = true;
  FModified = true;
}

TAttachmentList& TMessage::AttachmentsOfMessage(bool WithData) {
  TAttachmentList& list = Attachments();
  if (list.Count() == 0 && FIsStored) list.Load(WithData);
  // A read receipt keeps its parts in its source; they are no files.
  if (list.Count() == 0 && !IsReadReceipt()) LoadAttachmentsFromMessage();
  return list;
}
