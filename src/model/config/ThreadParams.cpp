/*
 * Loads, saves and deletes the synchronisation jobs of the table ThreadView, each with an address,
 * a login, item types, a schedule and free name=value parameters. LoadFromQuery and Bind are
 * mirror images and must change together with LoadFields and the two statements in Store. Edits to
 * the parameter lines call Touch, while loading bypasses it and clears FModified. Deleting a job
 * also deletes the calendar, category, to-do list and sync records tied to it, in one transaction.
 */
#include "model/config/ThreadParams.h"

#include "database/Data.h"
#include "foundation/Params.h"
#include "foundation/Random.h"
#include "platform/text/CodePage.h"

namespace {
/// A parameter value that names a record: a decimal id and nothing else, as the application
/// that made the job writes it. Anything else names nothing (and never reaches SQL text).
bool ParamID(const QString& Value, qlonglong& ID) {
  bool ok = false;
  // The conversion fails for empty text, for trailing characters and for overflow: " 42 " gives
  // 42, "42a" gives nothing. A parameter that is absent reads as empty and so fails as well.
  ID = Value.trimmed().toLongLong(&ok);
  return ok;
}
}  // namespace

// --- TThreadParam --------------------------------------------------------------------------

TThreadParam::TThreadParam(TThreadParamList* List)
    : FList(List), FidThreadParam(CreateID(100)), FLastChanged(Now()) {
  // Captures this, so the job must stay at its address; the list holds it by pointer for that
  // reason.
  FParams.OnChange = [this] { Touch(); };
}

TItemTypes TThreadParam::ItemTypes() const {
  // Works on a copy: types that are disabled now are hidden from the caller but stay in
  // FItemTypes, which Bind writes, so a save does not lose them.
  TItemTypes result = FItemTypes;
  for (int t = 0; t < ItemTypeCount; ++t)
    if (!IsItemEnabled(t)) result.Exclude(static_cast<TItemType>(t));
  return result;
}

void TThreadParam::LoadFromQuery(TSQL& SQL) {
  FidThreadParam = SQL.Field(0).AsInteger();
  FLastChanged = SQL.Field(1).AsDateTime();
  FSyncType = static_cast<TSyncType>(SQL.Field(2).AsInteger());
  FName = SQL.Field(3).AsString();
  FURL = SQL.Field(4).AsString();
  FItemTypes = TItemTypes();
  // Bit t stands for the item type of ordinal t: a stored 3 has bits 0 and 1 set and includes the
  // first two types. Bits from ItemTypeCount upward are ignored.
  const uint32_t bits = static_cast<uint32_t>(SQL.Field(5).AsInteger());
  for (int t = 0; t < ItemTypeCount; ++t)
    if ((bits >> t) & 1u) FItemTypes.Include(static_cast<TItemType>(t));
  const QString login = SQL.Field(6).AsString();
  // Splits at the first bar, so "user|a|b" gives the login "user" and the password "a|b". A
  // password may contain bars, a login may not. Without a bar neither field is set.
  if (const qsizetype bar = login.indexOf(u'|'); bar >= 0) {
    FLogin = login.left(bar);
    FPassword = login.mid(bar + 1);
  }
  // The parameters are stored as ANSI bytes, and Bind converts them back the same way. LoadText
  // keeps OnChange silent.
  FParams.LoadText(AnsiToString(SQL.Field(7).AsBlob()));
  FRun = static_cast<TThreadRuns>(SQL.Field(8).AsInteger());
  FRunEvery = SQL.Field(9).AsInteger();
  FDirection = static_cast<TSyncDirection>(SQL.Field(10).AsInteger());
  FDeleteItems = SQL.Field(11).AsInteger() == 1;
  FModified = false;
}

// Parameter n holds what LoadFromQuery reads from column n+1, except that the id moves from column
// 0 to the last place, 11.
void TThreadParam::Bind(TSQL& SQL) const {
  SQL.Params(0).SetDateTime(FLastChanged);
  SQL.Params(1).SetInteger(FSyncType);
  SQL.Params(2).SetString(FName);
  SQL.Params(3).SetString(FURL);
  SQL.Params(4).SetInteger(static_cast<int32_t>(FItemTypes.Bits()));
  SQL.Params(5).SetString(FLogin + u'|' + FPassword);
  SQL.Params(6).SetBytes(StringToAnsi(FParams.JoinedText()));
  SQL.Params(7).SetInteger(FRun);
  SQL.Params(8).SetInteger(FRunEvery);
  SQL.Params(9).SetInteger(FDirection);
  SQL.Params(10).SetInteger(FDeleteItems ? 1 : 0);
  SQL.Params(11).SetInteger(FidThreadParam);
}

void TThreadParam::Store(bool InTransaction) {
  if (!FModified) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  // The eleventh parameter is named like the others (:P10): parameters are bound by position.
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update ThreadView set LastChanged=:P0,SyncType=:P1,Name=:P2,URL=:P3,"
                                                   "ItemTypes=:P4,Login=:P5,Params=:P6,Run=:P7,RunEvery=:P8,"
                                                   "Direction=:P9,DeleteItems=:P10 where idThread=:P11"));
  Bind(*q);
  q->ExecQuery();
  // The job has no row yet, so the same values are bound again for the insert.
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into ThreadView (LastChanged,SyncType,Name,URL,ItemTypes,Login,"
                                             "Params,Run,RunEvery,Direction,DeleteItems,idThread) "
                                             "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11)"));
    Bind(*q);
    q->ExecQuery();
  }
  FModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TThreadParamList ----------------------------------------------------------------------

TThreadParam* TThreadParamList::AddNew() {
  TThreadParam* p = Append();
  // The id drawn by the constructor is passed through FreeID before use; LoadFromQuery simply
  // overwrites it.
  p->FidThreadParam = FreeID(p->FidThreadParam);
  return p;
}

TThreadParam* TThreadParamList::Append() {
  FItems.push_back(std::make_unique<TThreadParam>(this));
  return FItems.back().get();
}

int TThreadParamList::IndexOfParam(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidThreadParam == ID) return i;
  return -1;
}

TThreadParam* TThreadParamList::FindParam(int32_t ID) const {
  const int i = IndexOfParam(ID);
  return i < 0 ? nullptr : Get(i);
}

void TThreadParamList::LoadRows(TSQL& SQL) {
  while (!SQL.Eof()) {
    Append()->LoadFromQuery(SQL);
    SQL.Next();
  }
  SQL.Close();
}

// Rows whose SyncType is 0 or null are left out here, whereas Load fetches a job by id whatever
// its type.
void TThreadParamList::LoadAll() {
  Clear();
  TSQLRef q = FDB->ExecReadSQL(
      QStringLiteral("select %1 from ThreadView where SyncType>0").arg(QLatin1String(LoadFields)));
  LoadRows(*q);
}

void TThreadParamList::Load(int32_t ID) {
  // The list is emptied first, so an unknown id leaves it empty and FindParam then returns null.
  Clear();
  TSQLRef q =
      FDB->PrepareReadSQL(QStringLiteral("select %1 from ThreadView where idThread=:P0").arg(QLatin1String(LoadFields)));
  q->Params(0).SetInt64(ID);
  q->ExecQuery();
  LoadRows(*q);
}

void TThreadParamList::Store(bool InTransaction) {
  if (FItems.empty()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  // The jobs run inside the transaction opened here or by the caller; unmodified ones return
  // without any SQL.
  for (auto& p : FItems) p->Store(true);
  if (!InTransaction) FDB->CommitTransaction(1);
}

void TThreadParamList::DeleteParam(int32_t ID) {
  const int i = IndexOfParam(ID);
  if (i < 0) return;
  // The parameters are read from the job in memory, so it has to stay in the list until all the
  // statements have run.
  const TThreadParam& job = *FItems[i];
  FDB->StartTransaction(1);
  try {
    // Passes true because the transaction is already open, so all the deletions stand or fall
    // together.
    auto exec = [this](const QString& SQL) { FDB->ExecWriteSQL(1, SQL, true); };
    FDB->ExecWriteSQL(1, QStringLiteral("delete from ThreadView where idThread=:P0"), ID, true);
    qlonglong id = 0;
    if (ParamID(job.Params().Values(QStringLiteral("idCalendar")), id))
      exec(QStringLiteral("delete from CalendarEditView where idCalendar=%1").arg(id));
    // With "CategoryID=120" the tasks and to-dos of category 120 go first and the category itself
    // last, so no step leaves items pointing at a deleted category. A missing or non-numeric value
    // skips the block.
    if (ParamID(job.Params().Values(QStringLiteral("CategoryID")), id)) {
      exec(QStringLiteral("delete from TaskEditView where Category=%1").arg(id));
      exec(QStringLiteral("delete from ToDoEditView where Category=%1").arg(id));
      exec(QStringLiteral("delete from Categories where idCategory=%1").arg(id));
    }
    if (ParamID(job.Params().Values(QStringLiteral("TreeID")), id))
      exec(QStringLiteral("delete from ToDoListEditView where idToDoList=%1").arg(id));
    // Runs whatever the parameters hold: these records are found by the job's own id, kept in
    // idDevice.
    exec(QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2").arg(int(stiCalFeed)).arg(ID));
  } catch (...) {
    // Undoes every deletion and passes the exception on; the job is still in the list.
    FDB->RollbackTransaction(1);
    throw;
  }
  FDB->CommitTransaction(1);
  // Comes after the commit, so the list drops the job once its rows are really gone. Pointers to
  // the job are invalid from here on.
  FItems.erase(FItems.begin() + i);
}
