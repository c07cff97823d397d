#pragma once
// The user-defined fields of tasks and of to-dos: one definition list per item kind in the
// table TaskFields, over the common field scheme. Every task field is enabled.
#include "model/core/ItemTypes.h"
#include "model/fields/Fields.h"

class TTaskFieldList;

class TTaskField : public TBaseField {
 public:
  explicit TTaskField(TTaskFieldList* List);
  TTaskFieldList* List() const;
  void LoadFromQuery(TSQL& SQL) override;
  void StoreToQuery(TSQL& SQL) override;
};

class TTaskFieldList : public TBaseFieldList {
 public:
  /// The definitions of one kind (itTask or itToDo), loaded at once.
  TTaskFieldList(TDB* DB, TItemType ParentItemType);
  TItemType ParentItemType() const { return FParentItemType; }
  TTaskField* Items(int Index) const { return static_cast<TTaskField*>(TBaseFieldList::Items(Index)); }
  TTaskField* operator[](int Index) const { return Items(Index); }
  TBaseField* AddNew() override;

 private:
  TItemType FParentItemType;
};
