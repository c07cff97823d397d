#include "model/core/SyncInfo.h"

#include <algorithm>

const char* const SyncTypeNames[SyncTypeCount] = {
    "",        "Outlook", "", "", "iCal Import", "", "Google", "IMAP", "SyncML", "CalDAV", "", "Funambol", "",
    "",        "",        "Toodledo", "Memotoo", "Stylite/Egroupware", "", "", "iPhone, iPad", "Android",
    "iCloud", "CardDAV", "ownCloud, NextCloud", "QIRO Cloud", "iCal Feed", "Office 365 / Outlook.com",
    "Microsoft To Do", "", "Microsoft 365"};

// --- TSyncInfo --------------------------------------------------------------------------

void TSyncInfo::SetidRecord(int64_t Value) {
  if (Value == FidRecord) return;
  FList->KeyChanging(this, TSyncInfoList::kRecordKey);
  FidRecord = Value;
  FList->KeyChanged(this, TSyncInfoList::kRecordKey);
  FChanged = true;
}

void TSyncInfo::SetidLocalRecord(int64_t Value) {
  if (Value == FidLocalRecord) return;
  FList->KeyChanging(this, TSyncInfoList::kLocalKey);
  FidLocalRecord = Value;
  FList->KeyChanged(this, TSyncInfoList::kLocalKey);
  FChanged = true;
}

void TSyncInfo::SetHash(int32_t Value) {
  if (Value == FHash) return;
  FHash = Value;
  FChanged = true;
}

void TSyncInfo::SetIDStr(const QString& Value) {
  if (Value == FIDStr) return;
  FList->KeyChanging(this, TSyncInfoList::kIDStrKey);
  FIDStr = Value;
  FList->KeyChanged(this, TSyncInfoList::kIDStrKey);
  FChanged = true;
}

// --- TSyncInfoList: memory ---------------------------------------------------------------

TSyncInfoList::TSyncInfoList(TDB* DB, TSyncType SyncType) : FDB(DB), FSyncType(SyncType) {}
TSyncInfoList::~TSyncInfoList() = default;

TSyncInfo* TSyncInfoList::AddNew() { return Append(std::make_unique<TSyncInfo>(this)); }

TSyncInfo* TSyncInfoList::Append(std::unique_ptr<TSyncInfo> Info) {
  TSyncInfo* p = Info.get();
  p->FList = this;
  p->FSeq = FNextSeq++;
  FItems.push_back(std::move(Info));
  if (FIndexed) {
    if (p->FSeq + 1 >= FRank.size())
      RebuildOrder();
    else
      RankAdd(p->FSeq, 1);
    IndexAdd(p);
  }
  return p;
}

int TSyncInfoList::Add(int64_t AidRecord, int64_t AidLocalRecord, int32_t AHash, const QString& AIDStr) {
  // The values are set before the record enters the index, so it is not marked Changed.
  auto info = std::make_unique<TSyncInfo>(this);
  info->FidRecord = AidRecord;
  info->FidLocalRecord = AidLocalRecord;
  info->FHash = AHash;
  info->FIDStr = AIDStr;
  Append(std::move(info));
  return Count() - 1;
}

int TSyncInfoList::Add(int64_t AidRecord, int64_t AidLocalRecord, const QString& AIDStr) {
  return Add(AidRecord, AidLocalRecord, 0, AIDStr);
}

void TSyncInfoList::Clear() {
  DropIndex();
  FItems.clear();
  FNextSeq = 0;
}

void TSyncInfoList::DeleteFromList(int Index) {
  TSyncInfo* p = Get(Index);
  if (FIndexed) {
    IndexRemove(p);
    RankAdd(p->FSeq, -1);
    ++FDeleted;
  }
  FItems.erase(FItems.begin() + Index);
}

int TSyncInfoList::IndexOf(const TSyncInfo* Info) const {
  if (!Info || Info->FList != this) return -1;
  EnsureIndex();
  return RankOf(Info->FSeq);
}

// --- index --------------------------------------------------------------------------------

void TSyncInfoList::EnsureIndex() const {
  if (FIndexed) return;
  FIndexed = true;
  RebuildOrder();
  FByLocal.reserve(FItems.size());
  FByRecord.reserve(FItems.size());
  FPairs.reserve(FItems.size());
  for (auto& p : FItems) IndexAdd(p.get());
}

void TSyncInfoList::DropIndex() {
  FIndexed = false;
  FRank.clear();
  FByLocal.clear();
  FByRecord.clear();
  FByIDStr.clear();
  FPairs.clear();
}

void TSyncInfoList::RebuildOrder() const {
  // Renumbering keeps the relative order, so the buckets stay sorted.
  const size_t n = FItems.size();
  for (size_t i = 0; i < n; ++i) FItems[i]->FSeq = i;
  FNextSeq = n;
  FDeleted = 0;
  const size_t cap = std::max<size_t>(1024, n * 2);
  FRank.assign(cap + 1, 0);
  // Linear Fenwick build over n ones.
  for (size_t i = 1; i <= cap; ++i) {
    if (i <= n) FRank[i] += 1;
    size_t j = i + (i & (~i + 1));
    if (j <= cap) FRank[j] += FRank[i];
  }
}

void TSyncInfoList::RankAdd(uint64_t Seq, int Delta) const {
  for (size_t i = Seq + 1; i < FRank.size(); i += i & (~i + 1)) FRank[i] += Delta;
}

int TSyncInfoList::RankOf(uint64_t Seq) const {
  // Until a record is deleted the order keys are exactly the positions.
  if (FDeleted == 0) return static_cast<int>(Seq);
  int sum = 0;
  for (size_t i = Seq + 1; i > 0; i -= i & (~i + 1)) sum += FRank[i];
  return sum - 1;
}

void TSyncInfoList::BucketInsert(Bucket& B, TSyncInfo* p) {
  if (!B.First) {
    B.First = p;
    return;
  }
  if (!B.More) B.More = std::make_unique<std::vector<TSyncInfo*>>(1, B.First);
  std::vector<TSyncInfo*>& v = *B.More;
  if (v.back()->FSeq < p->FSeq) {
    v.push_back(p);  // the common case: appended records come last
  } else {
    auto it = std::lower_bound(v.begin(), v.end(), p->FSeq, [](const TSyncInfo* x, uint64_t s) { return x->FSeq < s; });
    v.insert(it, p);
  }
  B.First = v.front();
}

bool TSyncInfoList::BucketErase(Bucket& B, TSyncInfo* p) {
  if (!B.More) {
    if (B.First == p) B.First = nullptr;
    return !B.First;
  }
  std::vector<TSyncInfo*>& v = *B.More;
  auto pos = std::lower_bound(v.begin(), v.end(), p->FSeq, [](const TSyncInfo* x, uint64_t s) { return x->FSeq < s; });
  if (pos != v.end() && *pos == p) v.erase(pos);
  B.First = v.empty() ? nullptr : v.front();
  if (v.size() <= 1) B.More.reset();
  return !B.First;
}

void TSyncInfoList::IndexAdd(TSyncInfo* p, unsigned Keys) const {
  if (Keys & kLocalKey) BucketInsert(FByLocal[p->FidLocalRecord], p);
  if (Keys & kRecordKey) BucketInsert(FByRecord[p->FidRecord], p);
  if (Keys & kIDStrKey) BucketInsert(FByIDStr[p->FIDStr], p);
  if (Keys & (kLocalKey | kRecordKey)) ++FPairs[{p->FidLocalRecord, p->FidRecord}];
}

void TSyncInfoList::IndexRemove(TSyncInfo* p, unsigned Keys) const {
  if (Keys & kLocalKey)
    if (auto it = FByLocal.find(p->FidLocalRecord); it != FByLocal.end() && BucketErase(it->second, p))
      FByLocal.erase(it);
  if (Keys & kRecordKey)
    if (auto it = FByRecord.find(p->FidRecord); it != FByRecord.end() && BucketErase(it->second, p))
      FByRecord.erase(it);
  if (Keys & kIDStrKey)
    if (auto it = FByIDStr.find(p->FIDStr); it != FByIDStr.end() && BucketErase(it->second, p)) FByIDStr.erase(it);
  if (Keys & (kLocalKey | kRecordKey))
    if (auto it = FPairs.find({p->FidLocalRecord, p->FidRecord}); it != FPairs.end() && --it->second == 0)
      FPairs.erase(it);
}

// Only the indexes of the changed key are touched: many records share one IDStr (most often
// the empty one), and moving a record in so large a bucket would cost a pass over it.
void TSyncInfoList::KeyChanging(TSyncInfo* Info, unsigned Keys) {
  if (FIndexed) IndexRemove(Info, Keys);
}

void TSyncInfoList::KeyChanged(TSyncInfo* Info, unsigned Keys) {
  if (FIndexed) IndexAdd(Info, Keys);
}

// --- lookups ------------------------------------------------------------------------------

int TSyncInfoList::IndexOfSyncInfo(int64_t idRecord, bool Local) const {
  if (FItems.empty()) return -1;
  EnsureIndex();
  const auto& map = Local ? FByLocal : FByRecord;
  auto it = map.find(idRecord);
  if (it == map.end()) return -1;
  return RankOf(it->second.back()->FSeq);
}

int TSyncInfoList::IndexOfSyncInfo(int32_t idRecord) const {
  return IndexOfSyncInfo(static_cast<int64_t>(idRecord), false);
}

int TSyncInfoList::IndexOfSyncInfo(const QString& ID) const {
  if (FItems.empty()) return -1;
  EnsureIndex();
  auto it = FByIDStr.find(ID);
  if (it == FByIDStr.end()) return -1;
  return RankOf(it->second.back()->FSeq);
}

bool TSyncInfoList::FindID(int64_t ID1, int64_t& ID2, bool OnlyLocal) const {
  if (FItems.empty()) return false;
  EnsureIndex();
  const TSyncInfo* byLocal = nullptr;
  const TSyncInfo* byRecord = nullptr;
  if (auto it = FByLocal.find(ID1); it != FByLocal.end()) byLocal = it->second.front();
  if (!OnlyLocal)
    if (auto it = FByRecord.find(ID1); it != FByRecord.end()) byRecord = it->second.front();
  // The scan tests the local id first at each record, so a tie goes to it.
  if (byLocal && (!byRecord || byLocal->FSeq <= byRecord->FSeq)) {
    ID2 = byLocal->FidRecord;
    return true;
  }
  if (byRecord) {
    ID2 = byRecord->FidLocalRecord;
    return true;
  }
  return false;
}

bool TSyncInfoList::FindID(int64_t ID1, QString& ID2) const {
  if (FItems.empty()) return false;
  EnsureIndex();
  auto it = FByLocal.find(ID1);
  if (it == FByLocal.end()) return false;
  ID2 = it->second.front()->FIDStr;
  return true;
}

bool TSyncInfoList::FindIDs(int64_t ID1, int64_t ID2) const {
  if (ID1 == 0 && ID2 == 0) return true;
  if (FItems.empty()) return false;
  EnsureIndex();
  return FPairs.count({ID1, ID2}) > 0 || FPairs.count({ID2, ID1}) > 0;
}
