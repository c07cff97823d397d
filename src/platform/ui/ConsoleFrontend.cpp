#include "platform/ui/ConsoleFrontend.h"

int TConsoleFrontend::UnattendedResult(int flags) {
  switch (flags & MB_BUTTONMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

void TConsoleFrontend::Write(const QString& line) {
  QByteArray bytes = line.toUtf8();
  bytes.replace('\r', '\n');
  bytes.append('\n');
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), FOut);
  std::fflush(FOut);
}

int TConsoleFrontend::MessageBox(QObject*, const QString& text, const QString& caption, int flags) {
  Write(caption.isEmpty() ? text : caption + ": " + text);
  return UnattendedResult(flags);
}

bool TConsoleFrontend::InputPassword(const TPasswordRequest& request, TPasswordAnswer&) {
  QString what = request.Caption.isEmpty() ? request.Prompt : request.Caption;
  Write(QStringLiteral("A password is needed and cannot be asked for: ") + what);
  return false;
}

bool TConsoleFrontend::InputLogin(const QString& caption, const QString& groupCaption, QString&, bool&,
                                  QString&) {
  Write(QStringLiteral("A login is needed and cannot be asked for: ") +
        (caption.isEmpty() ? groupCaption : caption));
  return false;
}

bool TConsoleFrontend::ShowMessage(const TMessageRequest& request, bool&) {
  Write(request.PlainText.isEmpty() ? request.Text : request.PlainText);
  // A plain message is only shown; a question is answered No.
  return request.YesTextId < 1 || request.NoTextId < 1;
}

void TConsoleFrontend::StatusShow(const TStatusWindowInfo& info) {
  if (FShown) return;
  FShown = true;
  if (!info.Text.isEmpty()) Write(info.Text);
}

void TConsoleFrontend::StatusHide() { FShown = false; }

void TConsoleFrontend::StatusSetText(const QString& text) {
  if (FShown && !text.isEmpty()) Write(text);
}
