/*
 * Asks for a password in a form whose layout depends on the request. The constructor sets up the
 * layout with the remember controls; Prepare keeps it for passwords that may be remembered and
 * otherwise restacks the controls around the wrapped prompt. Anchor places the buttons and
 * stretches the texts for the current size, so it must follow each size change. ExecPasswordDialog
 * prepares the form, centres it on its owner and writes the answer back only on OK.
 */
#include "foundation/gui/PassDlg.h"

#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LangForms.h"

#include <QFontMetrics>
#include <climits>

namespace {
int WrappedHeight(const QLabel* label, const QString& text) {
  // Uses the label's present width, so the label must be widened before its text is measured.
  QFontMetrics fm(label->font());
  return fm.boundingRect(QRect(0, 0, label->width(), INT_MAX / 2), Qt::TextWordWrap, text).height();
}
}  // namespace

TPasswordDialog::TPasswordDialog(QWidget* Owner) : TParentModalForm(Owner) {
  // Gives the window title text 90 through SetLangStr; a caption in the request replaces it later.
  SetTag(this, -90);
  Label2 = new QLabel(this);
  Label2->setGeometry(SPix(16), SPix(16), SPix(257), SPix(47));
  Label2->setWordWrap(true);
  Label2->setTextFormat(Qt::PlainText);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1 = new QLabel(this);
  Label1->move(SPix(16), SPix(60));
  SetTag(Label1, -91);
  PasswordEd = new QLineEdit(this);
  PasswordEd->setGeometry(SPix(96), SPix(56), SPix(129), SPix(21));
  PasswordEd->setMaxLength(100);
  PasswordEd->setEchoMode(QLineEdit::Password);
  Label3 = new QLabel(this);
  Label3->setGeometry(SPix(16), SPix(80), SPix(257), SPix(47));
  Label3->setWordWrap(true);
  Label3->setTextFormat(Qt::PlainText);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  RemembCB = new QCheckBox(this);
  RemembCB->setGeometry(SPix(16), SPix(88), SPix(185), SPix(17));
  SetTag(RemembCB, -94);
  RemTimeCB = new QComboBox(this);
  RemTimeCB->setGeometry(SPix(192), SPix(86), SPix(81), SPix(21));
  SetTag(RemTimeCB, -89);
  RemTimeCB->hide();
  OKBtn = new QPushButton(this);
  SetTag(OKBtn, -10);
  OKBtn->setDefault(true);
  OKBtn->setEnabled(false);
  CancelBtn = new QPushButton(this);
  SetTag(CancelBtn, -11);
  connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(PasswordEd, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  setFixedSize(SPix(289), SPix(155));
  // Qt holds back the resize event of a hidden window until it is shown, so the buttons are placed
  // by a direct call.
  Anchor();
  SetLangStr(this);
  Label1->adjustSize();
}

void TPasswordDialog::resizeEvent(QResizeEvent* event) {
  Anchor();
  TParentModalForm::resizeEvent(event);
}

void TPasswordDialog::Anchor() {
  const int w = width(), h = height();
  // The differences are distances from the edges of the 289 by 155 design. With SPix leaving
  // values unchanged, a width of 360 puts OK at 360 - 189 = 171.
  OKBtn->setGeometry(w - SPix(289 - 100), h - SPix(155 - 120), SPix(80), SPix(26));
  CancelBtn->setGeometry(w - SPix(289 - 192), h - SPix(155 - 120), SPix(80), SPix(26));
  Label2->resize(w - SPix(32), Label2->height());
  Label3->resize(w - SPix(32), Label3->height());
}

void TPasswordDialog::UpdateOK() { OKBtn->setEnabled(FAllowEmpty || !PasswordEd->text().isEmpty()); }

void TPasswordDialog::Prepare(const TPasswordRequest& request, const QString& Password) {
  FAllowEmpty = request.AllowEmpty;
  if (!request.Caption.isEmpty()) setWindowTitle(request.Caption);
  Label2->setText(request.Prompt);
  Label3->setText(request.Text2);
  PasswordEd->setText(Password);
  if (request.CanRemember) {
    // Text 88 replaces the constructor's text 94 here, where the period box stands beside the
    // check box.
    RemembCB->setText(GetLangStr(88));
    RemTimeCB->show();
    // An index outside the list selects the first period.
    RemTimeCB->setCurrentIndex(request.RemembIndex >= 0 && request.RemembIndex < RemTimeCB->count()
                                   ? request.RemembIndex
                                   : 0);
  } else {
    RemembCB->hide();
    if (!request.Prompt.isEmpty()) {
      // A long prompt gets a wider form, and Anchor passes the new width to both labels before
      // their heights are measured.
      if (request.Prompt.size() > 100) {
        setFixedWidth(SPix(360));
        Anchor();
      }
      Label2->resize(Label2->width(), WrappedHeight(Label2, request.Prompt));
      // bottom() is the last row inside a widget, hence the + 1. With SPix leaving values
      // unchanged, a prompt 30 high from 16 ends at row 45 and the edit starts at 46 + 12 = 58.
      PasswordEd->move(PasswordEd->x(), Label2->geometry().bottom() + 1 + SPix(12));
      Label1->move(Label1->x(), PasswordEd->y() + SPix(4));
      Label3->move(Label3->x(), PasswordEd->geometry().bottom() + 1 + SPix(12));
      Label3->resize(Label3->width(), WrappedHeight(Label3, request.Text2));
      // The buttons start 35 above the bottom edge, so 48 leaves a gap of 13 between the second
      // text and them.
      setFixedHeight(Label3->geometry().bottom() + 1 + SPix(48));
    } else {
      Label1->move(Label1->x(), SPix(20));
      PasswordEd->move(PasswordEd->x(), SPix(16));
      setFixedHeight(SPix(90));
    }
  }
  Anchor();
  // Setting an empty password on an empty edit emits no textChanged, so this call is what enables
  // OK when AllowEmpty is set.
  UpdateOK();
}

bool ExecPasswordDialog(const TPasswordRequest& request, TPasswordAnswer& answer) {
  auto* owner = qobject_cast<QWidget*>(request.Owner);
  TPasswordDialog dialog(owner);
  dialog.Prepare(request, answer.Password);
  if (owner) {
    // Centred on the owner.
    QPoint origin = owner->mapToGlobal(QPoint(0, 0));
    // Half the size difference is the offset: an owner 800 wide and a dialog 289 wide give (800 -
    // 289) / 2 = 255.
    dialog.move(origin.x() + (owner->width() - dialog.width()) / 2,
                origin.y() + (owner->height() - dialog.height()) / 2);
  }
  // Any other result leaves the caller's answer as it was.
  if (dialog.ShowParentModal() != mrOk) return false;
  answer.Password = dialog.PasswordEd->text();
  answer.Remember = request.CanRemember && dialog.RemembCB->isChecked();
  // This is -1 when CanRemember is false: the box was empty before SetLangStr, which restored that
  // index after filling it.
  answer.RemembIndex = dialog.RemTimeCB->currentIndex();
  return true;
}
