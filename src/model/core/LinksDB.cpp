/*
 * Builds links from an open database, which supplies the name and, for an anchor, the note that
 * owns the tab in idParent.
 */
#include "database/Data.h"
#include "model/core/Links.h"

QString GetItemLink(TDB& DB, TItemType ItemType, int64_t idParent, int64_t idItem) {
  if (ItemType == itAnchor) {
    const int64_t note =
        DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), idParent);
    return GetAnchorLink(DB.DatabaseName(), note, idParent, idItem);
  }
  return GetItemLink(DB.DatabaseName(), ItemType, idParent, idItem);
}
