#pragma once
// The dialogs of the program run offscreen under the program's own application class, with
// DejaVu Sans 8 pt and language files of their own.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

/// Runs f once the next modal dialog is on screen (for code that calls exec()).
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

inline void ClickAt(QWidget* w, QPoint pos) {
  QPointF local(pos), global(w->mapToGlobal(pos));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

inline void PressKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
}

/// Indexes of the test languages: one with a translator (id 1033), one with the id 9 and one
/// whose translator gives no link.
int TranslatedLanguageIndex();
int EnglishLanguageIndex();
int NoLinkLanguageIndex();
