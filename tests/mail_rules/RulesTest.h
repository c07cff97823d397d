#pragma once
// Fixture of the mail-rule tests: the mail fixture's database (plain or with a data password,
// an account 4711 with three folders) and helpers to build rules and messages.
#include <gtest/gtest.h>

#include "mail/messages/MessageList.h"
#include "mail/rules/MailRules.h"
#include "mail_messages/MailTest.h"

class RulesDB : public MailDB {
 protected:
  /// A rule with one condition and the given actions (code, folder, text).
  static TMailRule* AddRule(TMailRuleList& L, int32_t Field, int32_t Check, const QString& Text,
                            std::initializer_list<std::tuple<int32_t, int32_t, QString>> Actions = {}) {
    TMailRule* r = L.AddNew();
    r->SetName(QStringLiteral("rule %1").arg(L.Count()));
    TMailRuleCondition* c = r->AddNewCondition();
    c->Field = Field;
    c->Check = Check;
    c->Text = Text;
    for (const auto& [code, folder, text] : Actions) {
      TMailRuleAction* a = r->AddNewAction();
      a->Action = code;
      a->idFolder = folder;
      a->Text = text;
    }
    return r;
  }
  /// A message of the inbox made from source lines (joined with CR LF).
  TMessage* NewMessage(TMessageList& List, const QStringList& Lines) {
    TMessage* m = List.AddNew();
    m->SetidFolder(Inbox);
    m->SetidAccount(Account);
    m->SetSourceText(Lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return m;
  }
};
