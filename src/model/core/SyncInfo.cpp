#include "model/core/SyncInfo.h"

#include <algorithm>
#include <stdexcept>

const char* const SyncTypeNames[SyncTypeCount] = {
    "",        "Outlook", "", "", "iCal Import", "", "Google", "IMAP", "SyncML", "CalDAV", "", "Funambol", "",
    "",        "",        "Toodledo", "Memotoo", "Stylite/Egroupware", "", "", "iPhone, iPad", "Android",
    "iCloud", "CardDAV", "ownCloud, NextCloud", "QIRO Cloud", "iCal Feed", "Office 365 / Outlook.com",
    "Microsoft To Do", "", "Microsoft 365"};

// glibc serves 57 to 72 bytes from one chunk size and 73 to 88 from the next one up.
static_assert(sizeof(void*) != 8 || sizeof(TSyncInfo) <= 72, "a pair record should stay within 72 bytes");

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
  if (Value == FIDStr.Text()) return;
  FList->KeyChanging(this, TSyncInfoList::kIDStrKey);
  FIDStr = Value;
  FList->KeyChanged(this, TSyncInfoList::kIDStrKey);
  FChanged = true;
}

// --- index tables ------------------------------------------------------------------------

namespace {
// A 64-bit finaliser: consecutive ids spread over the whole table.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// An open-addressing table of records by one key: a power-of-two array of record pointers with
// linear probing, and beside it one byte per slot (0: empty) holding 7 bits of the key's hash, so
// that a probe reads a record only when those bits match. Several records may share a key; the
// key is read through the pointer, and Key::HashOf gives the hash of a record's current key.
// Deleting shifts the following entries of the run back, so no deleted marks are left. The
// table counts the records beyond the first of each key: while there are none, a lookup stops
// at the first match.
template <class Key>
class TInfoTable {
 public:
  using TKey = Key;
  // The slots that may hold a key's records, visited in order until an empty one.
  struct TProbe {
    size_t At;
    uint8_t Tag;
  };

  TProbe Start(uint64_t H) const { return {static_cast<size_t>(H) & FMask, TagOf(H)}; }
  /// The next record whose tag matches along the probe; null at the end of the run.
  TSyncInfo* Next(TProbe& P) const {
    if (FTags.empty()) return nullptr;
    for (;;) {
      const uint8_t t = FTags[P.At];
      if (t == 0) return nullptr;
      const size_t at = P.At;
      P.At = (P.At + 1) & FMask;
      if (t == P.Tag) return FSlots[at];
    }
  }

  void Reserve(size_t N) {
    size_t cap = 16;
    while (cap * kMaxLoadNum < N * kMaxLoadDen) cap *= 2;
    if (cap > FSlots.size()) Rehash(cap);
  }

  /// No two records share a key.
  bool Distinct() const { return FShared == 0; }

  void Insert(TSyncInfo* P) {
    if ((FCount + 1) * kMaxLoadDen > FSlots.size() * kMaxLoadNum) Rehash(std::max<size_t>(16, FSlots.size() * 2));
    const uint64_t h = Key::HashOf(P);
    const uint8_t tag = TagOf(h);
    size_t i = static_cast<size_t>(h) & FMask;
    bool shared = false;
    for (; FTags[i] != 0; i = (i + 1) & FMask)
      if (!shared && FTags[i] == tag && Key::Of(FSlots[i]) == Key::Of(P)) shared = true;
    FTags[i] = tag;
    FSlots[i] = P;
    ++FCount;
    if (shared) ++FShared;
  }

  void Erase(TSyncInfo* P) {
    if (FSlots.empty()) return;
    const uint64_t h = Key::HashOf(P);
    const uint8_t tag = TagOf(h);
    // The records of P's key all stand in the run from its home slot on: the walk to P and the
    // shift after it see each of them.
    bool shared = false;
    size_t i = static_cast<size_t>(h) & FMask;
    for (; FTags[i] != 0 && FSlots[i] != P; i = (i + 1) & FMask)
      if (!shared && FTags[i] == tag && Key::Of(FSlots[i]) == Key::Of(P)) shared = true;
    if (FTags[i] == 0) return;
    --FCount;
    // Moves back each later entry of the run that may stand at the freed slot: one whose home
    // slot is not cyclically within (i, j].
    for (size_t j = (i + 1) & FMask; FTags[j] != 0; j = (j + 1) & FMask) {
      if (!shared && FTags[j] == tag && Key::Of(FSlots[j]) == Key::Of(P)) shared = true;
      const size_t home = static_cast<size_t>(Key::HashOf(FSlots[j])) & FMask;
      if (((j - home) & FMask) >= ((j - i) & FMask)) {
        FSlots[i] = FSlots[j];
        FTags[i] = FTags[j];
        i = j;
      }
    }
    FTags[i] = 0;
    FSlots[i] = nullptr;
    if (shared) --FShared;
  }

 private:
  // Grows when more than 7/8 of the slots are taken.
  static constexpr size_t kMaxLoadNum = 7, kMaxLoadDen = 8;
  static uint8_t TagOf(uint64_t H) { return static_cast<uint8_t>(0x80 | (H >> 57)); }

  void Place(TSyncInfo* P, uint64_t H) {
    size_t i = static_cast<size_t>(H) & FMask;
    while (FTags[i] != 0) i = (i + 1) & FMask;
    FTags[i] = TagOf(H);
    FSlots[i] = P;
  }

  void Rehash(size_t Cap) {
    std::vector<TSyncInfo*> oldSlots(Cap, nullptr);
    std::vector<uint8_t> oldTags(Cap, 0);
    oldSlots.swap(FSlots);
    oldTags.swap(FTags);
    FMask = Cap - 1;
    for (size_t i = 0; i < oldSlots.size(); ++i)
      if (oldTags[i] != 0) Place(oldSlots[i], Key::HashOf(oldSlots[i]));
  }

  std::vector<TSyncInfo*> FSlots;
  std::vector<uint8_t> FTags;
  size_t FMask = 0;
  size_t FCount = 0;
  size_t FShared = 0;  // records that are not the only one of their key
};
}  // namespace

// The tables of one list: by local id, by partner id and by IDStr (records with an empty IDStr
// are left out: most records have it).
class TSyncInfoIndex {
 public:
  static uint64_t HashOf(int64_t Id) { return Mix(static_cast<uint64_t>(Id)); }
  static uint64_t HashOf(const QString& S) { return Mix(qHash(S, 0)); }
  struct TLocal {
    static int64_t Of(const TSyncInfo* P) { return P->FidLocalRecord; }
    static uint64_t HashOf(const TSyncInfo* P) { return TSyncInfoIndex::HashOf(Of(P)); }
  };
  struct TRecord {
    static int64_t Of(const TSyncInfo* P) { return P->FidRecord; }
    static uint64_t HashOf(const TSyncInfo* P) { return TSyncInfoIndex::HashOf(Of(P)); }
  };
  struct TIDStr {
    static const QString& Of(const TSyncInfo* P) { return P->FIDStr.Text(); }
    static uint64_t HashOf(const TSyncInfo* P) { return TSyncInfoIndex::HashOf(Of(P)); }
  };

  TInfoTable<TLocal> ByLocal;
  TInfoTable<TRecord> ByRecord;
  TInfoTable<TIDStr> ByIDStr;

  /// The first (Last: the last) record in list order whose key in table T equals K.
  template <class Table, class K>
  static TSyncInfo* Find(const Table& T, const K& Key, bool Last) {
    TSyncInfo* best = nullptr;
    auto probe = T.Start(HashOf(Key));
    while (TSyncInfo* p = T.Next(probe))
      if (Table::TKey::Of(p) == Key) {
        if (T.Distinct()) return p;
        if (!best || (Last ? p->FSeq > best->FSeq : p->FSeq < best->FSeq)) best = p;
      }
    return best;
  }

  /// Whether some record has local id A and partner id B. The run of local id A and that of
  /// partner id B both hold every such record; they are walked side by side and the first to
  /// end settles it, so many records sharing one of the ids cost nothing.
  bool HasPair(int64_t A, int64_t B) const {
    auto byLocal = ByLocal.Start(HashOf(A));
    auto byRecord = ByRecord.Start(HashOf(B));
    for (;;) {
      const TSyncInfo* p = ByLocal.Next(byLocal);
      if (!p) return false;
      if (p->FidLocalRecord == A && p->FidRecord == B) return true;
      const TSyncInfo* q = ByRecord.Next(byRecord);
      if (!q) return false;
      if (q->FidLocalRecord == A && q->FidRecord == B) return true;
    }
  }
};

// --- TSyncInfoList: memory ---------------------------------------------------------------

TSyncInfoList::TSyncInfoList(TDB* DB, TSyncType SyncType) : FDB(DB), FSyncType(SyncType) {}
TSyncInfoList::~TSyncInfoList() = default;

TSyncInfo* TSyncInfoList::AddNew() { return Append(std::make_unique<TSyncInfo>(this)); }

TSyncInfo* TSyncInfoList::Append(std::unique_ptr<TSyncInfo> Info) {
  TSyncInfo* p = Info.get();
  p->FList = this;
  if (FNextSeq + 1 >= (1u << TSyncInfo::kSeqBits)) {
    // The order keys are renumbered before they run out of bits.
    if (FItems.size() + 2 >= (1u << TSyncInfo::kSeqBits)) throw std::length_error("pair list too long");
    if (FIndex)
      RebuildOrder();
    else
      Renumber();
  }
  p->FSeq = FNextSeq++;
  FItems.push_back(std::move(Info));
  if (FIndex) {
    if (size_t{p->FSeq} + 1 >= FRank.size())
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
  if (FIndex) {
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
  if (FIndex) return;
  FIndex = std::make_unique<TSyncInfoIndex>();
  RebuildOrder();
  FIndex->ByLocal.Reserve(FItems.size());
  FIndex->ByRecord.Reserve(FItems.size());
  for (auto& p : FItems) IndexAdd(p.get());
}

void TSyncInfoList::DropIndex() {
  FIndex.reset();
  FRank.clear();
}

void TSyncInfoList::Renumber() const {
  const size_t n = FItems.size();
  for (size_t i = 0; i < n; ++i) FItems[i]->FSeq = static_cast<uint32_t>(i);
  FNextSeq = static_cast<uint32_t>(n);
  FDeleted = 0;
}

void TSyncInfoList::RebuildOrder() const {
  // Renumbering keeps the relative order.
  Renumber();
  const size_t n = FItems.size();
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

void TSyncInfoList::IndexAdd(TSyncInfo* p, unsigned Keys) const {
  if (Keys & kLocalKey) FIndex->ByLocal.Insert(p);
  if (Keys & kRecordKey) FIndex->ByRecord.Insert(p);
  if ((Keys & kIDStrKey) && !p->FIDStr.isEmpty()) FIndex->ByIDStr.Insert(p);
}

void TSyncInfoList::IndexRemove(TSyncInfo* p, unsigned Keys) const {
  if (Keys & kLocalKey) FIndex->ByLocal.Erase(p);
  if (Keys & kRecordKey) FIndex->ByRecord.Erase(p);
  if ((Keys & kIDStrKey) && !p->FIDStr.isEmpty()) FIndex->ByIDStr.Erase(p);
}

// Only the tables of the changed key are touched.
void TSyncInfoList::KeyChanging(TSyncInfo* Info, unsigned Keys) {
  if (FIndex) IndexRemove(Info, Keys);
}

void TSyncInfoList::KeyChanged(TSyncInfo* Info, unsigned Keys) {
  if (FIndex) IndexAdd(Info, Keys);
}

// --- lookups ------------------------------------------------------------------------------

int TSyncInfoList::IndexOfSyncInfo(int64_t idRecord, bool Local) const {
  if (FItems.empty()) return -1;
  EnsureIndex();
  const TSyncInfo* p = Local ? TSyncInfoIndex::Find(FIndex->ByLocal, idRecord, true)
                             : TSyncInfoIndex::Find(FIndex->ByRecord, idRecord, true);
  return p ? RankOf(p->FSeq) : -1;
}

int TSyncInfoList::IndexOfSyncInfo(int32_t idRecord) const {
  return IndexOfSyncInfo(static_cast<int64_t>(idRecord), false);
}

int TSyncInfoList::IndexOfSyncInfo(const QString& ID) const {
  if (ID.isEmpty()) {
    for (int i = Count() - 1; i >= 0; --i)
      if (FItems[static_cast<size_t>(i)]->FIDStr.isEmpty()) return i;
    return -1;
  }
  if (FItems.empty()) return -1;
  EnsureIndex();
  const TSyncInfo* p = TSyncInfoIndex::Find(FIndex->ByIDStr, ID, true);
  return p ? RankOf(p->FSeq) : -1;
}

bool TSyncInfoList::FindID(int64_t ID1, int64_t& ID2, bool OnlyLocal) const {
  if (FItems.empty()) return false;
  EnsureIndex();
  const TSyncInfo* byLocal = TSyncInfoIndex::Find(FIndex->ByLocal, ID1, false);
  const TSyncInfo* byRecord =
      OnlyLocal ? nullptr : TSyncInfoIndex::Find(FIndex->ByRecord, ID1, false);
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
  const TSyncInfo* p = TSyncInfoIndex::Find(FIndex->ByLocal, ID1, false);
  if (!p) return false;
  ID2 = p->FIDStr.Text();
  return true;
}

bool TSyncInfoList::FindIDs(int64_t ID1, int64_t ID2) const {
  if (ID1 == 0 && ID2 == 0) return true;
  if (FItems.empty()) return false;
  EnsureIndex();
  return FIndex->HasPair(ID1, ID2) || FIndex->HasPair(ID2, ID1);
}
