/*
 * Passes requests for user input on to the installed frontend and hands back its answers. The
 * password functions add a process-wide store keyed by ID: InputPassword looks there before asking
 * and writes to it after an accepted answer, RememberedPasswordEnd reads it, and PasswordsFree
 * empties it. One mutex guards the store and is held only around each access, not while a dialog
 * is open. The shorter overloads fill in defaults and call the full ones.
 */
#include "foundation/Messages.h"

#include "foundation/LangStr.h"
#include "foundation/TextTags.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct TPassword {
  int64_t ID = 0;
  QString Password;
  TDateTime EndTime;
  int RemembIndex = 0;
};

// Remembered passwords live from the first one remembered until PasswordsFree.
std::mutex g_passwordsLock;
std::vector<std::unique_ptr<TPassword>> g_passwords;

// The caller must hold g_passwordsLock, and may use the returned pointer only while holding it,
// since PasswordsFree destroys the entries. EndTime is not looked at, so an expired entry is found
// as well.
TPassword* FindPassword(int64_t ID) {
  for (const auto& p : g_passwords)
    if (p->ID == ID) return p.get();
  return nullptr;
}

}  // namespace

int MsgFlagsOf(int CaptionId) {
  switch (CaptionId) {
    case mcError: return MB_OK | MB_ICONERROR;
    case mcErrorOKCancel: return MB_OKCANCEL | MB_ICONERROR;
    case mcQuestion: return MB_YESNO | MB_ICONQUESTION;
    case mcInformation: return MB_OK | MB_ICONINFORMATION;
    default: return MB_OK;
  }
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags, QObject* Owner) {
  return Frontend().MessageBox(Owner, Text, Caption, Flags);
}

int MsgBox(int CaptionId, const QString& Text, int Flags, QObject* Owner) {
  // Only a negative Flags falls back to the caption's own set; 0 counts as given.
  return Frontend().MessageBox(Owner, Text, GetLangStr(CaptionId), Flags >= 0 ? Flags : MsgFlagsOf(CaptionId));
}

bool InputPassword(QObject* Owner, const QString& Prompt, QString& Password, const QString& Text2,
                   bool AllowEmpty, int64_t ID, const QString& Caption) {
  TPasswordRequest request;
  request.Owner = Owner;
  request.Prompt = Prompt;
  request.Text2 = Text2;
  request.Caption = Caption;
  request.AllowEmpty = AllowEmpty;
  request.CanRemember = ID != 0;
  if (ID != 0) {
    std::lock_guard<std::mutex> lock(g_passwordsLock);
    if (TPassword* p = FindPassword(ID)) {
      if (!(p->EndTime < Now())) {
        Password = p->Password;
        return true;
      }
      // An expired entry still supplies the period chosen last time as the dialog's starting
      // choice.
      request.RemembIndex = p->RemembIndex;
    }
  }

  TPasswordAnswer answer;
  answer.Password = Password;
  answer.RemembIndex = request.RemembIndex;
  if (!Frontend().InputPassword(request, answer)) return false;
  Password = answer.Password;
  if (ID != 0 && answer.Remember) {
    std::lock_guard<std::mutex> lock(g_passwordsLock);
    // Looked up afresh, because the lock was released during the dialog and the entry may have
    // been added or freed meanwhile.
    TPassword* p = FindPassword(ID);
    if (!p) {
      g_passwords.push_back(std::make_unique<TPassword>());
      p = g_passwords.back().get();
      p->ID = ID;
    }
    p->Password = answer.Password;
    p->RemembIndex = answer.RemembIndex;
    switch (answer.RemembIndex) {
      // A TDateTime counts in days, so ten minutes are 10 / 1440, about 0.0069, and ten hours are
      // 10 / 24, about 0.417.
      case 0: p->EndTime = Now() + 10.0 / (24 * 60); break;
      case 1: p->EndTime = Now() + 10.0 / 24; break;
      case 2: p->EndTime = Now() + 1.0; break;
      default: break;
    }
  }
  return true;
}

bool InputPassword(QString& Password, const QString& Caption) {
  return InputPassword(nullptr, QString(), Password, QString(), false, 0, Caption);
}

void PasswordsFree() {
  std::lock_guard<std::mutex> lock(g_passwordsLock);
  g_passwords.clear();
}

// Expiry is not checked here: an entry whose time has passed still gives true, and the caller has
// to compare EndTime itself.
bool RememberedPasswordEnd(int64_t ID, TDateTime& EndTime) {
  std::lock_guard<std::mutex> lock(g_passwordsLock);
  TPassword* p = FindPassword(ID);
  if (!p) return false;
  EndTime = p->EndTime;
  return true;
}

bool InputLogin(const QString& Caption, const QString& GroupCaption, QString& Login, bool& Remember,
                QString& Password) {
  // The dialog works on copies, so a cancelled one leaves the caller's values as they were.
  QString login = Login, password = Password;
  // The box starts ticked when a password was handed in; the incoming value of Remember is not
  // used.
  bool remember = !Password.isEmpty();
  if (!Frontend().InputLogin(Caption, GroupCaption, login, remember, password)) return false;
  Login = login;
  Password = password;
  Remember = remember;
  return true;
}

bool ShowMessage(QObject* Owner, const QString& Text, bool& Show, TURLClickEvent OnURLClick, int NoTextId,
                 int YesTextId, int DontShowTextId) {
  TMessageRequest request;
  request.Owner = Owner;
  request.Text = Text;
  request.PlainText = TagTextToText(Text);
  request.NoTextId = NoTextId;
  request.YesTextId = YesTextId;
  request.DontShowTextId = DontShowTextId;
  request.OnURLClick = std::move(OnURLClick);
  return Frontend().ShowMessage(request, Show);
}

bool ShowMessage(const QString& Text, bool& Show, int DontShowTextId, TURLClickEvent OnURLClick, int NoTextId,
                 int YesTextId) {
  return ShowMessage(nullptr, Text, Show, std::move(OnURLClick), NoTextId, YesTextId, DontShowTextId);
}

bool ShowMessage(const QString& Text) {
  bool show = true;
  return ShowMessage(nullptr, Text, show, {}, 0, 0, -1);
}
