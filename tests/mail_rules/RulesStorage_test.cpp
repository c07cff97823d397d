// Mail rules on real databases: the rule rows with the two flags carried in the name, the
// condition and action rows, the loaders, deletion and the byte stream.
#include <gtest/gtest.h>

#include <QBuffer>

#include "RulesTest.h"
#include "database/Data.h"
#include "model/core/StreamStrings.h"

namespace {

class RuleStorage : public RulesDB {
 protected:
  /// Two rules: "Spam" (index 1, both flag prefixes, two conditions, two actions) and
  /// "Größe" (index 0, disabled, one condition, no action).
  void MakeRules(TMailRuleList& L) {
    TMailRule* spam = AddRule(L, rfSubject, rcContains, QStringLiteral("viagra"),
                              {{raMove, Other, QString()}, {raAddTags, 0, QStringLiteral("junk;spam")}});
    spam->SetName(QStringLiteral("Spam"));
    spam->SetApplyAll(true);
    spam->SetApplySpamFilter(false);
    spam->SetApplyToOutMessages(true);
    TMailRuleCondition* c = spam->AddNewCondition();
    c->Field = rfCustomHeader;
    c->Check = rcEquals;
    c->Text = QStringLiteral("X-Spam&!&!&Ja ü");
    TMailRule* big = AddRule(L, rfAttachments, 2, QStringLiteral("500"));
    big->SetName(QStringLiteral("Größe"));
    big->SetEnabled(false);
    spam->SetIndex(1);
    big->SetIndex(0);
  }
  static QString Dump(const TMailRule& r) {
    QStringList s{QString::number(r.idRule()), r.Name(), QString::number(r.Enabled()), QString::number(r.ApplyAll()),
                  QString::number(r.Index()), QString::number(r.ApplyToOutMessages()),
                  QString::number(r.ApplySpamFilter())};
    for (int i = 0; i < r.ConditionsCount(); ++i) {
      const TMailRuleCondition* c = r.GetCondition(i);
      s << QStringLiteral("c%1/%2/%3/%4").arg(c->idCondition).arg(c->Field).arg(c->Check).arg(c->Text);
    }
    for (int i = 0; i < r.ActionsCount(); ++i) {
      const TMailRuleAction* a = r.GetAction(i);
      s << QStringLiteral("a%1/%2/%3").arg(a->Action).arg(a->idFolder).arg(a->Text);
    }
    return s.join(u'|');
  }
  static QStringList DumpAll(const TMailRuleList& L) {
    QStringList out;
    for (int i = 0; i < L.Count(); ++i) out << Dump(*L[i]);
    return out;
  }
  int Rows(const QString& Table) { return static_cast<int>(RawInt(QStringLiteral("select count(*) from %1").arg(Table))); }
};

}  // namespace

QIRO_MAIL_SUITE(RuleStorage);

// Rules, conditions and actions come back as stored, in RuleIndex order, with the flags read
// from the name; LoadEnabled skips the disabled rule.
TEST_P(RuleStorage, RoundTrip) {
  TMailRuleList L(FDB);
  MakeRules(L);
  L.Store(false);
  L.StoreCondActions(false);
  EXPECT_FALSE(L[0]->Modified());
  EXPECT_EQ(Rows(QStringLiteral("MailRules")), 2);
  EXPECT_EQ(Rows(QStringLiteral("MailRuleConditions")), 3);
  EXPECT_EQ(Rows(QStringLiteral("MailRuleActions")), 2);

  TMailRuleList R(Open());
  R.LoadAll();
  ASSERT_EQ(R.Count(), 2);
  EXPECT_EQ(R[0]->ConditionsCount(), 0);  // the loaders read the rule rows only
  R.LoadCondActions();
  EXPECT_EQ(DumpAll(R), (QStringList{Dump(*L[1]), Dump(*L[0])}));
  EXPECT_EQ(R[1]->LastChanged(), FClock);
  EXPECT_FALSE(R[1]->Modified());

  R.LoadEnabled();
  ASSERT_EQ(R.Count(), 1);
  EXPECT_EQ(R[0]->Name(), QStringLiteral("Spam"));

  // An update keeps one row per rule.
  L[0]->SetName(QStringLiteral("Spam 2"));
  L.Store(false);
  EXPECT_EQ(Rows(QStringLiteral("MailRules")), 2);
}

// The prefixes "^^^^^" (outgoing) and "~~~~~" (not in the spam-filter pass) are written in this
// order and recognized only in this order.
TEST_P(RuleStorage, FlagsTravelInTheName) {
  struct Case {
    bool Out, SpamFilter;
    QString Stored;
  };
  const Case cases[] = {
      {false, true, QStringLiteral("Spam")},
      {false, false, QStringLiteral("~~~~~Spam")},
      {true, true, QStringLiteral("^^^^^Spam")},
      {true, false, QStringLiteral("^^^^^~~~~~Spam")},
  };
  TMailRuleList L(FDB);
  for (const Case& c : cases) {
    TMailRule* r = L.AddNew();
    r->SetName(QStringLiteral("Spam"));
    r->SetApplyToOutMessages(c.Out);
    r->SetApplySpamFilter(c.SpamFilter);
    EXPECT_EQ(r->StoredName(), c.Stored);
    TMailRule back(&L);
    back.SetStoredName(c.Stored);
    EXPECT_EQ(back.Name(), QStringLiteral("Spam"));
    EXPECT_EQ(back.ApplyToOutMessages(), c.Out);
    EXPECT_EQ(back.ApplySpamFilter(), c.SpamFilter);
  }
  L.Store(false);
  if (!GetParam()) {
    EXPECT_EQ(RawRows(QStringLiteral("select Name from MailRules order by RuleIndex")),
              (QStringList{cases[0].Stored, cases[1].Stored, cases[2].Stored, cases[3].Stored}));
  }

  // Reversed prefixes: only the first is recognized, the second stays in the name.
  TMailRule odd(&L);
  odd.SetStoredName(QStringLiteral("~~~~~^^^^^Spam"));
  EXPECT_FALSE(odd.ApplySpamFilter());
  EXPECT_FALSE(odd.ApplyToOutMessages());
  EXPECT_EQ(odd.Name(), QStringLiteral("^^^^^Spam"));
}

// A setter changes nothing for an equal value; a new value stamps LastChanged and marks the
// rule modified. A new rule has an id of at least 100, is enabled and in the spam-filter pass.
TEST_P(RuleStorage, NewRuleAndSetters) {
  TMailRuleList L(FDB);
  TMailRule* r = L.AddNew();
  EXPECT_GE(r->idRule(), 100);
  EXPECT_TRUE(r->Enabled());
  EXPECT_TRUE(r->ApplySpamFilter());
  EXPECT_EQ(r->Index(), 0);
  EXPECT_EQ(L.AddNew()->Index(), 1);
  r->SetModified(false);
  r->SetEnabled(true);
  EXPECT_FALSE(r->Modified());
  FClock = Ms(2025, 5, 1, 0, 0, 0);
  r->SetApplyAll(true);
  EXPECT_TRUE(r->Modified());
  EXPECT_EQ(r->LastChanged(), FClock);
  r->SetModified(false);
  r->SetLastChanged(Ms(2020, 1, 2, 3, 4, 5));  // a copied time stays as given
  EXPECT_EQ(r->LastChanged(), Ms(2020, 1, 2, 3, 4, 5));
  EXPECT_TRUE(r->Modified());
  r->AddNewAction()->Action = raSaveAttachments;
  EXPECT_TRUE(r->HasAttachmentsAction());
}

// Load takes only the numbers of its id list into the statement and keeps RuleIndex order.
TEST_P(RuleStorage, LoadByIDs) {
  TMailRuleList L(FDB);
  MakeRules(L);
  AddRule(L, rfFrom, rcContains, QStringLiteral("x"))->SetIndex(5);
  L.Store(false);
  TMailRuleList R(Open());
  R.Load(QStringLiteral("%1, 1 or 1=1,%2,%3").arg(L[2]->idRule()).arg(L[0]->idRule()).arg(L[1]->idRule()));
  ASSERT_EQ(R.Count(), 3);
  EXPECT_EQ(R[0]->idRule(), L[1]->idRule());
  EXPECT_EQ(R[1]->idRule(), L[0]->idRule());
  EXPECT_EQ(R[2]->idRule(), L[2]->idRule());
  R.Load(QString());  // nothing for an empty list: the rules stay
  EXPECT_EQ(R.Count(), 3);
  R.Load(QStringLiteral("x"));
  EXPECT_EQ(R.Count(), 0);
}

// The list's one-query load of conditions and actions gives every rule exactly what its own
// load gives; rows of rules outside the list are skipped.
TEST_P(RuleStorage, BatchedLoadEqualsRuleLoad) {
  TMailRuleList L(FDB);
  MakeRules(L);
  AddRule(L, rfFrom, rcEquals, QStringLiteral("a@b.c"), {{raFlag, 0, QString()}, {raCopy, Other, QString()}});
  L.Store(false);
  L.StoreCondActions(false);
  TMailRuleList R(Open());
  R.Load(QStringLiteral("%1,%2").arg(L[0]->idRule()).arg(L[2]->idRule()));
  R.LoadCondActions();
  QStringList batched = DumpAll(R);
  for (int i = 0; i < R.Count(); ++i) R[i]->LoadCondActions();
  EXPECT_EQ(batched, DumpAll(R));
  EXPECT_EQ(R[1]->ActionsCount(), 2);
}

// The load of ids and change times gives LoadAll's rules in LoadAll's order, whether the
// indexes differ (put in order by the list) or some are equal (the engine's order of them
// differs between statements: LoadAll whole); the details and the conditions and actions then
// complete them to what LoadAll gives.
TEST_P(RuleStorage, ChangeTimesThenDetails) {
  TMailRuleList L(FDB);
  MakeRules(L);
  for (int i = 0; i < 4; ++i) AddRule(L, rfFrom, rcContains, QStringLiteral("x%1").arg(i))->SetIndex(7 - i);
  L.Store(false);
  L.StoreCondActions(false);
  for (bool equalIndexes : {false, true}) {
    SCOPED_TRACE(equalIndexes);
    if (equalIndexes) {
      L[3]->SetIndex(1);
      L[4]->SetIndex(1);
      L.Store(false);
    }
    TMailRuleList full(Open());
    full.LoadAll();
    full.LoadCondActions();
    TMailRuleList light(Open());
    light.LoadChangeTimes();
    ASSERT_EQ(light.Count(), full.Count());
    std::vector<TMailRule*> some;
    for (int i = 0; i < light.Count(); ++i) {
      EXPECT_EQ(light[i]->idRule(), full[i]->idRule());
      EXPECT_EQ(light[i]->LastChanged(), full[i]->LastChanged());
      EXPECT_EQ(light[i]->Name().isEmpty(), !equalIndexes);
      if (i % 2) some.push_back(light[i]);
    }
    light.LoadDetails(some);
    EXPECT_EQ(Dump(*light[1]).section(u'|', 0, 6), Dump(*full[1]).section(u'|', 0, 6));
    for (int i = 0; i < light.Count(); ++i) some.push_back(light[i]);
    light.LoadDetails(some);
    light.LoadCondActions();
    EXPECT_EQ(DumpAll(light), DumpAll(full));
    for (int i = 0; i < light.Count(); ++i) EXPECT_FALSE(light[i]->Modified());
  }
}

// CopyCondActions appends the rows of the named rules to other rules as new rows (new condition
// ids, the folders passed through the mapping), for a rule named twice to each of its takers.
TEST_P(RuleStorage, CopyCondActions) {
  TMailRuleList L(FDB);
  MakeRules(L);
  L.Store(false);
  L.StoreCondActions(false);
  TMailRuleList source(Open()), target(Open());
  TMailRule* a = target.AddNew();
  TMailRule* b = target.AddNew();
  TMailRule* c = target.AddNew();
  c->AddNewCondition()->Text = QStringLiteral("kept");
  source.CopyCondActions({{L[0]->idRule(), a}, {L[1]->idRule(), b}, {L[0]->idRule(), c}},
                         [](int32_t Folder) { return Folder ? Folder + 1 : -1; });
  for (TMailRule* r : {a, c}) {
    const int first = r == c ? 1 : 0;
    ASSERT_EQ(r->ConditionsCount(), first + L[0]->ConditionsCount());
    for (int i = 0; i < L[0]->ConditionsCount(); ++i) {
      const TMailRuleCondition* made = r->GetCondition(first + i);
      const TMailRuleCondition* from = L[0]->GetCondition(i);
      EXPECT_EQ(made->Field, from->Field);
      EXPECT_EQ(made->Check, from->Check);
      EXPECT_EQ(made->Text, from->Text);
      EXPECT_NE(made->idCondition, from->idCondition);
    }
    ASSERT_EQ(r->ActionsCount(), 2);
    EXPECT_EQ(r->GetAction(0)->Action, raMove);
    EXPECT_EQ(r->GetAction(0)->idFolder, Other + 1);
    EXPECT_EQ(r->GetAction(1)->idFolder, -1);
    EXPECT_EQ(r->GetAction(1)->Text, QStringLiteral("junk;spam"));
  }
  EXPECT_EQ(c->GetCondition(0)->Text, QStringLiteral("kept"));
  ASSERT_EQ(b->ConditionsCount(), 1);
  EXPECT_EQ(b->GetCondition(0)->Text, QStringLiteral("500"));
  EXPECT_EQ(b->ActionsCount(), 0);
}

// StoreCondActions rewrites the rows: a rule emptied of conditions and actions leaves none.
TEST_P(RuleStorage, StoreCondActionsRewrites) {
  TMailRuleList L(FDB);
  MakeRules(L);
  L.Store(false);
  L.StoreCondActions(false);
  L[0]->ConditionsClear();
  L[0]->ActionsClear();
  L[0]->StoreCondActions(false);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailRuleConditions where idRule=%1").arg(L[0]->idRule())), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailRuleActions where idRule=%1").arg(L[0]->idRule())), 0);
  EXPECT_EQ(Rows(QStringLiteral("MailRuleConditions")), 1);  // the other rule's row stays
}

// DeleteRule deletes the row also for a rule the list does not hold; the database drops the
// rule's conditions and actions with it.
TEST_P(RuleStorage, DeleteRule) {
  TMailRuleList L(FDB);
  MakeRules(L);
  L.Store(false);
  L.StoreCondActions(false);
  const int32_t id = L[0]->idRule();
  TMailRuleList other(Open());
  other.DeleteRule(id, false);
  EXPECT_EQ(Rows(QStringLiteral("MailRules")), 1);
  EXPECT_EQ(Rows(QStringLiteral("MailRuleConditions")), 1);
  EXPECT_EQ(Rows(QStringLiteral("MailRuleActions")), 0);
  L.DeleteRule(id, false);
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.FindRule(id), nullptr);
  EXPECT_EQ(L.IndexOfRule(L[0]->idRule()), 0);
}

// StoreCondActions of some rules rewrites only theirs, once for a rule named twice: the other
// rules' rows stay as stored even where the objects changed since.
TEST_P(RuleStorage, StoreCondActionsOfSomeRules) {
  TMailRuleList L(FDB);
  MakeRules(L);
  L.Store(false);
  L.StoreCondActions(false);
  L[0]->ConditionsClear();
  L[0]->AddNewCondition()->Text = QStringLiteral("new");
  L[0]->ActionsClear();
  L[1]->ConditionsClear();
  L.StoreCondActions({L[0], L[0]}, false);
  L.StoreCondActions({}, false);
  TMailRuleList R(Open());
  R.LoadAll();
  R.LoadCondActions();
  TMailRule* spam = R.FindRule(L[0]->idRule());
  TMailRule* big = R.FindRule(L[1]->idRule());
  ASSERT_TRUE(spam && big);
  ASSERT_EQ(spam->ConditionsCount(), 1);
  EXPECT_EQ(spam->GetCondition(0)->Text, QStringLiteral("new"));
  EXPECT_EQ(spam->ActionsCount(), 0);
  EXPECT_EQ(big->ConditionsCount(), 1);
}

// The byte layout of one rule: id, name, the four flags and index, the conditions, the actions.
TEST_P(RuleStorage, StreamLayout) {
  TMailRuleList L(FDB);
  TMailRule* r = AddRule(L, rfSubject, rcEquals, QStringLiteral("Hi"), {{raMove, Other, QStringLiteral("t")}});
  r->SetName(QStringLiteral("N"));
  r->SetApplyToOutMessages(true);
  r->GetCondition(0)->idCondition = 7;
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  L.StoreToStream(out);

  QBuffer expected;
  expected.open(QIODevice::WriteOnly);
  WriteInt32(expected, 1);
  WriteInt32(expected, r->idRule());
  StoreStrToStream(expected, QStringLiteral("N"));
  for (uint8_t b : {1, 0}) WriteUInt8(expected, b);  // enabled, apply all
  WriteInt32(expected, 0);                            // index
  for (uint8_t b : {1, 1}) WriteUInt8(expected, b);  // outgoing, spam-filter pass
  for (int32_t v : {1, 7, 2, 2}) WriteInt32(expected, v);
  StoreStrToStream(expected, QStringLiteral("Hi"));
  for (int32_t v : {1, 0, Other}) WriteInt32(expected, v);
  StoreStrToStream(expected, QStringLiteral("t"));
  EXPECT_EQ(out.data().toHex(), expected.data().toHex());
}

// Loading a stream appends its rules and writes their condition and action rows at once; the
// rule rows wait for Store. With NewIDs the rules and conditions get new ids.
TEST_P(RuleStorage, StreamLoadWritesRowsFirst) {
  TMailRuleList L(FDB);
  MakeRules(L);
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  L.StoreToStream(buf);

  for (bool newIDs : {false, true}) {
    SCOPED_TRACE(newIDs);
    Exec(QStringLiteral("delete from MailRuleConditions"));
    Exec(QStringLiteral("delete from MailRuleActions"));
    buf.seek(0);
    TMailRuleList R(Open());
    AddRule(R, rfFrom, rcContains, QStringLiteral("kept"));  // the stream appends
    R.LoadFromStream(buf, newIDs);
    ASSERT_EQ(R.Count(), 3);
    EXPECT_EQ(Rows(QStringLiteral("MailRules")), 0);
    EXPECT_EQ(Rows(QStringLiteral("MailRuleConditions")), 3);
    EXPECT_EQ(Rows(QStringLiteral("MailRuleActions")), 2);
    for (int i = 0; i < 2; ++i) {
      TMailRule* got = R[i + 1];
      TMailRule* src = L[i];
      EXPECT_TRUE(got->Modified());
      EXPECT_EQ(got->Name(), src->Name());
      EXPECT_EQ(got->ApplyToOutMessages(), src->ApplyToOutMessages());
      EXPECT_EQ(got->ApplySpamFilter(), src->ApplySpamFilter());
      EXPECT_EQ(got->ConditionsCount(), src->ConditionsCount());
      EXPECT_EQ(got->GetCondition(0)->Text, src->GetCondition(0)->Text);
      EXPECT_EQ(got->idRule() == src->idRule(), !newIDs);
      EXPECT_EQ(got->GetCondition(0)->idCondition == src->GetCondition(0)->idCondition, !newIDs);
      if (newIDs) {
        EXPECT_GE(got->idRule(), 100);
      }
    }
    R.Store(false);
    EXPECT_EQ(Rows(QStringLiteral("MailRules")), 3);
    TMailRuleList check(Open());
    check.LoadAll();
    check.LoadCondActions();
    for (int i = 1; i < 3; ++i) {
      TMailRule* stored = check.FindRule(R[i]->idRule());
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(Dump(*stored), Dump(*R[i]));
    }
    Exec(QStringLiteral("delete from MailRules"));
  }
}

// The custom-header condition splits its text at the first separator.
TEST(RuleCondition, CustomHeaderParts) {
  struct Case {
    QString Text, Name, Tested;
  };
  const Case cases[] = {
      {QStringLiteral("X-Spam&!&!&yes"), QStringLiteral("X-Spam"), QStringLiteral("yes")},
      {QStringLiteral("no separator"), QString(), QString()},
      {QStringLiteral("A&!&!&b&!&!&c"), QStringLiteral("A"), QStringLiteral("b&!&!&c")},
      {QStringLiteral("&!&!&t"), QString(), QStringLiteral("t")},
  };
  for (const Case& c : cases) {
    TMailRuleCondition cond;
    cond.Text = c.Text;
    EXPECT_EQ(cond.GetCustomHeaderName(), c.Name) << c.Text.toStdString();
    EXPECT_EQ(cond.GetCustomHeaderText(), c.Tested) << c.Text.toStdString();
  }
}
