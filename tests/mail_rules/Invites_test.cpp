// Answers to meetings the user organizes: reading an iCalendar reply, and CheckInvite on real
// databases with a stored meeting (found by its id or by the iCalendar pair of its UID).
#include <gtest/gtest.h>

#include "RulesTest.h"
#include "foundation/QIROUtils.h"
#include "mail/config/MailAccounts.h"
#include "mail/config/MailIdentities.h"
#include "model/core/Attachments.h"
#include "model/core/LinkLists.h"
#include "model/core/SyncInfo.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"

namespace {

QByteArray Calendar(const QStringList& Lines) { return Lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n"; }

class Invites : public RulesDB {
 protected:
  void SetUp() override {
    RulesDB::SetUp();
    MailRuleNotify = [this](const QString& Text) { Toasts << Text; };
  }
  void TearDown() override {
    MailRuleNotify = nullptr;
    RulesDB::TearDown();
  }
  /// A stored meeting titled "Meeting", organized by Boss, with one participant, Carl.
  int64_t NewMeeting() {
    TTaskList tasks(FDB);
    TTask* t = tasks.AddNew();
    t->SetTitle(QStringLiteral("Meeting"));
    t->SetOrganizerName(QStringLiteral("Boss"));
    t->SetOrganizerEMail(QStringLiteral("boss@example.com"));
    TParticipant* p = t->Participants().AddNew();
    p->SetEmail(QStringLiteral("carl@example.com"));
    p->SetName(QStringLiteral("Carl"));
    t->Store(false);
    return t->idItem();
  }
  /// The meeting as stored, read through a new connection.
  TTask* Meeting(int64_t id) {
    FTasks = std::make_unique<TTaskList>(Open());
    FTasks->Load(QString::number(id));
    return FTasks->FindItem(id);
  }
  /// A message of the account from Sender carrying one calendar attachment.
  TMessage* InviteMessage(TMessageList& List, const QString& Sender, const QString& FileName, const QByteArray& Ics) {
    TMessage* m = NewMessage(List, {QStringLiteral("From: ") + Sender, QStringLiteral("Subject: answer"),
                                    QStringLiteral("Content-Type: text/plain"), QString(), QStringLiteral("body")});
    TAttachment* a = m->Attachments().AddNew();
    a->SetFileName(FileName);
    a->LoadDataFromStream(Ics);
    return m;
  }
  static QByteArray Reply(const QString& UID, const QString& Attendee) {
    return Calendar({QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("METHOD:REPLY"), QStringLiteral("BEGIN:VEVENT"),
                     QStringLiteral("UID:") + UID, Attendee, QStringLiteral("END:VEVENT"),
                     QStringLiteral("END:VCALENDAR")});
  }
  QStringList Toasts;
  std::unique_ptr<TTaskList> FTasks;
};

}  // namespace

QIRO_MAIL_SUITE(Invites);

// The answer of an attendee by its mailto address (unfolded lines, any case of the status),
// a cancellation before everything else, and the UID with a recurrence id in front.
TEST_P(Invites, ReplyValueFor) {
  struct Case {
    QStringList Lines;
    int Answer;
    QString UID;
  };
  const QString bob = QStringLiteral("ATTENDEE;PARTSTAT=%1:mailto:Bob@Example.com");
  const Case cases[] = {
      {{QStringLiteral("METHOD:REPLY"), QStringLiteral("UID:abc"), bob.arg(QStringLiteral("DECLINED"))}, 3,
       QStringLiteral("abc")},
      {{QStringLiteral("UID:abc"), bob.arg(QStringLiteral("Accepted"))}, 1, QStringLiteral("abc")},
      {{QStringLiteral("UID:abc"), bob.arg(QStringLiteral("tentative"))}, 2, QStringLiteral("abc")},
      {{QStringLiteral("UID:abc"), bob.arg(QStringLiteral("NEEDS-ACTION"))}, 0, QStringLiteral("abc")},
      {{QStringLiteral("UID:abc"), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:eve@example.com")}, 0,
       QStringLiteral("abc")},
      {{QStringLiteral("UID:abc"), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@exa"), QStringLiteral(" mple.com")},
       1, QStringLiteral("abc")},
      {{QStringLiteral("method:cancel"), QStringLiteral("UID:abc"), bob.arg(QStringLiteral("ACCEPTED"))}, 4,
       QStringLiteral("abc")},
      {{QStringLiteral("UID:abc"), QStringLiteral("RECURRENCE-ID:20250101T100000Z")}, 0,
       QStringLiteral("20250101T100000Zabc")},
      {{QStringLiteral("RECURRENCE-ID:20250101T100000Z"), bob.arg(QStringLiteral("DECLINED"))}, 3, QString()},
  };
  TAttachmentList list(FDB, 0);
  for (const Case& c : cases) {
    TAttachment* a = list.AddNew();
    a->LoadDataFromStream(Calendar(c.Lines));
    QString uid = QStringLiteral("old");
    EXPECT_EQ(TMailRuleList::ReplyValueFor(QStringLiteral("bob@example.com"), *a, uid), c.Answer)
        << c.Lines.join(u'|').toStdString();
    EXPECT_EQ(uid, c.UID) << c.Lines.join(u'|').toStdString();
  }
}

// A declining reply from someone not yet invited adds an optional participant with the
// declined status; an accepting reply updates the existing participant (address compared
// without case). Each sends a notification and marks the message processed.
TEST_P(Invites, ReplySetsParticipantStatus) {
  const int64_t id = NewMeeting();
  TMailRuleList L(FDB);
  TMessageList messages(FDB);
  TMessage* m = InviteMessage(messages, QStringLiteral("Bob <bob@example.com>"), QStringLiteral("reply.ics"),
                              Reply(QString::number(id), QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:bob@example.com")));
  L.CheckInvite(*m);
  EXPECT_TRUE(m->HasProcessedInvite());
  EXPECT_EQ(Toasts, (QStringList{QStringLiteral("Declined=bob@example.com <bob@example.com>")}));
  TTask* t = Meeting(id);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Participants().Count(), 2);
  TParticipant* bob = t->Participants()[1];
  EXPECT_EQ(bob->Email(), QStringLiteral("bob@example.com"));
  EXPECT_EQ(bob->Name(), QStringLiteral("bob@example.com"));
  EXPECT_TRUE(bob->Optional());
  EXPECT_EQ(bob->Status(), tpsDeclined);

  // A processed message is not read again.
  L.CheckInvite(*m);
  EXPECT_EQ(Toasts.size(), 1);

  // Found through the iCalendar pair of the UID; the reply's single attendee is the responder.
  TSyncInfoList pairs(FDB, stImpiCal);
  pairs.Load(1, 1);
  pairs.Add(GetStrHashInt64(QStringLiteral("uid-1@x")), id, QStringLiteral("uid-1@x"));
  pairs.Store(false, false);
  TMessage* carl = InviteMessage(messages, QStringLiteral("Assistant <assistant@example.com>"), QStringLiteral("r.ics"),
                                 Reply(QStringLiteral("uid-1@x"), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:CARL@example.com")));
  L.CheckInvite(*carl);
  EXPECT_EQ(Toasts.value(1), QStringLiteral("Accepted=Carl <carl@example.com>"));
  t = Meeting(id);
  ASSERT_EQ(t->Participants().Count(), 2);
  EXPECT_EQ(t->Participants()[0]->Status(), tpsAccepted);
}

// A reply for no known meeting, a message of account 1 and a message without calendar
// attachment change nothing.
TEST_P(Invites, NothingToAnswer) {
  const int64_t id = NewMeeting();
  TMailRuleList L(FDB);
  TMessageList messages(FDB);
  const QByteArray unknown = Reply(QStringLiteral("12345"), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@x"));
  TMessage* m = InviteMessage(messages, QStringLiteral("bob@x"), QStringLiteral("reply.ics"), unknown);
  L.CheckInvite(*m);
  TMessage* local = InviteMessage(messages, QStringLiteral("bob@x"), QStringLiteral("reply.ics"),
                                  Reply(QString::number(id), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@x")));
  local->SetidAccount(1);
  L.CheckInvite(*local);
  TMessage* text = InviteMessage(messages, QStringLiteral("bob@x"), QStringLiteral("reply.txt"),
                                 Reply(QString::number(id), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@x")));
  L.CheckInvite(*text);
  EXPECT_TRUE(Toasts.isEmpty());
  EXPECT_FALSE(m->HasProcessedInvite() || local->HasProcessedInvite() || text->HasProcessedInvite());
  EXPECT_EQ(Meeting(id)->Participants().Count(), 1);
}

// A cancellation addressed to the account's default identity marks the meeting cancelled by
// its organizer, prefixes its title once and notifies; the message stays unprocessed. A
// second cancellation changes nothing.
TEST_P(Invites, Cancellation) {
  TMailIdentityList identities(FDB, Account);
  TMailIdentity* me = identities.AddNew();
  me->SetEmail(QStringLiteral("me@example.com"));
  identities.Store(false);
  TMailAccountList accounts(FDB);
  accounts.LoadAll();
  accounts.FindAccount(Account)->SetidIdentity(me->idIdentity());
  accounts.Store();

  const int64_t id = NewMeeting();
  const QByteArray cancel =
      Calendar({QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("METHOD:CANCEL"), QStringLiteral("BEGIN:VEVENT"),
                QStringLiteral("UID:") + QString::number(id), QStringLiteral("ATTENDEE:mailto:me@example.com"),
                QStringLiteral("END:VEVENT"), QStringLiteral("END:VCALENDAR")});
  TMailRuleList L(FDB);
  TMessageList messages(FDB);
  TMessage* m = InviteMessage(messages, QStringLiteral("Boss <boss@example.com>"), QStringLiteral("cancel.ics"), cancel);
  // The pass with the spam filter does not look at invitations.
  EXPECT_FALSE(L.ProcessMessage(*m, true, false));
  EXPECT_TRUE(Toasts.isEmpty());
  EXPECT_FALSE(L.ProcessMessage(*m, false, false));
  EXPECT_EQ(Toasts, (QStringList{QStringLiteral("The meeting was cancelled=Meeting")}));
  EXPECT_FALSE(m->HasProcessedInvite());
  TTask* t = Meeting(id);
  EXPECT_TRUE(t->OrganizerCancelled());
  EXPECT_EQ(t->TitleHTML(), QStringLiteral("<b>Cancelled: </b>Meeting"));

  TMessage* again = InviteMessage(messages, QStringLiteral("Boss <boss@example.com>"), QStringLiteral("cancel.ics"), cancel);
  L.CheckInvite(*again);
  EXPECT_EQ(Toasts.size(), 1);
  EXPECT_FALSE(again->HasProcessedInvite());
  EXPECT_EQ(Meeting(id)->TitleHTML(), QStringLiteral("<b>Cancelled: </b>Meeting"));
}

// A reply that is still a part of the message source (the message not yet stored, its files
// not yet rows) is found like one in an attachment row; and a reply for a to-do meeting sets
// the participant of the to-do.
TEST_P(Invites, ReplyInTheSourceAndForAToDo) {
  TToDoList todos(FDB);
  TToDo* todo = todos.AddNew();
  todo->SetTitle(QStringLiteral("Review"));
  todo->SetOrganizerName(QStringLiteral("Boss"));
  todo->SetOrganizerEMail(QStringLiteral("boss@example.com"));
  TParticipant* carl = todo->Participants().AddNew();
  carl->SetEmail(QStringLiteral("carl@example.com"));
  carl->SetName(QStringLiteral("Carl"));
  todo->Store(false);
  const int64_t task = NewMeeting();

  TMailRuleList L(FDB);
  TMessageList messages(FDB);
  for (const int64_t id : {todo->idItem(), task}) {
    const QByteArray ics = Reply(QString::number(id), QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:carl@example.com"));
    TMessage* m = messages.AddNew();
    m->SetidFolder(Inbox);
    m->SetidAccount(Account);
    m->SetSourceText("From: Carl <carl@example.com>\r\nSubject: Accepted\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                     "--b\r\nContent-Type: text/plain\r\n\r\nAccepted.\r\n"
                     "--b\r\nContent-Type: text/calendar; method=REPLY; charset=utf-8\r\n\r\n" +
                     ics + "--b--\r\n");
    L.CheckInvite(*m);
    EXPECT_TRUE(m->HasProcessedInvite()) << id;
  }
  EXPECT_EQ(Toasts, (QStringList{QStringLiteral("Accepted=Carl <carl@example.com>"),
                                 QStringLiteral("Accepted=Carl <carl@example.com>")}));
  TToDoList again(Open());
  again.Load(QString::number(todo->idItem()));
  ASSERT_NE(again.FindItem(todo->idItem()), nullptr);
  ASSERT_EQ(again.FindItem(todo->idItem())->Participants().Count(), 1);
  EXPECT_EQ(again.FindItem(todo->idItem())->Participants()[0]->Status(), tpsAccepted);
  EXPECT_EQ(Meeting(task)->Participants()[0]->Status(), tpsAccepted);
}
