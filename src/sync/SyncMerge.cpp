#include "sync/SyncMerge.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "foundation/StatusFrm.h"
#include "model/core/SyncInfo.h"
#include "sync/Sync.h"

namespace {

/// The merge of one kind: the two sides as the merge found them, and what it learnt of them.
class TMerge {
 public:
  TMerge(TMergeKind& Kind, TSyncInfoList& Pairs, uint8_t Direction, bool AllowDelete, const TMergeOptions& Options)
      : K(Kind), P(Pairs), D(Direction), AD(AllowDelete), O(Options), Item(Options.Shape == TMergeShape::Item) {}

  void Run() {
    Snapshot(1);
    Snapshot(2);
    DeadPairs();
    ToExamine();
    BuildUnpaired();
    SecondPass();
    FirstLeftovers();
    const QString delete1 = Join(FQueue[1]), delete2 = Join(FQueue[2]);
    Release();
    K.Finish(delete1, delete2);
  }

 private:
  struct TSide {
    std::vector<TRec> Recs;
    std::vector<int64_t> RecIDs;   // the records' ids as the merge found them
    std::vector<TDateTime> Times;  // their change times as the merge found them
    std::vector<TSyncInfo*> Pair;  // the pair that joins the record, when any
    // Second side: the position of the first side's record that the dead-pair pass found for
    // the record's pair (-1: none).
    std::vector<int> PairedAt;
    std::vector<char> Out;  // deleted or left out of the run
    // id -> last position of that id: an open-addressing table (a power of two of size, at
    // most half full), as every record of each side has an entry for the whole merge and
    // each is looked up several times. An id and its position share a slot: one cache line
    // per probe.
    struct TSlot {
      int64_t ID;
      int At;  // -1: an empty slot
    };
    std::vector<TSlot> Slots;
    uint64_t Mask = 0;
    size_t Slot(int64_t ID) const {
      return static_cast<size_t>((static_cast<uint64_t>(ID) * 0x9E3779B97F4A7C15ull) >> 32) & Mask;
    }
  };

  void Snapshot(int Side) {
    TSide& s = FSide[Side];
    const int n = K.Count(Side);
    s.Recs.resize(static_cast<size_t>(n));
    s.RecIDs.resize(static_cast<size_t>(n));
    s.Times.resize(static_cast<size_t>(n));
    s.Pair.assign(static_cast<size_t>(n), nullptr);
    if (Side == 2) s.PairedAt.assign(static_cast<size_t>(n), -1);
    s.Out.assign(static_cast<size_t>(n), 0);
    size_t size = 16;
    while (size < static_cast<size_t>(n) * 2) size *= 2;
    s.Slots.assign(size, TSide::TSlot{0, -1});
    s.Mask = size - 1;
    for (int i = 0; i < n; ++i) {
      const TRec r = K.Record(Side, i);
      s.Recs[static_cast<size_t>(i)] = r;
      const int64_t id = K.RecordID(Side, r);
      s.RecIDs[static_cast<size_t>(i)] = id;
      s.Times[static_cast<size_t>(i)] = K.LastChanged(Side, r);
      size_t k = s.Slot(id);
      while (s.Slots[k].At >= 0 && s.Slots[k].ID != id) k = (k + 1) & s.Mask;
      // Of records sharing an id, the last one stands for it.
      s.Slots[k] = {id, i};
    }
  }

  /// Position of a live record with that id; -1 when gone (or never there).
  int Find(int Side, int64_t ID) const {
    const TSide& s = FSide[Side];
    for (size_t k = s.Slot(ID); s.Slots[k].At >= 0; k = (k + 1) & s.Mask)
      if (s.Slots[k].ID == ID) return Live(Side, s.Slots[k].At) ? s.Slots[k].At : -1;
    return -1;
  }

  /// Find(1, P->idLocalRecord()) for the pair P of the second side's record i2, without the
  /// lookup while the pair still names the record the dead-pair pass found for it.
  int FirstOfPair(int i2, const TSyncInfo* P) const {
    const int64_t id = P->idLocalRecord();
    const int i1 = FSide[2].PairedAt[static_cast<size_t>(i2)];
    if (i1 >= 0 && FSide[1].RecIDs[static_cast<size_t>(i1)] == id) return Live(1, i1) ? i1 : -1;
    return Find(1, id);
  }
  TRec Rec(int Side, int i) const { return FSide[Side].Recs[static_cast<size_t>(i)]; }
  bool Live(int Side, int i) const { return !FSide[Side].Out[static_cast<size_t>(i)] && !K.Gone(Side, Rec(Side, i)); }
  bool Exportable(int Side, TRec R) const { return !Item || K.CanExport(Side, R); }

  void Progress(int Pos, int Max) {
    if (!O.Progress) return;
    StatusProgress(Pos, Max);
    CheckCancel();
  }

  /// What becomes of a dead pair.
  enum class TDrop { Keep, Now, AfterDeletion };

  /// A record whose partner is gone: deleted when allowed, else (item shape) left out of the
  /// run so that it is not copied back; a record that may not be exported keeps its pair.
  /// The pair of a record deleted here goes only once the deletion has been carried out: a run
  /// that stops in between finds the pair again and deletes the record then, instead of
  /// finding an unpaired record and copying it back to where it was deleted.
  TDrop Survivor(int Side, int i) {
    TSide& s = FSide[Side];
    TRec r = Rec(Side, i);
    const bool mayChange = (D & (Side == 1 ? sdToFirst : sdToSecond)) != 0;
    if (!Item) {
      if (AD && mayChange && K.MayDelete(Side)) {
        K.DeleteRecord(Side, r);
        s.Out[static_cast<size_t>(i)] = 1;
        FDeleted = true;
        return TDrop::AfterDeletion;
      }
      return TDrop::Now;
    }
    if (!K.CanExport(Side, r) || (mayChange && AD && K.KeptFromDeletion(Side, r))) {
      s.Out[static_cast<size_t>(i)] = 1;
      return TDrop::Keep;
    }
    if (!mayChange) return TDrop::Now;
    s.Out[static_cast<size_t>(i)] = 1;
    if (AD) {
      FQueue[Side].push_back(K.RecordID(Side, r));
      FDeleted = true;
      return TDrop::AfterDeletion;
    }
    // Not deleted and not copied back: the pair stays, so that the next run decides the same
    // way instead of finding an unpaired record and copying it back.
    return K.KeepSurvivorPair(Side, r) ? TDrop::Keep : TDrop::Now;
  }

  void DeadPairs() {
    const int count = P.Count();
    std::vector<TSyncInfo*> afterDeletion;
    for (int k = count - 1; k >= 0; --k) {
      TSyncInfo* p = P[k];
      const int i1 = Find(1, p->idLocalRecord());
      const int i2 = Find(2, p->idRecord());
      TDrop drop = TDrop::Keep;
      if (i1 >= 0 && i2 >= 0) {
        // The item shape keeps the first pair of a record, the record shape the last one.
        TSyncInfo*& a = FSide[1].Pair[static_cast<size_t>(i1)];
        TSyncInfo*& b = FSide[2].Pair[static_cast<size_t>(i2)];
        if (Item || !a) a = p;
        if (Item || !b) {
          b = p;
          FSide[2].PairedAt[static_cast<size_t>(i2)] = i1;
        }
        if (Item) {
          p->SetPLocalRecord(Rec(1, i1));
          p->SetPRecord(Rec(2, i2));
        }
      } else if (i2 < 0 && i1 >= 0) {
        drop = Survivor(1, i1);
      } else if (i1 < 0 && i2 >= 0) {
        drop = Survivor(2, i2);
      } else {
        drop = TDrop::Now;
      }
      if (drop == TDrop::Now) P.Delete(k, false);
      if (drop == TDrop::AfterDeletion) afterDeletion.push_back(p);
      Progress(count - k, count);
    }
    // Carried out only once the pass is complete: a cancel above leaves them undone.
    K.DeadPairsDone();
    if (Item) {
      for (int side : {1, 2}) {
        if (!FQueue[side].empty()) K.DeleteQueued(side, Join(FQueue[side]));
        FQueue[side].clear();
      }
    }
    DropPairs(afterDeletion);
    // Pairs of records left in the run join them for the passes below.
    for (int side : {1, 2}) {
      TSide& s = FSide[side];
      for (size_t i = 0; i < s.Recs.size(); ++i)
        if (s.Out[i]) s.Pair[i] = nullptr;
    }
  }

  /// Drops pairs (each row in a transaction of its own), from the end of the list.
  void DropPairs(const std::vector<TSyncInfo*>& Pairs) {
    std::vector<int> at;
    at.reserve(Pairs.size());
    for (TSyncInfo* p : Pairs) at.push_back(P.IndexOf(p));
    std::sort(at.begin(), at.end(), std::greater<int>());
    for (int i : at) P.Delete(i, false);
  }

  /// The change time of a record: as the snapshot read it while no deletion can have touched
  /// the records since (the passes after the snapshot read each record's time once, not again
  /// and again from records spread over memory).
  TDateTime Time(int Side, int i) const {
    return FDeleted ? K.LastChanged(Side, Rec(Side, i)) : FSide[Side].Times[static_cast<size_t>(i)];
  }

  void ToExamine() {
    std::vector<TRec> need[3];
    for (int side : {1, 2}) {
      const TSide& s = FSide[side];
      for (size_t i = 0; i < s.Recs.size(); ++i) {
        if (!Live(side, static_cast<int>(i))) continue;
        TSyncInfo* p = s.Pair[i];
        if (!p) {
          need[side].push_back(s.Recs[i]);
          continue;
        }
        if (side == 1) continue;  // a changed pair is taken from its second record
        const int i1 = FirstOfPair(static_cast<int>(i), p);
        if (i1 < 0) continue;
        if (Time(2, static_cast<int>(i)) > p->LastChanged() || Time(1, i1) > p->LastChanged()) {
          need[1].push_back(Rec(1, i1));
          need[2].push_back(s.Recs[i]);
        }
      }
    }
    // Nothing unpaired and no pair changed: the passes below would compare and copy nothing.
    FNothingToDo = need[1].empty() && need[2].empty();
    K.Examine(1, need[1]);
    K.Examine(2, need[2]);
  }

  // --- the unpaired records of the first database --------------------------------------------

  void BuildUnpaired() {
    const TSide& s = FSide[1];
    for (size_t i = 0; i < s.Recs.size(); ++i) {
      if (!Live(1, static_cast<int>(i)) || s.Pair[i]) continue;
      const int u = static_cast<int>(FU.size());
      FU.push_back(static_cast<int>(i));
      FUsed.push_back(0);
      int& last = FBuckets.try_emplace(KeyHash(1, s.Recs[i]), -1).first->second;
      FPrev.push_back(last);
      last = u;
    }
  }

  /// The match key as a hash: records under different keys that meet in one bucket are told
  /// apart by the equality test, which they fail; the key texts need not be kept.
  uint64_t KeyHash(int Side, TRec R) const { return qHash(K.MatchKey(Side, R), 0); }

  /// The last unpaired first-database record equal to R2 (the search from the end of the
  /// unpaired list, restricted to the records that can be equal); -1 when none.
  int Match(TRec R2) {
    auto it = FBuckets.find(KeyHash(2, R2));
    if (it == FBuckets.end()) return -1;
    int& last = it->second;
    while (last >= 0 && FUsed[static_cast<size_t>(last)]) last = FPrev[static_cast<size_t>(last)];
    for (int u = last; u >= 0; u = FPrev[static_cast<size_t>(u)]) {
      if (FUsed[static_cast<size_t>(u)] || !Live(1, FU[static_cast<size_t>(u)])) continue;
      if (K.IsEqual(R2, Rec(1, FU[static_cast<size_t>(u)]))) {
        FUsed[static_cast<size_t>(u)] = 1;
        return FU[static_cast<size_t>(u)];
      }
    }
    return -1;
  }

  // --- copies ----------------------------------------------------------------------------------

  void Copy(int SourceSide, TRec R1, TRec R2) {
    if (SourceSide == 1)
      K.Copy(1, R1, R2);
    else
      K.Copy(2, R2, R1);
  }

  /// A pair whose records are both known: the record changed since the pair's time is copied
  /// over the other; both changed: a two-way run takes the later one, the second on a tie; a
  /// one-way run answers any change by copying the source over the target.
  void PairedRule(TSyncInfo* p, TRec R1, TRec R2) {
    const TDateTime lc1 = K.LastChanged(1, R1), lc2 = K.LastChanged(2, R2), plc = p->LastChanged();
    if (lc2 > plc) {
      Copy(D == sdToSecond || (D == sdBoth && lc2 < lc1) ? 1 : 2, R1, R2);
      p->SetChanged(true);
    } else if (lc1 > plc) {
      Copy((D & sdToSecond) ? 1 : 2, R1, R2);
      p->SetChanged(true);
    }
  }

  /// A new pair of two records that were equal: brought into agreement when their times differ.
  void NewPairRule(TRec R1, TRec R2) {
    const TDateTime lc1 = K.LastChanged(1, R1), lc2 = K.LastChanged(2, R2);
    if (lc1 == lc2) return;
    Copy(D == sdToSecond || (D == sdBoth && lc1 > lc2) ? 1 : 2, R1, R2);
  }

  TSyncInfo* AddPair(TRec R1, TRec R2, int NewSide) {
    const int i = P.Add(K.RecordID(2, R2), K.RecordID(1, R1), QString());
    TSyncInfo* p = P[i];
    K.Paired(p, R1, R2, NewSide);
    return p;
  }

  // --- the passes ------------------------------------------------------------------------------

  void SecondPass() {
    const int n = static_cast<int>(FSide[2].Recs.size());
    for (int step = 0; step < n; ++step) {
      const int i2 = O.SecondForward ? step : n - 1 - step;
      // Every live record is paired and unchanged: the progress (and its cancel test) alone.
      if (!FNothingToDo && Live(2, i2)) SecondRecord(i2);
      Progress(step + 1, n);
    }
  }

  void SecondRecord(int i2) {
    TRec R2 = Rec(2, i2);
    if (TSyncInfo* p = FSide[2].Pair[static_cast<size_t>(i2)]) {
      const int i1 = FirstOfPair(i2, p);
      if (i1 < 0) return;
      TRec R1 = Rec(1, i1);
      if (Exportable(1, R1) && Exportable(2, R2)) PairedRule(p, R1, R2);
      return;
    }
    const int m = Match(R2);
    if (m >= 0) {
      TRec R1 = Rec(1, m);
      TSyncInfo* p = AddPair(R1, R2, 0);
      FSide[1].Pair[static_cast<size_t>(m)] = p;
      FSide[2].Pair[static_cast<size_t>(i2)] = p;
      if (Exportable(1, R1) && Exportable(2, R2)) NewPairRule(R1, R2);
      return;
    }
    if (!Exportable(2, R2)) return;
    if (D == sdToSecond && AD) {
      if (K.MayDelete(2) && !K.KeptFromDeletion(2, R2)) Delete(2, i2);
    } else if (D & sdToFirst) {
      if (TRec N = K.AddNew(1, R2)) {
        K.Copy(2, R2, N);
        AddPair(N, R2, 1);
      }
    }
  }

  void FirstLeftovers() {
    const int n = static_cast<int>(FU.size());
    for (int u = 0; u < n; ++u) {
      const int i1 = FU[static_cast<size_t>(u)];
      if (!FUsed[static_cast<size_t>(u)] && Live(1, i1)) FirstRecord(i1);
      Progress(u + 1, n);
    }
  }

  void FirstRecord(int i1) {
    TRec R1 = Rec(1, i1);
    if (!Exportable(1, R1)) return;
    if (D == sdToFirst && AD) {
      if (K.MayDelete(1) && !K.KeptFromDeletion(1, R1)) Delete(1, i1);
    } else if (D & sdToSecond) {
      if (TRec N = K.AddNew(2, R1)) {
        K.Copy(1, R1, N);
        AddPair(R1, N, 2);
      }
    }
  }

  void Delete(int Side, int i) {
    TRec r = Rec(Side, i);
    if (Item) {
      FQueue[Side].push_back(K.RecordID(Side, r));
    } else {
      K.DeleteRecord(Side, r);
    }
    FSide[Side].Out[static_cast<size_t>(i)] = 1;
  }

  /// Frees what the passes learnt before the kind's stores, which may need much memory of their
  /// own: nothing reads it afterwards.
  void Release() {
    for (TSide& s : FSide) s = TSide();
    FU = {};
    FUsed = {};
    FBuckets = {};
    FPrev = {};
    for (auto& q : FQueue) q = {};
  }

  static QString Join(const std::vector<int64_t>& IDs) {
    QString s;
    s.reserve(static_cast<qsizetype>(IDs.size() * 20));
    for (size_t i = 0; i < IDs.size(); ++i) {
      if (i) s += u',';
      s += QString::number(IDs[i]);
    }
    return s;
  }

  TMergeKind& K;
  TSyncInfoList& P;
  const uint8_t D;
  const bool AD;
  const TMergeOptions O;
  const bool Item;
  TSide FSide[3];
  std::vector<int> FU;       // positions in the first side, in list order
  std::vector<char> FUsed;   // matched (left the unpaired list)
  // Key hash -> the last index into FU under it; FPrev chains each index to the one before it
  // under the same hash (-1 at the first).
  std::unordered_map<uint64_t, int> FBuckets;
  std::vector<int> FPrev;
  std::vector<int64_t> FQueue[3];
  bool FDeleted = false;      // a record was deleted (or queued for it) by the dead-pair pass
  bool FNothingToDo = false;  // nothing unpaired and no pair changed (ToExamine)
};

}  // namespace

void MergeKind(TMergeKind& Kind, TSyncInfoList& Pairs, uint8_t Direction, bool AllowDelete,
               const TMergeOptions& Options) {
  TMerge(Kind, Pairs, Direction, AllowDelete, Options).Run();
}
