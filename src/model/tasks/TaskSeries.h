#pragma once
// Series of tasks: the rule of a master writes one child row per further occurrence and
// deletes them again; DeleteTask removes or trashes one occurrence, an occurrence with all
// later ones, or a whole series, handing the series to its earliest live child when the master
// alone goes.
#include "model/tasks/RepeatInfo.h"

class TTask;

class TTaskRepeatInfo : public TRepeatInfo {
 public:
  explicit TTaskRepeatInfo(TTask* Master);
  TTask* Master() const;
  /// Writes the rule and regenerates the generated children (changed occurrences stay).
  void Store(bool InTransaction) override;
  /// Removes the rule row and the generated children of the series.
  void Delete(bool InTransaction) override;
};

/// 0 this occurrence (or task), 1 this and all later occurrences, 2 the whole series.
enum TDeleteTaskMode : int { dtmThis = 0, dtmThisAndLater = 1, dtmSeries = 2 };

/// Deletes (or with ToTrash trashes) rows of a task or its series. Deleting a master alone
/// commits the open write transaction and starts a new one before the series moves to its
/// earliest live child.
void DeleteTask(TTask* Task, int Mode, bool ToTrash, bool InTransaction);
void DeleteTask(TTask* Task, bool WholeSeries, bool ToTrash, bool InTransaction);
