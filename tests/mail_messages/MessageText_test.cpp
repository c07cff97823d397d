// The texts of messages on real databases, stored and read back: the character set named in
// every form of the Content-Type header, bodies in sets of two and four bytes a character, and
// single parts that are files rather than text.
#include <gtest/gtest.h>

#include "MailTest.h"
#include "mail/messages/MessageList.h"
#include "model/core/Attachments.h"

namespace {

class MessageText : public MailDB {
 protected:
  /// The one stored message, loaded anew with its attachment rows.
  TMessage* Reload(TMessageList& List) {
    List.LoadAll();
    EXPECT_EQ(List.Count(), 1);
    List.LoadAttachments();
    return List.Count() == 1 ? List[0] : nullptr;
  }
};

const QByteArray Head = "From: a@example.com\r\nMessage-ID: <t@x>\r\nDate: Tue, 2 Jan 2024 09:59:00 +0000\r\n";

}  // namespace

QIRO_MAIL_SUITE(MessageText);

// The subject's raw 8-bit bytes and the body are read in the set that Content-Type names,
// however the parameter is written: plain, quoted, after blanks, tabs or a fold, followed by a
// comment, or in the RFC 2231 forms with and without a language.
TEST_P(MessageText, CharSetOfEveryContentTypeForm) {
  const char* forms[] = {
      "text/plain;charset=koi8-r",
      "text/plain; charset = \"koi8-r\"",
      "text/plain;\tcharset=koi8-r",
      "text/plain; charset=koi8-r (Russian)",
      "text/plain;\r\n\tcharset=koi8-r",
      "text/plain; charset*=''koi8-r",
      "text/plain; charset*=us-ascii'ru'koi8-r",
      "text/plain;\r\n charset*=us-ascii''KOI8-R; format=flowed",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    Exec(QStringLiteral("delete from MessageView"));
    TMessageList list(FDB);
    TMessage* m = NewMessage(list, Head + "Subject: \xe1\xc2\r\nContent-Type: " + form + "\r\n\r\n\xf7\xd7\r\n");
    EXPECT_EQ(m->Subject(), QStringLiteral(u"Аб"));
    m->Store(false, true, true);
    TMessageList again(Open());
    TMessage* r = Reload(again);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Subject(), QStringLiteral(u"Аб"));
    EXPECT_EQ(r->BodyText(), QStringLiteral(u"Вв"));
  }
}

// Bodies in UTF-16 and UTF-32, with and without a byte-order mark, keep their text: as the
// stored plain text of a single-part message, and as the file a text part becomes.
TEST_P(MessageText, WideCharacterSets) {
  const QString text = QStringLiteral(u"Grüße 中");
  struct TCase {
    const char* CharSet;
    QByteArray Bytes;
  };
  const auto utf16 = [&](bool bigEndian, bool bom) {
    QByteArray b;
    if (bom) b += bigEndian ? QByteArray("\xfe\xff", 2) : QByteArray("\xff\xfe", 2);
    for (QChar c : text) {
      const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xff);
      b += bigEndian ? hi : lo;
      b += bigEndian ? lo : hi;
    }
    return b;
  };
  QByteArray utf32;
  for (QChar c : text) {
    utf32 += static_cast<char>(c.unicode() & 0xff);
    utf32 += static_cast<char>(c.unicode() >> 8);
    utf32 += QByteArray(2, '\0');
  }
  const TCase cases[] = {
      {"utf-16le", utf16(false, false)}, {"UTF-16LE", utf16(false, true)}, {"UTF-16BE", utf16(true, false)},
      {"utf-16be", utf16(true, true)},   {"UTF-16", utf16(false, true)},   {"UTF-16", utf16(true, false)},
      {"UTF-32LE", utf32},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.CharSet) + " " + c.Bytes.toHex().toStdString());
    const QByteArray base64 = c.Bytes.toBase64();
    // A single text part: its plain text is stored and read back.
    Exec(QStringLiteral("delete from MessageView"));
    {
      TMessageList list(FDB);
      // The header's raw 8-bit text is never in the body's set of two or four bytes a character.
      TMessage* m = NewMessage(list, Head + "Subject: Gr\xc3\xbc\xc3\x9f\r\nContent-Type: text/plain; charset=" +
                                         c.CharSet + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n");
      EXPECT_EQ(m->BodyText(), text);
      m->Store(false, true, true);
      TMessageList again(Open());
      TMessage* r = Reload(again);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->BodyText(), text);
      EXPECT_EQ(r->Subject(), QStringLiteral(u"Gr\u00fc\u00df"));
    }
    // A text part that is no plain text or HTML becomes a UTF-8 file with its text.
    Exec(QStringLiteral("delete from MessageView"));
    {
      TMessageList list(FDB);
      TMessage* m = NewMessage(list, Head + "Subject: s\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                            "--b\r\nContent-Type: text/plain\r\n\r\nsee file\r\n"
                                            "--b\r\nContent-Type: text/csv; name=\"w.csv\"; charset=" + c.CharSet +
                                         "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n--b--\r\n");
      m->Store(false, true, true);
      TMessageList again(Open());
      TMessage* r = Reload(again);
      ASSERT_TRUE(r);
      ASSERT_EQ(r->Attachments().Count(), 1);
      EXPECT_EQ(r->Attachments()[0]->FileName(), QStringLiteral("w.csv"));
      EXPECT_EQ(r->Attachments()[0]->DataStream(), "\xEF\xBB\xBF" + text.toUtf8() + "\r\n");
      EXPECT_EQ(r->BodyText(), QStringLiteral("see file"));
    }
  }
}

// A single part that is no text (a PDF, a picture) gives no body text, neither before the
// message is stored nor in the stored plain text, even when the text was asked for first.
TEST_P(MessageText, NoBodyTextFromAPartThatIsNoText) {
  const char* types[] = {"application/pdf; name=\"a.pdf\"", "image/png", "application/octet-stream",
                         "application/xhtml+xml"};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    Exec(QStringLiteral("delete from MessageView"));
    TMessageList list(FDB);
    TMessage* m = NewMessage(list, Head + "Subject: s\r\nContent-Type: " + type +
                                       "\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0x\r\nLjQKJeLjz9MK\r\n");
    EXPECT_EQ(m->BodyText(), QString());
    EXPECT_EQ(m->BodyHTML(), QString());
    m->Store(false, true, true);
    TMessageList again(Open());
    TMessage* r = Reload(again);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->BodyText(), QString());
    EXPECT_EQ(r->Attachments().Count(), 1);
  }
  // A single text part is still its own body.
  Exec(QStringLiteral("delete from MessageView"));
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Head + "Subject: s\r\nContent-Type: text/plain\r\n\r\nhello\r\n");
  EXPECT_EQ(m->BodyText(), QStringLiteral("hello"));
}
