// Matching messages against rules and running the actions, on real databases: the condition
// table, all-of and any-of rules, the attachment conditions, every action kind and the
// passes of ProcessMessage.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "RulesTest.h"
#include "model/config/Categories.h"
#include "model/contacts/ContactLists.h"
#include "model/contacts/Contacts.h"
#include "model/core/Attachments.h"

namespace {

const QStringList Sample = {
    QStringLiteral("From: \"Ann Smith\" <ann@example.com>"),
    QStringLiteral("To: Bob <bob@example.com>"),
    QStringLiteral("Cc: carl@example.com"),
    QStringLiteral("Subject: Quarterly report"),
    QStringLiteral("Message-ID: <m1@example.com>"),
    QStringLiteral("X-Spam-Flag: YES"),
    QStringLiteral("Content-Type: text/plain; charset=utf-8"),
    QString(),
    QStringLiteral("Hello Bob,"),
    QStringLiteral("the numbers are attached."),
};

int N(int32_t Folder) { return Folder & 0xFFFFFF; }

class RuleMatch : public RulesDB {
 protected:
  /// Every event of the list, as a line of the log.
  void Record(TMailRuleList& L) {
    L.OnCopyMessage = [this](TMessage*, int32_t f, int32_t t) { Log << QStringLiteral("copy %1>%2").arg(N(f)).arg(N(t)); };
    L.OnMoveMessage = [this](TMessage*, int32_t f, int32_t t) { Log << QStringLiteral("move %1>%2").arg(N(f)).arg(N(t)); };
    L.OnMarkRead = [this](TMessage*) { Log << QStringLiteral("read"); };
    L.OnMarkUnRead = [this](TMessage*) { Log << QStringLiteral("unread"); };
    L.OnDeleteMessage = [this](TMessage*) { Log << QStringLiteral("delete"); };
    L.OnTagMessage = [this](TMessage* m) { Log << QStringLiteral("tag ") + m->StoredTags(); };
    L.OnFlagMessage = [this](TMessage*) { Log << QStringLiteral("flag"); };
    L.OnChangedMessage = [this](TMessage*) { Log << QStringLiteral("changed"); };
    L.OnLoadMessage = [this](TMessage*) { Log << QStringLiteral("load"); };
    L.OnForwardMessage = [this](TMessage*, const QString& to) { Log << QStringLiteral("forward ") + to; };
  }
  /// The stored message of that id, read through a new connection.
  TMessage* Reloaded(int64_t id) {
    FReload = std::make_unique<TMessageList>(Open());
    FReload->LoadAll();
    return FReload->FindItem(id);
  }
  static void Attach(TMessage* M, const QString& Name, int Size, const QString& CID = QString()) {
    TAttachment* a = M->Attachments().AddNew();
    a->SetFileName(Name);
    a->CID = CID;
    a->LoadDataFromStream(QByteArray(Size, 'x'));
  }
  QStringList Log;
  std::unique_ptr<TMessageList> FReload;
};

}  // namespace

QIRO_MAIL_SUITE(RuleMatch);

// Each text field, the account and the contact checks, upper-cased on both sides; an empty
// text is contained nowhere; unknown fields and checks never hold.
TEST_P(RuleMatch, Conditions) {
  TContactList contacts(FDB, false);
  TContact* c = contacts.AddNew();
  c->SetFieldByID(5, QStringLiteral("Ann@Example.COM"));
  ASSERT_EQ(c->GetFieldByID(5), QStringLiteral("Ann@Example.COM"));
  contacts.Store(false);

  struct Case {
    int32_t Field, Check;
    const char* Text;
    bool Holds;
  };
  const Case cases[] = {
      {rfFrom, rcContains, "ann smith", true},
      {rfFrom, rcContains, "zed", false},
      {rfFrom, rcNotContains, "zed", true},
      {rfFrom, rcNotContains, "SMITH", false},
      {rfSubject, rcEquals, "quarterly REPORT", true},
      {rfSubject, rcEquals, "quarterly", false},
      {rfSubject, rcNotEquals, "quarterly", true},
      {rfSubject, rcContains, "", false},
      {rfSubject, rcNotContains, "", true},
      {rfRecipient, rcContains, "bob@", true},
      {rfCC, rcEquals, "CARL@example.com", true},
      {rfBody, rcContains, "numbers", true},
      {rfBody, rcContains, "report", false},
      {rfAccount, 0, "4711", true},
      {rfAccount, 0, "1", false},
      {rfAccount, 3, "1", true},
      {rfAccount, 3, "4711", false},
      {rfCustomHeader, rcEquals, "X-Spam-Flag&!&!&yes", true},
      {rfCustomHeader, rcContains, "x-spam-flag&!&!&NO", false},
      {rfFrom, rcInContacts, "", true},
      {rfRecipient, rcInContacts, "", false},
      {rfRecipient, rcNotInContacts, "", true},
      {rfFrom, rcNotInContacts, "", false},
      {rfSubject, 9, "report", false},
      {42, rcNotContains, "x", false},
  };
  TMailRuleList L(FDB);
  TMessageList messages(FDB);
  TMessage* m = NewMessage(messages, Sample);
  for (const Case& k : cases) {
    TMailRule* r = AddRule(L, k.Field, k.Check, QString::fromUtf8(k.Text));
    EXPECT_EQ(r->ApplyToMessage(*m, false), k.Holds) << "field " << k.Field << " check " << k.Check << " " << k.Text;
  }
}

// All-of: the first failing condition ends the rule before any action. Any-of: the first
// holding condition ends the tests, so a later body condition does not load the message.
TEST_P(RuleMatch, AllAndAnyConditions) {
  TMailRuleList L(FDB);
  Record(L);
  TMessageList messages(FDB);
  TMessage* partial = NewMessage(messages, Sample.mid(0, 7));  // headers only
  ASSERT_FALSE(partial->FullLoaded());

  TMailRule* all = AddRule(L, rfSubject, rcContains, QStringLiteral("nothing"), {{raFlag, 0, QString()}});
  all->SetApplyAll(true);
  TMailRuleCondition* body = all->AddNewCondition();
  body->Field = rfBody;
  body->Check = rcNotContains;
  body->Text = QStringLiteral("x");
  EXPECT_FALSE(all->ApplyToMessage(*partial, false));
  EXPECT_TRUE(Log.isEmpty());
  EXPECT_FALSE(partial->Flagged());

  all->GetCondition(0)->Text = QStringLiteral("report");
  EXPECT_TRUE(all->ApplyToMessage(*partial, false));  // both hold; the body needed a load
  EXPECT_EQ(Log, (QStringList{QStringLiteral("load"), QStringLiteral("flag")}));

  Log.clear();
  all->SetApplyAll(false);
  partial->SetFlagged(false);
  EXPECT_TRUE(all->ApplyToMessage(*partial, false));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("flag")}));

  // A disabled rule and a rule without conditions do nothing.
  all->SetEnabled(false);
  EXPECT_FALSE(all->ApplyToMessage(*partial, false));
  TMailRule* empty = L.AddNew();
  empty->AddNewAction()->Action = raFlag;
  EXPECT_FALSE(empty->ApplyToMessage(*partial, false));
}

// File names (lower case) and sizes in KB; "no name contains" holds for a message without
// attachments, "some name contains" does not; a message that stays incomplete matches no
// attachment condition.
TEST_P(RuleMatch, AttachmentConditions) {
  TMessageList messages(FDB);
  TMessage* with = NewMessage(messages, Sample);
  Attach(with, QStringLiteral("Report.PDF"), 3000);
  Attach(with, QStringLiteral("notes.txt"), 100);
  TMessage* without = NewMessage(messages, Sample);
  TMessage* partial = NewMessage(messages, Sample.mid(0, 7));

  struct Case {
    int32_t Check;
    const char* Text;
    bool With, Without;
  };
  const Case cases[] = {
      {0, "pdf", true, false},   {0, "doc", false, false}, {1, "doc", true, true},  {1, "PDF", false, true},
      {2, "2", true, false},     {2, "3", false, false},   {2, "big", false, false}, {3, "1", true, false},
      {3, "x", false, false},    {4, "pdf", false, false},
  };
  TMailRuleList L(FDB);
  for (const Case& k : cases) {
    TMailRule* r = AddRule(L, rfAttachments, k.Check, QString::fromUtf8(k.Text));
    EXPECT_EQ(r->ApplyToMessage(*with, false), k.With) << k.Check << " " << k.Text;
    EXPECT_EQ(r->ApplyToMessage(*without, false), k.Without) << k.Check << " " << k.Text;
    EXPECT_FALSE(r->ApplyToMessage(*partial, false)) << k.Check << " " << k.Text;
  }
}

// The simple actions run in order and the message is stored once: read, tags (new ones only,
// compared without case), subject prefix, priority, flag, do-not-notify and category.
TEST_P(RuleMatch, SimpleActions) {
  TMailRuleList L(FDB);
  Record(L);
  TMessageList messages(FDB);
  TMessage* m = NewMessage(messages, Sample);
  m->SetUnread(true);
  m->SetTags(QStringLiteral("Work"));
  AddRule(L, rfSubject, rcContains, QStringLiteral("report"),
          {{raMarkRead, 0, QString()},
           {raAddTags, 0, QStringLiteral(" a; work,B ")},
           {raSubjectPrefix, 0, QStringLiteral("Grüße: ")},
           {raPriority, 0, QStringLiteral("0")},
           {raFlag, 0, QString()},
           {raDoNotNotify, 0, QString()},
           {raCategory, 0, QStringLiteral("7")},
           {raMarkUnread, 0, QString()}});
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("read"), QStringLiteral("tag Work,a,B"), QStringLiteral("flag"),
                              QStringLiteral("unread"), QStringLiteral("changed")}));
  EXPECT_TRUE(m->DoNotNotify);
  EXPECT_FALSE(m->Modified());

  TMessage* r = Reloaded(m->idItem());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Subject(), QStringLiteral("Grüße: Quarterly report"));
  EXPECT_EQ(r->Priority(), 3);  // highest
  EXPECT_EQ(r->StoredTags(), QStringLiteral("Work,a,B"));
  EXPECT_TRUE(r->Flagged());
  EXPECT_TRUE(r->Unread());
  EXPECT_EQ(r->Category().idCategory(), 7);
  EXPECT_EQ(r->MessageID(), QStringLiteral("m1@example.com"));

  // Once more: nothing new to tag, flag or mark; the priority text is clamped or defaulted.
  Log.clear();
  L[0]->ActionsClear();
  for (auto [text, priority] : {std::pair{"9", -2}, std::pair{"none", 0}}) {
    L[0]->ActionsClear();
    TMailRuleAction* a = L[0]->AddNewAction();
    a->Action = raPriority;
    a->Text = QString::fromLatin1(text);
    L[0]->AddNewAction()->Action = raFlag;
    EXPECT_TRUE(L[0]->ApplyToMessage(*m, false));
    EXPECT_EQ(m->Priority(), priority) << text;
  }
  EXPECT_TRUE(Log.isEmpty());
}

// A copy is a new stored message in the target folder with "__" in front of its Message-ID
// and the original's attachments; the original stays and the list does not keep the copy.
// A copy into the message's own folder is skipped.
TEST_P(RuleMatch, CopyAction) {
  TMailRuleList L(FDB);
  Record(L);
  TMessageList messages(FDB);
  TMessage* m = NewMessage(messages, Sample);
  Attach(m, QStringLiteral("a.txt"), 10);
  m->Store(false, true, true);
  AddRule(L, rfSubject, rcContains, QStringLiteral("report"), {{raCopy, Inbox, QString()}, {raCopy, Other, QString()}});
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("copy 1>2")}));
  EXPECT_EQ(messages.Count(), 1);
  TMessageList stored(Open());
  stored.LoadAll();
  QStringList rows;
  for (int i = 0; i < stored.Count(); ++i) rows << QStringLiteral("%1|%2").arg(N(stored[i]->idFolder())).arg(stored[i]->MessageID());
  rows.sort();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("1|m1@example.com"), QStringLiteral("2|__m1@example.com")}));
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Attachments")), 2);
  EXPECT_EQ(m->idFolder(), Inbox);
}

// Copy runs with the other actions, then the last move (only it) stores the message in its
// folder; a delete after that is not reached. Without move, delete leaves the message unread
// false and unstored: the deletion is the handler's.
TEST_P(RuleMatch, MoveAndDelete) {
  TMailRuleList L(FDB);
  Record(L);
  TMessageList messages(FDB);
  TMessage* m = NewMessage(messages, Sample);
  AddRule(L, rfSubject, rcContains, QStringLiteral("report"),
          {{raMove, Other, QString()}, {raDelete, 0, QString()}, {raCopy, Other, QString()}, {raMove, Trash, QString()}});
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("copy 1>2"), QStringLiteral("move 1>3")}));
  EXPECT_EQ(Reloaded(m->idItem())->idFolder(), Trash);

  Log.clear();
  TMessage* d = NewMessage(messages, Sample);
  d->SetUnread(true);
  L[0]->ActionsClear();
  L[0]->AddNewAction()->Action = raDelete;
  L[0]->AddNewAction()->Action = raFlag;
  EXPECT_TRUE(L.ProcessInOutMessage(*d));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("flag"), QStringLiteral("delete")}));
  EXPECT_FALSE(d->Unread());
  EXPECT_TRUE(d->Modified());
  EXPECT_EQ(Reloaded(d->idItem()), nullptr);
}

// Forwarding goes to the handler with the addresses; a rule for outgoing messages skips a
// message marked as silently forwarded, a rule for incoming ones does not.
TEST_P(RuleMatch, ForwardAction) {
  TMailRuleList L(FDB);
  Record(L);
  TMessageList messages(FDB);
  QStringList lines = Sample;
  lines.insert(1, QStringLiteral("X-QIRO-SILENT-FORWARD: 1"));
  TMessage* m = NewMessage(messages, lines);
  TMailRule* r = AddRule(L, rfSubject, rcContains, QStringLiteral("report"), {{raForward, 0, QStringLiteral("x@y.z")}});
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("forward x@y.z")}));
  Log.clear();
  r->SetApplyToOutMessages(true);
  EXPECT_TRUE(L.ProcessOutMessage(*m));
  EXPECT_TRUE(Log.isEmpty());
}

// Saved attachments land in the folder under their own names made unique; inline parts are
// skipped and a name cannot leave the folder. A folder that does not exist saves nothing.
TEST_P(RuleMatch, SaveAttachmentsAction) {
  const QString dir = TempPath(QStringLiteral("saved"));
  ASSERT_TRUE(QDir().mkpath(dir));
  QFile(QDir(dir).filePath(QStringLiteral("a.txt"))).open(QIODevice::WriteOnly);
  TMailRuleList L(FDB);
  TMessageList messages(FDB);
  TMessage* m = NewMessage(messages, Sample);
  Attach(m, QStringLiteral("a.txt"), 5);
  Attach(m, QStringLiteral("../evil.txt"), 6);
  Attach(m, QStringLiteral("logo.png"), 7, QStringLiteral("logo@x"));
  AddRule(L, rfSubject, rcContains, QStringLiteral("report"),
          {{raSaveAttachments, 0, dir}, {raSaveAttachments, 0, TempPath(QStringLiteral("missing"))}});
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(files, (QStringList{QStringLiteral("a-1.txt"), QStringLiteral("a.txt"), QStringLiteral("evil.txt")}));
  EXPECT_EQ(QFileInfo(QDir(dir).filePath(QStringLiteral("a-1.txt"))).size(), 5);
  EXPECT_FALSE(QFile::exists(TempPath(QStringLiteral("evil.txt"))));
  EXPECT_FALSE(QDir(TempPath(QStringLiteral("missing"))).exists());
}

// The passes: the spam-filter pass takes only its incoming rules; the other pass the other
// incoming rules; outgoing rules only ProcessOutMessage; ProcessInOutMessage every rule.
// With SaveAttachmentsOnly only rules that save attachments are tried, and of their actions
// only the saving runs, besides move and delete.
TEST_P(RuleMatch, Passes) {
  TMailRuleList L(FDB);
  Record(L);
  TMessageList messages(FDB);
  TMessage* m = NewMessage(messages, Sample);
  TMailRule* out = AddRule(L, rfSubject, rcContains, QStringLiteral("report"), {{raAddTags, 0, QStringLiteral("out")}});
  out->SetApplyToOutMessages(true);
  TMailRule* plain = AddRule(L, rfSubject, rcContains, QStringLiteral("report"), {{raAddTags, 0, QStringLiteral("plain")}});
  plain->SetApplySpamFilter(false);
  AddRule(L, rfSubject, rcContains, QStringLiteral("report"), {{raAddTags, 0, QStringLiteral("spam")}});
  const QString dir = TempPath(QStringLiteral("att"));
  QDir().mkpath(dir);
  AddRule(L, rfSubject, rcContains, QStringLiteral("report"),
          {{raFlag, 0, QString()}, {raSaveAttachments, 0, dir}, {raMove, Other, QString()}});

  EXPECT_TRUE(L.ProcessMessage(*m, true, false));
  EXPECT_TRUE(L.ProcessMessage(*m, false, false));
  EXPECT_TRUE(L.ProcessOutMessage(*m));
  EXPECT_EQ(m->StoredTags(), QStringLiteral("spam,plain,out"));
  m->SetTags(QString());
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  EXPECT_EQ(m->StoredTags(), QStringLiteral("out"));

  Log.clear();
  Attach(m, QStringLiteral("a.txt"), 5);
  EXPECT_TRUE(L.ProcessMessage(*m, true, true));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("move 1>2")}));
  EXPECT_FALSE(m->Flagged());
  EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("a.txt"))));

  // No rule applies: false.
  for (int i = 0; i < L.Count(); ++i) L[i]->GetCondition(0)->Text = QStringLiteral("nothing");
  EXPECT_FALSE(L.ProcessMessage(*m, false, false));
  EXPECT_FALSE(L.ProcessOutMessage(*m));
}

// Files still inside the source of a message that is not stored yet are seen by the attachment
// conditions and saved by the save action; storing the message then makes them rows once and
// takes them out of the source.
TEST_P(RuleMatch, FilesInTheSource) {
  const QString dir = TempPath(QStringLiteral("files"));
  ASSERT_TRUE(QDir().mkpath(dir));
  TMailRuleList L(FDB);
  Record(L);
  TMessageList messages(FDB);
  TMessage* m = messages.AddNew();
  m->SetidFolder(Inbox);
  m->SetidAccount(Account);
  m->SetSourceText(MailFixture(QStringLiteral("mixed-attachments.eml")));
  AddRule(L, rfAttachments, rcContains, QStringLiteral("REPORT"), {{raSaveAttachments, 0, dir}, {raFlag, 0, QString()}});
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  EXPECT_EQ(Log, QStringList{QStringLiteral("flag")});
  EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("report.pdf"), QStringLiteral(u"Übersicht €.bin")}));
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from AttachmentNameView")), 3);
  TMessage* r = Reloaded(m->idItem());
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->Source().Text().contains("JVBERi0x"));
}

// Files read from the source of a stored message whose source still holds them become rows
// only with a store that takes them out of the source: never in the source and as rows.
TEST_P(RuleMatch, FilesInTheSourceAreNeverStoredTwice) {
  TMessageList messages(FDB);
  TMessage* m = messages.AddNew();
  m->SetidFolder(Inbox);
  m->SetidAccount(Account);
  m->SetSourceText(MailFixture(QStringLiteral("mixed-attachments.eml")));
  m->Store(false, true, false);  // files kept in the source
  EXPECT_EQ(m->AttachmentsOfMessage(false).Count(), 3);
  m->SetFlagged(true);
  m->Store(false);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from AttachmentNameView")), 0);
  EXPECT_TRUE(Reloaded(m->idItem())->Source().Text().contains("JVBERi0x"));
  m->SetFlagged(false);
  m->Store(false, true, true);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from AttachmentNameView")), 3);
  EXPECT_FALSE(Reloaded(m->idItem())->Source().Text().contains("JVBERi0x"));
}

// The subject-prefix, priority and copy actions change the whole message's size by what they
// add to its headers; the size never drops to that of the source without its files.
TEST_P(RuleMatch, ActionsKeepTheWholeSize) {
  const QByteArray original = MailFixture(QStringLiteral("mixed-attachments.eml"));
  TMailRuleList L(FDB);
  TMessageList messages(FDB);
  TMessage* m = messages.AddNew();
  m->SetidFolder(Inbox);
  m->SetidAccount(Account);
  m->SetSourceText(original);
  m->Store(false, true, true);
  const auto size = [this](int32_t Folder) {
    return RawInt(QStringLiteral("select MsgSize from MessageView where idFolder=%1").arg(Folder));
  };
  ASSERT_EQ(size(Inbox), original.size());
  AddRule(L, rfSubject, rcContains, QStringLiteral("report"),
          {{raSubjectPrefix, 0, QStringLiteral("[x] ")}, {raPriority, 0, QStringLiteral("0")}, {raCopy, Other, QString()}});
  EXPECT_TRUE(L.ProcessInOutMessage(*m));
  const qsizetype added = 4 + QByteArray("X-Priority: 1\r\n").size();
  EXPECT_EQ(size(Inbox), original.size() + added);
  EXPECT_EQ(size(Other), original.size() + added + 2);  // "__" in front of the Message-ID
}
