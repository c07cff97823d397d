// Attachments of messages on real databases: parts taken out of the source into attachment rows
// and the stripped source stored, put back into the parsed message, the whole message rebuilt
// and parsed again; and the MIME layer's file names and structure on their own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "MailTest.h"
#include "mail/MimeMessage.h"
#include "mail/messages/MessageList.h"
#include "model/core/Attachments.h"

namespace {

QByteArray Fixture(const char* Name) { return MailFixture(QString::fromLatin1(Name)); }

QByteArray Lines(const QList<QByteArray>& L) {
  QByteArray s;
  for (const QByteArray& l : L) s += l + "\r\n";
  return s;
}


QByteArray Binary() {
  QByteArray b;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 256; ++i) b.append(static_cast<char>(i));
  return b;
}

const QByteArray Bom = "\xEF\xBB\xBF";

class MessageAttachments : public MailDB {
 protected:
  /// The stored message, loaded anew with its attachment rows (with data).
  TMessage* Reload(TMessageList& List) {
    List.LoadAll();
    EXPECT_EQ(List.Count(), 1);
    List.LoadAttachments();
    return List[0];
  }
  /// Name, content id and data of every attachment, in list order.
  static QList<std::tuple<QString, QString, QByteArray>> Rows(TAttachmentList& A) {
    QList<std::tuple<QString, QString, QByteArray>> rows;
    for (int i = 0; i < A.Count(); ++i) rows.append({A[i]->FileName(), A[i]->CID, A[i]->DataStream()});
    return rows;
  }
};

}  // namespace

QIRO_MAIL_SUITE(MessageAttachments);

// A mixed message with a related HTML body, an inline picture, a PDF without extension and a
// binary file with an RFC 2231 name: the files become rows (last part first), the stored source
// keeps the text parts and every delimiter of the levels it keeps, and the rebuilt message holds
// the same parts with the same bytes.
TEST_P(MessageAttachments, MixedMessageOutAndBackIn) {
  const QByteArray original = Fixture("mixed-attachments.eml");
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, original);
  m->Store(false, true, true);

  TMessageList again(Open());
  TMessage* r = Reload(again);
  auto rows = Rows(r->Attachments());
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(std::get<0>(rows[0]), QStringLiteral("Übersicht €.bin"));
  EXPECT_EQ(std::get<2>(rows[0]), Binary());
  EXPECT_EQ(std::get<0>(rows[1]), QStringLiteral("report.pdf"));
  EXPECT_TRUE(std::get<2>(rows[1]).startsWith("%PDF-1.4\n"));
  EXPECT_TRUE(std::get<1>(rows[1]).isEmpty());
  EXPECT_EQ(std::get<1>(rows[2]), QStringLiteral("cid:img1@example.com"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}\\.png$")).match(std::get<0>(rows[2])).hasMatch())
      << std::get<0>(rows[2]).toStdString();
  EXPECT_TRUE(std::get<2>(rows[2]).startsWith("\x89PNG"));

  // The stored source: the text parts and their levels, no file.
  const QByteArray stored = r->Source().Text();
  EXPECT_FALSE(stored.contains("application/pdf"));
  EXPECT_FALSE(stored.contains("image/png"));
  EXPECT_FALSE(stored.contains("Content-Disposition"));
  for (const char* line : {"--outer\r\n", "--rel\r\n", "--rel--\r\n", "--alt--\r\n", "--outer--\r\n",
                           "Gr=C3=BC=C3=9Fe, see the picture.\r\n"})
    EXPECT_TRUE(stored.contains(line)) << line;
  EXPECT_LT(stored.size(), original.size() / 2);
  EXPECT_EQ(r->BodyText(), QStringLiteral("Grüße"));  // the text of the HTML body
  EXPECT_TRUE(r->BodyHTML().contains(QStringLiteral("Grüße")));

  // Put back: the whole message parses into the same parts with the same bytes.
  const QByteArray full = r->SourceFull();
  const TMimeMessage before = Parse(original), after = Parse(full);
  EXPECT_EQ(after.MediaType(), QStringLiteral("multipart/mixed"));
  ASSERT_EQ(after.Parts.size(), before.Parts.size());
  // The body levels and the inline picture keep their places; the files follow in list order.
  for (int i = 0; i < 5; ++i) {
    const TMimePart& a = after.Parts[i];
    const TMimePart& b = before.Parts[i];
    EXPECT_EQ(a.MediaType(), b.MediaType()) << i;
    EXPECT_EQ(a.ParentPart, b.ParentPart) << i;
    EXPECT_EQ(a.DecodedBody(), b.DecodedBody()) << i;
    EXPECT_EQ(a.ContentID, b.ContentID) << i;
    if (!b.FileName.isEmpty()) {
      EXPECT_EQ(a.FileName, b.FileName) << i;
    }
  }
  EXPECT_EQ(after.Parts[4].Disposition.left(6), QStringLiteral("inline"));
  EXPECT_EQ(after.Parts[5].FileName, QStringLiteral("Übersicht €.bin"));
  EXPECT_EQ(after.Parts[5].DecodedBody(), before.Parts[6].DecodedBody());
  EXPECT_EQ(after.Parts[5].Disposition.left(10), QStringLiteral("attachment"));
  EXPECT_EQ(after.Parts[6].FileName, QStringLiteral("report.pdf"));  // the name it was given
  EXPECT_EQ(after.Parts[6].DecodedBody(), before.Parts[5].DecodedBody());
  EXPECT_EQ(after.Parts[6].ParentPart, -1);

  // The size of the whole message is that of the rebuilt text; rebuilding twice gives the
  // same structure.
  r->UpdateSize();
  EXPECT_EQ(r->Size(), r->SourceFull().size());
  EXPECT_EQ(Parse(r->SourceFull()).Parts.size(), after.Parts.size());

  // The rebuilt message stored as a new one gives the same rows again.
  TMessageList copy(FDB);
  TMessage* c = NewMessage(copy, full);
  c->Store(false, true, true);
  auto rows2 = Rows(c->Attachments());
  ASSERT_EQ(rows2.size(), 3);
  EXPECT_EQ(std::get<2>(rows2[0]), std::get<2>(rows[1]));  // list order reversed again
  EXPECT_EQ(std::get<2>(rows2[1]), std::get<2>(rows[0]));
  EXPECT_EQ(std::get<1>(rows2[2]), std::get<1>(rows[2]));
}

// A message without files keeps its source; its full source and size are the source's.
TEST_P(MessageAttachments, MessageWithoutAttachmentsUnchanged) {
  const QByteArray original = Fixture("plain.eml");
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, original);
  const QByteArray source = m->Source().Text();
  m->Store(false, true, true);
  EXPECT_EQ(m->Attachments().Count(), 0);

  TMessageList again(Open());
  TMessage* r = Reload(again);
  EXPECT_EQ(r->Source().Text(), source);
  EXPECT_EQ(r->SourceFull(), source);
  r->UpdateSize();
  EXPECT_EQ(r->Size(), source.size());
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from AttachmentNameView")), 0);
}

// A structure cut short (inner part without its closing delimiter, the last file without the
// rest of its data and no closing delimiter) loses no text: the cut file becomes a row with the
// bytes that are there and nothing of it stays in the stored source.
TEST_P(MessageAttachments, TruncatedStructure) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Fixture("truncated-multipart.eml"));
  m->Store(false, true, true);
  ASSERT_EQ(m->Attachments().Count(), 1);
  EXPECT_EQ(m->Attachments()[0]->FileName(), QStringLiteral("cut.bin"));
  EXPECT_EQ(m->Attachments()[0]->DataStream(), Binary().left(171));

  TMessageList again(Open());
  TMessage* r = Reload(again);
  const QByteArray stored = r->Source().Text();
  EXPECT_TRUE(stored.contains("The text before the cut.\r\n"));
  EXPECT_TRUE(stored.contains("Inner text without its closing delimiter.\r\n"));
  EXPECT_FALSE(stored.contains("cut.bin"));
  EXPECT_FALSE(stored.contains("AAECAwQF"));
  const TMimeMessage full = Parse(r->SourceFull());
  ASSERT_FALSE(full.Parts.isEmpty());
  EXPECT_EQ(full.Parts.last().FileName, QStringLiteral("cut.bin"));
  EXPECT_EQ(full.Parts.last().DecodedBody(), Binary().left(171));
}

// Single-part and special messages, each stored and read back: the rows made, what stays of the
// source, and the rebuilt message.
TEST_P(MessageAttachments, SinglePartsAndSpecialParts) {
  struct TCase {
    const char* Name;
    QByteArray Source;
    QStringList Files;         // attachment names in list order ("*" = eight random hex digits)
    QList<QByteArray> Data;    // their data, where checked
    QByteArray StoredHas, StoredLacks;
    QString FullType;          // media type of the rebuilt message
  };
  const QByteArray head = "From: a@example.com\r\nSubject: s\r\nMessage-ID: <s@x>\r\n";
  const QList<TCase> cases = {
      {"calendar body", head + "Content-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n"
                               "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nSUMMARY:Tr\xC3\xA4\r\nEND:VCALENDAR\r\n",
       {"invite.ics"}, {Bom + "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nSUMMARY:Tr\xC3\xA4\r\nEND:VCALENDAR\r\n"},
       "Content-Type: text/calendar", "BEGIN:VCALENDAR", "multipart/mixed"},
      {"whole message a file", head + "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
                                      "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                                      "\tfilename=\"a.pdf\"\r\n\r\nJVBERi0x\r\nLjQK\r\n",
       {"a.pdf"}, {"%PDF-1.4\n"}, "Content-Type: application/pdf", "Content-Disposition", "multipart/mixed"},
      {"unnamed parts counted from the last", head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                                     "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                                     "--b\r\nContent-Type: application/octet-stream\r\n\r\none\r\n"
                                                     "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: in\r\n\r\nx\r\n"
                                                     "--b\r\nContent-Type: application/zip\r\n\r\nthree\r\n--b--\r\n",
       {"attachment1", "*.eml", "attachment3"}, {"three", "Subject: in\r\n\r\nx", "one"}, "body\r\n", "three",
       "multipart/mixed"},
      {"plain text with a calendar part", head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                                 "--b\r\nContent-Type: text/plain\r\n\r\nSee invitation\r\n"
                                                 "--b\r\nContent-Type: text/calendar; charset=utf-8\r\n\r\n"
                                                 "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n--b--\r\n",
       {"invite.ics"}, {Bom + "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"}, "See invitation", "VCALENDAR",
       "multipart/mixed"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    Exec(QStringLiteral("delete from MessageView"));
    TMessageList list(FDB);
    TMessage* m = NewMessage(list, t.Source);
    m->Store(false, true, true);
    TMessageList again(Open());
    TMessage* r = Reload(again);
    TAttachmentList& a = r->Attachments();
    ASSERT_EQ(a.Count(), t.Files.size());
    for (int i = 0; i < a.Count(); ++i) {
      if (t.Files[i].startsWith(u'*'))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}") + QRegularExpression::escape(t.Files[i].mid(1)) + u'$')
                        .match(a[i]->FileName())
                        .hasMatch())
            << a[i]->FileName().toStdString();
      else
        EXPECT_EQ(a[i]->FileName(), t.Files[i]);
      if (i < t.Data.size()) {
        EXPECT_EQ(a[i]->DataStream(), t.Data[i]) << i;
      }
    }
    const QByteArray stored = r->Source().Text();
    EXPECT_TRUE(stored.contains(t.StoredHas)) << stored.constData();
    EXPECT_FALSE(stored.contains(t.StoredLacks)) << stored.constData();
    const TMimeMessage full = Parse(r->SourceFull());
    EXPECT_EQ(full.MediaType(), t.FullType);
    int files = 0;
    for (const TMimePart& p : full.Parts) files += p.IsAttachment ? 1 : 0;
    EXPECT_EQ(files, t.Files.size());
  }
}

// A read receipt keeps its whole source: nothing is taken out or put back.
TEST_P(MessageAttachments, ReadReceiptKeepsItsSource) {
  const QByteArray source = "From: a@example.com\r\nContent-Type: " + QByteArray(MDNContentType) +
                            "; boundary=\"r\"\r\n\r\n--r\r\nContent-Type: text/plain\r\n\r\nRead.\r\n"
                            "--r\r\nContent-Type: message/disposition-notification\r\n\r\nFinal-Recipient: x\r\n"
                            "--r--\r\n";
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, source);
  m->Store(false, true, true);
  TMessageList again(Open());
  TMessage* r = Reload(again);
  EXPECT_EQ(r->Source().Text(), source);
  EXPECT_EQ(r->SourceFull(), r->Source().Text());
}

// Putting files back into messages of different shapes: an alternative body is wrapped into a
// mixed message, a single text body becomes the first part, an inline picture goes into the
// related part, and an invitation gets its calendar method.
TEST_P(MessageAttachments, PutBackIntoDifferentShapes) {
  const QByteArray head = "From: a@example.com\r\nSubject: s\r\n";
  TMessageList list(FDB);
  auto withFiles = [&](const QByteArray& Source, const QList<std::tuple<QString, QString, QByteArray>>& Files) {
    TMessage* m = NewMessage(list, Source);
    for (const auto& [name, cid, data] : Files) {
      TAttachment* a = m->Attachments().AddNew();
      a->SetFileName(name);
      a->CID = cid;
      a->LoadDataFromStream(data);
    }
    return Parse(m->SourceFull());
  };
  const QByteArray invite = "BEGIN:VCALENDAR\nMETHOD:CANCEL\nEND:VCALENDAR\n";

  const TMimeMessage alt = withFiles(head + "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
                                            "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                                            "--a\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--a--\r\n",
                                     {{QStringLiteral("INVITE.ICS"), QString(), invite}});
  EXPECT_EQ(alt.MediaType(), QStringLiteral("multipart/mixed"));
  ASSERT_EQ(alt.Parts.size(), 4);
  EXPECT_EQ(alt.Parts[0].MediaType(), QStringLiteral("multipart/alternative"));
  EXPECT_EQ(alt.Parts[1].ParentPart, 0);
  EXPECT_EQ(alt.Parts[2].DecodedBody(), "<b>html</b>");
  EXPECT_EQ(alt.Parts[3].ParentPart, -1);
  EXPECT_EQ(alt.Parts[3].ContentType.left(29), QStringLiteral("text/calendar; method=CANCEL;"));
  EXPECT_EQ(alt.Parts[3].DecodedBody(), invite);
  EXPECT_EQ(alt.FindBodyPart(-1), 2);

  const QByteArray umlauts = "Gr\xFC\xDF" "e";
  const TMimeMessage text = withFiles(head + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                             "Content-Transfer-Encoding: 8bit\r\n\r\n" + umlauts + "\r\n",
                                      {{QStringLiteral("a.jpg"), QString(), QByteArray("\xFF\xD8\xFF", 3)}});
  ASSERT_EQ(text.Parts.size(), 2);
  EXPECT_EQ(text.Parts[0].MediaType(), QStringLiteral("text/plain"));
  EXPECT_EQ(text.Parts[0].CharSet, QStringLiteral("iso-8859-1"));
  EXPECT_EQ(text.Parts[0].DecodedBody(), umlauts);
  EXPECT_EQ(text.Parts[1].MediaType(), QStringLiteral("image/jpeg"));
  EXPECT_TRUE(text.BodyLines.isEmpty());

  const TMimeMessage related = withFiles(
      head + "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
             "--m\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n"
             "--r\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:p1\">\r\n--r--\r\n"
             "--m\r\nContent-Type: text/plain\r\n\r\nafter\r\n--m--\r\n",
      {{QStringLiteral("p.png"), QStringLiteral("cid:p1"), QByteArray("\x89PNG", 4)}});
  ASSERT_EQ(related.Parts.size(), 4);
  EXPECT_EQ(related.Parts[2].ContentID, QStringLiteral("<p1>"));
  EXPECT_EQ(related.Parts[2].ParentPart, 0);
  EXPECT_EQ(related.Parts[2].MediaType(), QStringLiteral("image/png"));
  EXPECT_EQ(related.Parts[3].DecodedBody(), "after");

  // Inline pictures of a single HTML body are kept in a related message.
  const TMimeMessage html = withFiles(head + "Content-Type: text/html\r\n\r\n<img src=\"cid:p1\">\r\n",
                                      {{QStringLiteral("p.gif"), QStringLiteral("cid:p1"), QByteArray("GIF8", 4)}});
  EXPECT_EQ(html.MediaType(), QStringLiteral("multipart/related"));
  ASSERT_EQ(html.Parts.size(), 2);
  EXPECT_EQ(html.Parts[0].MediaType(), QStringLiteral("text/html"));
  EXPECT_EQ(html.Parts[1].DecodedBody(), "GIF8");
}

// File names survive saving and parsing: plain ASCII with quotes, non-ASCII, long names written
// as RFC 2231 sections; and the names that other mailers write (encoded words, sections in a
// legacy set, raw UTF-8).
TEST(MimeMessage, FileNames) {
  const QList<QString> names = {QStringLiteral("plain.txt"), QStringLiteral("a \"quoted\"; name\\x.txt"),
                                QStringLiteral("Übersicht €.bin"),
                                QString(40, QChar(0x0416)) + QStringLiteral("%.doc")};
  for (const QString& name : names) {
    const TMimePart built = TMimeMessage::MakeAttachment(name, QString(), "data", QString());
    EXPECT_EQ(built.FileName, name);
    EXPECT_EQ(built.Name, name);
    for (const QByteArray& l : built.HeaderLines) EXPECT_LE(l.size(), 85) << l.constData();  // one encoded word a line
  }
  const struct {
    QByteArray Disposition;
    QString Name;
  } written[] = {
      {"attachment; filename=\"=?UTF-8?B?w5xiZXJzaWNodC50eHQ=?=\"", QStringLiteral("Übersicht.txt")},
      {"attachment; filename*0*=iso-8859-1''%DCber; filename*1=sicht.txt", QStringLiteral("Übersicht.txt")},
      {"attachment; filename=\"\xC3\x9C" "bersicht.txt\"", QStringLiteral("Übersicht.txt")},
      {"attachment; FileName = plain.txt ; size=3", QStringLiteral("plain.txt")},
  };
  for (const auto& w : written) EXPECT_EQ(MimeParameter(w.Disposition, "filename"), w.Name) << w.Disposition.constData();
}

// The body part chosen among the parts, and GetMIMEType.
TEST(MimeMessage, BodyPartAndMimeTypes) {
  const TMimeMessage alt = Parse(
      "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: text/plain\r\n\r\np\r\n"
      "--a\r\nContent-Type: text/html\r\n\r\nh\r\n--a--\r\n");
  EXPECT_EQ(alt.FindBodyPart(-1), 1);
  const TMimeMessage plain = Parse("Content-Type: multipart/mixed; boundary=\"a\"\r\n\r\n"
                                   "--a\r\nContent-Type: text/plain\r\n\r\np\r\n--a--\r\n");
  EXPECT_EQ(plain.FindBodyPart(-1), 0);
  EXPECT_EQ(Parse("Content-Type: text/plain\r\n\r\nbody\r\n").FindBodyPart(-1), -1);
  EXPECT_EQ(Parse("Content-Type: multipart/mixed; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: text/enriched\r\n"
                  "\r\ne\r\n--a--\r\n")
                .FindBodyPart(-1),
            0);
  EXPECT_EQ(GetMIMEType(QStringLiteral(".JPEG")), QStringLiteral("image/jpeg"));
  EXPECT_EQ(GetMIMEType(QStringLiteral(".png")), QStringLiteral("image/png"));
  EXPECT_EQ(GetMIMEType(QStringLiteral(".pdf")), QString());
}

// A message that is not touched saves as it came, byte for byte: every fixture, malformed parts
// and delimiter lines with transport padding included.
TEST(MimeMessage, UntouchedMessageSavesAsItCame) {
  const QStringList names = QDir(MailFixtureFolder()).entryList({QStringLiteral("*.eml")}, QDir::Files);
  EXPECT_GE(names.size(), 17);
  for (const QString& name : names) {
    TRawByteStringList lines;
    lines.SetText(MailFixture(name));
    TMimeMessage m;
    m.Load(lines.Lines());
    EXPECT_EQ(m.SaveToBytes(), lines.Text()) << name.toStdString();
  }
}

// Line wrapping for composed bodies: the break falls at the last blank before position 80, the
// rest keeps its blank only when asked, face names are never broken, leading empty lines vanish.
TEST(MimeMessage, FormatLinesMaxLength) {
  QString hundred(100, u'x');
  hundred[49] = u' ';  // positions 50 and 90 (1-based)
  hundred[89] = u' ';
  const QString face = QStringLiteral("<font face=\"Times New Roman\">") + QString(70, u'y') + QStringLiteral(" z");
  const struct {
    QString Text;
    bool KeepSpace;
    QString Wrapped;
  } cases[] = {
      {hundred, false, hundred.left(49) + QStringLiteral("\r\n") + hundred.mid(50)},
      {hundred, true, hundred.left(49) + QStringLiteral("\r\n") + hundred.mid(49)},
      {QString(100, u'n'), false, QString(100, u'n')},  // no blank: the whole line
      {QStringLiteral("\r\n\nfirst\rsecond"), false, QStringLiteral("first\r\nsecond")},
      // The break falls at the blank after "<font"; the face name itself is never broken.
      {face, false, QStringLiteral("<font\r\n") + face.mid(6, 93) + QStringLiteral("\r\nz")},
      {QStringLiteral("<p face='A\r\nB'>x</p>"), false, QStringLiteral("<p face='AB'>x</p>")},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLinesMaxLength(c.Text, c.KeepSpace, 78), c.Wrapped) << c.Text.toStdString();
  EXPECT_EQ(FontFaceNamesRestore(QStringLiteral("a\r\nb <f FACE=\"Times\r\n New\">\r\n")),
            QStringLiteral("a\r\nb <f FACE=\"Times New\">\r\n"));
  EXPECT_EQ(FontFaceNamesProtect(QStringLiteral("face=\"A B\x01\" C D"), false), QStringLiteral("face=\"A\x01" "B\" C D"));
}

// Bodies composed through the parsed form are stored as the source and read back: an HTML body
// as an alternative of text and HTML (8-bit in UTF-8), a plain body in the message's own set,
// quoted-printable where the set cannot hold the text.
TEST_P(MessageAttachments, ComposedBodies) {
  TMessageList list(FDB);
  TMessage* html = NewMessage(list, "From: a@example.com\r\nSubject: html\r\nMessage-ID: <h@x>\r\n\r\n");
  html->SetBodyHTML(QStringLiteral("<html><body><p>Grüße aus Köln</p></body></html>"));
  html->Store(false, true, true);
  TMessage* text = NewMessage(list, "From: a@example.com\r\nSubject: text\r\nMessage-ID: <t@x>\r\n"
                                    "Content-Type: text/plain; charset=koi8-r\r\n\r\nold\r\n");
  text->SetBodyText(QStringLiteral("Привет ") + QString(90, u'w') + QStringLiteral(" €"));
  text->Store(false, true, true);

  // A composed body with a file: the rebuilt message holds both, asking for it keeps the
  // composed body, and the stored source holds the body while the file goes into its row.
  TMessage* withFile = NewMessage(list, "From: a@example.com\r\nSubject: file\r\nMessage-ID: <f@x>\r\n\r\n");
  withFile->SetBodyText(QStringLiteral("See the file."));
  TAttachment* a = withFile->Attachments().AddNew();
  a->SetFileName(QStringLiteral("notes.txt"));
  a->LoadDataFromStream("file data");
  const QByteArray full = withFile->SourceFull();
  EXPECT_EQ(Parse(full).Parts.size(), 2);
  EXPECT_EQ(withFile->SourceFull(), full);
  withFile->Store(false, true, true);
  EXPECT_EQ(withFile->Size(), full.size());

  TMessageList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TMessage* r = again[i];
    const TMimeMessage m = Parse(r->Source().Text());
    if (r->Subject() == QStringLiteral("html")) {
      EXPECT_EQ(m.MediaType(), QStringLiteral("multipart/alternative"));
      ASSERT_EQ(m.Parts.size(), 2);
      EXPECT_EQ(m.Parts[0].MediaType(), QStringLiteral("text/plain"));
      EXPECT_EQ(m.Parts[0].CharSet, QStringLiteral("UTF-8"));
      EXPECT_TRUE(r->Source().Text().contains("Content-Transfer-Encoding: 8bit"));
      EXPECT_EQ(r->BodyHTML(), QStringLiteral("<html><body><p>Grüße aus Köln</p></body></html>"));
      EXPECT_EQ(r->BodyText(), QStringLiteral("Grüße aus Köln"));
    } else if (r->Subject() == QStringLiteral("file")) {
      EXPECT_FALSE(r->Source().Text().contains("notes.txt"));
      EXPECT_EQ(r->BodyText(), QStringLiteral("See the file."));
      EXPECT_EQ(r->Size(), full.size());
      EXPECT_EQ(r->SourceFull(), full);
    } else {
      EXPECT_EQ(m.MediaType(), QStringLiteral("text/plain"));
      EXPECT_EQ(m.CharSet(), QStringLiteral("koi8-r"));
      EXPECT_TRUE(r->Source().Text().contains("Content-Transfer-Encoding: quoted-printable"));
      // The euro sign is not in KOI8-R; the line is wrapped around the long word.
      EXPECT_EQ(r->BodyText(), QStringLiteral("Привет\r\n") + QString(90, u'w') + QStringLiteral("\r\n?"));
    }
  }
}

// The mixed message cut after every line: the parsed form saves each cut as it came, and stored
// each cut keeps its text lines and gives back no more files than there are.
TEST_P(MessageAttachments, EveryCutOfTheMixedMessage) {
  TRawByteStringList all;
  all.SetText(Fixture("mixed-attachments.eml"));
  const QByteArray textLine = "Gr=C3=BC=C3=9Fe, see the picture.";
  const int textAt = static_cast<int>(all.Lines().indexOf(textLine));
  ASSERT_GT(textAt, 0);
  TMessageList list(FDB);
  for (int n = 1; n <= all.Count(); ++n) {
    SCOPED_TRACE(n);
    const QByteArray cut = Lines(all.Lines().mid(0, n));
    EXPECT_EQ(Parse(cut).SaveToBytes(), cut);
    TMessage* m = NewMessage(list, cut);
    m->Store(false, true, true);
    EXPECT_LE(m->Attachments().Count(), 3);
    if (n > textAt) {
      EXPECT_TRUE(m->Source().Text().contains(textLine));
    }
    const TMimeMessage full = Parse(m->SourceFull());
    int files = 0;
    for (const TMimePart& p : full.Parts) files += p.Built || p.IsAttachment ? 1 : 0;
    EXPECT_EQ(files, m->Attachments().Count());
  }
}

// Multipart levels nested deeper than any real message (here 20,000) are neither walked nor
// stripped: the message stores without a crash and keeps its innermost text and file.
TEST_P(MessageAttachments, DeeplyNestedLevels) {
  QByteArray source = "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
  constexpr int depth = 20000;
  for (int d = 1; d < depth; ++d)
    source += "--b" + QByteArray::number(d - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" +
              QByteArray::number(d) + "\"\r\n\r\n";
  source += "--b" + QByteArray::number(depth - 1) + "\r\nContent-Type: text/plain\r\n\r\ninnermost text\r\n--b" +
            QByteArray::number(depth - 1) + "\r\nContent-Type: application/zip; name=\"deep.zip\"\r\n\r\nzip\r\n";
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, source);
  m->Store(false, true, true);
  EXPECT_EQ(m->Attachments().Count(), 0);
  EXPECT_TRUE(m->Source().Text().contains("innermost text\r\n"));
  EXPECT_TRUE(m->Source().Text().contains("deep.zip"));
  EXPECT_EQ(Parse(source).SaveToBytes(), source);
}
