/*
 * Plays the user's part: a prompt takes the front answer of the queue for its kind, or, when that
 * queue is empty, gets the answer of an unattended run and is marked Unanswered. The answer is
 * settled before Record logs the call and runs the OnCall hook, so the hook already sees the
 * result. Progress calls update the window state and go into the same log, which Count, Last and
 * AnyUnanswered read.
 */
#include "platform/ui/ScriptedFrontend.h"

#include "platform/ui/ConsoleFrontend.h"

#include <algorithm>

void TScriptedFrontend::Record(TFrontendCall call) {
  FCalls.push_back(std::move(call));
  if (OnCall) {
    TFrontendCall copy = FCalls.back();  // the hook may record further calls
    OnCall(copy);
  }
}

int TScriptedFrontend::Count(TFrontendCall::TKind kind) const {
  return static_cast<int>(
      std::count_if(FCalls.begin(), FCalls.end(), [kind](const TFrontendCall& c) { return c.Kind == kind; }));
}

// Searches from the newest call back; the pointer refers to the entry in FCalls itself, and is
// null when no call of the kind was recorded.
const TFrontendCall* TScriptedFrontend::Last(TFrontendCall::TKind kind) const {
  for (auto it = FCalls.rbegin(); it != FCalls.rend(); ++it)
    if (it->Kind == kind) return &*it;
  return nullptr;
}

bool TScriptedFrontend::AnyUnanswered() const {
  return std::any_of(FCalls.begin(), FCalls.end(), [](const TFrontendCall& c) { return c.Unanswered; });
}

void TScriptedFrontend::PressCancel() {
  if (FShown && FStatusInfo.OnCancel) FStatusInfo.OnCancel();
}

int TScriptedFrontend::MessageBox(QObject*, const QString& text, const QString& caption, int flags) {
  TFrontendCall call{TFrontendCall::MessageBox, caption, text, flags};
  if (FBoxes.empty()) {
    // For MB_YESNO with MB_ICONQUESTION (0x24) the button mask leaves 0x04, so the result is IDNO,
    // 7.
    call.Result = TConsoleFrontend::UnattendedResult(flags);
    call.Unanswered = true;
  } else {
    call.Result = FBoxes.front();
    FBoxes.pop_front();
  }
  int result = call.Result;
  Record(std::move(call));
  return result;
}

bool TScriptedFrontend::InputPassword(const TPasswordRequest& request, TPasswordAnswer& answer) {
  FPasswordRequests.push_back(request);
  TFrontendCall call{TFrontendCall::InputPassword, request.Caption, request.Prompt, request.CanRemember};
  bool ok = false;
  if (FPasswords.empty()) {
    call.Unanswered = true;
  } else {
    ok = FPasswords.front().OK;
    // A scripted Cancel leaves the caller's answer as it came in.
    if (ok) answer = FPasswords.front().Answer;
    FPasswords.pop_front();
  }
  call.Result = ok;
  Record(std::move(call));
  return ok;
}

bool TScriptedFrontend::InputLogin(const QString& caption, const QString& groupCaption, QString& login,
                                   bool& remember, QString& password) {
  TFrontendCall call{TFrontendCall::InputLogin, caption, groupCaption, remember};
  bool ok = false;
  if (FLogins.empty()) {
    call.Unanswered = true;
  } else {
    // A reference into the queue, so the values are copied out before pop_front ends its life.
    const TLoginAnswer& a = FLogins.front();
    ok = a.OK;
    if (ok) {
      login = a.Login;
      password = a.Password;
      remember = a.Remember;
    }
    FLogins.pop_front();
  }
  call.Result = ok;
  Record(std::move(call));
  return ok;
}

bool TScriptedFrontend::ShowMessage(const TMessageRequest& request, bool& show) {
  FMessageRequests.push_back(request);
  TFrontendCall call{TFrontendCall::ShowMessage, QString(), request.PlainText, request.YesTextId};
  bool ok;
  if (FMessages.empty()) {
    call.Unanswered = true;
    // With YesTextId 5 and NoTextId 0 this is a plain message and gives true; with both at least 1
    // it is a question and gives false. show keeps the caller's value.
    ok = request.YesTextId < 1 || request.NoTextId < 1;
  } else {
    ok = FMessages.front().OK;
    show = FMessages.front().Show;
    FMessages.pop_front();
  }
  call.Result = ok;
  Record(std::move(call));
  return ok;
}

void TScriptedFrontend::StatusShow(const TStatusWindowInfo& info) {
  if (FShown) return;
  FShown = true;
  FStatusInfo = info;
  FStatusText = info.Text;
  FStatusPosition = 0;
  FStatusCount = info.ProgressCount;
  Record({TFrontendCall::StatusShow, info.Title, info.Text, info.ProgressCount, info.CanCancel});
}

void TScriptedFrontend::StatusHide() {
  // Hiding with no window shown leaves no entry in the log.
  if (!FShown) return;
  FShown = false;
  FStatusInfo = TStatusWindowInfo();
  Record({TFrontendCall::StatusHide, {}, {}});
}

void TScriptedFrontend::StatusSetText(const QString& text) {
  FStatusText = text;
  Record({TFrontendCall::StatusText, QString(), text});
}

void TScriptedFrontend::StatusSetPosition(int position) {
  FStatusPosition = position;
  Record({TFrontendCall::StatusPosition, QString(), QString(), position});
}

void TScriptedFrontend::StatusSetCount(int count) {
  FStatusCount = count;
  // A position of 250 is back to 0 after a new count, without a StatusPosition call being
  // recorded.
  FStatusPosition = 0;
  Record({TFrontendCall::StatusCount, QString(), QString(), count});
}
