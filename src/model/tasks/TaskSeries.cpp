#include "model/tasks/TaskSeries.h"

#include <cmath>

#include "database/Data.h"
#include "model/core/NamedParams.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/Tasks.h"

using namespace TaskDates;

namespace {
const QString DeleteGeneratedSQL =
    QStringLiteral("delete from TaskEditView where idParent=:P0 and idTask<>idParent and Repeating<>2");

/// The master has a row or a rule row, as the open write transaction sees them.
bool SeriesStored(TDB& DB, int64_t idMaster) {
  TSQLRef q = DB.PrepareWriteSQL(
      1, QStringLiteral("select 1 from RDB$DATABASE where exists(select idTask from TaskEditView where idTask=:P0) "
                        "or exists(select idTask from RepeatInfo where idTask=:P1)"));
  q->Params(0).SetInt64(idMaster);
  q->Params(1).SetInt64(idMaster);
  q->ExecQuery();
  const bool found = !q->Eof();
  q->Close();
  return found;
}
}  // namespace

// --- making occurrences --------------------------------------------------------------------

void TTask::SetSeriesParent(int64_t Value) {
  // The core setter refuses an item as its own parent; a master is exactly that.
  if (FidParent == Value || NetworkReadOnly()) return;
  DoBeforeChange();
  FidParent = Value;
  Touch();
}

void TTask::MakeOccurrence(TTask& Master, int32_t Day, bool& MasterTouched) {
  FidParent = Master.idItem();
  FNewOccurrence = true;
  // Set for this call only, also when it fails.
  struct TMaking {
    TMaking(const TTask* Task, bool* Touched) {
      FOccurrenceMade = Task;
      FMasterTouched = Touched;
    }
    ~TMaking() {
      FOccurrenceMade = nullptr;
      FMasterTouched = nullptr;
    }
  } making(this, &MasterTouched);
  // A task without a row has no participants or reminders stored: the lists start empty.
  Extras().Participants = std::make_unique<TParticipantList>(this);
  Assign(Master, false);
  const double timeOfDay = FStartTime.Value - std::trunc(FStartTime.Value);
  const double duration = Master.EndTime() - Master.StartTime();
  SetStartTime(TDateTime(Day + timeOfDay));
  SetEndTime(FStartTime + duration);
  SetRepeating(1);
  if (!RemindersIfAny()) {
    // The single reminder, as the reminder list of a new task shows it.
    TExtras& x = Extras();
    x.Reminders = std::make_unique<TReminderList>(this);
    if (!ReminderTime().IsZero()) x.Reminders->AddNew()->Assign(*x.Reminder, true);
  }
  Reminders().ChangeTime(FStartTime - Master.StartTime());
}

// --- TTaskRepeatInfo -----------------------------------------------------------------------

TTaskRepeatInfo::TTaskRepeatInfo(TTask* Master) : TRepeatInfo(Master) {}

TTask* TTaskRepeatInfo::Master() const { return static_cast<TTask*>(FParent); }

void TTaskRepeatInfo::Store(bool InTransaction) {
  TTask& master = *Master();
  TDB& db = master.DB();
  if (!InTransaction) db.StartTransaction(1);
  master.SetRepeating(1);
  SetStartDate(master.StartTime());
  // Generated rows exist only for a master that has a row or a rule row: a series stored for
  // the first time has nothing to delete, and the delete would read the whole task table.
  const bool stored = SeriesStored(db, master.idItem());
  if (stored) db.ExecWriteSQL(1, DeleteGeneratedSQL, master.idItem(), true);
  master.SetSeriesParent(master.idItem());
  StoreInfo();
  {
    TTaskList children(&db, false);
    bool masterTouched = false;
    for (int i = 1; i < DateCount(); ++i)
      children.AddNew()->MakeOccurrence(master, DayOf(GetDate(i)), masterTouched);
    // The master's stored row takes the database's time once for all its new occurrences.
    if (masterTouched && stored) SetItemLastChanged(db, true, master.idItem());
    children.Store(true, false);
  }
  if (!InTransaction) db.CommitTransaction(1);
}

void TTaskRepeatInfo::Delete(bool InTransaction) {
  TTask& master = *Master();
  TDB& db = master.DB();
  const int64_t series = master.idParent() != 0 ? master.idParent() : master.idItem();
  if (!InTransaction) db.StartTransaction(1);
  db.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), series, true);
  db.ExecWriteSQL(1, DeleteGeneratedSQL, series, true);
  if (!InTransaction) db.CommitTransaction(1);
  FStartDate = TDateTime();
}

// --- deleting ------------------------------------------------------------------------------

void DeleteTask(TTask* Task, bool WholeSeries, bool ToTrash, bool InTransaction) {
  DeleteTask(Task, WholeSeries ? dtmSeries : dtmThis, ToTrash, InTransaction);
}

void DeleteTask(TTask* Task, int Mode, bool ToTrash, bool InTransaction) {
  if (!Task) return;
  TQIROItemList* list = Task->List();
  TQIROItem* master = Task->Parent();
  const int64_t id = Task->idItem();
  const int64_t parent = Task->idParent();
  if (Mode == dtmSeries && master) {
    master->DoCancel();
    master->DoDelete();
  } else if (Mode == dtmThisAndLater && master) {
    const TDateTime start = Task->StartTime();
    for (int i = list->Count() - 1; i >= 0; --i) {
      auto* t = static_cast<TTask*>(list->Get(i));
      if (t->idParent() != parent || t->StartTime() < start) continue;
      if (t->StartTime() == start) t->DoCancel();
      t->DoDelete();
    }
  } else {
    Task->DoCancel();
    Task->DoDelete();
  }
  TDB& db = Task->DB();
  if (!InTransaction) db.StartTransaction(1);
  if (Mode == dtmThis && parent == id) {
    // The earliest live child becomes the master; the read transaction must see the rows
    // written so far, so what the transaction holds is committed here.
    db.CommitTransaction(1);
    db.StartTransaction(1);
    const int64_t heir = db.ReadFieldAsInt64(
        QStringLiteral("select first 1 idTask from TaskEditView where idParent=:P0 and Status=0 and idTask<>idParent "
                       "order by StartTime"),
        id);
    if (heir != -1) {
      TSQLRef q = db.PrepareWriteSQL(
          1, QStringLiteral("update TaskEditView set idParent=:P0,LastChanged=current_timestamp where idParent=:P1"));
      q->Params(0).SetInt64(heir);
      q->Params(1).SetInt64(id);
      q->ExecQuery();
      db.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), heir, true);
      q = db.PrepareWriteSQL(1, QStringLiteral("update RepeatInfo set idTask=:P0 where idTask=:P1"));
      q->Params(0).SetInt64(heir);
      q->Params(1).SetInt64(id);
      q->ExecQuery();
    }
  }
  const QString trash = QStringLiteral("update TaskEditView set Status=1,Deleted=current_timestamp where ");
  const QString erase = QStringLiteral("delete from TaskEditView where ");
  const QString& head = ToTrash ? trash : erase;
  if (parent != 0 && Mode == dtmSeries) {
    db.ExecWriteSQL(1, head + QStringLiteral("idParent=:P0"), parent, true);
  } else if (parent != 0 && Mode == dtmThisAndLater) {
    TSQLRef q = db.PrepareWriteSQL(1, head + QStringLiteral("idParent=:P0 and StartTime>=:P1"));
    q->Params(0).SetInt64(parent);
    q->Params(1).SetDateTime(Task->StartTime());
    q->ExecQuery();
  } else {
    db.ExecWriteSQL(1, head + QStringLiteral("idTask=:P0"), id, true);
  }
  const TTaskList* tasks = Task->TaskList();
  if (parent != 0 && parent != id && Mode != dtmSeries && (!tasks || tasks->DeletionTouchesMaster()))
    SetItemLastChanged(db, true, parent);
  if (!InTransaction) db.CommitTransaction(1);
}
