// Messages on real databases: the row with its three blobs, the address rows and the thread
// index, stores without source, copies, streams and translations.
#include <gtest/gtest.h>

#include <QBuffer>

#include "MailTest.h"
#include "database/Data.h"
#include "mail/messages/MessageList.h"
#include "model/config/Categories.h"
#include "model/core/CompressedBlob.h"

namespace {

class Messages : public MailDB {
 protected:
  /// A new message of the inbox made from a source (lines joined with CR LF).
  TMessage* NewMessage(TMessageList& List, const QStringList& Lines, int32_t Folder = Inbox) {
    TMessage* m = List.AddNew();
    m->SetidFolder(Folder);
    m->SetidAccount(Account);
    m->SetSourceText(Lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return m;
  }
};

const QStringList Sample = {
    QStringLiteral("Received: from b by c; Tue, 2 Jan 2024 10:00:05 +0000"),
    QStringLiteral("Received: from a by b; Tue, 2 Jan 2024 10:00:00 +0000"),
    QStringLiteral("Date: Tue, 2 Jan 2024 09:59:00 +0000"),
    QStringLiteral("From: \"Ann Smith\" <Ann@Example.COM>"),
    QStringLiteral("To: Bob <bob@example.com>, carl@example.com"),
    QStringLiteral("Cc: ann@example.com, Dora <DORA@example.com>"),
    QStringLiteral("Subject: =?UTF-8?B?R3LDvMOfZQ==?= again"),
    QStringLiteral("Message-ID: <m1@example.com>"),
    QStringLiteral("References: <r0@x> <r1@x>"),
    QStringLiteral("Content-Type: text/plain; charset=utf-8"),
    QString(),
    QStringLiteral("Hello there,"),
    QStringLiteral("second line"),
};

}  // namespace

QIRO_MAIL_SUITE(Messages);

// A message written with its source reads back with the same fields; the header lines, the
// source and the plain text come back from their blobs only when asked for.
TEST_P(Messages, StoredWithSourceReadsBack) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Sample);
  m->SetUnread(true);
  m->SetFlagged(true);
  m->SetTags(QStringLiteral("work"));
  const QByteArray source = m->Source().Text();
  m->Store(false, true, true);
  EXPECT_FALSE(m->Modified());

  TMessageList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  TMessage* r = again[0];
  EXPECT_EQ(r->idItem(), m->idItem());
  EXPECT_EQ(r->Subject(), QStringLiteral("Grüße again"));
  EXPECT_EQ(r->Created(), m->Created());
  EXPECT_EQ(r->Sent(), m->Sent());
  EXPECT_EQ(r->Received(), m->Received());
  EXPECT_EQ(r->Status(), msDraft);
  EXPECT_TRUE(r->Unread());
  EXPECT_TRUE(r->Flagged());
  EXPECT_EQ(r->StoredTags(), QStringLiteral("work"));
  EXPECT_EQ(r->Size(), source.size());
  EXPECT_EQ(r->MessageID(), QStringLiteral("m1@example.com"));
  EXPECT_EQ(r->ThreadID(), QStringLiteral("r0@x"));
  EXPECT_EQ(r->idParent(), 0);  // no In-Reply-To: resolved to no parent
  EXPECT_EQ(r->FollowUp(), -2);
  EXPECT_FALSE(r->Modified());
  // Lazy parts.
  EXPECT_EQ(r->Headers().Count(), 10);
  EXPECT_EQ(r->From(), QStringLiteral("Ann Smith"));
  EXPECT_EQ(r->Recipient(), QStringLiteral("Bob, carl@example.com"));
  EXPECT_EQ(r->Source().Text(), source);
  EXPECT_EQ(r->BodyText(), QStringLiteral("Hello there,\r\nsecond line"));
  EXPECT_FALSE(r->Modified());  // reading the source marks nothing

  if (!GetParam()) {
    // Each blob is one zlib stream.
    auto raw = OpenTestDB(FFile);
    auto q = raw->ExecReadSQL(QStringLiteral("select Headers,Body,BodyText from MessageView"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(HasZlibHeader(q->Field(i).AsBlob())) << i;
    EXPECT_EQ(*ZlibInflate(q->Field(1).AsBlob()), QByteArray("Hello there,\r\nsecond line\r\n"));
    q->Close();
  }
}

// Empty parts are NULL; a damaged blob reads as empty instead of failing.
TEST_P(Messages, NullAndDamagedBlobs) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, {QStringLiteral("Subject: only headers")});
  m->Store(false, true, true);
  EXPECT_EQ(RawRows(QStringLiteral("select count(*) from MessageView where Body is null and BodyText is null")),
            QStringList{QStringLiteral("1")});
  Exec(QStringLiteral("update MessageView set Headers=x'789C0102030405' where idMessage=%1").arg(m->idItem()));

  TMessageList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  // The damaged header blob gives no line: the message shows one empty header line.
  EXPECT_EQ(again[0]->Headers().Count(), 1);
  EXPECT_EQ(again[0]->Headers()[0], QByteArray());
  EXPECT_EQ(again[0]->BodyText(), QString());
}

// Address rows: every address lower-cased once, with the type of its first occurrence in the
// order From, To, Cc, Bcc; a second store rewrites them.
TEST_P(Messages, AddressRows) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Sample);
  m->Store(false, true, true);
  // Read through the message's own connection: a protected database enciphers the addresses.
  const auto rows = [this] {
    TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select Email,EmailType from MessageEmailView"));
    QStringList out;
    while (!q->Eof()) {
      out << q->Field(0).AsString() + u'|' + QString::number(q->Field(1).AsInteger());
      q->Next();
    }
    q->Close();
    out.sort();
    return out;
  };
  const QStringList expected = {QStringLiteral("ann@example.com|0"), QStringLiteral("bob@example.com|1"),
                                QStringLiteral("carl@example.com|1"), QStringLiteral("dora@example.com|2")};
  EXPECT_EQ(rows(), expected);
  m->SetFlagged(true);
  m->Store(false, true, true);
  EXPECT_EQ(rows(), expected);
}

// A new message whose parent lies in another folder is also shown in that folder's
// conversation; a parent in the same folder or without a stored row adds nothing.
TEST_P(Messages, ThreadIndexOfNewReplies) {
  TMessageList list(FDB);
  TMessage* parent = NewMessage(list, {QStringLiteral("Message-ID: <p@x>"), QStringLiteral("Subject: p")}, Other);
  parent->Store(false, true, true);
  const QStringList replyHeaders = {QStringLiteral("Message-ID: <c@x>"), QStringLiteral("In-Reply-To: <p@x>")};
  TMessage* reply = NewMessage(list, replyHeaders);
  EXPECT_EQ(reply->idParent(), -1);  // to be looked up when stored
  reply->Store(false, true, true);
  EXPECT_EQ(reply->idParent(), parent->idItem());
  EXPECT_EQ(RawRows(QStringLiteral("select idItem,idParent from IndexView")),
            QStringList{QStringLiteral("%1|%2").arg(reply->idItem()).arg(Other)});

  TMessage* sameFolder = NewMessage(list, {QStringLiteral("In-Reply-To: <p@x>")}, Other);
  sameFolder->Store(false, true, true);
  TMessage* unknown = NewMessage(list, {QStringLiteral("In-Reply-To: <nobody@x>")});
  unknown->Store(false, true, true);
  EXPECT_EQ(unknown->idParent(), -1);  // looked up again at the next store
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from IndexView")), 1);
}

// Without source only the row is written; a row deleted meanwhile is inserted again, without
// blobs. A message that is not modified writes nothing.
TEST_P(Messages, StoreWithoutSource) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Sample);
  m->Store(false, true, true);
  Exec(QStringLiteral("delete from MessageView"));
  m->SetStatus(msReply);
  m->Store(false);
  EXPECT_EQ(RawRows(QStringLiteral("select Status from MessageView where Headers is null and Body is null")),
            QStringList{QStringLiteral("1")});
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MessageEmailView")), 0);

  Exec(QStringLiteral("update MessageView set Status=2"));
  m->Store(false, true, true);  // not modified
  EXPECT_EQ(RawInt(QStringLiteral("select Status from MessageView")), 2);
}

// The status byte carries the processed invitation in its second byte.
TEST_P(Messages, StatusWithProcessedInvitation) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Sample);
  m->SetStatus(msDraft);
  m->SetHasProcessedInvite(true);
  m->Store(false, true, true);
  EXPECT_EQ(RawInt(QStringLiteral("select Status from MessageView")), 259);
  TMessageList again(Open());
  again.LoadAll();
  EXPECT_EQ(again[0]->Status(), msDraft);
  EXPECT_TRUE(again[0]->HasProcessedInvite());
}

// Only the first line of the plain text marks a PGP body.
TEST_P(Messages, PGPFlagsFromTheFirstLine) {
  const struct {
    const char* Body;
    int Flags;
  } cases[] = {{"-----BEGIN PGP SIGNED MESSAGE-----", 2},
               {"-----BEGIN PGP MESSAGE-----", 1},
               {"hello\r\n-----BEGIN PGP MESSAGE-----", 0}};
  for (const auto& c : cases) {
    TMessageList list(FDB);
    TMessage* m = NewMessage(list, {QStringLiteral("Subject: s"), QString(), QString::fromLatin1(c.Body)});
    m->SetPGPFlags(3);
    m->Store(false, true, true);
    EXPECT_EQ(RawInt(QStringLiteral("select PGPFlags from MessageView where idMessage=%1").arg(m->idItem())), c.Flags)
        << c.Body;
  }
}

// The engine's copy: status, read state, flag and tags as they are (a forwarded message arrives
// forwarded); Received comes from the copied source, Sent from the original.
TEST_P(Messages, AssignCopiesTheFlagsAsValues) {
  TMessageList source(FDB);
  TMessage* m = NewMessage(source, {QStringLiteral("Date: Mon, 1 Jan 2024 08:00:00 +0000"), QStringLiteral("Subject: s"),
                                    QString(), QStringLiteral("body")});
  m->SetStatus(msForward);
  m->SetUnread(false);
  m->SetSent(Ms(2024, 1, 1, 9, 0, 0));
  m->SetCharSet(QStringLiteral("KOI8-R"));
  m->SetTags(QStringLiteral("a b"));
  m->Category().SetidCategory(1);
  m->Store(false, true, true);

  TMessageList loaded(Open());
  loaded.LoadAll();
  TMessageList target(Open());
  TMessage* t = target.AddNew();
  t->Assign(*loaded[0], false);
  EXPECT_EQ(t->Status(), msForward);
  EXPECT_FALSE(t->Unread());
  EXPECT_EQ(t->Sent(), Ms(2024, 1, 1, 9, 0, 0));
  EXPECT_EQ(t->Received(), TDateTime());
  EXPECT_EQ(t->UserCharSet(), QStringLiteral("KOI8-R"));
  EXPECT_EQ(t->StoredTags(), QStringLiteral("a,b"));
  EXPECT_EQ(t->Category().idCategory(), 1);
  EXPECT_EQ(t->idFolder(), Inbox);
  EXPECT_EQ(t->Source().Text(), m->Source().Text());
  EXPECT_NE(t->idItem(), m->idItem());
}

// Translations: one entry per language pair, the later text wins, and they come back.
TEST_P(Messages, Translations) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Sample);
  m->Store(false, true, true);
  m->PutTranslation(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Hallo, erst"));
  m->PutTranslation(QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("Bonjour"));
  m->PutTranslation(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Hallo, \"zwei\""));
  m->DetectedLangs = QStringLiteral("en");
  EXPECT_EQ(m->BodyText(), QStringLiteral("Hallo, \"zwei\""));
  m->StoreTranslations();
  m->StoreTranslations();  // now an update
  TMessageList again(Open());
  again.LoadAll();
  TMessage* r = again[0];
  r->LoadTranslations();
  EXPECT_TRUE(r->TransIsStored());
  EXPECT_EQ(r->Translations(), (QStringList{QStringLiteral("en_fr=Bonjour"), QStringLiteral("en_de=Hallo, \"zwei\"")}));
  EXPECT_EQ(r->CurrTranslationFrom, QStringLiteral("en"));
  EXPECT_EQ(r->CurrTranslationTo, QStringLiteral("de"));
  EXPECT_EQ(r->DetectedLangs, QStringLiteral("en"));
  EXPECT_TRUE(r->HasTranslation(QStringLiteral("en"), QStringLiteral("fr")));
  // The stored plain text stays the message's own.
  r->CurrTranslationTo.clear();
  r->CurrTranslationFrom.clear();
  EXPECT_EQ(r->BodyText(), QStringLiteral("Hello there,\r\nsecond line"));
}

// A stream gives a message with a new id and the same source, dates, flags, texts and category.
TEST_P(Messages, StreamRoundTrip) {
  TMessageList list(FDB);
  TMessage* m = NewMessage(list, Sample);
  m->SetStatus(msReply);
  m->SetFlagged(true);
  m->SetTags(QStringLiteral("x"));
  m->SetCharSet(QStringLiteral("UTF-8"));
  m->Category().SetidCategory(2);
  m->References();
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  list.StoreToStream(buffer);
  buffer.seek(0);
  TMessageList copy(FDB);
  copy.LoadFromStream(buffer);
  ASSERT_EQ(copy.Count(), 1);
  TMessage* c = copy[0];
  EXPECT_NE(c->idItem(), m->idItem());
  EXPECT_EQ(c->Source().Text(), m->Source().Text());
  EXPECT_EQ(c->Created(), m->Created());
  EXPECT_EQ(c->Sent(), m->Sent());
  EXPECT_EQ(c->Received(), m->Received());
  EXPECT_EQ(c->Size(), m->Size());
  EXPECT_EQ(c->Status(), msReply);
  EXPECT_TRUE(c->Flagged());
  EXPECT_EQ(c->StoredTags(), QStringLiteral("x"));
  EXPECT_EQ(c->UserCharSet(), QStringLiteral("UTF-8"));
  EXPECT_EQ(c->MessageID(), m->MessageID());
  EXPECT_EQ(c->References(), m->References());
  EXPECT_EQ(c->Category().idCategory(), 2);
}

// Setting the source runs the parser once; the cached header values follow the source.
TEST_P(Messages, HeaderValuesFromTheSource) {
  TMessageList list(FDB);
  TMessage* m = list.AddNew();
  int changes = 0;
  m->Source().SetOnChanging([&](TRawByteStringList*) { ++changes; });
  m->SetSourceText("Subject: one\r\nX-Priority: 5\r\n\r\nbody\r\n");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(m->Modified());
  EXPECT_EQ(m->Subject(), QStringLiteral("one"));
  EXPECT_EQ(m->Priority(), -2);
  EXPECT_EQ(m->CC(), QString());
  EXPECT_EQ(m->Recipient(), QStringLiteral(" "));
  EXPECT_EQ(m->MessageID(), QString::number(m->idItem()));
  EXPECT_EQ(m->Created(), FClock);  // no Date, no Received: now
  m->SetSourceText("Subject: two\r\nCc: x@y\r\n\r\n");
  EXPECT_EQ(m->Subject(), QStringLiteral("two"));
  EXPECT_EQ(m->CC(), QStringLiteral("x@y"));
  EXPECT_EQ(m->Priority(), 0);
}

// A sent message that asks for a receipt announces it when it becomes read, once.
TEST_P(Messages, ReadReceiptRequest) {
  TMessageList list(FDB);
  int asked = 0;
  list.OnMDNToBeSent = [&](TMessage*) { ++asked; };
  TMessage* m = NewMessage(list, {QStringLiteral("Disposition-Notification-To: a@b"), QStringLiteral("Subject: s")});
  m->SetUnread(true);
  m->SetSent(TDateTime());
  m->SetUnread(false);
  EXPECT_EQ(asked, 0);  // no sent date
  m->SetUnread(true);
  m->SetSent(Ms(2024, 1, 1, 0, 0, 0));
  m->SetUnread(false);
  EXPECT_EQ(asked, 1);
  m->SetMDNSent(true);
  m->SetUnread(true);
  m->SetUnread(false);
  EXPECT_EQ(asked, 1);
}

// OnNewMessage fires for the first store with source only.
TEST_P(Messages, NewMessageEvent) {
  TMessageList list(FDB);
  int fired = 0;
  list.OnNewMessage = [&](TMessage*) { ++fired; };
  TMessage* m = NewMessage(list, Sample);
  m->Store(false, true, true);
  m->SetFlagged(true);
  m->Store(false, true, true);
  EXPECT_EQ(fired, 1);
}
