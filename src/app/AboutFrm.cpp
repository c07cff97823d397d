/*
 * Builds and runs the modal about box. The constructor places the controls at scaled positions,
 * and Prepare then fills in what depends on the current language, the program version and the
 * application icon, so it has to run before the form is shown. A label's tool tip doubles as its
 * link target: SetLinkLook styles a label by it and eventFilter opens it on a left click.
 */
#include "app/AboutFrm.h"

#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LangForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

namespace {

/// The language identifier of the languages that need no translator line.
constexpr int EnglishLanguageID = 9;

// Plain text format keeps markup characters in a text, such as a translator's name, from being
// rendered as rich text.
QLabel* NewLabel(QWidget* parent, int x, int y) {
  auto* label = new QLabel(parent);
  label->move(SPix(x), SPix(y));
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* Owner) : TParentModalForm(Owner) {
  SetTag(this, -5011);
  Image1 = new QLabel(this);
  Image1->setGeometry(SPix(16), SPix(16), SPix(48), SPix(48));
  NameLab = NewLabel(this, 88, 16);
  QFont bold = NameLab->font();
  bold.setBold(true);
  NameLab->setFont(bold);
  NoticeLab = NewLabel(this, 88, 48);
  NoticeLab->setText(QString::fromUtf8(MakerNotice));
  WebLab = NewLabel(this, 88, 72);
  WebLab->setText(QString::fromUtf8(MakerWebSite));
  WebLab->setToolTip(QString::fromUtf8(MakerWebSite));
  MailLab = NewLabel(this, 88, 96);
  MailLab->setText(QString::fromUtf8(MakerSupportAddress));
  MailLab->setToolTip(QStringLiteral("mailto:") + QString::fromUtf8(MakerSupportAddress));
  Label1 = NewLabel(this, 88, 128);
  SetTag(Label1, -1);
  TranslatorLab = NewLabel(this, 160, 128);
  OKBtn = new QPushButton(this);
  SetTag(OKBtn, -10);
  OKBtn->setDefault(true);
  OKBtn->setGeometry(SPix(157), SPix(163), SPix(80), SPix(26));
  connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  // TranslatorLab gets the filter here although its tool tip is set only in Prepare; until then
  // the filter passes its clicks on.
  for (QLabel* label : {WebLab, MailLab, TranslatorLab}) label->installEventFilter(this);
  SetLinkLook(WebLab);
  SetLinkLook(MailLab);
  setFixedSize(SPix(393), SPix(201));
}

void TAboutForm::SetLinkLook(QLabel* label) {
  // Starting from the parent's font and palette lets a label that loses its tool tip drop the
  // underline and the blue again.
  QFont font = label->parentWidget()->font();
  QPalette palette = label->parentWidget()->palette();
  if (!label->toolTip().isEmpty()) {
    label->setCursor(Qt::PointingHandCursor);
    font.setUnderline(true);
    palette.setColor(QPalette::WindowText, Qt::blue);
  } else {
    label->unsetCursor();
  }
  label->setFont(font);
  label->setPalette(palette);
}

void TAboutForm::Prepare() {
  SetLangStr(this);
  Image1->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(SPix(48))
                        : QApplication::windowIcon().pixmap(SPix(48)));
  // Labels follow the box's typeface, whatever a style set for them.
  for (QLabel* label : findChildren<QLabel*>()) {
    // Only family and size are replaced in the label's own font, so the bold of NameLab survives.
    if (label->font().family() != font().family()) {
      QFont f = label->font();
      f.setFamily(font().family());
      f.setPointSizeF(font().pointSizeF());
      label->setFont(f);
    }
  }
  NameLab->setText(ProductName + u' ' + ProgramVersion);
  NameLab->adjustSize();
  // An index outside the list gives no language, which hides the translator line just as English
  // does.
  const TLanguage* language = LanguageIndex >= 0 && LanguageIndex < static_cast<int>(Languages.size())
                                  ? &Languages[static_cast<size_t>(LanguageIndex)]
                                  : nullptr;
  const bool translated = language && language->ID != EnglishLanguageID;
  Label1->setVisible(translated);
  TranslatorLab->setVisible(translated);
  if (translated) {
    Label1->adjustSize();
    TranslatorLab->setText(language->TranslatorName);
    TranslatorLab->setToolTip(language->TranslatorURL);
    TranslatorLab->adjustSize();
    // QRect::right() is x + width - 1, hence the + 1: unscaled, a label at 88 that is 50 wide has
    // right() 137, so the name starts at 138 + 6 = 144. Label1 must have its final size by now.
    TranslatorLab->move(Label1->geometry().right() + 1 + SPix(6), Label1->y());
    SetLinkLook(TranslatorLab);
  }
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    SetModalResult(mrCancel);
    return;
  }
  TParentModalForm::keyPressEvent(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* label = qobject_cast<QLabel*>(watched);
    // A label without a tool tip has nothing to open, so its click goes on to the base class.
    if (label && !label->toolTip().isEmpty() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      ShellOpen(label->toolTip());
      return true;
    }
  }
  return TParentModalForm::eventFilter(watched, event);
}

void ShowAboutForm(QWidget* Owner) {
  TAboutForm form(Owner);
  form.Prepare();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The constructor fixed the size, so width() and height() are already valid although the form
    // has not been shown.
    form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
  }
  form.ShowParentModal();
}
