// Real-world message shapes, one fixture file each (tests/fixtures/mail), run through the whole
// message model on a real database: stored, loaded anew on another connection, read (body first,
// before anything asks for the source), and put back together with their files.
#include <gtest/gtest.h>

#include "MailTest.h"
#include "foundation/TimeZones.h"
#include "mail/MimeMessage.h"
#include "mail/messages/MessageList.h"
#include "model/core/Attachments.h"

namespace {

struct TFile {
  QString Name;
  QByteArray Data;
};

struct TFixtureCase {
  const char* File;
  QString Subject, From, FromAddress, Recipients;
  TDateTime DateUTC;
  QString MessageID, InReplyTo;
  QStringList References;
  QString ThreadID;
  QString BodyText;
  QString BodyHTML;
  QList<TFile> Files;
};

const QByteArray Pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n%%EOF\n");

TDateTime UTC(int y, int mo, int d, int h, int mi) { return EncodeDateTime(y, mo, d, h, mi, 0); }

const QList<TFixtureCase>& Cases() {
  static const QList<TFixtureCase> cases = {
      {"alternative-html.eml", QStringLiteral("Quarterly numbers"), QStringLiteral("Ann Example"),
       QStringLiteral("ann@example.com"), QStringLiteral("bob@example.com,carol@example.net"), UTC(2024, 2, 5, 7, 0),
       QStringLiteral("alt1@example.com"), QString(), {}, QString(), QStringLiteral("The numbers are attached."),
       QStringLiteral("<html><body><p>The <b>numbers</b> are attached.</p></body></html>"), {}},
      {"inline-named-text.eml", QStringLiteral("Two notes"), QStringLiteral("Dan"), QStringLiteral("dan@example.org"),
       QStringLiteral("eve@example.org"), UTC(2024, 2, 6, 9, 15), QStringLiteral("inline2@example.org"), QString(), {},
       QString(), QStringLiteral("First note before the file."), QString(), {{QStringLiteral("plan.pdf"), Pdf}}},
      {"part-without-type.eml", QStringLiteral("Default type"), QStringLiteral("frank@example.net"),
       QStringLiteral("frank@example.net"), QStringLiteral("grace@example.net"), UTC(2024, 2, 7, 10, 0),
       QStringLiteral("notype3@example.net"), QString(), {}, QString(),
       QStringLiteral("A part without any header is plain text."), QString(),
       {{QStringLiteral("data.bin"), QByteArray("\0\1\2\3\4\5\6\7\x08\x09", 10)}}},
      {"text-without-subtype.eml", QStringLiteral("Old mailer"), QStringLiteral("heidi@example.net"),
       QStringLiteral("heidi@example.net"), QStringLiteral("ivan@example.net"), UTC(2024, 2, 7, 11, 0),
       QStringLiteral("nosub3@example.net"), QString(), {}, QString(), QStringLiteral("An old mailer wrote only \"text\"."),
       QString(), {}},
      {"rfc2231-boundary.eml", QStringLiteral("Sectioned boundary"), QStringLiteral("judy@example.com"),
       QStringLiteral("judy@example.com"), QStringLiteral("ken@example.com"), UTC(2024, 2, 8, 12, 0),
       QStringLiteral("b2231@example.com"), QString(), {}, QString(), QStringLiteral("Body of a sectioned boundary."),
       QString(), {{QStringLiteral("s.pdf"), Pdf}}},
      {"padded-delimiters.eml", QStringLiteral("Padded delimiters"), QStringLiteral("leo@example.com"),
       QStringLiteral("leo@example.com"), QStringLiteral("mia@example.com"), UTC(2024, 2, 9, 13, 0),
       QStringLiteral("pad5@example.com"), QString(), {}, QString(), QStringLiteral("Text between padded delimiters."),
       QString(), {{QStringLiteral("p.pdf"), Pdf}}},
      {"reused-boundary.eml", QStringLiteral("Reused boundary"), QStringLiteral("leo@example.com"),
       QStringLiteral("leo@example.com"), QStringLiteral("mia@example.com"), UTC(2024, 2, 9, 14, 0),
       QStringLiteral("reuse5@example.com"), QString(), {}, QString(), QStringLiteral("Plain text of a reused boundary."),
       QString(), {{QStringLiteral("r.pdf"), Pdf}}},
      {"shift-jis.eml", QStringLiteral(u"日本語"), QStringLiteral("nori@example.jp"), QStringLiteral("nori@example.jp"),
       QStringLiteral("oto@example.jp"), UTC(2024, 2, 10, 6, 0), QStringLiteral("sjis6@example.jp"), QString(), {},
       QString(), QStringLiteral(u"日本語のテキスト"), QString(), {}},
      {"message-id-forms.eml", QStringLiteral("Re: Threads"), QStringLiteral("pat@example.org"),
       QStringLiteral("pat@example.org"), QStringLiteral("quinn@example.org"), UTC(2024, 2, 11, 16, 0),
       QStringLiteral("m9@example.org"), QStringLiteral("p1@example.org"),
       {QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}, QStringLiteral("a@x.org"), QStringLiteral("Threaded."),
       QString(), {}},
      {"read-receipt.eml", QStringLiteral("Read: Plans"), QStringLiteral("rita@example.com"),
       QStringLiteral("rita@example.com"), QStringLiteral("sam@example.com"), UTC(2024, 2, 12, 17, 0),
       QStringLiteral("mdn8@example.com"), QString(), {}, QString(), QStringLiteral("Your message was displayed."),
       QString(), {}},
      {"8bit-message-id.eml", QStringLiteral("Eight bits"), QStringLiteral("tom@example.com"),
       QStringLiteral("tom@example.com"), QStringLiteral("uma@example.com"), UTC(2024, 2, 13, 18, 0),
       QStringLiteral(u"café.1@example.com"), QStringLiteral(u"thé.0@example.com"), {},
       QStringLiteral(u"thé.0@example.com"), QStringLiteral(u"Café au lait."), QString(), {}},
      {"mixed-attachments.eml", QStringLiteral("Report with pictures"), QStringLiteral("Ann"),
       QStringLiteral("ann@example.com"), QStringLiteral("bob@example.com"), UTC(2024, 1, 2, 9, 59),
       QStringLiteral("mixed1@example.com"), QString(), {}, QString(), QStringLiteral(u"Grüße"),
       QStringLiteral(u"<html><body>Grüße <img src=\"cid:img1@example.com\"></body></html>"),
       {{QStringLiteral(u"Übersicht €.bin"), QByteArray()}, {QStringLiteral("report.pdf"), QByteArray()},
        {QStringLiteral("*.png"), QByteArray()}}},
  };
  return cases;
}


// The header lines of a message without its MIME structure headers (which change when files
// are put back into a message that had none).
QList<QByteArray> PlainHeaders(const QList<QByteArray>& Lines) {
  QList<QByteArray> out;
  bool skipping = false;
  for (const QByteArray& l : Lines) {
    const bool continuation = !l.isEmpty() && (l[0] == ' ' || l[0] == '\t');
    if (!continuation) {
      const QByteArray lower = l.toLower();
      skipping = lower.startsWith("content-type:") || lower.startsWith("mime-version:");
    }
    if (!skipping) out << l;
  }
  return out;
}

class MailFixtures : public MailDB {};

}  // namespace

QIRO_MAIL_SUITE(MailFixtures);

// Every fixture: the header values, the body chosen and decoded, the HTML body, the files with
// their bytes, and the whole message rebuilt from the stored source and the file rows: byte for
// byte the original when the message has no files, and otherwise the original's headers and
// every part that is not a file, byte for byte, with each file beside them.
TEST_P(MailFixtures, StoreLoadAndRebuild) {
  for (const TFixtureCase& c : Cases()) {
    SCOPED_TRACE(c.File);
    Exec(QStringLiteral("delete from MessageView"));
    const QByteArray original = MailFixture(QString::fromLatin1(c.File));
    {
      TMessageList list(FDB);
      TMessage* m = list.AddNew();
      m->SetidFolder(Inbox);
      m->SetidAccount(Account);
      m->SetSourceText(original);
      m->Store(false, true, true);
    }
    // The stored plain text is read once from its blob, once made anew from the source.
    for (const bool storedText : {true, false}) {
      SCOPED_TRACE(storedText ? "stored plain text" : "plain text made from the source");
      if (!storedText) Exec(QStringLiteral("update MessageView set BodyText=null"));
      TMessageList list(Open());
      list.LoadAll();
      ASSERT_EQ(list.Count(), 1);
      TMessage* r = list[0];
      // The body first: nothing has read the source yet.
      EXPECT_EQ(r->BodyHTML(), c.BodyHTML);
      EXPECT_EQ(r->BodyText(), c.BodyText);
      EXPECT_EQ(r->Subject(), c.Subject);
      EXPECT_EQ(r->From(), c.From);
      EXPECT_EQ(r->FromAddress(), c.FromAddress);
      EXPECT_EQ(r->RecipientAddresses(), c.Recipients);
      EXPECT_NEAR(LocalDateTimeToUTC(r->Created()).Value, c.DateUTC.Value, 1e-6);
      EXPECT_EQ(r->MessageID(), c.MessageID);
      EXPECT_EQ(r->InReplyTo(), c.InReplyTo);
      EXPECT_EQ(r->References(), c.References);
      EXPECT_EQ(r->ThreadID(), c.ThreadID);
    }

    TMessageList list(Open());
    list.LoadAll();
    list.LoadAttachments();
    TMessage* r = list[0];
    TAttachmentList& files = r->Attachments();
    EXPECT_EQ(files.Count(), c.Files.size());
    if (files.Count() != c.Files.size()) continue;
    for (int i = 0; i < files.Count(); ++i) {
      if (c.Files[i].Name.startsWith(u'*'))
        EXPECT_TRUE(files[i]->FileName().endsWith(c.Files[i].Name.mid(1))) << files[i]->FileName().toStdString();
      else
        EXPECT_EQ(files[i]->FileName(), c.Files[i].Name);
      if (!c.Files[i].Data.isNull()) {
        EXPECT_EQ(files[i]->DataStream(), c.Files[i].Data);
      }
    }
    // No file is kept twice: what became a row is gone from the stored source.
    const QByteArray stored = r->Source().Text();
    for (int i = 0; i < files.Count(); ++i)
      EXPECT_FALSE(stored.contains(files[i]->DataStream().toBase64().left(40))) << i;

    const QByteArray full = r->SourceFull();
    if (c.Files.isEmpty()) {
      EXPECT_EQ(full, original);
      continue;
    }
    const TMimeMessage before = Parse(original), after = Parse(full);
    EXPECT_EQ(PlainHeaders(after.HeaderLines), PlainHeaders(before.HeaderLines));
    int kept = 0;
    for (const TMimePart& p : before.Parts) {
      if (p.IsMultipart() && !p.Boundary.isEmpty()) continue;
      bool isFile = false;
      for (int i = 0; i < files.Count(); ++i) isFile = isFile || files[i]->DataStream() == p.DecodedBody();
      bool found = false;
      for (const TMimePart& q : after.Parts) {
        if (isFile)
          found = found || (q.FileName.startsWith(p.FileName) && q.DecodedBody() == p.DecodedBody());
        else
          found = found || (q.HeaderLines == p.HeaderLines && q.BodyLines == p.BodyLines);
      }
      EXPECT_TRUE(found) << p.ContentType.toStdString();
      kept += isFile ? 0 : 1;
    }
    EXPECT_GT(kept, 0);
  }
}

// A message row whose size is NULL or 0 still has its header and body blobs: they are read, and
// storing the message again keeps them.
TEST_P(MailFixtures, RowWithoutSizeReadsItsBlobs) {
  for (const char* size : {"null", "0"}) {
    SCOPED_TRACE(size);
    Exec(QStringLiteral("delete from MessageView"));
    {
      TMessageList list(FDB);
      TMessage* m = list.AddNew();
      m->SetidFolder(Inbox);
      m->SetidAccount(Account);
      m->SetSourceText(MailFixture(QStringLiteral("alternative-html.eml")));
      m->Store(false, true, true);
    }
    Exec(QStringLiteral("update MessageView set MsgSize=%1").arg(QLatin1String(size)));
    {
      TMessageList list(Open());
      list.LoadAll();
      TMessage* r = list[0];
      EXPECT_EQ(r->Source().Text(), MailFixture(QStringLiteral("alternative-html.eml")));
      EXPECT_EQ(r->HeaderValue(QStringLiteral("Message-ID")), QStringLiteral("<alt1@example.com>"));
      r->SetFlagged(true);
      r->Store(false, true, true);
    }
    EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MessageView where Headers is null or Body is null")), 0);
    TMessageList list(Open());
    list.LoadAll();
    EXPECT_EQ(list[0]->Subject(), QStringLiteral("Quarterly numbers"));
    EXPECT_EQ(list[0]->BodyText(), QStringLiteral("The numbers are attached."));
  }
}

// A message of thousands of empty multipart parts before its only text (416 KB): the body is
// found, in time that grows with the parts (see bench_mail_mime for the figures).
TEST_P(MailFixtures, ManyEmptyMultipartParts) {
  QByteArray source = "Subject: levels\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
  for (int i = 0; i < 8000; ++i) source += "--b\r\nContent-Type: multipart/mixed\r\n\r\n";
  source += "--b\r\nContent-Type: text/enriched\r\n\r\nthe body\r\n--b--\r\n";
  TMessageList list(FDB);
  TMessage* m = list.AddNew();
  m->SetSourceText(source);
  EXPECT_EQ(m->BodyText(), QStringLiteral("the body"));
  EXPECT_EQ(m->Msg().FindBodyPart(-1), 8000);
}

// Character set, Message-ID and thread id are stored as the 8-bit text they are, and a reply
// finds its parent by such an id.
TEST_P(MailFixtures, EightBitIdsKeepTheirBytes) {
  TMessageList list(FDB);
  TMessage* m = list.AddNew();
  m->SetidFolder(Inbox);
  m->SetidAccount(Account);
  m->SetSourceText(MailFixture(QStringLiteral("8bit-message-id.eml")));
  m->SetCharSet(QStringLiteral(u"latin-\u00e9"));
  m->Store(false, true, true);
  if (!GetParam()) {  // a protected database enciphers the columns
    EXPECT_EQ(RawRows(QStringLiteral("select idMessageStr,idThread,CharSet from MessageView")),
              QStringList{QString::fromLatin1("caf\xe9.1@example.com|th\xe9.0@example.com|latin-\xe9")});
  }
  TMessage* reply = list.AddNew();
  reply->SetidFolder(Inbox);
  reply->SetidAccount(Account);
  reply->SetSourceText("Subject: re\r\nMessage-ID: <r@x>\r\nIn-Reply-To: <caf\xe9.1@example.com>\r\n\r\nok\r\n");
  reply->Store(false, true, true);
  EXPECT_EQ(reply->idParent(), m->idItem());
  TMessageList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 2);
  auto* r = static_cast<TMessage*>(again.FindItem(m->idItem()));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->UserCharSet(), QStringLiteral(u"latin-\u00e9"));
  EXPECT_EQ(r->ThreadID(), QStringLiteral(u"th\u00e9.0@example.com"));
}
