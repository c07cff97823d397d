#pragma once
// Widget tests run offscreen with DejaVu Sans 8 pt and a language file of their own.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

/// Runs f as soon as the next modal dialog is shown (for code that calls exec()).
inline void WhenModal(std::function<void(QWidget*)> f) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, f] {
    if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      f(w);
    }
  });
  timer->start();
}

/// A left click (press and release) at a point of a widget.
inline void ClickAt(QWidget* w, QPoint pos) {
  QPointF local(pos), global(w->mapToGlobal(pos));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

inline void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

/// Index of the test language in the language list.
int TestLanguageIndex();
