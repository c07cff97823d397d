#pragma once
// The one merge of two lists of records through a pair list, written once for every kind.
//
// The order of the steps matters: dead pairs first (a record gone from one side), then the
// second database's records (paired ones by the LastChanged rule, unpaired ones matched against
// the first database's unpaired records or created there), then what is left of the first
// database's unpaired records. A kind supplies only its lists, its equality test, its copy, and
// how it creates and deletes records (TMergeKind).
//
// Two shapes: the record shape (configuration records: deletions at once, no private items, no
// progress) and the item shape (items: export test, queued deletions, progress and cancel).
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/DateTime.h"

class TSyncInfo;
class TSyncInfoList;

/// A record of either side, as the kind hands it out.
using TRec = void*;

enum class TMergeShape { Record, Item };

/// What a kind gives the merge. Side is 1 (first database) or 2 (second).
class TMergeKind {
 public:
  virtual ~TMergeKind() = default;

  virtual int Count(int Side) const = 0;
  virtual TRec Record(int Side, int Index) const = 0;
  virtual int64_t RecordID(int Side, TRec R) const = 0;
  virtual TDateTime LastChanged(int Side, TRec R) const = 0;
  /// Item shape: whether the record takes part in copies (private items).
  virtual bool CanExport(int Side, TRec R) const { return true; }

  /// A key that two records the equality test finds equal always share; records are only
  /// compared within one key. The default puts every record under one key.
  virtual QString MatchKey(int Side, TRec R) const { return QString(); }
  /// The equality test: a record of the second database and an unpaired one of the first.
  virtual bool IsEqual(TRec R2, TRec R1) const = 0;
  /// Copies Source (of SourceSide) over Target (of the other side).
  virtual void Copy(int SourceSide, TRec Source, TRec Target) = 0;
  /// A new record on Side for Source of the other side (before the copy); nullptr when none may
  /// be made.
  virtual TRec AddNew(int Side, TRec Source) = 0;
  /// Whether unmatched records of Side may be deleted (rights on shared definitions).
  virtual bool MayDelete(int Side) const { return true; }
  /// Record shape: deletes at once.
  virtual void DeleteRecord(int Side, TRec R) {}
  /// A record freed as a side effect of deleting another one (the parts of an address); it is
  /// treated as gone from then on.
  virtual bool Gone(int Side, TRec R) const { return false; }
  /// Item shape: whether R of Side is kept from deletion, as a private record is: deleting it
  /// would take along an item that takes no part in the run (a private child or content), or it
  /// belongs to a record of another kind that stays (a contact's date task).
  virtual bool KeptFromDeletion(int Side, TRec R) const { return false; }
  /// Item shape: whether a survivor R of Side left where it is (no AllowDelete) keeps its pair,
  /// so that later runs leave it alone too; without it the next run finds it unpaired and copies
  /// it back. Every kind keeps it; a record whose container lost its own pair this way (a mail
  /// account, a configuration record that comes back) follows its container back.
  virtual bool KeepSurvivorPair(int Side, TRec R) const { return true; }
  /// The dead-pair pass has finished: a kind that queued the deletions of DeleteRecord carries
  /// them out now (the pairs of the deleted records are dropped right after).
  virtual void DeadPairsDone() {}
  /// Item shape: deletes the queued ids (a comma list) of Side.
  virtual void DeleteQueued(int Side, const QString& IDs) {}
  /// A pair joined two records (loaded, matched or made); NewSide is the side whose record was
  /// just made, 0 for none.
  virtual void Paired(TSyncInfo* Pair, TRec R1, TRec R2, int NewSide) {}
  /// After the dead pairs: the records of Side that the passes below may compare or copy (the
  /// unpaired ones and both records of a pair changed since its time), for a kind that loads
  /// its records' contents only when needed.
  virtual void Examine(int Side, const std::vector<TRec>& Recs) {}
  /// After the merge: the queued deletions (item shape) and the stores.
  virtual void Finish(const QString& Delete1, const QString& Delete2) {}
};

struct TMergeOptions {
  TMergeShape Shape = TMergeShape::Record;
  /// The second database's records from first to last (else from last to first).
  bool SecondForward = false;
  /// Item shape: progress positions and cancel tests in the loops.
  bool Progress = true;
};

/// Runs the merge of one kind. Raises ESyncCancelled on a cancel (item shape with Progress):
/// the dead pairs dropped so far stay dropped; the queued deletions of the dead-pair pass are
/// carried out only when that pass has finished.
void MergeKind(TMergeKind& Kind, TSyncInfoList& Pairs, uint8_t Direction, bool AllowDelete,
               const TMergeOptions& Options);
