#include "foundation/gui/SyncForms.h"

#include <QShowEvent>

TParentModalForm::TParentModalForm(QWidget* Owner)
    : QDialog(Owner ? Owner->window() : nullptr,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setModal(true);
}

int TParentModalForm::ShowParentModal() {
  // Owned dialogs block their owner's window only; the other windows of the program stay usable.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  int result = exec();
  if (result == QDialog::Rejected) result = mrCancel;
  if (QWidget* owner = parentWidget()) {
    owner->setEnabled(true);
    owner->raise();
  }
  return result;
}

void TParentModalForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
}
