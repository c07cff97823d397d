// Matching a message against the rules and running their actions.
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "foundation/QIROUtils.h"
#include "mail/Headers.h"
#include "mail/messages/MessageList.h"
#include "mail/rules/MailRules.h"
#include "model/config/Categories.h"
#include "model/contacts/ContactLists.h"
#include "model/contacts/Contacts.h"
#include "model/core/Attachments.h"
#include "model/fields/ContactFields.h"

namespace {

// Substring test of the rule texts: an empty text is found nowhere, so a condition left
// empty never matches every message.
bool ContainsText(const QString& Value, const QString& Text) { return !Text.isEmpty() && Value.contains(Text); }

int ToIntDef(const QString& S, int Default) {
  bool ok = false;
  const int v = S.trimmed().toInt(&ok);
  return ok ? v : Default;
}

// Replaces the first header Name (with its folded lines) in the source's header block, or
// adds it at the end of the block; the message parses its new source.
void SetSourceHeader(TMessage& Message, const QByteArray& Name, const QByteArray& Value) {
  TRawByteStringList& source = Message.Source();
  // The size is the whole message's, files included, while the source may have lost its files
  // to attachment rows: it changes by what the edit changes, not to the source's size.
  const qsizetype sourceSize = source.Size();
  const int32_t size = Message.Size();
  QList<QByteArray> lines = source.Lines();
  const int end = HeaderBlockEnd(source);
  const QByteArray key = Name.toLower() + ':';
  int at = end;
  for (int i = 0, blockEnd = end; i < blockEnd; ++i)
    if (lines[i].toLower().startsWith(key)) {
      at = i;
      do {
        lines.removeAt(i);
        --blockEnd;
      } while (i < blockEnd && (lines[i].startsWith(' ') || lines[i].startsWith('\t')));
      break;
    }
  lines.insert(at, Name + ": " + Value);
  QByteArray text;
  for (const QByteArray& l : lines) text += l + "\r\n";
  Message.SetSourceText(text);
  if (size != 0)
    Message.SetSize(static_cast<int32_t>(std::clamp<qsizetype>(size + Message.Source().Size() - sourceSize, 0, INT32_MAX)));
}

// The last path element of an attachment's name, so that a name cannot point elsewhere;
// empty when nothing usable is left.
QString SafeFileName(const QString& Name) {
  QString n = Name;
  n.replace(u'\\', u'/');
  n = n.mid(n.lastIndexOf(u'/') + 1).trimmed();
  return n == QLatin1String(".") || n == QLatin1String("..") ? QString() : n;
}

}  // namespace

// --- conditions -----------------------------------------------------------------------------

bool TMailRuleList::EnsureLoaded(TMessage& Message) {
  if (!Message.FullLoaded() && OnLoadMessage) OnLoadMessage(&Message);
  return Message.FullLoaded();
}

bool TMailRule::AttachmentConditionHolds(const TMailRuleCondition& Condition, TMessage& Message) {
  TAttachmentList& attachments = Message.AttachmentsOfMessage(false);
  const QString text = Condition.Text.toLower();
  const int64_t larger = int64_t(ToIntDef(Condition.Text, 2147483647)) * 1024;
  const int64_t smaller = int64_t(ToIntDef(Condition.Text, 0)) * 1024;
  bool result = Condition.Check == rcNotContains;
  for (int i = 0; i < attachments.Count(); ++i) {
    TAttachment* a = attachments[i];
    bool test = false;
    switch (Condition.Check) {
      case 0: test = ContainsText(a->FileName().toLower(), text); break;
      case 1: test = !ContainsText(a->FileName().toLower(), text); break;
      case 2: test = a->Size() > larger; break;
      case 3: test = a->Size() < smaller; break;
      default: break;
    }
    if (Condition.Check == rcNotContains)
      result = result && test;
    else
      result = result || test;
  }
  return result;
}

bool TMailRule::ConditionHolds(const TMailRuleCondition& Condition, TMessage& Message) {
  QString value;
  QString text = Condition.Text;
  switch (Condition.Field) {
    case rfAttachments:
      // A message that stays incomplete has no known attachments: the condition does not hold.
      return FList->EnsureLoaded(Message) && AttachmentConditionHolds(Condition, Message);
    case rfAccount: {
      const bool same = Condition.Text == QString::number(Message.idAccount());
      return Condition.Check == 0 ? same : !same;
    }
    case rfFrom: value = Message.FromFull(); break;
    case rfRecipient: value = Message.RecipientFull(); break;
    case rfSubject: value = Message.Subject(); break;
    case rfBody:
      FList->EnsureLoaded(Message);
      value = Message.BodyText();
      break;
    case rfCC: value = Message.CC(); break;
    case rfCustomHeader:
      value = Message.HeaderValue(Condition.GetCustomHeaderName());
      text = Condition.GetCustomHeaderText();
      break;
    default: return false;
  }
  value = value.toUpper();
  text = text.toUpper();
  switch (Condition.Check) {
    case rcContains: return ContainsText(value, text);
    case rcNotContains: return !ContainsText(value, text);
    case rcEquals: return value == text;
    case rcNotEquals: return value != text;
    case rcInContacts: return FList->IsInContacts(value);
    case rcNotInContacts: return !FList->IsInContacts(value);
    default: return false;
  }
}

// --- actions --------------------------------------------------------------------------------

void TMailRule::CopyMessage(TMessage& Message, int32_t ToFolder) {
  TMessageList* list = Message.MessageList();
  TAttachmentList& attachments = Message.AttachmentsOfMessage(true);
  for (int i = 0; i < attachments.Count(); ++i) attachments[i]->DataStream();
  TMessage* copy = list->AddNew();
  // The copy lives in the list only while it is stored.
  struct TRemoveLast {
    TMessageList* List;
    ~TRemoveLast() { List->Delete(List->Count() - 1); }
  } remove{list};
  // Not a full copy: the copy keeps its own new id and is inserted, never written over the
  // original's row.
  copy->Assign(Message, false);
  copy->SetidFolder(ToFolder);
  SetSourceHeader(*copy, "Message-ID", "<__" + Message.MessageID().toLatin1() + '>');
  copy->Store(false, true, true);
  if (FList->OnCopyMessage) FList->OnCopyMessage(&Message, Message.idFolder(), ToFolder);
}

void TMailRule::SaveAttachments(TMessage& Message, const QString& Folder) {
  TAttachmentList& attachments = Message.AttachmentsOfMessage(true);
  const QDir dir(Folder);
  for (int i = 0; i < attachments.Count(); ++i) {
    TAttachment* a = attachments[i];
    if (!a->CID.isEmpty()) continue;
    const QString name = SafeFileName(a->FileName());
    if (name.isEmpty()) continue;
    a->StoreToFile(GetNewFileName(dir.filePath(name)));
  }
}

bool TMailRule::ApplyToMessage(TMessage& Message, bool SaveAttachmentsOnly) {
  if (!FEnabled || FConditions.empty()) return false;
  bool result = false;
  for (const auto& c : FConditions) {
    result = ConditionHolds(*c, Message);
    if (FApplyAll && !result) return false;
    if (!FApplyAll && result) break;
  }
  if (!result) return false;

  TMailRuleList& L = *FList;
  bool subjectChanged = false;
  for (const auto& a : FActions) {
    if (SaveAttachmentsOnly && a->Action != raSaveAttachments) continue;
    switch (a->Action) {
      case raCopy:
        if (a->idFolder != 0 && a->idFolder != Message.idFolder() && L.EnsureLoaded(Message))
          CopyMessage(Message, a->idFolder);
        break;
      case raMarkRead:
        if (Message.Unread()) {
          Message.SetUnread(false);
          if (L.OnMarkRead) L.OnMarkRead(&Message);
        }
        break;
      case raAddTags: {
        const QString text = a->Text.trimmed();
        if (text.isEmpty()) break;
        QStringList tags = Message.StoredTags().split(u',', Qt::SkipEmptyParts);
        for (QString t : QString(text).replace(u';', u',').split(u',')) {
          t = t.trimmed();
          if (!t.isEmpty() && !tags.contains(t, Qt::CaseInsensitive)) tags << t;
        }
        const QString joined = tags.join(u',');
        if (joined != Message.StoredTags()) {
          Message.SetTags(joined);
          if (L.OnTagMessage) L.OnTagMessage(&Message);
        }
        break;
      }
      case raSubjectPrefix:
        if (a->Text.isEmpty()) break;
        SetSourceHeader(Message, "Subject", EncodeHeader(a->Text + Message.Subject(), QStringLiteral("UTF-8")));
        Message.SetModified(true);
        subjectChanged = true;
        break;
      case raPriority:
        if (a->Text.isEmpty()) break;
        SetSourceHeader(Message, "X-Priority",
                        QByteArray::number(std::clamp(ToIntDef(a->Text, 2), 0, 4) + 1));
        Message.SetModified(true);
        break;
      case raMarkUnread:
        if (!Message.Unread()) {
          Message.SetUnread(true);
          if (L.OnMarkUnRead) L.OnMarkUnRead(&Message);
        }
        break;
      case raFlag:
        if (!Message.Flagged()) {
          Message.SetFlagged(true);
          if (L.OnFlagMessage) L.OnFlagMessage(&Message);
        }
        break;
      case raForward:
        if (a->Text.isEmpty()) break;
        if (FApplyToOut && Message.HeaderValue(QStringLiteral("X-QIRO-SILENT-FORWARD")) == QLatin1String("1")) break;
        if (L.EnsureLoaded(Message) && L.OnForwardMessage) L.OnForwardMessage(&Message, a->Text);
        break;
      case raSaveAttachments:
        if (!a->Text.isEmpty() && QFileInfo(a->Text).isDir() && L.EnsureLoaded(Message)) SaveAttachments(Message, a->Text);
        break;
      case raDoNotNotify: Message.DoNotNotify = true; break;
      case raCategory:
        Message.Category().SetidCategory(ToIntDef(a->Text, 0));
        Message.SetModified(true);
        break;
      default: break;  // move and delete follow below
    }
  }

  // Only the last move counts, and it ends the rule.
  for (auto it = FActions.rbegin(); it != FActions.rend(); ++it) {
    const TMailRuleAction& a = **it;
    if (a.Action != raMove || a.idFolder == 0) continue;
    if (!L.EnsureLoaded(Message)) break;
    const int32_t from = Message.idFolder();
    Message.SetidFolder(a.idFolder);
    Message.Store(false, true, true);
    if (L.OnMoveMessage) L.OnMoveMessage(&Message, from, a.idFolder);
    return true;
  }
  for (const auto& a : FActions)
    if (a->Action == raDelete) {
      // The deletion itself belongs to the handler.
      Message.SetModified(true);
      Message.SetUnread(false);
      if (L.OnDeleteMessage) L.OnDeleteMessage(&Message);
      return true;
    }
  Message.Store(false, true, true);
  if (subjectChanged && L.OnChangedMessage) L.OnChangedMessage(&Message);
  return true;
}

// --- processing -----------------------------------------------------------------------------

bool TMailRuleList::ProcessMessage(TMessage& Message, bool AApplySpamFilter, bool SaveAttachmentsOnly) {
  if (!AApplySpamFilter) CheckInvite(Message);
  for (auto& r : FItems) {
    if (SaveAttachmentsOnly && !r->HasAttachmentsAction()) continue;
    if (!SaveAttachmentsOnly && (r->FApplyToOut || r->FApplySpamFilter != AApplySpamFilter)) continue;
    if (r->ApplyToMessage(Message, SaveAttachmentsOnly)) return true;
  }
  return false;
}

bool TMailRuleList::ProcessOutMessage(TMessage& Message) {
  for (auto& r : FItems)
    if (r->FApplyToOut && r->ApplyToMessage(Message, false)) return true;
  return false;
}

bool TMailRuleList::ProcessInOutMessage(TMessage& Message) {
  for (auto& r : FItems)
    if (r->ApplyToMessage(Message, false)) return true;
  return false;
}

// --- contacts -------------------------------------------------------------------------------

bool TMailRuleList::IsInContacts(const QString& Value) {
  if (!FContactValues) {
    // Every field value of the contacts, the groups and the collected addresses, lower-cased,
    // in one set: three loads, then a hash lookup per address. The attachment-names field is
    // left out (it would cost a query per contact and holds file names, not addresses).
    auto values = std::make_unique<std::unordered_set<QString>>();
    const struct {
      bool Group, Collected;
    } kinds[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& k : kinds) {
      TContactList list(FDB, k.Group, k.Collected);
      list.LoadAll();
      TContactFieldList& fields = list.Fields();
      std::vector<int32_t> ids;
      for (int f = 0; f < fields.Count(); ++f)
        if (fields[f]->idField() != cfAttachments) ids.push_back(fields[f]->idField());
      for (int i = 0; i < list.Count(); ++i)
        for (int32_t id : ids)
          if (QString v = list[i]->GetFieldByID(id); !v.isEmpty()) values->insert(v.toLower());
    }
    FContactValues = std::move(values);
  }
  for (const TEmailAddressItem& a : ParseAddressList(Value))
    if (FContactValues->count(a.Address.toLower())) return true;
  return false;
}

void TMailRuleList::ClearContactsCache() { FContactValues.reset(); }
