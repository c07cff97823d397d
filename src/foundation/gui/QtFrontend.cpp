#include "foundation/gui/QtFrontend.h"

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LoginDlg.h"
#include "foundation/gui/MsgDlg.h"
#include "foundation/gui/PassDlg.h"
#include "foundation/gui/TagText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include "platform/ui/ConsoleFrontend.h"

namespace {

/// For its lifetime a SIGINT or SIGTERM that a command-line run has recorded (TInterruptCancel)
/// answers the box or dialog that is up as its Cancel (or close box) would: a run waiting on a
/// box still ends, as cancelled, at the first signal.
class TInterruptWatch {
 public:
  TInterruptWatch() {
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      if (TInterruptCancel::Received() == 0) return;
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    FTimer.start(50);
  }

 private:
  QTimer FTimer;
};

}  // namespace

TQtFrontend::TQtFrontend() { InstallPaletteColors(); }

TQtFrontend::~TQtFrontend() = default;

int TQtFrontend::MessageBox(QObject* owner, const QString& text, const QString& caption, int flags) {
  TInterruptWatch watch;
  return WidgetMessageBox(qobject_cast<QWidget*>(owner), text, caption, flags);
}

bool TQtFrontend::InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) {
  TInterruptWatch watch;
  return ExecPasswordDialog(request, answer);
}

bool TQtFrontend::InputLogin(const QString& caption, const QString& groupCaption, QString& login, bool& remember,
                             QString& password) {
  TInterruptWatch watch;
  return ExecLoginDialog(caption, groupCaption, login, remember, password);
}

bool TQtFrontend::ShowMessage(const TMessageRequest& request, bool& show) {
  TInterruptWatch watch;
  return ExecMessageDialog(request, show);
}

void TQtFrontend::StatusShow(const TStatusWindowInfo& info) {
  if (FStatusForm) return;
  FStatusForm = std::make_unique<TStatusForm>(info);
  FStatusForm->Show();
}

void TQtFrontend::StatusHide() {
  if (!FStatusForm) return;
  QPointer<QWidget> active = FStatusForm->ActiveWindow();
  FStatusForm.reset();  // gives the other windows back
  if (active) active->activateWindow();
}

void TQtFrontend::StatusSetText(const QString& text) {
  if (FStatusForm) FStatusForm->SetText(text);
}

void TQtFrontend::StatusSetPosition(int position) {
  if (FStatusForm) FStatusForm->SetPosition(position);
}

void TQtFrontend::StatusSetCount(int count) {
  if (FStatusForm) FStatusForm->SetCount(count);
}

void TQtFrontend::ProcessMessages() { QCoreApplication::processEvents(); }
