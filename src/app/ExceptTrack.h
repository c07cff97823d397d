#pragma once
// Exception tracking for the exception report: the stack of every exception recorded where it
// was thrown, a description of an exception taken on its own thread, and the fatal-signal
// hooks that print what they can before the process ends.
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <typeinfo>
#include <vector>

/// The return addresses of one thread at one moment, innermost first.
struct TStackList {
  std::vector<void*> Frames;
  TDateTime Time;
  bool Empty() const { return Frames.empty(); }
};

/// The calling thread's stack, leaving out the innermost Skip frames of the caller's own.
TStackList CaptureStack(int Skip = 0);
/// One line a frame: "(address){module} function+0xoffset", the function name demangled;
/// without a symbol the offset is taken from the module's start.
QStringList StackListLines(const TStackList& List);

/// From now on every exception thrown in the process records its stack (cheaply: the names are
/// only looked up when a report is made).
void StartExceptionTracking();
void StopExceptionTracking();
bool ExceptionTrackingActive();
/// Records the stack above a throw of Object on the calling thread, from the frame of
/// ThrowSite outwards (called by the throw hook).
void RecordThrow(void* Object, const std::type_info* Type, void* ThrowSite);
/// Drops what was recorded for an earlier exception at Object's address on the calling thread
/// (called by the throw hook while tracking is off, so a reused address finds no stale stack).
void ForgetThrow(void* Object);
/// The stack recorded when E was thrown; false when E was not thrown on this thread while
/// tracking was on (or too many exceptions were thrown since).
bool StackListOfException(const std::exception_ptr& E, TStackList& List);

/// What a report says about one exception; taken on the thread that raised it.
struct TExceptionInfo {
  QString ClassName;               ///< demangled type of the thrown object
  QString Message;                 ///< its message (std::exception or EQIROError), else empty
  bool IsExceptionObject = false;  ///< an exception object, not some other thrown value
  quintptr Address = 0;            ///< where it was thrown from; 0 when unknown
  int64_t ThreadID = 0;            ///< the raising thread's system id
  bool MainThread = true;
  QString ThreadDescription;       ///< the raising thread's name, when not the main thread
  TStackList Stack;                ///< empty when none was recorded
};
/// Describes E on the calling thread. ThreadDescription names a thread that is not the main
/// one (default: its system name).
TExceptionInfo DescribeException(const std::exception_ptr& E, const QString& ThreadDescription = {});

/// The system id of the calling thread, and of the main thread (the process id).
int64_t CurrentSystemThreadID();
int64_t MainThreadID();

/// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) print a short report with the
/// stack to stderr and then end the process as the signal would have. Nothing more is safe
/// inside a signal handler, so no window is shown. Header: the lines printed first.
void InstallSignalHooks(const QString& Header);
/// Puts the earlier handlers back.
void RemoveSignalHooks();
