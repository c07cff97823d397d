#pragma once
// Dialogs that must stay above their owner window and block only it.
#include <QDialog>

/// Modal results as the dialogs return them.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TParentModalForm : public QDialog {
  Q_OBJECT
 public:
  /// Owner: the window the dialog belongs to; none makes it modal to the whole program.
  explicit TParentModalForm(QWidget* Owner = nullptr);
  /// Shows the dialog modal to its owner and returns the modal result (mr*; closing the
  /// window gives mrCancel).
  int ShowParentModal();
  /// Ends the dialog with a modal result.
  void SetModalResult(int result) { done(result); }

 protected:
  void showEvent(QShowEvent* event) override;
};
