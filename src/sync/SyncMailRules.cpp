// Mail rules with their conditions and actions, merged in the record shape. The engine needs
// only the rows: the rules are read in one query each for rules, conditions and actions, and a
// copied rule is written back with its conditions and actions.
#include <deque>
#include <unordered_map>
#include <vector>

#include "foundation/Random.h"
#include "mail/config/MailRecords.h"
#include "sync/SyncItems.h"
#include "sync/SyncMail.h"

namespace {

/// Prefixes of the stored name that carry two flags without columns of their own.
const QString OutPrefix = QStringLiteral("^^^^^");
const QString NoSpamPrefix = QStringLiteral("~~~~~");

struct TRuleCondition {
  int32_t idCondition = 0;
  int32_t Field = 0;
  int32_t Check = 0;
  QString Text;
};

struct TRuleAction {
  int32_t Action = 0;
  int32_t idFolder = 0;
  QString Text;
};

struct TRule {
  int32_t idRule = 0;
  TDateTime LastChanged;
  QString Name;
  bool Enabled = true;
  bool ApplyAll = false;
  int32_t Index = 0;
  bool ApplyToOut = false;
  bool ApplySpamFilter = true;
  std::vector<TRuleCondition> Conditions;
  std::vector<TRuleAction> Actions;
  bool Modified = false;

  void SetStoredName(QString S) {
    ApplyToOut = S.startsWith(OutPrefix);
    if (ApplyToOut) S.remove(0, OutPrefix.size());
    ApplySpamFilter = !S.startsWith(NoSpamPrefix);
    if (!ApplySpamFilter) S.remove(0, NoSpamPrefix.size());
    Name = S;
  }
  QString StoredName() const {
    QString s = ApplySpamFilter ? Name : NoSpamPrefix + Name;
    return ApplyToOut ? OutPrefix + s : s;
  }
};

/// The rules of one database.
class TRuleRows {
 public:
  explicit TRuleRows(TDB& DB) : FDB(DB) {}
  int Count() const { return static_cast<int>(FRules.size()); }
  TRule* operator[](int i) { return &FRules[static_cast<size_t>(i)]; }

  void LoadAll() {
    TSQLRef q = FDB.ExecReadSQL(
        QStringLiteral("select idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex from MailRuleView order by RuleIndex"));
    std::unordered_map<int32_t, TRule*> byID;
    while (!q->Eof()) {
      TRule& r = FRules.emplace_back();
      r.idRule = q->Field(0).AsInteger();
      r.LastChanged = q->Field(1).AsDateTime();
      r.SetStoredName(q->Field(2).AsString());
      r.Enabled = q->Field(3).AsInteger() == 1;
      r.ApplyAll = q->Field(4).AsInteger() == 1;
      r.Index = q->Field(5).AsInteger();
      byID[r.idRule] = &r;
      q->Next();
    }
    q->Close();
    if (FRules.empty()) return;
    q = FDB.ExecReadSQL(QStringLiteral("select idRule,idCondition,Field,NCheck,Text from MailRuleConditionView"));
    while (!q->Eof()) {
      if (auto it = byID.find(q->Field(0).AsInteger()); it != byID.end())
        it->second->Conditions.push_back(
            {q->Field(1).AsInteger(), q->Field(2).AsInteger(), q->Field(3).AsInteger(), q->Field(4).AsString()});
      q->Next();
    }
    q->Close();
    q = FDB.ExecReadSQL(QStringLiteral("select idRule,NAction,idFolder,Text from MailRuleActionView"));
    while (!q->Eof()) {
      if (auto it = byID.find(q->Field(0).AsInteger()); it != byID.end())
        it->second->Actions.push_back({q->Field(1).AsInteger(), q->Field(2).AsInteger(), q->Field(3).AsString()});
      q->Next();
    }
    q->Close();
  }

  TRule* AddNew() {
    TRule& r = FRules.emplace_back();
    r.idRule = static_cast<int32_t>(CreateID(100));
    r.LastChanged = Now();
    r.Index = Count() - 1;
    r.Modified = true;
    return &r;
  }

  void DeleteRule(int32_t idRule) {
    // The rule's conditions and actions go with it (database trigger).
    FDB.ExecWriteSQL(1, QStringLiteral("delete from MailRuleView where idRule=:P0"), idRule, false);
  }

  /// The modified rules with their conditions and actions, in one transaction.
  void Store() {
    bool any = false;
    for (const TRule& r : FRules) any = any || r.Modified;
    if (!any) return;
    FDB.StartTransaction(1);
    for (TRule& r : FRules) {
      if (!r.Modified) continue;
      MailRecord::StoreRow(
          FDB, QStringLiteral("update MailRuleView set LastChanged=:P0,Name=:P1,Enabled=:P2,ApplyAll=:P3,RuleIndex=:P4 where idRule=:P5"),
          QStringLiteral("insert into MailRuleView (LastChanged,Name,Enabled,ApplyAll,RuleIndex,idRule) values(:P0,:P1,:P2,:P3,:P4,:P5)"),
          [&r](TSQL& q) {
            q.Params(0).SetDateTime(r.LastChanged);
            MailRecord::BindUtf8(q.Params(1), r.StoredName());
            MailRecord::BindBool(q.Params(2), r.Enabled);
            MailRecord::BindBool(q.Params(3), r.ApplyAll);
            q.Params(4).SetInteger(r.Index);
            q.Params(5).SetInteger(r.idRule);
          },
          true);
      FDB.ExecWriteSQL(1, QStringLiteral("delete from MailRuleConditionView where idRule=:P0"), r.idRule, true);
      FDB.ExecWriteSQL(1, QStringLiteral("delete from MailRuleActionView where idRule=:P0"), r.idRule, true);
      for (const TRuleCondition& c : r.Conditions) {
        TSQLRef q = FDB.PrepareWriteSQL(
            1, QStringLiteral("insert into MailRuleConditionView (idRule,idCondition,Field,NCheck,Text) values(:P0,:P1,:P2,:P3,:P4)"));
        q->Params(0).SetInteger(r.idRule);
        q->Params(1).SetInteger(c.idCondition);
        q->Params(2).SetInteger(c.Field);
        q->Params(3).SetInteger(c.Check);
        MailRecord::BindUtf8(q->Params(4), c.Text);
        q->ExecQuery();
      }
      for (const TRuleAction& a : r.Actions) {
        TSQLRef q = FDB.PrepareWriteSQL(
            1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(:P0,:P1,:P2,:P3)"));
        q->Params(0).SetInteger(r.idRule);
        q->Params(1).SetInteger(a.Action);
        q->Params(2).SetInteger(a.idFolder);
        MailRecord::BindUtf8(q->Params(3), a.Text);
        q->ExecQuery();
      }
      r.Modified = false;
    }
    FDB.CommitTransaction(1);
  }

 private:
  TDB& FDB;
  std::deque<TRule> FRules;  // stable addresses for the merge
};

class TRuleKind : public TListKind<TRuleRows, TRule> {
 public:
  TRuleKind(TRuleRows& L1, TRuleRows& L2, TSyncInfoList& Pairs, TSyncInfoList& Folders)
      : TListKind(L1, L2), FPairs(Pairs), FFolders(Folders) {}
  int64_t RecordID(int, TRec r) const override { return R(r)->idRule; }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged; }
  QString MatchKey(int, TRec r) const override { return R(r)->Name; }
  bool IsEqual(TRec a, TRec b) const override { return R(a)->Name == R(b)->Name; }
  void Copy(int, TRec s, TRec t) override {
    const TRule* src = R(s);
    TRule* dst = R(t);
    dst->Name = src->Name;
    dst->Enabled = src->Enabled;
    dst->ApplyAll = src->ApplyAll;
    dst->ApplyToOut = src->ApplyToOut;
    dst->Index = src->Index;
    dst->Conditions.clear();
    for (const TRuleCondition& c : src->Conditions)
      dst->Conditions.push_back({static_cast<int32_t>(GetRandInt()), c.Field, c.Check, c.Text});
    dst->Actions.clear();
    for (const TRuleAction& a : src->Actions)
      dst->Actions.push_back({a.Action, static_cast<int32_t>(PartnerID(FFolders, a.idFolder, 0)), a.Text});
    dst->LastChanged = src->LastChanged;
    dst->Modified = true;
  }
  TRec AddNew(int Side, TRec) override { return List(Side).AddNew(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteRule(R(r)->idRule); }
  void Finish(const QString&, const QString&) override {
    List(1).Store();
    List(2).Store();
    FPairs.Store(true, false);
  }

 private:
  TSyncInfoList& FPairs;
  TSyncInfoList& FFolders;
};

}  // namespace

void AutoSyncMailRules(TSyncRun& Run, TSyncInfoList& FolderPairs) {
  auto pairs = GetSyncInfo(skMailRules, Run.DB1, Run.DB2, Run.SyncType);
  TRuleRows l1(Run.DB1), l2(Run.DB2);
  l1.LoadAll();
  l2.LoadAll();
  TRuleKind kind(l1, l2, *pairs, FolderPairs);
  MergeKind(kind, *pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, false, false});
}
