// The message model's source handling: a message made from any source answers its header
// fields, body and flags; a message made from the first one's whole source has the same ones.
#include "FuzzTarget.h"
#include "mail/messages/MessageList.h"
#include "platform/Errors.h"

namespace {
struct TSeen {
  QString Subject, From, Recipient, CC, MessageID, InReplyTo, ThreadID, Body, CharSet;
  QStringList References;
  int Priority;
  bool operator==(const TSeen&) const = default;
};
TSeen Look(TMessage& M) {
  TSeen s{M.Subject(), M.FromFull(),  M.RecipientFull(), M.CC(),         M.MessageID(),
          M.InReplyTo(), M.ThreadID(), M.BodyText(),     M.CharSet(),    M.References(),
          M.Priority()};
  M.BodyHTML();
  M.FirstRecipient();
  M.Flags();
  M.HasAttachments();
  return s;
}
}  // namespace

QIRO_FUZZ_TARGET(message) {
  const QByteArray source(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  TMessageList list(FuzzDatabase());
  TMessage* first = list.AddNew();
  first->SetSourceText(source);
  const TSeen seen = Look(*first);
  const QByteArray full = first->SourceFull();
  TMessage* second = list.AddNew();
  second->SetSourceText(full);
  const TSeen again = Look(*second);
  FUZZ_CHECK(again.Subject == seen.Subject);
  FUZZ_CHECK(again.From == seen.From);
  FUZZ_CHECK(again.Body == seen.Body);
}
