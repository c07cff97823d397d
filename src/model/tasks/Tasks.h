#pragma once
// Calendar tasks and events. A recurring task is a series of rows: the master (idParent = its
// own id, carrying the rule) and one child per further occurrence (Repeating 1 generated, 2
// changed by the user). The task list remembers the default account and calendar for new tasks
// and caches calendar read masks so that assigning one calendar to many tasks costs one query.
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/tasks/BaseTask.h"
#include "model/tasks/TaskSeries.h"

class TTaskList;

class TTask : public TBaseTask {
 public:
  explicit TTask(TQIROItemList* List);
  ~TTask() override;

  TTaskList* TaskList() const;
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  /// 0 outside a series (whatever is stored when idParent is 0), 1 generated, 2 changed.
  int8_t Repeating() const { return FidParent == 0 ? 0 : FRepeating; }
  /// The value 0 also leaves the series (idParent 0).
  void SetRepeating(int8_t Value);
  const QString& GoogleMeeting() const { return More().GoogleMeeting; }
  void SetGoogleMeeting(const QString& Value);
  int64_t idContact() const { return More().idContact; }
  int32_t idField() const { return More().idField; }
  /// Sets the contact date field the task mirrors (no change step: a birthday task's origin).
  void SetContactField(int64_t idContact, int32_t idField);
  /// Made on first use: most tasks do not repeat.
  TTaskRepeatInfo& RepeatInfo();
  /// Not all-day but spanning whole days from one date to another.
  bool AsAllDay() const;

  void SetStartTime(TDateTime Value) override;
  void SetEndTime(TDateTime Value) override;
  void SetTitle(const QString& Value) override;
  void SetTitleHTML(const QString& Value) override;
  void SetText(const QString& Value) override;
  void SetTextHTML(const QString& Value) override;
  void SetLocation(const QString& Value) override;
  void SetPriority(int Value) override;
  void SetCompletion(int Value) override;
  void SetAllDay(bool Value) override;
  void SetidCalendar(int32_t Value) override;

  /// A changed member of a series becomes a changed occurrence and touches its master.
  void MarkSeriesChanged();
  /// idParent := Value by the change protocol, also the own id (a master of a series); the
  /// rule and the children are left as they are.
  void SetSeriesParent(int64_t Value);

  void LoadFromQuery(TSQL& SQL) override;
  void LoadLightRow(TSQL& SQL) override;
  void Store(bool InTransaction) override;
  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

 protected:
  bool GetAllDay() const override { return FAllDay; }
  int32_t GetidCalendar() override;
  QString GetFullText() const override;
  bool NeedsStore() const override;
  void BindMainRow(TSQL& SQL, bool New) override;
  void BindUserData(TSQL& SQL) override;
  void CategoryMade(TCategory& Category) override;
  /// Also the rule object, which a light row lacks.
  bool DropContent() override;

 private:
  friend class TTaskList;
  void ReadRow(const TRowColumns& C);
  /// The meeting link as read (no change step); nothing is made for none.
  void GoogleMeetingFromRow(const QString& Value);
  friend class TTaskRepeatInfo;
  friend void DeleteTask(TTask* Task, int Mode, bool ToTrash, bool InTransaction);
  /// Joins the series of Master as a generated occurrence on Day (the master's time of day,
  /// duration and reminders moved along). The task must be new, with an id of its own that no
  /// row carries yet. Instead of touching the master's stored LastChanged from every setter,
  /// MasterTouched is set: the caller touches the master once for all occurrences.
  void MakeOccurrence(TTask& Master, int32_t Day, bool& MasterTouched);
  /// While an occurrence is made (one at a time, MakeOccurrence): the task, and where a change
  /// of its series is noted instead of an update. Kept here rather than in every task.
  static thread_local const TTask* FOccurrenceMade;
  static thread_local bool* FMasterTouched;
  // The small members only (see TBaseTask); the rule object is among the extras.
  /// A generated occurrence not yet written: no row to look up before the insert.
  bool FNewOccurrence = false;
  bool FExclusive = false;
  int8_t FRepeating = 0;
  bool FAllDay = false;
};

class TTaskList : public TBaseTaskList {
 public:
  /// Live tasks, or with Deleted the trashed ones.
  explicit TTaskList(TDB* DB, bool Deleted = false);

  TTask* Get(int Index) const { return static_cast<TTask*>(TQIROItemList::Get(Index)); }
  TTask* Items(int Index) const { return Get(Index); }
  TTask* operator[](int Index) const { return Get(Index); }
  TTask* FindItem(int64_t ID) const { return static_cast<TTask*>(TQIROItemList::FindItem(ID)); }
  TTask* AddNew() { return static_cast<TTask*>(TQIROItemList::AddNew()); }
  using TBaseTaskList::AddNew;
  using TBaseTaskList::Load;

  int32_t DefaultidAccount() const { return FDefaultidAccount; }
  /// A different account forgets the default calendar and its mask.
  void SetDefaultidAccount(int32_t Value);
  /// The first writable ordinary calendar of the account (made when there is none).
  int32_t DefaultidCalendar();
  void SetDefaultidCalendar(int32_t Value);
  /// The to-dos calendar, asked once per list.
  int32_t ToDosidCalendar();
  /// The read mask of a calendar, read once per calendar for the list's life (a copy between
  /// databases asks for two calendars by turns: the source's id and its partner).
  uint64_t CalendarAccess(int32_t idCalendar);

  void DeleteItems(const QString& ID, bool ToTrash, bool InTransaction) override;
  /// Whether deleting an occurrence marks its series changed (the master's change time set to
  /// the database's), as an edit of the occurrence does; on by default.
  bool DeletionTouchesMaster() const { return FDeletionTouchesMaster; }
  void SetDeletionTouchesMaster(bool Value) { FDeletionTouchesMaster = Value; }
  /// Light from the edit view: without the per-user order and the reminder of each task (the
  /// joins of the load view), sorted here by the times as LoadAll sorts them.
  void LoadLight() override;
  /// LoadLight without the times and unsorted: every task shows no start and no end until
  /// LoadTimes reads them (then SortByTimes puts the list in LoadLight's order).
  void LoadLightWithoutTimes();
  /// The ids and change times of the rows of LoadLightWithoutTimes.
  TItemStamps ReadStamps() const override;
  /// Reads the start and end times of these tasks of the list, in batches by their ids, or in
  /// one pass over the rows for much of the list; a task without a row keeps what it shows.
  void LoadTimes(const std::vector<TTask*>& Tasks);
  /// Sorts the list by start and end time, stably.
  void SortByTimes();
  void LoadAccount(int32_t idAccount, TDateTime FromTime, TDateTime ToTime);
  void LoadCalendar(int32_t idCalendar);
  void LoadExclusive(int32_t idCalendar);
  /// The date tasks of a contact's field, through the open write transaction 1 when there is one.
  void LoadForContactField(int32_t idField, int64_t idContact);
  /// The master and all children of a series, added to the list.
  void LoadSerie(int64_t idParent);
  /// Adds the masters of the loaded series members; DeleteChild drops the children.
  void LoadRepeating(bool DeleteChild);
  /// Every task in list order (own transaction unless InTransaction), with progress text 1002.
  void Store(bool InTransaction, bool ShowStatus);

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;
  int32_t ToDoCalendar() override { return ToDosidCalendar(); }

 private:
  void LoadWhere(const QString& Condition);
  int32_t FDefaultidAccount = 1;
  int32_t FDefaultidCalendar = 0;
  uint64_t FDefaultCalendarAccess = 0;
  std::unordered_map<int32_t, uint64_t> FCalendarAccess;
  int32_t FToDosidCalendar = 0;
  bool FDeletionTouchesMaster = true;
};

/// The first writable ordinary calendar of the account (all accounts for 0); a new one when
/// there is none.
int32_t GetDefaultCalendar(TDB& DB, int32_t idAccount, bool InTransaction);
/// The birthdays calendar of account 1, made when missing.
int32_t GetBirthdaysCalendar(TDB& DB, bool InTransaction);
/// The to-dos calendar of account 1, made when missing.
int32_t GetToDosCalendar(TDB& DB, bool InTransaction);
