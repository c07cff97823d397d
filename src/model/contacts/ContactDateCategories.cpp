// The built-in categories of the birthday and anniversary tasks.
#include "database/Data.h"
#include "model/contacts/ContactDateTasks.h"
#include "model/config/Categories.h"
#include "model/fields/ContactFields.h"

// Needs an open write transaction, since both stores join it. Category 0 means none is wanted and
// creates nothing. A missing category becomes 8 for field 15 and 9 for other fields.
void PrepareDateFieldCategory(TDB& DB, TContactField& Field) {
  TCategoryList categories(&DB);
  categories.Load(TCategoryTypes{ctCategory});
  if (Field.TaskCategory() > 0 && !categories.FindCategory(Field.TaskCategory())) {
    const bool birthday = Field.idField() == 15;
    TCategory* c = categories.AddNew();
    c->SetidCategory(birthday ? 8 : 9);
    c->SetColor(birthday ? 15051605 : 13029029);
    c->Store(true);
    Field.SetTaskCategory(c->idCategory());
  }
  Field.Store(true);
}
