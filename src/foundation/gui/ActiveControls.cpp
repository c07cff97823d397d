/*
 * Names the focused control by climbing its parent widgets, and registers that lookup as the
 * source the trail asks.
 */
#include "foundation/gui/ActiveControls.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "foundation/Logs.h"

QString ControlPath(const QWidget* widget) {
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QString name = w->objectName();
    // The climb starts at the widget, so prepending puts the window first.
    parts.prepend(name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name);
  }
  return parts.join(u' ');
}

QString FocusedControlPath() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return QString();
  // Without a focused widget the loop never runs and the path is empty.
  return ControlPath(QApplication::focusWidget());
}

void InstallActiveControlTrail() {
  SetActiveControlSource(&FocusedControlPath);
  StartTimer();
}
