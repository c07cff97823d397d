/*
 * Builds and runs a small progress window that locks the rest of the program while work goes on.
 * The constructor settles the layout from the TStatusWindowInfo it copies into FInfo. Show() then
 * disables the other visible windows and remembers them in FDisabled, and EnableWindows() gives
 * them back when the form is hidden or destroyed. The bar counts in hundredths of a step. The
 * button, the close box and Escape end in FInfo.OnCancel without hiding the form, which is left to
 * the code that holds it.
 */
#include "foundation/gui/StatusForm.h"

#include "foundation/QIROUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LangForms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWindow>
#include <climits>
#include <cmath>

namespace {
// The bar runs without end for a text that ends with its first "...".
bool IsMarqueeText(const QString& text) {
  // Only the first "..." is tested: "Loading..." gives 7 + 3 == 10 and runs, while "a...b..."
  // gives 1 + 3 against 8 and does not.
  int at = text.indexOf(QLatin1String("..."));
  return at >= 0 && at + 3 == text.size();
}

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

TStatusForm::TStatusForm(const TStatusWindowInfo& info)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), FInfo(info) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(SPix(257), SPix(100));
  StatusLab = new QLabel(this);
  StatusLab->setGeometry(SPix(16), SPix(16), SPix(233), SPix(33));
  StatusLab->setWordWrap(true);
  StatusLab->setTextFormat(Qt::PlainText);
  StatusLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(SPix(16), SPix(40), SPix(225), SPix(16));
  ProgressBar1->setTextVisible(false);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(SPix(88), SPix(65), SPix(80), SPix(26));
  SetTag(CancelBtn, -11);
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    if (FInfo.OnCancel) FInfo.OnCancel();
  });

  SetLangStr(this);
  setWindowTitle(info.Title.isEmpty() ? QGuiApplication::applicationDisplayName() : info.Title);
  StatusLab->setText(info.Text);

  FMarquee = IsMarqueeText(info.Text);
  bool barVisible;
  // A marquee text decides before ProgressCount is looked at; the range 0 to 0 puts QProgressBar
  // in its busy mode.
  if (FMarquee) {
    barVisible = true;
    ProgressBar1->setRange(0, 0);
  } else {
    barVisible = info.ProgressCount > 0;
    if (info.ProgressCount < 0) {
      // The empty bar area is cut off; the Cancel button keeps its distance to the bottom edge.
      const int cut = height() - RoundHalfEven(76.0 * ScreenPixelsPerInch / 96.0);
      // At 96 pixels per inch a form 100 high loses 24 and the button moves from y 65 to 41, still
      // 9 above the edge.
      setFixedHeight(height() - cut);
      CancelBtn->move(CancelBtn->x(), CancelBtn->y() - cut);
    } else {
      ProgressBar1->setRange(0, std::max(0, info.ProgressCount) * 100);
    }
  }
  ProgressBar1->setVisible(barVisible);
  if (barVisible) {
    QFontMetrics fm(StatusLab->font());
    int h = fm.boundingRect(QRect(0, 0, StatusLab->contentsRect().width(), INT_MAX / 2), Qt::TextWordWrap,
                            info.Text + QLatin1Char(' '))
                .height();
    ProgressBar1->move(ProgressBar1->x(), StatusLab->y() + h + SPix(8));
  }
  if (!info.CanCancel) {
    CancelBtn->hide();
    setWindowFlag(Qt::WindowCloseButtonHint, false);
  } else {
    setWindowFlag(Qt::WindowCloseButtonHint, true);
  }
}

// ~QWidget no longer reaches this class's hideEvent, so a form destroyed while shown has to
// release the windows here.
TStatusForm::~TStatusForm() { EnableWindows(); }

void TStatusForm::Show() {
  FActiveWindow = QApplication::activeWindow();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Windows that are already disabled are left out, so EnableWindows() does not enable something
    // that was locked before.
    if (w != this && w->isWindow() && w->isVisible() && w->isEnabled()) {
      w->setEnabled(false);
      FDisabled.emplace_back(w);
    }
  }
  // Stays above the window it interrupts without being its child: disabling that window
  // must not disable this one.
  if (FActiveWindow) {
    // Creates the native window now; before show() windowHandle() could still be null.
    winId();
    if (QWindow* own = windowHandle(); own && FActiveWindow->windowHandle())
      own->setTransientParent(FActiveWindow->windowHandle());
  }
  show();
  raise();
  activateWindow();
  // Lets the form appear before the caller goes on; a Cancel click may already be handled in here.
  QCoreApplication::processEvents();
}

void TStatusForm::EnableWindows() {
  for (const QPointer<QWidget>& w : FDisabled)
    if (w) w->setEnabled(true);
  FDisabled.clear();
}

void TStatusForm::SetText(const QString& text) {
  StatusLab->setText(text);
  StatusLab->repaint();
}

void TStatusForm::SetPosition(int position) { ProgressBar1->setValue(position); }

void TStatusForm::SetCount(int count) {
  ProgressBar1->setVisible(true);
  ProgressBar1->setRange(0, count * 100);
  ProgressBar1->setValue(0);
}

// The close box is the Cancel button: the window stays until the run has stopped, so the
// other windows stay disabled while the run goes on.
void TStatusForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (FInfo.CanCancel && FInfo.OnCancel) FInfo.OnCancel();
}

void TStatusForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (FInfo.CanCancel && FInfo.OnCancel) FInfo.OnCancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TStatusForm::hideEvent(QHideEvent* event) {
  EnableWindows();
  QWidget::hideEvent(event);
}
