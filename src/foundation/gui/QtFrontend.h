#pragma once
// The frontend of the program's window mode: message boxes, the password, login and message
// dialogs, and the progress window. Install it once the QApplication exists:
//
//   TQtFrontend frontend;
//   TFrontendScope scope(frontend);
#include "foundation/gui/StatusForm.h"
#include "platform/ui/Frontend.h"

#include <QPointer>
#include <memory>

class TQtFrontend : public TFrontend {
 public:
  /// Also points the system colours of tagged text at the application palette.
  TQtFrontend();
  ~TQtFrontend() override;

  int MessageBox(QObject* owner, const QString& text, const QString& caption, int flags) override;
  bool InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) override;
  bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, bool& remember,
                  QString& password) override;
  bool ShowMessage(const TMessageRequest& request, bool& show) override;

  void StatusShow(const TStatusWindowInfo& info) override;
  void StatusHide() override;
  bool StatusShown() const override { return FStatusForm != nullptr; }
  void StatusSetText(const QString& text) override;
  void StatusSetPosition(int position) override;
  void StatusSetCount(int count) override;
  void ProcessMessages() override;

  /// The progress window while shown (tests).
  TStatusForm* StatusForm() const { return FStatusForm.get(); }

 private:
  std::unique_ptr<TStatusForm> FStatusForm;
};
