// Mail rules with their conditions and actions, merged in the record shape over the rule lists
// of both databases, loaded with their ids and change times and read whole only where the merge
// looks further. The copied rules are written at the end with their conditions and actions
// (read from the sources' database only then), the old rows of those rules deleted in batches.
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/Data.h"
#include "mail/rules/MailRules.h"
#include "model/core/SyncInfo.h"
#include "sync/Sync.h"
#include "sync/SyncMail.h"

namespace {

class TRuleKind : public TListKind<TMailRuleList, TMailRule> {
 public:
  TRuleKind(TMailRuleList& L1, TMailRuleList& L2, TSyncInfoList& Pairs, TSyncInfoList& Folders)
      : TListKind(L1, L2), FPairs(Pairs), FFolders(Folders) {}
  int64_t RecordID(int, TRec r) const override { return R(r)->idRule(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override { return R(r)->Name(); }
  bool IsEqual(TRec a, TRec b) const override { return R(a)->Name() == R(b)->Name(); }
  /// The spam-filter flag stays the target's own: each database decides which pass a rule
  /// belongs to.
  void Copy(int SourceSide, TRec s, TRec t) override {
    const TMailRule* src = R(s);
    TMailRule* dst = R(t);
    dst->SetName(src->Name());
    dst->SetEnabled(src->Enabled());
    dst->SetApplyAll(src->ApplyAll());
    dst->SetApplyToOutMessages(src->ApplyToOutMessages());
    dst->SetIndex(src->Index());
    // The conditions and actions follow in Finish, read from the source's database straight
    // into the target; a source that took a copy itself before passes on what it took.
    dst->ConditionsClear();
    dst->ActionsClear();
    TRows rows{SourceSide, src->idRule(), 1};
    if (auto it = FRows.find(src); it != FRows.end()) rows = {it->second.Side, it->second.ID, it->second.Hops + 1};
    FRows[dst] = rows;
    dst->SetLastChanged(src->LastChanged());
    FCopied[3 - SourceSide].push_back(dst);
  }
  TRec AddNew(int Side, TRec) override { return List(Side).AddNew(); }
  /// The rules were loaded with their ids and change times alone: the rest of a rule is read
  /// only for the rules the merge may compare or copy; the merge never reads conditions or
  /// actions.
  void Examine(int Side, const std::vector<TRec>& Recs) override {
    std::vector<TMailRule*> rules;
    rules.reserve(Recs.size());
    for (TRec r : Recs) rules.push_back(R(r));
    List(Side).LoadDetails(rules);
  }
  /// At once and committed: the pair of a survivor deleted for a dead pair is dropped only
  /// after this. The list frees the rule; the merge never reads a deleted record again.
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteRule(R(r)->idRule(), false); }
  /// The copied rules with the conditions and actions of their sources (an action's folder
  /// becomes its partner, 0 without one, once for each copy on the way), all read before the
  /// first write; then the rules, in one transaction a side.
  void Finish(const QString&, const QString&) override {
    // By the side read and the copies on the way: the source's id and the taking rule, in the
    // order of the copies.
    std::map<std::pair<int, int>, std::vector<std::pair<int32_t, TMailRule*>>> reads;
    for (int side : {1, 2})
      for (TMailRule* r : FCopied[side])
        if (auto it = FRows.find(r); it != FRows.end()) {
          reads[{it->second.Side, it->second.Hops}].emplace_back(it->second.ID, r);
          FRows.erase(it);  // a rule copied twice takes its rows once
        }
    for (const auto& [from, targets] : reads)
      List(from.first).CopyCondActions(targets, [this, hops = from.second](int32_t Folder) {
        for (int i = 0; i < hops; ++i) Folder = static_cast<int32_t>(PartnerID(FFolders, Folder, 0));
        return Folder;
      });
    reads.clear();
    for (int side : {1, 2}) {
      if (FCopied[side].empty()) continue;
      TMailRuleList& l = List(side);
      l.DB()->StartTransaction(1);
      l.StoreCondActions(FCopied[side], true);
      l.Store(true);
      l.DB()->CommitTransaction(1);
    }
    FPairs.Store(true, false);
  }

 private:
  TSyncInfoList& FPairs;
  TSyncInfoList& FFolders;
  std::vector<TMailRule*> FCopied[3];  // the targets of copies, by side
  // Where a copied rule's conditions and actions come from: the rule ID of Side, through Hops
  // copies (the last copy over the rule decides).
  struct TRows {
    int Side;
    int32_t ID;
    int Hops;
  };
  std::unordered_map<const TMailRule*, TRows> FRows;
};

}  // namespace

void AutoSyncMailRules(TSyncRun& Run, TSyncInfoList& FolderPairs) {
  auto pairs = GetSyncInfo(skMailRules, Run.DB1, Run.DB2, Run.SyncType);
  TMailRuleList l1(&Run.DB1), l2(&Run.DB2);
  l1.LoadChangeTimes();
  l2.LoadChangeTimes();
  TRuleKind kind(l1, l2, *pairs, FolderPairs);
  MergeKind(kind, *pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, false, false});
}
