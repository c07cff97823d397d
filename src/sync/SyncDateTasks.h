#pragma once
// A contact's date tasks in a run: the yearly series (master and occurrences) that mirror its
// birthday, anniversary and other date fields, written by the contact's store
// (model/contacts/ContactDateTasks.h).
//
// The rule, after any run, on each side: every live contact with a date has exactly one series
// for that date, with the contact's readers; no live date task belongs to a contact that is not
// live or lacks that date; a task that is not a date task stays a plain task.
//
// It holds because a contact's series is written by that contact alone, on its own side: its
// store writes the series anew (new occurrences) when its name, readers or date change and
// deletes it with the date, and the database trashes and deletes it with the contact. A run
// carries the contact; the contact's copy writes the series of its side. So the task merge,
// where it meets a date task:
//  - deletes none of a live contact's, nor the calendar holding one: the contact may be left out
//    of the run, or the run be one-way, and the contact would lose its series;
//  - copies nothing onto one: the series of the other side may be newer than the contact of
//    this one (a new name, date or readers not carried yet), and its new occurrences beside the
//    old ones made two series of one date;
//  - copies a date task to the other side only where its contact has no partner there, and
//    then as a plain task: a partner writes its own series, or has none because it is in the
//    trash, deleted, or lacks the date;
// and the contact merge, copying a contact whose series came over as such a plain task, makes
// that task the copy's series instead of letting the copy write a second one.
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

class TSyncRun;

class TDateTaskRule {
 public:
  explicit TDateTaskRule(TSyncRun& Run) : FRun(Run) {}

  /// Task merge: a live date task of a live contact (master or occurrence) is not deleted.
  bool KeepsTask(int Side, int64_t Task) const { return State(Side).Owned.count(Task) > 0; }
  /// Calendar merge: nor is a calendar that holds one.
  bool KeepsCalendar(int Side, int64_t Calendar) const { return State(Side).Calendars.count(Calendar) > 0; }
  /// Task merge: whether a copy may write the task of Side (not a live contact's date task).
  bool MayCopyOnto(int Side, int64_t Task) const { return !KeepsTask(Side, Task); }
  /// Task merge: whether a task of SourceSide may be copied to the other side as a new task (as
  /// a plain one): not a date task whose contact has a partner there.
  bool MayCopyAsNew(int SourceSide, int64_t Task) const;

  /// Contact merge: the copy (DstContact of the other side) of a contact of SourceSide takes
  /// over the plain copy of the source's series for a date field (From there, To on the target),
  /// in the target's open write transaction 1, before the copy is stored (which writes its
  /// series: it finds this one through that transaction and keeps it). Nothing when the source
  /// has no series, the target contact has one, or the series has no plain copy there.
  void Adopt(int SourceSide, int64_t SrcContact, int32_t From, int64_t DstContact, int32_t To);

 private:
  struct TSide {
    /// Live date tasks of live contacts, and their calendars.
    std::unordered_set<int64_t> Owned, Calendars;
    /// Contact of every live date task (its contact live or not).
    std::unordered_map<int64_t, int64_t> Contact;
    /// Master of the live series of (contact, field).
    std::map<std::pair<int64_t, int32_t>, int64_t> Series;
  };
  const TSide& State(int Side) const;

  TSyncRun& FRun;
  mutable std::optional<TSide> FSide[3];
};
