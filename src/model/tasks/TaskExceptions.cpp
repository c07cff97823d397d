// Exceptions of a task series: the occurrences the user changed or removed, found again in the
// stored series and kept when the series is written anew.
#include <algorithm>
#include <unordered_set>

#include "database/Data.h"
#include "foundation/QIROUtils.h"
#include "model/core/NamedParams.h"
#include "model/core/QIROItemList.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/Tasks.h"

using namespace TaskDates;

namespace {
QString DateKey(TDateTime Date) { return FormatDateTime(QStringLiteral("yyyyMMdd"), Date); }

QString JoinIDs(const std::vector<int64_t>& IDs, size_t From, size_t To) {
  QString s;
  for (size_t i = From; i < To; ++i) {
    if (i > From) s += QLatin1Char(',');
    s += QString::number(IDs[i]);
  }
  return s;
}
}  // namespace

int TTaskExceptionList::IndexOf(const QString& Key) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Key == Key) return static_cast<int>(i);
  return -1;
}

int TTaskExceptionList::Add(const QString& Key, TTask* Task) {
  FItems.push_back({Key, Task});
  return Count() - 1;
}

TTaskRepeatInfo::~TTaskRepeatInfo() = default;

void TTaskRepeatInfo::CreateExceptions() {
  if (FExceptions) return;
  FExceptions = std::make_unique<TTaskExceptionList>();
  FTasks = std::make_unique<TTaskList>(&Master()->DB(), false);
}

TTaskExceptionList& TTaskRepeatInfo::Exceptions() {
  CreateExceptions();
  return *FExceptions;
}

TTaskList& TTaskRepeatInfo::ExceptionTasks() {
  CreateExceptions();
  return *FTasks;
}

int TTaskRepeatInfo::AddChangingException(TDateTime Date) {
  CreateExceptions();
  TTask& master = *Master();
  bool masterTouched = false;
  TTask* task = FTasks->AddNew();
  task->MakeOccurrence(master, DayOf(Date), masterTouched);
  if (masterTouched && !FTasks->FindItem(master.idItem()))
    SetItemLastChanged(master.DB(), master.DB().InTransaction(1), master.idItem());
  // A second entry of the same date would never be written: the lookup finds the first.
  const QString key = DateKey(Date);
  const int i = FExceptions->IndexOf(key);
  if (i >= 0) {
    FExceptions->SetTask(i, task);
    return i;
  }
  return FExceptions->Add(key, task);
}

void TTaskRepeatInfo::LoadToExceptions() {
  CreateExceptions();
  FExceptions->Clear();
  FTasks->Clear();
  TTask& master = *Master();
  // A master not yet in a series has no children; its own id selects what the series would be.
  const int64_t series = master.idParent() != 0 ? master.idParent() : master.idItem();
  FTasks->LoadSerie(series);
  if (StartDate().IsZero()) Load();

  // Every loaded task under the date it stands on; a changed occurrence under an empty key,
  // since it may have moved away from the date it stands for. The master is the first date
  // whatever a change made of its Repeating. The load order (by start) is kept among equals.
  struct TEntry {
    QString Key;
    TTask* Task;
  };
  std::vector<TEntry> rows;
  for (int i = 0; i < FTasks->Count(); ++i) {
    TTask* t = FTasks->Get(i);
    const bool changed = t->Repeating() == 2 && t->idItem() != t->idParent();
    rows.push_back({changed ? QString() : DateKey(t->StartTime()), t});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });

  std::vector<QString> missing;
  for (const TDateTime& date : Dates()) {
    const QString key = DateKey(date);
    auto it = std::lower_bound(rows.begin(), rows.end(), key,
                               [](const TEntry& e, const QString& k) { return e.Key < k; });
    if (it != rows.end() && it->Key == key)
      rows.erase(it);
    else
      missing.push_back(key);
  }

  // A changed occurrence stands for its own date when that date lacks its row; the others
  // take the missing dates in order.
  std::vector<TTask*> changed;
  for (const TEntry& e : rows)
    if (e.Key.isEmpty()) changed.push_back(e.Task);
  for (auto it = changed.begin(); it != changed.end();) {
    auto own = std::find(missing.begin(), missing.end(), DateKey((*it)->StartTime()));
    if (own == missing.end()) {
      ++it;
      continue;
    }
    FExceptions->Add(*own, *it);
    missing.erase(own);
    it = changed.erase(it);
  }
  for (TTask* t : changed) {
    if (missing.empty()) break;
    FExceptions->Add(missing.front(), t);
    missing.erase(missing.begin());
  }
  for (const QString& key : missing) FExceptions->Add(key, nullptr);
}

void TTaskRepeatInfo::StoreFromExceptions(bool InTransaction) {
  CreateExceptions();
  TTask& master = *Master();
  TDB& db = master.DB();
  if (!InTransaction) db.StartTransaction(1);
  master.SetRepeating(1);

  // Every child row of the series goes, except the rows of exception tasks written again
  // below: deleting those would take their attachments, reminders, per-user data, links and
  // history along, which a new insert cannot bring back. An exception task whose row has
  // gone meanwhile is inserted again. An exception whose date is no longer one of the rule's
  // (the rule changed since the exceptions were read) is not written, so its row goes.
  std::unordered_set<QString> dates;
  for (int i = 1; i < DateCount(); ++i) dates.insert(DateKey(GetDate(i)));
  std::unordered_set<int64_t> kept;
  for (int i = 0; i < FExceptions->Count(); ++i)
    if (TTask* t = FExceptions->Task(i))
      if (t->FIsStored && dates.count(FExceptions->Key(i))) kept.insert(t->idItem());
  std::vector<int64_t> doomed;
  std::unordered_set<int64_t> present;
  {
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("select idTask from TaskEditView where idParent=:P0 and idTask<>idParent"));
    q->Params(0).SetInt64(master.idItem());
    q->ExecQuery();
    while (!q->Eof()) {
      const int64_t id = q->Field(0).AsInt64();
      if (kept.count(id))
        present.insert(id);
      else
        doomed.push_back(id);
      q->Next();
    }
    q->Close();
  }
  for (size_t from = 0; from < doomed.size(); from += LoadBatchSize) {
    const size_t to = std::min(doomed.size(), from + LoadBatchSize);
    db.ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idTask in (%1)").arg(JoinIDs(doomed, from, to)),
                    true);
  }
  for (int i = 0; i < FExceptions->Count(); ++i) {
    TTask* t = FExceptions->Task(i);
    if (!t || !kept.count(t->idItem()) || present.count(t->idItem())) continue;
    // Written whole and without a lookup: a snapshot of the read side may still show the row.
    t->FNewOccurrence = true;
    t->SetModified(true);
    t->SetUserDataModified(true);
  }

  master.SetSeriesParent(master.idItem());
  StoreInfo();
  bool masterTouched = false;
  for (int i = 1; i < DateCount(); ++i) {
    const TDateTime date = GetDate(i);
    const int e = FExceptions->IndexOf(DateKey(date));
    if (e < 0) {
      TTask* t = FTasks->AddNew();
      t->MakeOccurrence(master, DayOf(date), masterTouched);
      t->Store(true);
    } else if (TTask* t = FExceptions->Task(e)) {
      t->Store(true);
    }
  }
  if (masterTouched) SetItemLastChanged(db, true, master.idItem());
  if (!InTransaction) db.CommitTransaction(1);
}
