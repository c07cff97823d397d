/*
 * Keeps the field values of one contact or group as a sparse list sorted by field position, each
 * value in a plain and an HTML form, and moves them between database, streams and other contacts.
 * Positions get their meaning from the field definitions of the owning list, which its contacts
 * share. A setter normalises the value, leaves an unchanged one alone, and otherwise stores both
 * forms and brings the subject up to date. Storing is split into the main row and the side rows,
 * which are date tasks, picture and attachments. Picture, group names and expanded links are
 * fetched only when asked for.
 */
#include "model/contacts/Contacts.h"

#include <QBuffer>
#include <algorithm>
#include <map>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "foundation/TextTags.h"
#include "model/contacts/ContactDateTasks.h"
#include "model/contacts/ContactLists.h"
#include "model/core/Attachments.h"
#include "model/core/ContactDates.h"
#include "model/core/DelimitedText.h"
#include "model/core/LinkLists.h"
#include "model/core/ModelHelpers.h"
#include "model/core/StreamStrings.h"
#include "model/fields/FieldsData.h"

namespace {
const QString CRLF = QStringLiteral("\r\n");



// Cuts everything up to code 32 from the end, so trailing line breaks go as well, while leading
// blanks stay (trimmed() would take both).
QString TrimRight(const QString& S) {
  qsizetype n = S.size();
  while (n > 0 && S[n - 1].unicode() <= 32) --n;
  return S.left(n);
}

QString DateTimeText(TDateTime D) {
  return FormatDateTime(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat, D);
}

// "|"-delimited text; an entry holding "|" or a double quote is quoted, inner quotes doubled.
QString ToDelimitedText(const QStringList& L) {
  // A single empty entry would join to an empty text, just as an empty list does; the quoted pair
  // keeps the two apart.
  if (L.size() == 1 && L[0].isEmpty()) return QStringLiteral("\"\"");
  QStringList parts;
  parts.reserve(L.size());
  for (const QString& s : L) {
    if (s.contains(u'|') || s.contains(u'"'))
      parts << u'"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    else
      parts << s;
  }
  return parts.join(u'|');
}

}  // namespace

// --- creation and access -------------------------------------------------------------------

TContact::TContact(TQIROItemList* List) : TContact(List, itContact) {}

// List must be a TContactList: the cast is unchecked, and the default account is read from it
// right here.
TContact::TContact(TQIROItemList* List, TItemType ItemType) : TQIROItem(List, ItemType) {
  FidAccount = static_cast<TContactList*>(List)->DefaultidAccount();
  FAvaColor = DrawAvaColor();
}

TContact::~TContact() = default;

TContactList* TContact::List() const { return static_cast<TContactList*>(TQIROItem::List()); }
TContactFieldList& TContact::Fields() const { return List()->Fields(); }
bool TContact::IsGroupList() const { return List()->Group(); }

int32_t TContact::DrawAvaColor() {
  // Three separate statements of one declaration fix the order of the draws, so a given seed
  // yields the same colour. Draws of 0, 100 and 199 become the bytes 25, 125 and 224, that is
  // 0x197DE0. The added 25 also keeps the result from being 0, which LoadKindColumns takes for no
  // stored colour.
  const uint32_t r1 = SysRandom(200), r2 = SysRandom(200), r3 = SysRandom(200);
  return static_cast<int32_t>(((r1 + 25) << 16) | ((r2 + 25) << 8) | (r3 + 25));
}

void TContact::SetidAccount(int32_t Value) { Change(FidAccount, Value); }

// Made on first write access. Readers test FExtras instead, so that looking at a contact does not
// allocate anything.
TContact::TExtras& TContact::Extras() {
  if (!FExtras) FExtras = std::make_unique<TExtras>();
  return *FExtras;
}

// --- the values ----------------------------------------------------------------------------

namespace {
const QString NoValue;

// Finds the first entry at or after Index, so the caller must still compare Pos: with entries at
// 0, 3 and 7, Index 5 yields the one at 7. It relies on the values staying sorted by position.
template <class V>
auto FindValue(V& Values, int Index) {
  return std::lower_bound(Values.begin(), Values.end(), Index, [](const auto& v, int i) { return v.Pos < i; });
}
}  // namespace

// The reference points into the value list or at the shared empty string; do not hold it across a
// call that inserts or clears values.
const QString& TContact::PlainAt(int Index) const {
  const auto it = FindValue(FValues, Index);
  return it != FValues.end() && it->Pos == Index ? it->Plain : NoValue;
}

const QString& TContact::HTMLAt(int Index) const {
  const auto it = FindValue(FValues, Index);
  return it != FValues.end() && it->Pos == Index ? it->HTML : NoValue;
}

// Inserting at the found place keeps the list sorted. The count covers gaps too: with a count of
// 2, Index 5 makes it 6, and positions without an entry read as empty.
TContact::TValue& TContact::ValueAt(int Index) {
  FValueCount = std::max(FValueCount, Index + 1);
  auto it = FindValue(FValues, Index);
  if (it == FValues.end() || it->Pos != Index) it = FValues.insert(it, TValue{Index, QString(), QString()});
  return *it;
}

void TContact::PutValue(int Index, const QString& HTML, const QString& Plain) {
  TValue& v = ValueAt(Index);
  v.HTML = HTML;
  // For text without markup both forms take the same QString, whose characters Qt then shares
  // instead of holding them twice.
  v.Plain = Plain == HTML ? HTML : Plain;
}

void TContact::ClearValues() {
  FValues.clear();
  FValueCount = 0;
}

// FHasPicture stays as it is, so GetPicture can still read the picture again. The links flag goes
// back to false because values read anew may hold link ids.
bool TContact::DropContent() {
  // The values are the bulk of a contact.
  ClearValues();
  FValues.shrink_to_fit();
  FTags.clear();
  if (FExtras) {
    FExtras->GroupNames.clear();
    FExtras->Picture.reset();
  }
  FFieldsHTMLLinksLoaded = false;
  return true;
}

// Fills the gaps with empty strings: entries at 0 and 2 with a count of 4 give four strings, the
// second and fourth empty.
QStringList TContact::PlainList() const {
  QStringList l(FValueCount);
  for (const TValue& v : FValues) l[v.Pos] = v.Plain;
  return l;
}

QStringList TContact::HTMLList() const {
  QStringList l(FValueCount);
  for (const TValue& v : FValues) l[v.Pos] = v.HTML;
  return l;
}

// --- reading values ------------------------------------------------------------------------

QString TContact::GetField(int Index) const {
  if (Index < 0) return QString();
  const TContactFieldList& fl = Fields();
  const TContactField* f = Index < fl.Count() ? fl[Index] : nullptr;
  // Past the last value an enabled yes/no field still shows its second word, as it does for a
  // stored value other than "1"; other fields are empty there.
  if (Index >= FValueCount) {
    if (f && Index < fl.EnabledCount() && f->StoredFieldType() == ftYesNo) return f->Values().value(1);
    return QString();
  }
  const QString& v = PlainAt(Index);
  if (!f) return v;
  const TFieldType stored = f->StoredFieldType();
  if (stored == ftYesNo) return v == u"1" ? f->Values().value(0) : f->Values().value(1);
  if (f->GetFieldType() == ftCheckBox) return v.isEmpty() ? QString() : GetLangSubStr(27, 0);
  // A stored choice that the definition no longer offers reads as empty but is not removed from
  // the contact.
  if (stored == ftComboBox) return f->Values().contains(v) ? v : QString();
  if (stored == ftCheckList) {
    // Only items the definition still offers are shown: a, b and c with the choices a and c give
    // "a, c".
    QStringList items, shown;
    SetTextToStrings(v, items);
    for (const QString& s : items)
      if (f->Values().contains(s)) shown << s;
    return shown.join(QStringLiteral(", "));
  }
  return v;
}

// The listed ids are answered from the contact itself. Any other goes through its definition, and
// an id without one ends in GetField with a negative index, which gives an empty text.
QString TContact::GetFieldByID(int32_t idField) {
  switch (idField) {
    case cfGroupNames: return GetGroupNames();
    case cfAttachments: return AttachmentNames();
    case cfCreated: return DateTimeText(FCreated);
    case cfLastChanged: return DateTimeText(FLastChanged);
    case cfTags: return Tags();
    default: return GetField(Fields().IndexOfField(idField, false));
  }
}

void TContact::EnsureLinksExpanded() {
  if (FFieldsHTMLLinksLoaded) return;
  // Set before the work, so the values are expanded once per load, even when the quick search
  // finds no link at all.
  FFieldsHTMLLinksLoaded = true;
  if (!HTMLList().join(QString()).toLower().contains(QLatin1String("<a href="))) return;
  for (TValue& v : FValues) v.HTML = ExpandLinks(v.HTML);
}

QString TContact::GetFieldHTML(int Index) {
  const TContactFieldList& fl = Fields();
  // Only enabled text fields have a tagged form to give; the others return their display text, a
  // yes/no field its word and not "1" or "0". Normalise turns that word back when Assign passes it
  // on.
  if (Index < 0 || Index >= fl.EnabledCount() || fl[Index]->StoredFieldType() != ftText) return GetField(Index);
  if (Index >= FValueCount) return QString();
  EnsureLinksExpanded();
  return HTMLAt(Index);
}

QString TContact::GetFieldByIDHTML(int32_t idField) {
  if (idField == cfTags) return TagsHTML();
  // Relies on the numeric order of these ids: those from cfGroupNames up to just before cfTags
  // have no tagged form and are given as plain text.
  if (idField >= cfGroupNames && idField < cfTags) return GetFieldByID(idField);
  return GetFieldHTML(Fields().IndexOfField(idField, false));
}

// --- setting values ------------------------------------------------------------------------

QString TContact::Normalise(const TContactField& Field, const QString& Value, bool FilterCheckList) const {
  switch (Field.GetFieldType()) {
    case ftDate:
      // A text that is no date becomes empty; a readable one is kept as it was typed, not
      // reformatted.
      return StrToContactDate(Value).IsZero() ? QString() : Value;
    case ftYesNo:
      // No answer stays empty and is not turned into "0", although GetField shows the same word
      // for both.
      if (Value.isEmpty()) return Value;
      return Value == Field.Values().value(0) ? QStringLiteral("1") : QStringLiteral("0");
    case ftCheckList: {
      // The tagged way keeps items this definition does not offer; GetField leaves them out when
      // reading.
      if (!FilterCheckList) return Value;
      QStringList items, kept;
      SetTextToStrings(Value, items);
      for (const QString& s : items)
        if (Field.Values().contains(s)) kept << s;
      return StringsToCommaText(kept);
    }
    default:
      return Value;
  }
}

// Must run after the value is stored, since it reads the name fields back. A contact's subject is
// first and last name, or the company when both are empty; a group's is its name. The flag set
// here makes StoreSideRows write every date task again, as their titles carry the subject.
void TContact::ApplyNameRule(int32_t idField, const QString& Plain) {
  if (idField != cfFirstName && idField != cfLastName && idField != cfCompany && idField != cfGroupName) return;
  if (IsGroupList()) {
    FSubject = Plain;
  } else {
    FSubject = (GetFieldByID(cfFirstName) + u' ' + GetFieldByID(cfLastName)).trimmed();
    if (FSubject.isEmpty()) FSubject = GetFieldByID(cfCompany);
  }
  FSubjectChanged = true;
}

// Returns true only when the value really changed; the by-id setters use that to note changed
// dates.
bool TContact::SetPlainAt(int Index, const QString& Value) {
  TContactFieldList& fl = Fields();
  // Values live only at the positions of enabled fields.
  if (Index < 0 || Index >= fl.EnabledCount()) return false;
  const TContactField& f = *fl[Index];
  QString v = Normalise(f, Value, true);
  if (f.idField() != cfNotes) v = CheckChar(v);
  // An unchanged value leaves the lists as they are, an empty one past their end too: else the
  // lists' lengths, and the stream record, would depend on which values were set.
  if (PlainAt(Index) == v) return false;
  // Called while the old value is still in place; PutValue below overwrites it.
  DoBeforeChange();
  PutValue(Index, TextToHTML(v), v);
  Touch();
  ApplyNameRule(f.idField(), v);
  return true;
}

bool TContact::SetTaggedAt(int Index, const QString& Value) {
  TContactFieldList& fl = Fields();
  if (Index < 0 || Index >= fl.EnabledCount()) return false;
  // The other values must carry full links before any of them is stored again: the text
  // links are rebuilt from the values when the contact is written.
  EnsureLinksExpanded();
  // Nothing over nothing (a copy passes every field, most of them empty): no value normalises
  // to more than it was.
  if (Value.isEmpty() && HTMLAt(Index).isEmpty()) return false;
  const TContactField& f = *fl[Index];
  QString v = Normalise(f, Value, false);
  if (f.idField() != cfNotes) v = CheckChar(v);
  if (HTMLAt(Index) == v) return false;  // the values as they are (see SetPlainAt)
  DoBeforeChange();
  PutValue(Index, v, PlainOf(v));
  Touch();
  // Takes the plain form, so that no markup gets into the subject.
  ApplyNameRule(f.idField(), PlainAt(Index));
  return true;
}

// The read-only test sits here and not in SetPlainAt or SetTaggedAt, because Assign calls
// SetTaggedAt directly and a full copy must be able to fill a read-only contact.
void TContact::SetField(int Index, const QString& Value) {
  if (!NetworkReadOnly()) SetPlainAt(Index, Value);
}

void TContact::SetFieldHTML(int Index, const QString& Value) {
  if (!NetworkReadOnly()) SetTaggedAt(Index, Value);
}

namespace {
// The position a by-id setter writes to, enabling a disabled field for a non-empty value.
int PositionForSet(TContactFieldList& fl, int32_t idField, const QString& Value) {
  int P = fl.IndexOfField(idField, false);
  if (P < 0) return -1;
  // Disabled definitions stand behind the enabled ones. Enabling one changes the definitions of
  // the whole list, so an empty value is not worth it and gives -1, nothing to write. Callers must
  // use the position returned by AddField.
  if (P >= fl.EnabledCount()) {
    if (Value.isEmpty()) return -1;
    P = fl.AddField(QString(), idField);
  }
  return P;
}
}  // namespace

void TContact::SetFieldByID(int32_t idField, const QString& Value) {
  if (NetworkReadOnly()) return;
  TContactFieldList& fl = Fields();
  const int P = PositionForSet(fl, idField, Value);
  // A changed date is noted by field id, so that StoreSideRows can update just its task when
  // neither name nor readers changed.
  if (P >= 0 && SetPlainAt(P, Value) && fl[P]->StoredFieldType() == ftDate)
    Extras().DateFieldChanged.insert(QString::number(idField));
}

void TContact::SetFieldByIDHTML(int32_t idField, const QString& Value) {
  if (NetworkReadOnly()) return;
  TContactFieldList& fl = Fields();
  const int P = PositionForSet(fl, idField, Value);
  if (P >= 0 && SetTaggedAt(P, Value) && fl[P]->StoredFieldType() == ftDate)
    Extras().DateFieldChanged.insert(QString::number(idField));
}

// Splits at the second space, or at the only one: "A B C D" gives "A B" and "C D", "A B" gives "A"
// and "B". Without a space only the first name is set and the last name stays as it was.
void TContact::SetFullName(const QString& Value) {
  int p = Value.indexOf(u' ');
  if (p < 0) {
    SetFieldByID(cfFirstName, Value);
    return;
  }
  const int second = Value.indexOf(u' ', p + 1);
  if (second >= 0) p = second;
  SetFieldByID(cfFirstName, Value.left(p));
  SetFieldByID(cfLastName, Value.mid(p + 1));
}

// --- texts ---------------------------------------------------------------------------------

QString TContact::GetShortText() const { return FSubject.trimmed() + CRLF + GetField(Fields().IndexOfField(cfCompany, false)); }

// Joins the filled, enabled parts whose parent is the address at Index, one per line in field
// order. Index must be a valid position; it is not tested.
QString TContact::AddressPiece(int Index) const {
  const TContactFieldList& fl = Fields();
  const int32_t address = fl[Index]->idField();
  QString piece;
  for (int i = 0; i < fl.EnabledCount(); ++i) {
    if (fl[i]->GetFieldType() != ftAddress || fl[i]->idParent() != address) continue;
    const QString v = GetField(i);
    if (!v.isEmpty()) piece += v + CRLF;
  }
  return TrimRight(piece);
}

QString TContact::ValuesText() const {
  const TContactFieldList& fl = Fields();
  QString result;
  for (int i = 0; i < fl.EnabledCount(); ++i) {
    const TContactField* f = fl[i];
    QString piece;
    if (f->GetFieldType() == ftAddress) {
      // The part that is its own parent stands for the whole address, so the block appears once,
      // at that part's place.
      if (f->idParent() != f->idField()) continue;
      piece = AddressPiece(i);
    } else {
      piece = GetField(i);
    }
    if (!piece.isEmpty()) result += piece + CRLF;
  }
  return result;
}

QString TContact::GetForNoteText() const { return TrimRight(ValuesText()); }

QString TContact::GetFullText() const { return (ValuesText() + CRLF + Tags()).trimmed(); }

QString TContact::GetFirstAddress() const {
  const TContactFieldList& fl = Fields();
  QString result;
  int32_t address = 0;
  for (int i = 0; i < fl.EnabledCount(); ++i) {
    const TContactField* f = fl[i];
    if (f->GetFieldType() != ftAddress) continue;
    // The first filled part decides which address is taken. Later parts are joined by spaces until
    // one of another address turns up; other fields in between are passed over, and empty parts
    // add nothing because of the trimming.
    if (address == 0) {
      if (GetField(i).isEmpty()) continue;
      address = f->idParent();
    } else if (f->idParent() != address) {
      break;
    }
    result = (result + u' ' + GetField(i)).trimmed();
  }
  return result;
}

QString TContact::GetGroupNames() {
  // The list is asked to load the names unless it already has; GroupNames returns whatever is held
  // without loading.
  if (!List()->GroupNamesLoaded()) List()->LoadGroupNames();
  return GroupNames();
}

const QString& TContact::GroupNames() const { return FExtras ? FExtras->GroupNames : NoValue; }

void TContact::SetGroupNames(const QString& Value) {
  // Without extras the names already read as empty, so an empty value need not create them.
  if (FExtras || !Value.isEmpty()) Extras().GroupNames = Value;
}

void TContact::UpdateGroupNames() {
  // Reads the names for this contact alone. The test on G.Status also drops assignees the left
  // join found no group for, since null does not equal 0.
  TSQLRef q = DB().PrepareReadSQL(QStringLiteral(
      "select Subject from Assignees A left join GroupEditView G on idTask=G.idContact where A.idContact=:P0 and "
      "G.Status=0 and idTask in(select idContact from GroupEditView)"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  QStringList names;
  while (!q->Eof()) {
    names << q->Field(0).AsString();
    q->Next();
  }
  q->Close();
  SetGroupNames(names.join(QStringLiteral(", ")));
}

bool TContact::IsEmpty() {
  // Values at positions of disabled fields do not count.
  const int n = std::min<int>(Fields().EnabledCount(), FValueCount);
  for (const TValue& v : FValues)
    if (v.Pos < n && !v.Plain.isEmpty()) return false;
  // The attachment names cost a query: asked last.
  return !FHasPicture && AttachmentNames().isEmpty();
}

// Goes through this contact's enabled fields and looks up the other's values by id, because the
// two may belong to lists with different positions. Blanks at either end make no difference.
bool TContact::IsEqual(TContact& Contact) {
  const TContactFieldList& fl = Fields();
  for (int i = 0; i < fl.EnabledCount(); ++i)
    if (GetField(i).trimmed() != Contact.GetFieldByID(fl[i]->idField()).trimmed()) return false;
  return true;
}

// --- picture -------------------------------------------------------------------------------

void TContact::PictureChangedEvent() {
  // Leaves FModified alone: a new picture by itself does not mark the main row for writing, which
  // is why StorePicture writes LastChanged too.
  FLastChanged = Now();
  FPictureChanged = true;
}

// Gives a picture object even when the contact has none, then an empty one. The contact owns it,
// and dropping the content or removing the picture frees it.
TContactPicture* TContact::GetPicture() {
  if (TContactPicture* made = PictureIfAny()) return made;
  std::unique_ptr<TContactPicture>& picture = Extras().Picture;
  picture = std::make_unique<TContactPicture>();
  if (FHasPicture) {
    TSQLRef q = DB().PrepareReadSQL(QStringLiteral("select Picture from %1 where idContact=:P0").arg(List()->LoadTable()));
    q->Params(0).SetInt64(FidItem);
    q->ExecQuery();
    if (!q->Eof()) picture->LoadFromBytes(q->Field(0).AsBlob());
    q->Close();
  }
  // Connected only after loading: LoadFromBytes fires OnChange, and merely reading the picture
  // would otherwise count as a change and stamp the contact.
  picture->OnChange = [this] { PictureChangedEvent(); };
  FPictureChanged = false;
  return picture.get();
}

void TContact::SetPicture(const TContactPicture* Picture) {
  const bool graphic = Picture && Picture->HasGraphic();
  // A null or empty picture means removal, which has nothing to do when the contact has no
  // picture.
  if (NetworkReadOnly() || (!graphic && !FHasPicture)) return;
  if (graphic) {
    std::unique_ptr<TContactPicture>& picture = Extras().Picture;
    if (!picture) {
      picture = std::make_unique<TContactPicture>();
      picture->OnChange = [this] { PictureChangedEvent(); };
    }
    picture->Assign(*Picture);
  } else {
    // The picture goes without firing its OnChange, so the change is recorded by hand; in the
    // other branch Assign fires it.
    if (FExtras) FExtras->Picture.reset();
    PictureChangedEvent();
  }
  FHasPicture = graphic;
}

// Opens and commits its own transaction unless the caller already has one. A change without a
// graphic left writes null, which removes the stored picture.
void TContact::StorePicture(bool InTransaction) {
  if (!FPictureChanged) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  if (TContactPicture* picture = PictureIfAny(); picture && picture->HasGraphic()) {
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update ContactEditView set LastChanged=:P0,Picture=:P1 where idContact=:P2"));
    q->Params(0).SetDateTime(FLastChanged);
    q->Params(1).SetBlob(picture->Data());
    q->Params(2).SetInt64(FidItem);
    q->ExecQuery();
  } else {
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update ContactEditView set LastChanged=:P0,Picture=null where idContact=:P1"));
    q->Params(0).SetDateTime(FLastChanged);
    q->Params(1).SetInt64(FidItem);
    q->ExecQuery();
  }
  FPictureChanged = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- storage -------------------------------------------------------------------------------

void TContact::ReadFieldsData(const QByteArray& Data) {
  ClearValues();
  const TContactFieldList& fl = Fields();
  ParseFieldsData(Data, [&](int32_t id, const QByteArray& bytes) {
    const int P = fl.IndexOfField(id, true);
    // Data for an id without a position here is skipped. The order of the data does not matter, as
    // PutValue sorts each value in.
    if (P < 0) return;
    const QString v = fl[P]->StoredFieldType() == ftDate ? FormatContactDate(TDateTime(FieldsDataDate(bytes)))
                                                         : QString::fromUtf8(bytes);
    PutValue(P, v, PlainOf(v));
  });
  FValues.shrink_to_fit();  // held while the contact is: without the room of its growth
}

QByteArray TContact::BuildFieldsData() {
  const TContactFieldList& fl = Fields();
  TFieldsDataWriter w;
  const int n = std::min<int>(fl.EnabledCount(), FValueCount);
  for (const TValue& value : FValues) {
    const QString& v = value.HTML;
    // Leaving the loop is right because the values are sorted by position: all that follow lie
    // past the enabled fields too.
    if (value.Pos >= n) break;
    if (v.isEmpty()) continue;
    const TContactField* f = fl[value.Pos];
    // Dates go back from text to their binary form. Text is collapsed only when its links were
    // expanded before; otherwise it still has the form it was read in.
    if (f->StoredFieldType() == ftDate)
      w.AddDate(f->idField(), StrToContactDate(v).Value);
    else
      w.Add(f->idField(), FFieldsHTMLLinksLoaded ? CollapseLinks(v) : v);
  }
  return w.Data();
}

void TContact::LoadFromQuery(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInt64());
  FCreated = SQL.Field(1).AsDateTime();
  FLastChanged = SQL.Field(2).AsDateTime();
  FSubject = SQL.Field(3).AsString();
  // The fields data lies in two columns, split by BindMainRow, and must be joined before it is
  // parsed.
  ReadFieldsData(SQL.Field(4).AsByteArray() + SQL.Field(8).AsBlob());
  FidEditor = SQL.Field(5).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(6).AsInt64());
  // Remembered so that storing can tell whether the readers changed since the row was read.
  FStoredReadAccess = FReadAccess;
  FWriteAccess = static_cast<uint64_t>(SQL.Field(7).AsInt64());
  FTags = SQL.Field(9).AsString();
  FidAccount = SQL.Field(10).AsInteger();
  LoadKindColumns(SQL);
  // The flags are reset after all columns are read, so the loading itself does not count as a
  // change.
  FModified = false;
  FUserDataModified = false;
  FAttNamesLoaded = false;
  FFieldsHTMLLinksLoaded = false;
  FSubjectChanged = false;
  FIsStored = true;
}

void TContact::LoadKindColumns(TSQL& SQL) {
  // The column only tells whether there is a picture; the bytes are read by GetPicture when first
  // needed.
  FHasPicture = SQL.Field(11).AsInt64() != 0;
  FAvaColor = SQL.Field(12).AsInteger();
  if (FAvaColor == 0) {
    // No stored colour: the same one on every load, derived from the id.
    SysRandSeed = static_cast<uint32_t>(FidItem);
    FAvaColor = DrawAvaColor();
  }
}

// Parameter 9 is the one slot of the main row that differs by kind; a group binds its own value
// there.
void TContact::BindKindColumn(TSQL& SQL) { SQL.Params(9).SetInteger(FAvaColor); }

bool TContact::NeedsStore() const { return FModified || FUserDataModified || FPictureChanged; }

void TContact::DoStore() {
  // Noted before the base class stores, because StoreSideRows must know whether the contact itself
  // was changed, whatever has become of FModified by then.
  FMainRowPending = FModified;
  TQIROItem::DoStore();
}

void TContact::BindMainRow(TSQL& SQL, bool New) {
  // The text links are rebuilt from the values: a value with full links registers them again
  // (values still holding link ids keep the stored links). Rebuilding is no change of the
  // contact, so its LastChanged stays.
  const TDateTime lastChanged = FLastChanged;
  if (FFieldsHTMLLinksLoaded && LinksIfAny()) LinksIfAny()->Clear();
  // Must follow the clearing of the links, as building the data registers them again. The two
  // parts go into parameters 3 and 4.
  const auto [data1, data2] = SplitFieldsData(BuildFieldsData(), ContactFieldsDataSplit);
  FLastChanged = lastChanged;
  SQL.Params(0).SetDateTime(FCreated);
  SQL.Params(1).SetDateTime(FLastChanged);
  BindText(SQL.Params(2), FSubject);
  if (data1.isEmpty())
    SQL.Params(3).SetNull();
  else
    SQL.Params(3).SetBytes(data1);
  SQL.Params(4).SetBlob(data2);
  SQL.Params(5).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(6).SetInt64(static_cast<int64_t>(FWriteAccess));
  BindText(SQL.Params(7), FTags);
  SQL.Params(8).SetInteger(FidAccount);
  BindKindColumn(SQL);
  SQL.Params(10).SetInt64(FidItem);
}

void TContact::StoreSideRows(bool New) {
  if (FMainRowPending) {
    FMainRowPending = false;
    TContactFieldList& fl = Fields();
    // Otherwise only the tasks of the dates noted as changed are written, which spares the rest.
    if (FSubjectChanged || FReadAccess != FStoredReadAccess) {
      // The task titles carry the name and the tasks the readers: every date definition,
      // enabled or not.
      for (int i = 0; i < fl.Count(); ++i)
        if (fl[i]->StoredFieldType() == ftDate) StoreDateField(i);
    } else {
      if (FExtras)
        for (const QString& id : FExtras->DateFieldChanged) StoreDateField(fl.IndexOfField(id.toInt(), false));
    }
    if (FExtras) FExtras->DateFieldChanged.clear();
    // Updated only after the date tasks, since StoreDateField compares the readers with the old
    // value to decide whether to pass them on.
    FStoredReadAccess = FReadAccess;
  }
  // True because the transaction is already open here. The picture stands outside the block above:
  // it may have changed while the main row did not.
  StorePicture(true);
  if (AttachmentsIfAny()) Attachments().Store(true, false);
}

// Brings the task of one date field in line with its value: no date, or a task category of -1,
// deletes the task, anything else goes to the hook that stores it.
void TContact::StoreDateField(int Index) {
  TContactFieldList& fl = Fields();
  if (Index < 0 || Index >= fl.Count()) return;
  TContactField& f = *fl[Index];
  if (f.StoredFieldType() != ftDate) return;
  const TDateTime d = StrToContactDate(PlainAt(Index));
  TDB& db = DB();
  if (d.IsZero() || f.TaskCategory() == -1) {
    // A contact made under a new id has no task to delete yet.
    if (KnownNew()) return;
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("delete from TaskEditView where idField=:P0 and idContact=:P1"));
    q->Params(0).SetInteger(f.idField());
    q->Params(1).SetInt64(FidItem);
    q->ExecQuery();
    return;
  }
  const TContactTaskHooks& hooks = ContactTaskHooks();
  // Without a hook no task is written; the deletion above works without one.
  if (!hooks.StoreDateTask) return;
  TContactDateTask t;
  t.DB = &db;
  t.idContact = FidItem;
  t.idField = f.idField();
  t.Start = ContactDateTaskStart(d, Now());
  // TDateTime counts in days, so the task ends exactly 24 hours after its start.
  t.End = t.Start + 1.0;
  int y, h, mi, s, ms;
  // Month and day come from the date itself, not from the computed start; year and time of day are
  // dropped.
  DecodeDateTime(d, y, t.Month, t.Day, h, mi, s, ms);
  // All three texts are passed in one arg call, so a "%2" within a name is not taken for a
  // placeholder.
  t.TitleHTML = QStringLiteral("<a href=\"%1\">%2</a>. %3").arg(Link(), FSubject, f.GetName());
  // A contact whose readers changed since its row was written hands them on whatever they are
  // (made public again, its tasks are public again); otherwise only a restricted contact does.
  t.SetAccess = Status() != isPublic || FReadAccess != FStoredReadAccess;
  t.Access = FReadAccess;
  TContactField* field = &f;
  // Run only if the hook asks for it. For birthday and anniversary the category is prepared first
  // and read afterwards, so the value returned is the current one.
  t.NewTaskCategory = [&db, field] {
    if (field->idField() == cfBirthday || field->idField() == cfAnniversary) PrepareDateFieldCategory(db, *field);
    return field->TaskCategory();
  };
  TContactList* list = List();
  t.BirthdaysCalendar = [list] { return list->BirthdaysCalendar(true); };
  hooks.StoreDateTask(t);
}

// Updates the position under the parent and inserts a row when there was none to update. The flag
// is cleared at the end, so a further call, even for another parent, writes nothing until it is
// set again.
void TContact::StoreIndex(int64_t idParent) {
  if (!FUserDataModified) return;
  TDB& db = DB();
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update IndexView set ItemIndex=:P0 where idParent=:P1 and idItem=:P2"));
  q->Params(0).SetInteger(FIndex);
  q->Params(1).SetInt64(idParent);
  q->Params(2).SetInt64(FidItem);
  q->ExecQuery();
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into IndexView (ItemIndex,idParent,idItem) values(:P0,:P1,:P2)"));
    q->Params(0).SetInteger(FIndex);
    q->Params(1).SetInt64(idParent);
    q->Params(2).SetInt64(FidItem);
    q->ExecQuery();
  }
  FUserDataModified = false;
}

// --- copying -------------------------------------------------------------------------------

void TContact::Assign(TQIROItem& Item, bool FullCopy) {
  // Decides by the real type of the source: a contact takes the overload that copies values and
  // picture, any other item only what the base class copies.
  if (auto* c = dynamic_cast<TContact*>(&Item))
    Assign(*c, FullCopy);
  else
    TQIROItem::Assign(Item, FullCopy);
}

void TContact::Assign(TContact& Contact, bool FullCopy) {
  // A full copy goes through even on a read-only contact.
  if (NetworkReadOnly() && !FullCopy) return;
  if (FidAccount != Contact.FidAccount) {
    DoBeforeChange();
    FidAccount = Contact.FidAccount;
    Touch();
  }
  TContactFieldList& own = Fields();
  TContactFieldList& src = Contact.Fields();
  // Emptying and refilling the values below changes neither the name nor a date by itself:
  // only a name or a date value that differs afterwards may touch the contact's date tasks.
  auto dateValues = [&] {
    std::map<int32_t, QString> values;
    for (int i = 0; i < own.Count(); ++i)
      if (own[i]->StoredFieldType() == ftDate) values[own[i]->idField()] = PlainAt(i);
    return values;
  };
  // Taken before the values are cleared, to be compared with the outcome after the copy.
  const QString oldSubject = FSubject;
  const bool subjectChanged = FSubjectChanged;
  const std::set<QString> datesChanged = DateFieldChanged();
  const std::map<int32_t, QString> oldDates = dateValues();
  ClearValues();
  FFieldsHTMLLinksLoaded = true;  // an empty value list has nothing left to expand
  // By id: enables the own definition when needed (as the by-id setters do).
  auto setByID = [&](int32_t id, const QString& v) {
    const int P = PositionForSet(own, id, v);
    if (P >= 0) SetTaggedAt(P, v);
  };
  for (int P = 0; P < src.EnabledCount(); ++P) {
    TContactField* s = src[P];
    const int32_t id = s->idField();
    // Three cases: the same field at the same position is set directly, a field unknown here gets
    // a definition first, and one known at another position is set by its id.
    if (P < own.EnabledCount() && own[P]->idField() == id) {
      SetTaggedAt(P, Contact.GetFieldHTML(P));
    } else if (own.IndexOfField(id, false) < 0) {
      // An empty value is no reason to add a definition to this list.
      if (Contact.GetField(P).isEmpty()) continue;
      if (s->GetFieldType() == ftAddress) {
        if (s->idParent() != id) continue;  // parts come with their address
        own.AddAddress(s->AddressName(), id);
        // The parts by their ids: their positions in the source need not follow the address.
        for (int32_t k = 0; k <= 4; ++k) setByID(id + k, Contact.GetFieldByIDHTML(id + k));
        // Parts with ids beyond the five handled above: for address 100, part 103 is already
        // copied, while a part 120 with parent 100 is added here under its own id.
        for (int i = 0; i < src.EnabledCount(); ++i) {
          TContactField* part = src[i];
          const int32_t pid = part->idField();
          if (part->GetFieldType() != ftAddress || part->idParent() != id || (pid >= id && pid <= id + 4)) continue;
          own.AddAddressField(part->GetName(), id, pid);
          setByID(pid, Contact.GetFieldHTML(i));
        }
      } else {
        // The value is stored under the id of the definition that was added; a negative position
        // means there is none to write to.
        const int R = own.AddField(*s);
        if (R >= 0) setByID(own[R]->idField(), Contact.GetFieldHTML(P));
      }
    } else {
      setByID(id, Contact.GetFieldHTML(P));
    }
  }
  FValues.shrink_to_fit();
  // Filling in the name passes through half-built subjects ("A", then "A B") that set the flag
  // each time. Only a subject that differs in the end counts, besides a change noted earlier.
  FSubjectChanged = subjectChanged || FSubject != oldSubject;
  std::set<QString> dates = datesChanged;
  for (const auto& [id, value] : dateValues()) {
    const auto old = oldDates.find(id);
    // A date whose definition was added during the copy has no old value and is compared with an
    // empty one.
    if (value != (old == oldDates.end() ? QString() : old->second)) dates.insert(QString::number(id));
  }
  if (FExtras || !dates.empty()) Extras().DateFieldChanged = std::move(dates);
  SetGroupNames(Contact.GroupNames());
  if (FullCopy) {
    if (const TContactPicture* source = Contact.PictureIfAny()) {
      std::unique_ptr<TContactPicture>& picture = Extras().Picture;
      picture = std::make_unique<TContactPicture>(*source);
      // The copied picture brought along the source's OnChange, which would report changes to the
      // source contact; it must be pointed at this one.
      picture->OnChange = [this] { PictureChangedEvent(); };
    } else if (FExtras) {
      FExtras->Picture.reset();
    }
    // If the source has not loaded its picture, only the flags are copied, and GetPicture reads
    // the bytes when they are needed.
    FHasPicture = Contact.FHasPicture;
    FPictureChanged = Contact.FPictureChanged;
  } else if (Contact.PictureIfAny() || Contact.FHasPicture || FHasPicture) {
    // A source without a picture would only make an empty one to find that out.
    SetPicture(Contact.GetPicture());
  }
  FAvaColor = Contact.FAvaColor;
  // Runs last, so that Touch and ApplyNameRule, called by the setters above, cannot overwrite what
  // the base class copies.
  TQIROItem::Assign(Contact, FullCopy);
}

// --- streams -------------------------------------------------------------------------------

void TContact::StoreToStream(QIODevice& Stream) {
  TQIROItem::StoreToStream(Stream);
  // The reader takes the values as expanded, so link ids must not get into the stream.
  // LoadFromStream reads the parts in exactly the order written here.
  EnsureLinksExpanded();
  StoreStrToStream(Stream, PlainList().join(CRLF));
  StoreStrToStream(Stream, ToDelimitedText(HTMLList()));
  WriteInt32(Stream, FAvaColor);
  if (!IsGroupList()) {
    TContactPicture* p = GetPicture();
    // Without a picture an empty block is written, so the record of a contact keeps its shape;
    // groups have no such block, in reading as in writing.
    WriteBytes(Stream, p && p->HasGraphic() ? p->Data() : QByteArray());
  }
}

void TContact::LoadFromStream(QIODevice& Stream) {
  TQIROItem::LoadFromStream(Stream);
  const QString plain = LoadStrFromStream(Stream);
  const QStringList html = DelimitedTextToStrings(LoadStrFromStream(Stream), u'|');
  // Splitting an empty text would give one empty entry, hence the test.
  QStringList values = plain.isEmpty() ? QStringList() : plain.split(CRLF);
  // A value with a line break (the notes) spans several lines of the plain text; the tagged
  // values are quoted and stay whole, so the plain ones follow from them.
  if (values.size() != html.size()) {
    values.clear();
    for (const QString& v : html) values << PlainOf(v);
  }
  ClearValues();
  // Set from the record, because empty values are not put in and trailing ones would otherwise be
  // lost from the count.
  FValueCount = static_cast<int32_t>(html.size());
  for (int i = 0; i < FValueCount; ++i)
    if (!html[i].isEmpty() || !values[i].isEmpty()) PutValue(i, html[i], values[i]);
  FValues.shrink_to_fit();
  FFieldsHTMLLinksLoaded = true;
  FAvaColor = ReadInt32(Stream);
  if (!IsGroupList()) {
    const QByteArray bytes = ReadBytes(Stream);
    if (!bytes.isEmpty()) {
      FHasPicture = true;
      std::unique_ptr<TContactPicture>& picture = Extras().Picture;
      if (!picture) {
        picture = std::make_unique<TContactPicture>();
        picture->OnChange = [this] { PictureChangedEvent(); };
      }
      // OnChange is already connected here, unlike in GetPicture, so a picture from a stream
      // counts as changed and StorePicture will write it.
      picture->LoadFromBytes(bytes);
    } else if (FExtras) {
      FExtras->Picture.reset();
    }
  }
}
