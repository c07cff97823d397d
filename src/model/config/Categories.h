#pragma once
// Categories: a name, a colour and a place in the user's order, given to tasks, to-dos and
// messages. The list loads and stores the table Categories; every task, to-do and message holds
// a TCategory of its own (without a list) that carries its category's id, name and colour.
// Ids below 100 are the built-in categories, named by a language text while their stored name
// is empty. Categories made by a calendar subscription or a shared outside calendar keep their
// type as a fixed prefix of the stored name and are read-only.
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "database/TakenIDs.h"
#include "foundation/TextTags.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TCategoryList;

enum TCategoryType : uint8_t { ctCategory = 0, ctSubscriptionCat = 1, ctGoogleShared = 2 };

/// A set of category types, bit n for ordinal n.
class TCategoryTypes {
 public:
  constexpr TCategoryTypes() = default;
  constexpr TCategoryTypes(std::initializer_list<TCategoryType> types) {
    for (TCategoryType t : types) FBits = static_cast<uint8_t>(FBits | (1u << t));
  }
  constexpr bool Contains(TCategoryType t) const { return (FBits >> t) & 1u; }
  constexpr uint8_t Bits() const { return FBits; }

 private:
  uint8_t FBits = 0;
};

/// The stored-name prefix of each type (ctCategory has none).
extern const char* const CategoryTypePrefixes[3];
constexpr int CategoryTypePrefixLength = 16;
/// The type a stored name announces by its prefix (exact, case-sensitive).
TCategoryType GetCategoryType(const QString& Name);

/// No colour.
constexpr TColor CategoryNoColor = clNone;

class TCategory {
 public:
  using TChangedEvent = std::function<void(TCategory* Sender)>;

  /// A category of List, or a free one (the category of a task, to-do or message) for none.
  explicit TCategory(TCategoryList* List = nullptr);
  TCategory(const TCategory&) = delete;
  TCategory& operator=(const TCategory&) = delete;

  TCategoryList* List() const { return FList; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  int32_t idCategory() const { return FidCategory; }
  /// Setting 0 also resets the colour and the type.
  void SetidCategory(int32_t Value);
  TDateTime LastChanged() const { return FLastChanged; }
  void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
  /// The stored name; for a built-in category with an empty stored name its language text.
  QString Name() const;
  /// The stored name as it is (without the type prefix).
  const QString& StoredName() const { return FName; }
  /// Compares with the shown name, not the stored one.
  void SetName(const QString& Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value);
  TCategoryType CategoryType() const { return FCategoryType; }
  void SetCategoryType(TCategoryType Value);
  bool ReadOnly() const { return FCategoryType != ctCategory; }

  /// Fired after every change made through a setter.
  TChangedEvent OnChanged;

  /// Copies id, shown name (unless the source shows a language text), colour, index and
  /// type through the setters; FullCopy also takes Modified and LastChanged and fires nothing.
  void Assign(const TCategory* Category, bool FullCopy);
  /// Writes the category when modified and the user may edit categories.
  void Store(bool InTransaction);
  void StoreToStream(QIODevice& Stream) const;
  void LoadFromStream(QIODevice& Stream);

 private:
  friend class TCategoryList;
  void Changed();
  void LoadFromQuery(TSQL& SQL);
  void StoreToQuery(TSQL& SQL);

  TCategoryList* FList;
  bool FModified = false;
  int32_t FidCategory = 0;
  TDateTime FLastChanged;
  QString FName;
  TColor FColor = CategoryNoColor;
  int32_t FIndex = -1;
  TCategoryType FCategoryType = ctCategory;
};

class TCategoryList {
 public:
  explicit TCategoryList(TDB* DB);
  TCategoryList(const TCategoryList&) = delete;
  TCategoryList& operator=(const TCategoryList&) = delete;

  TDB* DB() const { return FDB; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCategory* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TCategory* Items(int Index) const { return Get(Index); }
  TCategory* operator[](int Index) const { return Get(Index); }
  void Clear() { FItems.clear(); }
  /// Removes and frees the category at Index (the database is not touched).
  void Delete(int Index);

  /// A new category with a random id of at least 100 that no category holds yet, placed after
  /// the last one.
  TCategory* AddNew();
  /// From the last to the first; -1 when absent.
  int IndexOfCategory(int32_t ID) const;
  /// By shown name, exact comparison, from the last to the first; -1 when absent.
  int IndexOfCategory(const QString& AName) const;
  TCategory* FindCategory(int32_t ID) const;
  /// The id of the category shown under AName; 0 for an empty name or the "no category" text;
  /// with AllowAdd (and the edit right) a new category of that name; else 0.
  int32_t FindCategory(const QString& AName, bool AllowAdd);
  /// Takes over id, stored name and colour of a category not yet in the list.
  void AddCategory(const TCategory* Category);
  void DeleteCategory(int32_t idCategory, bool InTransaction);
  /// All categories whose type is in Types, in the stored order, with the order repaired.
  void Load(TCategoryTypes Types = TCategoryTypes{ctCategory, ctSubscriptionCat, ctGoogleShared});
  void Store(bool InTransaction);

  /// False when the connected user may not edit categories.
  bool CanEdit() const;

 private:
  /// A category for a loaded row: its id comes from the row.
  TCategory* Append();
  /// Drawn, or a further draw when a stored or a new record already holds it.
  int32_t FreeID(int32_t Drawn) { return FreeRecordID(FDB, QStringLiteral("Categories"), QStringLiteral("idCategory"), Drawn); }
  TDB* FDB;
  std::vector<std::unique_ptr<TCategory>> FItems;
};
