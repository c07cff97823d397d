#include "model/notes/Notes.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "foundation/TextTags.h"
#include "model/core/Attachments.h"
#include "model/core/LinkLists.h"
#include "model/core/StreamStrings.h"
#include "model/notes/NotesCommon.h"
#include "model/notes/TreeInfo.h"

namespace {
const QString kCid = QStringLiteral("cid:");
// Up to this many notes LoadTabs asks for the tabs of each note on its own.
constexpr size_t TabsQueryPerNoteLimit = 100;

/// Sets a flag for its lifetime.
class TForRows {
 public:
  explicit TForRows(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TForRows() { FFlag = false; }
  TForRows(const TForRows&) = delete;
  TForRows& operator=(const TForRows&) = delete;

 private:
  bool& FFlag;
};
}  // namespace

// --- TNote ---------------------------------------------------------------------------------

TNote::TNote(TQIROItemList* List) : TQIROItem(List, itNote) {
  // The default title, as SetTitle gives it; its tagged form is made once, not for every note
  // (a load replaces both at once). A note made for a row being read takes the row's title.
  if (!static_cast<TNoteList*>(List)->FForRows && !ReadOnly()) {
    thread_local QString defaultTitle, defaultHTML;
    const QString title = CheckChar(GetLangStr(410));
    if (title != defaultTitle || defaultHTML.isEmpty()) {
      defaultTitle = title;
      defaultHTML = TextToHTML(title);
    }
    if (!title.isEmpty()) {
      FSubject = title;
      FSubjectHTML = defaultHTML;
      Touch();
    }
  }
  FSubjectHTMLLinksLoaded = false;
  FIconIndex = 0;
  SetExpanded(true);
}

TNote::~TNote() = default;

TNoteTabList& TNote::Tabs() const {
  if (!FTabs) {
    // Made on first use: a list per note costs more than the note itself, and the notes of a
    // large list (a synchronization's) mostly never ask for their tabs.
    FTabs = std::make_unique<TNoteTabList>(FList->DB(), const_cast<TNote*>(this));
    FTabs->TakeItemEvents(*FList);
  }
  return *FTabs;
}

TNoteList* TNote::NoteList() const { return static_cast<TNoteList*>(FList); }

void TNote::ReadTitle(const QString& Tagged) {
  FSubjectHTML = Tagged;
  FSubjectHTMLLinksLoaded = false;
  // Without "<" or "&" a title holds no tag and no escape: its plain text is the text itself.
  if (!Tagged.contains(u'<') && !Tagged.contains(u'&')) {
    FSubject = Tagged;
    return;
  }
  const QString plain = TagTextToText(Tagged);
  FSubject = plain == Tagged ? Tagged : plain;  // a title without tags: one text
}

void TNote::SetTitle(const QString& Value) {
  if (ReadOnly()) return;
  const QString title = CheckChar(Value);
  if (title == FSubject) return;
  DoBeforeChange();
  FSubject = title;
  FSubjectHTML = TextToHTML(title);
  Touch();
  FSubjectHTMLLinksLoaded = true;
}

void TNote::SetTitleHTML(const QString& Value) {
  if (ReadOnly() || Value == SubjectHTML()) return;
  DoBeforeChange();
  FSubjectHTML = Value;
  FSubject = TagTextToText(Value);
  Touch();
  FSubjectHTMLLinksLoaded = true;
}

void TNote::SetIconIndex(int32_t Value) { Change(FIconIndex, Value); }

void TNote::SetFavorite(bool Value) {
  if (Value == FFavorite) return;
  DoBeforeChange();
  FFavorite = Value;
  FUserDataModified = true;
  Touch();
}

void TNote::SetExpanded(bool Value) {
  if (Value == FExpanded) return;
  FExpanded = Value;
  FUserDataModified = true;
}

void TNote::SetSelectedTab(int64_t Value) {
  if (Value == FSelectedTab) return;
  FSelectedTab = Value;
  FUserDataModified = true;
}

void TNote::SetLastViewed(TDateTime Value) {
  if (Value == FLastViewed) return;
  FLastViewed = Value;
  FUserDataModified = true;
}

void TNote::SetidTree(int32_t Value) {
  if (NetworkReadOnly() || Value == FidTree) return;
  DoBeforeChange();
  FidTree = Value;
  Touch();
  SetAccess(NoteList()->TreeAccess(Value));
  SetStatusReadOnly(false);
}

void TNote::SetidParent(int64_t ID) {
  TQIROItem::SetidParent(ID);
  // A child lives in its parent's tree.
  if (FidParent != ID) return;
  if (TNote* parent = NoteList()->FindItem(ID)) SetidTree(parent->FidTree);
}

void TNote::SetStatusReadOnly(bool Value) {
  TQIROItem::SetStatusReadOnly(Value);
  if (FTabs)
    for (int i = 0; i < FTabs->Count(); ++i) FTabs->Get(i)->SetStatusReadOnly(Value);
}

bool TNote::IsSticky() {
  return DB().ReadFieldAsInteger(QStringLiteral("select Sticky from NoteUserDataView where idNote=:P0"), FidItem) >= 0;
}

QString TNote::GetFullText() const {
  QString s = FSubject;
  const QString path = Path();
  if (!path.isEmpty()) s += QStringLiteral("\r\n") + GetLangStr(1966) + QStringLiteral(": ") + path;
  const TNoteTabList& tabs = Tabs();
  for (int i = 0; i < tabs.Count(); ++i) s += QStringLiteral("\r\n") + tabs.Get(i)->FullText();
  return s;
}

QString TNote::AllTabsText() const {
  QStringList parts;
  const TNoteTabList& tabs = Tabs();
  for (int i = 0; i < tabs.Count(); ++i) parts << tabs.Get(i)->FullText();
  return parts.join(QStringLiteral("\r\n\r\n"));
}

void TNote::Assign(TQIROItem& Item, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  auto& src = static_cast<TNote&>(Item);
  FidTree = src.FidTree;
  FSubject = src.FSubject;
  FSubjectHTML = src.SubjectHTML();
  FSubjectHTMLLinksLoaded = true;
  SetExpanded(src.FExpanded);
  SetIconIndex(src.FIconIndex);
  SetFavorite(src.FFavorite);
  SetLastViewed(src.FLastViewed);
  if (FullCopy) SetSelectedTab(src.FSelectedTab);
  // Neither note has made a tab list: no tabs to drop or to copy.
  if (FTabs || src.FTabs) {
    TNoteTabList& own = Tabs();
    TNoteTabList& from = src.Tabs();
    own.Clear();
    for (int i = 0; i < from.Count(); ++i) own.AddNew()->Assign(*from.Get(i), FullCopy);
  }
  TQIROItem::Assign(Item, FullCopy);
  // Pictures embedded in a tab follow the tab at the same position.
  if (TAttachmentList* atts = AttachmentsIfAny())
    for (int i = 0; i < atts->Count(); ++i) {
      TAttachment* a = atts->Get(i);
      if (!a->CID.startsWith(kCid)) continue;
      bool ok = false;
      const int64_t tab = QStringView(a->CID).mid(kCid.size()).toLongLong(&ok);
      const int pos = ok ? src.Tabs().IndexOfItem(tab) : -1;
      if (pos >= 0 && pos < Tabs().Count()) a->CID = kCid + QString::number(Tabs().Get(pos)->idItem());
    }
}

void TNote::LoadTabs(bool LoadFormatedText) {
  Tabs().Clear();
  QString cols = FTabs->LoadFields();
  if (!LoadFormatedText) cols.replace(QLatin1String("FormatedText"), QLatin1String("null"));
  TSQLRef q = DB().PrepareReadSQL(QStringLiteral("select %1 from NoteTabFullView where idNote=:P0 and %2 order by TabIndex")
                                      .arg(cols, FList->SelectStr()));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  FTabs->SetRowsWithoutFormatedText(!LoadFormatedText);
  FTabs->SetLinksDeferred(true);
  FTabs->LoadFromQuery(*q);
  FTabs->SetLinksDeferred(false);
  FTabs->SetRowsWithoutFormatedText(false);
  // The links of all tabs in one query.
  std::vector<TNoteTab*> tabs;
  for (int i = 0; i < FTabs->Count(); ++i) tabs.push_back(FTabs->Get(i));
  ExpandTabLinks(tabs);
}

void TNote::LoadFromQuery(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInt64());
  FidParent = SQL.Field(1).AsInt64();
  FidTree = SQL.Field(2).AsInteger();
  FCreated = SQL.Field(3).AsDateTime();
  FLastChanged = SQL.Field(4).AsDateTime();
  ReadTitle(SQL.Field(5).AsString());
  FExpanded = SQL.Field(6).AsInteger() == 1;
  FIconIndex = SQL.Field(7).AsInteger();
  FSelectedTab = SQL.Field(8).AsInt64();
  FIndex = SQL.Field(9).AsInteger();
  FidEditor = SQL.Field(10).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(11).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(12).AsInt64());
  FTags = SQL.Field(13).AsString();
  FFavorite = SQL.Field(14).AsInteger() == 1;
  FLastViewed = SQL.Field(15).AsDateTime();
  ReadAsStored();
}

void TNote::LoadLightRow(TSQL& SQL, int32_t Index) {
  SetidItem(SQL.Field(0).AsInt64());
  FidParent = SQL.Field(1).AsInt64();
  FidTree = SQL.Field(2).AsInteger();
  FLastChanged = SQL.Field(3).AsDateTime();
  ReadTitle(SQL.Field(4).AsString());
  FIndex = Index;
  FidEditor = SQL.Field(5).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(6).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(7).AsInt64());
  ReadAsStored();
}

void TNote::LoadStampRow(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInt64());
  FLastChanged = SQL.Field(1).AsDateTime();
  FReadAccess = static_cast<uint64_t>(SQL.Field(2).AsInt64());
  ReadAsStored();
}

void TNote::LoadRestRow(TSQL& SQL) {
  FidParent = SQL.Field(1).AsInt64();
  FidTree = SQL.Field(2).AsInteger();
  ReadTitle(SQL.Field(3).AsString());
  FidEditor = SQL.Field(4).AsInteger();
  FWriteAccess = static_cast<uint64_t>(SQL.Field(5).AsInt64());
}

void TNote::Store(bool InTransaction) {
  if (!NeedsStore()) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  // A note lives in a tree: one without goes into the list's default tree, which may be made
  // now, inside this transaction.
  if (FidTree == 0) SetidTree(NoteList()->DefaultidTree());
  // Insert or update is decided before the store marks the note as stored.
  TQIROItem::Store(true);
  if (!InTransaction) db.CommitTransaction(1);
}

void TNote::BindMainRow(TSQL& SQL, bool) {
  // Registering the title's links is bookkeeping of the store: the change time stays.
  const TDateTime lastChanged = FLastChanged;
  const QString title = CollapseLinks(SubjectHTML());
  FLastChanged = lastChanged;
  SQL.Params(0).SetInt64(FidParent);
  SQL.Params(1).SetInteger(FidTree);
  SQL.Params(2).SetDateTime(FCreated);
  SQL.Params(3).SetDateTime(FLastChanged);
  BindText(SQL.Params(4), title);
  SQL.Params(5).SetInteger(FIconIndex);
  SQL.Params(6).SetInt64(static_cast<int64_t>(FReadAccess));
  SQL.Params(7).SetInt64(static_cast<int64_t>(FWriteAccess));
  BindText(SQL.Params(8), FTags);
  SQL.Params(9).SetInt64(FidItem);
}

void TNote::StoreSideRows(bool) {
  if (TAttachmentList* atts = AttachmentsIfAny()) atts->Store(true, false);
}

void TNote::BindUserData(TSQL& SQL) {
  SQL.Params(0).SetInteger(FExpanded ? 1 : 0);
  SQL.Params(1).SetInt64(FSelectedTab);
  SQL.Params(2).SetInteger(StoredIndex(FIndex));
  SQL.Params(3).SetInteger(FFavorite ? 1 : 0);
  SQL.Params(4).SetDateTime(FLastViewed);
  SQL.Params(5).SetInt64(FidItem);
}

void TNote::StoreToStream(QIODevice& Stream) {
  // In the stream an attachment shown inside a tab names the tab by its position: the tabs
  // get new ids when read. The note's own attachments keep their content ids.
  std::vector<std::pair<TAttachment*, QString>> saved;
  if (TAttachmentList* atts = AttachmentsIfAny())
    for (int i = 0; i < atts->Count(); ++i) {
      TAttachment* a = atts->Get(i);
      if (!a->CID.startsWith(kCid)) continue;
      saved.emplace_back(a, a->CID);
      bool ok = false;
      const int64_t tab = QStringView(a->CID).mid(kCid.size()).toLongLong(&ok);
      const int pos = ok ? Tabs().IndexOfItem(tab) : -1;
      a->CID = pos >= 0 ? QString::number(pos) : QString();
    }
  struct Restore {
    std::vector<std::pair<TAttachment*, QString>>& s;
    ~Restore() {
      for (auto& [a, cid] : s) a->CID = cid;
    }
  } restore{saved};
  TQIROItem::StoreToStream(Stream);
  WriteUInt8(Stream, FExpanded ? 1 : 0);
  WriteInt32(Stream, FIconIndex);
  Tabs().StoreToStream(Stream);
  WriteInt32(Stream, FSelectedTab != 0 ? FTabs->IndexOfItem(FSelectedTab) : -1);
  WriteUInt8(Stream, FFavorite ? 1 : 0);
  WriteDateTime(Stream, FLastViewed);
}

void TNote::LoadFromStream(QIODevice& Stream) {
  TQIROItem::LoadFromStream(Stream);
  FExpanded = ReadUInt8(Stream) != 0;
  FIconIndex = ReadInt32(Stream);
  Tabs().LoadFromStream(Stream);
  const int32_t selected = ReadInt32(Stream);
  FFavorite = ReadUInt8(Stream) != 0;
  FLastViewed = ReadDateTime(Stream);
  FUserDataModified = true;
  if (selected >= 0 && selected < FTabs->Count()) FSelectedTab = FTabs->Get(selected)->idItem();
  if (TAttachmentList* atts = AttachmentsIfAny())
    for (int i = 0; i < atts->Count(); ++i) {
      TAttachment* a = atts->Get(i);
      if (a->CID.isEmpty() || a->CID.startsWith(kCid)) continue;
      bool ok = false;
      const int pos = a->CID.toInt(&ok);
      if (ok && pos >= 0 && pos < FTabs->Count()) a->CID = kCid + QString::number(FTabs->Get(pos)->idItem());
    }
}

// --- TNoteList -----------------------------------------------------------------------------

TNoteList::TNoteList(TDB* DB, bool Deleted) : TItemListOf<TNote>(DB, itNote) {
  SetKindSQL({Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0"), QString(),
              QStringLiteral("insert into NoteEditView (idParent,idNoteTree,Created,LastChanged,Title,IconIndex,ReadAccess,"
                             "WriteAccess,Tags,idNote) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9)"),
              QStringLiteral("update NoteEditView set idParent=:P0,idNoteTree=:P1,Created=:P2,LastChanged=:P3,Title=:P4,"
                             "IconIndex=:P5,ReadAccess=:P6,WriteAccess=:P7,Tags=:P8 where idNote=:P9"),
              QStringLiteral("update NoteUserDataView set Expanded=:P0,SelectedTab=:P1,NoteIndex=:P2,Favorite=:P3,"
                             "LastViewed=:P4 where idNote=:P5"),
              QStringLiteral("insert into NoteUserDataView (Expanded,SelectedTab,NoteIndex,Favorite,LastViewed,idNote) "
                             "values(:P0,:P1,:P2,:P3,:P4,:P5)")});
}

TNoteList::~TNoteList() = default;

std::unique_ptr<TQIROItem> TNoteList::CreateItem() { return std::make_unique<TNote>(this); }

void TNoteList::Clear() {
  FKeptTabRows.reset();
  FRestPending = FOrderPending = false;
  TItemListOf<TNote>::Clear();
}

void TNoteList::SetDefaultidAccount(int32_t Value) {
  if (Value == FDefaultidAccount) return;
  FDefaultidAccount = Value;
  FDefaultidTree = 0;
  FDefaultTreeAccess = 0;
}

int32_t TNoteList::DefaultidTree() {
  if (FDefaultidTree == 0) SetDefaultidTree(GetDefaultNoteTree(*DB(), FDefaultidAccount, DB()->InTransaction(1)));
  return FDefaultidTree;
}

void TNoteList::SetDefaultidTree(int32_t Value) {
  if (Value == FDefaultidTree) return;
  FDefaultidTree = Value;
  FDefaultTreeAccess = static_cast<uint64_t>(
      DB()->ReadFieldAsInt64(QStringLiteral("select ReadAccess from NoteTreeEditView where idNoteTree=:P0"), Value));
}

uint64_t TNoteList::TreeAccess(int32_t idTree) {
  if (idTree != 0 && idTree == FDefaultidTree) return FDefaultTreeAccess;
  if (!FLastTreeKnown || idTree != FLastidTree) {
    FLastidTree = idTree;
    FLastTreeAccess = static_cast<uint64_t>(
        DB()->ReadFieldAsInt64(QStringLiteral("select ReadAccess from NoteTreeEditView where idNoteTree=:P0"), idTree));
    FLastTreeKnown = true;
  }
  return FLastTreeAccess;
}

TNote* TNoteList::AddNew() {
  auto item = CreateItem();
  auto* n = static_cast<TNote*>(item.get());
  n->SetidTree(FDefaultidTree);
  Add(std::move(item));
  return n;
}

TNoteTab* TNoteList::FindTab(int64_t idTab) const {
  auto lookup = [&]() -> TNoteTab* {
    auto it = FTabIndex.find(idTab);
    if (it == FTabIndex.end()) return nullptr;
    TNote* note = FindItem(it->second);
    return note ? note->Tabs().FindItem(idTab) : nullptr;
  };
  if (TNoteTab* tab = lookup()) return tab;
  // A miss or a stale entry: tabs came or went since the index was made.
  FTabIndex.clear();
  for (int i = 0; i < Count(); ++i) {
    const TNoteTabList* tabs = Get(i)->TabsIfAny();
    if (!tabs) continue;
    for (int j = 0; j < tabs->Count(); ++j) FTabIndex.try_emplace(tabs->Get(j)->idItem(), Get(i)->idItem());
  }
  return lookup();
}

void TNoteList::ReadRows(TSQL& SQL, int ReadAccessColumn) {
  // Loaded rows overwrite what AddNew would set up, so the plain note is enough.
  TRowsScope rows(*this);
  const TForRows forRows(FForRows);
  while (!SQL.Eof()) {
    if (LoadPrivate() || SQL.Field(ReadAccessColumn).AsInt64() != 0) Add(CreateItem())->LoadFromQuery(SQL);
    SQL.Next();
  }
  SQL.Close();
}

void TNoteList::LoadFromQuery(TSQL& SQL) {
  Clear();
  ReadRows(SQL, 11);
}

void TNoteList::LoadLight() {
  Clear();
  FRestPending = FOrderPending = false;
  // LoadAll's rows in its order. For the list's own selection the note rows come from the edit
  // view, the same rows in the same order (its outer stream), and the per-user order of the
  // notes from one pass over their user rows: the full view's join costs a lookup per note.
  if (!OwnSelection()) {
    QString condition;
    if (!SelectStr().isEmpty()) condition = QStringLiteral(" where ") + SelectStr();
    if (!KindSQL().OrderBy.isEmpty()) condition += QStringLiteral(" order by ") + KindSQL().OrderBy;
    TSQLRef q = DB()->ExecReadSQL(
        QStringLiteral("select idNote,idParent,idNoteTree,LastChanged,Title,idEditor,ReadAccess,WriteAccess,NoteIndex "
                       "from %1%2")
            .arg(LoadTable(), condition));
    {
      TRowsScope rows(*this);
      const TForRows forRows(FForRows);
      for (; !q->Eof(); q->Next())
        if (AcceptRowAt(*q, 6)) static_cast<TNote*>(Add(CreateItem()))->LoadLightRow(*q, q->Field(8).AsInteger());
    }
    q->Close();
    MarkLight();
    return;
  }
  TUserOrder order;
  order.Read(*DB(), QStringLiteral("select idNote,NoteIndex from NoteUserDataView"));
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select idNote,idParent,idNoteTree,LastChanged,Title,idEditor,ReadAccess,WriteAccess from "
                     "NoteEditView where %1")
          .arg(SelectStr()));
  {
    TRowsScope rows(*this);
    const TForRows forRows(FForRows);
    for (; !q->Eof(); q->Next())
      if (AcceptRowAt(*q, 6)) {
        auto* n = static_cast<TNote*>(Add(CreateItem()));
        n->LoadLightRow(*q, order.Index(q->Field(0).AsInt64()));
      }
  }
  q->Close();
  MarkLight();
}

bool TNoteList::OwnSelection() const {
  return KindSQL().OrderBy.isEmpty() &&
         (SelectStr() == QLatin1String("Status=0") || SelectStr() == QLatin1String("Status=1"));
}

void TNoteList::LoadLightStamps() {
  if (!OwnSelection()) {
    LoadLight();
    return;
  }
  Clear();
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select idNote,LastChanged,ReadAccess from NoteEditView where %1").arg(SelectStr()));
  {
    TRowsScope rows(*this);
    const TForRows forRows(FForRows);
    for (; !q->Eof(); q->Next())
      if (AcceptRowAt(*q, 2)) static_cast<TNote*>(Add(CreateItem()))->LoadStampRow(*q);
  }
  q->Close();
  MarkLight();
  FRestPending = FOrderPending = true;
}

TItemStamps TNoteList::ReadStamps() const {
  if (!OwnSelection()) return TQIROItemList::ReadStamps();
  // The private rows are left out by the database where AcceptRowAt leaves them out.
  return ReadStampRows(*DB(), QStringLiteral("select idNote,LastChanged from %1 where (%2)%3")
                                  .arg(EditRowsSource(*DB(), itNote), SelectStr(),
                                       LoadPrivate() ? QString() : QStringLiteral(" and ReadAccess<>0")));
}

TItemStamps TNoteList::ReadTabStamps(const TItemStamps& Notes) const {
  std::vector<int64_t> notes;
  notes.reserve(Notes.size());
  for (const TItemStamp& s : Notes) notes.push_back(s.ID);
  std::sort(notes.begin(), notes.end());
  TItemStamps stamps;
  // The private rows are left out by the database where AcceptRowAt leaves them out, and only
  // the tabs of the notes are kept (as ReadLightTabRows joins them).
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select idNoteTab,LastChanged,idNote from %1 where (%2)%3")
                                    .arg(EditRowsSource(*DB(), itNoteTab), SelectStr(),
                                         LoadPrivate() ? QString() : QStringLiteral(" and ReadAccess<>0")));
  for (; !q->Eof(); q->Next())
    if (std::binary_search(notes.begin(), notes.end(), q->Field(2).AsInt64()))
      stamps.push_back(TItemStamp{q->Field(0).AsInt64(), q->Field(1).AsDateTime()});
  q->Close();
  return stamps;
}

void TNoteList::ReadLightRest() {
  if (!FRestPending) return;
  FRestPending = false;
  std::vector<std::pair<int64_t, TNote*>> byID;  // sorted by id: a note twice gets its row twice
  byID.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) byID.emplace_back(Get(i)->idItem(), Get(i));
  std::sort(byID.begin(), byID.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select idNote,idParent,idNoteTree,Title,idEditor,WriteAccess from NoteEditView where %1")
          .arg(SelectStr()));
  for (; !q->Eof(); q->Next()) {
    const int64_t id = q->Field(0).AsInt64();
    for (auto it = std::lower_bound(byID.begin(), byID.end(), id, [](const auto& e, int64_t v) { return e.first < v; });
         it != byID.end() && it->first == id; ++it)
      it->second->LoadRestRow(*q);
  }
  q->Close();
}

void TNoteList::ReadLightOrder() {
  if (!FOrderPending) return;
  FOrderPending = false;
  TUserOrder order;
  order.Read(*DB(), QStringLiteral("select idNote,NoteIndex from NoteUserDataView"));
  for (int i = 0; i < Count(); ++i) {
    TNote* n = Get(i);
    n->FIndex = order.Index(n->FidItem);
  }
}

void TNoteList::LoadAccount(int32_t idAccount) {
  SetDefaultidAccount(idAccount);
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select %1 from %2 where %3 and idNoteTree in(select idNoteTree from NoteTreeEditView where idAccount=%4)")
          .arg(LoadFields(), LoadTable(), SelectStr())
          .arg(idAccount));
  LoadFromQuery(*q);
}

void TNoteList::LoadTree(int32_t idTree) {
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select %1 from %2 where %3 and idNoteTree=%4").arg(LoadFields(), LoadTable(), SelectStr()).arg(idTree));
  LoadFromQuery(*q);
}

void TNoteList::LoadTabs(bool LoadFormatedText, int32_t MaxSize, bool Light) {
  if (Count() == 0) return;
  std::unordered_map<int64_t, std::vector<TNote*>> byId;
  for (int i = 0; i < Count(); ++i) {
    TNote* n = Get(i);
    if (TNoteTabList* tabs = n->TabsIfAny()) tabs->Clear();
    byId[n->idItem()].push_back(n);
  }
  // A light row carries only what a tab that is never examined is asked for: every further
  // column costs its read, its share of the sort and its conversion, for every tab. Its order
  // column comes last (see AddLightRow).
  QString cols = Light ? TNoteTabList::LightRowFields() + QStringLiteral(",TabIndex") : Get(0)->Tabs().LoadFields();
  if (!LoadFormatedText) cols.replace(QLatin1String("FormatedText"), QLatin1String("null"));
  QString condition = SelectStr();
  if (MaxSize > 0) condition += QStringLiteral(" and coalesce(char_length(FormatedText),0)<=%1").arg(MaxSize);
  // The links of the RTFs are read afterwards for all tabs together.
  auto take = [&](TSQL& q, TNote* n) {
    if (Light) {
      n->Tabs().AddLightRow(q, q.Field(TNoteTabList::LightRowColumns).AsInteger());
      return;
    }
    n->Tabs().SetRowsWithoutFormatedText(!LoadFormatedText);
    n->Tabs().SetLinksDeferred(true);
    n->Tabs().AddRow(q);
    n->Tabs().SetLinksDeferred(false);
    n->Tabs().SetRowsWithoutFormatedText(false);
  };
  auto expandLinks = [&] {
    if (Light) {
      for (int i = 0; i < Count(); ++i)
        if (TNoteTabList* tabs = Get(i)->TabsIfAny()) tabs->MarkLight();
      return;  // no RTF, no links to expand
    }
    std::vector<TNoteTab*> tabs;
    for (int i = 0; i < Count(); ++i)
      if (const TNoteTabList* own = Get(i)->TabsIfAny())
        for (int j = 0; j < own->Count(); ++j) tabs.push_back(own->Get(j));
    ExpandTabLinks(tabs);
  };
  // A query per note costs a pass over the status index of all tabs, and an "in" list over
  // the view's access rules costs far more per row: a few notes are read one by one, more in
  // one ordered pass over the tabs of the selection, handed to their notes.
  if (byId.size() <= TabsQueryPerNoteLimit) {
    const QString sql = QStringLiteral("select %1 from NoteTabFullView where idNote=:P0 and %2 order by TabIndex")
                            .arg(cols, condition);
    for (int i = 0; i < Count(); ++i) {
      TNote* n = Get(i);
      if (n->TabsIfAny() && n->TabsIfAny()->Count() > 0) continue;  // a duplicate id already read
      TSQLRef q = DB()->PrepareReadSQL(sql);
      q->Params(0).SetInt64(n->idItem());
      q->ExecQuery();
      for (; !q->Eof(); q->Next())
        for (TNote* owner : byId[n->idItem()]) take(*q, owner);
      q->Close();
    }
    expandLinks();
    return;
  }
  if (Light && (SelectStr() == QLatin1String("Status=0") || SelectStr() == QLatin1String("Status=1"))) {
    LoadLightTabs(condition);
    expandLinks();
    return;
  }
  const int noteColumn = static_cast<int>(cols.count(u',')) + 1;
  TSQLRef q = DB()->ExecReadSQL(
      QStringLiteral("select %1,idNote from NoteTabFullView where %2 order by TabIndex").arg(cols, condition));
  for (; !q->Eof(); q->Next()) {
    auto it = byId.find(q->Field(noteColumn).AsInt64());
    if (it != byId.end())
      for (TNote* n : it->second) take(*q, n);
  }
  q->Close();
  expandLinks();
}

void TNoteList::KeepLightTabRows(std::vector<TNoteTabRow> Rows, std::vector<int> First) {
  FKeptTabRows = std::make_unique<TKeptTabRows>();
  FKeptTabRows->Rows = std::move(Rows);
  FKeptTabRows->First = std::move(First);
  FKeptTabRows->Notes.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) FKeptTabRows->Notes.push_back(Get(i));
}

void TNoteList::ReadLightTabRows(const QString& Condition, std::vector<TNoteTabRow>& Rows, std::vector<int>& First,
                                 bool Ordered) const {
  if (std::unique_ptr<TKeptTabRows> kept = std::move(FKeptTabRows);
      kept && !Ordered && Condition == SelectStr() && kept->Notes.size() == static_cast<size_t>(Count())) {
    bool same = true;
    for (int i = 0; i < Count() && same; ++i) same = kept->Notes[static_cast<size_t>(i)] == Get(i);
    if (same) {
      Rows = std::move(kept->Rows);
      First = std::move(kept->First);
      return;
    }
  }
  // The tab rows from the edit view, the per-user order from one pass over the tabs' user rows:
  // the full view's join costs a lookup per tab, and its order an engine sort of all tabs.
  // The rows come in the stream that the full view sorts; each note's tabs are put in order
  // here by a stable sort, NULL positions first, as the engine orders them.
  std::vector<std::pair<int64_t, int>> at;  // (note id, position), sorted: a note twice gets its tabs twice
  at.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) at.emplace_back(Get(i)->idItem(), i);
  std::sort(at.begin(), at.end());
  TUserOrder order;
  if (Ordered) order.Read(*DB(), QStringLiteral("select idNoteTab,TabIndex from NoteTabUserDataView"));
  struct TRead {
    int64_t Note;
    int64_t Key;
    TNoteTabRow Row;
  };
  std::vector<TRead> read;
  const int noteColumn = TNoteTabList::LightRowColumns;
  // The edit view also has the time a tab was made (the full view has not): a copy keeps it.
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select %1,idNote,Created from NoteTabEditView where %2")
                                    .arg(TNoteTabList::LightRowFields(), Condition));
  for (; !q->Eof(); q->Next()) {
    // The tab lists' own test: they load private rows when the list does.
    if (!AcceptRowAt(*q, 3)) continue;
    TNoteTabRow row = TNoteTabList::LightRow(*q, Ordered ? order.Index(q->Field(0).AsInt64()) : 0);
    row.Created = q->Field(noteColumn + 1).AsDateTime();
    read.push_back(TRead{q->Field(noteColumn).AsInt64(), Ordered ? order.Key(row.idTab) : 0, row});
  }
  q->Close();
  // The rows joined with their notes in one pass over both sorted by note id (a search per row
  // costs more), each note's rows in the order read.
  std::stable_sort(read.begin(), read.end(), [](const TRead& a, const TRead& b) { return a.Note < b.Note; });
  struct TTaken {
    int At;
    int64_t Key;
    TNoteTabRow Row;
  };
  std::vector<TTaken> taken;
  taken.reserve(read.size());
  size_t j = 0;
  for (const TRead& r : read) {
    while (j < at.size() && at[j].first < r.Note) ++j;
    for (size_t k = j; k < at.size() && at[k].first == r.Note; ++k) taken.push_back(TTaken{at[k].second, r.Key, r.Row});
  }
  read = {};
  std::stable_sort(taken.begin(), taken.end(),
                   [](const TTaken& a, const TTaken& b) { return a.At != b.At ? a.At < b.At : a.Key < b.Key; });
  Rows.clear();
  Rows.reserve(taken.size());
  First.assign(static_cast<size_t>(Count()) + 1, 0);
  for (const TTaken& t : taken) {
    Rows.push_back(t.Row);
    ++First[static_cast<size_t>(t.At) + 1];
  }
  for (size_t i = 1; i < First.size(); ++i) First[i] += First[i - 1];
}

void TNoteList::LoadLightTabs(const QString& Condition) {
  std::vector<TNoteTabRow> rows;
  std::vector<int> first;
  ReadLightTabRows(Condition, rows, first);
  for (int i = 0; i < Count(); ++i) {
    const auto from = static_cast<size_t>(first[static_cast<size_t>(i)]);
    const auto to = static_cast<size_t>(first[static_cast<size_t>(i) + 1]);
    if (from == to) continue;
    TNoteTabList& tabs = Get(i)->Tabs();
    for (size_t k = from; k < to; ++k) tabs.AddLightRow(rows[k]);
  }
}

void TNoteList::Store(bool InTransaction) {
  if (Count() == 0) return;
  StatusText(GetLangStr(1001));
  SortByLevel(false);
  if (!InTransaction) DB()->StartTransaction(1);
  for (int i = 0; i < Count(); ++i) {
    TNote* n = Get(i);
    n->Store(true);
    if (TNoteTabList* tabs = n->TabsIfAny()) tabs->Store(true);
    StatusProgress(i, Count() - 1);
  }
  if (!InTransaction) DB()->CommitTransaction(1);
}

void TNoteList::LoadHistory(int32_t idHistory) {
  TQIROItemList::LoadHistory(idHistory);
  if (Count() > 0) Get(0)->Tabs().LoadHistory(idHistory);
}

void TNoteList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) AddNew()->LoadFromStream(Stream);
  if (Count() == 0) return;

  // Which of the read ids exist here already, asked in batches.
  std::vector<int64_t> ids;
  ids.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) ids.push_back(Get(i)->idItem());
  std::unordered_set<int64_t> existing;
  const QString sql =
      QStringLiteral("select idNote from NoteEditView where idNote in (%1)").arg(BatchPlaceholders());
  for (size_t start = 0; start < ids.size(); start += LoadBatchSize) {
    TSQLRef q = DB()->PrepareReadSQL(sql);
    BindBatch(*q, ids, start);
    q->ExecQuery();
    while (!q->Eof()) {
      existing.insert(q->Field(0).AsInt64());
      q->Next();
    }
    q->Close();
  }

  // Copies of notes of this database become new notes; their children follow.
  std::unordered_map<int64_t, int64_t> renamed;
  for (int i = 0; i < Count(); ++i) {
    TNote* note = Get(i);
    if (!existing.count(note->idItem())) continue;
    const int64_t id = CreateID(itNote);
    renamed.emplace(note->idItem(), id);
    note->SetidItem(id);
    if (TLinkList* links = note->NonTextLinksIfAny()) links->RenewIDs();
  }
  for (int i = 0; i < Count(); ++i) {
    TNote* note = Get(i);
    if (auto it = renamed.find(note->FidParent); it != renamed.end()) note->FidParent = it->second;
  }
  for (int i = 0; i < Count(); ++i) {
    TNote* note = Get(i);
    if (note->FidParent > 0 && !FindItem(note->FidParent)) note->FidParent = 0;
  }
}

// --- restoring from the trash --------------------------------------------------------------

void UndeleteNotes(TDB& DB, const QString& IDs, int32_t idTree) {
  if (IDs.isEmpty()) return;
  if (idTree == 0) idTree = GetDefaultNoteTree(DB, 0, false);
  DB.StartTransaction(1);
  DB.ExecSQLBatch(1, QStringLiteral("update NoteEditView set Status=0 where idNote=:P0"), IDs, true);
  DB.ExecWriteSQL(1,
                  QStringLiteral("update NoteEditView set idNoteTree=%1 where Status=0 and idNoteTree not in(select "
                                 "idNoteTree from NoteTreeEditView)")
                      .arg(idTree),
                  true);
  // Live notes whose parent is not a live note become top-level. "not exists" rather than "not
  // in": for "not in" the engine also looks for a NULL among all live notes, once per child
  // note, which made restoring many notes quadratic; ids are never NULL, so both agree.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update NoteEditView N set idParent=0 where idParent<>0 and Status=0 and not "
                                 "exists(select 1 from NoteEditView P where P.idNote=N.idParent and P.Status=0)"),
                  true);
  DB.CommitTransaction(1);
}
