/*
 * Wraps Qt's message box, clipboard, image decoding, folder picker and link opening behind plain
 * functions that report failure by their result. The message box translates MB_* flags into Qt
 * buttons and the clicked button back into an ID* value. Both clipboard functions build their data
 * through StartMimeData and then hand it over whole. The one piece of shared state is the
 * replaceable handler that ShellOpen asks first.
 */
#include "foundation/gui/GuiUtils.h"

#include "platform/ui/Frontend.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <functional>

namespace {
// Empty until SetShellOpenHandler fills it; while empty, ShellOpen goes to the desktop.
std::function<bool(const QString&)> g_shellOpen;

// The clipboard keeps formats already present unless asked to clear; QClipboard replaces
// everything, so the current formats are copied into the new data first.
QMimeData* StartMimeData(bool clear) {
  // The caller passes this object to QClipboard::setMimeData, which takes ownership, so nobody
  // here deletes it.
  auto* data = new QMimeData;
  if (!clear) {
    if (const QMimeData* old = QGuiApplication::clipboard()->mimeData()) {
      for (const QString& f : old->formats()) data->setData(f, old->data(f));
    }
  }
  return data;
}
}  // namespace

int WidgetMessageBox(QWidget* Owner, const QString& Text, const QString& Caption, int Flags) {
  // A child control is replaced by its top-level window, so the box is centred over the whole
  // window rather than over the control.
  QWidget* parent = Owner ? Owner->window() : QApplication::activeWindow();
  QMessageBox box(parent);
  box.setWindowTitle(Caption);
  QString text = Text;
  // The pairs must go first: replacing "\r" first would turn each "\r\n" into two line breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  box.setText(text);
  // Keeps Qt from guessing rich text, so a text containing "<b>" is shown as written.
  box.setTextFormat(Qt::PlainText);
  switch (Flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  QMessageBox::StandardButtons buttons;
  // The answer when no button was clicked: the mildest one the button set offers, such as IDNO for
  // Yes/No.
  int cancelResult = IDOK;
  switch (Flags & MB_BUTTONMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; cancelResult = IDCANCEL; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; cancelResult = IDCANCEL; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; cancelResult = IDNO; break;
    default: buttons = QMessageBox::Ok; break;
  }
  box.setStandardButtons(buttons);
  if (Flags & MB_DEFBUTTON2) {
    // The second button is Cancel for OK/Cancel but No for both Yes/No sets; a lone OK button
    // ignores the flag.
    if ((Flags & MB_BUTTONMASK) == MB_OKCANCEL) box.setDefaultButton(QMessageBox::Cancel);
    else if ((Flags & MB_BUTTONMASK) != MB_OK) box.setDefaultButton(QMessageBox::No);
  }
  box.exec();
  // A box rejected from code, as TInterruptWatch does, has no clicked button; standardButton then
  // gives NoButton and the default branch answers.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return cancelResult;  // closed by the window's close box or Esc
  }
}

bool CopyToClipboard(const QByteArray& Data, const QString& MimeType, bool Clear) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  QMimeData* data = StartMimeData(Clear);
  // Set after the old formats were copied, so the new bytes replace an old entry of the same MIME
  // type.
  data->setData(MimeType, Data);
  cb->setMimeData(data);
  return true;
}

bool CopyToClipboard(const QString& S, bool Clear) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  QMimeData* data = StartMimeData(Clear);
  data->setText(S);
  cb->setMimeData(data);
  return true;
}

QImage PictureLoadFromStream(const QByteArray& Stream) {
  // The signature tests read up to b[3], so shorter input must leave here.
  if (Stream.size() < 4) return QImage();
  const auto* b = reinterpret_cast<const unsigned char*>(Stream.constData());
  const char* format = nullptr;
  if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) format = "PNG";
  else if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') format = "GIF";
  else if (b[0] == 0xFF && b[1] == 0xD8) format = "JPEG";
  else if (b[0] == 'B' && b[1] == 'M') format = "BMP";
  if (!format) return QImage();
  QImage image;
  image.loadFromData(Stream, format);
  return image;
}

QImage ScalePicture(const QImage& Picture, const QSize& Size) {
  if (Picture.isNull() || Picture.size() == Size) return Picture;
  // Only a scaled picture is sure to be premultiplied ARGB32; one returned early keeps its own
  // format.
  return Picture.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool FolderBrowserExecute(QWidget* Owner, const QString& Title, QString& Folder) {
  QString chosen = QFileDialog::getExistingDirectory(Owner, Title, Folder);
  // Qt reports Cancel as an empty path.
  if (chosen.isEmpty()) return false;
  if (!chosen.endsWith(QLatin1Char('/'))) chosen += QLatin1Char('/');
  Folder = chosen;
  return true;
}

bool ShellOpen(const QString& URL) {
  if (g_shellOpen) return g_shellOpen(URL);
  // fromUserInput also accepts text without a scheme: an absolute path becomes a file URL, a bare
  // host name an http one.
  QUrl url = QUrl::fromUserInput(URL);
  return QDesktopServices::openUrl(url);
}

void SetShellOpenHandler(std::function<bool(const QString&)> handler) { g_shellOpen = std::move(handler); }
