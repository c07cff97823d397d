/*
 * Holds password entries whose values lie in two parallel lists, one plain and one tagged, where a
 * position means the field at that place in the owning list's field list. Setting one form derives
 * the other, so the two stay in step. From a row the values arrive as one packed record with link
 * ids; links are expanded on first use and collapsed again when the row is bound. Group names are
 * filled in for a whole list when first asked for. Entries read from a stream pass through a
 * temporary list and are mapped onto this one by field id.
 */
#include "model/passwords/PassEntries.h"

#include <QBuffer>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "foundation/TextTags.h"
#include "model/core/Attachments.h"
#include "model/core/DelimitedText.h"
#include "model/core/LinkLists.h"
#include "model/core/ModelHelpers.h"
#include "model/core/StreamStrings.h"
#include "model/fields/FieldsData.h"
#include "model/passwords/PassGroups.h"
#include "model/views/Views.h"
#include "platform/Errors.h"

namespace {
const QString CRLF = QStringLiteral("\r\n");




// The plain value back from the tagged form of a masked value (TextToHTML escapes only these).
QString UnmaskedPlain(const QString& Tagged) {
  QString s = Tagged;
  s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  return s;
}

// Subject is a VARCHAR(200): a longer title is cut at a whole character, not inside one
// (the title field itself keeps the whole text).
constexpr int SubjectBytes = 200;
QString SubjectForColumn(const QString& S) {
  QByteArray b = S.toUtf8();
  if (b.size() <= SubjectBytes) return S;
  // Steps back over UTF-8 continuation bytes. With 199 ASCII letters and an "é" the text has 201
  // bytes and byte 200 is the second half of the "é", so the cut moves to 199 and the whole letter
  // goes.
  int n = SubjectBytes;
  while (n > 0 && (static_cast<uint8_t>(b[n]) & 0xC0) == 0x80) --n;
  return QString::fromUtf8(b.left(n));
}

QString DateTimeText(TDateTime D) {
  return FormatDateTime(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat, D);
}

// Lines separated by CR LF, LF or CR; a line break at the end adds no empty line.
QStringList TextLines(const QString& Text) {
  QStringList lines;
  if (Text.isEmpty()) return lines;
  QString t = Text;
  // The pairs go first, else each CR LF would become two breaks.
  t.replace(CRLF, QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  lines = t.split(u'\n');
  // At most one empty line is dropped, so an empty last value survives the stream: "a" and "" are
  // written as "a", CR LF, CR LF, which splits into three parts and ends as two.
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// --- TPassEntry: values --------------------------------------------------------------------

TPassEntry::TPassEntry(TQIROItemList* List) : TQIROItem(List, itPassEntry) {}

TPassEntry::~TPassEntry() = default;

TPassEntryList* TPassEntry::List() const { return static_cast<TPassEntryList*>(FList); }
TPassEntryFieldList& TPassEntry::Fields() const { return List()->Fields(); }

// An index outside the list gives an empty text, so callers can pass the -1 of a field that was
// not found.
QString TPassEntry::GetField(int Index) const {
  if (Index < 0 || Index >= FFields.size()) return QString();
  return FFields[Index];
}

// Runs once per load: LoadFromQuery clears the flag because its values carry link ids, while a
// stream already holds full links.
void TPassEntry::EnsureLinksExpanded() {
  if (FFieldsHTMLLinksLoaded) return;
  FFieldsHTMLLinksLoaded = true;
  for (QString& v : FFieldsHTML) v = ExpandLinks(v);
}

QString TPassEntry::GetFieldHTML(int Index) {
  if (Index < 0 || Index >= FFieldsHTML.size()) return QString();
  EnsureLinksExpanded();
  return FFieldsHTML[Index];
}

QString TPassEntry::GetFieldByID(int32_t idField) {
  switch (idField) {
    case pfGroupNames:
      // The first request fills the names of every entry in the list, not just this one.
      if (!List()->GrNamesLoaded()) List()->LoadGroupNames();
      return FGroupNames;
    case pfAttachments: return AttachmentNames();
    case pfCreated: return DateTimeText(FCreated);
    case pfLastChanged: return DateTimeText(FLastChanged);
    case pfTags: return Tags();
    default: return GetField(Fields().IndexOfField(idField, false));
  }
}

QString TPassEntry::GetFieldByIDHTML(int32_t idField) {
  if (idField == pfTags) return TagsHTML();
  // Relies on the ids from pfGroupNames to pfLastChanged lying next to each other with no ordinary
  // field between them. pfTags is taken out before because it has a tagged form of its own.
  if (idField >= pfGroupNames && idField <= pfLastChanged) return GetFieldByID(idField);
  return GetFieldHTML(Fields().IndexOfField(idField, false));
}

// Grows the list with empty texts up to Index: for 4, a list of two ends with five. False means
// that there is no enabled field there and nothing was changed.
bool TPassEntry::Reach(QStringList& L, int Index) const {
  const int enabled = Fields().EnabledCount();
  // Values exist only for the enabled fields.
  if (Index < 0 || Index >= enabled) return false;
  while (L.size() <= Index) L.append(QString());
  return true;
}

void TPassEntry::SetPlainAt(int Index, const QString& Value) {
  // An unchanged value leaves the lists as they are, an empty one past their end too: else the
  // lists' lengths, and the stream record, would depend on which values were set.
  if (FFields.value(Index) == Value || !Reach(FFields, Index)) return;
  DoBeforeChange();
  FFields[Index] = Value;
  Reach(FFieldsHTML, Index);
  const QString tagged = TextToHTML(Value);
  if (FFieldsHTML[Index] != tagged) FFieldsHTML[Index] = tagged;
  Touch();
  // FSubject is what goes into the Subject column, so it has to follow the title.
  if (Fields()[Index]->idField() == pfTitle) FSubject = Value;
}

void TPassEntry::SetTaggedAt(int Index, const QString& Value) {
  if (Index < 0 || Index >= Fields().EnabledCount()) return;
  // The other values must hold their full links before the whole set counts as expanded:
  // else their link ids would be written without their link rows.
  EnsureLinksExpanded();
  if (FFieldsHTML.value(Index) == Value) return;  // the lists as they are (see SetPlainAt)
  Reach(FFieldsHTML, Index);
  DoBeforeChange();
  FFieldsHTML[Index] = Value;
  Reach(FFields, Index);
  const QString plain = PlainOf(Value);
  if (FFields[Index] != plain) FFields[Index] = plain;
  Touch();
  if (Fields()[Index]->idField() == pfTitle) FSubject = plain;
  FFieldsHTMLLinksLoaded = true;
}

void TPassEntry::SetField(int Index, const QString& Value) {
  if (NetworkReadOnly()) return;
  SetPlainAt(Index, Value);
}

void TPassEntry::SetFieldHTML(int Index, const QString& Value) {
  if (NetworkReadOnly()) return;
  SetTaggedAt(Index, Value);
}

// Finds where a value goes and, for a field that exists but is disabled, enables it when there is
// something to store. The position is then taken anew from AddField, and -1 tells the caller to
// drop the value.
int TPassEntry::PositionForSet(int32_t idField, const QString& Value) {
  TPassEntryFieldList& fl = Fields();
  int P = fl.IndexOfField(idField, false);
  if (P < 0) return -1;
  if (!fl[P]->IsEnabled()) {
    if (Value.isEmpty()) return -1;
    P = fl.AddField(QString(), idField);  // -1 without the right to edit fields
  }
  return P;
}

void TPassEntry::SetFieldByID(int32_t idField, const QString& Value) {
  if (NetworkReadOnly()) return;
  const int P = PositionForSet(idField, Value);
  if (P >= 0) SetPlainAt(P, Value);
}

void TPassEntry::SetFieldByIDHTML(int32_t idField, const QString& Value) {
  if (NetworkReadOnly()) return;
  const int P = PositionForSet(idField, Value);
  if (P >= 0) SetTaggedAt(P, Value);
}

void TPassEntry::SetIconIndex(int32_t Value) {
  if (Value == FIconIndex) return;
  DoBeforeChange();
  FIconIndex = Value;
  Touch();
}

QString TPassEntry::GetFullText() const {
  TPassEntryFieldList& fl = Fields();
  QString s;
  // FFields can be shorter than the enabled fields, since the setters grow it no further than
  // needed; so both limits are checked.
  for (int i = 0; i < fl.EnabledCount() && i < FFields.size(); ++i) {
    if (FFields[i].isEmpty() || fl[i]->idField() == pfRepeatPassword) continue;
    s += fl[i]->GetName() + QStringLiteral(": ") + FFields[i] + CRLF;
  }
  return s.trimmed();
}

bool TPassEntry::IsEmpty() {
  const int n = std::min<int>(Fields().EnabledCount(), static_cast<int>(FFields.size()));
  for (int i = 0; i < n; ++i)
    if (!FFields[i].isEmpty()) return false;
  return AttachmentNames().isEmpty();
}

// Fields are matched by id, so the entries may belong to lists with different field orders. Blanks
// at either end do not count, and a field the other entry lacks compares as empty.
bool TPassEntry::IsEqual(TPassEntry& PassEntry) {
  TPassEntryFieldList& fl = Fields();
  for (int i = fl.EnabledCount() - 1; i >= 0; --i)
    if (GetField(i).trimmed() != PassEntry.GetFieldByID(fl[i]->idField()).trimmed()) return false;
  return true;
}

bool TPassEntry::CheckRepeat() const {
  TPassEntryFieldList& fl = Fields();
  const int p = fl.IndexOfField(pfPassword, false);
  const int r = fl.IndexOfField(pfRepeatPassword, false);
  // Without both fields in use there is nothing to compare, so the check passes.
  if (p < 0 || r < 0 || !fl[p]->IsEnabled() || !fl[r]->IsEnabled()) return true;
  return GetField(p) == GetField(r);
}

// Writes the lists directly, without DoBeforeChange or Touch: filling in the repeat is no edit of
// the entry. ReadFieldsData needs it because BuildFieldsData leaves the repeat out of the record.
void TPassEntry::CopyPasswordToRepeat() {
  TPassEntryFieldList& fl = Fields();
  const int r = fl.IndexOfField(pfRepeatPassword, true);
  if (r < 0) return;
  const int p = fl.IndexOfField(pfPassword, false);
  Reach(FFields, r);
  Reach(FFieldsHTML, r);
  FFields[r] = GetField(p);
  FFieldsHTML[r] = p >= 0 && p < FFieldsHTML.size() ? FFieldsHTML[p] : QString();
}

// --- TPassEntry: copy and group names ------------------------------------------------------

void TPassEntry::Assign(TPassEntry& PassEntry, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  FFields.clear();
  FFieldsHTML.clear();
  TPassEntryFieldList& source = PassEntry.Fields();
  TPassEntryFieldList& own = Fields();
  // Values are carried over by field id, not by position. GetFieldHTML expands the source's links
  // first, so that its link ids do not get into this entry.
  for (int i = 0; i < source.EnabledCount(); ++i) {
    int32_t id = source[i]->idField();
    const QString value = PassEntry.GetFieldHTML(i);
    if (!own.FindField(id)) {
      if (value.isEmpty()) continue;
      const int P = own.AddField(*source[i]);
      if (P < 0) continue;
      // AddField may give the copied field another id here, so it is read back.
      id = own[P]->idField();
    }
    const int P = PositionForSet(id, value);
    if (P < 0) continue;
    // A secret goes over as it is: its tagged form ("<" and ">" escaped, "&" not) does not
    // always lead back to the same text.
    if (source[i]->Masked())
      SetPlainAt(P, PassEntry.GetField(i));
    else
      SetTaggedAt(P, value);
  }
  FGroupNames = PassEntry.FGroupNames;
  SetIconIndex(PassEntry.FIconIndex);
  // Comes after the setters, which touch the entry, so that what it copies has the last word.
  TQIROItem::Assign(PassEntry, FullCopy);
}

void TPassEntry::Assign(TQIROItem& Item, bool FullCopy) { Assign(static_cast<TPassEntry&>(Item), FullCopy); }

// Refreshes this entry alone. In Assignees, idContact holds the entry and idTask the group; groups
// that are not live or not in the view are left out.
void TPassEntry::UpdateGroupNames() {
  TSQLRef q = DB().PrepareReadSQL(
      QStringLiteral("select Subject from Assignees A left join PassGroupEditView G on idTask=G.idPassGroup where "
                     "A.idContact=:P0 and G.Status=0 and idTask in(select idPassGroup from PassGroupEditView)"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  QStringList names;
  while (!q->Eof()) {
    names << q->Field(0).AsString();
    q->Next();
  }
  q->Close();
  FGroupNames = names.join(QStringLiteral(", "));
}

// --- TPassEntry: rows ----------------------------------------------------------------------

void TPassEntry::ReadFieldsData(const QByteArray& Data) {
  TPassEntryFieldList& fl = Fields();
  const int enabled = fl.EnabledCount();
  FFields.clear();
  FFieldsHTML.clear();
  // The lists start at full length, so each record can be put at its field's position and missing
  // ones stay empty.
  for (int i = 0; i < enabled; ++i) {
    FFields.append(QString());
    FFieldsHTML.append(QString());
  }
  ParseFieldsData(Data, [&](int32_t id, const QByteArray& Bytes) {
    const int P = fl.IndexOfField(id, true);
    if (P < 0) return;  // not an enabled field: the value is dropped
    const QString value = QString::fromUtf8(Bytes);
    // Masked values are stored plain and tagged here, others are stored tagged and stripped here.
    // BuildFieldsData has to make the same choice, or a value would be read back in the wrong
    // form.
    if (fl[P]->Masked()) {
      FFields[P] = value;
      FFieldsHTML[P] = TextToHTML(value);
    } else {
      FFieldsHTML[P] = value;
      FFields[P] = PlainOf(value);
    }
  });
  CopyPasswordToRepeat();
}

QByteArray TPassEntry::BuildFieldsData() {
  TPassEntryFieldList& fl = Fields();
  TFieldsDataWriter w;
  for (int i = 0; i < fl.EnabledCount(); ++i) {
    const QString tagged = GetFieldHTML(i);
    if (tagged.isEmpty() || fl[i]->idField() == pfRepeatPassword) continue;
    // A value too long for its record's 4-digit length is cut at a whole character.
    w.Add(fl[i]->idField(), fl[i]->Masked() ? GetField(i) : CollapseLinks(tagged));
  }
  return w.Data();
}

void TPassEntry::LoadFromQuery(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInt64());
  FCreated = SQL.Field(1).AsDateTime();
  FSubject = SQL.Field(3).AsString();
  // The two columns are parts of one byte sequence, split by BindMainRow, and have to be joined
  // before parsing.
  ReadFieldsData(SQL.Field(4).AsByteArray() + SQL.Field(8).AsByteArray());
  FLastChanged = SQL.Field(2).AsDateTime();
  FidEditor = SQL.Field(5).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(6).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(7).AsInt64());
  FTags = SQL.Field(9).AsString();
  FIconIndex = SQL.Field(10).AsInteger();
  FModified = false;
  FUserDataModified = false;
  FAttNamesLoaded = false;
  // ReadFieldsData has put in values with link ids, so they must be expanded again on first use.
  FFieldsHTMLLinksLoaded = false;
  FIsStored = true;
}

void TPassEntry::BindMainRow(TSQL& SQL, bool) {
  // The links are collected again from the values. Rebuilding them is no change of the
  // entry: its LastChanged (maybe copied from another database) stays.
  const TDateTime lastChanged = FLastChanged;
  // Expansion has to come before the clear, while the links that the ids stand for are still
  // there; BuildFieldsData then fills the list again as it collapses the values.
  EnsureLinksExpanded();
  if (TLinkList* links = LinksIfAny()) links->Clear();
  const auto [data1, data2] = SplitFieldsData(BuildFieldsData(), PassEntryFieldsDataSplit);
  FLastChanged = lastChanged;
  SQL.Params(0).SetDateTime(FCreated);
  SQL.Params(1).SetDateTime(FLastChanged);
  BindText(SQL.Params(2), SubjectForColumn(FSubject));
  BindBytes(SQL.Params(3), data1);
  BindBytes(SQL.Params(4), data2);
  SQL.Params(5).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(6).SetInt64(static_cast<int64_t>(FWriteAccess));
  BindText(SQL.Params(7), FTags);
  SQL.Params(8).SetInteger(FIconIndex);
  SQL.Params(9).SetInt64(FidItem);
}

void TPassEntry::StoreSideRows(bool) {
  if (TAttachmentList* atts = AttachmentsIfAny()) atts->Store(true, false);
}

// --- TPassEntry: streams -------------------------------------------------------------------

void TPassEntry::StoreToStream(QIODevice& Stream) {
  // LoadFromStream reads the same order: base part, plain values one per line, tagged values
  // between bars, icon. Links are written in full because a link id means nothing without its link
  // row.
  TQIROItem::StoreToStream(Stream);
  QString plain;
  for (const QString& v : FFields) plain += v + CRLF;
  StoreStrToStream(Stream, plain);
  EnsureLinksExpanded();
  StoreStrToStream(Stream, StringsToDelimitedText(FFieldsHTML, u'|'));
  WriteInt32(Stream, FIconIndex);
}

void TPassEntry::LoadFromStream(QIODevice& Stream) {
  TQIROItem::LoadFromStream(Stream);
  FFields = TextLines(LoadStrFromStream(Stream));
  FFieldsHTML = DelimitedTextToStrings(LoadStrFromStream(Stream), u'|');
  FFieldsHTMLLinksLoaded = true;
  FIconIndex = ReadInt32(Stream);
  // A plain value with a line break reads as several lines and would shift every later value:
  // then the plain values are taken from the tagged ones, which keep their places.
  if (FFields.size() != FFieldsHTML.size()) {
    // For example, a first value of "a", CR LF, "b" and a second of "c" read as three lines
    // against two tagged values, so both are rebuilt. The test against Count covers a stream with
    // more values than this list has fields.
    TPassEntryFieldList& fl = Fields();
    FFields.clear();
    for (int i = 0; i < FFieldsHTML.size(); ++i) {
      const bool masked = i < fl.Count() && fl[i]->Masked();
      FFields << (masked ? UnmaskedPlain(FFieldsHTML[i]) : PlainOf(FFieldsHTML[i]));
    }
  }
}

// --- TPassEntryList ------------------------------------------------------------------------

TPassEntryList::TPassEntryList(TDB* DB, bool Deleted) : TItemListOf<TPassEntry>(DB, itPassEntry) {
  TItemKindSQL sql;
  sql.SelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
  sql.StoreUpdSQL = QStringLiteral(
      "update PassEntryEditView set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,FieldsData2=:P4,"
      "ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,IconIndex=:P8 where idPassEntry=:P9");
  sql.StoreNewSQL = QStringLiteral(
      "insert into PassEntryEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,ReadAccess,WriteAccess,"
      "Tags,IconIndex,idPassEntry) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9)");
  SetKindSQL(sql);
  FFields = std::make_unique<TPassEntryFieldList>(DB);
}

TPassEntryList::~TPassEntryList() {
  // The entries read the field list while they go.
  Clear();
}

std::unique_ptr<TQIROItem> TPassEntryList::CreateItem() { return std::make_unique<TPassEntry>(this); }

void TPassEntryList::LoadFromQuery(TSQL& SQL) {
  TQIROItemList::LoadFromQuery(SQL);
  FGrNamesLoaded = false;
}

void TPassEntryList::Load(const QString& ID) {
  Clear();
  // Read in batches (not one query per id); the ids are checked to be numbers.
  TQIROItemList::Load(ID);
  FGrNamesLoaded = false;
}

void TPassEntryList::LoadGroups(const QString& ID) {
  Clear();
  const std::vector<int64_t> groups = ParseIDs(ID);
  // Firebird takes at most 1,500 values in one "in" list: larger sets go in batches, and an
  // entry in groups of several batches is taken once.
  std::unordered_set<int64_t> seen;
  for (size_t start = 0; start < groups.size(); start += LoadBatchSize) {
    QStringList part;
    for (size_t i = start; i < groups.size() && i < start + LoadBatchSize; ++i) part << QString::number(groups[i]);
    // The condition on idTask leaves out entries without a group in spite of the left join. The
    // distinct removes repeats within a batch, seen those between batches.
    TSQLRef q = DB()->ExecReadSQL(
        QStringLiteral("select distinct %1 from %2 left join Assignees on idContact=idPassEntry where %3 and idTask in(%4)")
            .arg(LoadFields(), LoadTable(), SelectStr(), part.join(u',')));
    while (!q->Eof()) {
      if (AcceptRow(*q) && seen.insert(q->Field(0).AsInt64()).second) AddNew()->LoadFromQuery(*q);
      q->Next();
    }
    q->Close();
  }
  FGrNamesLoaded = false;
}

void TPassEntryList::LoadGroupNames() {
  if (Count() == 0) {
    FGrNamesLoaded = true;
    return;
  }
  // Emptied first, because the names are appended group by group below.
  for (int i = 0; i < Count(); ++i) Get(i)->SetGroupNames(QString());
  TPassGroupView view(DB());
  view.Load(0);
  view.Groups().LoadAll();
  // The order of the groups decides the order of the names: an entry in "Bank" and "Mail" gets
  // "Bank, Mail" when Bank sorts first.
  view.Sort();
  // Every membership row in one read instead of one read per group.
  std::unordered_map<int64_t, std::vector<int64_t>> members;
  {
    std::unordered_set<int64_t> groupIDs;
    for (int i = 0; i < view.Groups().Count(); ++i) groupIDs.insert(view.Groups()[i]->idItem());
    TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select idTask,idContact from Assignees"));
    while (!q->Eof()) {
      const int64_t group = q->Field(0).AsInt64();
      if (groupIDs.count(group)) members[group].push_back(q->Field(1).AsInt64());
      q->Next();
    }
    q->Close();
  }
  for (int i = 0; i < view.Groups().Count(); ++i) {
    TPassGroup* g = view.Groups()[i];
    auto it = members.find(g->idItem());
    if (it == members.end()) continue;
    // Members that are not in this list are passed over.
    for (int64_t id : it->second)
      if (TPassEntry* e = FindItem(id)) {
        const QString& names = e->GroupNames();
        e->SetGroupNames(names.isEmpty() ? g->Subject() : names + QStringLiteral(", ") + g->Subject());
      }
  }
  FGrNamesLoaded = true;
}

void TPassEntryList::Store(bool InTransaction) {
  if (Count() == 0) return;
  StatusText(GetLangStr(1005));
  TDB& db = *DB();
  if (!InTransaction) db.StartTransaction(1);
  // The fields are stored first and in the same transaction, as the entries' records refer to them
  // by id.
  FFields->Store(true);
  for (int i = 0; i < Count(); ++i) {
    Get(i)->Store(true);
    StatusProgress(i, Count() - 1);
  }
  if (!InTransaction) db.CommitTransaction(1);
}

void TPassEntryList::StoreToStream(QIODevice& Stream) {
  // The leading type byte lets LoadFromStream turn away a stream of other items.
  WriteUInt8(Stream, static_cast<uint8_t>(itPassEntry));
  FFields->StoreToStream(Stream);
  TQIROItemList::StoreToStream(Stream);
}

void TPassEntryList::LoadFromStream(QIODevice& Stream) {
  Clear();
  if (ReadUInt8(Stream) != itPassEntry) return;
  // Values in the stream follow the sender's fields, so they are read into a list that takes its
  // fields from the stream, and Assign then moves them over by id, adding fields as needed.
  TPassEntryList temp(DB());
  temp.Fields().LoadFromStream(Stream);
  const int32_t count = ReadInt32(Stream);
  for (int32_t i = 0; i < count; ++i) temp.AddNew()->LoadFromStream(Stream);
  const std::unordered_set<int64_t> stored = temp.StoredIDs();
  for (int i = 0; i < temp.Count(); ++i) {
    TPassEntry* source = temp[i];
    // An id missing from StoredIDs gets a full copy, the others are assigned with FullCopy false.
    AddNew()->Assign(*source, stored.count(source->idItem()) == 0);
  }
}
