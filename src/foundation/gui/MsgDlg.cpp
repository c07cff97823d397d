/*
 * Shows a tagged text with OK or Yes/No buttons and reports the answer together with the state of
 * its check box. The constructor sets a design layout and the default texts; Prepare fits both to
 * one request by measuring the text and shifting everything under it. ExecMessageDialog makes a
 * new dialog for each call, so Prepare's sums start from the constructor's layout.
 */
#include "foundation/gui/MsgDlg.h"

#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LangForms.h"

#include <climits>

TMessageDialog::TMessageDialog(QWidget* Owner) : TParentModalForm(Owner) {
  setFixedSize(SPix(393), SPix(133));
  TagText1 = new TTagText(this);
  TagText1->setGeometry(SPix(16), SPix(8), SPix(361), SPix(65));
  DontShowCB = new QCheckBox(this);
  DontShowCB->setGeometry(SPix(16), SPix(77), SPix(361), SPix(17));
  SetTag(DontShowCB, -8912);
  OKBtn = new QPushButton(this);
  OKBtn->setGeometry(SPix(296), SPix(100), SPix(80), SPix(26));
  SetTag(OKBtn, -10);
  YesBtn = new QPushButton(this);
  YesBtn->setGeometry(SPix(200), SPix(100), SPix(80), SPix(26));
  SetTag(YesBtn, -25);
  NoBtn = new QPushButton(this);
  // Same place as OKBtn; Prepare shows one or the other.
  NoBtn->setGeometry(SPix(296), SPix(100), SPix(80), SPix(26));
  SetTag(NoBtn, -26);
  connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  // Yes shares mrOk with OK, so ExecMessageDialog needs a single comparison for both.
  connect(YesBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(NoBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrNo); });
  SetLangStr(this);
  TagText1->SetFontColor(clWindowText);
  TagText1->SetURLColor(clHighlight);
  TagText1->OnURLClick = [this](QObject*, const QString& url) {
    // FOnURLClick is looked up at click time, because Prepare sets it only after this handler is
    // installed.
    if (FOnURLClick) FOnURLClick(this, url);
    else ShellOpen(url);
  };
}

void TMessageDialog::Prepare(const TMessageRequest& request, bool Show) {
  FOnURLClick = request.OnURLClick;
  setWindowTitle(ProductName);
  TagText1->SetCaption(request.Text);
  QFontMetrics fm(font());
  const int textHeight =
      fm.boundingRect(QRect(0, 0, TagText1->contentsRect().width(), INT_MAX / 2), Qt::TextWordWrap,
                      TagTextToText(request.Text))
          .height();
  TagText1->resize(TagText1->width(), textHeight);

  // A negative id hides the box, 0 keeps the constructor's text 8912, and a positive id replaces
  // that text.
  const bool withBox = request.DontShowTextId >= 0;
  DontShowCB->setVisible(withBox);
  if (request.DontShowTextId > 0) DontShowCB->setText(GetLangStr(request.DontShowTextId));
  DontShowCB->setChecked(!Show);

  // The check box and the buttons keep their distance to the bottom edge.
  const int designHeight = height();
  // With SPix leaving values unchanged, a text 65 high gives 65 + 77 + 8 = 150 with the box, so dy
  // is 17 and the buttons go from 100 to 117. Without the box it is 65 + 77 - 17 = 125 and dy is
  // -8.
  const int clientHeight = withBox ? textHeight + DontShowCB->y() + SPix(8)
                                   : textHeight + DontShowCB->y() - DontShowCB->height();
  const int dy = clientHeight - designHeight;
  setFixedHeight(clientHeight);
  for (QWidget* w : {static_cast<QWidget*>(DontShowCB), static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(YesBtn),
                     static_cast<QWidget*>(NoBtn)})
    w->move(w->x(), w->y() + dy);

  // One id alone is not enough; the dialog then falls back to OK.
  const bool yesNo = request.YesTextId >= 1 && request.NoTextId >= 1;
  OKBtn->setVisible(!yesNo);
  YesBtn->setVisible(yesNo);
  NoBtn->setVisible(yesNo);
  if (yesNo) {
    YesBtn->setText(GetLangStr(request.YesTextId));
    NoBtn->setText(GetLangStr(request.NoTextId));
    YesBtn->setDefault(true);
  } else {
    OKBtn->setDefault(true);
  }
}

bool ExecMessageDialog(const TMessageRequest& request, bool& Show) {
  TMessageDialog dialog(qobject_cast<QWidget*>(request.Owner));
  dialog.Prepare(request, Show);
  const int result = dialog.ShowParentModal();
  // Updated after No or closing too. With the box hidden the value comes back unchanged, since
  // Prepare ticked it with !Show.
  Show = !dialog.DontShowCB->isChecked();
  return result == mrOk;
}
