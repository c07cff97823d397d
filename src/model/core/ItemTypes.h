#pragma once
// Item kinds, the id layout that carries the kind, the process-wide 64-bit generator that
// draws ids, and the per-kind tables of view and column names.
#include <QString>
#include <cstdint>
#include <initializer_list>

#include "foundation/Random.h"

/// The item kinds; the ordinal is part of every item id and is stored, so the order is fixed.
enum TItemType : uint8_t {
  itContact = 0,
  itContGroup = 1,
  itNote = 2,
  itTask = 3,
  itToDo = 4,
  itAttachment = 5,
  itNoteTab = 6,
  itMessage = 7,
  itMailFolder = 8,
  itMailAccount = 9,
  itPassEntry = 10,
  itPassGroup = 11,
  itNoteTree = 12,
  itToDoList = 13,
  itMailIdentity = 14,
  itSMTPServer = 15,
  itAnchor = 16,
  itCalendar = 17,
};
constexpr int ItemTypeCount = 18;

/// A set of item kinds, bit n standing for ordinal n.
class TItemTypes {
 public:
  constexpr TItemTypes() = default;
  constexpr TItemTypes(std::initializer_list<TItemType> types) {
    for (TItemType t : types) FBits |= 1u << t;
  }
  constexpr bool Contains(TItemType t) const { return (FBits >> t) & 1u; }
  constexpr void Include(TItemType t) { FBits |= 1u << t; }
  constexpr void Exclude(TItemType t) { FBits &= ~(1u << t); }
  constexpr uint32_t Bits() const { return FBits; }
  friend constexpr bool operator==(TItemTypes, TItemTypes) = default;

 private:
  uint32_t FBits = 0;
};

/// Kinds whose ids are short: the kind sits in bits 24-31 of a positive 32-bit value.
constexpr bool IsShortIDType(int ordinal) {
  return ordinal == itMailFolder || ordinal == itNoteTree || ordinal == itToDoList || ordinal == itAnchor ||
         ordinal == itCalendar;
}

// --- ids ----------------------------------------------------------------------------------
/// A new random id of the kind.
int64_t CreateID(TItemType ItemType);
/// The kind of an id; ids of no known kind give itContact.
TItemType GetItemType(int64_t ID);

// --- per-kind tables (indexed by ordinal; an empty cell is an empty text) ---------------
extern const char* const ItemLinkTypes[ItemTypeCount];
extern const char* const ItemEditViews[ItemTypeCount];
/// The table an item kind's edit view shows by the reader's rights, where a reader with full
/// access sees every row of the table through the view; empty where the view is not such a view.
extern const char* const ItemEditTables[ItemTypeCount];
extern const char* const ItemIDFields[ItemTypeCount];
extern const char* const ItemParentFields[ItemTypeCount];
extern const char* const ItemNameFields[ItemTypeCount];
extern const char* const ItemLoadViews[ItemTypeCount];
extern const char* const ItemFullViews[ItemTypeCount];
extern const char* const ItemHistViews[ItemTypeCount];
extern const char* const ItemLoadFields[ItemTypeCount];
/// The load columns that carry an item's content (texts, field data, tags, its reminder),
/// which a light load reads as null: what is left identifies, orders and protects the item.
extern const char* const ItemContentFields[ItemTypeCount];
extern const char* const ItemHistLoadFields[ItemTypeCount];
extern const char* const ItemHistFields[ItemTypeCount];

/// A table cell as a QString.
inline QString ItemTable(const char* const (&table)[ItemTypeCount], TItemType t) {
  return QString::fromLatin1(table[t]);
}
