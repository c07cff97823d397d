#pragma once
// Per-user settings of the organizer's list windows: which columns a view shows (with width
// and order), its sort fields and its selected item, kept per view id and per parent (a view
// may show the children of different parents). A view also knows how to name its columns,
// read an item's text for a column and sort its data list; the tree views keep children
// behind their parents.
//
// TField and TFieldList here are the column settings of one view, not field definitions.
#include <QCollator>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/DateTime.h"

class TDB;
class TSQL;
class TView;
class TFieldList;
class TQIROItem;
class TQIROItemList;
class TPassGroupList;

/// One column setting of a view.
class TField {
 public:
  explicit TField(TFieldList* List);

  TFieldList* List() const { return FList; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  int32_t idField() const { return FidField; }
  void SetidField(int32_t Value) { FidField = Value; }
  /// The parent the setting was read for.
  int64_t idParent() const { return FidParent; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t Value);
  /// The column's position; -1 when none is stored.
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value);
  /// The set name, else the view's name of the field.
  QString Name() const;
  void SetName(const QString& Value) { FName = Value; }

 private:
  friend class TFieldList;
  void LoadFromQuery(TSQL& SQL);
  void StoreToQuery(TSQL& SQL);

  TFieldList* FList;
  bool FModified = true;
  int32_t FidField = 0;
  int64_t FidParent = 0;
  bool FVisible = true;
  int32_t FWidth = 0;
  int32_t FIndex = 0;
  QString FName;
};

/// The column settings of one view (an owning list).
class TFieldList {
 public:
  explicit TFieldList(TView* View);
  ~TFieldList();

  TView* View() const { return FView; }
  int32_t idTable() const { return FidTable; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TField* Items(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TField* operator[](int Index) const { return Items(Index); }
  /// Some column setting is to be written.
  bool Modified() const;

  TField* AddNew();
  TField* InsertNew(int Index);
  /// Removes and frees a setting (the database is not touched).
  void Delete(int Index);
  void Clear();
  /// From the last setting to the first; -1 when absent.
  int IndexOfField(int32_t ID) const;
  TField* FindField(int32_t ID) const;
  /// Deletes the stored setting at Index; the entry leaves the list only when exactly one
  /// row was deleted.
  void DeleteField(int Index);
  /// Deletes the settings stored for the view's parent and loads again, so that the general
  /// or default settings show.
  void Reset();

 private:
  friend class TView;
  void Load();
  void Store();

  TView* FView;
  int32_t FidTable;
  std::vector<std::unique_ptr<TField>> FItems;
};

class TView {
 public:
  TView(TDB* DB, int32_t idView);
  virtual ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  TDB* DB() const { return FDB; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  int32_t idView() const { return FidView; }
  int64_t idParent() const { return FidParent; }
  /// A new parent marks every column setting, so that they are written for it.
  void SetidParent(int64_t Value);
  int64_t SelectedID() const { return FSelectedID; }
  void SetSelectedID(int64_t Value);
  TFieldList& Fields() { return *FFields; }
  const TFieldList& Fields() const { return *FFields; }
  /// Field ids as decimal text, negative for descending.
  const QStringList& SortFields() const { return FSortFields; }
  QStringList& SortFields() { return FSortFields; }
  int32_t DefSortField() const { return FDefSortField; }
  /// The first sort field, DefSortField when there is none (or it is no number).
  int32_t SortField() const;
  /// Makes Value the only sort field; the default clears the list.
  void SetSortField(int32_t Value);
  QString FieldName(int32_t idField) { return GetFieldName(idField); }
  TQIROItemList* DataList() { return GetDataList(); }

  /// The field id of the setting at Index, 0 outside the list.
  int32_t GetFieldID(int Index) const;
  /// Adds a field to the sort fields, or turns its direction when it is there already.
  void AddSortFiled(int32_t idField);
  /// Hides every visible column that is empty for every item of the data list.
  void HideEmptyFields();
  /// Sorts the data list in place by CompareItem (equal items in no particular order).
  void Sort();

  virtual QString GetFieldName(int32_t idField) = 0;
  virtual TQIROItemList* GetDataList() = 0;
  virtual QString GetFieldText(TQIROItem* Item, int32_t idField, bool ExportFormat);
  /// Below zero when Item1 goes before Item2, zero for equal, above zero otherwise.
  virtual int CompareItem(TQIROItem* Item1, TQIROItem* Item2) = 0;
  /// Reads the column settings and the sort fields and selection stored for a parent.
  virtual void Load(int64_t idParent);
  /// Writes the changed column settings, then the sort fields and selection when changed.
  virtual void Store();

 protected:
  /// The comparison of two items by a sort field (not by their place in a tree).
  int CompareByField(TQIROItem* A, TQIROItem* B, int32_t SortField);

  TDB* FDB;
  bool FModified = true;
  int32_t FidView;
  int64_t FidParent = 0;
  int64_t FSelectedID = 0;
  std::unique_ptr<TFieldList> FFields;
  int32_t FDefSortField = 0;
  QStringList FSortFields;

 private:
  // Values a sort needs per item, worked out once per Sort instead of once per comparison.
  struct TSortKeys {
    QCollatorSortKey Subject;
    TDateTime Created, LastChanged;
  };
  const TSortKeys* SortKeys(TQIROItem* Item) const;
  QCollator FCollator;
  std::unordered_map<const TQIROItem*, TSortKeys> FSortKeys;
  bool FSorting = false;
};

/// A view over tree-shaped data: every item follows its ancestors.
class TTreeView : public TView {
 public:
  using TView::TView;
  int CompareItem(TQIROItem* Item1, TQIROItem* Item2) override;
};

/// The view over the password groups that are not deleted.
class TPassGroupView : public TTreeView {
 public:
  explicit TPassGroupView(TDB* DB);
  ~TPassGroupView() override;

  TPassGroupList& Groups() { return *FGroups; }
  TQIROItemList* GetDataList() override;
  /// The view names no columns of its own.
  QString GetFieldName(int32_t) override { return QString(); }

 private:
  std::unique_ptr<TPassGroupList> FGroups;
};

/// View ids of the settings rows.
enum : int32_t { vidContactGroups = 6, vidPassEntries = 8, vidPassGroups = 9 };
