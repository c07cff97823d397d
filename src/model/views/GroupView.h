#pragma once
// The view over the contact groups (groups of contacts, not collected addresses, not deleted).
#include <memory>

#include "model/views/Views.h"

class TContactList;

class TGroupView : public TTreeView {
 public:
  explicit TGroupView(TDB* DB);
  ~TGroupView() override;

  TContactList& Groups() { return *FGroups; }
  TQIROItemList* GetDataList() override;
  /// The group's value of a field (pseudo fields included).
  QString GetFieldText(TQIROItem* Item, int32_t idField, bool ExportFormat) override;
  /// Language texts for the pseudo fields and the notes, else the definition's name.
  QString GetFieldName(int32_t idField) override;
  /// The stored settings, plus a new visible column (width 120, at the end) for every enabled
  /// group field that has none yet; the new ones are written by the next Store.
  void Load(int64_t idParent) override;

 private:
  std::unique_ptr<TContactList> FGroups;
};
