#pragma once
// Sticky notes: notes seen through the connected user's sticky-window settings (state, place,
// colour, on top). Their list holds the live notes that have such a window.
#include <cstdint>

#include "model/notes/Notes.h"

/// The place of a sticky window; stored packed in one BIGINT, 16 bits each from Left up.
struct TSmallRect {
  int16_t Left = 0;
  int16_t Top = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  friend bool operator==(const TSmallRect&, const TSmallRect&) = default;
};

int64_t PackSmallRect(const TSmallRect& R);
TSmallRect UnpackSmallRect(int64_t Packed);

/// The size of the virtual screen that default sticky windows cascade over; the window layer
/// sets it (1920 x 1080 until then).
void SetStickyScreenSize(int Width, int Height);
/// Starts the cascade of default sticky windows again at 200, 200 (tests).
void ResetStickyCascade();

/// The colour of a sticky window without a colour of its own.
constexpr int32_t StickyDefaultColor = 7721715;

class TStickyNote : public TNote {
 public:
  explicit TStickyNote(TQIROItemList* List) : TNote(List) {}

  int8_t Sticky() const { return FSticky; }
  void SetSticky(int8_t Value);
  const TSmallRect& Rect() const { return FRect; }
  void SetRect(const TSmallRect& Value);
  int32_t Color() const { return FColor; }
  void SetColor(int32_t Value);
  bool StOnTop() const { return FStOnTop; }
  void SetStOnTop(bool Value);

  void LoadFromQuery(TSQL& SQL) override;
  /// Writes the title and masks and the sticky-window settings; no tabs, links or attachments.
  void Store(bool InTransaction) override;

 private:
  int8_t FSticky = -1;
  TSmallRect FRect;
  int32_t FColor = 0;
  bool FStOnTop = false;
};

class TStickyNoteList : public TNoteList {
 public:
  explicit TStickyNoteList(TDB* DB);

  TStickyNote* Get(int Index) const { return static_cast<TStickyNote*>(TQIROItemList::Get(Index)); }
  TStickyNote* operator[](int Index) const { return Get(Index); }
  TStickyNote* AddNew();
  /// Appends one sticky note per accepted row without emptying the list.
  void LoadFromQuery(TSQL& SQL) override;
  /// Appends the sticky note of that id.
  void Load(int64_t ID);
  using TQIROItemList::Load;

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override { return std::make_unique<TStickyNote>(this); }
};
