#pragma once
// User icons of notes: small pictures kept in the table NoteIcons (ids below 100 stand for the
// built-in images). Plain records, not items: no masks, no per-user data, no trash; changing
// them needs the right to edit note icons. The picture is kept as the bytes of its file
// format; decoding and scaling belong to the window side.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/TakenIDs.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TNoteIconList;

/// Whether the bytes are a picture of a format the icons use, told by their first bytes:
/// PNG (89 50 4E 47), GIF ("GIF"), JPEG (FF D8) or a bitmap ("BM").
bool IsIconPicture(const QByteArray& Bytes);

/// An image list of a note-icon view, as the window side holds it.
class INoteIconImageList {
 public:
  virtual ~INoteIconImageList() = default;
  virtual int Count() const = 0;
  virtual void Delete(int Index) = 0;
  /// Adds the picture scaled to the list's image size; the new image's position.
  virtual int AddPicture(const QByteArray& Picture) = 0;
};

/// The images 0-72 of an icon image list are the built-in ones.
constexpr int BuiltInNoteIconCount = 73;

class TNoteIcon {
 public:
  explicit TNoteIcon(TNoteIconList* List);

  TNoteIconList* List() const { return FList; }
  int32_t idNoteIcon() const { return FidNoteIcon; }
  void SetidNoteIcon(int32_t Value) { FidNoteIcon = Value; }
  bool Modified() const { return FModified; }
  TDateTime LastChanged() const { return FLastChanged; }
  void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
  int32_t ImageListIndex() const { return FImageListIndex; }
  void SetImageListIndex(int32_t Value) { FImageListIndex = Value; }

  /// The picture's bytes; empty for an icon without a picture.
  const QByteArray& Icon() const { return FIcon; }
  /// A new picture (bytes of an unknown format make the picture empty); a change stamps the
  /// icon.
  void SetIcon(const QByteArray& Picture);
  /// Whether the icon holds a picture (the picture has a width).
  bool HasPicture() const { return !FIcon.isEmpty(); }
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value);
  TDateTime LastUsed() const { return FLastUsed; }
  void SetLastUsed(TDateTime Value);

  void LoadFromQuery(TSQL& SQL);
  /// Update, and insert when it touched no row; nothing without the right to edit note icons.
  void Store(bool InTransaction);

 private:
  friend class TNoteIconList;
  TNoteIconList* FList;
  int32_t FidNoteIcon;
  TDateTime FLastChanged;
  bool FModified = true;
  QByteArray FIcon;
  int32_t FImageListIndex = -1;
  TDateTime FLastUsed;
  int32_t FIndex = 0;
};

class TNoteIconList {
 public:
  explicit TNoteIconList(TDB* DB) : FDB(DB) {}
  ~TNoteIconList();

  TDB* DB() const { return FDB; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TNoteIcon* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TNoteIcon* operator[](int Index) const { return Get(Index); }
  void Clear() { FItems.clear(); }

  /// Every icon of the database, by LastChanged, then id.
  void LoadAll();
  /// A new icon with an id that no icon holds yet.
  TNoteIcon* AddNew();
  /// Searching from the last icon; -1 when none.
  int IndexOfIcon(int32_t ID) const;
  TNoteIcon* FindIcon(int32_t ID) const;
  TNoteIcon* FindByImageListIndex(int32_t Index) const;
  /// -1 when there is no such icon.
  int32_t GetImageListIndex(int32_t idNoteIcon) const;
  /// Deletes the row and the icon; nothing without the right to edit note icons.
  void DeleteIcon(int32_t idNoteIcon, bool InTransaction);
  void Store(bool InTransaction);
  /// Puts the icons into a view's image list after its built-in images.
  void StoreToImageList(INoteIconImageList& ImageList);

  /// Whether the connected user may change note icons.
  bool MayEdit() const;

 private:
  /// An icon for a loaded row: its id comes from the row.
  TNoteIcon* Append();
  /// Drawn, or a further draw when a stored or a new record already holds it.
  int32_t FreeID(int32_t Drawn) { return FreeRecordID(FDB, QStringLiteral("NoteIcons"), QStringLiteral("idNoteIcon"), Drawn); }
  TDB* FDB;
  std::vector<std::unique_ptr<TNoteIcon>> FItems;
};
