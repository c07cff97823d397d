/*
 * Backs the contact group tree with a list the view owns and names and reads its columns by field
 * id. Load completes the stored columns from the enabled group fields, so a newly enabled field
 * shows without stored settings.
 */
#include "model/views/GroupView.h"

#include "foundation/LangStr.h"
#include "model/contacts/ContactLists.h"

TGroupView::TGroupView(TDB* DB) : TTreeView(DB, vidContactGroups) {
  FDefSortField = 3;
  FGroups = std::make_unique<TContactList>(DB, true);
}

TGroupView::~TGroupView() = default;

TQIROItemList* TGroupView::GetDataList() { return FGroups.get(); }

QString TGroupView::GetFieldText(TQIROItem* Item, int32_t idField, bool) {
  return Item ? static_cast<TContact*>(Item)->GetFieldByID(idField) : QString();
}

QString TGroupView::GetFieldName(int32_t idField) {
  switch (idField) {
    case 90: return GetLangStr(233);
    case 91: return GetLangStr(242);
    case 92: return GetLangStr(2304);
    case 93: return GetLangStr(2801);
    case 94: return GetLangStr(406);
    case 95: return GetLangStr(225);
    case 99: return GetLangStr(226);
    default: {
      const TBaseField* f = FGroups->Fields().FindField(idField);
      return f ? f->GetName() : QString();
    }
  }
}

void TGroupView::Load(int64_t idParent) {
  TView::Load(idParent);
  TContactFieldList& fl = FGroups->Fields();
  for (int i = 0; i < fl.EnabledCount(); ++i) {
    const int32_t id = fl[i]->idField();
    // An id that already has a column is skipped, so its stored width, position and hidden state
    // survive.
    if (id == cfNotes || FFields->IndexOfField(id) >= 0) continue;
    TField* f = FFields->AddNew();
    f->SetidField(id);
    f->SetVisible(true);
    f->SetWidth(120);
    // Count() already includes the new column, so a third column gets index 2.
    f->SetIndex(FFields->Count() - 1);
  }
}
