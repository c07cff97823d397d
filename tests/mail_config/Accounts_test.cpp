// Mail accounts: the stored columns with their sign-packed values, the conditional folder
// columns, the built-in accounts, the lazily made identity and server, the folder loading.
#include "MailConfigFixture.h"
#include "mail/config/MailAccounts.h"

namespace {
QString AccountRow(int32_t id, const QString& column) {
  return QStringLiteral("select %1 from MailAccounts where idAccount=%2").arg(column).arg(id);
}
}  // namespace

// A new account stores and reads back its defaults; the 8-bit server and login survive.
TEST_P(MailConfig, AccountDefaultsRoundTrip) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  EXPECT_GE(a->idAccount(), 100);
  EXPECT_TRUE(a->Modified());
  a->SetName(QStringLiteral("Pöst"));
  a->SetInServer(QStringLiteral("pop.exämple.com"));
  a->SetInLogin(QStringLiteral("lögin"));
  a->SetInPass(QStringLiteral("se|cret"));
  a->SetSpecialFolders(mftSpam, 4321);
  list.Store();
  EXPECT_FALSE(a->Modified());
  if (!Encrypted()) {
    EXPECT_EQ(RawColumn(AccountRow(a->idAccount(), QStringLiteral("InLogin"))), QByteArray("l\xF6gin|se|cret"));
    EXPECT_EQ(RawColumn(AccountRow(a->idAccount(), QStringLiteral("Name"))), QStringLiteral("Pöst").toUtf8());
  }

  TMailAccountList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  TMailAccount* r = again[0];
  EXPECT_EQ(r->idAccount(), a->idAccount());
  EXPECT_EQ(r->LastChanged(), a->LastChanged());
  EXPECT_EQ(r->Name(), QStringLiteral("Pöst"));
  EXPECT_EQ(r->InServer(), QStringLiteral("pop.exämple.com"));
  EXPECT_EQ(r->InLogin(), QStringLiteral("lögin"));
  EXPECT_EQ(r->InPass(), QStringLiteral("se|cret"));
  EXPECT_EQ(r->InPort(), 110);
  EXPECT_EQ(r->Timeout(), 60);
  EXPECT_EQ(r->LeaveMsg(), 7);
  EXPECT_TRUE(r->CheckStartup());
  EXPECT_TRUE(r->InReceivingAll());
  EXPECT_TRUE(r->SpamFilter());
  EXPECT_TRUE(r->UseIdle());
  EXPECT_TRUE(r->Expanded());
  EXPECT_FALSE(r->UseGlobalFolders());
  EXPECT_FALSE(r->EmptyTrashOnExit());
  EXPECT_EQ(r->SpamDeleteDays(), 30);
  EXPECT_EQ(r->CheckEvery(), 0);
  EXPECT_EQ(r->SpecialFolders(mftSpam), 4321);
  EXPECT_EQ(r->SpecialFolders(mftInbox), 0);
  EXPECT_FALSE(r->Modified());
  EXPECT_FALSE(r->SpecialFoldersModified());
}

// CheckEvery and SpamFilter carry a flag in their sign: the complement of the number.
TEST_P(MailConfig, AccountSignPackedColumns) {
  struct Case {
    bool UseIdle;
    int32_t CheckEvery;
    bool Spam;
    int32_t Days;
    int32_t StoredCheck;
    int32_t StoredSpam;
  } cases[] = {
      {false, 10, true, 30, -11, -31},
      {true, 10, false, 30, 10, 30},
      {false, 0, true, 0, -1, -1},
      {true, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TMailAccountList list(FDB);
    TMailAccount* a = list.AddNew();
    a->SetUseIdle(c.UseIdle);
    a->SetCheckEvery(c.CheckEvery);
    a->SetSpamFilter(c.Spam);
    a->SetSpamDeleteDays(c.Days);
    list.Store();
    EXPECT_EQ(RawInt(AccountRow(a->idAccount(), QStringLiteral("CheckEvery"))), c.StoredCheck);
    EXPECT_EQ(RawInt(AccountRow(a->idAccount(), QStringLiteral("SpamFilter"))), c.StoredSpam);
    TMailAccountList again(Open());
    again.Load(a->idAccount(), true);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again[0]->UseIdle(), c.UseIdle);
    EXPECT_EQ(again[0]->CheckEvery(), c.CheckEvery);
    EXPECT_EQ(again[0]->SpamFilter(), c.Spam);
    EXPECT_EQ(again[0]->SpamDeleteDays(), c.Days);
  }
}

// A negative interval or day count would flip the flag stored in the sign: it is taken as 0.
TEST(MailAccountValues, NegativeCountsAreTakenAsZero) {
  TMailAccountList list(nullptr);
  TMailAccount* a = list.AddNew();
  a->SetCheckEvery(-5);
  a->SetSpamDeleteDays(-5);
  EXPECT_EQ(a->CheckEvery(), 0);
  EXPECT_EQ(a->SpamDeleteDays(), 0);
}

TEST_P(MailConfig, AccountLoginWithoutBarReadsEmpty) {
  if (Encrypted()) GTEST_SKIP() << "the row is written without the cipher";
  Exec(QStringLiteral("insert into MailAccountView (idAccount,InLogin,InPort,CheckStartup) values(150,'loginonly',995,2)"));
  TMailAccountList list(FDB);
  list.LoadAll();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_TRUE(list[0]->InLogin().isEmpty());
  EXPECT_TRUE(list[0]->InPass().isEmpty());
  EXPECT_EQ(list[0]->InPort(), 995);
  EXPECT_FALSE(list[0]->CheckStartup());  // only 1 reads as true
}

// An update writes the eight folder slots only when one of them changed, and binds the id as
// the statement's last parameter either way.
TEST_P(MailConfig, AccountUpdateLeavesFolderSlotsUnlessChanged) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  a->SetSpecialFolders(mftInbox, 11);
  list.Store();
  Exec(QStringLiteral("update MailAccounts set InboxFolder=99 where idAccount=%1").arg(a->idAccount()));

  a->SetName(QStringLiteral("renamed"));
  EXPECT_FALSE(a->SpecialFoldersModified());
  a->Store(false);
  EXPECT_EQ(RawInt(AccountRow(a->idAccount(), QStringLiteral("InboxFolder"))), 99);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailAccounts")), 1);
  TMailAccountList check(Open());
  check.LoadAll();
  EXPECT_EQ(check[0]->Name(), QStringLiteral("renamed"));

  a->SetSpecialFolders(mftDrafts, 15);
  a->Store(false);
  EXPECT_EQ(RawInt(AccountRow(a->idAccount(), QStringLiteral("InboxFolder"))), 11);
  EXPECT_EQ(RawInt(AccountRow(a->idAccount(), QStringLiteral("DraftsFolder"))), 15);
  EXPECT_FALSE(a->SpecialFoldersModified());
}

// Expanded is stored but is no change of the account: LastChanged stays.
TEST_P(MailConfig, ExpandedAloneKeepsLastChanged) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  list.Store();
  const TDateTime before = a->LastChanged();
  FreezeNow(before + 1.0);
  a->SetExpanded(false);
  EXPECT_TRUE(a->Modified());
  EXPECT_EQ(a->LastChanged(), before);
  list.Store();
  TMailAccountList again(Open());
  again.LoadAll();
  EXPECT_FALSE(again[0]->Expanded());
  EXPECT_EQ(again[0]->LastChanged(), before);
}

// Unnamed accounts 1 and 2 show their language texts; the setter compares with what is shown.
TEST(MailAccountValues, BuiltInNames) {
  ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409));
  TMailAccountList list(nullptr);
  TMailAccount* global = list.AddNew();
  global->SetidAccount(1);
  EXPECT_EQ(global->Name(), GetLangStr(6068));
  global->SetModified(false);
  global->SetName(GetLangStr(6068));
  EXPECT_FALSE(global->Modified());
  global->SetName(QStringLiteral("Mine"));
  EXPECT_EQ(global->Name(), QStringLiteral("Mine"));
  TMailAccount* all = list.AddAllInboxes();
  EXPECT_EQ(all->Name(), GetLangStr(6093));
  TMailAccount* other = list.AddNew();
  EXPECT_TRUE(other->Name().isEmpty());
}

// AddAllInboxes puts account 2 first, not receiving; the list's Index numbers count from 0.
TEST(MailAccountValues, AddAllInboxes) {
  TMailAccountList list(nullptr);
  TMailAccount* a = list.AddNew();
  TMailAccount* b = list.AddNew();
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(b->Index(), 1);
  TMailAccount* all = list.AddAllInboxes();
  EXPECT_EQ(list[0], all);
  EXPECT_EQ(all->idAccount(), 2);
  EXPECT_FALSE(all->InReceivingAll());
  EXPECT_EQ(all->Index(), 2);
  EXPECT_EQ(list.FindAccount(2), all);
}

// The default account of the user's parameters; else the first above 2; else the last.
TEST_P(MailConfig, DefAccount) {
  TMailAccountList empty(FDB);
  EXPECT_EQ(empty.DefAccount(), nullptr);

  TMailAccountList list(FDB);
  TMailAccount* one = list.AddNew();
  one->SetidAccount(1);
  TMailAccount* two = list.AddNew();
  two->SetidAccount(2);
  EXPECT_EQ(list.DefAccount(), two);  // no default set, no account above 2: the last
  TMailAccount* a = list.AddNew();
  TMailAccount* b = list.AddNew();
  EXPECT_EQ(list.DefAccount(), a);

  // The default account is loaded into the list when it is stored but not held.
  TMailAccountList other(FDB);
  TMailAccount* stored = other.AddNew();
  other.Store();
  Exec(QStringLiteral("insert into ParamView (MailDefAccount) values(%1)").arg(stored->idAccount()));
  TMailAccount* d = list.DefAccount();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->idAccount(), stored->idAccount());
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.DefAccount(), d);
  (void)b;
}

TEST_P(MailConfig, DeleteAccount) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  list.Store();
  const int32_t id = a->idAccount();
  TMailAccountList other(Open());
  other.DeleteAccount(id);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailAccounts")), 0);
  list.DeleteAccount(id);
  EXPECT_EQ(list.Count(), 0);
}

// Account 1 is taken from the list, else from the database, else made with its default folders
// and stored together with them.
TEST_P(MailConfig, GlobalFoldersMadeOnceAndStored) {
  TMailAccountList list(FDB);
  TMailAccount* g = list.GlobalFolders();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->idAccount(), 1);
  EXPECT_EQ(list.GlobalFolders(), g);
  EXPECT_NE(g->SpecialFolders(mftInbox), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailAccounts where idAccount=1")), 1);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailFolders where idAccount=1")), 5);

  TMailAccountList again(Open());
  TMailAccount* loaded = again.GlobalFolders();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->SpecialFolders(mftDrafts), g->SpecialFolders(mftDrafts));
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailAccounts")), 1);
}

// LoadFolders reads all folders in one query and gives each to its account; folders of accounts
// the list does not hold are skipped.
TEST_P(MailConfig, LoadFoldersDistributesRowsAndSkipsOtherAccounts) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  TMailAccount* b = list.AddNew();
  TMailAccount* c = list.AddNew();
  list.Store();
  for (auto [account, name] : {std::pair{a, "a1"}, {b, "b1"}, {a, "a2"}, {c, "c1"}}) {
    TMailFolder* f = account->Folders().AddNew();
    f->Name = QString::fromUtf8(name);
  }
  list.StoreFolders();

  TMailAccountList partial(Open());
  partial.Load(a->idAccount(), true);
  partial.Load(b->idAccount(), false);
  TMailFolder* stale = partial[0]->Folders().AddNew();  // cleared by LoadFolders
  (void)stale;
  partial.LoadFolders();
  ASSERT_EQ(partial[0]->Folders().Items.size(), 2u);
  ASSERT_EQ(partial[1]->Folders().Items.size(), 1u);
  EXPECT_EQ(partial[1]->Folders().Items[0]->Name, QStringLiteral("b1"));
  const int64_t a2 = a->Folders().Items[1]->idFolder;
  EXPECT_EQ(partial.FindFolder(a2)->Name, QStringLiteral("a2"));
  EXPECT_EQ(partial.FindFolder(c->Folders().Items[0]->idFolder), nullptr);

  // One account's own folder load.
  TMailAccountList single(Open());
  single.Load(c->idAccount(), true);
  single[0]->LoadFolders();
  ASSERT_EQ(single[0]->Folders().Items.size(), 1u);
  EXPECT_EQ(single[0]->FindFolder(c->Folders().Items[0]->idFolder)->Name, QStringLiteral("c1"));
}

TEST(MailAccountValues, AllInboxesCounts) {
  TMailAccountList list(nullptr);
  for (int i = 0; i < 2; ++i) {
    TMailAccount* a = list.AddNew();
    TMailFolder* inbox = a->Folders().AddNew();
    inbox->TotalCount = 10 * (i + 1);
    inbox->UnreadCount = i + 1;
    a->SetSpecialFolders(mftInbox, static_cast<int32_t>(inbox->idFolder));
    TMailFolder* other = a->Folders().AddNew();
    other->TotalCount = 1000;
    other->UnreadCount = 1000;
  }
  TMailAccount* noInbox = list.AddNew();
  noInbox->Folders().AddNew()->TotalCount = 500;
  EXPECT_EQ(list.AllInboxesTotalCount(), 30);
  EXPECT_EQ(list.AllInboxesUnreadCount(), 3);
}

// The default identity and the outgoing server are made on demand and taken without marking the
// account; an id naming a stored row is loaded.
TEST_P(MailConfig, DefIdentityAndOutServerOnDemand) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  list.Store();
  TMailIdentity* def = a->DefIdentity();
  ASSERT_TRUE(def);
  EXPECT_EQ(a->idIdentity(), def->idIdentity());
  EXPECT_EQ(def->idAccount(), a->idAccount());
  EXPECT_FALSE(a->Modified());
  EXPECT_EQ(a->DefIdentity(), def);
  TMailSMTPServer* out = a->OutServer();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Port(), 25);
  EXPECT_EQ(a->idOutServer(), out->idServer());
  EXPECT_FALSE(a->Modified());
  EXPECT_EQ(a->OutServer(), out);

  // Stored explicitly, they are found again by a fresh account object; an identity of another
  // account named as default is loaded into the list.
  def->SetEmail(QStringLiteral("me@x.example"));
  def->Store(false);
  out->SetServer(QStringLiteral("smtp.x.example"));
  out->Store(false);
  a->SetModified(true);
  a->Store(false);
  TMailAccountList again(Open());
  again.LoadAll();
  TMailAccount* r = again[0];
  EXPECT_EQ(r->DefIdentity()->Email(), QStringLiteral("me@x.example"));
  EXPECT_EQ(r->OutServer()->Server(), QStringLiteral("smtp.x.example"));

  TMailIdentityList foreign(FDB, 777);
  TMailIdentity* f = foreign.AddNew();
  foreign.Store(false);
  r->SetidIdentity(f->idIdentity());
  EXPECT_EQ(r->DefIdentity()->idIdentity(), f->idIdentity());

  // A server id without a row gives none.
  r->SetidOutServer(5555);
  EXPECT_EQ(r->OutServer(), nullptr);
}

// FindIdentityID: the default identity by FromText, address or display name; then any identity
// of the account by the list's sender lookup; else 0.
TEST_P(MailConfig, FindIdentityID) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  list.Store();
  TMailIdentity* def = a->DefIdentity();
  def->SetUserName(QStringLiteral("me"));
  def->SetEmail(QStringLiteral("me@home.example"));
  TMailIdentity* work = a->Identities().AddNew();
  work->SetUserName(QStringLiteral("Work"));
  work->SetEmail(QStringLiteral("Boss@Work.example"));
  struct Case {
    const char* Text;
    int32_t Expected;
  } cases[] = {
      {"me <me@home.example>", def->idIdentity()},
      {"Someone <ME@HOME.EXAMPLE>", def->idIdentity()},  // lower-cased text, exact address
      {"ME <other@elsewhere.example>", def->idIdentity()},
      {"x <boss@work.example>", work->idIdentity()},
      {"WORK <nobody@nowhere.example>", work->idIdentity()},
      {"nobody@nowhere.example", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(a->FindIdentityID(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}

// The outbox is not empty while one of its messages was sent from one of the account's identities.
TEST_P(MailConfig, IsOutboxEmpty) {
  TMailAccountList list(FDB);
  TMailAccount* a = list.AddNew();
  list.Store();
  a->SetSpecialFolders(mftOutbox, 900);
  TMailIdentity* def = a->DefIdentity();
  def->SetEmail(QStringLiteral("me@x.example"));
  StubFolderSenders[900] = {QStringLiteral("stranger@y.example")};
  EXPECT_TRUE(a->IsOutboxEmpty());
  StubFolderSenders[900] << QStringLiteral("Me <ME@X.example>");
  EXPECT_FALSE(a->IsOutboxEmpty());
}
