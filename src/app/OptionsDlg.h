#pragma once
// The options dialog: which kinds of data a synchronization takes, whether deletions are
// carried over and whether private items are included.
#include "foundation/gui/SyncForms.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <vector>

class TOptionsDialog : public TParentModalForm {
  Q_OBJECT
 public:
  explicit TOptionsDialog(QWidget* Owner = nullptr);

  /// Translates the dialog and shows the current settings values in the boxes.
  void FormShow();
  /// Stores the boxes in SyncItems, AllowDelete and IncludePrivate (SyncItems holds exactly
  /// the bits of the ticked kinds).
  void OKBtnClick();

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QCheckBox* SyncTasksCB;
  QCheckBox* SyncToDosCB;
  QCheckBox* SyncNotesCB;
  QCheckBox* SyncContCB;
  QCheckBox* SyncMessagesCB;
  QCheckBox* SyncPassCB;
  QCheckBox* AllowDeleteCB;
  QCheckBox* InclPrivateCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  /// A kind box and its SyncItems bit.
  struct TKindBox {
    QCheckBox* Box;
    int Bit;
  };
  /// The six kind boxes with their bits.
  std::vector<TKindBox> KindBoxes() const;

 protected:
  void showEvent(QShowEvent* event) override;
};

/// The options dialog of the running program, created once by the program body.
extern TOptionsDialog* OptionsDialog;
