#pragma once
// The synchronization of two opened databases, kind by kind in a fixed order.
//
//   TDatabase a, b;  ... both opened ...
//   Synchronization(a, b, 3, SyncItems, AllowDelete);   // both ways
//
// In memory every pair says which record of the first database (idLocalRecord) belongs to which
// record of the second (idRecord), whichever database holds the row; each stored row records
// in its Hash which database its idLocalRecord column belongs to, so that a run with the two
// databases in the other order reads it the right way round (TSyncInfoList::SetOrientation).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/core/SyncInfo.h"
#include "platform/Errors.h"
#include "sync/SyncAccess.h"

class TDB;
class TDatabase;
class TUserList;

/// Direction bits: the second database may change / the first may change.
enum : uint8_t { sdToSecond = 1, sdToFirst = 2, sdBoth = 3 };

/// SyncItems bits the driver tests (1 shl TItemType).
enum : int32_t {
  siContacts = 1,
  siNotes = 4,
  siTasks = 8,
  siToDos = 16,
  siMail = 128,
  siPassEntries = 1024,
  siCategoryKinds = 0x98,  // tasks, to-dos or mail use categories
};

/// Kind numbers of the pair table (idDatabase).
enum TSyncKind : int32_t {
  skContactFields = 1,
  skGroupFields = 2,
  skContacts = 3,
  skContGroups = 4,
  skNoteTrees = 5,
  skNotes = 6,
  skNoteTabs = 7,
  skCategories = 8,
  skTasks = 9,
  skToDos = 10,
  skToDoLists = 11,
  skMailAccounts = 12,
  skMailFolders = 13,
  skMessages = 14,
  skMailRules = 15,
  skNoteIcons = 16,
  skCollectedContacts = 17,
  skCollectedGroups = 18,
  skUsers = 19,
  skPassFields = 20,
  skPassEntries = 21,
  skPassGroups = 22,
  skThreadParams = 23,
  skToDoFields = 24,
  skMailIdentities = 25,
  skSMTPServers = 26,
  skTemplates = 27,
  skPGPKeys = 28,
  skAnchors = 29,
  skAccounts = 30,
  skCalendars = 31,
  skAttachmentsBase = 100,  // + the TItemType ordinal of the parent
};

/// Raised inside a run when the user pressed Cancel; the run catches it and returns.
struct ESyncCancelled {};

/// Raises ESyncCancelled when the progress window's Cancel was pressed.
void CheckCancel();
/// CheckCancel between two steps of a run, after the frontend has taken its events: a Cancel
/// (or, on the command line, a signal) that came since the last progress call counts too.
void CheckCancelBetweenSteps();

/// Commits transaction 1 of both databases, which hold a kind's copies and (in the database of
/// the pair list) their pair rows: every write is made before either commits, so a failing
/// write leaves neither a copy without its pair row nor a pair row without its copy. The other
/// database commits first: should the second commit itself fail, its copies lack pair rows
/// (the next run finds them equal to their sources and pairs them again), where the other order
/// would leave pairs whose records never came and so delete their sources as if deleted.
void CommitWithPairs(TDB& DB1, TDB& DB2, const TSyncInfoList& Pairs);

/// The state of one run: its arguments, the user lists of both sides, the pair lists that later
/// kinds need for translating references, and the ids copied in each direction.
class TSyncRun {
 public:
  TSyncRun(TDB& First, TDB& Second, uint8_t Direction, int32_t SyncItems, bool AllowDelete, TSyncType SyncType);
  ~TSyncRun();

  TDB& DB1;
  TDB& DB2;
  const uint8_t Direction;
  const int32_t SyncItems;
  const bool AllowDelete;
  const TSyncType SyncType;

  TDB& DB(int Side) const { return Side == 1 ? DB1 : DB2; }
  /// Whether the database of a side (1 or 2) may be changed in this run.
  bool MayChange(int Side) const { return (Direction & (Side == 1 ? sdToFirst : sdToSecond)) != 0; }

  std::unique_ptr<TUserList> Users1, Users2;
  /// Access-mask translation between the two user lists (rebuilt after the users step).
  TAccessMap Access1To2, Access2To1;
  void BuildAccessMaps();
  /// The translation for a copy from SourceSide.
  const TAccessMap& AccessFrom(int SourceSide) const { return SourceSide == 1 ? Access1To2 : Access2To1; }

  /// Ids of the source items of the copies into the second / the first database (numbers: one
  /// for each copy of the run, of every kind).
  std::vector<int64_t> CopiedTo2, CopiedTo1;
  /// The copied-id list of a copy from SourceSide.
  std::vector<int64_t>& CopiedFrom(int SourceSide) { return SourceSide == 1 ? CopiedTo2 : CopiedTo1; }

  /// The run's pair list of a kind, loaded on first use (GetSyncInfo) and kept to the end.
  TSyncInfoList& Pairs(int32_t Kind);
  /// The pair list when it has been loaded, else nullptr.
  TSyncInfoList* LoadedPairs(int32_t Kind) const;
  /// Frees a pair list the run no longer needs.
  void FreePairs(int32_t Kind);

 private:
  std::map<int32_t, std::unique_ptr<TSyncInfoList>> FPairs;
};

/// The pair list of a kind: the rows stored in the first database, or, when it holds none,
/// those stored in the second. The caller owns it.
std::unique_ptr<TSyncInfoList> GetSyncInfo(int32_t Kind, TDB& First, TDB& Second, TSyncType SyncType);

/// The partner of an id through a pair list: Local looks the id up as a first-database id and
/// answers the second's. 0 or no list gives the id unchanged; an id without a pair gives 0.
int64_t GetID(const TSyncInfoList* Pairs, bool Local, int64_t ID);

/// The partner of an id in either orientation (FindID without OnlyLocal); Default when none.
int64_t PartnerID(const TSyncInfoList& Pairs, int64_t ID, int64_t Default);

/// Raised when a database of a run is held by another run (its message says so plainly).
class ESyncHeld : public ESyncError {
 public:
  using ESyncError::ESyncError;
};

/// A database held for one run: while it lives, a TSyncHold of another run on the same
/// database (from this process or another, on a local file or a server) fails with a plain
/// message (ESyncHeld) that another synchronization holds the database.
class TSyncHold {
 public:
  explicit TSyncHold(TDB& DB);
  ~TSyncHold();
  TSyncHold(const TSyncHold&) = delete;
  TSyncHold& operator=(const TSyncHold&) = delete;
 private:
  void Release();
  TDB& FDB;
  bool FSet = false;
};

/// The run. Direction 1 copies from the first database to the second, 2 the other way, 3 both
/// ways; SyncItems chooses the item kinds (bit 1 shl TItemType); AllowDelete carries deletions
/// over and, in one-way runs, deletes the target's records that the source lacks. Returns false
/// when the user cancelled. Raises what the kinds raise (ESyncError, database errors); the
/// caller closes both databases in every case. Both databases are held for the run (TSyncHold):
/// one that another run holds ends it at once with ESyncHeld.
bool Synchronization(TDB& First, TDB& Second, uint8_t Direction, int32_t SyncItems, bool AllowDelete,
                     TSyncType SyncType = stQIROSync);
