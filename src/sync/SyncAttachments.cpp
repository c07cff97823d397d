// Attachments of the items of one kind. Light records (id, time, parent) are compared first;
// only attachments that may be matched or copied are loaded with their contents.
#include <QFileInfo>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "foundation/StatusFrm.h"
#include "model/core/Attachments.h"
#include "model/core/ItemInfoList.h"
#include "sync/SyncItems.h"

namespace {

struct TAtt {
  int64_t ID = 0;
  TDateTime LastChanged;
  int64_t Parent = 0;
  TAttachment* A = nullptr;  // loaded (or made) attachment; nullptr when not examined
};

class TAttachmentKind : public TRecordKind<TAtt> {
 public:
  TAttachmentKind(TSyncRun& Run, TItemType ParentKind, TSyncInfoList& Pairs, TSyncInfoList& ParentPairs,
                  TSyncInfoList* ContentPairs)
      : FRun(Run),
        FParentKind(ParentKind),
        FPairs(Pairs),
        FParentPairs(ParentPairs),
        FContentPairs(ContentPairs),
        FL1(&Run.DB1, 0),
        FL2(&Run.DB2, 0) {
    TQIROItemInfoList atts[3];
    for (int side : {1, 2}) LoadAttachmentInfos(side, atts[side]);
    // The parents' scan (every item of the kind) only pays when there is an attachment to
    // place: with none on either side nothing is copied and nothing is left out.
    if (atts[1].Count() == 0 && atts[2].Count() == 0) return;
    for (int side : {1, 2}) Gather(side, atts[side]);
  }

  int64_t RecordID(int, TRec r) const override { return R(r)->ID; }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged; }
  QString MatchKey(int, TRec r) const override { return R(r)->A ? R(r)->A->FileName() : QString(); }
  bool IsEqual(TRec a, TRec b) const override {
    const TAtt* x = R(a);
    const TAtt* y = R(b);
    if (!x->A || !y->A) return false;
    return x->A->FileName() == y->A->FileName() && FParentPairs.FindIDs(x->Parent, y->Parent);
  }
  TRec AddNew(int Side, TRec Source) override {
    // Only under a paired parent: an attachment has no life of its own.
    const int64_t parent = Partner(FParentPairs, 3 - Side, R(Source)->Parent);
    if (parent == 0) return nullptr;
    // A partner in the trash (its pair kept while its deletion is not carried over) takes no
    // copies: they would be left out of every later run and copied there again each time.
    if (FFiltered && !FLiveParents[Side].count(parent)) return nullptr;
    FMade.push_back(TAtt{0, TDateTime(), parent, List(Side).AddNew()});
    TAtt* n = &FMade.back();
    n->A->idParent = parent;
    n->ID = n->A->idAttachment();
    return n;
  }
  void Copy(int S, TRec s, TRec t) override {
    TAtt* src = R(s);
    TAtt* dst = R(t);
    const int64_t parent = Partner(FParentPairs, S, src->Parent);
    if (parent == 0) throw ESyncError(QStringLiteral("Attachment sync error."));
    TAttachment& a = *dst->A;
    a.idParent = parent;
    dst->Parent = parent;
    a.Assign(*src->A, false);
    if (FParentKind == itNote && FContentPairs && a.CID.startsWith(QLatin1String("cid:"))) {
      const int64_t tab = a.CID.mid(4).toLongLong();
      if (const int64_t p = Partner(*FContentPairs, S, tab)) a.CID = QStringLiteral("cid:") + QString::number(p);
    }
    // A name with a folder part is a link to a file outside the database: only the link goes.
    if (!src->A->FileName().contains(u'/') && !src->A->FileName().contains(u'\\')) src->A->StoreDataToAttachment(a);
    a.LastChanged = src->A->LastChanged;
    dst->LastChanged = a.LastChanged;
    a.Store(true);
    // Each copy's data goes as soon as it is written, so memory does not grow with the bytes
    // copied.
    a.FreeData();
    src->A->FreeData();
  }
  void DeleteRecord(int Side, TRec r) override { FDelete[Side] << QString::number(R(r)->ID); }
  void DeadPairsDone() override {
    for (int side : {1, 2}) {
      DeleteAttachments(side);
      FDelete[side].clear();
    }
    StatusNextStep();
  }
  void Examine(int Side, const std::vector<TRec>& Recs) override {
    QStringList ids;
    for (TRec r : Recs) ids << QString::number(R(r)->ID);
    TAttachmentList& l = List(Side);
    l.Load(ids.join(u','));
    std::unordered_map<int64_t, TAttachment*> byID;
    for (int i = 0; i < l.Count(); ++i) byID[l[i]->idAttachment()] = l[i];
    for (TRec r : Recs) {
      auto it = byID.find(R(r)->ID);
      if (it != byID.end()) R(r)->A = it->second;
    }
    if (Side == 2) {
      StatusNextStep();
      FRun.DB1.StartTransaction(1);
      FRun.DB2.StartTransaction(1);
    }
  }
  /// Deletions and pairs go into the transactions of the copies (CommitWithPairs).
  void Finish(const QString&, const QString&) override {
    for (TDB* db : {&FRun.DB1, &FRun.DB2})
      if (!db->InTransaction(1)) db->StartTransaction(1);
    DeleteAttachments(1);
    DeleteAttachments(2);
    FPairs.Store(true, true);
    CommitWithPairs(FRun, FPairs);
  }

 private:
  TAttachmentList& List(int Side) { return Side == 1 ? FL1 : FL2; }

  /// The light records of the attachments whose parents are live items of the kind.
  void LoadAttachmentInfos(int Side, TQIROItemInfoList& Atts) {
    Atts.Load(FRun.DB(Side), itAttachment, true, QStringLiteral("ItemType=%1").arg(static_cast<int>(FParentKind)));
  }
  void Gather(int Side, TQIROItemInfoList& atts) {
    TDB& db = FRun.DB(Side);
    TQIROItemInfoList parents;
    const bool filter = FParentKind != itMailIdentity;
    // Attachments of items in the trash, and orphans, stay out.
    if (filter) parents.Load(db, FParentKind, false, FParentKind == itMessage ? QString() : QStringLiteral("Status=0"));
    if (filter)
      for (int i = 0; i < parents.Count(); ++i) FLiveParents[Side].insert(parents[i]->idItem);
    FFiltered = filter;
    for (int i = 0; i < atts.Count(); ++i) {
      const TQIROItemInfo* r = atts[i];
      if (filter && !FLiveParents[Side].count(r->idParent)) continue;
      FAll.push_back(TAtt{r->idItem, r->LastChanged, r->idParent, nullptr});
      FRecs[Side].push_back(&FAll.back());
    }
  }

  void DeleteAttachments(int Side) {
    if (FDelete[Side].isEmpty()) return;
    FRun.DB(Side).ExecSQLBatch(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"),
                               FDelete[Side].join(u','), true);
    FDelete[Side].clear();
  }

  TSyncRun& FRun;
  TItemType FParentKind;
  TSyncInfoList& FPairs;
  TSyncInfoList& FParentPairs;
  TSyncInfoList* FContentPairs;
  TAttachmentList FL1, FL2;
  std::deque<TAtt> FAll, FMade;
  bool FFiltered = false;
  std::unordered_set<int64_t> FLiveParents[3];  // the parents in the run (not in the trash)
  QStringList FDelete[3];
};

}  // namespace

void AutoSyncAttachments(TSyncRun& Run, TItemType ParentKind, TSyncInfoList& ParentPairs,
                         TSyncInfoList* ContentPairs) {
  auto pairs = GetSyncInfo(skAttachmentsBase + static_cast<int32_t>(ParentKind), Run.DB1, Run.DB2, Run.SyncType);
  TAttachmentKind kind(Run, ParentKind, *pairs, ParentPairs, ContentPairs);
  MergeKind(kind, *pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, true, true});
}
