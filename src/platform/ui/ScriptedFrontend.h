#pragma once
// The frontend of tests: records every call in order and answers from queues the test fills.
// A call whose queue is empty gets the unattended answer of the console frontend (OK for a
// plain box, Cancel / No for a question, false for prompts) and is marked Unanswered, so a
// test can assert that nothing unexpected was asked.
//
//   TScriptedFrontend ui;
//   TFrontendScope scope(ui);
//   ui.QueuePassword("secret");
//   ... code under test ...
//   EXPECT_EQ(ui.Count(TFrontendCall::InputPassword), 1);
//
// The progress window is emulated: StatusShown() is true between StatusShow and StatusHide,
// PressCancel() acts as the window's Cancel button, and OnCall lets a test react to any call
// (for example press Cancel when a given step text appears).
#include "platform/ui/Frontend.h"

#include <QStringList>
#include <deque>
#include <vector>

struct TFrontendCall {
  enum TKind {
    MessageBox,
    InputPassword,
    InputLogin,
    ShowMessage,
    StatusShow,
    StatusHide,
    StatusText,
    StatusPosition,
    StatusCount,
  };
  TKind Kind;
  QString Caption;  ///< box caption, login caption, status title
  QString Text;     ///< box text, prompt, message plain text, status text
  int Value = 0;    ///< box flags, status count or position, message Yes text id, login remember box
  int Result = 0;   ///< box result, or 1/0 for prompts and message dialogs
  bool Unanswered = false;
};

class TScriptedFrontend : public TFrontend {
 public:
  struct TLoginAnswer {
    bool OK = true;
    QString Login, Password;
    bool Remember = false;
  };
  struct TMessageAnswer {
    bool OK = true;
    bool Show = true;
  };

  // Answers, used in order.
  void QueueMessageBox(int result) { FBoxes.push_back(result); }
  void QueuePassword(const QString& password, bool remember = false, int remembIndex = 0) {
    FPasswords.push_back({true, {password, remember, remembIndex}});
  }
  void QueuePasswordCancel() { FPasswords.push_back({false, {}}); }
  void QueueLogin(const TLoginAnswer& answer) { FLogins.push_back(answer); }
  void QueueMessage(const TMessageAnswer& answer) { FMessages.push_back(answer); }

  /// Every call so far, in order.
  const std::vector<TFrontendCall>& Calls() const { return FCalls; }
  int Count(TFrontendCall::TKind kind) const;
  /// The last call of a kind; nullptr when none.
  const TFrontendCall* Last(TFrontendCall::TKind kind) const;
  /// True when a call found its queue empty.
  bool AnyUnanswered() const;
  void ClearCalls() { FCalls.clear(); }

  /// The requests as they arrived (for checks beyond the recorded texts).
  const std::vector<TPasswordRequest>& PasswordRequests() const { return FPasswordRequests; }
  const std::vector<TMessageRequest>& MessageRequests() const { return FMessageRequests; }
  const TStatusWindowInfo& StatusInfo() const { return FStatusInfo; }
  /// The emulated progress window: its current text and bar.
  const QString& StatusWindowText() const { return FStatusText; }
  int StatusWindowPosition() const { return FStatusPosition; }
  int StatusWindowCount() const { return FStatusCount; }
  int ProcessMessagesCount() const { return FProcessMessages; }

  /// Acts as the Cancel button of the progress window (nothing when none is shown).
  void PressCancel();
  /// Called after every recorded call.
  std::function<void(const TFrontendCall&)> OnCall;
  /// Called whenever the window would process its messages (the count already raised).
  std::function<void()> OnProcessMessages;

  int MessageBox(QObject* owner, const QString& text, const QString& caption, int flags) override;
  bool InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) override;
  bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, bool& remember,
                  QString& password) override;
  bool ShowMessage(const TMessageRequest& request, bool& show) override;

  void StatusShow(const TStatusWindowInfo& info) override;
  void StatusHide() override;
  bool StatusShown() const override { return FShown; }
  void StatusSetText(const QString& text) override;
  void StatusSetPosition(int position) override;
  void StatusSetCount(int count) override;
  void ProcessMessages() override {
    ++FProcessMessages;
    if (OnProcessMessages) OnProcessMessages();
  }

 private:
  void Record(TFrontendCall call);
  struct TPasswordEntry {
    bool OK;
    TPasswordAnswer Answer;
  };
  std::deque<int> FBoxes;
  std::deque<TPasswordEntry> FPasswords;
  std::deque<TLoginAnswer> FLogins;
  std::deque<TMessageAnswer> FMessages;
  std::vector<TFrontendCall> FCalls;
  std::vector<TPasswordRequest> FPasswordRequests;
  std::vector<TMessageRequest> FMessageRequests;
  TStatusWindowInfo FStatusInfo;
  bool FShown = false;
  QString FStatusText;
  int FStatusPosition = 0;
  int FStatusCount = 0;
  int FProcessMessages = 0;
};
