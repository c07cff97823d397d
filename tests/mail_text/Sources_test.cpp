// Parsing whole message sources: the fixture messages (one of them broken on purpose), the
// repair of mangled non-breaking spaces, and the parse during a store.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/TestZone.h"
#include "mail/Headers.h"
#include "platform/text/CodePage.h"

namespace {

QString Fixture(const char* name) {
  // CTest names the source tree; a run by hand falls back to this file's folder.
  const QString root = qEnvironmentVariable("QIRO_SOURCE_DIR");
  const QString folder = root.isEmpty()
                             ? QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../fixtures/mail/"))
                             : QDir(root).filePath(QStringLiteral("tests/fixtures/mail/"));
  return folder + QString::fromLatin1(name);
}

// What the message model reads from a source, computed with the header routines.
struct TParsed {
  TRawByteStringList Headers;
  TSourceFields Fields;
  QString CharSet, Subject, FromFull, From, FromAddress, Recipient, RecipientAddresses, CC, MessageID, ThreadID;
  QStringList References;
  int Priority = 0;

  explicit TParsed(TRawByteStringList& source) {
    ParseMessageSource(source, Headers, Fields, false);
    CharSet = HeaderCharSet(Headers);
    Subject = DecodedHeaderValue(Headers, "Subject", CharSet);
    FromFull = DecodedHeaderValue(Headers, "From", CharSet);
    const TEmailAddressList from = HeaderAddresses(Headers, "From", CharSet);
    From = from.isEmpty() ? QString() : AddressDisplayName(from.first());
    FromAddress = from.isEmpty() ? QString() : from.first().Address;
    const TEmailAddressList to = HeaderAddresses(Headers, "To", CharSet);
    Recipient = RecipientNames(to);
    RecipientAddresses = RecipientAddressList(to);
    CC = DecodedHeaderValue(Headers, "Cc", CharSet);
    MessageID = HeaderMessageID(Headers);
    const QString inReplyTo = HeaderInReplyTo(Headers);
    References = HeaderReferences(Headers, inReplyTo);
    ThreadID = ThreadIDOf(References, inReplyTo);
    Priority = HeaderPriority(Headers);
  }
};

}  // namespace

TEST(Sources, PlainMessage) {
  TZoneScope zone("Europe/Berlin");
  TRawByteStringList source;
  source.LoadFromFile(Fixture("plain.eml"));
  const TParsed m(source);
  EXPECT_EQ(m.Headers.Count(), 18);
  EXPECT_EQ(m.Fields.BodyLength, 10);  // "Hello," "." "bye" after two empty lines
  EXPECT_EQ(m.Fields.Size, QFileInfo(Fixture("plain.eml")).size());
  EXPECT_DATE(m.Fields.Created, DT(2003, 7, 1, 10, 52, 37));
  EXPECT_DATE(m.Fields.Sent, DT(2003, 7, 1, 10, 52, 38));
  EXPECT_DATE(m.Fields.Received, DT(2003, 7, 1, 10, 52, 40));
  EXPECT_EQ(m.CharSet, QStringLiteral("utf-8"));
  EXPECT_EQ(m.Subject, QStringLiteral(u"Gr\u00fc\u00dfe aus K\u00f6ln"));
  EXPECT_EQ(m.FromFull, QStringLiteral(u"Andr\u00e9 Muster <andre@example.org>"));
  EXPECT_EQ(m.From, QStringLiteral(u"Andr\u00e9 Muster"));
  EXPECT_EQ(m.FromAddress, QStringLiteral("andre@example.org"));
  EXPECT_EQ(m.Recipient, QStringLiteral(u"Doe, Bob, carol@example.net, \u00c9lise"));
  EXPECT_EQ(m.RecipientAddresses, QStringLiteral("bob@example.net,carol@example.net,elise@example.net"));
  EXPECT_EQ(HeaderAddresses(m.Headers, "Cc", m.CharSet).size(), 2);
  EXPECT_EQ(m.MessageID, QStringLiteral("20030701085237.1234@example.org"));
  EXPECT_EQ(m.References, QStringList{QStringLiteral("a@example.net")});
  EXPECT_EQ(m.ThreadID, QStringLiteral("a@example.net"));
  EXPECT_EQ(m.Priority, 2);
  // The source keeps its bytes, the line "." included.
  EXPECT_EQ(source.Text(), [] {
    QFile f(Fixture("plain.eml"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }());
}

// Raw 8-bit headers are read in the charset of the Content-Type.
TEST(Sources, EightBitHeaders) {
  TZoneScope zone("Europe/Berlin");
  TRawByteStringList source;
  source.LoadFromFile(Fixture("cyrillic-8bit.eml"));
  const TParsed m(source);
  EXPECT_EQ(m.CharSet, QStringLiteral("windows-1251"));
  EXPECT_EQ(m.Subject, QStringLiteral(u"\u041f\u0440\u0438\u0432\u0435\u0442"));
  EXPECT_EQ(m.From, QStringLiteral(u"\u0418\u0432\u0430\u043d"));
  EXPECT_EQ(m.Recipient, QStringLiteral(u"\u041f\u0440\u0438\u0432\u0435\u0442"));
  EXPECT_EQ(m.Priority, 0);
  EXPECT_DATE(m.Fields.Created, DT(2003, 1, 15, 15));
  EXPECT_TRUE(m.Fields.Received.IsZero());
  // The header value as text through the ANSI page (Windows-1252 here) keeps every byte.
  EXPECT_EQ(StringToAnsi(HeaderValue(m.Headers, "Subject")), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2"));
}

TEST(Sources, ReceivedOnly) {
  TZoneScope zone("Europe/Berlin");
  TRawByteStringList source;
  source.LoadFromFile(Fixture("no-date.eml"));
  const TParsed m(source);
  EXPECT_DATE(m.Fields.Sent, DT(2008, 3, 3, 12, 59));
  EXPECT_DATE(m.Fields.Received, DT(2008, 3, 3, 13, 0, 5));
  EXPECT_DATE(m.Fields.Created, m.Fields.Sent);
  EXPECT_EQ(m.Recipient, QStringLiteral(" "));
  EXPECT_EQ(m.From, QStringLiteral("sender@example.com"));
}

// A broken message parses without a crash, and nothing it holds is dropped silently.
TEST(Sources, MalformedMessage) {
  TZoneScope zone("UTC");
  SetNowSource([] { return DT(2024, 5, 6, 7, 8, 9); });
  TRawByteStringList source;
  source.LoadFromFile(Fixture("malformed.eml"));
  const TParsed m(source);
  SetNowSource(nullptr);
  EXPECT_EQ(m.Headers.Count(), 9);  // LF CR after the folded Content-Type makes an empty line
  EXPECT_EQ(m.Headers[4], QByteArray("X-Nul: a b"));
  EXPECT_EQ(m.Fields.BodyLength, 13 + 63);  // the line after the empty one and the last line
  EXPECT_DATE(m.Fields.Created, DT(2024, 5, 6, 7, 8, 9));  // broken Date, no Received header
  EXPECT_TRUE(m.Fields.Received.IsZero());
  EXPECT_EQ(m.Subject, QStringLiteral("=?utf-8?B?####?= =?x-unknown?Q?abc?= ok tail=?"));
  EXPECT_EQ(m.From, QStringLiteral("Unterminated"));
  EXPECT_EQ(m.FromAddress, QStringLiteral("broken@example.com"));
  EXPECT_EQ(m.Recipient, QStringLiteral(" "));
  EXPECT_EQ(m.MessageID, QStringLiteral("no-brackets@example.com"));
  // An unclosed quote runs to the end; a set's name ends at the first blank.
  EXPECT_EQ(m.CharSet, QStringLiteral("x-unknown"));
  // The bracketed id is taken; the empty entries around it are no ids.
  EXPECT_EQ(m.References, (QStringList{QStringLiteral("x@y")}));
  EXPECT_EQ(m.ThreadID, QStringLiteral("x@y"));
  EXPECT_EQ(source.Count(), 13);
}

// Four mangled non-breaking spaces become one blank when the ANSI page holds their characters.
TEST(Sources, RepairsMangledNonBreakingSpaces) {
  const QByteArray run("\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0");
  const QByteArray text = "Subject: x\r\n\r\na" + run + "b" + run + run + "\xc2\xa0" + "c\r\nplain\r\n";
  {
    TRawByteStringList source;
    source.SetText(text);
    RepairSourceArtefacts(source);  // Windows-1252: the pattern cannot occur
    EXPECT_EQ(source.Text(), text);
  }
  ASSERT_TRUE(SetAnsiCodePage(1251));
  TRawByteStringList source;
  source.SetText(text);
  int changes = 0;
  source.SetOnChange([&](TRawByteStringList*) { ++changes; });
  RepairSourceArtefacts(source);
  ASSERT_TRUE(SetAnsiCodePage(1252));
  EXPECT_EQ(source[2], QByteArray("a b  \xc2\xa0" "c"));
  EXPECT_EQ(source[3], QByteArray("plain"));
  EXPECT_EQ(changes, 1);  // only the line that held the pattern was written
}

// While a store rebuilds the source, the parse leaves Size and the body length alone; a body
// length already known is kept.
TEST(Sources, ParseWhileStoring) {
  TRawByteStringList source, headers;
  source.SetText("Subject: s\r\n\r\nbody\r\n");
  TSourceFields f;
  f.Size = 1234;
  f.BodyLength = 0;
  ParseMessageSource(source, headers, f, true);
  EXPECT_EQ(f.Size, 1234);
  EXPECT_EQ(f.BodyLength, 0);
  EXPECT_EQ(headers.Count(), 1);
  f.BodyLength = 77;
  ParseMessageSource(source, headers, f, false);
  EXPECT_EQ(f.Size, 12 + 2 + 6);
  EXPECT_EQ(f.BodyLength, 77);
  // A source without an empty line is all header.
  source.SetText("Subject: s\r\nFrom: a@b");
  f.BodyLength = 0;
  ParseMessageSource(source, headers, f, false);
  EXPECT_EQ(headers.Count(), 2);
  EXPECT_EQ(f.BodyLength, 0);
}
