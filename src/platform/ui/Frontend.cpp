/*
 * Keeps one process-wide pointer to the installed frontend and falls back to a console frontend
 * while it is null; also tells the main thread from the others.
 */
#include "platform/ui/Frontend.h"

#include "platform/ui/ConsoleFrontend.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace {
std::atomic<TFrontend*> g_frontend{nullptr};

TConsoleFrontend& ConsoleFrontend() {
  // Built at the first call that finds nothing installed, with stderr and no dialogs.
  static TConsoleFrontend console;
  return console;
}

// Static initialization runs on the thread that starts the process.
const Qt::HANDLE g_startThread = QThread::currentThreadId();
}  // namespace

TFrontend& Frontend() {
  TFrontend* f = g_frontend.load(std::memory_order_acquire);
  return f ? *f : ConsoleFrontend();
}

TFrontend* SetFrontend(TFrontend* frontend) {
  return g_frontend.exchange(frontend, std::memory_order_acq_rel);
}

bool IsMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return QThread::currentThreadId() == g_startThread;
}
