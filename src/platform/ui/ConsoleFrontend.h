#pragma once
// The frontend of a run without a display: everything shown goes to stderr (or the stream
// given), and every question is answered with Cancel or No, so a command-line run never waits
// for a user who is not there.
#include "platform/ui/Frontend.h"

#include <cstdio>

class TConsoleFrontend : public TFrontend {
 public:
  explicit TConsoleFrontend(std::FILE* out = stderr) : FOut(out) {}

  int MessageBox(QObject* owner, const QString& text, const QString& caption, int flags) override;
  bool InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) override;
  bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, bool& remember,
                  QString& password) override;
  bool ShowMessage(const TMessageRequest& request, bool& show) override;

  void StatusShow(const TStatusWindowInfo& info) override;
  void StatusHide() override;
  bool StatusShown() const override { return FShown; }
  void StatusSetText(const QString& text) override;
  void StatusSetPosition(int) override {}
  void StatusSetCount(int) override {}
  void ProcessMessages() override {}

  /// The answer a box with these flags gets when nobody can answer: OK for a plain box,
  /// otherwise Cancel, or No when there is no Cancel button.
  static int UnattendedResult(int flags);

 private:
  void Write(const QString& line);
  std::FILE* FOut;
  bool FShown = false;
};
