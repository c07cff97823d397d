#pragma once
// The window-side general helpers (SPix is in foundation/QIROUtils.h): message boxes centred over their owner,
// the clipboard, pictures recognized by their first bytes, the folder picker and opening links.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

/// A message box (MB_* flags, ID* result) owned by Owner and centred over it; without an
/// owner, owned by the active window.
int WidgetMessageBox(QWidget* Owner, const QString& Text, const QString& Caption, int Flags);

/// Puts data on the clipboard under a MIME type; Clear empties the clipboard first, otherwise
/// the formats already there are kept.
bool CopyToClipboard(const QByteArray& Data, const QString& MimeType, bool Clear);
/// Text on the clipboard (plain-text format); Clear as above.
bool CopyToClipboard(const QString& S, bool Clear);

/// Decodes a picture by its first bytes: 89 50 4E 47 PNG, "GIF", FF D8 JPEG, "BM" bitmap.
/// Anything else, or fewer than 4 bytes, gives a null image. A damaged picture of a known
/// kind gives a null image too.
QImage PictureLoadFromStream(const QByteArray& Stream);
/// A picture at exactly Size: kept when it already has that size, else scaled smoothly
/// (icons of note lists).
QImage ScalePicture(const QImage& Picture, const QSize& Size);

/// The folder picker. On OK Folder becomes the chosen folder with a trailing "/"; Cancel
/// gives false and leaves Folder.
bool FolderBrowserExecute(QWidget* Owner, const QString& Title, QString& Folder);

/// Opens a link or file with the desktop's default handler.
bool ShellOpen(const QString& URL);
/// Replaces the handler of ShellOpen (tests); an empty function restores the desktop.
void SetShellOpenHandler(std::function<bool(const QString&)> handler);
