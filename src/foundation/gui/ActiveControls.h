#pragma once
// The window side of the active-control trail (foundation/Logs.h): which control has the focus.
#include <QString>

class QWidget;

/// The path of a widget: from its window down to the widget itself, each contributing its
/// object name, or its class name when it has none, separated by single blanks.
QString ControlPath(const QWidget* widget);
/// The path of the application's focused widget; '' when none has the focus or when called
/// off the main thread (widgets may only be walked there).
QString FocusedControlPath();
/// Makes FocusedControlPath the trail's source and starts the 500 ms sampler. Call on the
/// main thread once the QApplication exists.
void InstallActiveControlTrail();
