/*
 * Keeps reminders in three forms: one for an item, a yearly run of rows for a contact's date
 * field, and an item's list. A change goes through a setter to Changed, which marks the reminder
 * and its item and mirrors the values into a task's main reminder; reading rows or streams writes
 * the fields directly and bypasses that. The forms share one layout: seven columns at the end of a
 * row when reading, eight parameters when writing. Storing uses write transaction 1, opened here
 * unless the caller already has it open.
 */
#include "model/tasks/Reminders.h"

#include "database/Data.h"
#include "foundation/Random.h"
#include "model/core/StreamStrings.h"
#include "model/tasks/BaseTask.h"
#include "model/tasks/TaskDates.h"
#include "platform/text/CodePage.h"

using namespace TaskDates;

// --- TReminder -----------------------------------------------------------------------------

TReminder::TReminder(TQIROItem* ParentItem) : TReminder(ParentItem, GetRandInt64()) {}

TReminder::TReminder(TQIROItem* ParentItem, int64_t idReminder) : FidReminder(idReminder), FParentItem(ParentItem) {
  Reset();
}

TReminder::~TReminder() = default;

// Writes the fields directly, so nothing is marked as changed. The id stays: a reminder without a
// row keeps the one it was made with.
void TReminder::Reset() {
  FTime = TDateTime();
  FSoundType = 0;
  FSoundFile.clear();
  FMessageType = 1;
}

void TReminder::Changed() {
  FModified = true;
  if (!FParentItem) return;
  FParentItem->SetLastChanged(Now());
  FParentItem->SetModified(true);
  // The main reminder of a task mirrors the last reminder changed (for itself this is a no-op).
  if (auto* task = dynamic_cast<TBaseTask*>(FParentItem)) task->Reminder().Assign(*this, false);
}

// An equal value returns before Changed, so setting what is already there neither touches the
// item's LastChanged nor causes a later write.
#define QIRO_REMINDER_SETTER(Name, Type, Field) \
  void TReminder::Set##Name(Type Value) {       \
    if (Field == Value) return;                 \
    Field = Value;                              \
    Changed();                                  \
  }
QIRO_REMINDER_SETTER(Time, TDateTime, FTime)
QIRO_REMINDER_SETTER(SoundType, int8_t, FSoundType)
QIRO_REMINDER_SETTER(SoundFile, const QString&, FSoundFile)
QIRO_REMINDER_SETTER(MessageType, int8_t, FMessageType)
QIRO_REMINDER_SETTER(MessageText, const QString&, FMessageText)
QIRO_REMINDER_SETTER(RunProgram, const QString&, FRunProgram)
QIRO_REMINDER_SETTER(Email, const QString&, FEmail)
#undef QIRO_REMINDER_SETTER

void TReminder::Assign(const TReminder& Reminder, bool FullCopy) {
  if (&Reminder == this) return;
  // Copies first: a setter's change step may mirror this reminder into the source when the
  // source is the main reminder of the same task.
  const TDateTime time = Reminder.FTime;
  const int8_t soundType = Reminder.FSoundType, messageType = Reminder.FMessageType;
  const QString soundFile = Reminder.FSoundFile, messageText = Reminder.FMessageText,
                runProgram = Reminder.FRunProgram, email = Reminder.FEmail;
  const int64_t id = Reminder.FidReminder;
  const bool modified = Reminder.FModified;
  // Example for the copies: a list entry takes over the main reminder. This call mirrors the
  // entry, still with its old sound, into the main one, so reading the source's sound afterwards
  // would give the entry's old value.
  SetTime(time);
  SetSoundType(soundType);
  SetSoundFile(soundFile);
  SetMessageType(messageType);
  SetMessageText(messageText);
  SetRunProgram(runProgram);
  SetEmail(email);
  // Must follow the setters, because their Changed sets FModified and the source's flag has to
  // win. Without FullCopy the reminder keeps its own id, so mirroring does not make two reminders
  // share a row.
  if (FullCopy) {
    FidReminder = id;
    FModified = modified;
  }
}

// Two values share one column: program "calc" with e-mail "ann" gives "calc", a tab, "ann".
// Without an e-mail there is no tab, which UnpackRunProgram reads back as an empty e-mail.
QByteArray TReminder::PackRunProgram(const QString& Program, const QString& Email) {
  if (Email.isEmpty()) return StringToAnsi(Program);
  return StringToAnsi(Program + u'\t' + Email);
}

void TReminder::UnpackRunProgram(const QByteArray& Column, QString& Program, QString& Email) {
  const QString s = AnsiToString(Column);
  const qsizetype tab = s.indexOf(u'\t');
  if (tab < 0) {
    Program = s;
    Email.clear();
  } else {
    Program = s.left(tab);
    Email = s.mid(tab + 1);
  }
}

// The reminder is expected in the last seven columns, so the same code reads a pure reminder row
// (7 columns, first = 0) and an item row that ends with them (10 columns, first = 3). A null id
// means the row carries no reminder; the name check rejects rows that end in something else.
bool TReminder::InRow(TSQL& SQL) {
  const int first = SQL.FieldCount() - 7;
  return !SQL.Eof() && first >= 0 && !SQL.Field(first).IsNull() &&
         SQL.Field(first).Name().compare(QLatin1String("idReminder"), Qt::CaseInsensitive) == 0;
}

void TReminder::LoadFromQuery(TSQL& SQL) {
  const int first = SQL.FieldCount() - 7;
  if (!InRow(SQL)) {
    Reset();
  } else {
    FidReminder = SQL.Field(first).AsInt64();
    FTime = SQL.Field(first + 1).AsDateTime();
    FSoundType = static_cast<int8_t>(SQL.Field(first + 2).AsInteger());
    FSoundFile = AnsiToString(SQL.Field(first + 3).AsByteArray());
    FMessageType = static_cast<int8_t>(SQL.Field(first + 4).AsInteger());
    FMessageText = SQL.Field(first + 5).AsString();
    UnpackRunProgram(SQL.Field(first + 6).AsByteArray(), FRunProgram, FEmail);
  }
  FModified = false;
}

// The order fits both the update and the insert, which name the id last. Without a parent,
// parameter 0 is left alone and the caller must have set the owner's id before the call.
void TReminder::StoreToQuery(TSQL& SQL) {
  if (FParentItem) SQL.Params(0).SetInt64(FParentItem->idItem());
  SQL.Params(1).SetDateTime(FTime);
  SQL.Params(2).SetInteger(FSoundType);
  SQL.Params(3).SetBytes(StringToAnsi(FSoundFile));
  SQL.Params(4).SetInteger(FMessageType);
  SQL.Params(5).SetString(FMessageText);
  SQL.Params(6).SetBytes(PackRunProgram(FRunProgram, FEmail));
  SQL.Params(7).SetInt64(FidReminder);
  SQL.ExecQuery();
  FModified = false;
}

void TReminder::Store(bool InTransaction) {
  if (!FModified || !FParentItem) return;
  TDB& db = FParentItem->DB();
  if (!InTransaction) db.StartTransaction(1);
  // A reminder without a time is stored as no row. That branch deletes by item, not by reminder
  // id, so it takes all the item's rows with it.
  if (!FTime.IsZero()) {
    TSQLRef q = db.PrepareWriteSQL(
        1, QStringLiteral("update ReminderEditView set idTask=:P0,ShowTime=:P1,SoundType=:P2,SoundFile=:P3,"
                          "MessageType=:P4,MessageText=:P5,RunProgram=:P6 where idReminder=:P7"));
    StoreToQuery(*q);
    // No row had this id yet, so the same values are inserted. FModified is already false here,
    // but StoreToQuery does not look at it.
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(1, QStringLiteral("insert into ReminderEditView (idTask,ShowTime,SoundType,SoundFile,"
                                               "MessageType,MessageText,RunProgram,idReminder) "
                                               "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)"));
      StoreToQuery(*q);
    }
  } else {
    db.ExecWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0"), FParentItem->idItem(), true);
    FModified = false;
  }
  if (!InTransaction) db.CommitTransaction(1);
}

void TReminder::StoreToStream(QIODevice& Stream) const {
  WriteInt64(Stream, FidReminder);
  WriteDateTime(Stream, FTime);
  // An unset time ends the record after id and time. LoadFromStream tests the same condition, and
  // the two must stay in step or whatever follows in the stream is misread.
  if (FTime.IsZero()) return;
  WriteUInt8(Stream, static_cast<uint8_t>(FSoundType));
  StoreStrToStream(Stream, FSoundFile);
  WriteUInt8(Stream, static_cast<uint8_t>(FMessageType));
  StoreStrToStream(Stream, FMessageText);
  StoreStrToStream(Stream, FRunProgram);
  StoreStrToStream(Stream, FEmail);
}

void TReminder::LoadFromStream(QIODevice& Stream) {
  FidReminder = ReadInt64(Stream);
  FTime = ReadDateTime(Stream);
  if (!FTime.IsZero()) {
    FSoundType = static_cast<int8_t>(ReadUInt8(Stream));
    FSoundFile = LoadStrFromStream(Stream);
    FMessageType = static_cast<int8_t>(ReadUInt8(Stream));
    FMessageText = LoadStrFromStream(Stream);
    FRunProgram = LoadStrFromStream(Stream);
    FEmail = LoadStrFromStream(Stream);
  }
  // Marked so that a following Store writes the received values to the database.
  FModified = true;
}

// --- TContFieldReminder --------------------------------------------------------------------

TContFieldReminder::TContFieldReminder(TDB* DB, int64_t idContact, int32_t idField)
    : TReminder(nullptr), FDB(DB), FidContact(idContact), FidField(idField) {}

// Rows of a contact's field hold the contact's id in idTask. The columns must stay the seven that
// LoadFromQuery expects, in that order.
TSQLRef TContFieldReminder::ReadRows() const {
  TSQLRef q = FDB->PrepareReadSQL(
      QStringLiteral("select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram from "
                     "ReminderEditView where idTask=:P0 and idField=:P1 order by ShowTime"));
  q->Params(0).SetInt64(FidContact);
  q->Params(1).SetInt64(FidField);
  q->ExecQuery();
  return q;
}

// StoreToQuery fills exactly P0 to P7, which leaves no parameter for the field, so its id goes
// into the statement text.
TSQLRef TContFieldReminder::PrepareInsert() {
  return FDB->PrepareWriteSQL(
      1, QStringLiteral("insert into ReminderEditView (idTask,idField,ShowTime,SoundType,SoundFile,MessageType,"
                        "MessageText,RunProgram,idReminder) values(:P0,%1,:P1,:P2,:P3,:P4,:P5,:P6,:P7)")
             .arg(FidField));
}

// Takes the earliest row only. A text starting with "!" was generated by Store, so it is shown as
// no text of the user's own.
void TContFieldReminder::Load() {
  TSQLRef q = ReadRows();
  LoadFromQuery(*q);
  q->Close();
  if (FMessageText.startsWith(u'!')) FMessageText.clear();
}

void TContFieldReminder::DeleteRows() {
  // One statement text for every contact and field, so that it is prepared once.
  TSQLRef d = FDB->PrepareWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0 and idField=:P1"));
  d->Params(0).SetInt64(FidContact);
  d->Params(1).SetInt64(FidField);
  d->ExecQuery();
}

// Replaces the field's rows by twenty yearly ones, each shown Days before its anniversary. FTime
// holds the event's date on entry; without one the rows are only deleted.
void TContFieldReminder::Store(int Days, bool CheckModified, bool InTransaction) {
  if (CheckModified && !FModified) return;
  TDB& db = *FDB;
  if (!InTransaction) db.StartTransaction(1);
  DeleteRows();
  if (!FTime.IsZero()) {
    const TDateTime event = FTime;
    const double today = std::trunc(Now().Value);
    // Counts the years to the first anniversary not before today. Event 10 May 1990, today 1 June
    // 2024: b = 34 gives 10 May 2024, already past, so b ends at 35 and the rows cover 2025 to
    // 2044.
    int b = 0;
    while (IncMonth(event, b * 12).Value < today) ++b;
    TSQLRef q = PrepareInsert();
    // Decided before the loop, which overwrites FMessageText. A generated text holds the year
    // count in four places and the date: year 35 on 10 May 2025 gives "!  3520250510".
    const bool ownText = !FMessageText.isEmpty() && !FMessageText.startsWith(u'!');
    for (int i = 0; i < 20; ++i) {
      const TDateTime e = IncMonth(event, (b + i) * 12);
      FTime = e - Days;
      FidReminder = GetRandInt64();
      if (!ownText)
        FMessageText = u'!' + QString::number(b + i).rightJustified(4, u' ') +
                       ToQDate(DayOf(e)).toString(QStringLiteral("yyyyMMdd"));
      q->Params(0).SetInt64(FidContact);
      StoreToQuery(*q);
    }
    // The loop used FTime to pass each row's show time; the object itself goes on holding the
    // event.
    FTime = event;
  }
  FModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// Copies the source's rows with their times and texts unchanged, under new ids and this contact
// and field. This object serves as the buffer, so its own values are overwritten by the rows read.
void TContFieldReminder::StoreRowsOf(const TContFieldReminder& Source, bool InTransaction) {
  TDB& db = *FDB;
  if (!InTransaction) db.StartTransaction(1);
  DeleteRows();
  TSQLRef rows = Source.ReadRows();
  TSQLRef q = PrepareInsert();
  for (; !rows->Eof(); rows->Next()) {
    LoadFromQuery(*rows);
    FidReminder = GetRandInt64();
    q->Params(0).SetInt64(FidContact);
    StoreToQuery(*q);
  }
  rows->Close();
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TReminderList -------------------------------------------------------------------------

TReminderList::TReminderList(TQIROItem* ParentItem) : FParentItem(ParentItem) {}

TReminderList::~TReminderList() {
  // Freeing the list is no change of the parent's reminders.
  FParentItem = nullptr;
  FItems.clear();
}

// Does not mark the list: the new reminder's own flag gets it stored once a setter has run. One
// left without a time is dropped by Store.
TReminder* TReminderList::AddNew() {
  FItems.push_back(std::make_unique<TReminder>(FParentItem));
  return FItems.back().get();
}

// A list that held entries also takes the time from the task's main reminder, which would
// otherwise still show a removed one. An empty list changes nothing.
void TReminderList::Clear() {
  if (!FItems.empty()) {
    FModified = true;
    if (auto* task = dynamic_cast<TBaseTask*>(FParentItem)) task->Reminder().SetTime(TDateTime());
  }
  FItems.clear();
}

// Frees the reminder, so pointers to it end here. The list's flag is needed because a reminder
// that is gone can no longer remove its row.
void TReminderList::Delete(int Index) {
  FItems.erase(FItems.begin() + Index);
  FModified = true;
}

void TReminderList::Remove(TReminder* Reminder) {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Reminder) {
      Delete(static_cast<int>(i));
      return;
    }
}

int TReminderList::IndexOfReminder(int64_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<size_t>(i)]->idReminder() == ID) return i;
  return -1;
}

TReminder* TReminderList::FindReminder(int64_t ID) const {
  const int i = IndexOfReminder(ID);
  return i < 0 ? nullptr : Items(i);
}

// Delta is in days: 0.5 moves by twelve hours. Going through the setter marks each moved reminder
// and leaves the task's main reminder mirroring the last one moved.
void TReminderList::ChangeTime(double Delta) {
  for (auto& r : FItems) r->SetTime(r->Time() + Delta);
}

void TReminderList::Assign(const TReminderList& Reminders, bool FullCopy) {
  if (&Reminders == this) return;
  Clear();
  for (auto& r : Reminders.FItems) AddNew()->Assign(*r, FullCopy);
  if (FullCopy) FModified = Reminders.FModified;
}

// Both selects give the seven columns LoadFromQuery needs, whatever the view calls the show time.
void TReminderList::Load(bool IncludeViewed) {
  TDB& db = FParentItem->DB();
  TSQLRef q = db.PrepareReadSQL(
      IncludeViewed
          ? QStringLiteral("select idReminder,RemShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram "
                           "from ReminderFullView where idTask=:P0 order by RemShowTime")
          : QStringLiteral("select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram "
                           "from ReminderActiveView where idTask=:P0 order by ShowTime"));
  q->Params(0).SetInt64(FParentItem->idItem());
  q->ExecQuery();
  Clear();
  while (!q->Eof()) {
    AddNew()->LoadFromQuery(*q);
    q->Next();
  }
  q->Close();
  // Clear may have set the flag, yet the list now equals the stored rows.
  FModified = false;
}

void TReminderList::Store(bool InTransaction) {
  if (FItems.empty() && !FModified) return;
  TDB& db = FParentItem->DB();
  if (!InTransaction) db.StartTransaction(1);
  // Runs backwards because Delete shifts the later entries. It must come before the writing:
  // Delete sets FModified, so the old rows go too, and no entry without a time reaches
  // TReminder::Store, where it would delete its siblings' rows.
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->Time().IsZero()) Delete(i);
  if (FModified) {
    db.ExecWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0"), FParentItem->idItem(), true);
    // Their rows were just deleted, and an unmarked reminder would skip its Store and be lost.
    // Each update then finds no row and turns into an insert.
    for (auto& r : FItems) r->SetModified(true);
  }
  for (auto& r : FItems) r->Store(true);
  if (!InTransaction) db.CommitTransaction(1);
  FModified = false;
}

void TReminderList::StoreToStream(QIODevice& Stream) const {
  WriteInt32(Stream, Count());
  for (auto& r : FItems) r->StoreToStream(Stream);
}

// Each entry arrives marked as modified, so Store writes it even when the list's own flag is not
// set.
void TReminderList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) AddNew()->LoadFromStream(Stream);
}
