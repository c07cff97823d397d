#pragma once
// The pair table: which record of this database corresponds to which record of a partner,
// one list per (sync type, partner database, kind number). Lookups answer exactly as a
// search of the list from its end (or start) would, through hash indexes built on first use
// and kept in step with every change.
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DateTime.h"

class TDB;
class TSQL;
class TSyncInfoList;
class TSyncInfoIndex;

/// The partner kind of a pair list; stored as its ordinal.
enum TSyncType : int16_t {
  stUnknown, stOutlook, stPPC, stPalm, stImpiCal, stQIROSync, stGoogle, stIMAP, stSyncML, stCalDav,
  stYahoo, stFunambol, stMobical, stAOL, stGoo, stToodledo, stMemotoo, stEgroupware, stHighRise,
  stBackPack, stiPhone, stAndroid, stiCloud, stCardDav, stOwnCloud, stQIROCloud, stiCalFeed,
  stOutlookCom, stMSToDo, stQIROServer, stExchange,
};
constexpr int SyncTypeCount = 31;
extern const char* const SyncTypeNames[SyncTypeCount];

/// The text of a pair row that most rows leave null, in a pointer's room where a QString takes
/// three: a pair object is kept for every pair of a kind. Null, empty and set stay apart, as the
/// stored column tells an empty text from none.
class TPairText {
 public:
  TPairText() = default;
  TPairText(const TPairText&) = delete;
  TPairText& operator=(const TPairText&) = delete;
  ~TPairText() { Reset(); }
  TPairText& operator=(const QString& Value) {
    if (Value.isNull() || Value.isEmpty()) {
      const bool empty = !Value.isNull();
      Reset();
      if (empty) FText = &Empty();
    } else if (FText && FText != &Empty()) {
      *FText = Value;
    } else {
      FText = new QString(Value);
    }
    return *this;
  }
  const QString& Text() const { return FText ? *FText : Null(); }
  bool isEmpty() const { return Text().isEmpty(); }

 private:
  static const QString& Null() {
    static const QString null;
    return null;
  }
  static QString& Empty() {
    static QString empty = QStringLiteral("");
    return empty;
  }
  void Reset() {
    if (FText != &Empty()) delete FText;
    FText = nullptr;
  }
  QString* FText = nullptr;
};

/// One pair row.
class TSyncInfo {
 public:
  explicit TSyncInfo(TSyncInfoList* List) : FList(List) {}
  TSyncInfo(const TSyncInfo&) = delete;
  TSyncInfo& operator=(const TSyncInfo&) = delete;

  TSyncInfoList* List() const { return FList; }
  int64_t idRecord() const { return FidRecord; }
  int64_t idLocalRecord() const { return FidLocalRecord; }
  int32_t Hash() const { return FHash; }
  const QString& IDStr() const { return FIDStr.Text(); }
  TDateTime LastChanged() const { return FLastChanged; }
  bool IsNew() const { return FIsNew; }
  bool Changed() const { return FChanged; }

  void SetidRecord(int64_t Value);
  void SetidLocalRecord(int64_t Value);
  void SetHash(int32_t Value);
  void SetIDStr(const QString& Value);
  void SetChanged(bool Value) { FChanged = Value; }

  void* PLocalRecord() const { return FPLocalRecord; }
  void* PRecord() const { return FPRecord; }
  void SetPLocalRecord(void* P) { FPLocalRecord = P; }
  void SetPRecord(void* P) { FPRecord = P; }

  /// Stores this row alone in its own write transaction; a non-zero idDatabase moves it to
  /// that kind number.
  void Store(int32_t idDatabase);

 private:
  friend class TSyncInfoList;
  friend class TSyncInfoIndex;
  // The order key and the flags share one word, to keep a record at 72 bytes.
  static constexpr uint32_t kSeqBits = 29;
  uint32_t FSeq : kSeqBits = 0;  // list order key: increases along the list
  bool FIsNew : 1 = true;
  bool FChanged : 1 = false;
  // Stored the other way round (see SetOrientation): the idLocalRecord column holds FidRecord,
  // as FStoredKey when read or last written.
  bool FTurned : 1 = false;
  int32_t FHash = 0;
  TDateTime FLastChanged;
  TPairText FIDStr;
  void* FPLocalRecord = nullptr;
  void* FPRecord = nullptr;
  TSyncInfoList* FList;
  int64_t FidRecord = 0;
  int64_t FidLocalRecord = 0;
  int64_t FStoredKey = 0;
};

class TSyncInfoList {
 public:
  TSyncInfoList(TDB* DB, TSyncType SyncType);
  virtual ~TSyncInfoList();
  TSyncInfoList(const TSyncInfoList&) = delete;
  TSyncInfoList& operator=(const TSyncInfoList&) = delete;

  TDB* DB() const { return FDB; }
  TSyncType SyncType() const { return FSyncType; }
  int32_t idDevice() const { return FidDevice; }
  int32_t idDatabase() const { return FidDatabase; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TSyncInfo* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TSyncInfo* Items(int Index) const { return Get(Index); }
  TSyncInfo* operator[](int Index) const { return Get(Index); }

  /// Appends a new record (IsNew).
  virtual TSyncInfo* AddNew();
  int Add(int64_t AidRecord, int64_t AidLocalRecord, int32_t AHash, const QString& AIDStr);
  int Add(int64_t AidRecord, int64_t AidLocalRecord, const QString& AIDStr);
  /// Empties the list in memory.
  void Clear();
  /// Removes and frees a record in memory only.
  void DeleteFromList(int Index);
  /// The position of a record of this list; -1 for another list's.
  int IndexOf(const TSyncInfo* Info) const;

  /// Makes the orientation of the rows certain for a list shared by two databases: in memory
  /// idLocalRecord always holds the id of the record of LocalDB and idRecord that of RecordDB
  /// (database ids), whichever database stores the list and whichever order earlier lists were
  /// written in. Each row written records in its Hash column the database its idLocalRecord
  /// column belongs to; a row marked with RecordDB is turned round when loaded and written back
  /// the way it is stored. Rows without a mark (0, written before marks were kept) are taken as
  /// they are. The Hash of the rows in memory is then the caller's own (loaded as 0, not
  /// stored). Call before Load.
  void SetOrientation(int32_t LocalDB, int32_t RecordDB);

  // Database.
  /// Rows one statement of Store inserts or updates at most.
  static constexpr int StoreBatch = 64;
  void Load(int32_t idDevice, int32_t idDatabase);
  /// Inserts the new and updates the changed rows; with ChangeStatus drives the progress.
  void Store(bool ChangeStatus, bool InTransaction);
  /// Deletes the row of the record at Index and the record; -1 is ignored.
  void Delete(int Index, bool InTransaction);
  /// Deletes all stored rows of another list identity; the list in memory is not changed.
  void Delete(int32_t idDevice, int32_t idDatabase);
  /// Deletes the rows and records of a comma list of local ids.
  void Delete(const QString& ID, bool InTransaction);

  // Lookups; results are those of a plain search of the list.
  /// The last record whose idLocalRecord (Local) or idRecord equals the id.
  int IndexOfSyncInfo(int64_t idRecord, bool Local) const;
  /// The last record whose idRecord equals the sign-extended 32-bit id.
  int IndexOfSyncInfo(int32_t idRecord) const;
  /// The last record whose IDStr equals the text exactly (the empty text is not indexed: it is
  /// looked for from the end of the list).
  int IndexOfSyncInfo(const QString& ID) const;
  /// The first record pairing ID1 (as local id, or unless OnlyLocal as partner id).
  bool FindID(int64_t ID1, int64_t& ID2, bool OnlyLocal) const;
  /// IDStr of the first record whose local id is ID1.
  bool FindID(int64_t ID1, QString& ID2) const;
  /// True when both are 0 or some record pairs the two either way.
  bool FindIDs(int64_t ID1, int64_t ID2) const;

 protected:
  /// Appends a record made by a derived list's AddNew.
  TSyncInfo* Append(std::unique_ptr<TSyncInfo> Info);

 private:
  friend class TSyncInfo;
  // The keys of a record, as a set of bits.
  static constexpr unsigned kLocalKey = 1, kRecordKey = 2, kIDStrKey = 4, kAllKeys = 7;
  void EnsureIndex() const;
  void DropIndex();
  void IndexAdd(TSyncInfo* Info, unsigned Keys = kAllKeys) const;
  void IndexRemove(TSyncInfo* Info, unsigned Keys = kAllKeys) const;
  void KeyChanging(TSyncInfo* Info, unsigned Keys);
  void KeyChanged(TSyncInfo* Info, unsigned Keys);
  void RebuildOrder() const;
  /// Numbers the order keys along the list from 0.
  void Renumber() const;
  void RankAdd(uint64_t Seq, int Delta) const;
  int RankOf(uint64_t Seq) const;
  int ExecDelete(int Index);
  /// The Hash column written for a record, and the idLocalRecord column that finds its row.
  int32_t StoredHash(const TSyncInfo* Info) const;
  static int64_t StoredKey(const TSyncInfo* Info) { return Info->FTurned ? Info->FStoredKey : Info->FidLocalRecord; }
  /// Binds an update of a changed record (kUpdateSQL or, for a turned one, kUpdateTurnedSQL).
  void BindUpdate(TSQL& Q, TSyncInfo* Info) const;
  /// The statement inserting StoreBatch new rows, and the one updating StoreBatch changed rows
  /// that are not turned (distinct keys), with its binding of up to StoreBatch of them.
  static const QString& InsertBatchSQL();
  static const QString& UpdateBatchSQL();
  void BindUpdateBatch(TSQL& Q, const std::vector<TSyncInfo*>& Batch) const;

  TDB* FDB;
  TSyncType FSyncType;
  int32_t FidDevice = 0;
  int32_t FidDatabase = 0;
  int32_t FLocalDB = 0, FRecordDB = 0;  // SetOrientation; 0: rows taken as stored
  std::vector<std::unique_ptr<TSyncInfo>> FItems;

  // Index (built on first lookup): hash tables of the records by each key. FSeq values grow
  // along the list; a Fenwick tree over them turns a record back into its position after
  // deletions in O(log n).
  mutable std::unique_ptr<TSyncInfoIndex> FIndex;
  mutable uint32_t FNextSeq = 0;
  mutable size_t FDeleted = 0;  // deletions since the order keys were renumbered
  mutable std::vector<int> FRank;
};
