/*
 * Implements what the item kinds have in common: identity, access masks, place in a tree, tags,
 * links, attachments, storing and streaming. A change to content typically runs through
 * DoBeforeChange, which loads a light item's content and fires the event, before the field is set
 * and Touch marks the item. Store later writes what is due: FModified stands for the main row with
 * its links, FUserDataModified for the per-user row. The owning list supplies the database, the
 * kind, the SQL and the lookup of parents by id.
 */
#include "model/core/QIROItem.h"

#include <QBuffer>
#include <QHash>
#include <unordered_set>

#include "database/Data.h"
#include "database/UserRights.h"
#include "model/core/Attachments.h"
#include "model/core/LinkLists.h"
#include "model/core/Links.h"
#include "model/core/QIROItemList.h"
#include "model/core/StreamStrings.h"
#include "model/core/TagColors.h"
#include "foundation/LangStr.h"
#include "foundation/TextTags.h"
#include "foundation/Params.h"

namespace {
bool HasSiblingOrder(TItemType t) {
  return TItemTypes{itContGroup, itNote, itToDo, itNoteTab, itMailFolder, itPassGroup, itNoteTree, itToDoList,
                    itCalendar}
      .Contains(t);
}

// Passes every link target of tagged text through Map (once per distinct target) and writes
// the text back from the tagged-text model.
template <class F>
QString MapLinkTargets(const QString& Text, F Map) {
  TTagsList tags;
  tags.SetTagText(Text);
  QHash<QString, QString> mapped;
  for (TTags& line : tags.Items)
    for (TTag& t : line.Items) {
      if (t.URL.isEmpty()) continue;
      auto it = mapped.find(t.URL);
      // Map runs only on a target's first occurrence; this matters in CollapseLinks, where it can
      // add a link record.
      if (it == mapped.end()) it = mapped.insert(t.URL, Map(t.URL));
      t.URL = it.value();
    }
  return tags.GetTagText();
}
}  // namespace

void TQIROItem::NewItemAccess(TDB& DB, uint64_t& Read, uint64_t& Write) {
  // A server database starts with the default read mask; write mask = read mask (or all
  // ones for a private read mask); a local database gives all ones to both.
  if (!ExtractServerName(DB.DatabaseName()).isEmpty()) {
    Read = DefaultReadAccess;
    Write = Read != 0 ? Read : ~uint64_t(0);
  } else {
    Read = Write = ~uint64_t(0);
  }
}

TQIROItem::TQIROItem(TQIROItemList* List, TItemType ItemType) : FList(List) {
  FModified = true;
  if (const TQIROItemList::TRowDefaults* row = List->FRowDefaults) {
    // Made for a row that gives it its id, times and place: no id is drawn, the rest is the
    // list's once-found start of every new item.
    FReadAccess = row->ReadAccess;
    FWriteAccess = row->WriteAccess;
    FidEditor = row->idEditor;
    FCreated = row->Now;
    FLastChanged = row->Now;
    return;
  }
  FidItem = CreateID(ItemType);
  NewItemAccess(DB(), FReadAccess, FWriteAccess);
  FidEditor = DB().UserID();
  FCreated = Now();
  FLastChanged = FCreated;
  if (HasSiblingOrder(ItemType)) SetIndex(List->Count());
}

struct TQIROItem::TSideLists {
  std::unique_ptr<TLinkList> Links;
  std::unique_ptr<TLinkList> NonTextLinks;
  std::unique_ptr<TAttachmentList> Attachments;
};

TQIROItem::~TQIROItem() = default;

// Created on first request; the IfAny getters below return null instead, so asking whether an item
// has links or attachments creates no objects.
TQIROItem::TSideLists& TQIROItem::SideLists() {
  if (!FSideLists) FSideLists = std::make_unique<TSideLists>();
  return *FSideLists;
}
TLinkList* TQIROItem::LinksIfAny() const { return FSideLists ? FSideLists->Links.get() : nullptr; }
TLinkList* TQIROItem::NonTextLinksIfAny() const { return FSideLists ? FSideLists->NonTextLinks.get() : nullptr; }
TAttachmentList* TQIROItem::AttachmentsIfAny() const { return FSideLists ? FSideLists->Attachments.get() : nullptr; }

TDB& TQIROItem::DB() const { return *FList->DB(); }
const TUserRights& TQIROItem::Rights() const { return DB().Rights(); }

void TQIROItem::Touch() {
  FLastChanged = Now();
  FModified = true;
}

// --- ids, times, order ---------------------------------------------------------------------

void TQIROItem::SetidItem(int64_t Value) {
  if (Value == FidItem) return;
  FList->IdChanging(this, Value);
  FidItem = Value;
  // Both flags described the old id; with them cleared, IsStored asks the database about the new
  // one.
  FIsStored = false;
  FKnownNew = false;
}

void TQIROItem::SetLastChanged(TDateTime Value) {
  if (Value == FLastChanged) return;
  DoBeforeChange();
  FLastChanged = Value;
  FModified = true;
}

void TQIROItem::SetIndex(int32_t Value) {
  if (Value == FIndex) return;
  FIndex = Value;
  // Order is per-user data: only the user row becomes due, and neither FLastChanged nor FModified
  // is touched.
  FUserDataModified = true;
}

// --- access --------------------------------------------------------------------------------

bool TQIROItem::GetNetworkReadOnly() const {
  if (FHistory) return true;
  const TUserRights& r = Rights();
  // A user with a write mask may change the item if the two masks share a bit, as 4 and 6 share 4,
  // or if they are its editor. With mask 0 even the editor needs FullAccess.
  if (r.WriteAccessMask != 0 &&
      ((static_cast<uint64_t>(r.WriteAccessMask) & FWriteAccess) != 0 || DB().UserID() == FidEditor))
    return false;
  return !r.FullAccess;
}

TItemStatus TQIROItem::Status() const {
  if (FReadAccess == ~uint64_t(0)) return isPublic;
  if (FReadAccess == 0) return isPrivate;
  return isCustom;
}

// Sets read and write mask together, except on a read-only item, whose write mask stays as it is,
// so that changing who can see it does not unlock it.
void TQIROItem::SetAccess(uint64_t Value) {
  if (NetworkReadOnly()) return;
  if (FReadAccess == Value && (StatusReadOnly() || FWriteAccess == Value)) return;
  DoBeforeChange();
  if (!StatusReadOnly()) FWriteAccess = Value;
  FReadAccess = Value;
  Touch();
}

void TQIROItem::SetStatus(TItemStatus Value) {
  if (NetworkReadOnly() || Value == Status() || Value == isCustom) return;
  DoBeforeChange();
  FReadAccess = Value == isPublic ? ~uint64_t(0) : 0;
  Touch();
}

void TQIROItem::SetStatusReadOnly(bool Value) {
  if (Value == StatusReadOnly()) return;
  DoBeforeChange();
  if (Value)
    FWriteAccess = 0;
  else
    FWriteAccess = FReadAccess != 0 ? FReadAccess : static_cast<uint64_t>(Rights().WriteAccessMask);
  Touch();
}

bool TQIROItem::CanExport() const { return IncludePrivate || FReadAccess != 0; }

// --- tree ----------------------------------------------------------------------------------

TQIROItem* TQIROItem::Parent() const {
  const int64_t p = idParent();
  // Ids from -999 to 0 name no item, and an item that is its own parent counts as having none,
  // which stops an endless walk.
  if ((p >= -999 && p <= 0) || p == FidItem) return nullptr;
  // The id index answers in constant time, so no cached pointer can outlive its item.
  return FList->FindItem(p);
}

int TQIROItem::Level() {
  int level = 0;
  for (TQIROItem* p = Parent(); p; p = p->Parent()) {
    // A thousand ancestors are taken as a loop in the parent ids. The item is then moved to the
    // top to break it, so asking for the level can change the item.
    if (++level >= 1000) {
      SetidParent(0);
      return 0;
    }
  }
  return level;
}

// An item under A, itself under the top-level B, gives "\B\A\": the walk finds A, then B, and the
// chain is joined from its far end. The item's own subject is not part of the path.
QString TQIROItem::GetPath() const {
  if (FidParent == 0) return QStringLiteral("\\");
  // The ancestors in the list, nearest first. A path reaching a top-level item starts with
  // "\"; one reaching an ancestor missing from the list starts after it (that ancestor's own
  // path is empty), as does a chain that loops back, cut where it would repeat.
  std::vector<const TQIROItem*> chain;
  std::unordered_set<const TQIROItem*> seen{this};
  bool top = false;
  for (const TQIROItem* p = Parent(); p && seen.insert(p).second; p = p->Parent()) {
    chain.push_back(p);
    if (p->FidParent == 0) {
      top = true;
      break;
    }
  }
  QString path = top ? QStringLiteral("\\") : QString();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->FSubject + u'\\';
  return path;
}

// Compares parent ids, not only found items, so an ancestor missing from the list still matches if
// a listed item names it. The seen set ends the walk when parents form a loop.
bool TQIROItem::HasParent(int64_t AidParent) const {
  if (AidParent == FidParent) return true;
  std::unordered_set<const TQIROItem*> seen{this};
  for (const TQIROItem* p = Parent(); p && seen.insert(p).second; p = p->Parent())
    if (p->idParent() == AidParent) return true;
  return false;
}

bool TQIROItem::HasReadOnlyChild() const {
  for (int i = FList->Count() - 1; i >= 0; --i) {
    TQIROItem* it = FList->Get(i);
    if (it != this && it->ReadOnly() && it->HasParent(FidItem)) return true;
  }
  return false;
}

void TQIROItem::SetidParent(int64_t Value) {
  if (NetworkReadOnly() || Value == FidParent) return;
  if (Value != 0 && Value != -1) {
    TQIROItem* target = FList->FindItem(Value);
    if (target && (target == this || target->HasParent(FidItem))) return;  // no cycles
  }
  DoBeforeChange();
  FidParent = Value;
  // A restricted parent passes its access on. The unlock has to follow SetAccess: with a private
  // parent SetAccess can put 0 into the write mask too, and SetStatusReadOnly(false) then fills it
  // from the user's rights.
  if (TQIROItem* p = Parent(); p && p->Status() != isPublic) {
    SetAccess(p->Access());
    SetStatusReadOnly(false);
  }
  Touch();
}

// Finds the earliest creation time in the subtree, this item included. The whole list is scanned
// and the candidates walk up their ancestors, so the cost grows with list size and depth.
TDateTime TQIROItem::GetTreeCreated() const {
  TDateTime best = FCreated;
  for (int i = 0; i < FList->Count(); ++i) {
    TQIROItem* it = FList->Get(i);
    if (it != this && it->HasParent(FidItem) && it->FCreated < best) best = it->FCreated;
  }
  return best;
}

TDateTime TQIROItem::GetTreeLastChanged() const {
  TDateTime best = FLastChanged;
  for (int i = 0; i < FList->Count(); ++i) {
    TQIROItem* it = FList->Get(i);
    if (it != this && it->HasParent(FidItem) && it->FLastChanged > best) best = it->FLastChanged;
  }
  return best;
}

// --- tags ----------------------------------------------------------------------------------

QString TQIROItem::Tags() const {
  QString s = FTags;
  return s.replace(u',', QStringLiteral(", "));
}

// Brings typed tags into the stored form, a comma text without spaces. The input red, blue; "big
// one" becomes red,blue,big,one: quotes vanish first, then spaces and semicolons become commas,
// and the empty parts this creates are dropped. A space therefore ends a tag.
void TQIROItem::SetTags(const QString& Value) {
  QString result;
  if (!Value.isEmpty()) {
    QString v = Value;
    v.remove(u'"');
    v.replace(QStringLiteral(", "), QStringLiteral(","));
    v.replace(u' ', u',');
    v.replace(u';', u',');
    QStringList tags;
    for (const QString& part : v.split(u',')) {
      const QString t = part.trimmed();
      if (!t.isEmpty()) tags << t;
    }
    result = tags.join(u',');
    for (const QString& t : tags) AddTagInUse(t);
  }
  if (result == FTags) return;
  DoBeforeChange();
  FTags = result;
  Touch();
}

QString TQIROItem::TagsHTML() const {
  if (FTags.isEmpty()) return QString();
  if (TagsColors.Count() == 0) return Tags().replace(u',', u' ');
  QStringList out;
  for (const QString& tag : FTags.split(u',')) {
    const int32_t color = GetTagColor(tag);
    if (color == clNone) {
      out << tag;
    } else {
      // Stored as 0x00BBGGRR, printed as RRGGBB.
      const uint32_t c = static_cast<uint32_t>(color);
      // Swaps the outer bytes and keeps green: 0x000080FF has red FF, green 80 and blue 00, so it
      // gives FF8000.
      const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      out << QStringLiteral("<fb color=\"#%1\"> %2 </fb>").arg(rgb, 6, 16, QChar(u'0')).arg(tag);
    }
  }
  return out.join(u' ');
}

void TQIROItem::AddTag(const QString& TagName) {
  const QStringList tags = FTags.split(u',', Qt::SkipEmptyParts);
  if (tags.contains(TagName)) return;
  SetTags(FTags.isEmpty() ? TagName : FTags + u',' + TagName);
}

// --- links ---------------------------------------------------------------------------------

TLinkList& TQIROItem::Links() {
  std::unique_ptr<TLinkList>& links = SideLists().Links;
  if (!links) links = std::make_unique<TLinkList>(this, false);
  return *links;
}

TLinkList& TQIROItem::NonTextLinks() {
  std::unique_ptr<TLinkList>& links = SideLists().NonTextLinks;
  if (!links) links = std::make_unique<TLinkList>(this, true);
  return *links;
}

// Reusing a matching link keeps its id stable, which matters because collapsed text refers to
// links by id.
int64_t TQIROItem::AddLink(const QString& Link) {
  TLinkList& links = Links();
  // The same target, not any link whose text contains this one (".../42" is inside
  // ".../421"), and a stored short link counts as its full form.
  const QString dbName = DB().DatabaseName();
  const QString full = ShortLinkToLink(Link, dbName);
  for (int i = links.Count() - 1; i >= 0; --i)
    if (ShortLinkToLink(links[i]->Link(), dbName) == full) return links[i]->idLink();
  TLink* l = links.AddNew();
  l->SetLink(Link);
  return l->idLink();
}

QString TQIROItem::GetLink(int64_t idLink) {
  if (idLink == 0) return QString();
  TLinkList& links = Links();
  int i = links.IndexOfLink(idLink);
  if (i < 0) {
    links.Load();
    i = links.IndexOfLink(idLink);
  }
  if (i < 0) return QString();
  return ShortLinkToLink(links[i]->Link(), DB().DatabaseName());
}

QString TQIROItem::Link() const { return GetItemLink(DB(), FList->ItemType(), idParent(), FidItem); }

void TQIROItem::StoreLinks(bool New) {
  if (TLinkList* links = LinksIfAny()) links->Store(New);
  if (TLinkList* links = NonTextLinksIfAny()) links->Store(New);
}

QString TQIROItem::SubjectHTML() {
  // The loaded form can hold link ids as targets; the flag makes sure they are expanded only once.
  if (!FSubjectHTMLLinksLoaded) {
    FSubjectHTMLLinksLoaded = true;
    FSubjectHTML = ExpandLinks(FSubjectHTML);
  }
  return FSubjectHTML;
}

QString TQIROItem::ExpandLinks(const QString& Text) {
  if (!Text.contains(QStringLiteral("<a href="), Qt::CaseInsensitive)) return Text;
  return MapLinkTargets(Text, [this](const QString& target) {
    bool ok = false;
    const qlonglong id = target.toLongLong(&ok);
    // A target such as 17 is a link id and becomes the full link. Web addresses do not parse as
    // numbers, pass 0 and get empty text back, so they stay as they are, as does an unknown id.
    const QString url = GetLink(ok ? id : 0);
    return url.isEmpty() ? target : url;
  });
}

// The reverse of ExpandLinks: internal links are entered in Links() and replaced by their ids. The
// links have to be stored along with the text, or its ids lead nowhere.
QString TQIROItem::CollapseLinks(const QString& Text) {
  if (!Text.contains(QStringLiteral("qiro://"), Qt::CaseInsensitive)) return Text;
  return MapLinkTargets(Text, [this](const QString& target) {
    return IsQIROURL(target) ? QString::number(AddLink(target)) : target;
  });
}

// --- attachments ---------------------------------------------------------------------------

TAttachmentList& TQIROItem::Attachments() {
  std::unique_ptr<TAttachmentList>& att = SideLists().Attachments;
  // The owner given here is provisional; the call below sets it anew each time, as the item's id
  // or parent may have changed since.
  if (!att) att = std::make_unique<TAttachmentList>(FList->DB(), FidItem);
  // Occurrences of a task series share the series' attachments.
  att->SetidParent(FList->ItemType() == itTask && idParent() != 0 ? idParent() : FidItem);
  return *att;
}

void TQIROItem::FreeAttachments() {
  if (FSideLists) FSideLists->Attachments.reset();
}

void TQIROItem::UpdateAttachmentNames() {
  const int64_t owner = FList->ItemType() == itTask && idParent() != 0 ? idParent() : FidItem;
  TSQLRef q = DB().PrepareReadSQL(QStringLiteral("select FileName from AttachmentNameView where idParent=:P0"));
  q->Params(0).SetInt64(owner);
  q->ExecQuery();
  QStringList names;
  while (!q->Eof()) {
    const QString stored = q->Field(0).AsString();
    if (!(FList->ItemType() == itMessage && stored.startsWith(QStringLiteral("cid:")))) {
      const QString name = ExtractAttachmentFileName(stored);
      if (!name.isEmpty()) names << name;
    }
    q->Next();
  }
  q->Close();
  FAttachmentNames = names.join(QStringLiteral(", "));
  FAttNamesLoaded = true;
}

QString TQIROItem::AttachmentNames() {
  if (!FAttNamesLoaded) UpdateAttachmentNames();
  return FAttachmentNames;
}

// --- storage -------------------------------------------------------------------------------

bool TQIROItem::IsStored() {
  // A found row is remembered, while a missing one is looked up again on the next call, unless
  // FKnownNew already rules it out.
  if (FIsStored) return true;
  if (FKnownNew) return false;
  const TItemType t = FidItem > 0 ? GetItemType(FidItem) : FList->ItemType();
  const QString key = QLatin1String(ItemIDFields[t]);
  const QString sql = QStringLiteral("select %1 from %2 where %1=:P0").arg(key, QLatin1String(ItemEditViews[t]));
  FIsStored = DB().ReadFieldAsInt64(sql, FidItem) != -1;
  return FIsStored;
}

void TQIROItem::Store(bool InTransaction) {
  if (!NeedsStore()) return;
  bool New = false;
  // This must be asked before DoStore, which sets FIsStored for a modified item; afterwards a new
  // row would be taken for an old one and updated instead of inserted.
  if (FModified) New = !IsStored();
  DoStore();
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  const TItemKindSQL& sql = FList->KindSQL();
  if (FModified) {
    TSQLRef q = db.PrepareWriteSQL(1, New ? sql.StoreNewSQL : sql.StoreUpdSQL);
    BindMainRow(*q, New);
    q->ExecQuery();
    FModified = false;
    StoreLinks(New);
  }
  StoreSideRows(New);
  // A kind without a per-user row of its own (contacts keep their order in another table)
  // leaves the flag to the code that writes that table.
  if (FUserDataModified && !sql.UserDataUpdSQL.isEmpty()) {
    StoreUserDataRow(sql.UserDataUpdSQL, sql.UserDataNewSQL);
    FUserDataModified = false;
  }
  // Cleared only now, since StoreUserDataRow uses it to skip an update that could match no row.
  FKnownNew = false;
  if (!InTransaction) db.CommitTransaction(1);
}

void TQIROItem::StoreUserDataRow(const QString& UpdSQL, const QString& NewSQL) {
  TDB& db = DB();
  if (!FKnownNew) {
    TSQLRef q = db.PrepareWriteSQL(1, UpdSQL);
    BindUserData(*q);
    q->ExecQuery();
    if (q->RowsAffected() != 0) return;
  }
  TSQLRef q = db.PrepareWriteSQL(1, NewSQL);
  BindUserData(*q);
  q->ExecQuery();
}

void TQIROItem::ReleaseContent() {
  // The order counts: DropContent comes last because it may run only on an item that is still
  // whole and has no unsaved change. If it refuses, the item is not marked light.
  if (FLight || NeedsStore() || !DropContent()) return;
  FLight = true;
  FReleased = true;
}

void TQIROItem::NeedContent() {
  if (FLight) TQIROItemList::LoadContent({this});
}

void TQIROItem::DoBeforeChange() {
  // A change of a light item is made on its whole content, so that a later load cannot undo it.
  NeedContent();
  if (auto* e = FList->EventsIfAny(); e && e->OnBeforeChange) e->OnBeforeChange(this);
}

void TQIROItem::DoStore() {
  // What is written comes whole, whichever row the kind writes.
  NeedContent();
  if (auto* e = FList->EventsIfAny(); e && e->OnStore) e->OnStore(this);
  if (FModified) FIsStored = true;
}

void TQIROItem::DoCancel() {
  if (auto* e = FList->EventsIfAny(); e && e->OnCancel) e->OnCancel(this);
}

void TQIROItem::DoDelete() {
  if (auto* e = FList->EventsIfAny(); e && e->OnDelete) e->OnDelete(this);
}

// --- copy ----------------------------------------------------------------------------------

void TQIROItem::Assign(TQIROItem& Item, bool FullCopy) {
  if (NetworkReadOnly() && !FullCopy) return;
  FReadAccess = Item.FReadAccess;
  FWriteAccess = Item.FWriteAccess;
  // A source without a list clears this item's own. Otherwise an occurrence of a task series is
  // passed over, because its Attachments() belong to the series and copying would change the other
  // occurrences too.
  if (!Item.AttachmentsIfAny()) {
    if (TAttachmentList* att = AttachmentsIfAny()) att->Clear();
  } else if (!(FList->ItemType() == itTask && idParent() != 0)) {
    Attachments().Assign(Item.Attachments(), FullCopy);
  }
  // SetTags may stamp the time and set FModified; a full copy puts the source's values over them
  // further down, so that block has to stay last.
  SetTags(Item.FTags);
  if (!Item.NonTextLinksIfAny() && FullCopy) {
    if (FSideLists) FSideLists->NonTextLinks.reset();
  } else if (!Item.NonTextLinksIfAny() && !Item.FList->MayOwn(TQIROItemList::TSideRows::NonTextLinks, Item.FidItem)) {
    // The source has none: a list made for it and copied would stay empty (an object per copy).
    if (TLinkList* links = NonTextLinksIfAny()) links->Clear();
  } else {
    // An empty, unmodified source list may just not be loaded yet, so it is loaded if the database
    // may hold rows for it. A list emptied by a change reports Modified and stays empty.
    TLinkList& source = Item.NonTextLinks();
    if (source.Count() == 0 && !source.Modified() &&
        Item.FList->MayOwn(TQIROItemList::TSideRows::NonTextLinks, Item.FidItem))
      source.Load();
    NonTextLinks().Assign(source, FullCopy);
  }
  if (FullCopy) {
    SetidItem(Item.FidItem);
    // Assigned directly, as SetidParent could take over the new parent's access and lose the masks
    // copied above.
    FidParent = Item.FidParent;
    Tag = Item.Tag;
    FIndex = Item.FIndex;
    FAttNamesLoaded = Item.FAttNamesLoaded;
    FAttachmentNames = Item.FAttachmentNames;
    FCreated = Item.FCreated;
    FLastChanged = Item.FLastChanged;
    FidEditor = Item.FidEditor;
    FModified = Item.FModified;
    FUserDataModified = Item.FUserDataModified;
    FHistory = Item.FHistory;
  }
}

// --- references ----------------------------------------------------------------------------

void TQIROItem::GetReferencesItemsID(TItemRefList& IDs, bool BackTextOnly) {
  IDs.clear();
  const TItemType kind = FList->ItemType();
  // The pattern starts at the slash before the kind word, so it fits short links, and the closing
  // % takes in what follows the id, as in "/notes/42/43".
  QString pattern = QStringLiteral("/%1/%2%").arg(QLatin1String(ItemLinkTypes[kind])).arg(FidItem);
  TDB& db = DB();
  const QString sql = BackTextOnly ? QStringLiteral("select idItem,NonText from Links where Link like :P0 and NonText=0")
                                   : QStringLiteral("select idItem,NonText from Links where Link like :P0");
  QByteArray param = pattern.toUtf8();
  if (!db.Password().isEmpty()) {
    // Select parameters do not pass through the item cipher: encipher the pattern by hand,
    // cut to what the block cipher enciphers the same way as the stored links.
    if (kind == itNote) {
      QByteArray cut = param;
      // Triple DES takes up to 24 bytes, the other ciphers whole 16-byte blocks:
      // "/notes/1234567890%" has 18 bytes and is cut to "/notes/123456789" before % is added
      // again.
      if (db.CryptoAlg() == craDES_Triple)
        cut = cut.left(24);
      else
        cut = cut.left(cut.size() / 16 * 16);
      param = cut + '%';
    }
    // The last byte is the % wildcard and stays out of the encoding, or LIKE could not use it.
    if (param.size() > 1) db.EncodeBuffer(param.data(), static_cast<int>(param.size() - 1));
  }
  TSQLRef q = db.PrepareReadSQL(sql);
  q->Params(0).SetBytes(param);
  q->ExecQuery();
  while (!q->Eof()) {
    const int64_t id = q->Field(0).AsInt64();
    // The number tells the sort of reference: NonText 0 gives 0 for a link in the other item's
    // text, NonText 1 gives 2. Links going out from this item get 1 below. With BackTextOnly, its
    // links to itself are skipped.
    if (!(BackTextOnly && id == FidItem)) IDs.append({QString::number(id), q->Field(1).AsInteger() * 2});
    q->Next();
  }
  q->Close();
  if (BackTextOnly) return;
  q = db.PrepareReadSQL(QStringLiteral("select Link from Links where idItem=:P0 and NonText=0"));
  q->Params(0).SetInt64(FidItem);
  q->ExecQuery();
  while (!q->Eof()) {
    IDs.append({QString::number(URLExtactItemID(q->Field(0).AsString())), 1});
    q->Next();
  }
  q->Close();
  if (TLinkList* links = NonTextLinksIfAny())
    for (int i = 0; i < links->Count(); ++i) IDs.append({QString::number(URLExtactItemID((*links)[i]->Link())), 1});
  if (GetItemType(FidItem) == itContact) {
    q = db.PrepareReadSQL(QStringLiteral("select idTask from Assignees where idContact=:P0"));
    q->Params(0).SetInt64(FidItem);
    q->ExecQuery();
    while (!q->Eof()) {
      const int64_t id = q->Field(0).AsInt64();
      if (GetItemType(id) == itToDo) IDs.append({QString::number(id), 0});
      q->Next();
    }
    q->Close();
  }
}

// --- streams -------------------------------------------------------------------------------

void TQIROItem::StoreToStream(QIODevice& Stream) {
  // LoadFromStream reads the fields in exactly this order, so a field added here must be added
  // there at the same place.
  WriteInt64(Stream, FidItem);
  WriteInt64(Stream, idParent());
  WriteUInt64(Stream, FReadAccess);
  WriteUInt64(Stream, FWriteAccess);
  StoreStrToStream(Stream, FSubject);
  // Links go out in full form, as link ids mean nothing outside this item's own link list;
  // LoadFromStream therefore marks the subject as already expanded.
  StoreStrToStream(Stream, SubjectHTML());
  WriteInt32(Stream, FIndex);
  // A missing list is written as a 32-bit 0, because the reader expects a list at this place in
  // every stream.
  if (TAttachmentList* att = AttachmentsIfAny())
    att->StoreToStream(Stream, false);
  else
    WriteInt32(Stream, 0);
  StoreStrToStream(Stream, FTags);
  if (TLinkList* links = NonTextLinksIfAny())
    links->StoreToStream(Stream);
  else
    WriteInt32(Stream, 0);
}

void TQIROItem::LoadFromStream(QIODevice& Stream) {
  // The id goes through its setter so that the list learns of it; the plain fields after it are
  // set directly, without rights checks, events or Touch.
  SetidItem(ReadInt64(Stream));
  FidParent = ReadInt64(Stream);
  FReadAccess = ReadUInt64(Stream);
  FWriteAccess = ReadUInt64(Stream);
  FSubject = LoadStrFromStream(Stream);
  FSubjectHTML = LoadStrFromStream(Stream);
  FSubjectHTMLLinksLoaded = true;
  FIndex = ReadInt32(Stream);
  // Has to follow the id and the parent, since Attachments() derives the owner from them.
  Attachments().LoadFromStream(Stream);
  FTags = LoadStrFromStream(Stream);
  NonTextLinks().LoadFromStream(Stream);
}

void TQIROItem::StoreLinkToStream(QIODevice& Stream) {
  StoreStrToStream(Stream, GetItemLink(DB(), FList->ItemType(), idParent(), FidItem));
  // An item without subject is named after its kind.
  StoreStrToStream(Stream, FSubject.isEmpty() ? GetLangSubStr(1026, FList->ItemType()) : FSubject);
}
