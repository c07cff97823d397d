// Mail rules with their conditions and actions, merged in the record shape over the rule lists
// of both databases, loaded with their ids and change times and read whole only where the merge
// looks further. The copied rules are written at the end with their conditions and actions
// (read from the sources' database only then), the old rows of those rules deleted in batches.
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
    // into the target.
    dst->ConditionsClear();
    dst->ActionsClear();
    FSources[3 - SourceSide].emplace_back(src->idRule(), dst);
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
  /// becomes its partner, 0 without one), in one transaction a side.
  void Finish(const QString&, const QString&) override {
    for (int side : {1, 2}) {
      if (FCopied[side].empty()) continue;
      List(3 - side).CopyCondActions(FSources[side], [this](int32_t Folder) {
        return static_cast<int32_t>(PartnerID(FFolders, Folder, 0));
      });
      FSources[side] = {};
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
  // By the targets' side: the source's id of each copy and its target, in the order of copies.
  std::vector<std::pair<int32_t, TMailRule*>> FSources[3];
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
