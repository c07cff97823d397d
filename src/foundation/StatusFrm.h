#pragma once
// Progress of long operations. Every thread that starts progress gets its own record; only the
// main thread's record is shown, through the installed frontend's progress window
// (platform/ui/Frontend.h). All functions are callable from any thread and act on the calling
// thread's record; without a record they do nothing (StatusCancel then gives false).
//
//   ShowStatus(title, steps, true);
//   try { for (...) { StatusText(...); ... StatusProgress(i, n); if (StatusCancel()) break; } }
//   catch (...) { HideStatus(); throw; }
//   HideStatus();
//
// On the main thread StatusText, StatusNextStep and StatusProgress also pump window events:
// they are the main thread's message loop during a synchronization.
#include <QString>
#include <atomic>
#include <cstdint>

struct TStatus {
  uint32_t ThreadID = 0;
  QString Title;  ///< window caption; empty means the application title
  QString Text;
  int ProgressStep = 0;   ///< current step, counted from 1 once the first step has begun
  int ProgressCount = 0;  ///< number of steps; <= 0 unknown
  int Pos = 0;
  int Max = 0;
  std::atomic<bool> Cancel{false};  ///< set by the main thread's Cancel button
  bool Finished = false;            ///< set by HideStatus on a thread other than the main one

  /// The overall fraction done: -1 when unknown, 1 when finished.
  float Progress() const;
};

/// The operating-system id of the calling thread.
uint32_t CurrentThreadID();

/// Starts progress with no text; ProgressCount 0 or the number of steps.
void ShowStatus(const QString& Title, int ProgressCount, bool CanCancel);
/// Starts progress with a text and no step count.
void ShowStatusText(const QString& Title, const QString& Text, bool CanCancel);
/// Ends the calling thread's progress.
void HideStatus();
/// Sets the text and begins the next step.
void StatusText(const QString& Value);
/// Begins the next step without changing the text.
void StatusNextStep();
/// Position within the current step, as Pos of Max.
void StatusProgress(int Pos, int Max);
/// Sets the number of steps and starts again at step 0.
void StatusProgressCount(int Count);
/// Whether the user asked to cancel the calling thread's progress.
bool StatusCancel();

/// The record of a thread; nullptr when it has none. The pointer stays valid until the
/// thread's HideStatus (main thread) or StatusListClear.
TStatus* GetStatus(uint32_t ThreadID);
/// Frees every record (shut-down, tests).
void StatusListClear();
