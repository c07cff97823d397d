/*
 * Loads and saves the window settings that the connected user has for notes, and finds a place for
 * windows that have none. A list runs its select, accepted rows become notes through
 * LoadFromQuery, and Store writes back two separate rows, the note and the user's window settings,
 * each under its own modified flag. The setters here raise the window flag alone, so moving or
 * recolouring a window does not rewrite the note. The cascade position is shared by the whole
 * process, so the place a window gets depends on how many were placed before it.
 */
#include "model/notes/StickyNotes.h"
#include "model/core/ModelHelpers.h"

#include "database/Data.h"
#include "foundation/TextTags.h"
#include "model/notes/NotesCommon.h"

namespace {
// Process-wide, like the windows they place; used from the main thread only.
int ScreenWidth = 1920;
int ScreenHeight = 1080;
int CascadeX = 200;
int CascadeY = 200;

// A colour stored by early versions for the default yellow.
constexpr int32_t OldDefaultColor = 12648447;
}  // namespace

// The casts through uint16_t keep a negative coordinate from spreading its sign bits over the
// fields above it. Left -1 and Top 2 with no size give 0x2FFFF, and unpacking yields -1 and 2
// again.
int64_t PackSmallRect(const TSmallRect& R) {
  auto u = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  return static_cast<int64_t>(u(R.Left) | (u(R.Top) << 16) | (u(R.Width) << 32) | (u(R.Height) << 48));
}

TSmallRect UnpackSmallRect(int64_t Packed) {
  const auto p = static_cast<uint64_t>(Packed);
  auto s = [&](int shift) { return static_cast<int16_t>(static_cast<uint16_t>(p >> shift)); };
  return TSmallRect{s(0), s(16), s(32), s(48)};
}

void SetStickyScreenSize(int Width, int Height) {
  ScreenWidth = Width;
  ScreenHeight = Height;
}

void ResetStickyCascade() { CascadeX = CascadeY = 200; }

// --- TStickyNote ---------------------------------------------------------------------------

void TStickyNote::SetSticky(int8_t Value) {
  if (Value == FSticky) return;
  FSticky = Value;
  FUserDataModified = true;
}

void TStickyNote::SetRect(const TSmallRect& Value) {
  if (Value == FRect) return;
  FRect = Value;
  FUserDataModified = true;
}

void TStickyNote::SetColor(int32_t Value) {
  if (Value == FColor) return;
  FColor = Value;
  FUserDataModified = true;
}

void TStickyNote::SetStOnTop(bool Value) {
  if (Value == FStOnTop) return;
  FStOnTop = Value;
  FUserDataModified = true;
}

// Reads the columns by position, in the order the list's constructor names them; a column moved
// there must move here too.
void TStickyNote::LoadFromQuery(TSQL& SQL) {
  SetidItem(SQL.Field(0).AsInt64());
  FLastChanged = SQL.Field(1).AsDateTime();
  ReadTitle(SQL.Field(2).AsString());
  FSelectedTab = SQL.Field(3).AsInt64();
  FSticky = static_cast<int8_t>(SQL.Field(4).AsInteger());
  FRect = UnpackSmallRect(SQL.Field(5).AsInt64());
  FColor = SQL.Field(6).AsInteger();
  // Replaced in memory only: the flags are cleared below, so the row keeps the old number until
  // another window setting changes.
  if (FColor == OldDefaultColor) FColor = StickyDefaultColor;
  FStOnTop = SQL.Field(7).AsInteger() == 1;
  FidEditor = SQL.Field(8).AsInteger();
  FReadAccess = static_cast<uint64_t>(SQL.Field(9).AsInt64());
  FWriteAccess = static_cast<uint64_t>(SQL.Field(10).AsInt64());
  FTags = SQL.Field(11).AsString();
  if (FRect.Width == 0) {
    // A window never placed: cascade it down and to the right of the last such window.
    CascadeX += 20;
    CascadeY += 20;
    // The step has already been added, so the first window lands at 220, 220. Each axis wraps by
    // itself: at 1920 x 1080 the 34th window is at 880, 880 and the 35th at 900, 200.
    if (CascadeX > ScreenWidth - 200) CascadeX = 200;
    if (CascadeY > ScreenHeight - 200) CascadeY = 200;
    FRect = TSmallRect{static_cast<int16_t>(CascadeX), static_cast<int16_t>(CascadeY), 300, 200};
    FColor = StickyDefaultColor;
  }
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
}

void TStickyNote::Store(bool InTransaction) {
  if (!FModified && !FUserDataModified) return;
  TDB& db = DB();
  if (!InTransaction) db.StartTransaction(1);
  if (FModified) {
    // Building the title must leave the note's date alone, so it is kept across the calls and put
    // back before it is bound.
    const TDateTime lastChanged = FLastChanged;
    const QString title = CollapseLinks(SubjectHTML());
    FLastChanged = lastChanged;
    // Both statements number their parameters alike, the id last, so one binding serves the update
    // and the insert.
    UpdateOrInsert(db, QStringLiteral("update NoteEditView set LastChanged=:P0,Title=:P1,ReadAccess=:P2,WriteAccess=:P3,Tags=:P4 "
                         "where idNote=:P5"),
          QStringLiteral("insert into NoteEditView (LastChanged,Title,ReadAccess,WriteAccess,Tags,idNote) "
                         "values(:P0,:P1,:P2,:P3,:P4,:P5)"),
          [&](TSQL& q) {
            q.Params(0).SetDateTime(FLastChanged);
            BindText(q.Params(1), title);
            q.Params(2).SetInt64(static_cast<int64_t>(FReadAccess));
            q.Params(3).SetInt64(static_cast<int64_t>(FWriteAccess));
            BindText(q.Params(4), FTags);
            q.Params(5).SetInt64(FidItem);
          });
    FModified = false;
  }
  if (FUserDataModified) {
    UpdateOrInsert(db, QStringLiteral("update NoteUserDataView set SelectedTab=:P0,Sticky=:P1,StRect=:P2,StColor=:P3,StOnTop=:P4 "
                         "where idNote=:P5"),
          QStringLiteral("insert into NoteUserDataView (SelectedTab,Sticky,StRect,StColor,StOnTop,idNote) "
                         "values(:P0,:P1,:P2,:P3,:P4,:P5)"),
          [&](TSQL& q) {
            q.Params(0).SetInt64(FSelectedTab);
            q.Params(1).SetInteger(FSticky);
            q.Params(2).SetInt64(PackSmallRect(FRect));
            q.Params(3).SetInteger(FColor);
            q.Params(4).SetInteger(FStOnTop ? 1 : 0);
            q.Params(5).SetInt64(FidItem);
          });
    FUserDataModified = false;
  }
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TStickyNoteList -----------------------------------------------------------------------

TStickyNoteList::TStickyNoteList(TDB* DB) : TNoteList(DB, false) {
  // A note whose Sticky is null or -1, the value a fresh TStickyNote starts with, is not selected.
  SetSelectStr(QStringLiteral("Status=0 and Sticky>=0"));
  SetLoadFields(QStringLiteral("idNote,LastChanged,Title,SelectedTab,Sticky,StRect,StColor,StOnTop,idEditor,ReadAccess,"
                               "WriteAccess,Tags"));
}

TStickyNote* TStickyNoteList::AddNew() {
  auto item = CreateItem();
  auto* n = static_cast<TStickyNote*>(item.get());
  n->SetidTree(DefaultidTree());
  n->SetIndex(Count());
  Add(std::move(item));
  return n;
}

// Column 9 is ReadAccess in the load fields.
void TStickyNoteList::LoadFromQuery(TSQL& SQL) { ReadRows(SQL, 9); }

// The list's own filter applies as well: an id that is not live or has no sticky window adds
// nothing.
void TStickyNoteList::Load(int64_t ID) {
  TSQLRef q = DB()->PrepareReadSQL(
      QStringLiteral("select %1 from %2 where idNote=:P0 and %3").arg(LoadFields(), LoadTable(), SelectStr()));
  q->Params(0).SetInt64(ID);
  q->ExecQuery();
  LoadFromQuery(*q);
}
