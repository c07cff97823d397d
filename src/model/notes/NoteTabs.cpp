#include "model/notes/NoteTabs.h"

#include <algorithm>
#include <unordered_map>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/TextTags.h"
#include "model/core/CompressedBlob.h"
#include "model/core/LinkLists.h"
#include "model/core/StreamStrings.h"
#include "model/notes/Notes.h"
#include "model/notes/NotesCommon.h"
#include "model/notes/RtfLinks.h"

namespace {
// The plain text is kept as UTF-8 split between a VARCHAR and a text blob.
constexpr qsizetype TextColumnBytes = 4000;
}  // namespace

// --- TNoteTab ------------------------------------------------------------------------------

TNoteTab::TNoteTab(TQIROItemList* List) : TQIROItem(List, itNoteTab), FColor(clNone), FBackColor(clNone) {}

TNoteTab::~TNoteTab() = default;

TNoteTabList* TNoteTab::TabList() const { return static_cast<TNoteTabList*>(FList); }
TNote* TNoteTab::Note() const { return TabList()->Note(); }

int64_t TNoteTab::GetidParent() const { return Note()->idItem(); }
QString TNoteTab::GetPath() const { return Note()->Path() + Note()->Subject() + u'\\'; }
QString TNoteTab::GetShortText() const { return Path() + FSubject; }
QString TNoteTab::GetFullText() const { return FSubject + QStringLiteral(":\r\n") + FText; }

void TNoteTab::StampNote() { Note()->SetLastChanged(FLastChanged); }

void TNoteTab::SetName(const QString& Value) { ChangeAndStamp(FSubject, Value); }
void TNoteTab::SetColor(int32_t Value) { ChangeAndStamp(FColor, Value); }
void TNoteTab::SetBackColor(int32_t Value) { ChangeAndStamp(FBackColor, Value); }
void TNoteTab::SetResizedImages(const QString& Value) { ChangeAndStamp(FResizedImages, Value); }

void TNoteTab::SetText(const QString& Value) {
  if (!Change(FText, Value)) return;
  // The formatted text no longer matches the plain one.
  FFormatedText.clear();
  FFormatedTextLoaded = true;
  FCarPos = -1;
  FUserDataModified = true;
  StampNote();
}

void TNoteTab::SetCarPos(int32_t Value) {
  if (Value == FCarPos) return;
  FCarPos = Value;
  FUserDataModified = true;
}

TAnchorList& TNoteTab::Anchors() {
  if (!FAnchors) FAnchors = std::make_unique<TAnchorList>(FList->DB(), FidItem);
  return *FAnchors;
}

void TNoteTab::SetidItem(int64_t Value) {
  TQIROItem::SetidItem(Value);
  // Anchors belong to the tab by its id.
  if (FAnchors) FAnchors->SetidParent(Value);
}

void TNoteTab::SetStatus(TItemStatus Value) {
  if (NetworkReadOnly() || Status() == Value) return;
  TQIROItem::SetStatus(Value);
  // A public tab cannot live in a note that hides it.
  if (Value == isPublic) Note()->SetStatus(isPublic);
  StampNote();
}

void TNoteTab::SetStatusReadOnly(bool Value) {
  if (Value == StatusReadOnly()) return;
  TQIROItem::SetStatusReadOnly(Value);
  StampNote();
}

void TNoteTab::Assign(TQIROItem& Item, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  auto& src = static_cast<TNoteTab&>(Item);
  FSubject = src.FSubject;
  FText = src.FText;
  FFormatedText = src.FormatedText();
  FFormatedTextLoaded = true;
  FCarPos = src.FCarPos;
  FColor = src.FColor;
  FBackColor = src.FBackColor;
  FResizedImages = src.FResizedImages;
  TQIROItem::Assign(Item, FullCopy);
  if (src.FAnchors)
    Anchors().Assign(*src.FAnchors, FullCopy);
  else if (FAnchors)
    FAnchors->Clear();
}

void TNoteTab::ExpandLinksOfRtf() {
  if (FFormatedText.isEmpty()) return;
  ExpandRtfLinks(FFormatedText, [this](int64_t id) { return GetLink(id); });
}

QByteArray& TNoteTab::FormatedText() {
  NeedFormatedText();
  return FFormatedText;
}

void TNoteTab::NeedFormatedText() {
  if (!FFormatedTextLoaded && IsStored()) LoadFormatedText();
  FFormatedTextLoaded = true;
}

void TNoteTab::ReleaseFormatedText() {
  if (FModified || !FIsStored) return;
  FFormatedText = QByteArray();
  FFormatedTextLoaded = false;
}

void TNoteTab::LoadFormatedText() {
  FFormatedText.clear();
  TSQLRef q = DB().PrepareReadSQL(QStringLiteral("select FormatedText from NoteTabEditView where idNoteTab=:P0"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  if (!q->Eof() && !q->Field(0).IsNull()) FFormatedText = DecompressField(q->Field(0).AsBlob());
  q->Close();
  FFormatedTextLoaded = true;
  ExpandLinksOfRtf();
}

void TNoteTab::LoadFromQuery(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInt64());
  FLastChanged = SQL.Field(1).AsDateTime();
  FSubject = SQL.Field(2).AsString();
  // Joined as bytes first: the split may fall inside a character.
  FText = QString::fromUtf8(SQL.Field(3).AsByteArray() + SQL.Field(11).AsByteArray());
  FFormatedText.clear();
  if (!SQL.Field(4).IsNull()) FFormatedText = DecompressField(SQL.Field(4).AsBlob());
  FCarPos = SQL.Field(5).AsInteger();
  FColor = SQL.Field(6).AsInteger();
  FIndex = SQL.Field(7).AsInteger();
  FidEditor = SQL.Field(8).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(9).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(10).AsInt64());
  FBackColor = SQL.Field(12).IsNull() ? clNone : SQL.Field(12).AsInteger();
  FResizedImages = SQL.Field(13).AsString();
  FFormatedTextLoaded = !TabList()->FRowsWithoutRtf;
  ReadAsStored();
  // After the masks: a link lookup may read the tab's links.
  if (!TabList()->FLinksDeferred) ExpandLinksOfRtf();
}

void TNoteTab::LoadLightRow(const TNoteTabRow& Row) {
  SetidItem(Row.idTab);
  // Kept when it is stored again or copied: a row without it leaves the time the tab was made
  // in memory.
  if (!Row.Created.IsZero()) FCreated = Row.Created;
  FLastChanged = Row.LastChanged;
  FIndex = Row.Index;
  FidEditor = Row.idEditor;
  FReadAccess = Row.ReadAccess;
  FWriteAccess = Row.WriteAccess;
  FFormatedTextLoaded = false;
  ReadAsStored();
}

void TNoteTab::BindMainRow(TSQL& SQL, bool New) {
  // The text links are rebuilt from the RTF. That is bookkeeping of the store, not a change:
  // the tab keeps its change time.
  NeedFormatedText();
  const TDateTime lastChanged = FLastChanged;
  // A new row has no stored links to replace: a tab without links then needs no link list.
  if (!New || LinksIfAny()) Links().Clear();
  QByteArray rtf = FFormatedText;
  CollapseRtfLinks(rtf, [this](const QString& link) { return AddLink(link); });
  FLastChanged = lastChanged;

  const QByteArray text = FText.toUtf8();
  SQL.Params(0).SetInt64(Note()->idItem());
  BindText(SQL.Params(1), FSubject);
  if (text.isEmpty())
    SQL.Params(2).SetNull();
  else
    SQL.Params(2).SetBytes(text.left(TextColumnBytes));
  if (std::optional<QByteArray> stored = CompressForField(rtf))
    SQL.Params(3).SetBlob(*stored);
  else
    SQL.Params(3).SetNull();
  SQL.Params(4).SetInteger(FColor);
  SQL.Params(5).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(6).SetInt64(static_cast<int64_t>(FWriteAccess));
  SQL.Params(7).SetDateTime(FCreated);
  SQL.Params(8).SetDateTime(FLastChanged);
  SQL.Params(9).SetBlob(text.mid(TextColumnBytes));  // empty: NULL
  if (FBackColor == clNone)
    SQL.Params(10).SetNull();
  else
    SQL.Params(10).SetInteger(FBackColor);
  BindText(SQL.Params(11), FResizedImages);
  SQL.Params(12).SetInt64(FidItem);
  FMainRowWritten = true;
}

void TNoteTab::StoreSideRows(bool New) {
  // Anchors go with the tab's own row.
  if (FMainRowWritten && FAnchors) FAnchors->Store(New);
  FMainRowWritten = false;
}

void TNoteTab::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInteger(FCarPos);
  SQL.Params(1).SetInteger(StoredIndex(FIndex));
  SQL.Params(2).SetInt64(FidItem);
}

void TNoteTab::StoreToStream(QIODevice& Stream) {
  WriteUInt64(Stream, FReadAccess);
  WriteUInt64(Stream, FWriteAccess);
  StoreStrToStream(Stream, FSubject);
  StoreStrToStream(Stream, FText);
  WriteBytes(Stream, FormatedText());
  WriteInt32(Stream, FCarPos);
  WriteInt32(Stream, FColor);
  if (FAnchors)
    FAnchors->StoreToStream(Stream);
  else
    WriteInt32(Stream, 0);
  WriteInt32(Stream, FBackColor);
}

void TNoteTab::LoadFromStream(QIODevice& Stream) {
  FReadAccess = ReadUInt64(Stream);
  FWriteAccess = ReadUInt64(Stream);
  FSubject = LoadStrFromStream(Stream);
  FText = LoadStrFromStream(Stream);
  FFormatedText = ReadBytes(Stream);
  FFormatedTextLoaded = true;
  FCarPos = ReadInt32(Stream);
  FColor = ReadInt32(Stream);
  Anchors().LoadFromStream(Stream);
  FBackColor = ReadInt32(Stream);
}

void ExpandTabLinks(const std::vector<TNoteTab*>& Tabs) {
  // Only tabs with a hyperlink field can hold an internal link. A tab read twice (a note
  // twice in its list) is the same tab twice.
  std::unordered_map<int64_t, std::vector<TNoteTab*>> byId;
  std::vector<int64_t> ids;
  for (TNoteTab* tab : Tabs) {
    if (!RtfHasHyperlinks(tab->FFormatedText)) continue;
    std::vector<TNoteTab*>& same = byId[tab->idItem()];
    if (same.empty()) ids.push_back(tab->idItem());
    same.push_back(tab);
  }
  if (ids.empty()) return;
  TDB& db = Tabs.front()->DB();
  // One text for every batch (BindBatch). The rows are found by the owner index alone ("+0":
  // the index of the two-valued column would be merged in, costing a pass over half the table
  // for each batch).
  const QString sql =
      QStringLiteral("select idItem,idLink,Link from Links where NonText+0=0 and idItem in (%1)").arg(BatchPlaceholders());
  for (size_t start = 0; start < ids.size(); start += LoadBatchSize) {
    TSQLRef q = db.PrepareReadSQL(sql);
    BindBatch(*q, ids, start);
    q->ExecQuery();
    for (; !q->Eof(); q->Next())
      if (auto it = byId.find(q->Field(0).AsInt64()); it != byId.end())
        for (TNoteTab* tab : it->second) tab->Links().AddStored(q->Field(1).AsInt64(), q->Field(2).AsString());
    q->Close();
  }
  for (auto& [id, same] : byId)
    for (TNoteTab* tab : same) tab->ExpandLinksOfRtf();
}

// --- TNoteTabList --------------------------------------------------------------------------

namespace {
/// The statements of a tab list, of live or trashed notes: made once and shared by the lists of
/// all notes (a list is made for every note whose tabs are read).
TItemKindSQL TabKindSQL(const QString& Select) {
  return {Select, QStringLiteral("TabIndex"),
          QStringLiteral("insert into NoteTabEditView (idNote,Name,Text,FormatedText,Color,ReadAccess,WriteAccess,"
                         "Created,LastChanged,Text2,BackColor,ResizedImages,idNoteTab) "
                         "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12)"),
          QStringLiteral("update NoteTabEditView set idNote=:P0,Name=:P1,Text=:P2,FormatedText=:P3,Color=:P4,"
                         "ReadAccess=:P5,WriteAccess=:P6,Created=:P7,LastChanged=:P8, Text2=:P9,BackColor=:P10,"
                         "ResizedImages=:P11 where idNoteTab=:P12"),
          QStringLiteral("update NoteTabUserDataView set CarPos=:P0,TabIndex=:P1 where idNoteTab=:P2"),
          QStringLiteral("insert into NoteTabUserDataView (CarPos,TabIndex,idNoteTab) values(:P0,:P1,:P2)")};
}
}  // namespace

TNoteTabList::TNoteTabList(TDB* DB, TNote* Note) : TItemListOf<TNoteTab>(DB, itNoteTab), FNote(Note) {
  static const TItemKindSQL live = TabKindSQL(QStringLiteral("Status=0"));
  static const TItemKindSQL trashed = TabKindSQL(QStringLiteral("Status=1"));
  const TQIROItemList* notes = Note->List();
  SetLoadPrivate(notes->LoadPrivate());
  ShareKindSQL(notes->SelectStr().contains(QLatin1String("Status=1")) ? trashed : live);
}

std::unique_ptr<TQIROItem> TNoteTabList::CreateItem() { return std::make_unique<TNoteTab>(this); }

void TNoteTabList::ReadContentRows(const std::vector<int64_t>& IDs, const std::function<void(TSQL&)>& Row) const {
  if (IDs.size() * 4 < static_cast<size_t>(FNote->List()->Count())) {
    ReadRowsByIDs(LoadFields(), IDs, QString(), Row);
    return;
  }
  TQIROItemList::ReadContentRows(IDs, Row);
}

// Asked only for a new tab: a list is made for every note read, most of which get none.
QString TNoteTabList::NewName() const { return GetLangStr(419) + u' '; }

TNoteTab* TNoteTabList::AddNew() {
  auto item = CreateItem();
  auto* t = static_cast<TNoteTab*>(item.get());
  t->FSubject = NextNumberedName(*this, NewName());
  t->FReadAccess = FNote->Access();
  t->FWriteAccess = FNote->WriteAccess();
  if (Count() > 0) t->SetIndex(Get(Count() - 1)->Index() + 1);
  Add(std::move(item));
  return t;
}

void TNoteTabList::AddRow(TSQL& SQL) {
  // Every field AddNew would set is read from the row.
  if (LoadPrivate() || SQL.Field(9).AsInt64() != 0) Add(CreateItem())->LoadFromQuery(SQL);
}

const QString& TNoteTabList::LightRowFields() {
  static const QString fields = QStringLiteral("idNoteTab,LastChanged,idEditor,ReadAccess,WriteAccess");
  return fields;
}

TNoteTabRow TNoteTabList::LightRow(TSQL& SQL, int32_t Index) {
  TNoteTabRow r;
  r.idTab = SQL.Field(0).AsInt64();
  r.LastChanged = SQL.Field(1).AsDateTime();
  r.idEditor = SQL.Field(2).AsInteger();
  r.ReadAccess = static_cast<uint64_t>(SQL.Field(3).AsInt64());
  r.WriteAccess = static_cast<uint64_t>(SQL.Field(4).AsInt64());
  r.Index = Index;
  return r;
}

void TNoteTabList::AddLightRow(TSQL& SQL, int32_t Index) {
  if (AcceptRowAt(SQL, 3)) AddLightRow(LightRow(SQL, Index));
}

TNoteTab* TNoteTabList::AddLightRow(const TNoteTabRow& Row) {
  auto* t = static_cast<TNoteTab*>(Add(CreateItem()));
  t->LoadLightRow(Row);
  return t;
}

void TNoteTabList::LoadFromQuery(TSQL& SQL) {
  while (!SQL.Eof()) {
    AddRow(SQL);
    SQL.Next();
  }
  SQL.Close();
}

void TNoteTabList::Load() {
  Clear();
  TSQLRef q = DB()->PrepareReadSQL(QStringLiteral("select %1 from %2 where idNote=:P0 and %3 order by TabIndex")
                                       .arg(LoadFields(), LoadTable(), SelectStr()));
  q->Params(0).SetInt64(FNote->idItem());
  q->ExecQuery();
  LoadFromQuery(*q);
}

void TNoteTabList::Load(int64_t ID) {
  TSQLRef q = DB()->PrepareReadSQL(QStringLiteral("select %1 from %2 where idNoteTab=:P0 and idNote=:P1 and %3")
                                       .arg(LoadFields(), LoadTable(), SelectStr()));
  q->Params(0).SetInt64(ID);
  q->Params(1).SetInt64(FNote->idItem());
  q->ExecQuery();
  LoadFromQuery(*q);
}

void TNoteTabList::ItemsDeleted(const std::unordered_set<TQIROItem*>&) { FNote->SetLastChanged(Now()); }

void TNoteTabList::Store(bool InTransaction) {
  if (Count() == 0) return;
  if (!InTransaction) DB()->StartTransaction(1);
  for (int i = 0; i < Count(); ++i) Get(i)->Store(true);
  if (!InTransaction) DB()->CommitTransaction(1);
}

void TNoteTabList::LoadHistory(int32_t idHistory) {
  Clear();
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1 from HistNoteTabView where idNoteHistory=%2")
                                    .arg(QLatin1String(ItemHistLoadFields[itNoteTab]))
                                    .arg(idHistory));
  LoadFromQuery(*q);
  for (int i = 0; i < Count(); ++i) Get(i)->SetHistory(true);
}

void TNoteTabList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) AddNew()->LoadFromStream(Stream);
}
