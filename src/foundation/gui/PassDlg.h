#pragma once
// The password dialog: a prompt, the password edit, a second text and, for passwords that may
// be remembered, the period to remember it for.
#include "foundation/gui/SyncForms.h"
#include "platform/ui/Frontend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TPasswordDialog : public TParentModalForm {
  Q_OBJECT
 public:
  explicit TPasswordDialog(QWidget* Owner = nullptr);
  /// Fills and sizes the dialog for a request; Password is the edit's start text.
  void Prepare(const TPasswordRequest& request, const QString& Password);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* PasswordEd;
  QCheckBox* RemembCB;
  QComboBox* RemTimeCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateOK();
  /// Keeps the buttons at their distance to the right and bottom edges, the texts to the right.
  void Anchor();
  bool FAllowEmpty = false;
};

/// Runs the dialog for a request (the Qt frontend's InputPassword).
bool ExecPasswordDialog(const TPasswordRequest& request, TPasswordAnswer& answer);
