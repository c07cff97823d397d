/*
 * Holds the state shared by tasks and to-dos, and the list that makes, loads and streams them.
 * Rarer parts of an item sit in two blocks, FExtras and FMore, made when first needed, so many
 * getters look before they make. Texts are kept both plain and as HTML: setters derive one form
 * from the other, and flags tell whether the HTML has its links expanded. Participants are loaded
 * before the organizer is read, because loading brings the stored organizer. The list picks an
 * item's class from the kind in its id and fills in categories after the rows; stream reader and
 * writer must keep the same order.
 */
#include "model/tasks/BaseTask.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "foundation/TextTags.h"
#include "model/config/Calendars.h"
#include "model/core/ContactDates.h"
#include "model/core/StreamStrings.h"
#include "model/fields/FieldsData.h"
#include "model/tasks/RepeatInfo.h"
#include "model/tasks/TaskDates.h"
#include "model/tasks/TaskFields.h"
#include "model/tasks/Tasks.h"
#include "platform/Errors.h"

using namespace TaskDates;

namespace {
[[noreturn]] void ListIndexError(int Index) {
  throw EQIROError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

// A list as delimited text with a strict delimiter: an entry holding the delimiter or a quote
// is quoted (quotes doubled); a single empty entry is written as two quotes.
QString DelimitedText(const QStringList& List, QChar Delimiter) {
  // Joined plainly, one empty entry would give an empty text, and FromDelimitedText reads that
  // back as no entries at all.
  if (List.size() == 1 && List[0].isEmpty()) return QStringLiteral("\"\"");
  QStringList parts;
  parts.reserve(List.size());
  for (const QString& s : List) {
    if (s.contains(Delimiter) || s.contains(u'"'))
      parts << u'"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    else
      parts << s;
  }
  return parts.join(Delimiter);
}

// Reverses DelimitedText. With '|' as delimiter, the text "a|b"|c| gives three entries: a|b, c and
// an empty one. Characters between a closing quote and the next delimiter are appended to the
// entry, and a missing closing quote takes the rest of the text. Empty text gives an empty list.
QStringList FromDelimitedText(const QString& Text, QChar Delimiter) {
  QStringList result;
  const qsizetype n = Text.size();
  qsizetype i = 0;
  while (i < n) {
    QString item;
    if (Text[i] == u'"') {
      ++i;
      while (i < n) {
        if (Text[i] == u'"') {
          // Two quotes in a row inside a quoted entry stand for one quote character; a single one
          // ends the quoted part.
          if (i + 1 < n && Text[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Text[i++];
      }
      while (i < n && Text[i] != Delimiter) item += Text[i++];
    } else {
      while (i < n && Text[i] != Delimiter) item += Text[i++];
    }
    result << item;
    if (i < n) {  // at a delimiter
      ++i;
      // The loop ends here, so the empty entry after a trailing delimiter has to be added now:
      // "a|" is two entries.
      if (i == n) result << QString();
    }
  }
  return result;
}

int FieldIndexIn(const TTaskFieldList& Fields, int32_t idField) { return Fields.IndexOfField(idField, false); }
}  // namespace

// Shared by all lists. It must be set before a to-do is first made, since MakeItem throws while it
// is empty.
TToDoFactory TBaseTaskList::ToDoFactory;

// --- TBaseTask: basics ---------------------------------------------------------------------

TBaseTask::TBaseTask(TQIROItemList* List, TItemType ItemType)
    : TQIROItem(List, ItemType), FidReminder(GetRandInt64()) {}

TBaseTask::~TBaseTask() {
  // The lists refer back to this item while they are freed.
  if (FExtras) {
    // Reset here while FExtras is still set and the item is still whole, rather than during the
    // destruction of its members.
    FExtras->Reminders.reset();
    FExtras->Participants.reset();
  }
}

// Makes the block on first use, even when called from a const getter, so a mere read through it
// allocates. Code that only wants to look tests FExtras or one of the IfAny getters first.
TBaseTask::TExtras& TBaseTask::Extras() const {
  if (!FExtras) FExtras = MakeExtras();
  return *FExtras;
}

TBaseTask::TExtras::~TExtras() = default;

// A zero time needs no block when there is none, which keeps unfinished items small. Once the
// block exists, zero has to be written too, or an earlier completion time would stay.
void TBaseTask::PutCompleted(TDateTime Value) {
  if (FExtras || !Value.IsZero()) Extras().Completed = Value;
}

TBaseTaskList* TBaseTask::List() const { return static_cast<TBaseTaskList*>(FList); }

// Tells whether the kind held in the id is the list's own kind. The list's field definitions apply
// to that kind, so GetFieldsData and SetFieldsData keep the data of the other kind as raw bytes.
bool TBaseTask::OwnKind() const { return GetItemType(FidItem) == FList->ItemType(); }

// The item is locked if it, its category or its calendar is locked. The setters test this before
// they change a value, so it may run a calendar lookup on each call.
bool TBaseTask::GetNetworkReadOnly() const {
  return TQIROItem::GetNetworkReadOnly() || Category().ReadOnly() || CalendarReadOnly();
}

bool TBaseTask::GetStatusReadOnly() const {
  return TQIROItem::GetStatusReadOnly() || Category().ReadOnly() || CalendarReadOnly();
}

// Makes the category on first use. CategoryMade runs after the new object is in place in the
// extras, so code called from it can already reach the category through the item.
TCategory& TBaseTask::Category() {
  if (TCategory* c = CategoryIfAny()) return *c;
  TExtras& x = Extras();
  x.Category = std::make_unique<TCategory>();
  CategoryMade(*x.Category);
  return *x.Category;
}

// For readers that must not create a category. The empty one is shared by every item without a
// category and has id 0, so it has to stay unchanged.
const TCategory& TBaseTask::CategoryOrNone() const {
  static const TCategory none;
  const TCategory* c = CategoryIfAny();
  return c ? *c : none;
}

void TBaseTask::SetidCategory(int32_t Value) {
  // Id 0 on an item without a category is what it already has, so no object is made for it.
  if (CategoryIfAny() || Value != 0) Category().SetidCategory(Value);
}

TDateTime TBaseTask::CategoryLastChanged() const {
  const TCategory* c = CategoryIfAny();
  return c ? c->LastChanged() : Now();
}

void TBaseTask::SetCategoryLastChanged(TDateTime Value) {
  if (TCategory* c = CategoryIfAny()) c->SetLastChanged(Value);
}

// Sets the id with the change handler taken off for the moment and put back afterwards. An
// existing category gets the id even when it is 0, so that a row without a category clears the old
// one.
void TBaseTask::CategoryFromRow(int32_t idCategory) {
  if (!CategoryIfAny() && idCategory == 0) return;
  // Reading the category is no change of the item.
  TCategory& c = Category();
  auto handler = std::move(c.OnChanged);
  // A handler that was moved from need not be empty, so it is cleared before the id is set.
  c.OnChanged = nullptr;
  c.SetidCategory(idCategory);
  c.OnChanged = std::move(handler);
}

// The reminder gets the id that the item has held since its constructor, so the object can be
// dropped and made again without drawing a new id.
TReminder& TBaseTask::Reminder() {
  if (TReminder* r = ReminderIfAny()) return *r;
  TExtras& x = Extras();
  x.Reminder = std::make_unique<TReminder>(this, FidReminder);
  return *x.Reminder;
}

TDateTime TBaseTask::ReminderTime() const {
  const TReminder* r = ReminderIfAny();
  return r ? r->Time() : TDateTime();
}

void TBaseTask::ReminderFromRow(TSQL& SQL) {
  // A reminder not made yet is as a reset one.
  if (ReminderIfAny() || TReminder::InRow(SQL)) Reminder().LoadFromQuery(SQL);
}

// For writing: makes the block if it is missing. A reference taken earlier from More() may still
// point at the shared empty block, so take a new one after this call.
TBaseTask::TMore& TBaseTask::MoreMade() {
  if (!FMore) FMore = std::make_unique<TMore>();
  return *FMore;
}

// For reading: an item without the block reads as one with empty text, fields and organizer, and
// nothing is allocated.
const TBaseTask::TMore& TBaseTask::More() const {
  static const TMore none;
  return FMore ? *FMore : none;
}

// Takes the item back to the state of a light row, with times, priority and completion kept. The
// link flags go back to false, because HTML read again from columns comes with its links
// collapsed.
bool TBaseTask::DropContent() {
  // A light row has neither the title nor the tags.
  FSubject = QString();
  FSubjectHTML = QString();
  FSubjectHTMLLinksLoaded = false;
  FTags = QString();
  FTextHTMLLinksLoaded = false;
  FLocation = QString();
  // Drops the organizer along with text and fields. The participant list is dropped below as well,
  // so that EnsureParticipants loads both again together.
  FMore.reset();
  FFieldsHTMLLinksLoaded = false;
  if (FExtras) {
    FExtras->Reminder.reset();
    FExtras->Reminders.reset();
    FExtras->Participants.reset();
  }
  FreeEmptyExtras();
  return true;
}

// An item without a subject is named by the first line of its text; TitleHTML follows the same
// rule.
QString TBaseTask::Title() const { return FSubject.isEmpty() ? FirstLine(Text()) : FSubject; }

QString TBaseTask::TitleHTML() {
  if (FSubjectHTML.isEmpty()) return FirstLine(TextHTML());
  return SubjectHTML();
}

QString TBaseTask::TextHTML() {
  // Links are expanded once, on the first read after a load. The flag is set before the work, so a
  // call that comes back here meanwhile does not expand a second time.
  if (!FTextHTMLLinksLoaded) {
    FTextHTMLLinksLoaded = true;
    if (FMore) FMore->TextHTML = ExpandLinks(FMore->TextHTML);
  }
  return More().TextHTML;
}

// --- setters -------------------------------------------------------------------------------

void TBaseTask::SetStartTime(TDateTime Value) {
  // A start moved past the end pulls the end along. With 10:00 to 11:00, setting the start to
  // 12:00 gives 12:00 to 12:00. A zero end means no end and is left alone.
  if (!Change(FStartTime, Value)) return;
  if (!FEndTime.IsZero() && FEndTime < FStartTime) FEndTime = FStartTime;
}

void TBaseTask::SetEndTime(TDateTime Value) {
  if (!Change(FEndTime, Value)) return;
  // The mirror case: with 10:00 to 11:00, an end set to 09:00 moves the start to 09:00 too.
  // Clearing the end leaves the start as it is.
  if (!FEndTime.IsZero() && FEndTime < FStartTime) FStartTime = FEndTime;
}

// Shows the order the text setters share: leave early if nothing changes or the item is locked,
// call DoBeforeChange while the old value still stands, store both forms, then Touch.
void TBaseTask::SetTitle(const QString& Value) {
  const QString v = CheckChar(Value);
  if (v == FSubject || NetworkReadOnly()) return;
  DoBeforeChange();
  FSubject = v;
  FSubjectHTML = TextToHTML(v);
  // The HTML was just made from plain text and has no collapsed links, so a later read must not
  // try to expand it.
  FSubjectHTMLLinksLoaded = true;
  Touch();
}

void TBaseTask::SetTitleHTML(const QString& Value) {
  if (NetworkReadOnly() || Value == SubjectHTML()) return;
  DoBeforeChange();
  FSubjectHTML = Value;
  FSubjectHTMLLinksLoaded = true;
  FSubject = TagTextToText(Value);
  Touch();
}

void TBaseTask::SetText(const QString& Value) {
  if (Value == Text() || NetworkReadOnly()) return;
  DoBeforeChange();
  TMore& m = MoreMade();
  m.Text = Value;
  m.TextHTML = TextToHTML(Value);
  FTextHTMLLinksLoaded = true;
  Touch();
}

void TBaseTask::SetTextHTML(const QString& Value) {
  // Compares with the stored HTML directly, which avoids expanding links just to find out that
  // nothing changed.
  if (Value == More().TextHTML || NetworkReadOnly()) return;
  DoBeforeChange();
  TMore& m = MoreMade();
  m.TextHTML = Value;
  FTextHTMLLinksLoaded = true;
  m.Text = TagTextToText(Value);
  Touch();
}

void TBaseTask::SetLocation(const QString& Value) { Change(FLocation, CheckChar(Value)); }

// Values outside -3 to 3 are pulled to the nearer end, so 10 becomes 3. The clamp comes before the
// cast, as a large value could otherwise wrap around in eight bits.
void TBaseTask::SetPriority(int Value) { Change(FPriority, static_cast<int8_t>(std::clamp(Value, -3, 3))); }

void TBaseTask::SetCompletion(int Value) {
  if (!Change(FCompletion, static_cast<int8_t>(std::clamp(Value, -1, 100)))) return;
  // Reaching 100 completes the item: the change time becomes the completion time and the reminders
  // go. Any other new value, -1 included, takes the completion time away again.
  if (FCompletion == 100) {
    PutCompleted(FLastChanged);
    Reminder().ClearTime();
    FreeReminders();
  } else {
    PutCompleted(TDateTime());
  }
}

// Keeps percentage and time in step: a time makes the item 100 percent done, and a zero time turns
// 100 into 0. An item at 40 percent stays at 40 when the time is cleared.
void TBaseTask::SetCompleted(TDateTime Value) {
  if (Value == Completed() || NetworkReadOnly()) return;
  DoBeforeChange();
  if (!Value.IsZero())
    SetCompletion(100);
  else if (FCompletion == 100)
    SetCompletion(0);
  // Has to follow SetCompletion, which puts the last change time or zero here. Marking an item as
  // done yesterday would otherwise record the moment of the change instead.
  PutCompleted(Value);
  Touch();
}

// --- reminders, calendar, participants -----------------------------------------------------

TReminderList& TBaseTask::Reminders() {
  // The list is stored in the extras before it is filled, so a call that comes back here during
  // loading finds it and does not start again.
  if (TReminderList* l = RemindersIfAny()) return *l;
  TExtras& x = Extras();
  x.Reminders = std::make_unique<TReminderList>(this);
  TReminderList& l = *x.Reminders;
  // Rows are queried only for a stored item that the list says may have some; otherwise the list
  // starts empty without a query.
  if (List()->MayOwn(TQIROItemList::TSideRows::Reminders, FidItem) && IsStored()) l.Load(false);
  // The first entry stands for the item's own reminder. A reminder with a time therefore
  // overwrites entry 0, added if need be, since it may be newer than the loaded rows.
  if (!ReminderTime().IsZero()) {
    if (l.Count() == 0) l.AddNew();
    l[0]->Assign(*x.Reminder, true);
  }
  return l;
}

TCalendar* TBaseTask::Calendar() {
  if (FExtras && FExtras->Calendar) return FExtras->Calendar;
  // Nothing is made for no calendar found: the next call looks again, as it would.
  TCalendar* c = List()->Calendars() && FidCalendar != 0 ? List()->Calendars()->FindItem(FidCalendar) : nullptr;
  // The pointer is a cache and is not owned. The handlers set in SetCalendars drop it when the
  // calendar list deletes the calendar or is cleared.
  if (c) Extras().Calendar = c;
  return c;
}

bool TBaseTask::CalendarReadOnly() const {
  // The cast is needed because the lookup may cache what it finds, though for callers nothing
  // changes.
  TCalendar* c = const_cast<TBaseTask*>(this)->Calendar();
  return c && (c->ReadOnly() || c->CalendarType() == ctSubscription);
}

int32_t TBaseTask::CalendarColor() const {
  TCalendar* c = const_cast<TBaseTask*>(this)->Calendar();
  return c ? static_cast<int32_t>(c->Color()) : TaskNoColor;
}

int32_t TBaseTask::Color() const {
  const TItemType t = GetItemType(FidItem);
  // The kind comes from the id, not from the class: tasks and to-dos take the colour of their
  // category, other kinds that of their calendar.
  if (t == itTask || t == itToDo) return static_cast<int32_t>(Category().Color());
  return CalendarColor();
}

// Makes the participant list and reads its rows once. The organizer arrives with those rows, so
// the organizer getters call this before they look into More(). The list is in place before Load
// runs, so a nested call returns at once.
void TBaseTask::EnsureParticipants() const {
  if (ParticipantsIfAny()) return;
  auto* self = const_cast<TBaseTask*>(this);
  TExtras& x = Extras();
  x.Participants = std::make_unique<TParticipantList>(self);
  if (self->List()->MayOwn(TQIROItemList::TSideRows::Participants, FidItem) && self->IsStored())
    x.Participants->Load();
}

// True only when it is certain without a query that there is nothing to find: neither object was
// made and the list rules out stored rows. NoParticipants works alike.
bool TBaseTask::NoReminders() const {
  return !ReminderIfAny() && !RemindersIfAny() && !List()->MayOwn(TQIROItemList::TSideRows::Reminders, FidItem);
}

bool TBaseTask::NoParticipants() const {
  return !ParticipantsIfAny() && !List()->MayOwn(TQIROItemList::TSideRows::Participants, FidItem);
}

TParticipantList& TBaseTask::Participants() {
  EnsureParticipants();
  return *FExtras->Participants;
}

// Without a name, the address is shown in its place.
QString TBaseTask::OrganizerName() const {
  EnsureParticipants();
  return More().OrganizerName.isEmpty() ? More().OrganizerEMail : More().OrganizerName;
}

QString TBaseTask::OrganizerEMail() const {
  EnsureParticipants();
  return More().OrganizerEMail;
}

bool TBaseTask::OrganizerCancelled() const {
  EnsureParticipants();
  return More().OrganizerCancelled;
}

// Stores the three values with no change mark and no loading of participants, unlike the single
// setters below. Three empty values make no block.
void TBaseTask::SetOrganizer(const QString& Name, const QString& EMail, bool Cancelled) {
  if (!FMore && Name.isEmpty() && EMail.isEmpty() && !Cancelled) return;
  TMore& m = MoreMade();
  m.OrganizerName = Name;
  m.OrganizerEMail = EMail;
  m.OrganizerCancelled = Cancelled;
}

// Participants come first: loading them after the change would bring the stored organizer back
// over the new one. The list is marked modified even if its entries did not change, because the
// organizer is written along with it.
#define QIRO_ORGANIZER_SETTER(Name, Type, Field) \
  void TBaseTask::Set##Name(Type Value) {        \
    EnsureParticipants();                        \
    if (More().Field == Value) return;           \
    MoreMade().Field = Value;                    \
    FLastChanged = Now();                        \
    FExtras->Participants->SetModified(true);    \
    FModified = true;                            \
  }
QIRO_ORGANIZER_SETTER(OrganizerName, const QString&, OrganizerName)
QIRO_ORGANIZER_SETTER(OrganizerEMail, const QString&, OrganizerEMail)
QIRO_ORGANIZER_SETTER(OrganizerCancelled, bool, OrganizerCancelled)
#undef QIRO_ORGANIZER_SETTER

// --- user-defined field values -------------------------------------------------------------

void TBaseTask::PadTo(QStringList& List, int Index) {
  while (List.size() <= Index) List << QString();
}

// Turns a stored value into the text to show, by the type of its definition. A negative or unknown
// index gives an empty text instead of an error, whereas SetField throws for an index past the
// definitions.
QString TBaseTask::GetField(int Index) const {
  if (Index < 0) return QString();
  const TTaskFieldList& defs = List()->Fields();
  const QStringList& values = More().Fields;
  if (Index < values.size()) {
    const QString& v = values[Index];
    // There is a value but no definition to read it by, so it is returned as stored.
    if (Index >= defs.Count()) return v;
    const TBaseField* f = defs.Items(Index);
    switch (f->GetFieldType()) {
      case ftYesNo:
        // A yes/no field stores "1" for its first choice. With the choices Yes and No, "1" reads
        // as Yes, and "0" or an empty value reads as No.
        return f->Values().value(v == QLatin1String("1") ? 0 : 1);
      case ftCheckBox:
        return v.isEmpty() ? QString() : GetLangSubStr(27, 0);
      case ftComboBox:
        // A value that is no longer among the choices reads as empty but stays stored; the check
        // list below filters its entries in the same way.
        return f->Values().contains(v) ? v : QString();
      case ftCheckList: {
        QStringList parts, kept;
        SetTextToStrings(v, parts);
        for (const QString& p : parts)
          if (f->Values().contains(p)) kept << p;
        return kept.join(QStringLiteral(", "));
      }
      default:
        return v;
    }
  }
  // The value list may be shorter than the definitions. A yes/no field past its end still reads as
  // the second choice, the same as a stored empty value.
  if (Index < defs.Count() && defs.Items(Index)->GetFieldType() == ftYesNo) return defs.Items(Index)->Values().value(1);
  return QString();
}

// Turns shown text into the stored form, the reverse of GetField, and then derives the HTML form
// from it. The comparison with the old value comes after that conversion, so it is made between
// stored forms.
void TBaseTask::SetField(int Index, const QString& Value) {
  if (Index < 0 || NetworkReadOnly()) return;
  const TTaskFieldList& defs = List()->Fields();
  if (Index >= defs.Count()) ListIndexError(Index);
  const TBaseField* f = defs.Items(Index);
  QString v = Value;
  switch (f->GetFieldType()) {
    case ftDate:
      // Text that is no date is stored as empty rather than refused.
      if (StrToContactDate(v).IsZero()) v.clear();
      break;
    case ftYesNo:
      // With the choices Yes and No, Yes is stored as "1" and any other text as "0". An empty text
      // stays empty, so a field that was not filled in can be told from No.
      if (!v.isEmpty()) v = v == f->Values().value(0) ? QStringLiteral("1") : QStringLiteral("0");
      break;
    case ftCheckList: {
      QStringList parts, kept;
      SetTextToStrings(v, parts);
      for (const QString& p : parts)
        if (f->Values().contains(p)) kept << p;
      v = StringsToCommaText(kept);
      break;
    }
    default:
      break;
  }
  v = CheckChar(v);
  // An unchanged value leaves the lists as they are, an empty one past their end too: else the
  // lists' lengths, and the stream record, would depend on which values were set.
  if (v == More().Fields.value(Index)) return;
  DoBeforeChange();
  TMore& m = MoreMade();
  // Fills the gap with empty entries: a list of one entry set at index 3 grows to four. Both lists
  // are padded, so plain and HTML forms stay at the same index.
  PadTo(m.Fields, Index);
  m.Fields[Index] = v;
  PadTo(m.FieldsHTML, Index);
  m.FieldsHTML[Index] = TextToHTML(v);
  Touch();
}

QString TBaseTask::GetFieldHTML(int Index) {
  const TTaskFieldList& defs = List()->Fields();
  // Only enabled text fields have an HTML form of their own; the others give the shown text from
  // GetField.
  if (Index < 0 || Index >= defs.EnabledCount() || defs.Items(Index)->GetFieldType() != ftText) return GetField(Index);
  // Also guards the next line: an entry at this index means that FMore exists, as the shared empty
  // block has no entries.
  if (Index >= More().FieldsHTML.size()) return QString();
  QStringList& values = FMore->FieldsHTML;
  // One flag serves the whole list, so the links of every field are expanded together on the first
  // read.
  if (!FFieldsHTMLLinksLoaded) {
    FFieldsHTMLLinksLoaded = true;
    for (QString& s : values) s = ExpandLinks(s);
  }
  return values[Index];
}

// Takes what GetFieldHTML returns, which for a yes/no field is the shown choice. Yes is thus
// turned back into "1" here, and Assign can pass values from one item to another through this
// pair.
void TBaseTask::SetFieldHTML(int Index, const QString& Value) {
  if (Index < 0 || NetworkReadOnly()) return;
  const TTaskFieldList& defs = List()->Fields();
  if (Index >= defs.Count()) ListIndexError(Index);
  const TBaseField* f = defs.Items(Index);
  QString v = Value;
  if (f->GetFieldType() == ftDate && StrToContactDate(v).IsZero())
    v.clear();
  else if (f->GetFieldType() == ftYesNo && !v.isEmpty())
    v = v == f->Values().value(0) ? QStringLiteral("1") : QStringLiteral("0");
  v = CheckChar(v);
  if (v == More().FieldsHTML.value(Index)) return;  // the lists as they are (see SetField)
  DoBeforeChange();
  TMore& m = MoreMade();
  PadTo(m.FieldsHTML, Index);
  m.FieldsHTML[Index] = v;
  PadTo(m.Fields, Index);
  m.Fields[Index] = TagTextToText(v);
  Touch();
  FFieldsHTMLLinksLoaded = true;
}

// Fields are found by id, since their index can differ between databases. An id without a
// definition reads as empty, and the setters by id ignore it without an error.
QString TBaseTask::GetFieldByID(int32_t idField) const {
  const int i = FieldIndexIn(List()->Fields(), idField);
  return i < 0 ? QString() : GetField(i);
}

void TBaseTask::SetFieldByID(int32_t idField, const QString& Value) {
  if (NetworkReadOnly()) return;
  const int i = FieldIndexIn(List()->Fields(), idField);
  if (i >= 0) SetField(i, Value);
}

QString TBaseTask::GetFieldByIDHTML(int32_t idField) {
  const int i = FieldIndexIn(List()->Fields(), idField);
  return i < 0 ? QString() : GetFieldHTML(i);
}

void TBaseTask::SetFieldByIDHTML(int32_t idField, const QString& Value) {
  if (NetworkReadOnly()) return;
  const int i = FieldIndexIn(List()->Fields(), idField);
  if (i >= 0) SetFieldHTML(i, Value);
}

QByteArray TBaseTask::GetFieldsData() {
  // The definitions here do not describe the other kind's fields, so its data goes back just as it
  // was read.
  if (!OwnKind()) return More().FieldsText;
  const TTaskFieldList& defs = List()->Fields();
  TFieldsDataWriter w;
  const QStringList& values = More().FieldsHTML;
  for (int i = 0; i < defs.Count() && i < values.size(); ++i) {
    const QString& v = values[i];
    // Empty values are left out. Those written carry the field's id, so their place in the list
    // need not be the same when they are read back.
    if (v.isEmpty()) continue;
    const TBaseField* f = defs.Items(i);
    // A date is stored as a number and not as text, so the record does not depend on how dates are
    // shown.
    if (f->GetFieldType() == ftDate)
      w.AddDate(f->idField(), StrToContactDate(v).Value);
    else
      w.Add(f->idField(), CollapseLinks(v));
  }
  return w.Data();
}

void TBaseTask::SetFieldsData(const QByteArray& Data) {
  if (OwnKind()) {
    // Raw data from before would be out of date once the values are held as separate fields.
    if (FMore) FMore->FieldsText.clear();
    const TTaskFieldList& defs = List()->Fields();
    ParseFieldsData(Data, [&](int32_t idField, const QByteArray& Bytes) {
      const int i = FieldIndexIn(defs, idField);
      // Data for a field that was removed or is not enabled is skipped, without an error.
      if (i < 0 || i >= defs.EnabledCount()) return;
      const QString v = defs.Items(i)->GetFieldType() == ftDate ? FormatContactDate(TDateTime(FieldsDataDate(Bytes)))
                                                                : QString::fromUtf8(Bytes);
      TMore& m = MoreMade();
      PadTo(m.FieldsHTML, i);
      PadTo(m.Fields, i);
      m.FieldsHTML[i] = v;
      m.Fields[i] = TagTextToText(v);
    });
  } else if (FMore || !Data.isEmpty()) {
    MoreMade().FieldsText = Data;
  }
  // Stored values have their links collapsed, so the next GetFieldHTML has to expand them.
  FFieldsHTMLLinksLoaded = false;
}

// --- text columns --------------------------------------------------------------------------

void TBaseTask::TextToColumns(QByteArray& Text, QByteArray& Text2) {
  const QByteArray all = CollapseLinks(TextHTML()).toUtf8();
  // The split counts UTF-8 bytes, not characters, and may fall inside a character. With a split at
  // 10, a text of 14 bytes gives 10 and 4. A text that fits leaves the second column empty.
  Text = all.left(TaskTextSplit);
  Text2 = all.size() > TaskTextSplit ? all.mid(TaskTextSplit) : QByteArray();
}

void TBaseTask::TextFromColumns(const QByteArray& Text, const QByteArray& Text2) {
  FTextHTMLLinksLoaded = false;
  // An item without text gets no block, unless it has one whose old text must be cleared.
  if (!FMore && Text.isEmpty() && Text2.isEmpty()) return;
  TMore& m = MoreMade();
  // The bytes are joined before decoding. Decoded one by one, the columns would spoil a character
  // that was cut in two by the split.
  m.TextHTML = QString::fromUtf8(Text + Text2);
  m.Text = TagTextToText(m.TextHTML);
}

QString TBaseTask::TitleToColumn() { return CollapseLinks(SubjectHTML()); }

TBaseTask::TLinkColumns TBaseTask::CollapsedColumns(bool WithFields) {
  // The change time is kept and put back below, so that preparing the columns for writing does not
  // count as a change.
  const TDateTime lastChanged = FLastChanged;
  TLinkColumns c;
  // A list not made yet is as an empty one (its clear would mark nothing): a title and text
  // without links then make no list, which would stay with the item as long as it lives.
  if (TLinkList* links = LinksIfAny()) links->Clear();
  // The link list has to be empty by now, since collapsing the links of title, text and fields
  // fills it afresh.
  c.Title = TitleToColumn();
  TextToColumns(c.Text, c.Text2);
  if (WithFields) c.Fields = GetFieldsData();
  FLastChanged = lastChanged;
  return c;
}

void TBaseTask::TitleFromColumn(const QString& Column) {
  const QString html = CheckChar(Column);
  // The content read of a light task brings the title it already read: its plain form, made
  // from that very text (every other way of setting the title marks its links loaded), stands.
  if (!FSubjectHTMLLinksLoaded && html == FSubjectHTML && !html.isEmpty()) return;
  FSubjectHTML = html;
  FSubjectHTMLLinksLoaded = false;
  // Only a tag or an entity makes the plain form differ; a title with neither is not parsed.
  const bool tagged = FSubjectHTML.contains(u'<') || FSubjectHTML.contains(u'&');
  const QString plain = tagged ? TagTextToText(FSubjectHTML) : FSubjectHTML;
  // Assigning one QString to another shares the buffer, so a title whose two forms are equal is
  // held in memory once.
  FSubject = plain == FSubjectHTML ? FSubjectHTML : plain;  // a title without tags: one text
}

// --- text forms ----------------------------------------------------------------------------

QString TBaseTask::GetShortText() const {
  const QString format = FormatSettings.ShortDateFormat + u' ' + FormatSettings.ShortTimeFormat;
  // Trimming removes the line break that would be left when the title or the interval is empty.
  return (FormatTimeInterval(format, FStartTime, FEndTime) + QStringLiteral("\r\n") + Title()).trimmed();
}

void TBaseTask::StoreLinkToStream(QIODevice& Stream) {
  const QString title = Title();
  if (title.isEmpty()) {
    TQIROItem::StoreLinkToStream(Stream);
    return;
  }
  StoreStrToStream(Stream, Link());
  StoreStrToStream(Stream, title);
}

// --- copy ----------------------------------------------------------------------------------

void TBaseTask::Assign(TQIROItem& Item, bool FullCopy) {
  // A locked item takes a full copy only. The base part at the end is copied even if the source is
  // no task; the rest needs a TBaseTask.
  if (NetworkReadOnly() && !FullCopy) return;
  if (auto* src = dynamic_cast<TBaseTask*>(&Item)) {
    FSubject = src->FSubject;
    // Read through getters, so the source expands its links first. The copy can then be marked as
    // expanded, whatever state the source was in.
    FSubjectHTML = src->SubjectHTML();
    FSubjectHTMLLinksLoaded = true;
    const QString text = src->Text(), textHTML = src->TextHTML();
    if (FMore || !text.isEmpty() || !textHTML.isEmpty()) {
      TMore& m = MoreMade();
      m.Text = text;
      m.TextHTML = textHTML;
    }
    FTextHTMLLinksLoaded = true;
    FStartTime = src->FStartTime;
    FEndTime = src->FEndTime;
    FLocation = src->FLocation;
    FPriority = src->FPriority;
    FCompletion = src->FCompletion;
    PutCompleted(src->Completed());
    // Neither made: both empty, nothing to copy.
    if (CategoryIfAny() || src->CategoryIfAny()) Category().Assign(&src->Category(), FullCopy);
    if (ReminderIfAny() || src->ReminderIfAny()) Reminder().Assign(src->Reminder(), FullCopy);
    if (RemindersIfAny() || src->RemindersIfAny()) Reminders().Assign(src->Reminders(), FullCopy);
    // Both lists first: loading them reads each side's organizer. A changed organizer is
    // written only with a rewrite of the list, also when the list itself stays empty. Where
    // neither side has a list nor rows for one, the copy would make two empty lists that
    // change nothing: none is made.
    if (!NoParticipants() || !src->NoParticipants()) Participants().Assign(src->Participants(), FullCopy);
    const TMore& from = src->More();
    if (More().OrganizerName != from.OrganizerName || More().OrganizerEMail != from.OrganizerEMail ||
        More().OrganizerCancelled != from.OrganizerCancelled) {
      TMore& m = MoreMade();
      m.OrganizerName = from.OrganizerName;
      m.OrganizerEMail = from.OrganizerEMail;
      m.OrganizerCancelled = from.OrganizerCancelled;
      FExtras->Participants->SetModified(true);
    }
    if (FullCopy) {
      // A full copy takes the id as it is, without the setter's change handling. The cached
      // pointer belongs to the old id and has to go with it.
      FidCalendar = src->idCalendar();
      DropCalendar();
    } else {
      SetidCalendar(src->idCalendar());
    }
    // Old values go first: a target field that the source lacks would otherwise keep its value
    // after the copy.
    if (FMore) {
      FMore->Fields.clear();
      FMore->FieldsHTML.clear();
    }
    TTaskFieldList& sdefs = src->List()->Fields();
    TTaskFieldList& defs = List()->Fields();
    for (int i = 0; i < sdefs.Count(); ++i) {
      TBaseField* sf = sdefs.Items(i);
      // Fields are matched by id. A field at index 0 in the source may be at index 2 here, and its
      // value then goes to index 2.
      const int j = FieldIndexIn(defs, sf->idField());
      if (j >= 0) {
        SetFieldHTML(j, src->GetFieldHTML(i));
      } else if (!src->GetField(i).isEmpty()) {
        // A field this database lacks is added only with the right to edit fields.
        const int k = defs.AddField(*sf);
        if (k >= 0) SetFieldHTML(k, src->GetFieldHTML(i));
      }
    }
    if (FMore || !src->More().FieldsText.isEmpty()) MoreMade().FieldsText = src->More().FieldsText;
  }
  TQIROItem::Assign(Item, FullCopy);
}

// --- streams -------------------------------------------------------------------------------

void TBaseTask::StoreToStream(QIODevice& Stream) {
  EnsureParticipants();  // a stored item's organizer comes with its participant rows
  // From here on the record has no tags or lengths per part, so LoadFromStream must read the same
  // parts in the same order. A part added to one must be added to the other.
  TQIROItem::StoreToStream(Stream);
  WriteDateTime(Stream, FStartTime);
  WriteDateTime(Stream, FEndTime);
  StoreStrToStream(Stream, TextHTML());
  StoreStrToStream(Stream, FLocation);
  // The sign survives as a bit pattern: -3 is written as 253, and the cast on reading makes it -3
  // again. The same holds for a completion of -1.
  WriteUInt8(Stream, static_cast<uint8_t>(FPriority));
  WriteUInt8(Stream, static_cast<uint8_t>(FCompletion));
  WriteDateTime(Stream, Completed());
  const TMore& m = More();
  StoreStrToStream(Stream, m.Fields.join(QStringLiteral("\r\n")));
  StoreStrToStream(Stream, DelimitedText(m.FieldsHTML, u'|'));
  // Latin-1 maps each byte to one character and back, so raw data passes through a string
  // unchanged.
  StoreStrToStream(Stream, QString::fromLatin1(m.FieldsText));
  StoreStrToStream(Stream, m.OrganizerName);
  StoreStrToStream(Stream, m.OrganizerEMail);
  WriteUInt8(Stream, m.OrganizerCancelled ? 1 : 0);
  // Made here if missing, because the reader expects a category in every record.
  Category().StoreToStream(Stream);
  // Both lists through their getters, as the reader does: a stored item's rows go along.
  Reminders().StoreToStream(Stream);
  Participants().StoreToStream(Stream);
}

void TBaseTask::LoadFromStream(QIODevice& Stream) {
  // Loaded before the record is read: loading later would put the stored organizer back.
  EnsureParticipants();
  TQIROItem::LoadFromStream(Stream);
  FStartTime = ReadDateTime(Stream);
  FEndTime = ReadDateTime(Stream);
  // The record holds only the HTML text; the setter derives the plain form from it.
  SetTextHTML(LoadStrFromStream(Stream));
  FLocation = LoadStrFromStream(Stream);
  FPriority = static_cast<int8_t>(ReadUInt8(Stream));
  FCompletion = static_cast<int8_t>(ReadUInt8(Stream));
  PutCompleted(ReadDateTime(Stream));
  const QString fields = LoadStrFromStream(Stream);
  TMore& m = MoreMade();
  // Splitting an empty text would give one empty entry instead of none.
  m.Fields = fields.isEmpty() ? QStringList() : fields.split(QStringLiteral("\r\n"));
  m.FieldsHTML = FromDelimitedText(LoadStrFromStream(Stream), u'|');
  FFieldsHTMLLinksLoaded = true;
  m.FieldsText = LoadStrFromStream(Stream).toLatin1();
  m.OrganizerName = LoadStrFromStream(Stream);
  m.OrganizerEMail = LoadStrFromStream(Stream);
  m.OrganizerCancelled = ReadUInt8(Stream) != 0;
  Category().LoadFromStream(Stream);
  Reminders().LoadFromStream(Stream);
  Participants().LoadFromStream(Stream);
  FExtras->Participants->SetModified(true);  // the organizer read is written even with no participant
  FModified = true;
}

// --- TBaseTaskList -------------------------------------------------------------------------

TBaseTaskList::TBaseTaskList(TDB* DB, TItemType ItemType)
    : TQIROItemList(DB, ItemType), FFields(std::make_unique<TTaskFieldList>(DB, ItemType)) {}

TBaseTaskList::~TBaseTaskList() {
  // Items go before the field definitions they are read against.
  Clear();
  // Takes the handlers off the calendar list, which can outlive this list; they hold a pointer to
  // it and must not be called later.
  SetCalendars(nullptr);
}

// Items cache bare pointers to calendars, so this list must hear when a calendar goes. The
// handlers are assigned, not added: connecting a second task list to the same calendars would
// replace those of the first.
void TBaseTaskList::SetCalendars(TCalendarList* Value) {
  if (FCalendars && FCalendars != Value) {
    FCalendars->Events().OnDelete = nullptr;
    FCalendars->Events().OnClear = nullptr;
  }
  FCalendars = Value;
  if (!Value) return;
  // Only items that cached this very calendar let go of it; they look it up again on next use.
  Value->Events().OnDelete = [this](TQIROItem* Calendar) {
    for (int i = 0; i < Count(); ++i)
      if (Get(i)->FExtras && Get(i)->FExtras->Calendar == Calendar) Get(i)->DropCalendar();
  };
  Value->Events().OnClear = [this](TQIROItemList*) {
    for (int i = 0; i < Count(); ++i) Get(i)->DropCalendar();
  };
}

std::unique_ptr<TQIROItem> TBaseTaskList::CreateItem() { return MakeItem(ItemType()); }

std::unique_ptr<TBaseTask> TBaseTaskList::MakeItem(TItemType Kind) {
  if (Kind == itToDo) {
    if (!ToDoFactory) throw EQIROError(QStringLiteral("To-dos cannot be made here"));
    std::unique_ptr<TBaseTask> item = ToDoFactory(this);
    // A list with a to-do calendar gives it to new to-dos as a default. Data read into the item
    // afterwards can still change it.
    if (const int32_t calendar = ToDoCalendar()) item->SetidCalendar(calendar);
    return item;
  }
  return std::make_unique<TTask>(this);
}

TBaseTask* TBaseTaskList::AddNew(TItemType ItemType) {
  return static_cast<TBaseTask*>(Add(MakeItem(ItemType)));
}

namespace {
// The read mask column of a result, found by name: rows of tasks and to-dos differ.
int ReadAccessColumnOf(TSQL& SQL) {
  // Gives -1 if the result has no such column, and the loaders then accept the rows without a
  // mask.
  for (int i = 0; i < SQL.FieldCount(); ++i)
    if (SQL.Field(i).Name().compare(QLatin1String("ReadAccess"), Qt::CaseInsensitive) == 0) return i;
  return -1;
}
}  // namespace

void TBaseTaskList::LoadFromQuery(TSQL& SQL) { LoadRows(SQL, false); }

void TBaseTaskList::LoadLightFromQuery(TSQL& SQL) {
  // Marked after the rows are in, so the items that were just added are covered.
  LoadRows(SQL, true);
  MarkLight();
}

void TBaseTaskList::LoadRows(TSQL& SQL, bool Light) {
  // The column is looked up once per result, not per row. Lists that load private items skip the
  // mask altogether.
  const int access = LoadPrivate() ? -1 : ReadAccessColumnOf(SQL);
  while (!SQL.Eof()) {
    if (AcceptRowAt(SQL, access)) {
      // The first column has to be the item's id: the kind in it decides which class is made
      // before the row is read.
      TBaseTask* item = AddNew(GetItemType(SQL.Field(0).AsInt64()));
      if (Light)
        item->LoadLightRow(SQL);
      else
        item->LoadFromQuery(SQL);
    }
    SQL.Next();
  }
  SQL.Close();
  // Runs after the query is closed and over the whole list, because rows bring only category ids.
  LoadCategories();
}

void TBaseTaskList::Load(const QString& IDs) {
  if (IDs.isEmpty()) return;
  TQIROItemList::Load(IDs);
  LoadCategories();
}

// Adds items of one kind to what the list already holds. Rows are first gathered by id and then
// added in the order asked for; ids with no row, or with one the read mask rejects, are left out.
// Categories are left to the caller.
void TBaseTaskList::LoadKindByIDs(TItemType Kind, const std::vector<int64_t>& IDs, const QString& Condition) {
  if (IDs.empty()) return;
  // Batches of ids in one statement; rows are put in the order of the ids, as one query per
  // id would add them.
  const QString key = ItemTable(ItemIDFields, Kind);
  QString placeholders;
  for (int i = 0; i < LoadBatchSize; ++i) placeholders += (i ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(i);
  QString where = QStringLiteral("%1 in (%2)").arg(key, placeholders);
  if (!SelectStr().isEmpty()) where = SelectStr() + QStringLiteral(" and ") + where;
  if (!Condition.isEmpty()) where += QStringLiteral(" and ") + Condition;
  const QString sql = QStringLiteral("select %1 from %2 where %3")
                          .arg(ItemTable(ItemLoadFields, Kind), ItemTable(ItemLoadViews, Kind), where);
  std::unordered_map<int64_t, std::unique_ptr<TBaseTask>> found;
  for (size_t start = 0; start < IDs.size(); start += LoadBatchSize) {
    const size_t n = std::min<size_t>(LoadBatchSize, IDs.size() - start);
    TSQLRef q = DB()->PrepareReadSQL(sql);
    // The last batch is filled up by repeating its first id, so the statement text stays the same.
    // With a batch of four and the ids 7 and 8 left, the parameters are 7, 8, 7, 7; "in" still
    // gives one match per row.
    for (int i = 0; i < LoadBatchSize; ++i) q->Params(i).SetInt64(IDs[start + (static_cast<size_t>(i) < n ? i : 0)]);
    q->ExecQuery();
    const int access = LoadPrivate() ? -1 : ReadAccessColumnOf(*q);
    while (!q->Eof()) {
      if (access < 0 || q->Field(access).AsInt64() != 0) {
        std::unique_ptr<TBaseTask> item = MakeItem(Kind);
        item->LoadFromQuery(*q);
        const int64_t id = item->idItem();
        // If an id comes up again, the first item stays and the new one is freed at the end of
        // this pass.
        found.try_emplace(id, std::move(item));
      }
      q->Next();
    }
    q->Close();
  }
  // An id given twice finds an emptied pointer the second time and is skipped, so no item is added
  // twice.
  for (int64_t id : IDs)
    if (auto it = found.find(id); it != found.end() && it->second) Add(std::move(it->second));
}

// Sorts the ids by kind before any query, so text that is no number throws while the list is still
// untouched. Ids of other kinds are ignored. Tasks are added before to-dos, even if the ids were
// mixed.
void TBaseTaskList::Load(const QString& IDs, TItemTypes ItemTypes) {
  if (IDs.isEmpty()) return;
  std::vector<int64_t> tasks, todos;
  for (const QString& s : IDs.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int64_t id = s.trimmed().toLongLong(&ok);
    if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    const TItemType kind = GetItemType(id);
    if (kind == itTask) tasks.push_back(id);
    if (kind == itToDo) todos.push_back(id);
  }
  if (ItemTypes.Contains(itTask)) LoadKindByIDs(itTask, tasks, QString());
  if (ItemTypes.Contains(itToDo)) LoadKindByIDs(itToDo, todos, QStringLiteral("ShowInSch=1"));
  // Done once for both kinds, since LoadKindByIDs does not do it.
  LoadCategories();
}

// Replaces the contents with the active items of the wanted kinds, tasks first. To-dos come in
// only if they are marked for the schedule.
void TBaseTaskList::Load(TItemTypes ItemTypes) {
  Clear();
  const auto run = [this](TItemType kind, const QString& where) {
    TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from %2 where %3")
                                      .arg(ItemTable(ItemLoadFields, kind), ItemTable(ItemLoadViews, kind), where));
    LoadFromQuery(*q);
  };
  if (ItemTypes.Contains(itTask)) run(itTask, QStringLiteral("Status=0"));
  if (ItemTypes.Contains(itToDo)) run(itToDo, QStringLiteral("Status=0 and ShowInSch=1"));
}

void TBaseTaskList::LoadTimeInterval(TItemTypes ItemTypes, TDateTime FromTime, TDateTime ToTime) {
  Clear();
  if (ItemTypes.Contains(itTask)) {
    // Finds tasks that overlap the interval. For 10:00 to 11:00, a task from 09:00 to 10:00 is
    // left out, as it ends when the interval begins, but one of zero length at 10:00 is found
    // through the second condition. A start at 11:00 is too late.
    TSQLRef q = DB()->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where (EndTime>:P0 or EndTime=:P1 and EndTime=StartTime) and StartTime<:P2 "
                       "and Status=0")
            .arg(ItemTable(ItemLoadFields, itTask), ItemTable(ItemLoadViews, itTask)));
    q->Params(0).SetDateTime(FromTime);
    q->Params(1).SetDateTime(FromTime);
    q->Params(2).SetDateTime(ToTime);
    q->ExecQuery();
    LoadFromQuery(*q);
  }
  if (ItemTypes.Contains(itToDo)) {
    TSQLRef q = DB()->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where (EndTime>:P0 or EndTime=:P1) and StartTime<:P2 and Status=0 and "
                       "ShowInSch=1")
            .arg(ItemTable(ItemLoadFields, itToDo), ItemTable(ItemLoadViews, itToDo)));
    q->Params(0).SetDateTime(FromTime);
    // A zero end time marks a to-do without an end. It is found whenever it starts before the
    // interval ends, however long ago that was.
    q->Params(1).SetDateTime(TDateTime());
    q->Params(2).SetDateTime(ToTime);
    q->ExecQuery();
    LoadFromQuery(*q);
  }
}

// Adds the children of a parent, ordered by start and then end, to what the list holds. One item
// can be left out by its id, such as the one the caller already has.
void TBaseTaskList::LoadChilds(int64_t idParent, int64_t idExclude) {
  const QString key = ItemTable(ItemIDFields, ItemType());
  TSQLRef q = DB()->PrepareReadSQL(QStringLiteral("select %1 from %2 where %3 and idParent=:P0 and %4<>:P1 order by "
                                                  "StartTime,EndTime")
                                       .arg(LoadFields(), LoadTable(), SelectStr(), key));
  q->Params(0).SetInt64(idParent);
  q->Params(1).SetInt64(idExclude);
  q->ExecQuery();
  LoadFromQuery(*q);
}

// Replaces bare category ids with full category data. The categories are read once into a map, not
// per item. An id that is not among them keeps its category object as it is.
void TBaseTaskList::LoadCategories() {
  if (Count() == 0) return;
  TCategoryList categories(DB());
  categories.Load(TCategoryTypes{ctCategory, ctSubscriptionCat, ctGoogleShared});
  // The last category of an id wins, as a search from the end finds it.
  std::unordered_map<int32_t, TCategory*> byID;
  for (int i = 0; i < categories.Count(); ++i) byID[categories[i]->idCategory()] = categories[i];
  for (int i = 0; i < Count(); ++i) {
    TBaseTask* t = Get(i);
    // Looks without making, so that items without a category do not get an empty one.
    const int32_t id = t->CategoryOrNone().idCategory();
    if (id == 0) continue;
    // The data is copied, because the loaded categories are freed when this method ends.
    if (auto it = byID.find(id); it != byID.end()) t->Category().Assign(it->second, true);
  }
}

void TBaseTaskList::StoreToStream(QIODevice& Stream) {
  // The definitions go first: items keep their field values by index, which has a meaning only
  // together with them.
  FFields->StoreToStream(Stream);
  WriteInt32(Stream, Count());
  for (int i = 0; i < Count(); ++i) {
    // The kind of the object, as the reader makes it: an id read from a record may name
    // another kind, and the record would then not read back.
    WriteUInt8(Stream, dynamic_cast<const TTask*>(Get(i)) ? itTask : itToDo);
    Get(i)->StoreToStream(Stream);
  }
}

void TBaseTaskList::LoadFromStream(QIODevice& Stream) {
  // Old items are removed before the definitions they are read against are replaced.
  Clear();
  FFields->LoadFromStream(Stream);
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) {
    const auto kind = static_cast<TItemType>(ReadUInt8(Stream));
    // A to-do list holds to-dos only (its items are used as to-dos throughout).
    if (ItemType() == itToDo && kind != itToDo) throw EQIROError(QStringLiteral("Stream read error"));
    // The item joins the list before its record is read, since reading needs the list for its
    // calendar and side rows. If the stream fails midway, the items added so far stay in the list.
    AddNew(kind)->LoadFromStream(Stream);
  }
}
