#pragma once
// Reminders: when and how the user is reminded of a task, a to-do or a contact's date field.
// All of them are rows of ReminderEditView keyed by idReminder and tied to their item by
// idTask. A task or to-do has one main reminder (read with its own row) and a list of
// reminders; a change of any reminder of a task is mirrored into its main reminder. A contact's
// yearly date reminder is written as twenty rows, one per coming year.
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DateTime.h"

class TDB;
class TSQL;
class TSQLRef;
class TQIROItem;

class TReminder {
 public:
  /// A reminder of ParentItem (may be null) with a new random id.
  explicit TReminder(TQIROItem* ParentItem);
  /// A reminder of ParentItem with a given id.
  TReminder(TQIROItem* ParentItem, int64_t idReminder);
  virtual ~TReminder();
  TReminder(const TReminder&) = delete;
  TReminder& operator=(const TReminder&) = delete;

  int64_t idReminder() const { return FidReminder; }
  void SetidReminder(int64_t Value) { FidReminder = Value; }
  TQIROItem* ParentItem() const { return FParentItem; }
  void SetParentItem(TQIROItem* Value) { FParentItem = Value; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  /// When the reminder shows; 0 means no reminder.
  TDateTime Time() const { return FTime; }
  void SetTime(TDateTime Value);
  /// No time, marked modified, without the change step (a completed item drops its reminder).
  void ClearTime() {
    FTime = TDateTime();
    FModified = true;
  }
  int8_t SoundType() const { return FSoundType; }
  void SetSoundType(int8_t Value);
  const QString& SoundFile() const { return FSoundFile; }
  void SetSoundFile(const QString& Value);
  int8_t MessageType() const { return FMessageType; }
  void SetMessageType(int8_t Value);
  const QString& MessageText() const { return FMessageText; }
  void SetMessageText(const QString& Value);
  const QString& RunProgram() const { return FRunProgram; }
  void SetRunProgram(const QString& Value);
  const QString& Email() const { return FEmail; }
  void SetEmail(const QString& Value);

  /// No time, no sound, message type 1; text, program, address, id and flags stay.
  void Reset();
  /// The seven values through the setters; FullCopy also takes the id and Modified.
  void Assign(const TReminder& Reminder, bool FullCopy);
  /// Reads the last seven columns of the current row (idReminder, time, sound type, sound
  /// file, message type, message text, program); without such a row the reminder is Reset.
  void LoadFromQuery(TSQL& SQL);
  /// Whether the current row ends with a reminder's seven columns, not null.
  static bool InRow(TSQL& SQL);
  /// Binds :P0 (the parent's id, when there is a parent) to :P7 and executes.
  void StoreToQuery(TSQL& SQL);
  /// Writes the reminder when modified: update or insert by id, or, with no time, deletes every
  /// reminder row of the parent item.
  void Store(bool InTransaction);
  void StoreToStream(QIODevice& Stream) const;
  void LoadFromStream(QIODevice& Stream);

  /// The RunProgram column: the program, and a tab and the address when there is one.
  static QByteArray PackRunProgram(const QString& Program, const QString& Email);
  static void UnpackRunProgram(const QByteArray& Column, QString& Program, QString& Email);

 protected:
  /// The change step: Modified, the parent's LastChanged, and the parent task's main reminder.
  void Changed();

  int64_t FidReminder;
  TQIROItem* FParentItem;
  bool FModified = false;
  TDateTime FTime;
  int8_t FSoundType = 0;
  QString FSoundFile;
  int8_t FMessageType = 1;
  QString FMessageText;
  QString FRunProgram;
  QString FEmail;
};

/// The yearly reminder of a contact's date field (a birthday, an anniversary); no parent item.
class TContFieldReminder : public TReminder {
 public:
  TContFieldReminder(TDB* DB, int64_t idContact, int32_t idField);
  TDB* DB() const { return FDB; }
  int64_t idContact() const { return FidContact; }
  int32_t idField() const { return FidField; }

  /// The earliest stored row of the field; a made text reads as empty.
  void Load();
  /// Rewrites the field's rows: twenty yearly rows from the first coming anniversary, each
  /// Days days before it; with no time only the deletion.
  void Store(int Days, bool CheckModified, bool InTransaction);
  /// Rewrites the field's rows as Source's rows are (of another database, contact or field):
  /// each row's time and texts, under a new id. Load and Store would make the rows anew from
  /// the earliest one, and lose what that row had lost: the 29th of February of a date in a
  /// year without it, and the anniversaries since passed.
  void StoreRowsOf(const TContFieldReminder& Source, bool InTransaction);

 private:
  /// The field's rows, earliest first (an open statement).
  TSQLRef ReadRows() const;
  /// The insert of one of the field's rows (parameters as StoreToQuery sets them).
  TSQLRef PrepareInsert();
  /// Deletes the field's rows, in the open write transaction.
  void DeleteRows();
  TDB* FDB;
  int64_t FidContact;
  int32_t FidField;
};

class TReminderList {
 public:
  explicit TReminderList(TQIROItem* ParentItem);
  ~TReminderList();
  TReminderList(const TReminderList&) = delete;
  TReminderList& operator=(const TReminderList&) = delete;

  TQIROItem* ParentItem() const { return FParentItem; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TReminder* Items(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TReminder* operator[](int Index) const { return Items(Index); }

  TReminder* AddNew();
  /// Frees every reminder; a non-empty list becomes modified and clears the time of the
  /// parent task's main reminder.
  void Clear();
  void Delete(int Index);
  void Remove(TReminder* Reminder);
  /// By id, from the last to the first; -1 when absent.
  int IndexOfReminder(int64_t ID) const;
  TReminder* FindReminder(int64_t ID) const;
  /// Moves every reminder by Delta days (through the setter).
  void ChangeTime(double Delta);
  void Assign(const TReminderList& Reminders, bool FullCopy);
  /// The parent's reminders ordered by time; IncludeViewed also gives those the user dismissed.
  void Load(bool IncludeViewed);
  /// Drops reminders without time; a modified list rewrites all rows of the parent.
  void Store(bool InTransaction);
  void StoreToStream(QIODevice& Stream) const;
  void LoadFromStream(QIODevice& Stream);

 private:
  TQIROItem* FParentItem;
  bool FModified = false;
  std::vector<std::unique_ptr<TReminder>> FItems;
};
