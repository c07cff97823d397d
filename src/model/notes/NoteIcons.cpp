/*
 * Keeps note icons in memory and in step with the table NoteIcons. The list owns its icons, fills
 * them from a query and hands out plain pointers; the setters mark an icon as modified, and
 * storing writes the marked ones. An icon reaches the database and the right to edit through its
 * list, so it can't be stored without one. Image positions are not stored: they are set when the
 * icons are put into a view's image list.
 */
#include "model/notes/NoteIcons.h"

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/Random.h"

namespace {
const QString kLoadSQL = QStringLiteral("select idNoteIcon,LastChanged,Icon,IconIndex,LastUsed from NoteIcons order by "
                                        "LastChanged,idNoteIcon");
const QString kInsertSQL = QStringLiteral("insert into NoteIcons (LastChanged,Icon,IconIndex,LastUsed,idNoteIcon) "
                                          "values(:P0,:P1,:P2,:P3,:P4)");
const QString kEditSQL = QStringLiteral("update NoteIcons set LastChanged=:P0,Icon=:P1,IconIndex=:P2,LastUsed=:P3 "
                                        "where idNoteIcon=:P4");
}  // namespace

bool IsIconPicture(const QByteArray& B) {
  if (B.size() < 4) return false;
  // Bytes are compared unsigned, as a signed char holding 0x89 would be negative and never match.
  const auto b = [&](int i) { return static_cast<uint8_t>(B[i]); };
  return (b(0) == 0x89 && b(1) == 0x50 && b(2) == 0x4E && b(3) == 0x47) || B.startsWith("GIF") ||
         (b(0) == 0xFF && b(1) == 0xD8) || B.startsWith("BM");
}

// --- TNoteIcon -----------------------------------------------------------------------------

TNoteIcon::TNoteIcon(TNoteIconList* List)
    : FList(List), FidNoteIcon(CreateID(100)), FLastChanged(Now()) {}

void TNoteIcon::SetIcon(const QByteArray& Picture) {
  // Unknown bytes become empty before the comparison, so giving them to an icon without a picture
  // changes nothing and leaves its time alone.
  const QByteArray value = IsIconPicture(Picture) ? Picture : QByteArray();
  if (value == FIcon) return;
  FIcon = value;
  FLastChanged = Now();
  FModified = true;
}

void TNoteIcon::SetIndex(int32_t Value) {
  if (Value == FIndex) return;
  FIndex = Value;
  FLastChanged = Now();
  FModified = true;
}

// Marks the icon for storing but leaves LastChanged alone, so mere use doesn't move it in the load
// order.
void TNoteIcon::SetLastUsed(TDateTime Value) {
  if (Value == FLastUsed) return;
  FLastUsed = Value;
  FModified = true;
}

void TNoteIcon::LoadFromQuery(TSQL& SQL) {
  FidNoteIcon = SQL.Field(0).AsInteger();
  // SetIcon stamps the current time and sets the modified flag, so LastChanged is read after it
  // and the flag is cleared last.
  if (!SQL.Field(2).IsNull()) SetIcon(SQL.Field(2).AsBlob());
  FIndex = SQL.Field(3).AsInteger();
  FLastUsed = SQL.Field(4).AsDateTime();
  FLastChanged = SQL.Field(1).AsDateTime();
  FModified = false;
}

void TNoteIcon::Store(bool InTransaction) {
  if (!FModified || !FList->MayEdit()) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  // Both statements number their parameters alike, with the id as P4, so one binding serves update
  // and insert.
  auto bind = [this](TSQL& q) {
    q.Params(0).SetDateTime(FLastChanged);
    if (HasPicture())
      q.Params(1).SetBlob(FIcon);
    else
      q.Params(1).SetNull();
    q.Params(2).SetInteger(FIndex);
    q.Params(3).SetDateTime(FLastUsed);
    q.Params(4).SetInteger(FidNoteIcon);
  };
  TSQLRef q = db.PrepareWriteSQL(1, kEditSQL);
  bind(*q);
  q->ExecQuery();
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, kInsertSQL);
    bind(*q);
    q->ExecQuery();
  }
  FModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// --- TNoteIconList -------------------------------------------------------------------------

TNoteIconList::~TNoteIconList() = default;

bool TNoteIconList::MayEdit() const { return !FDB->Rights().NoEditNoteIcon; }

void TNoteIconList::LoadAll() {
  Clear();
  TSQLRef q = FDB->ExecReadSQL(kLoadSQL);
  while (!q->Eof()) {
    Append()->LoadFromQuery(*q);
    q->Next();
  }
  q->Close();
}

TNoteIcon* TNoteIconList::AddNew() {
  TNoteIcon* i = Append();
  // The constructor has already drawn an id; it is replaced here if taken.
  i->FidNoteIcon = FreeID(i->FidNoteIcon);
  return i;
}

TNoteIcon* TNoteIconList::Append() {
  // Each icon is allocated on its own, so pointers to it survive growth of the vector.
  FItems.push_back(std::make_unique<TNoteIcon>(this));
  return FItems.back().get();
}

int TNoteIconList::IndexOfIcon(int32_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidNoteIcon == ID) return i;
  return -1;
}

TNoteIcon* TNoteIconList::FindIcon(int32_t ID) const {
  const int i = IndexOfIcon(ID);
  return i < 0 ? nullptr : Get(i);
}

TNoteIcon* TNoteIconList::FindByImageListIndex(int32_t Index) const {
  // Icons not yet placed hold -1, so searching for -1 finds the last of these.
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FImageListIndex == Index) return Get(i);
  return nullptr;
}

int32_t TNoteIconList::GetImageListIndex(int32_t idNoteIcon) const {
  const TNoteIcon* icon = FindIcon(idNoteIcon);
  return icon ? icon->FImageListIndex : -1;
}

void TNoteIconList::DeleteIcon(int32_t idNoteIcon, bool InTransaction) {
  if (!MayEdit()) return;
  FDB->ExecWriteSQL(1, QStringLiteral("delete from NoteIcons where idNoteIcon=:P0"), idNoteIcon, InTransaction);
  const int i = IndexOfIcon(idNoteIcon);
  // Destroys the icon, so pointers to it end here.
  if (i >= 0) FItems.erase(FItems.begin() + i);
}

void TNoteIconList::Store(bool InTransaction) {
  if (FItems.empty()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  // Passes true because a transaction is already open, here or at the caller; unmodified icons
  // return at once.
  for (auto& icon : FItems) icon->Store(true);
  if (!InTransaction) FDB->CommitTransaction(1);
}

// Deletes repeatedly at position 73, since later images move down: with 75 images, two deletions
// leave 0 to 72.
void TNoteIconList::StoreToImageList(INoteIconImageList& ImageList) {
  while (ImageList.Count() > BuiltInNoteIconCount) ImageList.Delete(BuiltInNoteIconCount);
  for (auto& icon : FItems) {
    if (icon->FidNoteIcon < 100)
      icon->FImageListIndex = icon->FidNoteIcon;
    else if (icon->HasPicture())
      icon->FImageListIndex = ImageList.AddPicture(icon->FIcon);
  }
}
