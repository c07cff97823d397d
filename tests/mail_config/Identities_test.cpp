// Identities and SMTP servers: stored columns and their encodings, the packed and OAuth logins,
// the lookups by sender text.
#include "MailConfigFixture.h"
#include "mail/config/MailIdentities.h"
#include "model/core/Attachments.h"

INSTANTIATE_TEST_SUITE_P(Password, MailConfig, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; });

// Every column survives insert, reload and update; addresses are 8-bit text, names UTF-8.
TEST_P(MailConfig, IdentityRoundTrip) {
  TMailIdentityList list(FDB, 0);
  TMailIdentity* i = list.AddNew();
  EXPECT_GE(i->idIdentity(), 100);
  EXPECT_TRUE(i->Modified());
  i->SetidAccount(555);
  i->SetUserName(QStringLiteral("Jörg Grün"));
  i->SetOrganization(QStringLiteral("Ünternehmen"));
  i->SetEmail(QStringLiteral("jörg@example.com"));
  i->SetReply(QStringLiteral("reply@example.com"));
  i->SetSignature(true);
  i->SetSignatureHTML(QStringLiteral("<b>Grüße</b>"));
  i->SetAlwaysRequestReadReceipt(true);
  i->SetidServer(777);
  const TDateTime stamp = EncodeDateTime(2023, 1, 2, 3, 4, 5, 678);
  i->SetLastChanged(stamp);
  list.Store(false);
  EXPECT_FALSE(i->Modified());

  if (!Encrypted()) {
    EXPECT_EQ(RawColumn(QStringLiteral("select Email from MailIdentities")), QByteArray("j\xF6rg@example.com"));
    EXPECT_EQ(RawColumn(QStringLiteral("select UserName from MailIdentities")), QStringLiteral("Jörg Grün").toUtf8());
  }

  TMailIdentityList again(Open(), 555);
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  TMailIdentity* r = again[0];
  EXPECT_EQ(r->idIdentity(), i->idIdentity());
  EXPECT_EQ(r->idAccount(), 555);
  EXPECT_EQ(r->LastChanged(), stamp);
  EXPECT_EQ(r->UserName(), QStringLiteral("Jörg Grün"));
  EXPECT_EQ(r->Organization(), QStringLiteral("Ünternehmen"));
  EXPECT_EQ(r->Email(), QStringLiteral("jörg@example.com"));
  EXPECT_EQ(r->Reply(), QStringLiteral("reply@example.com"));
  EXPECT_TRUE(r->Signature());
  EXPECT_EQ(r->SignatureHTML(), QStringLiteral("<b>Grüße</b>"));
  EXPECT_TRUE(r->AlwaysRequestReadReceipt());
  EXPECT_EQ(r->idServer(), 777);
  EXPECT_FALSE(r->Modified());

  // The update path: no second row, emptied texts read back empty.
  r->SetSignature(false);
  r->SetSignatureHTML(QString());
  r->SetOrganization(QString());
  again.Store(false);
  TMailIdentityList third(Open(), 0);
  third.LoadAll();
  ASSERT_EQ(third.Count(), 1);
  EXPECT_FALSE(third[0]->Signature());
  EXPECT_TRUE(third[0]->SignatureHTML().isEmpty());
  EXPECT_TRUE(third[0]->Organization().isEmpty());
}

// A setter stamps LastChanged and marks the record only when the value differs.
TEST_P(MailConfig, IdentitySettersChangeOnlyOnDifference) {
  TMailIdentityList list(FDB, 0);
  TMailIdentity* i = list.AddNew();
  i->SetUserName(QStringLiteral("A"));
  list.Store(false);
  const TDateTime t = FreezeNow();
  i->SetUserName(QStringLiteral("A"));
  EXPECT_FALSE(i->Modified());
  EXPECT_NE(i->LastChanged(), t);
  i->SetUserName(QStringLiteral("a"));
  EXPECT_TRUE(i->Modified());
  EXPECT_EQ(i->LastChanged(), t);
}

TEST(MailIdentity, FromText) {
  struct Case {
    const char* Name;
    const char* Email;
    const char* Expected;
  } cases[] = {
      {"John Smith", "john@x.org", "John Smith <john@x.org>"},
      {"", "john@x.org", "<john@x.org>"},
      {"John Smith", "", "John Smith"},
      {"  John ", "", "John"},
      {"", "", ""},
  };
  TMailIdentityList list(nullptr, 0);
  for (const Case& c : cases) {
    TMailIdentity* i = list.AddNew();
    i->SetUserName(QString::fromUtf8(c.Name));
    i->SetEmail(QString::fromUtf8(c.Email));
    EXPECT_EQ(i->FromText(), QString::fromUtf8(c.Expected)) << c.Name << "/" << c.Email;
  }
}

// The sender-text lookup: exact FromText first, then the address ignoring case, then the
// display name ignoring case; the last identity for a text without any address.
TEST(MailIdentity, IndexOfIdentityBySenderText) {
  TMailIdentityList list(nullptr, 0);
  auto add = [&](const char* name, const char* email) {
    TMailIdentity* i = list.AddNew();
    i->SetUserName(QString::fromUtf8(name));
    i->SetEmail(QString::fromUtf8(email));
  };
  EXPECT_EQ(list.IndexOfIdentity(QStringLiteral("a@b.c")), -1);  // empty list
  add("Work", "Me@Work.example");
  add("Home Person", "me@home.example");
  add("Work", "other@work.example");
  struct Case {
    const char* Text;
    int Expected;
  } cases[] = {
      {"Home Person <me@home.example>", 1},
      {"Somebody <ME@WORK.EXAMPLE>", 0},       // address, letter case ignored
      {"\"HOME PERSON\" <x@y.example>", 1},    // display name, letter case ignored
      {"Work <nobody@nowhere.example>", 2},    // the last of two equal names
      {"", 2},                                 // no address at all: the last identity
      {"stranger@nowhere.example", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(list.IndexOfIdentity(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}

// Load by id appends; LoadAll of all accounts follows the accounts' order; deleting an identity
// that the list does not hold still deletes its row.
TEST_P(MailConfig, IdentityLoadAndDelete) {
  Exec(QStringLiteral("insert into MailAccountView (idAccount,Name,AccountIndex) values(200,'B',1)"));
  Exec(QStringLiteral("insert into MailAccountView (idAccount,Name,AccountIndex) values(300,'A',0)"));
  TMailIdentityList list(FDB, 0);
  TMailIdentity* a = list.AddNew();
  a->SetidAccount(200);
  TMailIdentity* b = list.AddNew();
  b->SetidAccount(300);
  list.Store(false);

  TMailIdentityList all(Open(), 0);
  all.LoadAll();
  ASSERT_EQ(all.Count(), 2);
  EXPECT_EQ(all[0]->idAccount(), 300);
  EXPECT_EQ(all[1]->idAccount(), 200);

  TMailIdentityList some(Open(), 200);
  some.LoadAll();
  ASSERT_EQ(some.Count(), 1);
  some.Load(b->idIdentity());
  ASSERT_EQ(some.Count(), 2);
  EXPECT_EQ(some.FindIdentity(b->idIdentity())->idAccount(), 300);
  some.Load(12345);  // no such row
  EXPECT_EQ(some.Count(), 2);

  TMailIdentityList empty(Open(), 999);
  empty.DeleteIdentity(a->idIdentity());
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailIdentities")), 1);
  some.DeleteIdentity(b->idIdentity());
  EXPECT_EQ(some.Count(), 1);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailIdentities")), 0);
}

// A new server has port 25, a fresh id and is written by Store; login and password share one
// column split at the first "|".
TEST_P(MailConfig, SMTPServerRoundTripAndPackedLogin) {
  TMailSMTPServerList list(FDB);
  TMailSMTPServer* s = list.AddNew();
  EXPECT_EQ(s->Port(), 25);
  EXPECT_GE(s->idServer(), 100);
  EXPECT_TRUE(s->Modified());
  s->SetServer(QStringLiteral("smtp.exämple.com"));
  s->SetSSL(2);
  s->SetLogin(QStringLiteral("user"));
  s->SetPass(QStringLiteral("pa|ss"));
  TMailSMTPServer* plain = list.AddNew();
  list.Store(false);
  if (!Encrypted()) {
    EXPECT_EQ(RawColumn(QStringLiteral("select Login from MailSMTPServers where idServer=%1").arg(s->idServer())),
              QByteArray("user|pa|ss"));
    EXPECT_EQ(RawColumn(QStringLiteral("select Server from MailSMTPServers where idServer=%1").arg(s->idServer())),
              QByteArray("smtp.ex\xE4mple.com"));
  }

  TMailSMTPServerList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 2);
  TMailSMTPServer* r = again.FindServer(s->idServer());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Server(), QStringLiteral("smtp.exämple.com"));
  EXPECT_EQ(r->Port(), 25);
  EXPECT_EQ(r->SSL(), 2);
  EXPECT_EQ(r->Login(), QStringLiteral("user"));
  EXPECT_EQ(r->Pass(), QStringLiteral("pa|ss"));
  EXPECT_FALSE(r->Modified());
  EXPECT_TRUE(again.FindServer(plain->idServer())->Login().isEmpty());

  // Load by id replaces the list.
  again.Load(plain->idServer());
  ASSERT_EQ(again.Count(), 1);
  again.Load(4242);
  EXPECT_EQ(again.Count(), 0);
}

TEST_P(MailConfig, SMTPLoginWithoutBarReadsEmpty) {
  Exec(QStringLiteral("insert into MailSMTPServerView (idServer,Server,Port,Login) values(150,'h',587,'loginonly')"));
  if (Encrypted()) GTEST_SKIP() << "the row was written without the cipher";
  TMailSMTPServerList list(FDB);
  list.LoadAll();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->Port(), 587);
  EXPECT_TRUE(list[0]->Login().isEmpty());
  EXPECT_TRUE(list[0]->Pass().isEmpty());
}

// An OAuth login shows as "XOAUTH2" and its user name as DisplayLogin; setting DisplayLogin on
// another login does nothing.
TEST(MailSMTPServer, OAuthLogin) {
  TMailSMTPServerList list(nullptr);
  TMailSMTPServer* s = list.AddNew();
  s->SetLogin(QStringLiteral("XOA2_someone@gmail.com"));
  EXPECT_EQ(s->Login(), QStringLiteral("XOAUTH2"));
  EXPECT_EQ(s->DisplayLogin(), QStringLiteral("someone@gmail.com"));
  s->SetModified(false);
  s->SetDisplayLogin(QStringLiteral("someone@gmail.com"));
  EXPECT_FALSE(s->Modified());
  s->SetDisplayLogin(QStringLiteral("other@gmail.com"));
  EXPECT_TRUE(s->Modified());
  EXPECT_EQ(s->StoredLogin(), QStringLiteral("XOA2_other@gmail.com"));

  TMailSMTPServer* p = list.AddNew();
  p->SetLogin(QStringLiteral("plain"));
  p->SetModified(false);
  p->SetDisplayLogin(QStringLiteral("changed"));
  EXPECT_FALSE(p->Modified());
  EXPECT_EQ(p->Login(), QStringLiteral("plain"));
  EXPECT_EQ(p->DisplayLogin(), QStringLiteral("plain"));
}

TEST(MailSMTPServer, OAuthServiceByServerName) {
  struct Case {
    const char* Server;
    TMailOAuthService Expected;
  } cases[] = {
      {"smtp.gmail.com", mosGoogle},         {"imap.googlemail.com", mosGoogle},
      {"smtp-mail.outlook.com", mosOutlook}, {"outlook.office365.com", mosOffice365},
      {"smtp.office365.com", mosOffice365},  {"smtp.yandex.ru", mosYandex},
      {"smtp.mail.yahoo.com", mosYahoo},     {"SMTP.GMAIL.COM", mosGoogle},
      {"mail.example.org", mosUnknown},      {"", mosUnknown},
      // Yahoo is tested before Google.
      {"yahoo.gmail.example", mosYahoo},
  };
  TMailSMTPServerList list(nullptr);
  TMailSMTPServer* s = list.AddNew();
  for (const Case& c : cases) {
    s->SetServer(QString::fromUtf8(c.Server));
    EXPECT_EQ(s->OAuthService(), c.Expected) << c.Server;
  }
}

TEST_P(MailConfig, SMTPServerDelete) {
  TMailSMTPServerList list(FDB);
  TMailSMTPServer* s = list.AddNew();
  list.Store(false);
  TMailSMTPServerList other(Open());
  other.DeleteServer(s->idServer());  // not in that list: the row goes all the same
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailSMTPServers")), 0);
  list.DeleteServer(s->idServer());
  EXPECT_EQ(list.Count(), 0);
}

// An identity's attachments are rows keyed by its id: they show as attachments of the identity
// kind and go with the identity.
TEST_P(MailConfig, IdentityAttachmentsGoWithTheIdentity) {
  TMailIdentityList list(FDB, 0);
  TMailIdentity* i = list.AddNew();
  list.Store(false);
  TAttachmentList files(FDB, i->idIdentity());
  files.AddNew()->LoadDataFromStream(QByteArrayLiteral("signature logo"));
  files[0]->SetFileName(QStringLiteral("logo.png"));
  files.Store(false, false);

  TAttachmentList all(Open(), 0);
  all.Load(itMailIdentity, 0);
  ASSERT_EQ(all.Count(), 1);
  EXPECT_EQ(all[0]->idParent, i->idIdentity());
  EXPECT_EQ(all[0]->FileName(), QStringLiteral("logo.png"));

  list.DeleteIdentity(i->idIdentity());
  all.Load(itMailIdentity, 0);
  EXPECT_EQ(all.Count(), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Attachments")), 0);
}
