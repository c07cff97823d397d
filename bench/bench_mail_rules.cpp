// bench-deps: qiro_mail qiro_testsupport
// Mail rules: storing and loading many rules with their conditions and actions (one query per
// table against one per rule), the contact lookup of the "in contacts" check over 100,000
// contacts, and matching messages against a rule list.
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "database/Data.h"
#include "database/UserRights.h"
#include "mail/messages/MessageList.h"
#include "mail/rules/MailRules.h"
#include "model/contacts/ContactLists.h"
#include "model/contacts/Contacts.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
}  // namespace

int main(int argc, char** argv) {
  const int rules = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int contacts = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int messages = argc > 3 ? std::atoi(argv[3]) : 10000;
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  db->Rights() = TUserRights{-1, -1, true, false, false, false};
  std::printf("rules: %d (3 conditions, 2 actions each), contacts: %d, messages: %d\n", rules, contacts, messages);

  {
    TMailRuleList L(db.get());
    for (int i = 0; i < rules; ++i) {
      TMailRule* r = L.AddNew();
      r->SetName(QStringLiteral("rule %1").arg(i));
      for (int c = 0; c < 3; ++c) {
        TMailRuleCondition* k = r->AddNewCondition();
        // The three conditions of a rule use fields 0, 1 and 2; rule 7 gets the texts "text 7 0"
        // to "text 7 2". With 5,000 rules this makes 15,000 conditions and 10,000 actions.
        k->Field = c;
        k->Text = QStringLiteral("text %1 %2").arg(i).arg(c);
      }
      for (int a = 0; a < 2; ++a) r->AddNewAction()->Action = 3 + a;
    }
    auto t0 = Clock::now();
    // One transaction spans the rules and their rows, and its commit falls inside the measured
    // time.
    db->StartTransaction(1);
    L.Store(true);
    L.StoreCondActions(true);
    db->CommitTransaction(1);
    std::printf("store rules + rows:             %8.3f s\n", Secs(t0, Clock::now()));
  }
  {
    // A new connection and an empty list make sure that the rules come from the database and not
    // from the objects stored above.
    auto db2 = OpenTestDB(file);
    TMailRuleList L(db2.get());
    auto t0 = Clock::now();
    L.LoadAll();
    L.LoadCondActions();
    auto t1 = Clock::now();
    std::printf("load all + conditions/actions:  %8.3f s (one query per table)\n", Secs(t0, t1));
    // A query pair per rule scans the condition and action tables each time: 500 rules show it.
    const int sample = std::min(L.Count(), 500);
    // These rules already hold their rows from the bulk load and read them again one by one. With
    // 5,000 rules the sample is a tenth, so multiply its time by ten to compare it with the bulk
    // figure.
    for (int i = 0; i < sample; ++i) L[i]->LoadCondActions();
    std::printf("same per rule, first %d rules: %8.3f s\n", sample, Secs(t1, Clock::now()));
  }
  {
    TContactList list(db.get(), false);
    for (int i = 0; i < contacts; ++i) list.AddNew()->SetFieldByID(5, QStringLiteral("person%1@example.com").arg(i));
    list.Store(false);
  }
  {
    auto db2 = OpenTestDB(file);
    db2->Rights() = TUserRights{-1, -1, true, false, false, false};
    TMailRuleList L(db2.get());
    auto t0 = Clock::now();
    // The first lookup is timed alone because it also pays for loading the contacts. The address
    // was stored in lower case, so finding it also shows that case is ignored; it needs at least 8
    // contacts to exist.
    bool found = L.IsInContacts(QStringLiteral("PERSON7@EXAMPLE.COM"));
    auto t1 = Clock::now();
    int hits = 0;
    // Doubling the index makes the lookups hit and miss equally: with 100,000 contacts the numbers
    // run from 0 to 199,998, and only those below 100,000 exist, so 50,000 should be found. The
    // address also stands in angle brackets after a name.
    for (int i = 0; i < contacts; ++i)
      hits += L.IsInContacts(QStringLiteral("X <PERSON%1@EXAMPLE.COM>").arg(i * 2)) ? 1 : 0;
    auto t2 = Clock::now();
    std::printf("in contacts: first (3 loads):   %8.3f s (%s)\n", Secs(t0, t1), found ? "found" : "missing");
    std::printf("in contacts: %d lookups:    %8.3f s (%d found)\n", contacts, Secs(t1, t2), hits);

    // 50 rules of text conditions that do not match, then a message list.
    for (int i = 0; i < 50; ++i) {
      // This list was not filled with LoadAll, so it holds just these 50 rules and not the ones
      // stored earlier.
      TMailRule* r = L.AddNew();
      TMailRuleCondition* k = r->AddNewCondition();
      k->Field = i % 3;
      // No message below contains the word "never", so no rule ends the search early and each
      // message is tried against all 50: 500,000 rule checks for 10,000 messages. The applied
      // count should print as 0.
      k->Text = QStringLiteral("never %1").arg(i);
      r->AddNewAction()->Action = 8;
    }
    TMessageList list(db2.get());
    for (int i = 0; i < messages; ++i) {
      TMessage* m = list.AddNew();
      m->SetidAccount(4711);
      // The sources are set before the clock starts, and the messages stay in memory without being
      // stored.
      m->SetSourceText("From: a" + QByteArray::number(i) + "@example.com\r\nTo: b@example.com\r\nSubject: s " +
                       QByteArray::number(i) + "\r\n\r\nbody\r\n");
    }
    auto t3 = Clock::now();
    int applied = 0;
    for (int i = 0; i < list.Count(); ++i) applied += L.ProcessMessage(*list[i], true, false) ? 1 : 0;
    std::printf("match %d messages x 50 rules: %8.3f s (%d applied)\n", messages, Secs(t3, Clock::now()), applied);
  }
  return 0;
}
