#pragma once
// Series of tasks: the rule of a master writes one child row per further occurrence and
// deletes them again; DeleteTask removes or trashes one occurrence, an occurrence with all
// later ones, or a whole series, handing the series to its earliest live child when the master
// alone goes. The rule can also keep exceptions (occurrences changed or removed by the user)
// and write the series around them.
#include <QString>
#include <memory>
#include <vector>

#include "model/tasks/RepeatInfo.h"

class TTask;
class TTaskList;

/// The occurrence dates of a series that do not follow the rule, each under its key
/// "yyyymmdd": the task that stands for the date, or none for a date whose occurrence was
/// deleted. The tasks belong to the rule's exception task list.
class TTaskExceptionList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const QString& Key(int Index) const { return FItems[static_cast<size_t>(Index)].Key; }
  TTask* Task(int Index) const { return FItems[static_cast<size_t>(Index)].Task; }
  /// The first entry with the key, -1 when there is none.
  int IndexOf(const QString& Key) const;
  int Add(const QString& Key, TTask* Task);
  void SetTask(int Index, TTask* Task) { FItems[static_cast<size_t>(Index)].Task = Task; }
  void Clear() { FItems.clear(); }

 private:
  struct TEntry {
    QString Key;
    TTask* Task;
  };
  std::vector<TEntry> FItems;
};

class TTaskRepeatInfo : public TRepeatInfo {
 public:
  explicit TTaskRepeatInfo(TTask* Master);
  ~TTaskRepeatInfo() override;
  TTask* Master() const;
  /// Writes the rule and regenerates the generated children (changed occurrences stay).
  void Store(bool InTransaction) override;
  /// Removes the rule row and the generated children of the series.
  void Delete(bool InTransaction) override;

  /// The exception list, made with the exception task list on first use.
  TTaskExceptionList& Exceptions();
  /// The live tasks loaded or made for the exceptions (owned by the rule).
  TTaskList& ExceptionTasks();
  /// Makes an occurrence for Date (not stored) and keeps it as the exception of that date; an
  /// entry the date already has takes the new task. Returns the entry's index.
  int AddChangingException(TDateTime Date);
  /// Fills the exceptions from the stored series, replacing what they held: each changed
  /// occurrence under a date the rule no longer finds a generated row for, and the dates left
  /// over without a task (deleted occurrences).
  void LoadToExceptions();
  /// Writes the series again around the exceptions: generated occurrences for the other dates,
  /// the exception tasks as they are, nothing for a date without a task.
  void StoreFromExceptions(bool InTransaction);

 private:
  void CreateExceptions();
  std::unique_ptr<TTaskExceptionList> FExceptions;
  std::unique_ptr<TTaskList> FTasks;
};

/// 0 this occurrence (or task), 1 this and all later occurrences, 2 the whole series.
enum TDeleteTaskMode : int { dtmThis = 0, dtmThisAndLater = 1, dtmSeries = 2 };

/// Deletes (or with ToTrash trashes) rows of a task or its series. Deleting a master alone
/// commits the open write transaction and starts a new one before the series moves to its
/// earliest live child.
void DeleteTask(TTask* Task, int Mode, bool ToTrash, bool InTransaction);
void DeleteTask(TTask* Task, bool WholeSeries, bool ToTrash, bool InTransaction);
