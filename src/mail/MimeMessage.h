#pragma once
// A parsed, rebuildable form of a message source: the top-level header and body lines and a
// flat list of MIME parts in source order, each knowing the index of the multipart part that
// holds it (-1 for the message itself). Parts read from a source keep their raw header and
// body lines, so a part that is not touched is saved byte for byte as it came; parts built in
// memory (attachments put back) are saved with base64 data and RFC 2047/2231 file names.
#include <QByteArray>
#include <QList>
#include <QString>

/// The body of a quoted-printable text as bytes (soft line breaks removed).
QByteArray DecodeQuotedPrintable(const QByteArray& In);
/// The raw value of header Name in a header block (folded lines joined with one blank); empty
/// when it is missing.
QByteArray MimeHeaderField(const QList<QByteArray>& HeaderLines, const QByteArray& Name);
/// Bytes as quoted-printable lines of at most 76 characters (soft line breaks; CR LF pairs of
/// the input stay line breaks).
QList<QByteArray> EncodeQuotedPrintable(const QByteArray& In);
/// A parameter of a header value: RFC 2231 forms (Name*, Name*0, Name*0*, ...) first, then
/// Name=value or Name="value"; encoded words (RFC 2047) in the value are decoded. Empty when
/// the parameter is missing.
QString MimeParameter(const QByteArray& Value, const QByteArray& Name);
/// The MIME type of a file extension for inline pictures: ".jpg" and ".jpeg" give
/// "image/jpeg", ".bmp", ".gif" and ".png" give "image/" and the extension; else empty.
QString GetMIMEType(const QString& Ext);
/// The "charset" parameter of a Content-Type value (see MimeParameter), without a comment or
/// anything else written after the name.
QString MimeCharSetParameter(const QByteArray& Value);
/// A parameter's bytes as written, RFC 2231 forms included (percent escapes undone, sections
/// joined) but not converted from their character set: boundaries and other tokens.
QByteArray MimeRawParameter(const QByteArray& Value, const QByteArray& Name);
/// The media type of a Content-Type value, lower-cased, without parameters. A missing type and
/// the bare "text" of old mailers are "text/plain" (RFC 2045).
QString MimeMediaType(const QString& ContentType);
/// True when a single-part message with these header lines is itself a file (a disposition
/// "attachment", or a content type other than text).
bool MimeBodyIsFile(const QList<QByteArray>& HeaderLines);
/// True when a part with this media type (see MimeMediaType) and Content-Disposition is a file:
/// the stored source loses it and it becomes an attachment row. Only plain-text and HTML parts
/// (a part without type is plain text) that are not marked "attachment" stay in the source, and
/// multipart levels always do.
bool MimeIsFilePart(const QString& MediaType, const QString& Disposition);

struct TMimePart {
  QList<QByteArray> HeaderLines;
  /// Raw body lines, transfer-encoded as in the source. A multipart part keeps here the lines
  /// before its first delimiter.
  QList<QByteArray> BodyLines;
  /// The content of a part built in memory, saved base64-encoded after its header lines.
  QByteArray Data;
  bool Built = false;
  /// Lines after the closing delimiter of a multipart part.
  QList<QByteArray> Epilogue;
  QString ContentType;  ///< the whole value, parameters included, as written
  QString CharSet;
  QString FileName;  ///< Content-Disposition filename, else the Content-Type name
  QString Name;      ///< the Content-Type name
  QString ContentID;
  QString Disposition;
  QByteArray Boundary;  ///< of a multipart part
  int ParentPart = -1;
  /// Attachment kind (a disposition "attachment" or a type other than text), as opposed to the
  /// text kind that the body is chosen from.
  bool IsAttachment = false;
  /// A multipart part whose closing delimiter was read (or that was built here).
  bool Closed = false;
  /// The delimiter line that opened the part and, for a multipart part, the one that closed it,
  /// as written (transport padding included), so that saving keeps them.
  QByteArray Delimiter, CloseDelimiter;
  /// Source lines of a part read from a source: its delimiter line and the line after its last
  /// one (the next delimiter); -1 for parts built in memory.
  int FirstLine = -1, EndLine = -1;
  /// False when the part ends inside its header block (no empty line after the headers).
  bool HeaderEnded = true;
  /// The message body itself, when a single-part message is an attachment.
  bool IsMessageBody = false;

  /// The content type lower-cased, without parameters (see MimeMediaType).
  QString MediaType() const;
  bool IsMultipart() const { return MediaType().startsWith(QLatin1String("multipart/")); }
  /// A part that leaves the stored source as an attachment row (see MimeIsFilePart); a
  /// multipart part kept whole is no file.
  bool IsFile() const;
  /// The body with its transfer encoding undone.
  QByteArray DecodedBody() const;
};

class TMimeMessage {
 public:
  /// Parses a source given as lines without their line ends.
  void Load(const QList<QByteArray>& Lines);
  /// The whole message, every line ended by CR LF.
  QByteArray SaveToBytes() const;

  QList<QByteArray> HeaderLines;
  /// The body of a single-part message, or the lines before the first delimiter.
  QList<QByteArray> BodyLines;
  QList<QByteArray> Epilogue;
  QList<TMimePart> Parts;

  QString ContentType() const;
  /// The content type lower-cased, without parameters (see MimeMediaType).
  QString MediaType() const;
  QString CharSet() const;
  QByteArray Boundary() const { return FBoundary; }
  bool IsMultipart() const { return FMultipart; }
  /// Sets the Content-Type header. A multipart type gets a boundary, drops the transfer
  /// encoding of the old body and makes the message a multipart one.
  void SetContentType(const QString& Value);
  /// The top-level body decoded from its transfer encoding.
  QByteArray DecodedBody() const;

  /// Removes a part; later parts whose parent index is above Index have it lowered by one.
  void RemovePart(int Index);
  /// Inserts a part; parts whose parent index is at least Index have it raised by one.
  void InsertPart(int Index, const TMimePart& Part);
  /// Moves the body of a single-part message into a new text part at index 0.
  void MoveBodyToPart();
  /// Empties the body and removes every part (the message becomes a single part again).
  void ClearBody();
  /// The body of a single-part message: its content type, transfer encoding ("8bit" or
  /// "quoted-printable") and bytes.
  void SetBody(const QString& ContentType, const QByteArray& Encoding, const QByteArray& Bytes);
  /// A text part with its character set and transfer encoding ("8bit" or "quoted-printable").
  static TMimePart MakeText(const QString& ContentType, const QString& CharSet, const QByteArray& Encoding,
                            const QByteArray& Bytes);
  /// A multipart part without children, to be filled by parts that name it as parent.
  static TMimePart MakeMultipart(const QString& ContentType);
  /// An attachment part: base64 data, disposition "inline" with a content id, else "attachment".
  static TMimePart MakeAttachment(const QString& FileName, const QString& ContentType, const QByteArray& Data,
                                  const QString& ContentID);

  /// The part to show as body (-1 = the message itself), searched from Index (-1 = the
  /// message): a text part, else the first HTML part, else the first plain-text part, else
  /// the first text part found through alternative, mixed and related parts.
  int FindBodyPart(int Index) const;

 private:
  /// The line index of the level's closing delimiter, or -1 when it is missing.
  int ParseLevel(const QList<QByteArray>& L, int Begin, int End, const QByteArray& Boundary, int Parent, int Depth,
                 QList<QByteArray>* Preamble, QList<QByteArray>* Epilogue);
  /// True when a child of the level was built here.
  bool SaveLevel(QByteArray& Out, int Parent, const QByteArray& Boundary, const QList<QList<int>>& Children) const;
  void SavePart(QByteArray& Out, int Index, const QList<QList<int>>& Children) const;
  int FindBodyPartBelow(int Index, const QList<QList<int>>& Children) const;

  QByteArray FBoundary;
  QByteArray FCloseDelimiter;
  bool FMultipart = false;
  bool FClosed = false;
  bool FHeaderEnded = true;
};
