#pragma once
// The common base of the two scheduled kinds, calendar tasks and to-dos: times, plain and
// tagged text, location, priority, completion, category, reminders, user-defined field values,
// the calendar and the meeting's participants with its organizer. The base list adds the field
// definitions of its kind, an optional calendar list, a row loop that holds tasks and to-dos
// side by side, and the loaders they share.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "database/Data.h"
#include "model/config/Categories.h"
#include "model/core/ItemTypes.h"
#include "model/core/LinkLists.h"
#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"
#include "model/tasks/Reminders.h"
#include "model/tasks/RepeatInfo.h"

class TBaseTaskList;
class TTaskFieldList;
class TCalendar;
class TCalendarList;

/// No colour (a task without calendar).
constexpr int32_t TaskNoColor = 536870911;
/// Bytes of the tagged text kept in the column Text; the rest goes to Text2.
constexpr int TaskTextSplit = 2000;

class TBaseTask : public TQIROItem, public IOrganizerItem {
 public:
  TBaseTask(TQIROItemList* List, TItemType ItemType);
  ~TBaseTask() override;

  TBaseTaskList* List() const;

  TDateTime StartTime() const { return FStartTime; }
  virtual void SetStartTime(TDateTime Value);
  TDateTime EndTime() const { return FEndTime; }
  virtual void SetEndTime(TDateTime Value);
  /// The subject, or the first line of the text when the subject is empty.
  QString Title() const;
  virtual void SetTitle(const QString& Value);
  /// The tagged subject (links expanded), or the first line of the tagged text.
  QString TitleHTML();
  virtual void SetTitleHTML(const QString& Value);
  const QString& Text() const { return More().Text; }
  virtual void SetText(const QString& Value);
  /// The tagged text; link ids are expanded on the first read.
  QString TextHTML();
  virtual void SetTextHTML(const QString& Value);
  const QString& Location() const { return FLocation; }
  virtual void SetLocation(const QString& Value);
  QString LocationForMap() const { return FLocation.trimmed(); }
  int8_t Priority() const { return FPriority; }
  virtual void SetPriority(int Value);
  /// -1 (not tracked) to 100 percent.
  int8_t Completion() const { return FCompletion; }
  virtual void SetCompletion(int Value);
  TDateTime Completed() const { return FExtras ? FExtras->Completed : TDateTime(); }
  virtual void SetCompleted(TDateTime Value);

  /// Made on first use (most items have no category); the const reader shows an empty one
  /// until then.
  TCategory& Category();
  const TCategory& Category() const { return CategoryOrNone(); }
  /// The category as it is, an empty one where none was made (makes nothing).
  const TCategory& CategoryOrNone() const;
  /// The category's id through its setter; 0 makes no category.
  void SetidCategory(int32_t Value);
  /// The category's time: a category not made yet would be made now.
  TDateTime CategoryLastChanged() const;
  /// Sets the time of a category that was made (an empty one takes a new time with any change).
  void SetCategoryLastChanged(TDateTime Value);
  /// Made on first use under the id drawn when the item was made (a reminder nobody asked for
  /// is an empty one).
  TReminder& Reminder();
  /// Created on first use; a stored item loads its active reminders, and a main reminder with
  /// a time is taken into the first entry.
  TReminderList& Reminders();
  TReminderList* RemindersIfAny() const { return FExtras ? FExtras->Reminders.get() : nullptr; }
  /// Neither a reminder nor a reminder list made, nor rows for them as far as the list knows
  /// which items own reminders (see NoParticipants).
  bool NoReminders() const;
  TDateTime ReminderTime() const override;

  bool AllDay() const { return GetAllDay(); }
  virtual void SetAllDay(bool Value) = 0;
  TDateTime CalendarStartTime() const { return GetCalendarStartTime(); }
  TDateTime CalendarEndTime() const { return GetCalendarEndTime(); }
  int32_t idCalendar() { return GetidCalendar(); }
  virtual void SetidCalendar(int32_t Value) = 0;
  /// The calendar of idCalendar in the list's calendar list (looked up once, not owned).
  TCalendar* Calendar();
  bool CalendarReadOnly() const;
  int32_t CalendarColor() const;
  int32_t Color() const;

  /// Created on first use; a stored item loads its participants.
  TParticipantList& Participants();
  TParticipantList* ParticipantsIfAny() const { return FExtras ? FExtras->Participants.get() : nullptr; }
  /// Neither a participant list made nor rows for one, as far as the list knows which items
  /// own participants (TQIROItemList::KnowOwners; a list that does not know answers false).
  bool NoParticipants() const;
  QString OrganizerName() const override;
  QString OrganizerEMail() const override;
  bool OrganizerCancelled() const override;
  void SetOrganizerName(const QString& Value);
  void SetOrganizerEMail(const QString& Value);
  void SetOrganizerCancelled(bool Value);
  /// The participant list's report of the organizer it read (no marking).
  void SetOrganizer(const QString& Name, const QString& EMail, bool Cancelled) override;

  // User-defined field values, by index of the list's field definitions.
  QString GetField(int Index) const;
  void SetField(int Index, const QString& Value);
  QString GetFieldByID(int32_t idField) const;
  void SetFieldByID(int32_t idField, const QString& Value);
  QString GetFieldHTML(int Index);
  void SetFieldHTML(int Index, const QString& Value);
  QString GetFieldByIDHTML(int32_t idField);
  void SetFieldByIDHTML(int32_t idField, const QString& Value);
  /// The item's field-data string; an item of another kind than its list keeps its own.
  QByteArray GetFieldsData();
  void SetFieldsData(const QByteArray& Data);
  const QStringList& FieldValues() const { return More().Fields; }
  const QByteArray& FieldsText() const { return More().FieldsText; }

  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;
  void StoreLinkToStream(QIODevice& Stream) override;

 protected:
  virtual bool GetAllDay() const = 0;
  virtual TDateTime GetCalendarStartTime() const { return FStartTime; }
  virtual TDateTime GetCalendarEndTime() const { return FEndTime; }
  virtual int32_t GetidCalendar() { return FidCalendar; }
  bool GetNetworkReadOnly() const override;
  bool GetStatusReadOnly() const override;
  QString GetShortText() const override;

  /// The stored text columns: the tagged text with links collapsed, in UTF-8, split after
  /// TaskTextSplit bytes (possibly inside a character).
  void TextToColumns(QByteArray& Text, QByteArray& Text2);
  /// Joins the two columns and takes them as the tagged text.
  void TextFromColumns(const QByteArray& Text, const QByteArray& Text2);
  /// The title column: the tagged subject with links collapsed.
  QString TitleToColumn();
  /// The columns that hold links, for the main row: the text links are registered anew from
  /// the title, the text and (WithFields) the field values. That is bookkeeping of the store,
  /// not a change: the item's LastChanged (maybe copied from another database) stays.
  struct TLinkColumns {
    QString Title;
    QByteArray Text, Text2, Fields;
  };
  TLinkColumns CollapsedColumns(bool WithFields);
  void TitleFromColumn(const QString& Column);
  /// A row as LoadFromQuery reads it: either a row of all the kind's load columns, or a light
  /// row of a few of them, where every column the light row lacks reads as null (0, an empty
  /// text, no time). Light rows name only the columns they hold: a null column costs the
  /// database about as much to send as a real one.
  class TRowColumns {
   public:
    /// Map[c] is the light row's position of load column c, -1 where the light row lacks it;
    /// no map: the row has every load column.
    TRowColumns(TSQL& SQL, const int8_t* Map) : FSQL(SQL), FMap(Map) {}
    int64_t Int64(int C) const { return Has(C) ? Field(C).AsInt64() : 0; }
    int32_t Int(int C) const { return Has(C) ? Field(C).AsInteger() : 0; }
    TDateTime Time(int C) const { return Has(C) ? Field(C).AsDateTime() : TDateTime(); }
    QString Text(int C) const { return Has(C) ? Field(C).AsString() : QString(); }
    QByteArray Bytes(int C) const { return Has(C) ? Field(C).AsByteArray() : QByteArray(); }
    TSQL& SQL() const { return FSQL; }
    /// A row of every load column (a light row never has the reminder's).
    bool Whole() const { return !FMap; }

   private:
    bool Has(int C) const { return !FMap || FMap[C] >= 0; }
    TFbField& Field(int C) const { return FSQL.Field(FMap ? FMap[C] : C); }
    TSQL& FSQL;
    const int8_t* FMap;
  };
  /// Reads a light row (the list's LoadLight): see TRowColumns.
  virtual void LoadLightRow(TSQL& SQL) = 0;
  /// Drops the reminder list (it is made and loaded again on next use).
  void FreeReminders() {
    if (FExtras) FExtras->Reminders.reset();
  }
  void DropCalendar() {
    if (FExtras) FExtras->Calendar = nullptr;
  }
  /// The title, tags, text, location, field values and the side lists read with the content
  /// (see TQIROItem::DropContent); the times and category of a light row stay. A kind that
  /// keeps more content drops it in its override, after this one.
  bool DropContent() override;

  /// Reads a light row's category (ReadRow): nothing is made for none.
  void CategoryFromRow(int32_t idCategory);
  /// Reads the main reminder's columns where a whole row has them; a row without any leaves a
  /// reminder not yet made as it is.
  void ReminderFromRow(TSQL& SQL);
  /// Called when the category is made, before its first change.
  virtual void CategoryMade(TCategory& Category) {}

  /// The parts most items leave empty (and a light item always): the text, user-defined field
  /// values, the organizer; for a task the meeting link and the contact date field it mirrors.
  struct TMore {
    QString Text;
    QString TextHTML;
    QStringList Fields;
    QStringList FieldsHTML;
    QByteArray FieldsText;
    QString OrganizerName;
    QString OrganizerEMail;
    bool OrganizerCancelled = false;
    int32_t idField = 0;
    int64_t idContact = 0;
    QString GoogleMeeting;
  };
  /// Made on first write; the const reader shows empty parts until then.
  TMore& MoreMade();
  const TMore& More() const;

  /// The parts few items have: the completion time, the category, the reminders, the
  /// participants, the recurrence rule and the calendar found for the item; a kind adds its
  /// own (MakeExtras). Made on first use.
  struct TExtras {
    virtual ~TExtras();
    /// Nothing kept: the item can do without.
    virtual bool Empty() const {
      return Completed.IsZero() && !Category && !Reminder && !Reminders && !Participants && !Rule && !Calendar;
    }
    TDateTime Completed;
    std::unique_ptr<TCategory> Category;
    std::unique_ptr<TReminder> Reminder;
    std::unique_ptr<TReminderList> Reminders;
    std::unique_ptr<TParticipantList> Participants;
    /// The kind's rule object (TTaskRepeatInfo, TToDoRepeatInfo).
    std::unique_ptr<TRepeatInfo> Rule;
    TCalendar* Calendar = nullptr;
  };
  TExtras& Extras() const;
  /// The kind's extras, empty.
  virtual std::unique_ptr<TExtras> MakeExtras() const { return std::make_unique<TExtras>(); }
  /// Frees the extras when nothing is kept there.
  void FreeEmptyExtras() {
    if (FExtras && FExtras->Empty()) FExtras.reset();
  }
  TCategory* CategoryIfAny() const { return FExtras ? FExtras->Category.get() : nullptr; }
  TReminder* ReminderIfAny() const { return FExtras ? FExtras->Reminder.get() : nullptr; }
  TRepeatInfo* RuleIfAny() const { return FExtras ? FExtras->Rule.get() : nullptr; }
  /// Drops the rule object (a stored rule row stays).
  void FreeRule() {
    if (FExtras) FExtras->Rule.reset();
  }
  /// Completed as read or copied: nothing is made for none.
  void PutCompleted(TDateTime Value);

  // Eight-byte members first, then the strings, the small ones together: an item object is
  // kept for every record of both sides of a synchronization (the kinds' own small members
  // follow in the same eight bytes' tail where they fit).
  TDateTime FStartTime;
  TDateTime FEndTime;
  /// The id the main reminder takes when it is made.
  int64_t FidReminder;
  mutable std::unique_ptr<TExtras> FExtras;
  std::unique_ptr<TMore> FMore;
  QString FLocation;
  int32_t FidCalendar = 0;
  int8_t FPriority = 0;
  int8_t FCompletion = -1;
  bool FTextHTMLLinksLoaded = false;
  bool FFieldsHTMLLinksLoaded = false;

 private:
  friend class TBaseTaskList;
  /// Makes sure the participant list exists (the organizer's readers need it loaded).
  void EnsureParticipants() const;
  /// Pads a value list with empty entries until it holds Index.
  static void PadTo(QStringList& List, int Index);
  /// Whether the kind in the item's id is the list's kind.
  bool OwnKind() const;
};

/// Creates a to-do in a task list (installed at start-up by InitItemModel).
using TToDoFactory = std::function<std::unique_ptr<TBaseTask>(TBaseTaskList* List)>;

class TBaseTaskList : public TQIROItemList {
 public:
  TBaseTaskList(TDB* DB, TItemType ItemType);
  ~TBaseTaskList() override;

  TBaseTask* Get(int Index) const { return static_cast<TBaseTask*>(TQIROItemList::Get(Index)); }
  TBaseTask* Items(int Index) const { return Get(Index); }
  TBaseTask* operator[](int Index) const { return Get(Index); }
  TBaseTask* FindItem(int64_t ID) const { return static_cast<TBaseTask*>(TQIROItemList::FindItem(ID)); }
  TTaskFieldList& Fields() const { return *FFields; }
  TCalendarList* Calendars() const { return FCalendars; }
  /// Uses a calendar list (not owned) for the items' calendars and follows its deletions.
  void SetCalendars(TCalendarList* Value);

  /// A new item of the kind (itTask or itToDo), appended.
  virtual TBaseTask* AddNew(TItemType ItemType);
  /// The row loop: items of the kind of each row's id; private rows only with LoadPrivate;
  /// the list is not cleared; categories are attached afterwards.
  void LoadFromQuery(TSQL& SQL) override;
  /// The items of a comma list of ids, added to the list.
  void Load(const QString& IDs) override;
  /// The tasks and/or to-dos (shown in the schedule) of a comma list of ids, added.
  void Load(const QString& IDs, TItemTypes ItemTypes);
  /// Replaces the list by all live tasks and/or to-dos shown in the schedule.
  void Load(TItemTypes ItemTypes);
  /// Replaces the list by the live tasks and/or to-dos that touch [FromTime, ToTime).
  void LoadTimeInterval(TItemTypes ItemTypes, TDateTime FromTime, TDateTime ToTime);
  /// Adds the children of idParent except idExclude, by start and end time.
  void LoadChilds(int64_t idParent, int64_t idExclude);
  /// LoadFromQuery for the rows of a light load, each read by the item's LoadLightRow; the
  /// items are marked light.
  void LoadLightFromQuery(TSQL& SQL);
  /// Gives every item with a category id its category from one load of the categories.
  void LoadCategories();
  void StoreToStream(QIODevice& Stream) override;
  virtual void LoadFromStream(QIODevice& Stream);

  /// How a task list makes to-dos; installed at start-up by InitItemModel.
  static TToDoFactory ToDoFactory;

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;
  /// The calendar a to-do added to this list gets (the to-dos calendar for task lists).
  virtual int32_t ToDoCalendar() { return 0; }
  /// A new item of a kind, not yet in the list (the rule of AddNew).
  virtual std::unique_ptr<TBaseTask> MakeItem(TItemType Kind);
  /// Appends the rows of a kind (its view and columns, the list's selection and Condition)
  /// for the ids, in the order of the ids, read in batches.
  void LoadKindByIDs(TItemType Kind, const std::vector<int64_t>& IDs, const QString& Condition);

 private:
  void LoadRows(TSQL& SQL, bool Light);
  std::unique_ptr<TTaskFieldList> FFields;
  TCalendarList* FCalendars = nullptr;
};
