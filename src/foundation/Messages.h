#pragma once
// What code without windows may ask of the user: message boxes, the data password, a server
// login and the general message dialog. Every function goes through the installed frontend
// (platform/ui/Frontend.h): dialogs in window mode, stderr and Cancel on the command line,
// recorded calls with prepared answers in tests.
//
// Meant for the main thread; code on other threads raises its message as an exception
// instead (see IsMainThread).
#include "platform/DateTime.h"
#include "platform/ui/Frontend.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

/// Language texts of message-box captions; each also implies the buttons and icon.
enum TMsgCaption : int {
  mcError = 80,          ///< error, OK
  mcErrorOKCancel = 81,  ///< error, OK and Cancel
  mcQuestion = 82,       ///< question, Yes and No
  mcInformation = 83,    ///< information, OK
};

/// The flags that belong to a caption text (80-83); MB_OK for any other id.
int MsgFlagsOf(int CaptionId);

/// A message box with a literal caption and MB_* flags; returns the button (ID*).
int ShowMessageBox(const QString& Text, const QString& Caption, int Flags, QObject* Owner = nullptr);
/// A message box whose caption is language text CaptionId (80-83); the buttons and icon follow
/// the caption unless Flags (>= 0) gives them. Returns the button (ID*).
int MsgBox(int CaptionId, const QString& Text, int Flags = -1, QObject* Owner = nullptr);

/// Asks for a password. With a non-zero ID a password remembered for that ID and still valid
/// is returned without asking, and the dialog offers to remember the new one for ten minutes,
/// ten hours or a day. Cancel: false, Password unchanged.
bool InputPassword(QObject* Owner, const QString& Prompt, QString& Password, const QString& Text2,
                   bool AllowEmpty, int64_t ID, const QString& Caption);
/// The database layer's form: no prompt, empty not allowed, nothing remembered.
bool InputPassword(QString& Password, const QString& Caption);
/// Forgets every remembered password.
void PasswordsFree();
/// The validity of a remembered password, when one is remembered for ID (tests, diagnostics).
bool RememberedPasswordEnd(int64_t ID, TDateTime& EndTime);

/// Asks for a server login. Cancel: false, the values unchanged.
bool InputLogin(const QString& Caption, const QString& GroupCaption, QString& Login, bool& Remember,
                QString& Password);

using TURLClickEvent = std::function<void(QObject* Sender, const QString& URL)>;

/// The message dialog with a tagged-text body. Yes and No (texts YesTextId, NoTextId) replace
/// OK when both ids are >= 1. The "don't show" box appears when DontShowTextId >= 0 (0: the
/// standard text), starts ticked when Show is false, and sets Show to "not ticked".
/// True for OK or Yes.
bool ShowMessage(QObject* Owner, const QString& Text, bool& Show, TURLClickEvent OnURLClick, int NoTextId,
                 int YesTextId, int DontShowTextId);
/// The same with the application as owner.
bool ShowMessage(const QString& Text, bool& Show, int DontShowTextId, TURLClickEvent OnURLClick = {},
                 int NoTextId = 0, int YesTextId = 0);
/// An OK-only message without check box.
bool ShowMessage(const QString& Text);
