// Answers to meetings the user organizes: an iCalendar reply sets the responder's participant
// status, a cancellation marks the meeting cancelled by its organizer.
#include <QRegularExpression>

#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "mail/config/MailAccounts.h"
#include "mail/config/MailIdentities.h"
#include "mail/rules/MailRules.h"
#include "model/core/Attachments.h"
#include "model/core/LinkLists.h"
#include "model/core/SyncInfo.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"

namespace {

constexpr int ReplyNone = 0, ReplyAccepted = 1, ReplyTentative = 2, ReplyDeclined = 3, ReplyCancelled = 4;

void Notify(const QString& Text) {
  if (MailRuleNotify) MailRuleNotify(Text);
}

// The meeting an answer is for: a to-do or a task, by the kind of its id.
TBaseTask* LoadMeeting(TDB* DB, int64_t idItem, std::unique_ptr<TBaseTaskList>& Holder) {
  if (GetItemType(idItem) == itToDo)
    Holder = std::make_unique<TToDoList>(DB);
  else
    Holder = std::make_unique<TTaskList>(DB);
  Holder->Load(QString::number(idItem));
  return static_cast<TBaseTask*>(Holder->FindItem(idItem));
}

}  // namespace

int TMailRuleList::ReplyValueFor(const QString& EMail, TAttachment& Attachment, QString& UID) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = QString::fromUtf8(Attachment.DataStream()).split(lineBreak);
  // Unfold: a line that begins with a blank continues the line before it.
  for (qsizetype i = lines.size() - 2; i >= 0; --i)
    if (lines[i + 1].startsWith(u' ')) {
      lines[i] += lines[i + 1].mid(1);
      lines.removeAt(i + 1);
    }
  UID.clear();
  int answer = ReplyNone;
  const QString mailto = QStringLiteral("mailto:") + EMail.toLower();
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString& l = lines[i];
    if (l.startsWith(QLatin1String("METHOD:CANCEL"), Qt::CaseInsensitive)) {
      answer = ReplyCancelled;
    } else if (l.startsWith(QLatin1String("UID"))) {
      UID = l.mid(4);
    } else if (answer != ReplyCancelled && l.startsWith(QLatin1String("ATTENDEE")) && l.toLower().contains(mailto)) {
      if (l.contains(QLatin1String("PARTSTAT=ACCEPTED"), Qt::CaseInsensitive))
        answer = ReplyAccepted;
      else if (l.contains(QLatin1String("PARTSTAT=TENTATIVE"), Qt::CaseInsensitive))
        answer = ReplyTentative;
      else if (l.contains(QLatin1String("PARTSTAT=DECLINED"), Qt::CaseInsensitive))
        answer = ReplyDeclined;
    }
  }
  if (!UID.isEmpty())
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
      if (lines[i].startsWith(QLatin1String("RECURRENCE-ID"))) {
        UID = lines[i].mid(14) + UID;
        break;
      }
  return answer;
}

void TMailRuleList::CheckInvite(TMessage& Message) {
  if (!Message.FullLoaded() || Message.HasProcessedInvite()) return;
  TAttachmentList& attachments = Message.AttachmentsOfMessage(true);
  if (attachments.Count() == 0) return;

  QString responder = Message.FromAddress();
  TAttachment* attachment = nullptr;
  if (Message.idAccount() > 1)
    if (TMailAccount* account = MailAccounts().FindAccount(Message.idAccount())) {
      attachment = attachments.GetReply();
      if (attachment) {
        if (!attachment->ReplyAttendee().isEmpty()) responder = attachment->ReplyAttendee();
      } else if (TMailIdentity* identity = account->DefIdentity()) {
        attachment = attachments.GetCancelFor(identity->Email());
      }
    }
  if (!attachment) return;

  QString uid;
  const int answer = ReplyValueFor(responder, *attachment, uid);
  if (uid.isEmpty()) return;
  int64_t idItem = 0;
  {
    // Meetings that came in by iCalendar carry the hash of their UID as partner record.
    TSyncInfoList pairs(FDB, stImpiCal);
    pairs.Load(1, 1);
    if (const int i = pairs.IndexOfSyncInfo(GetStrHashInt64(uid), false); i >= 0) idItem = pairs[i]->idLocalRecord();
  }
  if (answer != ReplyNone && idItem == 0) {
    bool ok = false;
    idItem = uid.toLongLong(&ok);
    if (!ok) idItem = 0;
  }
  if (idItem == 0 || answer == ReplyNone) return;
  std::unique_ptr<TBaseTaskList> holder;
  TBaseTask* item = LoadMeeting(FDB, idItem, holder);
  if (!item) return;
  if (answer == ReplyCancelled && item->OrganizerCancelled()) return;

  if (answer != ReplyCancelled) {
    TParticipantList& participants = item->Participants();
    TParticipant* p = nullptr;
    for (int i = participants.Count() - 1; i >= 0 && !p; --i)
      if (participants[i]->Email().compare(responder, Qt::CaseInsensitive) == 0) p = participants[i];
    if (!p) {
      p = participants.AddNew();
      p->SetEmail(responder);
      p->SetName(responder);
      p->SetOptional(true);
    }
    p->SetStatus(answer == ReplyAccepted    ? tpsAccepted
                 : answer == ReplyTentative ? tpsTentative
                 : answer == ReplyDeclined  ? tpsDeclined
                                            : tpsNeedsAction);
    Notify(GetLangSubStr(6179, answer - 1) + u'=' + p->Name() + QStringLiteral(" <") + p->Email() + u'>');
    item->Store(false);
    Message.SetHasProcessedInvite(true);
  } else {
    item->SetOrganizerCancelled(true);
    Notify(GetLangStr(6196) + u'=' + item->Title());
    const QString prefix = QStringLiteral("<b>") + GetLangStr(6194) + QStringLiteral(": </b>");
    if (const QString title = item->TitleHTML(); !title.startsWith(prefix)) item->SetTitleHTML(prefix + title);
    item->Store(false);
    Message.SetHasProcessedInvite(false);
  }
}
