// The body of a message as far as storing and listing need it: the plain text, the HTML body
// and the body's character set, read from the source by a small walk over its MIME structure.
// Attachment parts stay in the source here: moving them into attachment rows, stripping them
// from the stored source and rebuilding the full message belong to the MIME layer.
#include <QList>
#include <cctype>

#include "foundation/QIROUtils.h"
#include "mail/CharSets.h"
#include "mail/messages/Message.h"
#include "model/core/Attachments.h"
#include "platform/text/CodePage.h"

namespace {

struct TBodyPart {
  QString ContentType;  // lower-cased, parameters included
  QString CharSet;
  QString Encoding;     // lower-cased Content-Transfer-Encoding
  bool Attachment = false;
  int First = 0, End = 0;  // body lines [First, End) of the source
};

struct TBodyParts {
  QString TopType;
  bool TopIsLeaf = true;
  QList<TBodyPart> Parts;  // leaves in source order
};

int HeaderEnd(const QList<QByteArray>& L, int From, int End) {
  while (From < End && !L[From].isEmpty()) ++From;
  return From;
}

void Walk(const TRawByteStringList& Source, int Start, int End, TBodyParts& Out, int Depth) {
  const QList<QByteArray>& L = Source.Lines();
  const QString rawType = AnsiToString(GetHeaderValue("Content-Type", Source, Start));
  const QString type = rawType.toLower();
  const int bodyFrom = std::min(HeaderEnd(L, Start, End) + 1, End);
  if (Depth == 0) Out.TopType = type;
  const QByteArray boundary = GetSubValue(rawType, QStringLiteral("boundary")).toLatin1();
  if (type.startsWith(QLatin1String("multipart")) && !boundary.isEmpty() && Depth < 20) {
    if (Depth == 0) Out.TopIsLeaf = false;
    const QByteArray open = "--" + boundary, close = open + "--";
    int partStart = -1;
    for (int i = bodyFrom; i < End; ++i) {
      const bool isClose = L[i] == close;
      if (L[i] == open || isClose) {
        if (partStart >= 0) Walk(Source, partStart, i, Out, Depth + 1);
        partStart = isClose ? -1 : i + 1;
        if (isClose) break;
      }
    }
    if (partStart >= 0) Walk(Source, partStart, End, Out, Depth + 1);
    return;
  }
  TBodyPart part;
  part.ContentType = type.isEmpty() ? QStringLiteral("text/plain") : type;
  part.CharSet = GetSubValue(rawType, QStringLiteral("charset"));
  part.Encoding = AnsiToString(GetHeaderValue("Content-Transfer-Encoding", Source, Start)).trimmed().toLower();
  part.Attachment =
      AnsiToString(GetHeaderValue("Content-Disposition", Source, Start)).toLower().contains(QLatin1String("attachment"));
  part.First = bodyFrom;
  part.End = End;
  Out.Parts.append(part);
}

TBodyParts PartsOf(const TRawByteStringList& Source) {
  TBodyParts parts;
  if (!Source.IsEmpty()) Walk(Source, 0, Source.Count(), parts, 0);
  return parts;
}

// The part shown as body: a text message itself, else the first HTML part, else the first
// plain-text part; -1 for none.
int BodyPartIndex(const TBodyParts& P) {
  if (P.TopIsLeaf) return P.Parts.isEmpty() ? -1 : 0;
  for (const char* wanted : {"text/html", "text/plain"})
    for (int i = 0; i < P.Parts.size(); ++i)
      if (!P.Parts[i].Attachment && P.Parts[i].ContentType.startsWith(QLatin1String(wanted))) return i;
  return -1;
}

QByteArray DecodeQuotedPrintable(const QByteArray& In) {
  QByteArray out;
  out.reserve(In.size());
  for (qsizetype i = 0; i < In.size(); ++i) {
    const char c = In[i];
    if (c != '=') {
      out.append(c);
      continue;
    }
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

QByteArray PartBytes(const TRawByteStringList& Source, const TBodyPart& Part) {
  const QList<QByteArray>& L = Source.Lines();
  QByteArray raw;
  for (int i = Part.First; i < Part.End; ++i) {
    if (i > Part.First) raw.append("\r\n", 2);
    raw.append(L[i]);
  }
  if (Part.Encoding == QLatin1String("base64")) return QByteArray::fromBase64(raw);
  if (Part.Encoding == QLatin1String("quoted-printable")) return DecodeQuotedPrintable(raw);
  return raw;
}

}  // namespace

QString TMessage::BodyCharSet() const {
  if (!FCharSet.isEmpty()) return FCharSet;
  const TBodyParts parts = PartsOf(FSource);
  const int body = BodyPartIndex(parts);
  if (body >= 0 && !parts.Parts[body].CharSet.isEmpty()) return parts.Parts[body].CharSet;
  if (const QString header = HeaderCharSet(); !header.isEmpty()) return header;
  for (const TBodyPart& p : parts.Parts)
    if (!p.CharSet.isEmpty()) return p.CharSet;
  return QString();
}

bool TMessage::IsReadReceipt() const {
  QString type = HeaderValue(QStringLiteral("Content-Type")).toLower();
  type.replace(QLatin1String("; "), QLatin1String(";"));
  return type.startsWith(QLatin1String("multipart/report;report-type=disposition-notification"));
}

QString TMessage::BodyHTML() const {
  if (std::optional<QString> shown = ShownTranslation()) return *shown;
  const TBodyParts parts = PartsOf(FSource);
  const int body = BodyPartIndex(parts);
  if (body < 0 || !parts.Parts[body].ContentType.contains(QLatin1String("html"))) return QString();
  const TBodyPart& p = parts.Parts[body];
  const QString charset = !FCharSet.isEmpty() ? FCharSet : !p.CharSet.isEmpty() ? p.CharSet : BodyCharSet();
  return CharSetDecode(charset, PartBytes(FSource, p)).trimmed();
}

QString TMessage::PlainTextOfSource() const {
  const TBodyParts parts = PartsOf(FSource);
  const int body = BodyPartIndex(parts);
  if (body < 0) return QString();
  const TBodyPart& p = parts.Parts[body];
  const QString charset = !FCharSet.isEmpty() ? FCharSet : !p.CharSet.isEmpty() ? p.CharSet : BodyCharSet();
  const QString text = CharSetDecode(charset, PartBytes(FSource, p));
  if (p.ContentType.contains(QLatin1String("html"))) return HTMLToText(text).trimmed();
  return text.trimmed();
}

QString TMessage::PlainText() const {
  if (FBodyText.isEmpty()) FBodyText = QString::fromUtf8(ReadBlob("BodyText"));
  if (FBodyText.isEmpty() && FullLoaded() && !FSource.IsEmpty()) FBodyText = PlainTextOfSource();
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

void TMessage::LoadAttachmentsFromMessage() {}

void TMessage::StripAttachmentsFromSource() {}

QByteArray TMessage::SourceFull() { return Source().Text(); }

void TMessage::UpdateSize() { SetSize(static_cast<int32_t>(std::min<qsizetype>(Source().Size(), INT32_MAX))); }
