/*
 * Keeps calendars in memory and maps them to two rows: a shared one with name, color, rights and
 * read-only state, and one with the user's position, selection and reminder settings. Setters of
 * shared values go through SetShared, which announces the change and touches the item, while those
 * of user values only raise FUserDataModified. Store writes the row whose flag is set. The bind
 * methods, the statements given to SetKindSQL and the column numbers in LoadFromQuery depend on
 * fixed orders and have to change together.
 */
#include "model/config/Calendars.h"

#include "database/Data.h"
#include "foundation/LangStr.h"

// --- TCalendar -----------------------------------------------------------------------------

TCalendar::TCalendar(TQIROItemList* List) : TQIROItem(List, itCalendar) {
  // In a list of another class the cast gives null and the calendar keeps account 1.
  if (auto* calendars = dynamic_cast<TCalendarList*>(List)) FidAccount = calendars->DefaultidAccount;
}

QString TCalendar::Name() const {
  if (!FSubject.isEmpty()) return FSubject;
  switch (FCalendarType) {
    case ctBirthdays:
      return GetLangStr(3915);
    case ctToDos:
    case ctSubscription:
      return GetLangStr(122);
    default:
      return FSubject;
  }
}

// Adds the calendar's own flag to the item's test, so that SetName, SetColor and Assign respect it
// too.
bool TCalendar::GetNetworkReadOnly() const { return FReadOnly || TQIROItem::GetNetworkReadOnly(); }

void TCalendar::SetidAccount(int32_t Value) {
  if (Value != FidAccount) SetShared(FidAccount, Value);
}

void TCalendar::SetName(const QString& Value) {
  // Ignored without notice while read-only. The comparison is with the stored subject, not the
  // shown name, so giving an unnamed special calendar its own language text does store that text.
  if (!NetworkReadOnly() && Value != FSubject) SetShared(FSubject, Value);
}

void TCalendar::SetColor(TColor Value) {
  if (!NetworkReadOnly() && Value != FColor) SetShared(FColor, Value);
}

// No read-only test here, otherwise a flag once set could not be cleared again.
void TCalendar::SetReadOnly(bool Value) {
  if (Value != FReadOnly) SetShared(FReadOnly, Value);
}

void TCalendar::SetCalendarType(TCalendarType Value) {
  // Birthdays and to-dos calendars are made only by the functions that keep them.
  if (Value == FCalendarType || (Value != ctTasks && Value != ctSubscription)) return;
  SetShared(FCalendarType, Value);
}

// The selection is the user's own, so neither the before-change event nor LastChanged is involved;
// the two reminder setters work alike.
void TCalendar::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  FUserDataModified = true;
}

void TCalendar::SetReminderMinutesBefore(int32_t Value) {
  if (Value == FReminderMinutesBefore) return;
  FReminderMinutesBefore = Value;
  FUserDataModified = true;
}

void TCalendar::SetDisableReminders(bool Value) {
  if (Value == FDisableReminders) return;
  FDisableReminders = Value;
  FUserDataModified = true;
}

// One column holds the flag or the type, not both. In account 1 a subscription gives 3 and any
// read-only calendar -1; in account 5 a read-only calendar gives 1. LoadFromQuery reverses this.
int32_t TCalendar::ReadOnlyColumn() const {
  if (FidAccount == 1) return FReadOnly ? -1 : static_cast<int32_t>(FCalendarType);
  return FReadOnly ? 1 : 0;
}

void TCalendar::Assign(TQIROItem& Item, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  if (auto* src = dynamic_cast<TCalendar*>(&Item)) {
    FSubject = src->Name();
    // Has to precede SetReadOnly, because SetColor does nothing once the flag is set.
    SetColor(src->FColor);
    // The item's test: the source's flag, or the source being read-only for this user.
    SetReadOnly(src->TQIROItem::ReadOnly());
    SetSelected(src->FSelected);
    SetReminderMinutesBefore(src->FReminderMinutesBefore);
    SetDisableReminders(src->FDisableReminders);
    // Bypasses SetCalendarType, which would refuse the birthdays and to-dos types.
    FCalendarType = src->FCalendarType;
  }
  TQIROItem::Assign(Item, FullCopy);
}

void TCalendar::LoadFromQuery(TSQL& SQL) {
  // Both start from their defaults because a column value of 0 sets neither below, and the object
  // may hold values from before.
  FReadOnly = false;
  FCalendarType = ctTasks;
  SetidItem(SQL.Field(0).AsInt64());
  FidAccount = SQL.Field(1).AsInteger();
  FLastChanged = SQL.Field(2).AsDateTime();
  FSubject = SQL.Field(3).AsString();
  FColor = SQL.Field(4).AsInteger();
  // Needs FidAccount, read above. For account 1 a 2 means ctToDos and -1 read-only; for account 5
  // a 1 means read-only and the type stays ctTasks.
  if (const int32_t v = SQL.Field(5).AsInteger(); v != 0) {
    if (FidAccount != 1 || v < 0)
      FReadOnly = true;
    else
      FCalendarType = static_cast<TCalendarType>(v);
  }
  FIndex = SQL.Field(6).AsInteger();
  // Without a stored selection the calendar counts as selected.
  FSelected = SQL.Field(7).IsNull() || SQL.Field(7).AsInteger() == 1;
  FidEditor = SQL.Field(8).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(9).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(10).AsInt64());
  FReminderMinutesBefore = SQL.Field(11).IsNull() ? -1 : SQL.Field(11).AsInteger();
  FDisableReminders = SQL.Field(12).AsInteger() == 1;
  // Loading leaves no change behind (the constructor's position included).
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
}

// The flag for a new row is unused: insert and update take the same parameters in the same order,
// the id last.
void TCalendar::BindMainRow(TSQL& SQL, bool) {
  SQL.Params(0).SetInteger(FidAccount);
  SQL.Params(1).SetDateTime(FLastChanged);
  SQL.Params(2).SetString(FSubject);
  SQL.Params(3).SetInteger(FColor);
  SQL.Params(4).SetInteger(ReadOnlyColumn());
  SQL.Params(5).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(6).SetInt64(static_cast<int64_t>(FWriteAccess));
  SQL.Params(7).SetInteger(idCalendar());
}

void TCalendar::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInteger(FIndex);
  SQL.Params(1).SetInteger(FSelected ? 1 : 0);
  // No default reminder is stored as null, which LoadFromQuery turns back into -1.
  if (FReminderMinutesBefore == -1)
    SQL.Params(2).SetNull();
  else
    SQL.Params(2).SetInteger(FReminderMinutesBefore);
  SQL.Params(3).SetInteger(FDisableReminders ? 1 : 0);
  SQL.Params(4).SetInteger(idCalendar());
}

void TCalendar::Store(bool InTransaction) {
  if (!FModified && !FUserDataModified) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  const TItemKindSQL& sql = FList->KindSQL();
  // Runs the update and falls back to the insert when it matched no row; bind fills the parameters
  // of whichever statement is used.
  auto upsert = [&](const QString& update, const QString& insert, auto bind) {
    TSQLRef q = db.PrepareWriteSQL(1, update);
    bind(*q);
    q->ExecQuery();
    if (q->RowsAffected() == 0) {
      q = db.PrepareWriteSQL(1, insert);
      bind(*q);
      q->ExecQuery();
    }
  };
  if (FModified) {
    upsert(sql.StoreUpdSQL, sql.StoreNewSQL, [this](TSQL& q) { BindMainRow(q, false); });
    FModified = false;
    FIsStored = true;
  }
  if (FUserDataModified) {
    upsert(sql.UserDataUpdSQL, sql.UserDataNewSQL, [this](TSQL& q) { BindUserData(q); });
    FUserDataModified = false;
  }
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TCalendarList -------------------------------------------------------------------------

TCalendarList::TCalendarList(TDB* DB) : TItemListOf<TCalendar>(DB, itCalendar) {
  // The parameter numbers must agree with BindMainRow for the first two statements and with
  // BindUserData for the last two.
  SetKindSQL({QString(), QStringLiteral("CalendarIndex"),
              QStringLiteral("insert into CalendarEditView (idAccount,LastChanged,Name,Color,ReadOnly,ReadAccess,"
                             "WriteAccess,idCalendar) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)"),
              QStringLiteral("update CalendarEditView set idAccount=:P0,LastChanged=:P1,Name=:P2,Color=:P3,"
                             "ReadOnly=:P4,ReadAccess=:P5,WriteAccess=:P6 where idCalendar=:P7"),
              QStringLiteral("update CalendarUserDataView set CalendarIndex=:P0,Selected=:P1,Reminder=:P2,"
                             "DisableReminders=:P3 where idCalendar=:P4"),
              QStringLiteral("insert into CalendarUserDataView (CalendarIndex,Selected,Reminder,DisableReminders,"
                             "idCalendar) values(:P0,:P1,:P2,:P3,:P4)")});
  NewName = GetLangStr(121) + u' ';
}

// Numbers continue after the highest and gaps stay open: with NewName followed by 2, 5 and "abc",
// the third does not parse, n ends at 5 and the new name gets 6.
TCalendar* TCalendarList::AddNew() {
  int32_t n = 0;
  for (int i = 0; i < Count(); ++i) {
    const QString name = Get(i)->Name();
    if (!name.startsWith(NewName)) continue;
    bool ok = false;
    const int32_t k = name.mid(NewName.size()).toInt(&ok);
    if (ok && k > n) n = k;
  }
  const bool empty = Count() == 0;
  // Read before the new calendar is added, while the last entry is still the one to follow.
  const int32_t lastIndex = empty ? 0 : Get(Count() - 1)->Index();
  TCalendar* c = TItemListOf<TCalendar>::AddNew();
  c->FSubject = NewName + QString::number(n + 1);
  if (!empty) c->SetIndex(lastIndex + 1);
  return c;
}

// Compares shown names, so an unnamed special calendar is found by its language text; among equal
// names the last one wins.
int TCalendarList::IndexOfCalendar(const QString& AName) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (Get(i)->Name() == AName) return i;
  return -1;
}

TCalendar* TCalendarList::FindCalendar(const QString& AName) const {
  const int i = IndexOfCalendar(AName);
  return i < 0 ? nullptr : Get(i);
}

void TCalendarList::Load(const QString& ID) {
  // An empty id list leaves the present calendars in place instead of clearing them.
  if (ID.isEmpty()) return;
  Clear();
  TQIROItemList::Load(ID);
}

void TCalendarList::LoadAccount(int32_t idAccount) {
  // Remains in force after loading, so calendars created later start in this account.
  DefaultidAccount = idAccount;
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where idAccount=%3 order by %4")
                                    .arg(LoadFields(), LoadTable())
                                    .arg(idAccount)
                                    .arg(KindSQL().OrderBy));
  LoadFromQuery(*q);
}

void TCalendarList::Store(bool InTransaction) {
  if (Count() == 0) return;
  if (!InTransaction) DB()->StartTransaction(1);
  // Passes true because the transaction around the loop, or the caller's, already covers each
  // calendar.
  for (int i = 0; i < Count(); ++i) Get(i)->Store(true);
  if (!InTransaction) DB()->CommitTransaction(1);
}
