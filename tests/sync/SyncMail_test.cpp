// The mail family: identities, SMTP servers and accounts with their references, the records of
// retrieved messages, folders, rules and messages, in runs both ways and one way.
#include <QSet>

#include "EveryKind.h"
#include "SyncFixture.h"
#include "mail/config/MailAccounts.h"
#include "mail/config/MailIdentities.h"
#include "mail/config/RetrievedMessages.h"
#include "mail/folders/MailFolders.h"
#include "mail/messages/MessageList.h"
#include "model/config/Categories.h"
#include "model/core/Attachments.h"
#include "platform/Errors.h"
#include "database/WriteFaults.h"
#include "foundation/Random.h"

namespace {

constexpr int32_t Mail = siMail;
const char* const kGlobalPair = "SyncInfoView where idDatabase=12 and idRecord=1 and idLocalRecord=1";

class SyncMail : public SyncTest {
 protected:
  // --- accounts, identities, servers ----------------------------------------------------------

  /// Every account as "name|identity e-mail|identity's account name|SMTP server|folder count",
  /// references read through the ids of its own database.
  QStringList Accounts(int Side) {
    TMailAccountList accounts(&DB(Side));
    accounts.LoadAll();
    accounts.LoadFolders();
    TMailIdentityList ids(&DB(Side), 0);
    ids.LoadAll();
    TMailSMTPServerList servers(&DB(Side));
    servers.LoadAll();
    QStringList out;
    for (int i = 0; i < accounts.Count(); ++i) {
      TMailAccount* a = accounts[i];
      const TMailIdentity* id = ids.FindIdentity(a->idIdentity());
      const TMailAccount* idAccount = id ? accounts.FindAccount(id->idAccount()) : nullptr;
      const TMailSMTPServer* s = servers.FindServer(a->idOutServer());
      out << QStringLiteral("%1|%2|%3|%4|%5")
                 .arg(a->Name(), id ? id->Email() : QString(), idAccount ? idAccount->Name() : QString(),
                      s ? s->Server() : QString())
                 .arg(a->Folders().Count());
    }
    out.sort();
    return out;
  }
  int Count(int Side, const QString& View) {
    return DB(Side).ReadFieldAsInteger(QStringLiteral("select count(*) from ") + View);
  }
  int PairsOf(int Side, int32_t Kind) {
    return DB(Side).ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfoView where idDatabase=%1").arg(Kind));
  }

  // --- folders --------------------------------------------------------------------------------

  /// The folder of an account by its shown name (special folders by their type's name).
  int64_t FolderOf(int Side, const QString& Account, const QString& Name) {
    TMailAccountList accounts(&DB(Side));
    accounts.LoadAll();
    accounts.LoadFolders();
    for (int i = 0; i < accounts.Count(); ++i) {
      if (accounts[i]->Name() != Account) continue;
      TMailFolderList& f = accounts[i]->Folders();
      for (int k = 0; k < f.Count(); ++k)
        if (f[k]->Name() == Name) return f[k]->idItem();
    }
    return 0;
  }
  int64_t Inbox(int Side, const QString& Account) { return FolderOf(Side, Account, GetLangSubStr(6000, mftInbox)); }
  int64_t AddFolder(int Side, const QString& Account, const QString& Name, const QString& Parent = QString()) {
    TMailAccountList accounts(&DB(Side));
    accounts.LoadAll();
    accounts.LoadFolders();
    int64_t id = 0;
    for (int i = 0; i < accounts.Count(); ++i) {
      if (accounts[i]->Name() != Account) continue;
      TMailFolder* f = accounts[i]->Folders().AddNew();
      f->SetName(Name);
      if (!Parent.isEmpty()) f->SetidParent(accounts[i]->Folders().FindItem(Parent)->idItem());
      id = f->idItem();
    }
    accounts.StoreFolders();
    Tick();
    return id;
  }
  /// Every folder as "account/path-of-names|type", sorted.
  QStringList Folders(int Side) {
    TMailAccountList accounts(&DB(Side));
    accounts.LoadAll();
    accounts.LoadFolders();
    QStringList out;
    for (int i = 0; i < accounts.Count(); ++i) {
      TMailFolderList& f = accounts[i]->Folders();
      for (int k = 0; k < f.Count(); ++k) {
        QString path = f[k]->Name();
        for (TQIROItem* p = f[k]->Parent(); p; p = p->Parent()) path = static_cast<TMailFolder*>(p)->Name() + u'/' + path;
        out << accounts[i]->Name() + u'/' + path + u'|' + QString::number(f[k]->FolderType());
      }
    }
    out.sort();
    return out;
  }

  // --- messages -------------------------------------------------------------------------------

  int64_t AddMessage(int Side, int64_t Folder, const QString& Subject, const QString& From = QStringLiteral("Ann <ann@a.example>"),
                     int64_t Parent = 0, int Day = 1, const QString& Extra = QString()) {
    TMessageList l(&DB(Side));
    TMessage* m = l.AddNew();
    m->SetidFolder(static_cast<int32_t>(Folder));
    m->SetidAccount(DB(Side).ReadFieldAsInteger(QStringLiteral("select idAccount from MailFolderView where idFolder=%1").arg(Folder)));
    m->SetSourceText(QStringLiteral("From: %1\r\nSubject: %2\r\nMessage-ID: <%2@a.example>\r\n"
                                    "Date: Mon, %3 Jan 2024 10:00:00 +0000\r\n%4\r\nbody of %2\r\n")
                         .arg(From, Subject)
                         .arg(Day)
                         .arg(Extra)
                         .toUtf8());
    m->SetidParent(Parent);
    m->Store(false, true, true);
    Tick();
    return m->idItem();
  }
  void ChangeMessage(int Side, const QString& Subject, const std::function<void(TMessage&)>& F) {
    TMessageList l(&DB(Side));
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Subject() == Subject) {
        F(*l[i]);
        l[i]->Store(false);
      }
    Tick();
  }
  /// Every message as "subject|from|folder|parent subject (or the parent id when not a
  /// message)|flagged|body", sorted.
  QStringList Messages(int Side) {
    TMailAccountList accounts(&DB(Side));
    accounts.LoadAll();
    accounts.LoadFolders();
    TMessageList l(&DB(Side));
    l.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) {
      TMessage* m = l[i];
      const TMailFolder* f = accounts.FindFolder(m->idFolder());
      const QString folder = f ? f->Name() : QStringLiteral("?");
      const TMessage* parent = m->idParent() > 0 ? l.FindItem(m->idParent()) : nullptr;
      out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                 .arg(m->Subject(), m->From(), folder,
                      parent ? parent->Subject() : QString::number(m->idParent()))
                 .arg(m->Flagged())
                 .arg(m->BodyText().trimmed());
    }
    out.sort();
    return out;
  }

  // --- attachments ----------------------------------------------------------------------------

  /// The attachments of an item as "name|size", sorted.
  QStringList AttachmentsOf(int Side, int64_t Parent) {
    TAttachmentList a(&DB(Side), Parent);
    a.Load(true);
    QStringList out;
    for (int i = 0; i < a.Count(); ++i) out << a[i]->FileName() + u'|' + QString::number(a[i]->DataStream().size());
    out.sort();
    return out;
  }

  /// Both sides of the mail family.
  struct TMailState {
    QStringList Accounts[3], Folders[3], Messages[3];
    int Pairs[3] = {};
    bool operator==(const TMailState& o) const {
      for (int s : {1, 2})
        if (Accounts[s] != o.Accounts[s] || Folders[s] != o.Folders[s] || Messages[s] != o.Messages[s] ||
            Pairs[s] != o.Pairs[s])
          return false;
      return true;
    }
  };
  TMailState State() {
    TMailState s;
    for (int side : {1, 2}) {
      s.Accounts[side] = Accounts(side);
      s.Folders[side] = Folders(side);
      s.Messages[side] = Messages(side);
      s.Pairs[side] = PairRows(side);
    }
    return s;
  }
  /// A second run with the same arguments changes nothing.
  void ExpectStable(uint8_t Direction, bool AllowDelete = true) {
    const TMailState before = State();
    ASSERT_TRUE(Sync(Direction, Mail, AllowDelete));
    const TMailState after = State();
    EXPECT_EQ(after, before);
    if (!(after == before))
      for (int s : {1, 2})
        std::printf("side %d before (%d pairs):\n%s\nafter (%d pairs):\n%s\n", s, before.Pairs[s],
                    qPrintable(before.Messages[s].join(u'\n')), after.Pairs[s], qPrintable(after.Messages[s].join(u'\n')));
  }
};

}  // namespace

// Accounts known on one side are made on the other with their identities and outgoing servers;
// every reference points at the partner in its own database; the global-folders accounts pair.
TEST_F(SyncMail, AccountsIdentitiesAndServersAreCopiedWithTheirReferences) {
  AddAccount(1, "Work", "ann@work.example");
  AddAccount(2, "Home", "ann@home.example");
  TMailAccountList global(&DB(1));
  global.GlobalFolders();
  ASSERT_TRUE(Sync(sdBoth, Mail));
  // The second database had none: the first's is copied into its own global-folders account.
  EXPECT_EQ(Count(2, "MailAccountView where idAccount=1"), 1);
  EXPECT_EQ(Accounts(1), Accounts(2));
  EXPECT_TRUE(Accounts(1).contains(QStringLiteral("Work|ann@work.example|Work|smtp.Work.example|5"))) << Accounts(1).join(u'\n').toStdString();
  EXPECT_TRUE(Accounts(2).contains(QStringLiteral("Home|ann@home.example|Home|smtp.Home.example|5"))) << Accounts(2).join(u'\n').toStdString();
  EXPECT_EQ(Count(1, "MailIdentityView"), 2);
  EXPECT_EQ(Count(2, "MailSMTPServerView"), 2);
  // One pair joins the global-folders accounts.
  EXPECT_EQ(Count(1, kGlobalPair) + Count(2, kGlobalPair), 1);
  EXPECT_EQ(Folders(1), Folders(2));
  ExpectStable(sdBoth);
}

// A copied account keeps the source's LastChanged, also after its special folders are set to
// the copies of the source's: the run after the first changes no row of either database.
TEST_F(SyncMail, ACopiedAccountKeepsItsTimeAndTheNextRunChangesNoRow) {
  AddAccount(1, "Work", "ann@work.example");
  AddAccount(2, "Home", "ann@home.example");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  for (const char* name : {"Work", "Home"}) {
    const QString sql = QStringLiteral("select LastChanged from MailAccounts where Name='%1'").arg(QString::fromLatin1(name));
    EXPECT_EQ(Rows(1, sql), Rows(2, sql)) << name;
  }
  const QStringList before = EveryKind::Dump(DB(1)) + EveryKind::Dump(DB(2));
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QStringList after = EveryKind::Dump(DB(1)) + EveryKind::Dump(DB(2));
  EXPECT_TRUE(after == before) << EveryKind::Differences(after, before);
}

// Two accounts named alike pair; a change on one side wins by its LastChanged; a later run
// without changes copies nothing.
TEST_F(SyncMail, AlikeAccountsPairAndChangesFollowLastChanged) {
  AddAccount(1, "Work", "ann@work.example");
  AddAccount(2, "Work", "ann@work.example");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(Count(1, "MailAccountView"), Count(2, "MailAccountView"));
  EXPECT_EQ(Count(1, "MailIdentityView"), 1);
  EXPECT_EQ(Count(2, "MailSMTPServerView"), 1);
  EXPECT_EQ(Accounts(1), Accounts(2));

  TMailAccountList l(&DB(2));
  l.LoadAll();
  for (int i = 0; i < l.Count(); ++i)
    if (l[i]->Name() == "Work") l[i]->SetInServer(QStringLiteral("imap.changed.example"));
  l.Store();
  Tick();
  ASSERT_TRUE(Sync(sdBoth, Mail));
  TMailAccountList l1(&DB(1));
  l1.LoadAll();
  bool seen = false;
  for (int i = 0; i < l1.Count(); ++i)
    if (l1[i]->Name() == "Work") seen = l1[i]->InServer() == "imap.changed.example";
  EXPECT_TRUE(seen);
  ExpectStable(sdBoth);
}

// A deleted account goes from the other side with AllowDelete; without it the survivor stays
// and, as a configuration record, is copied back.
TEST_F(SyncMail, AnAccountDeletedOnOneSideGoesOnlyWithAllowDelete) {
  AddAccount(1, "Work", "ann@work.example");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QStringList both = Accounts(2);
  const auto dropWork = [&] {
    TMailAccountList l(&DB(1));
    l.LoadAll();
    for (int i = l.Count() - 1; i >= 0; --i)
      if (l[i]->Name() == "Work") l.DeleteAccount(l[i]->idAccount());
    Tick();
  };
  dropWork();
  ASSERT_TRUE(Sync(sdBoth, Mail, false));
  EXPECT_EQ(Accounts(2), both);
  // Its folders follow once the account is back.
  ASSERT_TRUE(Sync(sdBoth, Mail, false));
  EXPECT_EQ(Accounts(1), both);
  dropWork();
  ASSERT_TRUE(Sync(sdBoth, Mail, true));
  EXPECT_FALSE(Accounts(2).join(u'\n').contains(QStringLiteral("Work")));
  EXPECT_EQ(Accounts(1), Accounts(2));
  ExpectStable(sdBoth);
}

// A message is copied each way into the partner of its folder, with its source; an equal
// message stored on both sides pairs instead of being copied; a second run changes nothing.
TEST_F(SyncMail, MessagesAreCopiedEachWayAndEqualOnesPair) {
  AddAccount(1, "Work");
  AddAccount(2, "Work");
  AddFolder(1, "Work", "Projects");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  AddMessage(1, FolderOf(1, "Work", "Projects"), "one");
  AddMessage(2, Inbox(2, "Work"), "two");
  AddMessage(1, Inbox(1, "Work"), "both");
  AddMessage(2, Inbox(2, "Work"), "both");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QString inbox = GetLangSubStr(6000, mftInbox);
  const QStringList expected{"both|Ann|" + inbox + "|0|0|body of both", "one|Ann|Projects|0|0|body of one",
                             "two|Ann|" + inbox + "|0|0|body of two"};
  EXPECT_EQ(Messages(1), expected);
  EXPECT_EQ(Messages(2), expected);
  EXPECT_EQ(PairsOf(1, skMessages) + PairsOf(2, skMessages), 3);
  ExpectStable(sdBoth);
}

// A change is carried over by the LastChanged rule: in a two-way run the later change wins.
TEST_F(SyncMail, AMessageChangeFollowsLastChanged) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  AddMessage(1, Inbox(1, "Work"), "m");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  ChangeMessage(2, "m", [](TMessage& m) { m.SetFlagged(true); });
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_TRUE(Messages(1).first().contains(QStringLiteral("|1|body of m")));
  ChangeMessage(2, "m", [](TMessage& m) { m.SetFlagged(false); });
  ChangeMessage(1, "m", [](TMessage& m) { m.SetUnread(true); });  // later: the first wins
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_TRUE(Messages(2).first().contains(QStringLiteral("|1|body of m")));
  EXPECT_EQ(Messages(1), Messages(2));
  ExpectStable(sdBoth);
}

// A copied message names the partner of its category. The category is read whole with the
// messages a run copies: its time, later than the message's, is the copy's time.
TEST_F(SyncMail, ACopiedMessageNamesThePartnerOfItsCategory) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  AddMessage(1, Inbox(1, "Work"), "m");
  TCategoryList categories(&DB(1));
  categories.Load();
  TCategory* red = categories.AddNew();
  red->SetName(QStringLiteral("Red"));
  categories.Store(false);
  Tick();
  ChangeMessage(1, "m", [red](TMessage& m) { m.Category().SetidCategory(red->idCategory()); });
  red->SetName(QStringLiteral("Dark red"));
  categories.Store(false);
  Tick();
  ASSERT_TRUE(Sync(sdBoth, Mail));
  TCategoryList second(&DB(2));
  second.Load();
  const int32_t partner = second.FindCategory(QStringLiteral("Dark red"), false);
  ASSERT_NE(partner, 0);
  const QString row = QStringLiteral("select Category,LastChanged from MessageView");
  TSQLRef q1 = DB(1).ExecReadSQL(row);
  TSQLRef q2 = DB(2).ExecReadSQL(row);
  ASSERT_FALSE(q2->Eof());
  EXPECT_EQ(q2->Field(0).AsInteger(), partner);
  TSQLRef c = DB(1).ExecReadSQL(QStringLiteral("select LastChanged from Categories where idCategory=%1").arg(red->idCategory()));
  EXPECT_GT(c->Field(0).AsDateTime().Value, q1->Field(1).AsDateTime().Value);
  EXPECT_EQ(q2->Field(1).AsDateTime().Value, c->Field(0).AsDateTime().Value);
  ExpectStable(sdBoth);
}

// A deleted message goes from the other side only with AllowDelete; without it the survivor
// stays and is not copied back.
TEST_F(SyncMail, AMessageDeletionNeedsAllowDelete) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const int64_t a = AddMessage(1, Inbox(1, "Work"), "a");
  const int64_t b = AddMessage(1, Inbox(1, "Work"), "b");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  TMessageList l(&DB(1));
  l.LoadAll();
  l.DeleteItems(QStringLiteral("%1,%2").arg(a).arg(b), true, false);
  Tick();
  ASSERT_TRUE(Sync(sdBoth, Mail, false));
  EXPECT_EQ(Messages(2).size(), 2);
  EXPECT_EQ(Messages(1).size(), 0);
  ExpectStable(sdBoth, false);
  ASSERT_TRUE(Sync(sdBoth, Mail, true));
  EXPECT_EQ(Messages(2).size(), 0);
}

// A one-way run copies the source's messages and, with AllowDelete, deletes the target's own.
TEST_F(SyncMail, OneWayRunsCopyFromTheSourceAndDeleteTheTargetsOwn) {
  AddAccount(1, "Work");
  AddAccount(2, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  AddMessage(1, Inbox(1, "Work"), "mine");
  AddMessage(2, Inbox(2, "Work"), "theirs");
  ASSERT_TRUE(Sync(sdToSecond, Mail, false));
  EXPECT_EQ(Messages(2).size(), 2);
  EXPECT_EQ(Messages(1).size(), 1);
  ASSERT_TRUE(Sync(sdToSecond, Mail, true));
  EXPECT_EQ(Messages(2), Messages(1));
  ExpectStable(sdToSecond);
}

// A reply keeps its thread: a parent with a pair becomes the partner; an unpaired parent
// becomes -1 (the store looks it up by In-Reply-To in the target, and keeps -1 when the target
// has no such message); 0 stays 0.
TEST_F(SyncMail, ParentsAreTranslatedOrMarkedUnresolved) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const int64_t inbox = Inbox(1, "Work");
  const int64_t root = AddMessage(1, inbox, "root");
  AddMessage(1, inbox, "reply", QStringLiteral("Bob <bob@b.example>"), root, 2);
  AddMessage(1, inbox, "orphan", QStringLiteral("Bob <bob@b.example>"), 0x0700000000000123LL, 3,
             QStringLiteral("In-Reply-To: <elsewhere@c.example>\r\n"));
  AddMessage(1, inbox, "loose", QStringLiteral("Bob <bob@b.example>"), -1, 4);
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QStringList two = Messages(2);
  EXPECT_TRUE(two.contains(QStringLiteral("reply|Bob|%1|root|0|body of reply").arg(GetLangSubStr(6000, mftInbox)))) << two.join(u'\n').toStdString();
  EXPECT_TRUE(two.contains(QStringLiteral("orphan|Bob|%1|-1|0|body of orphan").arg(GetLangSubStr(6000, mftInbox)))) << two.join(u'\n').toStdString();
  EXPECT_TRUE(two.contains(QStringLiteral("loose|Bob|%1|0|0|body of loose").arg(GetLangSubStr(6000, mftInbox)))) << two.join(u'\n').toStdString();
  ExpectStable(sdBoth);
}

// A reply whose parent was not known when it arrived (parent unresolved) finds, when the run
// copies it after its parent, the parent's copy by its In-Reply-To, from either side; later runs
// keep it. The replies' senders' clocks are behind: they are dated before their parents, so
// they come after them in their lists.
TEST_F(SyncMail, AnUnresolvedReplyFindsTheParentCopiedInTheSameRun) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  for (int side : {1, 2}) {
    const QString root = side == 1 ? QStringLiteral("first") : QStringLiteral("second");
    // The reply arrives first (its parent unknown, stored unresolved), then its parent.
    AddMessage(side, Inbox(side, "Work"), "re-" + root, QStringLiteral("Bob <bob@b.example>"), -1, 1,
               QStringLiteral("In-Reply-To: <%1@a.example>\r\n").arg(root));
    AddMessage(side, Inbox(side, "Work"), root, QStringLiteral("Ann <ann@a.example>"), 0, 2);
  }
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QString inboxName = GetLangSubStr(6000, mftInbox);
  for (int side : {1, 2}) {
    SCOPED_TRACE(side);
    const QString copied = side == 1 ? QStringLiteral("second") : QStringLiteral("first");
    const QStringList m = Messages(side);
    EXPECT_TRUE(m.contains(QStringLiteral("re-%1|Bob|%2|%1|0|body of re-%1").arg(copied, inboxName)))
        << m.join(u'\n').toStdString();
  }
  ExpectStable(sdBoth);
}

// Tags are the user's words: one spelled like a system flag arrives as that tag and sets no
// flag, status or read state; a forwarded message arrives forwarded.
TEST_F(SyncMail, TagsSpelledLikeSystemFlagsArriveAsTags) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const struct {
    const char* Subject;
    const char* Tags;
    TMessageStatus Status;
  } cases[] = {{"flagged", "\\Flagged", msNew},   {"answered", "\\Answered", msNew},
               {"deleted", "a,\\Deleted", msNew}, {"draft", "\\Draft,$Junk,DTAG5", msNew},
               {"seen", "\\Seen,\\Recent", msNew}, {"forwarded", "work_items", msForward}};
  int day = 1;
  for (const auto& c : cases) {
    AddMessage(1, Inbox(1, "Work"), QLatin1String(c.Subject), QStringLiteral("Ann <ann@a.example>"), 0, day++);
    ChangeMessage(1, QLatin1String(c.Subject), [&](TMessage& m) {
      m.SetTags(QLatin1String(c.Tags));
      m.SetStatus(c.Status);
      m.SetUnread(true);
      m.SetFlagged(false);
    });
  }
  ASSERT_TRUE(Sync(sdBoth, Mail));
  TMessageList l(&DB(2));
  l.LoadAll();
  ASSERT_EQ(l.Count(), static_cast<int>(std::size(cases)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Subject);
    const TMessage* m = nullptr;
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Subject() == QLatin1String(c.Subject)) m = l[i];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->StoredTags(), QLatin1String(c.Tags));
    EXPECT_EQ(m->Status(), c.Status);
    EXPECT_TRUE(m->Unread());
    EXPECT_FALSE(m->Flagged());
  }
  ExpectStable(sdBoth);
}

// A message never hangs below a later one, also when the parent in the target is an unchanged
// paired message that the run did not read whole: a copy over an earlier message does not take
// a later parent.
TEST_F(SyncMail, ACopyIsNotHungBelowALaterParentThatWasNotReadWhole) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const int64_t inbox = Inbox(1, "Work");
  const int64_t early = AddMessage(1, inbox, "early", QStringLiteral("Ann <ann@a.example>"), 0, 1);
  const int64_t root = AddMessage(1, inbox, "root", QStringLiteral("Ann <ann@a.example>"), 0, 2);
  AddMessage(1, inbox, "other");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  // Hung below the later root outside the program, as another program may have stored it.
  DB(1).StartTransaction(1);
  TSQLRef q = DB(1).PrepareWriteSQL(1, QStringLiteral("update MessageView set idParent=:P0,LastChanged=:P1 where idMessage=:P2"));
  q->Params(0).SetInt64(root);
  q->Params(1).SetDateTime(FNow);
  q->Params(2).SetInt64(early);
  q->ExecQuery();
  DB(1).CommitTransaction(1);
  Tick();
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QString inboxName = GetLangSubStr(6000, mftInbox);
  EXPECT_TRUE(Messages(1).contains(QStringLiteral("early|Ann|%1|root|0|body of early").arg(inboxName)));
  const QStringList two = Messages(2);
  EXPECT_TRUE(two.contains(QStringLiteral("early|Ann|%1|0|0|body of early").arg(inboxName))) << two.join(u'\n').toStdString();
  EXPECT_TRUE(two.contains(QStringLiteral("root|Ann|%1|0|0|body of root").arg(inboxName))) << two.join(u'\n').toStdString();
  ExpectStable(sdBoth);
}

// A folder deleted on one side is left where it is on the other without AllowDelete, as every
// kind's survivor is: it keeps its pair, so no later run copies it back, and its messages stay
// with it, also one that arrived in it after the deletion.
TEST_F(SyncMail, AFolderDeletedOnOneSideStaysOutWithItsMessages) {
  AddAccount(1, "Work");
  AddMessage(1, AddFolder(1, "Work", "Projects"), "early");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  ASSERT_EQ(Messages(2), QStringList{QStringLiteral("early|Ann|Projects|0|0|body of early")});
  auto raw = OpenTestDB(FFile[2]);
  raw->ExecWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=%1").arg(FolderOf(2, "Work", "Projects")), false);
  raw->ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=%1").arg(FolderOf(2, "Work", "Projects")), false);
  raw.reset();
  AddMessage(1, FolderOf(1, "Work", "Projects"), "late");
  const QStringList folders2 = Folders(2);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Sync(sdBoth, Mail, false));
    EXPECT_EQ(Folders(2), folders2);
    EXPECT_TRUE(Messages(2).isEmpty()) << Messages(2).join(u'\n').toStdString();
    EXPECT_EQ(Messages(1).size(), 2);
  }
  ExpectStable(sdBoth, false);
}

// A cancel during the messages keeps the copies made so far but not their pairs; the next run
// pairs them by the equality test instead of copying them again.
TEST_F(SyncMail, ACancelledMessageRunIsRepairedByTheNextOne) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  for (const char* s : {"a", "b", "c"}) AddMessage(1, Inbox(1, "Work"), s);
  int copies = 0;
  UI.OnCall = [&](const TFrontendCall& c) {
    if (c.Kind == TFrontendCall::StatusPosition && UI.StatusWindowText() == GetLangStr(1035) &&
        GetStatus(CurrentThreadID())->Max == 3 && ++copies == 2)
      UI.PressCancel();
  };
  EXPECT_FALSE(Sync(sdBoth, Mail));
  UI.OnCall = nullptr;
  const int copied = static_cast<int>(Messages(2).size());
  EXPECT_GE(copied, 1);
  EXPECT_LT(copied, 3);
  EXPECT_EQ(PairsOf(1, skMessages) + PairsOf(2, skMessages), 0);
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(Messages(2), Messages(1));
  EXPECT_EQ(Messages(1).size(), 3);
  ExpectStable(sdBoth);
}

// The sources of copied messages are read 1,000 at a time, not one message and one column at
// a time: a run that copies 30 more messages than another reads fewer than two statements more
// per message (the header and body blobs alone were two before), and every copy, also one made
// over an existing message, has its headers and body.
TEST_F(SyncMail, CopiedMessagesReadTheirSourcesInBatches) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const int64_t inbox1 = Inbox(1, "Work"), inbox2 = Inbox(2, "Work");
  const auto readsOfRun = [&] {
    const TStatementCount before = StatementCount();
    EXPECT_TRUE(Sync(sdBoth, Mail));
    return (StatementCount() - before).Reads;
  };
  for (int i = 0; i < 5; ++i) {
    AddMessage(1, inbox1, QStringLiteral("first %1").arg(i));
    AddMessage(2, inbox2, QStringLiteral("second %1").arg(i));
  }
  const int64_t few = readsOfRun();
  for (int i = 5; i < 20; ++i) {
    AddMessage(1, inbox1, QStringLiteral("first %1").arg(i));
    AddMessage(2, inbox2, QStringLiteral("second %1").arg(i));
  }
  ChangeMessage(1, "second 1", [](TMessage& m) { m.SetFlagged(true); });
  ChangeMessage(2, "first 2", [](TMessage& m) { m.SetFlagged(true); });
  const int64_t many = readsOfRun();
  EXPECT_LT(many - few, 2 * 30) << few << " reads for 10 copies, " << many << " for 40";
  EXPECT_EQ(Messages(1).size(), 40);
  EXPECT_EQ(Messages(1), Messages(2));
  for (int side : {1, 2}) {
    TMessageList l(&DB(side));
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i) {
      const QString subject = l[i]->Subject();
      EXPECT_TRUE(l[i]->Source().Text().contains(("Message-ID: <" + subject + "@a.example>").toUtf8())) << subject.toStdString();
      EXPECT_EQ(l[i]->BodyText().trimmed(), "body of " + subject);
    }
  }
  ExpectStable(sdBoth);
}

// A message copied over its partner keeps the partner's address rows when they are the rows the
// copy makes, and replaces them when they differ (other headers, rows lost): the rows of each
// message are those of its own headers. The target side is protected, as stored addresses are
// enciphered there.
TEST_F(SyncMail, ACopyOverAMessageWritesOnlyTheAddressRowsThatDiffer) {
  Protect(2, QStringLiteral("data password"));
  AddAccount(1, "Work");
  AddAccount(2, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QString headers = QStringLiteral("To: Bob <Bob@B.example>, Cy <cy@c.example>\r\nCc: ann@a.example\r\n");
  AddMessage(1, Inbox(1, "Work"), "m", QStringLiteral("Ann <ann@a.example>"), 0, 1, headers);
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const auto rows = [&](int Side) {
    QStringList out;
    for (TSQLRef q = DB(Side).ExecReadSQL(QStringLiteral("select Email,EmailType from MessageEmailView")); !q->Eof(); q->Next())
      out << q->Field(0).AsString() + u'|' + QString::number(q->Field(1).AsInteger());
    out.sort();
    return out;
  };
  const QStringList first{"ann@a.example|0", "bob@b.example|1", "cy@c.example|1"};
  ASSERT_EQ(rows(2), first);
  const auto addressStatements = [&] {
    int n = 0;
    DebugMode = true;
    TDB::SetSQLLogWriter([&n](const QString& Line) {
      if (Line.startsWith(QLatin1String("Prep ")) && Line.contains(QLatin1String("MessageEmailView"), Qt::CaseInsensitive) &&
          !Line.contains(QLatin1String("select"), Qt::CaseInsensitive))
        ++n;
    });
    EXPECT_TRUE(Sync(sdBoth, Mail));
    TDB::SetSQLLogWriter(nullptr);
    DebugMode = false;
    return n;
  };
  const auto newSource = [](const QString& Recipients) {
    return [Recipients](TMessage& m) {
      m.SetSourceText(QStringLiteral("From: Ann <ann@a.example>\r\n%1Subject: m\r\nMessage-ID: <m@a.example>\r\n"
                                     "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody of m\r\n")
                          .arg(Recipients)
                          .toUtf8());
      m.SetLastChanged(Now());  // a new source alone is no change of the message
      m.Store(false, true, true);
    };
  };
  struct TCase {
    const char* Name;
    int Side;  // where the message changes
    std::function<void(TMessage&)> Change;
    std::function<void()> Also;
    bool Writes;
    QStringList Rows;
  };
  const std::vector<TCase> cases = {
      {"flag", 1, [](TMessage& m) { m.SetFlagged(true); }, nullptr, false, first},
      {"recipients", 2, newSource(QStringLiteral("To: Dan <dan@d.example>, bob@b.example\r\n")), nullptr, true,
       {"ann@a.example|0", "bob@b.example|1", "dan@d.example|1"}},
      {"rows lost", 1, [](TMessage& m) { m.SetFlagged(false); },
       [&] { DB(2).ExecWriteSQL(1, QStringLiteral("delete from MessageEmailView"), false); }, true,
       {"ann@a.example|0", "bob@b.example|1", "dan@d.example|1"}},
      {"type", 2, newSource(QStringLiteral("To: bob@b.example\r\nCc: dan@d.example\r\n")), nullptr, true,
       {"ann@a.example|0", "bob@b.example|1", "dan@d.example|2"}},
      {"fewer", 1, newSource(QStringLiteral("To: bob@b.example\r\n")), nullptr, true, {"ann@a.example|0", "bob@b.example|1"}},
  };
  for (const TCase& c : cases) {
    ChangeMessage(c.Side, "m", c.Change);
    if (c.Also) c.Also();
    EXPECT_EQ(addressStatements() > 0, c.Writes) << c.Name;
    EXPECT_EQ(rows(1), c.Rows) << c.Name;
    EXPECT_EQ(rows(2), c.Rows) << c.Name;
    EXPECT_EQ(Messages(1), Messages(2)) << c.Name;
  }
}

// Unpaired messages pair only when date, received time, Message-ID, subject, sender and the
// folders' pair agree: one difference and both are kept. The sender is read from the header
// lines of the candidates only, in batches.
TEST_F(SyncMail, MessagesPairOnlyWhenAllTheirKeysAgree) {
  AddAccount(1, "Work");
  AddFolder(1, "Work", "Other");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const int64_t inbox1 = Inbox(1, "Work"), inbox2 = Inbox(2, "Work");
  AddMessage(1, inbox1, "same");
  AddMessage(2, inbox2, "same");
  AddMessage(1, inbox1, "sender", QStringLiteral("Ann <ann@a.example>"));
  AddMessage(2, inbox2, "sender", QStringLiteral("Bob <ann@a.example>"));
  AddMessage(1, inbox1, "date", QStringLiteral("Ann <ann@a.example>"), 0, 1);
  AddMessage(2, inbox2, "date", QStringLiteral("Ann <ann@a.example>"), 0, 2);
  AddMessage(1, inbox1, "folder");
  AddMessage(2, FolderOf(2, "Work", "Other"), "folder");
  AddMessage(1, inbox1, "");  // no subject: compared as the header lines give it
  AddMessage(2, inbox2, "");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(Messages(1).size(), 8) << Messages(1).join(u'\n').toStdString();
  EXPECT_EQ(Messages(1), Messages(2));
  ExpectStable(sdBoth);
}

// Message-IDs longer than the 255 bytes the column keeps, alike in those bytes, are two
// messages: they do not pair, and a reply hangs below the one it answers.
TEST_F(SyncMail, LongMessageIDsThatShareTheirStoredBytesStayApart) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QByteArray shared(260, 'L');
  const auto add = [&](int Side, const QByteArray& ID, const QByteArray& Extra, const QByteArray& Body) {
    const int64_t folder = Inbox(Side, "Work");
    TMessageList l(&DB(Side));
    TMessage* m = l.AddNew();
    m->SetidFolder(static_cast<int32_t>(folder));
    m->SetidAccount(DB(Side).ReadFieldAsInteger(QStringLiteral("select idAccount from MailFolderView where idFolder=%1").arg(folder)));
    m->SetSourceText("From: Ann <ann@a.example>\r\nSubject: long\r\nMessage-ID: <" + ID +
                     ">\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n" + Extra + "\r\n" + Body + "\r\n");
    m->Store(false, true, true);
    Tick();
  };
  add(1, shared + "-a@a.example", "", "first");
  add(2, shared + "-b@a.example", "", "second");
  add(2, shared + "-a@a.example", "", "first again");  // the same id on both sides: a pair
  ASSERT_TRUE(Sync(sdBoth, Mail));
  for (const int side : {1, 2}) {
    TMessageList l(&DB(side));
    l.LoadAll();
    QStringList ids;
    for (int i = 0; i < l.Count(); ++i) ids << l[i]->MessageID().mid(260);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"-a@a.example", "-b@a.example"})) << "side " << side;
  }
  // A reply to the second, stored on the side where the first was stored first, and its copy.
  add(1, "reply@a.example", "In-Reply-To: <" + shared + "-b@a.example>\r\n", "reply");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  for (const int side : {1, 2}) {
    TMessageList l(&DB(side));
    l.LoadAll();
    const TMessage* reply = nullptr;
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->MessageID() == QLatin1String("reply@a.example")) reply = l[i];
    ASSERT_NE(reply, nullptr) << "side " << side;
    const TMessage* parent = l.FindItem(reply->idParent());
    ASSERT_NE(parent, nullptr) << "side " << side;
    EXPECT_EQ(parent->BodyText().trimmed(), QStringLiteral("second")) << "side " << side;
  }
  ExpectStable(sdBoth);
}

// A protected database on one side: sources, headers and senders are read with its key.
TEST_F(SyncMail, MessagesOfAProtectedDatabase) {
  Protect(2, QStringLiteral("data password"));
  AddAccount(1, "Work");
  AddAccount(2, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  AddMessage(1, Inbox(1, "Work"), "both");
  AddMessage(2, Inbox(2, "Work"), "both");
  AddMessage(2, Inbox(2, "Work"), "secret", QStringLiteral("Eve <eve@e.example>"));
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(Messages(1).size(), 2);
  EXPECT_EQ(Messages(1), Messages(2));
}

// Folders: a new folder is made under the partner of its parent in the partner of its account;
// a special folder becomes the special folder of its type there; a deleted folder is moved under
// Deleted Items on the other side with AllowDelete, and erased when it is already there.
TEST_F(SyncMail, FoldersFollowTheirParentsAndSpecialSlots) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  AddFolder(1, "Work", "Clients");
  AddFolder(1, "Work", "Acme", "Clients");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(Folders(1), Folders(2));
  EXPECT_TRUE(Folders(2).contains(QStringLiteral("Work/Clients/Acme|-1")));
  EXPECT_TRUE(Folders(2).contains(QStringLiteral("Work/%1|0").arg(GetLangSubStr(6000, mftInbox))));

  TMailAccountList l(&DB(1));
  l.LoadAll();
  l.LoadFolders();
  TMailAccount* work = nullptr;
  for (int i = 0; i < l.Count(); ++i)
    if (l[i]->Name() == "Work") work = l[i];
  ASSERT_TRUE(work);
  work->Folders().DeleteFolder(FolderOf(1, "Work", "Clients"));
  work->StoreFolders(false);
  Tick();
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QString deleted = GetLangSubStr(6000, mftDeletedItems);
  EXPECT_TRUE(Folders(2).contains(QStringLiteral("Work/%1/Clients/Acme|-1").arg(deleted))) << Folders(2).join(u'\n').toStdString();
  EXPECT_EQ(Folders(1), Folders(2));
  ExpectStable(sdBoth);

  // Erased on the first side (it lay below Deleted Items): erased on the second.
  auto raw = OpenTestDB(FFile[1]);
  raw->ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=%1").arg(FolderOf(1, "Work", "Clients")), false);
  raw.reset();
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_FALSE(Folders(2).join(u'\n').contains(QStringLiteral("Clients")));
  EXPECT_EQ(Folders(1), Folders(2));
  ExpectStable(sdBoth);
}

// Records of retrieved messages: what one account's partner lacks is written to it in a two-way
// run; a one-way run with AllowDelete deletes the target's own extra records, and only those of
// the paired account (another account with the same id text keeps its record).
TEST_F(SyncMail, RetrievedMessageRecordsFollowTheirAccounts) {
  const int32_t work1 = AddAccount(1, "Work");
  const int32_t home1 = AddAccount(1, "Home");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  TMailAccountList l2(&DB(2));
  l2.LoadAll();
  int32_t work2 = 0, home2 = 0;
  for (int i = 0; i < l2.Count(); ++i) (l2[i]->Name() == "Work" ? work2 : home2) = l2[i]->idAccount();
  const TDateTime when = EncodeDateTime(2024, 5, 1, 8, 0);
  StoreRetrievedMessageInfo(DB(1), work1, QStringLiteral("UID1"), when);
  StoreRetrievedMessageInfo(DB(2), work2, QStringLiteral("UID2"), when);
  StoreRetrievedMessageInfo(DB(2), home2, QStringLiteral("UID2"), when);
  const auto ids = [&](int Side, int32_t Account) {
    TRetrievedMessageInfoList l;
    LoadRetrievedMessageInfo(DB(Side), Account, l);
    QStringList out;
    for (const TRetrievedMessageInfo& r : l.Items()) out << r.ID;
    out.sort();
    return out;
  };
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(ids(1, work1), (QStringList{"UID1", "UID2"}));
  EXPECT_EQ(ids(2, work2), (QStringList{"UID1", "UID2"}));
  EXPECT_EQ(ids(1, home1), QStringList{"UID2"});
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(ids(2, work2).size(), 2);  // nothing twice

  // The first database forgets UID2 of Work: a one-way run with AllowDelete deletes it from
  // the second's Work, and Home's UID2 stays.
  DB(1).ExecWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idAccount=%1 and idMessage='UID2'").arg(work1), false);
  ASSERT_TRUE(Sync(sdToSecond, Mail, true));
  EXPECT_EQ(ids(2, work2), QStringList{"UID1"});
  EXPECT_EQ(ids(2, home2), QStringList{"UID2"});
}

// Rules are copied with their conditions and actions; an action's folder becomes its partner,
// or 0 when the folder has no pair; rules named alike pair.
TEST_F(SyncMail, RulesAreCopiedWithTheirConditionsAndActions) {
  AddAccount(1, "Work");
  const int64_t projects = AddFolder(1, "Work", "Projects");
  const auto exec = [&](int Side, const QString& SQL) { DB(Side).ExecWriteSQL(1, SQL, false); };
  exec(1, QStringLiteral("insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) "
                         "values(500,'2024-01-02 10:00','^^^^^~~~~~Sort',1,0,0)"));
  exec(1, "insert into MailRuleConditionView (idRule,idCondition,Field,NCheck,Text) values(500,77,2,1,'boss')");
  exec(1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(500,1,%1,'')").arg(projects));
  exec(1, "insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(500,2,4242,'x')");
  exec(2, "insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) values(600,'2024-01-01 10:00','Sort',1,0,0)");
  exec(2, "insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) values(601,'2024-01-01 10:00','Other',0,1,1)");
  Tick();
  ASSERT_TRUE(Sync(sdBoth, Mail));
  // "Sort" paired (same name: both flags are prefixes of the stored name); the first's is the
  // later one and wins; the spam-filter flag stays the target's own.
  EXPECT_EQ(Rows(2, "select Name,Enabled,ApplyAll from MailRuleView"), (QStringList{"Other|0|1", "^^^^^Sort|1|0"}));
  EXPECT_EQ(Rows(1, "select Name from MailRuleView"), (QStringList{"Other", "^^^^^~~~~~Sort"}));
  EXPECT_EQ(Rows(2, "select Field,NCheck,Text from MailRuleConditionView"), QStringList{"2|1|boss"});
  EXPECT_EQ(Rows(2, "select NAction,idFolder,Text from MailRuleActionView"),
            (QStringList{QStringLiteral("1|%1|").arg(FolderOf(2, "Work", "Projects")), "2|0|x"}));
  const int pairs = PairsOf(1, skMailRules) + PairsOf(2, skMailRules);
  EXPECT_EQ(pairs, 2);
  ExpectStable(sdBoth);
}

// A rule paired with two rules of the other side (two pairs hold it) that passes its copy to
// one partner and takes the other's: a copy passed on before passes on what the rule held when
// the run found it, one passed on after what it took.
TEST_F(SyncMail, ARuleBetweenTwoCopiesPassesOnWhatItHeldThen) {
  // The second database's rules come from the last: 601 before 600 passes 500's own rows on,
  // after it 600's.
  for (const auto& [index601, expected] : {std::pair{1, "A|one"}, std::pair{-1, "A|two"}}) {
    SCOPED_TRACE(index601);
    SetUp();
    const auto exec = [&](int Side, const QString& SQL) { DB(Side).ExecWriteSQL(1, SQL, false); };
    const auto rule = [&](int Side, int Id, const char* Name, int Index, const char* Text) {
      exec(Side, QStringLiteral("insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) "
                                "values(%1,'2024-01-01 10:00','%2',1,0,%3)")
                     .arg(Id)
                     .arg(QLatin1String(Name))
                     .arg(Index));
      exec(Side, QStringLiteral("insert into MailRuleConditionView (idRule,idCondition,Field,NCheck,Text) "
                                "values(%1,%1,2,1,'%2')")
                     .arg(Id)
                     .arg(QLatin1String(Text)));
    };
    rule(1, 500, "A", 0, "one");
    rule(2, 600, "A", 0, "one");
    ASSERT_TRUE(Sync(sdBoth, Mail));
    // The pair lies in the second database, keyed by the first's rule: a row written the other
    // way round (keyed by the second's rule, marked with the second's id) pairs 601 with 500 too.
    const QString pair = QStringLiteral("SyncInfoView where idDatabase=%1 and idLocalRecord=500").arg(skMailRules);
    ASSERT_EQ(Count(2, pair), 1);
    rule(2, 601, "B", index601, "three");
    exec(2, QStringLiteral("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,"
                           "LastChanged,IDStr) select SyncType,idDevice,idDatabase,500,%1,601,LastChanged,IDStr from %2")
                .arg(DB(2).idDB())
                .arg(pair));
    // 500 changed since the pairs' time, 600 later: 600 goes over 500, and 500 over 601.
    exec(1, "update MailRuleView set LastChanged='2025-03-02 10:00' where idRule=500");
    exec(2, "update MailRuleView set LastChanged='2025-03-03 10:00' where idRule=600");
    exec(2, "update MailRuleConditionView set Text='two' where idRule=600");
    Tick();
    ASSERT_TRUE(Sync(sdBoth, Mail));
    EXPECT_EQ(Rows(1, "select Name,Text from MailRuleView r join MailRuleConditionView c on c.idRule=r.idRule"),
              QStringList{"A|two"});
    EXPECT_EQ(Rows(2, "select Name,Text from MailRuleView r join MailRuleConditionView c on c.idRule=r.idRule "
                      "where r.idRule=601"),
              QStringList{QString::fromLatin1(expected)});
  }
}

// A rule copied into a database takes an id that no rule there holds: the second database
// holds a rule at each id of a window of the generator's next draws that the copy's draw falls
// into, so a copy that kept its draw would overwrite one of them. Loading a rule list draws an
// id per row too (the rule objects are made new): the window starts after as many draws as the
// second database gets rules.
TEST_F(SyncMail, ACopiedRuleTakesNoIdOfAnotherRule) {
  constexpr int Window = 500;
  const uint64_t state = Random64State();
  QSet<int32_t> upcoming;
  for (int i = 0; i < 2 * Window; ++i) {
    const int32_t id = GetRandInt();
    if (i >= Window) upcoming.insert(id);
  }
  SetRandom64State(state);
  DB(2).StartTransaction(1);
  for (int32_t id : upcoming)
    DB(2).ExecWriteSQL(1,
                       QStringLiteral("insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) "
                                      "values(%1,'2024-01-01 10:00','Mine %1',1,0,0)")
                           .arg(id),
                       true);
  DB(2).CommitTransaction(1);
  DB(1).ExecWriteSQL(1,
                     QStringLiteral("insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) "
                                    "values(50,'2024-01-02 10:00','Copy me',1,0,0)"),
                     false);
  Tick();
  SetRandom64State(state);
  ASSERT_TRUE(Sync(sdToSecond, Mail, false));
  QStringList expected{QStringLiteral("Copy me")};
  for (int32_t id : upcoming) expected << QStringLiteral("Mine %1").arg(id);
  expected.sort();
  QStringList names = Rows(2, "select Name from MailRuleView");
  names.sort();
  EXPECT_EQ(names, expected);
  // Every "Mine" rule kept its id.
  EXPECT_EQ(Count(2, QStringLiteral("MailRuleView where Name='Mine '||idRule")), upcoming.size());
}

// A run from the second database to the first without AllowDelete leaves the first's own
// identities unpaired; that is no error, and they stay as they are.
TEST_F(SyncMail, AnIdentityOnlyTheTargetHasIsNoErrorInAOneWayRun) {
  AddAccount(1, "Work", "ann@work.example");
  AddAccount(2, "Home", "ann@home.example");
  ASSERT_TRUE(Sync(sdToFirst, Mail, false));
  EXPECT_EQ(Count(1, "MailIdentityView"), 2);
  EXPECT_EQ(Count(2, "MailIdentityView"), 1);
  EXPECT_TRUE(Accounts(1).contains(QStringLiteral("Work|ann@work.example|Work|smtp.Work.example|5")));
  EXPECT_TRUE(Accounts(1).contains(QStringLiteral("Home|ann@home.example|Home|smtp.Home.example|5")));
  ExpectStable(sdToFirst, false);
}

// The attachment rows of a message follow it to the other side once, under its partner.
TEST_F(SyncMail, MessageAttachmentsFollowTheirMessages) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  Attach(1, AddMessage(1, Inbox(1, "Work"), "files"), QStringLiteral("a.bin"), QByteArray(300, 'x'));
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const int64_t message2 = DB(2).ReadFieldAsInt64(QStringLiteral("select first 1 idMessage from MessageView"));
  EXPECT_EQ(AttachmentsOf(2, message2), QStringList{"a.bin|300"});
  ExpectStable(sdBoth);
  EXPECT_EQ(Count(2, "AttachmentEditView"), 1);
}

// A message whose text is UTF-16 reaches the other side with its text, and so does the file
// that its UTF-16 text part became.
TEST_F(SyncMail, AUTF16MessageKeepsItsTextOnTheOtherSide) {
  AddAccount(1, "Work");
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QString text = QStringLiteral(u"Grüße 中");
  QByteArray utf16 = "\xff\xfe";
  for (QChar c : text) {
    utf16 += static_cast<char>(c.unicode() & 0xff);
    utf16 += static_cast<char>(c.unicode() >> 8);
  }
  const int64_t folder = Inbox(1, "Work");
  for (const char* subject : {"single", "file"}) {
    TMessageList l(&DB(1));
    TMessage* m = l.AddNew();
    m->SetidFolder(static_cast<int32_t>(folder));
    m->SetidAccount(DB(1).ReadFieldAsInteger(QStringLiteral("select idAccount from MailFolderView where idFolder=%1").arg(folder)));
    const QByteArray head = QByteArray("From: Ann <ann@a.example>\r\nSubject: ") + subject + "\r\nMessage-ID: <" + subject +
                            "@a.example>\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n";
    if (QByteArray(subject) == "single")
      m->SetSourceText(head + "Content-Type: text/plain; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                       utf16.toBase64() + "\r\n");
    else
      m->SetSourceText(head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                              "see file\r\n--b\r\nContent-Type: text/csv; charset=UTF-16LE; name=\"w.csv\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n" +
                       utf16.toBase64() + "\r\n--b--\r\n");
    m->Store(false, true, true);
    Tick();
  }
  ASSERT_TRUE(Sync(sdBoth, Mail));
  const QString inbox = GetLangSubStr(6000, mftInbox);
  EXPECT_EQ(Messages(2), (QStringList{"file|Ann|" + inbox + "|0|0|see file", "single|Ann|" + inbox + "|0|0|" + text}));
  const int64_t copy = DB(2).ReadFieldAsInt64(QStringLiteral("select idMessage from MessageView where Subject='file'"));
  TAttachmentList a(&DB(2), copy);
  a.Load(true);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0]->DataStream(), "\xEF\xBB\xBF" + text.toUtf8() + "\r\n");
  ExpectStable(sdBoth);
}

// The attachments of an identity (pictures of its signature) follow it under its partner.
TEST_F(SyncMail, IdentityAttachmentsFollowTheirIdentities) {
  AddAccount(1, "Work", "ann@work.example");
  const QString first = QStringLiteral("select first 1 idIdentity from MailIdentityView");
  Attach(1, DB(1).ReadFieldAsInt64(first), QStringLiteral("logo.png"), QByteArray(500, 'p'));
  ASSERT_TRUE(Sync(sdBoth, Mail));
  EXPECT_EQ(AttachmentsOf(2, DB(2).ReadFieldAsInt64(first)), QStringList{"logo.png|500"});
  ExpectStable(sdBoth);
  EXPECT_EQ(Count(2, "AttachmentEditView"), 1);
}

// SMTP servers pair by server and login as the login's getter gives it: two OAuth logins on one
// server are one server, and the copy carries the stored login with its user name.
TEST_F(SyncMail, OAuthServersPairWhateverTheirUserNames) {
  for (const auto& [side, login] : {std::pair{2, "XOA2_bob@gmail.com"}, {1, "XOA2_ann@gmail.com"}, {1, "plain"}}) {
    TMailSMTPServerList l(&DB(side));
    TMailSMTPServer* s = l.AddNew();
    s->SetServer(QStringLiteral("smtp.gmail.com"));
    s->SetLogin(QString::fromLatin1(login));
    l.Store(false);
    Tick();  // the first database's OAuth server is the later one
  }
  ASSERT_TRUE(Sync(sdBoth, Mail));
  for (int side : {1, 2}) {
    TMailSMTPServerList l(&DB(side));
    l.LoadAll();
    QStringList logins;
    for (int i = 0; i < l.Count(); ++i) logins << l[i]->StoredLogin();
    logins.sort();
    EXPECT_EQ(logins, (QStringList{"XOA2_ann@gmail.com", "plain"})) << side;
  }
  EXPECT_EQ(PairsOf(1, skSMTPServers) + PairsOf(2, skSMTPServers), 2);
}

// Over a network every statement is a round trip: a copied message costs its row and one
// statement for its address rows, a message copied over its partner only its row; the pair
// rows of both go many to a statement. Measured as what more messages cost, on a protected
// side too (its addresses and pair keys are enciphered within those statements).
TEST_F(SyncMail, CopiedMessagesCostAtMostTwoStatementsEachWithTheirPairs) {
  const QString recipients = QStringLiteral("To: Bob <bob@b.example>, cy@c.example\r\nCc: Dan <dan@d.example>\r\n");
  const int sizes[2] = {3, 23};
  TStatementCount made[2][2];
  QStringList rows[2];
  for (int k : {0, 1}) {
    SetUp();
    Protect(2, QStringLiteral("data password"));
    AddAccount(1, "Work");
    AddAccount(2, "Work");
    ASSERT_TRUE(Sync(sdBoth, Mail));
    for (int side : {1, 2})
      for (int i = 0; i < sizes[k]; ++i)
        AddMessage(side, Inbox(side, "Work"), QStringLiteral("s%1m%2").arg(side).arg(i),
                   QStringLiteral("Ann <ann@a.example>"), 0, 1, recipients);
    TStatementCount before = StatementCount();
    ASSERT_TRUE(Sync(sdBoth, Mail));
    made[k][0] = StatementCount() - before;
    for (int i = 0; i < sizes[k]; ++i)
      ChangeMessage(1, QStringLiteral("s1m%1").arg(i), [](TMessage& m) { m.SetFlagged(true); });
    before = StatementCount();
    ASSERT_TRUE(Sync(sdBoth, Mail));
    made[k][1] = StatementCount() - before;
    ExpectStable(sdBoth);
    for (TSQLRef q = DB(2).ExecReadSQL(QStringLiteral("select Email,EmailType,count(*) from MessageEmailView "
                                                      "group by Email,EmailType"));
         !q->Eof(); q->Next())
      rows[k] << QStringLiteral("%1|%2|%3").arg(q->Field(0).AsString()).arg(q->Field(1).AsInteger()).arg(q->Field(2).AsInteger());
    EXPECT_EQ(PairsOf(1, skMessages) + PairsOf(2, skMessages), 2 * sizes[k]);
  }
  const double more = 2.0 * (sizes[1] - sizes[0]);
  EXPECT_LE(static_cast<double>(made[1][0].Total() - made[0][0].Total()) / more, 2.0);
  EXPECT_LE(static_cast<double>(made[1][1].Total() - made[0][1].Total()) / (more / 2), 1.0);
  const auto all = [](int n) {
    return QStringList{QStringLiteral("ann@a.example|0|%1").arg(n), QStringLiteral("bob@b.example|1|%1").arg(n),
                       QStringLiteral("cy@c.example|1|%1").arg(n), QStringLiteral("dan@d.example|2|%1").arg(n)};
  };
  rows[0].sort();
  rows[1].sort();
  EXPECT_EQ(rows[0], all(2 * sizes[0]));
  EXPECT_EQ(rows[1], all(2 * sizes[1]));
}
