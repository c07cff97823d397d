/*
 * Keeps three kinds of child lists in memory, each as a vector that owns its objects, and moves
 * them between the database, item streams and other lists. Edits raise a modified flag, which
 * Store checks before it writes and which loading from the database clears. Link and participant
 * edits can also stamp the owning item with the current time, whereas anchors flag only their
 * list. For this reason the loading code fills fields directly or resets the flag as its last
 * step. Participants differ in that single rows can be updated by id, and the meeting's organizer
 * becomes a list entry only while rows are read or written.
 */
#include "model/core/LinkLists.h"

#include <algorithm>

#include "database/Data.h"
#include "database/TakenIDs.h"
#include "model/core/ItemTypes.h"
#include "model/core/Links.h"
#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"
#include "model/core/StreamStrings.h"
#include "model/notes/NoteTabs.h"
#include "model/notes/Notes.h"

// --- links ---------------------------------------------------------------------------------

TLink::TLink(TLinkList* List) : FList(List), FidLink(GetRandInt64()) {}

// Setting an equal text returns early, so it neither flags the list nor moves the owner's change
// time.
void TLink::SetLink(const QString& Value) {
  if (Value == FLink) return;
  FLink = Value;
  FList->SetModified();
}

TLinkList::TLinkList(TQIROItem* Item, bool NonText) : FItem(Item), FNonText(NonText) {}

TLinkList::~TLinkList() {
  FItem = nullptr;  // freeing the links must not stamp the owner
  FItems.clear();
}

// The owner may be null, in which case only the list's own flag is set.
void TLinkList::SetModified() {
  FModified = true;
  if (FItem) FItem->SetLastChanged(Now());
}

TLink* TLinkList::CreateLink() {
  FItems.push_back(std::make_unique<TLink>(this));
  return FItems.back().get();
}

// Writes both fields directly: SetLink would flag the list and stamp the owner although nothing
// was edited. The stored id replaces the random one drawn by the constructor.
TLink* TLinkList::AddStored(int64_t ID, const QString& Link) {
  TLink* l = CreateLink();
  l->FidLink = ID;
  l->FLink = Link;
  return l;
}

TLink* TLinkList::AddNew() {
  TLink* l = CreateLink();
  SetModified();
  return l;
}

// The emptiness test has to come before the links are freed. Clearing an empty list leaves the
// flag alone and causes no rewrite.
void TLinkList::Clear() {
  if (!FItems.empty()) SetModified();
  FItems.clear();
}

// Index must lie in 0 to Count()-1, because erase does not check it as Get does. The link is
// freed, so pointers to it become invalid.
void TLinkList::Delete(int Index) {
  FItems.erase(FItems.begin() + Index);
  SetModified();
}

// Searches by object identity, not by id or text. Returns the index the link had, or -1 if it is
// not in this list; a link that was found no longer exists afterwards.
int TLinkList::Remove(TLink* Link) {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == Link) {
      Delete(i);
      return i;
    }
  return -1;
}

int TLinkList::IndexOfLink(int64_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidLink == ID) return i;
  return -1;
}

// A case-sensitive substring search: with the links "abc" and "xab", the text "ab" gives index 1,
// because the scan runs from the end.
int TLinkList::IndexOfLink(const QString& Link) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FLink.contains(Link)) return i;
  return -1;
}

// Without FullCopy the links keep their newly drawn ids and count as changes of this list. Item
// must be a different list, since this one is emptied before the source is read.
void TLinkList::Assign(TLinkList& Item, bool FullCopy) {
  Clear();
  for (auto& src : Item.FItems) {
    TLink* l = AddNew();
    if (FullCopy) l->FidLink = src->FidLink;
    l->SetLink(src->FLink);
  }
  // Has to follow the loop: each AddNew flags this list and stamps its owner with the current
  // time, which a full copy replaces with the source's state.
  if (FullCopy) {
    FModified = Item.FModified;
    if (FItem && Item.FItem) {
      FItem->SetLastChanged(Item.FItem->LastChanged());
      FItem->SetModified(Item.FItem->Modified());
    }
  }
}

// Leaves the modified flag alone, so Store writes the new ids only if something else has set it.
void TLinkList::RenewIDs() {
  for (auto& l : FItems) l->FidLink = GetRandInt64();
}

void TLinkList::Load() {
  // Empties the vector directly, since Clear would stamp the owner as changed. Edits not yet
  // stored are dropped.
  FItems.clear();
  TDB& db = FItem->DB();
  TSQLRef q = db.PrepareReadSQL(QStringLiteral("select idLink,Link from Links where idItem=:P0 and NonText=:P1"));
  q->Params(0).SetInt64(FItem->idItem());
  q->Params(1).SetInteger(FNonText ? 1 : 0);
  q->ExecQuery();
  while (!q->Eof()) {
    AddStored(q->Field(0).AsInt64(), q->Field(1).AsString());
    q->Next();
  }
  q->Close();
  FModified = false;
}

// New means the owner has no rows yet, so the delete is skipped. An unflagged list writes nothing,
// even for a new owner; a flagged but empty list just removes the old rows.
void TLinkList::Store(bool New) {
  if (!FModified) return;
  TDB& db = FItem->DB();
  if (!New) {
    // The NonText condition keeps the item's other link list intact, as both lists share the table
    // and the idItem.
    TSQLRef q = db.PrepareWriteSQL(
        1, QStringLiteral("delete from Links where idItem=:P0 and NonText=") + (FNonText ? u'1' : u'0'));
    q->Params(0).SetInt64(FItem->idItem());
    q->ExecQuery();
  }
  if (!FItems.empty()) {
    const QString dbName = db.DatabaseName();
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,:P2,:P3)"));
    for (auto& l : FItems) {
      q->Params(0).SetInt64(l->FidLink);
      q->Params(1).SetInt64(FItem->idItem());
      q->Params(2).SetInteger(FNonText ? 1 : 0);
      // Only the stored text is shortened; the link in memory keeps its form.
      q->Params(3).SetString(LinkToShortLink(l->FLink, dbName));
      q->ExecQuery();
    }
  }
  FModified = false;
}

// Reads in the order StoreToStream writes: the count, then id and text for each link. The ids are
// kept, and links that were read flag the list, so the next Store writes them.
void TLinkList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) {
    TLink* l = AddNew();
    l->FidLink = ReadInt64(Stream);
    l->SetLink(LoadStrFromStream(Stream));
  }
}

void TLinkList::StoreToStream(QIODevice& Stream) const {
  WriteInt32(Stream, Count());
  for (auto& l : FItems) {
    WriteInt64(Stream, l->FidLink);
    StoreStrToStream(Stream, l->FLink);
  }
}

// --- anchors -------------------------------------------------------------------------------

TAnchor::TAnchor(TAnchorList* List)
    : idParent(List->idParent()), FList(List), FidAnchor(static_cast<int32_t>(CreateID(itAnchor))) {}

// The stored state was known for the old id only, so a new id resets it. Callers that know the row
// exists must therefore set the id first and SetIsStored afterwards.
void TAnchor::SetidAnchor(int32_t Value) {
  if (Value == FidAnchor) return;
  FidAnchor = Value;
  FIsStored = false;
}

void TAnchor::SetName(const QString& Value) {
  if (Value == FName) return;
  FName = Value;
  FList->SetModified(true);
}

QString TAnchor::Link() const { return GetItemLink(*FList->DB(), itAnchor, idParent, FidAnchor); }

QString TAnchor::Path() const {
  TNoteTab* tab = FList->GetNotes().FindTab(idParent);
  return tab ? tab->Path() + tab->Subject() + u'\\' : QString();
}

// Goes up two levels, from the anchor's tab to the tab's note, and takes the tree from the note.
int64_t TAnchor::idTree() const {
  TNoteList& notes = FList->GetNotes();
  TNoteTab* tab = notes.FindTab(idParent);
  if (!tab) return 0;
  TNote* note = notes.FindItem(tab->idParent());
  return note ? note->idTree() : 0;
}

// Only a positive answer is remembered; a negative one is asked again each time, as the row may be
// written later. Anchor ids are positive, so -1 cannot be a real id.
bool TAnchor::IsStored() {
  if (!FIsStored)
    FIsStored = FList->DB()->ReadFieldAsInt64(QStringLiteral("select idAnchor from AnchorFullView where idAnchor=:P0"),
                                             FidAnchor) != -1;
  return FIsStored;
}

// The parent is not copied: the anchor stays with the tab it was created for. A change of ItemNo
// alone does not flag the list.
void TAnchor::Assign(TAnchor& Anchor, bool FullCopy) {
  if (FullCopy) SetidAnchor(Anchor.FidAnchor);
  SetName(Anchor.FName);
  ItemNo = Anchor.ItemNo;
}

TAnchorList::TAnchorList(TDB* DB, int64_t idParent) : FDB(DB), FidParent(idParent) {}
TAnchorList::~TAnchorList() = default;

// Only anchors that belonged to the old tab move; a list filled by LoadAll can also hold anchors
// of other tabs. FidParent changes after the loop because the comparison needs the old value.
void TAnchorList::SetidParent(int64_t Value) {
  if (Value == FidParent) return;
  for (auto& a : FItems)
    if (a->idParent == FidParent) a->idParent = Value;
  FidParent = Value;
  FModified = true;
}

TNoteList& TAnchorList::GetNotes() {
  if (!FNotes) {
    FNotes = std::make_unique<TNoteList>(FDB, false);
    FNotes->LoadAll();
    // Paths and trees need names and ids only: the formatted text stays in the database.
    FNotes->LoadTabs(false, 0);
  }
  return *FNotes;
}

TAnchor* TAnchorList::AddNew() {
  auto a = std::make_unique<TAnchor>(this);
  // 24 random bits: with thousands of anchors a draw may repeat one that the database or
  // this list holds.
  if (FDB)
    a->SetidAnchor(static_cast<int32_t>(
        FDB->TakenIDs(QStringLiteral("AnchorEditView"), QStringLiteral("idAnchor"))
            .FreeID(a->idAnchor(), [] { return CreateID(itAnchor); },
                    [this](int64_t id) { return IndexOfAnchor(static_cast<int32_t>(id)) >= 0; })));
  // Appended only after the id is settled, otherwise the check against this list would find the
  // anchor itself and take its id as used.
  return Append(std::move(a));
}

// Does no search for a free id, so the caller sets the id. The returned pointer stays valid while
// the list grows, since the vector holds pointers to the anchors.
TAnchor* TAnchorList::Append(std::unique_ptr<TAnchor> Anchor) {
  FItems.push_back(std::move(Anchor));
  FModified = true;
  return FItems.back().get();
}

// Works in memory only; the rows go with the next Store, whereas Delete removes its row at once.
void TAnchorList::Clear() {
  if (!FItems.empty()) FModified = true;
  FItems.clear();
}

int TAnchorList::IndexOfAnchor(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->idAnchor() == ID) return i;
  return -1;
}

// Compares the whole name with regard to case, unlike the substring search for links. The last
// match wins.
int TAnchorList::IndexOfAnchor(const QString& Name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->Name() == Name) return i;
  return -1;
}

// AddNew first gives each anchor a free id, which a full copy then replaces with the source's id.
// The flag is copied last because every AddNew sets it.
void TAnchorList::Assign(TAnchorList& Anchors, bool FullCopy) {
  Clear();
  for (auto& src : Anchors.FItems) AddNew()->Assign(*src, FullCopy);
  if (FullCopy) FModified = Anchors.FModified;
}

// Deletes the row immediately, so the list need not be flagged for it. The id is read before the
// erase, and Get throws on a bad index before any SQL runs.
void TAnchorList::Delete(int Index, bool InTransaction) {
  FDB->ExecWriteSQL(1, QStringLiteral("delete from AnchorEditView where idAnchor=:P0"), Get(Index)->idAnchor(),
                    InTransaction);
  FItems.erase(FItems.begin() + Index);
}

// An id that is not in this list does nothing, even if the database has a row for it.
void TAnchorList::DeleteAnchor(int32_t idAnchor, bool InTransaction) {
  const int i = IndexOfAnchor(idAnchor);
  if (i >= 0) Delete(i, InTransaction);
}

// The query must return idAnchor, idParent, Name and ItemNo in this order, as the columns are read
// by position. With WithParam set, its one parameter receives the list's parent id.
void TAnchorList::LoadRows(const QString& SQLText, bool WithParam) {
  Clear();
  TSQLRef q = FDB->PrepareReadSQL(SQLText);
  if (WithParam) q->Params(0).SetInt64(FidParent);
  q->ExecQuery();
  while (!q->Eof()) {
    TAnchor* a = Append(std::make_unique<TAnchor>(this));
    a->SetidAnchor(q->Field(0).AsInteger());
    a->idParent = q->Field(1).AsInt64();
    a->SetName(q->Field(2).AsString());
    a->ItemNo = q->Field(3).AsInteger();
    // Must come after SetidAnchor, which resets the stored state.
    a->SetIsStored(true);
    q->Next();
  }
  q->Close();
  // Append and SetName flagged the list along the way, so the reset stands at the end.
  FModified = false;
}

void TAnchorList::Load() {
  LoadRows(QStringLiteral("select idAnchor,idParent,Name,ItemNo from AnchorFullView where idParent=:P0"), true);
}

// Anchors keep the parent from their row, which may differ from the list's own.
void TAnchorList::LoadAll() {
  LoadRows(QStringLiteral("select idAnchor,idParent,Name,ItemNo from AnchorFullView where Status=0"), false);
}

// The delete selects by the list's parent, while each insert writes the anchor's own; SetidParent
// keeps the two in step when the tab's id changes.
void TAnchorList::Store(bool New) {
  if (!FModified) return;
  if (!New) {
    TSQLRef q = FDB->PrepareWriteSQL(1, QStringLiteral("delete from AnchorEditView where idParent=:P0"));
    q->Params(0).SetInt64(FidParent);
    q->ExecQuery();
  }
  if (!FItems.empty()) {
    TSQLRef q = FDB->PrepareWriteSQL(
        1, QStringLiteral("insert into AnchorEditView (idAnchor,idParent,Name,ItemNo) values(:P0,:P1,:P2,:P3)"));
    for (auto& a : FItems) {
      q->Params(0).SetInteger(a->idAnchor());
      q->Params(1).SetInt64(a->idParent);
      q->Params(2).SetString(a->Name());
      q->Params(3).SetInteger(a->ItemNo);
      q->ExecQuery();
    }
  }
  FModified = false;
}

// The stream holds no parent id, so the anchors join this list's tab. Example: with ids 5 and 9 in
// the stream and 5 already in the database, the first anchor gets a new id and the second stays 9.
void TAnchorList::LoadFromStream(QIODevice& Stream) {
  Clear();
  // A temporary list takes the ids as they come, so that IsStored can be asked about each one
  // before it enters this list.
  TAnchorList read(FDB, FidParent);
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) {
    TAnchor* a = read.Append(std::make_unique<TAnchor>(&read));
    a->SetidAnchor(ReadInt32(Stream));
    a->SetName(LoadStrFromStream(Stream));
    a->ItemNo = ReadInt32(Stream);
  }
  // An anchor whose id already exists in this database gets a fresh id.
  for (auto& a : read.FItems) AddNew()->Assign(*a, !a->IsStored());
}

void TAnchorList::StoreToStream(QIODevice& Stream) const {
  WriteInt32(Stream, Count());
  for (auto& a : FItems) {
    WriteInt32(Stream, a->idAnchor());
    StoreStrToStream(Stream, a->Name());
    WriteInt32(Stream, a->ItemNo);
  }
}

// --- participants --------------------------------------------------------------------------

TParticipant::TParticipant(TQIROItem* ParentItem) : FidParticipant(GetRandInt64()), FParentItem(ParentItem) {}

// Leaves the list's own flag alone, so an edited participant leads to an update of its one row and
// not to a rewrite of the whole list.
void TParticipant::MarkChanged() {
  FModified = true;
  if (FParentItem) {
    // A participant is part of its meeting: the meeting counts as changed, without an event.
    FParentItem->SetLastChanged(Now());
    FParentItem->SetModified(true);
  }
}

// Each generated setter returns early on an equal value, so the meeting is stamped only for a real
// change.
#define QIRO_PARTICIPANT_SETTER(Name, Type, Field) \
  void TParticipant::Set##Name(Type Value) {       \
    if (Value == Field) return;                    \
    Field = Value;                                 \
    MarkChanged();                                 \
  }
QIRO_PARTICIPANT_SETTER(Name, const QString&, FName)
QIRO_PARTICIPANT_SETTER(Email, const QString&, FEmail)
QIRO_PARTICIPANT_SETTER(idContact, int64_t, FidContact)
QIRO_PARTICIPANT_SETTER(Status, TParticipantStatus, FStatus)
QIRO_PARTICIPANT_SETTER(Optional, bool, FOptional)
QIRO_PARTICIPANT_SETTER(InviteAsked, bool, FInviteAsked)
QIRO_PARTICIPANT_SETTER(InviteSent, bool, FInviteSent)
#undef QIRO_PARTICIPANT_SETTER

void TParticipant::Assign(TParticipant& P, bool FullCopy) {
  SetName(P.FName);
  SetEmail(P.FEmail);
  SetidContact(P.FidContact);
  SetStatus(P.FStatus);
  SetOptional(P.FOptional);
  SetInviteAsked(P.FInviteAsked);
  SetInviteSent(P.FInviteSent);
  // Comes last because the setters above may have set FModified. The meeting's stamp from those
  // setters remains.
  if (FullCopy) {
    FidParticipant = P.FidParticipant;
    FModified = P.FModified;
  }
}

// Tries the update by id first and inserts when it touched no row, so a participant needs no
// record of whether it was stored before. With InTransaction false it opens and commits its own
// transaction.
void TParticipant::Store(bool InTransaction) {
  if (!FModified) return;
  TDB& db = FParentItem->DB();
  if (!InTransaction) db.StartTransaction(1);
  // Serves both statements, which is why they number their parameters alike, with the
  // participant's id as P8 in each.
  auto bind = [&](TSQLRef q) {
    q->Params(0).SetInt64(FParentItem->idItem());
    q->Params(1).SetString(FName);
    q->Params(2).SetString(FEmail);
    q->Params(3).SetInt64(FidContact);
    q->Params(4).SetInteger(FStatus);
    q->Params(5).SetInteger(FOptional ? 1 : 0);
    q->Params(6).SetInteger(FInviteAsked ? 1 : 0);
    q->Params(7).SetInteger(FInviteSent ? 1 : 0);
    q->Params(8).SetInt64(FidParticipant);
    q->ExecQuery();
    return q->RowsAffected();
  };
  if (bind(db.PrepareWriteSQL(1, QStringLiteral("update ParticipantView set idItem=:P0,Name=:P1,EMail=:P2,idContact=:P3,"
                                                "status=:P4,optional=:P5,asked=:P6,sent=:P7 where idParticipant=:P8"))) == 0)
    bind(db.PrepareWriteSQL(1, QStringLiteral("insert into ParticipantView (idItem,Name,EMail,idContact,status,optional,"
                                              "asked,sent,idParticipant) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8)")));
  FModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// The field order must match WriteRecord. Fields are set directly and marked once at the end, so
// the meeting is stamped once per record.
void TParticipant::ReadRecord(QIODevice& Stream) {
  FidParticipant = ReadInt64(Stream);
  FidContact = ReadInt64(Stream);
  FStatus = static_cast<TParticipantStatus>(ReadUInt8(Stream));
  FOptional = ReadUInt8(Stream) != 0;
  FInviteAsked = ReadUInt8(Stream) != 0;
  FInviteSent = ReadUInt8(Stream) != 0;
  FName = LoadStrFromStream(Stream);
  FEmail = LoadStrFromStream(Stream);
  MarkChanged();
}

void TParticipant::WriteRecord(QIODevice& Stream) const {
  WriteInt64(Stream, FidParticipant);
  WriteInt64(Stream, FidContact);
  WriteUInt8(Stream, FStatus);
  WriteUInt8(Stream, FOptional);
  WriteUInt8(Stream, FInviteAsked);
  WriteUInt8(Stream, FInviteSent);
  StoreStrToStream(Stream, FName);
  StoreStrToStream(Stream, FEmail);
}

TParticipantList::~TParticipantList() = default;

// Flags the list but not the participant. That is enough, because storing a flagged list writes
// every entry.
TParticipant* TParticipantList::AddNew() {
  FItems.push_back(std::make_unique<TParticipant>(FParentItem));
  FModified = true;
  return FItems.back().get();
}

void TParticipantList::Clear() {
  if (!FItems.empty()) FModified = true;
  FItems.clear();
}

void TParticipantList::Delete(int Index) {
  FItems.erase(FItems.begin() + Index);
  FModified = true;
}

// Also stamps the meeting as changed, which Delete leaves to its caller. The participant is freed,
// so the pointer passed in is invalid afterwards.
void TParticipantList::Remove(TParticipant* Participant) {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == Participant) {
      Delete(i);
      if (FParentItem) {
        FParentItem->SetLastChanged(Now());
        FParentItem->SetModified(true);
      }
      return;
    }
}

int TParticipantList::IndexOfParticipant(int64_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidParticipant == ID) return i;
  return -1;
}

TParticipant* TParticipantList::FindParticipant(int64_t ID) const {
  const int i = IndexOfParticipant(ID);
  return i < 0 ? nullptr : Get(i);
}

// Ignores case and returns the last match, or null if there is none.
TParticipant* TParticipantList::FindByAddress(const QString& EMail) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FEmail.compare(EMail, Qt::CaseInsensitive) == 0) return Get(i);
  return nullptr;
}

void TParticipantList::Assign(TParticipantList& Participants, bool FullCopy) {
  Clear();
  for (auto& p : Participants.FItems) AddNew()->Assign(*p, FullCopy);
  if (FullCopy) FModified = Participants.FModified;
}

// Commas separate the entries, so they are removed from names: "Last, First" with the address "m"
// gives "Last First <m>". A blank name leaves the bare address without brackets.
QString TParticipantList::AsText() const {
  QStringList parts;
  for (auto& p : FItems) {
    if (p->FName.trimmed().isEmpty())
      parts << p->FEmail;
    else
      parts << QString(p->FName).remove(u',') + QStringLiteral(" <") + p->FEmail + u'>';
  }
  return parts.join(u',');
}

// Entries are separated by line breaks, so names keep their commas. With NamesOnly a participant
// without a name gives an empty line, which keeps one line per participant.
QString TParticipantList::AsTextList(bool NamesOnly) const {
  QStringList lines;
  for (auto& p : FItems) {
    if (NamesOnly)
      lines << p->FName;
    else if (p->FName.trimmed().isEmpty())
      lines << p->FEmail;
    else
      lines << p->FName + QStringLiteral(" <") + p->FEmail + u'>';
  }
  return lines.join(QStringLiteral("\r\n"));
}

void TParticipantList::Load() {
  Clear();
  TDB& db = FParentItem->DB();
  TSQLRef q = db.PrepareReadSQL(QStringLiteral(
      "select idParticipant,Name,EMail,idContact,status,optional,asked,sent from ParticipantView where idItem=:P0"));
  q->Params(0).SetInt64(FParentItem->idItem());
  q->ExecQuery();
  while (!q->Eof()) {
    TParticipant* p = AddNew();
    p->FidParticipant = q->Field(0).AsInt64();
    // The fields are set directly, since the setters would mark the meeting as changed by mere
    // loading.
    p->FName = q->Field(1).AsString();
    p->FEmail = q->Field(2).AsString();
    p->FidContact = q->Field(3).AsInt64();
    p->FStatus = static_cast<TParticipantStatus>(q->Field(4).AsInteger());
    p->FOptional = q->Field(5).AsInteger() == 1;
    p->FInviteAsked = q->Field(6).AsInteger() == 1;
    p->FInviteSent = q->Field(7).AsInteger() == 1;
    p->FModified = false;
    q->Next();
  }
  q->Close();
  // Null when the owner does not implement IOrganizerItem; organizer rows are then dropped from
  // the list without being passed on.
  auto* meeting = dynamic_cast<IOrganizerItem*>(FParentItem);
  // Runs backwards so that an erase does not shift entries still to be visited. Should several
  // rows carry an organizer status, the one with the lowest index is passed on last.
  for (int i = Count() - 1; i >= 0; --i) {
    TParticipant* p = Get(i);
    if (p->FStatus == tpsOrganizer || p->FStatus == tpsOrganizerCancelled) {
      if (meeting) meeting->SetOrganizer(p->FName, p->FEmail, p->FStatus == tpsOrganizerCancelled);
      FItems.erase(FItems.begin() + i);
    }
  }
  // Stands at the end because AddNew sets the flag, and passing on the organizer may set it too.
  FModified = false;
}

void TParticipantList::Store(bool InTransaction) {
  // An unchanged list writes only its changed participants, each by its id. The organizer's
  // row (a new id each time it is written) goes only with a rewrite of the whole list, after
  // the old rows were deleted: the organizer's setters mark the list for that.
  const bool anyChanged = FModified || std::any_of(FItems.begin(), FItems.end(), [](auto& p) { return p->FModified; });
  if (!anyChanged) return;
  TDB& db = FParentItem->DB();
  if (!InTransaction) db.StartTransaction(1);
  // Example: with three participants of which one was edited, an unflagged list updates one row. A
  // flagged list with an organizer deletes the old rows and inserts four.
  const bool rewrite = FModified;
  if (rewrite) {
    TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("delete from ParticipantView where idItem=:P0"));
    q->Params(0).SetInt64(FParentItem->idItem());
    q->ExecQuery();
  }
  auto* meeting = dynamic_cast<IOrganizerItem*>(FParentItem);
  // A meeting without an organizer address gets no organizer row.
  const bool withOrganizer = rewrite && meeting && !meeting->OrganizerEMail().isEmpty();
  if (withOrganizer) {
    // The organizer borrows a place in the list as a temporary entry, so the loop below writes it
    // like the others. Its fields are set directly because the setters would stamp the meeting as
    // changed.
    auto org = std::make_unique<TParticipant>(FParentItem);
    org->FStatus = meeting->OrganizerCancelled() ? tpsOrganizerCancelled : tpsOrganizer;
    org->FName = meeting->OrganizerName();
    org->FEmail = meeting->OrganizerEMail();
    org->FModified = true;
    FItems.push_back(std::move(org));
  }
  try {
    for (auto& p : FItems) {
      // The rows were just deleted, so unchanged participants must be written again too, and Store
      // skips those without the flag. Their updates then touch no row and turn into inserts.
      if (rewrite) p->FModified = true;
      p->Store(true);
    }
  } catch (...) {
    // Takes the temporary entry out again on failure, otherwise the organizer would remain in the
    // list as an ordinary participant.
    if (withOrganizer) FItems.pop_back();
    throw;
  }
  if (withOrganizer) FItems.pop_back();
  if (!InTransaction) db.CommitTransaction(1);
  FModified = false;
}

// Participants keep the ids from the stream, without the check that anchors get. The organizer is
// not among the records, as it is held by the meeting and not by this list.
void TParticipantList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) AddNew()->ReadRecord(Stream);
}

void TParticipantList::StoreToStream(QIODevice& Stream) const {
  WriteInt32(Stream, Count());
  for (auto& p : FItems) p->WriteRecord(Stream);
}
