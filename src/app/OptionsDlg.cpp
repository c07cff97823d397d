/*
 * Builds the options dialog and carries SyncItems, AllowDelete and IncludePrivate between the
 * settings values and its boxes. A show requested by the program loads the boxes through FormShow,
 * and OK stores them through OKBtnClick. Cancel stores nothing, so the next such show discards the
 * ticks it left. Loading and storing both walk KindBoxes, which keeps the bit of a kind the same
 * in both directions.
 */
#include "app/OptionsDlg.h"

#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/gui/LangForms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

TOptionsDialog* OptionsDialog = nullptr;

namespace {

QCheckBox* NewCheckBox(QWidget* parent, int tag, int x, int y, int w) {
  auto* box = new QCheckBox(parent);
  // Callers pass the number positive and it is stored negated, so 121 becomes tag -121, in line
  // with the negative tags set in the constructor.
  SetTag(box, -tag);
  box->setGeometry(SPix(x), SPix(y), SPix(w), SPix(17));
  return box;
}

}  // namespace

TOptionsDialog::TOptionsDialog(QWidget* Owner) : TParentModalForm(Owner) {
  SetTag(this, -1400);
  GroupBox1 = new QGroupBox(this);
  SetTag(GroupBox1, -1471);
  GroupBox1->setGeometry(SPix(8), SPix(8), SPix(218), SPix(265));
  Label1 = new QLabel(GroupBox1);
  SetTag(Label1, -1472);
  Label1->setGeometry(SPix(12), SPix(22), SPix(198), SPix(30));
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SyncTasksCB = NewCheckBox(GroupBox1, 121, 24, 58, 186);
  SyncToDosCB = NewCheckBox(GroupBox1, 122, 24, 82, 186);
  SyncNotesCB = NewCheckBox(GroupBox1, 123, 24, 106, 186);
  SyncContCB = NewCheckBox(GroupBox1, 124, 24, 130, 186);
  SyncMessagesCB = NewCheckBox(GroupBox1, 127, 24, 154, 186);
  SyncPassCB = NewCheckBox(GroupBox1, 128, 24, 178, 186);
  AllowDeleteCB = NewCheckBox(GroupBox1, 1470, 12, 212, 198);
  InclPrivateCB = NewCheckBox(GroupBox1, 5006, 12, 236, 198);
  OKBtn = new QPushButton(this);
  SetTag(OKBtn, -10);
  OKBtn->setDefault(true);
  OKBtn->setGeometry(SPix(32), SPix(285), SPix(80), SPix(26));
  CancelBtn = new QPushButton(this);
  SetTag(CancelBtn, -11);
  CancelBtn->setGeometry(SPix(122), SPix(285), SPix(80), SPix(26));
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // Stores the values before the modal result is set, so they are already current when the
    // caller sees mrOk.
    OKBtnClick();
    SetModalResult(mrOk);
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  setFixedSize(SPix(234), SPix(321));
}

std::vector<TOptionsDialog::TKindBox> TOptionsDialog::KindBoxes() const {
  return {{SyncTasksCB, 8},   {SyncToDosCB, 16},     {SyncNotesCB, 4},
          {SyncContCB, 1},    {SyncMessagesCB, 128}, {SyncPassCB, 1024}};
}

void TOptionsDialog::FormShow() {
  SetLangStr(this);
  // A value of 12 ticks tasks (8) and notes (4) and clears the other four.
  for (const TKindBox& k : KindBoxes()) k.Box->setChecked((SyncItems & k.Bit) != 0);
  AllowDeleteCB->setChecked(AllowDelete);
  InclPrivateCB->setChecked(IncludePrivate);
}

void TOptionsDialog::OKBtnClick() {
  // Starts from zero, so a bit that has no box in KindBoxes does not survive OK.
  int items = 0;
  for (const TKindBox& k : KindBoxes())
    if (k.Box->isChecked()) items |= k.Bit;
  SyncItems = items;
  AllowDelete = AllowDeleteCB->isChecked();
  IncludePrivate = InclPrivateCB->isChecked();
}

void TOptionsDialog::showEvent(QShowEvent* event) {
  // Spontaneous shows come from the window system, for example on restoring a minimized window;
  // reloading then would overwrite ticks not yet confirmed and move the dialog back to the centre.
  if (!event->spontaneous()) {
    FormShow();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  TParentModalForm::showEvent(event);
}
