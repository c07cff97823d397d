#pragma once
// To-dos: scheduled items of a to-do list (a tree container) with sub-to-dos, contact
// assignees, a due date, a floating flag (an overdue floating to-do moves to today) and a
// recurrence rule whose completion makes the next occurrence. The due date of a whole day is
// kept in EndTime as the following midnight. The to-do list remembers the default to-do list
// for new to-dos and caches to-do list read masks, so that assigning one list to many to-dos
// costs one query.
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/notes/TreeInfo.h"
#include "model/tasks/BaseTask.h"
#include "model/tasks/RepeatInfo.h"

class TToDoList;

class TToDo : public TBaseTask {
 public:
  explicit TToDo(TQIROItemList* List);
  ~TToDo() override;

  /// The owning list when it is a to-do list (nullptr in a task list).
  TToDoList* ToDoList() const;

  int32_t idList() const { return FidList; }
  /// Takes the list's read mask as the to-do's access.
  void SetidList(int32_t Value);
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value);
  bool ShowInSchedule() const { return FShowInSchedule; }
  void SetShowInSchedule(bool Value);
  bool Floating() const { return FFloating; }
  void SetFloating(bool Value);
  int64_t FollowUpID() const { return RareIfAny() ? RareIfAny()->FollowUpID : 0; }
  void SetFollowUpID(int64_t Value);
  /// EndTime for a due time or no due date; the day before EndTime for a whole due day.
  TDateTime DueDate() const;
  void SetDueDate(TDateTime Value);

  /// The sub-to-dos in the owning list.
  int ItemCount() const;
  TToDo* Get(int Index) const;

  /// Ids of the assigned contacts as decimal text, read on first use.
  const QStringList& Assignees();
  void SetAssignees(const QStringList& Value);
  const QString& AssignedNames();
  bool AssigneesChanged() const { return FAssignessChanged; }
  void SetAssigneesLoaded(bool Value) { FAssigneesLoaded = Value; }
  void LoadAssignees();
  void StoreAssignees();

  /// The rule object, made empty on first use (not loaded).
  TRepeatInfo& RepeatInfo();
  TRepeatInfo* RepeatInfoIfAny() const { return RuleIfAny(); }
  /// The rule object, read from the rule row first when it is still empty and the to-do
  /// repeats.
  TRepeatInfo& LoadedRepeatInfo();
  /// Drops the rule object; a stored rule row stays.
  void FreeRepeatInfo() { FreeRule(); }
  /// Asks the database again only when the to-do changed since the last answer.
  bool IsRepeating();

  void SetStartTime(TDateTime Value) override;
  void SetEndTime(TDateTime Value) override;
  void SetCompletion(int Value) override;
  /// A to-do's all-day state follows from its times: nothing to set.
  void SetAllDay(bool Value) override {}
  void SetidCalendar(int32_t Value) override { FidCalendar = Value; }
  void SetidParent(int64_t Value) override;

  /// An overdue floating to-do that is not completed moves to today.
  void MoveFloating();
  /// Adds and stores the next occurrence of a completed repeating to-do; the completed one
  /// loses its rule and hands over its attachments and sub-to-dos.
  void CreateNextOccurrence();

  void LoadFromQuery(TSQL& SQL) override;
  void LoadLightRow(TSQL& SQL) override;
  void Store(bool InTransaction) override;
  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;
  void GetReferencesItemsID(TItemRefList& IDs, bool BackTextOnly) override;

 protected:
  bool GetAllDay() const override;
  TDateTime GetCalendarStartTime() const override;
  TDateTime GetCalendarEndTime() const override;
  QString GetFullText() const override;
  bool NeedsStore() const override;
  void BindMainRow(TSQL& SQL, bool New) override;
  void BindUserData(TSQL& SQL) override;
  /// Also the assignees and rule object, which a light row lacks.
  bool DropContent() override;
  std::unique_ptr<TExtras> MakeExtras() const override;

 private:
  friend class TToDoList;
  void ReadRow(const TRowColumns& C);
  void AssigneesEdited();
  /// The extras of a to-do: also the assigned contacts' ids and names, the follow-up and when
  /// IsRepeating last asked.
  struct TRare : TExtras {
    bool Empty() const override {
      return TExtras::Empty() && IDs.isEmpty() && Names.isEmpty() && IsRepeatingLoaded.IsZero() && FollowUpID == 0;
    }
    QStringList IDs;
    QString Names;
    TDateTime IsRepeatingLoaded;
    int64_t FollowUpID = 0;
  };
  TRare& Rare() { return static_cast<TRare&>(Extras()); }
  TRare* RareIfAny() const { return static_cast<TRare*>(FExtras.get()); }
  /// The assignees as none read (nothing is made).
  void ClearAssigned();
  // The small members only (see TBaseTask); the flags no change step takes by reference are
  // bits, which keeps a to-do object as small as a task.
  int32_t FidList = 0;
  bool FShowInSchedule = false;
  bool FFloating = false;
  bool FExpanded : 1 = true;
  bool FSetCompleted : 1 = false;
  bool FAssignessChanged : 1 = false;
  bool FAssigneesLoaded : 1 = false;
  bool FIsRepeating : 1 = false;
};

class TToDoList : public TBaseTaskList {
 public:
  /// Live to-dos, or with Deleted the trashed ones.
  explicit TToDoList(TDB* DB, bool Deleted = false);

  TToDo* Get(int Index) const { return static_cast<TToDo*>(TQIROItemList::Get(Index)); }
  TToDo* Items(int Index) const { return Get(Index); }
  TToDo* operator[](int Index) const { return Get(Index); }
  TToDo* FindItem(int64_t ID) const { return static_cast<TToDo*>(TQIROItemList::FindItem(ID)); }
  TToDo* AddNew() { return static_cast<TToDo*>(TQIROItemList::AddNew()); }
  using TBaseTaskList::AddNew;
  using TBaseTaskList::Load;

  int32_t DefaultidAccount() const { return FDefaultidAccount; }
  /// A different account forgets the default to-do list and its mask.
  void SetDefaultidAccount(int32_t Value);
  /// The first writable to-do list of the account (made when there is none).
  int32_t DefaultidList();
  void SetDefaultidList(int32_t Value);
  bool BlockRepeat() const { return FBlockRepeat; }
  void SetBlockRepeat(bool Value) { FBlockRepeat = Value; }
  /// The read mask of a to-do list, cached for the default one and the last other one asked.
  uint64_t ListAccess(int32_t idList);

  /// LoadAll's rows light (see TQIROItemList::LoadLight), read without the view's reminder.
  void LoadLight() override;
  /// LoadLight without the per-user rows: each to-do shows Expanded false and index 0 until
  /// LoadUserData reads its row.
  void LoadLightWithoutUserData();
  /// The columns a light row leaves out that deleting a to-do reads (its list, title, editor
  /// and write mask: the read-only test and the trash paths made of the ancestors' titles), in
  /// one pass for every to-do still light; nothing is marked changed.
  void LoadDeletionColumns();
  /// Reads the per-user rows (Expanded, the order among siblings) of these to-dos of the list,
  /// in batches by their ids, or in one pass over the rows for much of the list; a to-do
  /// without a row keeps what it shows.
  void LoadUserData(const std::vector<TToDo*>& ToDos);
  /// The to-dos of the lists of an account, added.
  void LoadAccount(int32_t idAccount);
  void LoadList(int32_t idList);
  /// The to-dos with a recurrence rule, added.
  void LoadRepeat();
  /// The floating to-dos not completed, added.
  void LoadFloating();
  /// Replaces the list by the follow-ups of an item.
  void LoadFollowUpFor(int64_t idItem);
  /// The assignees of every to-do of the list, read in one query.
  void LoadAssignees();
  void ClearAssigneesLoaded();

  /// Parents first, in one write transaction (own unless InTransaction); with ShowStatus in a
  /// progress window of its own (text 1003).
  void Store(bool InTransaction, bool ShowStatus = true);
  /// The purge of completed to-dos is inactive: nothing changes.
  bool DeleteCompletedToDos(bool InTransaction) { return false; }
  /// Pasted to-dos of this database become new copies, their tree kept.
  void LoadFromStream(QIODevice& Stream) override;

 protected:
  std::unique_ptr<TBaseTask> MakeItem(TItemType Kind) override;

 private:
  void LoadWhere(const QString& Condition);
  int32_t FDefaultidAccount = 1;
  int32_t FDefaultidList = 0;
  uint64_t FDefaultListAccess = 0;
  bool FBlockRepeat = false;
  int32_t FLastidList = 0;
  uint64_t FLastListAccess = 0;
};

/// The to-do lists (tree containers of kind itToDoList).
class TToDoListInfoList : public TTreeInfoList {
 public:
  explicit TToDoListInfoList(TDB* DB);

 protected:
  std::unique_ptr<TQIROItemList> CreateContentsList() override;
  int64_t ContainerOf(TQIROItem* Item) const override;
};

/// Restores trashed to-dos (a comma list of ids): completed ones come back at 0 percent; live
/// to-dos whose list is gone move to idList (the default list for 0), and those whose parent
/// is not live become top-level.
void UndeleteToDos(TDB& DB, const QString& IDs, int32_t idList);
/// The first to-do list of the account (all accounts for 0) that the user may change; one is
/// created when there is none.
int32_t GetDefaultToDoList(TDB& DB, int32_t idAccount, bool InTransaction);
/// The purge of completed to-dos run when a database opens; inactive: always false.
bool DeleteCompletedToDos(TDB& DB, bool InTransaction);
