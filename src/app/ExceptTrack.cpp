#include "app/ExceptTrack.h"

#include "platform/Errors.h"
#include "platform/ui/Frontend.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <string>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace {

constexpr int MaxFrames = 64;
constexpr int RingSize = 8;

/// One tracked throw: the thrown object and the stack above the throw.
struct TThrowRecord {
  void* Object = nullptr;
  const std::type_info* Type = nullptr;
  void* Frames[MaxFrames];
  int Count = 0;
  int64_t MSecs = 0;  // since the Unix epoch
};

// A few recent throws per thread: a report looks its exception up by the thrown object, so
// exceptions thrown and caught while unwinding do not hide the one being reported.
thread_local TThrowRecord g_throws[RingSize];
thread_local int g_nextThrow = 0;
std::atomic<bool> g_tracking{false};

}  // namespace

extern const int ThrowHookLinked;  // app/ExceptThrowHook.cpp

namespace {

int64_t EpochMSecs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

/// Index of the frame Site in a backtrace; Fallback when it is not there. The frames above it
/// are the recording's own, and their number varies (a sanitizer wraps backtrace itself).
int FirstFrame(void* const* frames, int n, void* site, int fallback) {
  for (int i = 0; i < n; ++i)
    if (frames[i] == site) return i;
  return std::min(fallback, n);
}

QString Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString result = QString::fromUtf8(status == 0 && d ? d : name);
  std::free(d);
  return result;
}

/// The object an exception_ptr holds (libstdc++ keeps exactly that pointer).
void* ExceptionObject(const std::exception_ptr& e) {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&e), sizeof(void*));
  return object;
}

QString ThreadSystemName() {
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 && name[0]) return QString::fromUtf8(name);
  return QStringLiteral("unnamed");
}

}  // namespace

TStackList CaptureStack(int Skip) {
  void* frames[MaxFrames + 4];
  const int n = backtrace(frames, MaxFrames + 4);
  TStackList list;
  list.Time = Now();
  const int first = FirstFrame(frames, n, __builtin_return_address(0), 1) + Skip;
  for (int i = first; i < n && list.Frames.size() < static_cast<size_t>(MaxFrames); ++i) list.Frames.push_back(frames[i]);
  return list;
}

QStringList StackListLines(const TStackList& List) {
  QStringList lines;
  if (List.Frames.empty()) return lines;
  char** symbols = backtrace_symbols(List.Frames.data(), static_cast<int>(List.Frames.size()));
  for (size_t i = 0; i < List.Frames.size(); ++i) {
    void* address = List.Frames[i];
    QString module, function, offset;
    if (symbols && symbols[i]) {
      // "module(symbol+0xoffset) [0xaddress]"
      const std::string s(symbols[i]);
      const size_t open = s.find('('), plus = s.find('+', open == std::string::npos ? 0 : open),
                   close = s.find(')', open == std::string::npos ? 0 : open);
      module = QFileInfo(QString::fromUtf8(s.substr(0, open).c_str())).fileName();
      if (open != std::string::npos && close != std::string::npos) {
        const size_t end = plus != std::string::npos && plus < close ? plus : close;
        const std::string symbol = s.substr(open + 1, end - open - 1);
        if (!symbol.empty()) function = Demangle(symbol.c_str());
        if (end < close) offset = QString::fromStdString(s.substr(end, close - end));
      }
    }
    Dl_info info{};
    if (function.isEmpty() && dladdr(address, &info) && info.dli_fbase) {
      offset = QStringLiteral("+0x") +
               QString::number(reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase), 16);
      if (module.isEmpty() && info.dli_fname) module = QFileInfo(QString::fromUtf8(info.dli_fname)).fileName();
    }
    lines << QStringLiteral("(%1){%2} %3%4")
                 .arg(reinterpret_cast<quintptr>(address), 16, 16, QLatin1Char('0'))
                 .arg(module, function, offset);
  }
  std::free(symbols);
  return lines;
}

void RecordThrow(void* Object, const std::type_info* Type, void* ThrowSite) {
  TThrowRecord& r = g_throws[g_nextThrow];
  g_nextThrow = (g_nextThrow + 1) % RingSize;
  r.Object = Object;
  r.Type = Type;
  void* frames[MaxFrames + 4];
  const int n = backtrace(frames, MaxFrames + 4);
  const int first = FirstFrame(frames, n, ThrowSite, 2);
  r.Count = std::min(n - first, MaxFrames);
  std::memcpy(r.Frames, frames + first, sizeof(void*) * static_cast<size_t>(r.Count));
  r.MSecs = EpochMSecs();
}

void ForgetThrow(void* Object) {
  for (TThrowRecord& r : g_throws)
    if (r.Object == Object) r.Object = nullptr;
}

void StartExceptionTracking() {
  // The first backtrace loads the unwinder; better now than inside a throw.
  void* frames[2];
  backtrace(frames, 2);
  g_tracking = ThrowHookLinked != 0;
}

void StopExceptionTracking() { g_tracking = false; }

bool ExceptionTrackingActive() { return g_tracking; }

bool StackListOfException(const std::exception_ptr& E, TStackList& List) {
  void* object = ExceptionObject(E);
  if (!object) return false;
  // Newest first: an address can be reused by a later exception object.
  for (int k = 1; k <= RingSize; ++k) {
    const TThrowRecord& r = g_throws[(g_nextThrow - k + RingSize) % RingSize];
    // The type guards against an address reused by an exception that never passed the hook.
    if (r.Object != object || r.Count == 0 || !r.Type || *r.Type != *E.__cxa_exception_type()) continue;
    List.Frames.assign(r.Frames, r.Frames + r.Count);
    List.Time = QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(r.MSecs));
    return true;
  }
  return false;
}

int64_t CurrentSystemThreadID() { return static_cast<int64_t>(gettid()); }

int64_t MainThreadID() { return static_cast<int64_t>(getpid()); }

TExceptionInfo DescribeException(const std::exception_ptr& E, const QString& ThreadDescription) {
  TExceptionInfo info;
  info.ThreadID = CurrentSystemThreadID();
  info.MainThread = IsMainThread();
  if (!info.MainThread) info.ThreadDescription = ThreadDescription.isEmpty() ? ThreadSystemName() : ThreadDescription;
  if (!E) return info;
  try {
    std::rethrow_exception(E);
  } catch (const EQIROError& e) {
    info.IsExceptionObject = true;
    info.Message = e.Message();
  } catch (const std::exception& e) {
    info.IsExceptionObject = true;
    info.Message = QString::fromUtf8(e.what());
  } catch (...) {
  }
  try {
    std::rethrow_exception(E);
  } catch (...) {
    if (std::type_info* type = abi::__cxa_current_exception_type()) info.ClassName = Demangle(type->name());
  }
  if (StackListOfException(E, info.Stack)) info.Address = reinterpret_cast<quintptr>(info.Stack.Frames.front());
  return info;
}

// ---- Fatal signals -----------------------------------------------------------------------

namespace {

constexpr int HookedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof(HookedSignals) / sizeof(int)];
bool g_signalsHooked = false;
std::string g_signalHeader;
alignas(16) char g_altStack[64 * 1024];

// Only async-signal-safe calls below: write(2) and hand-made number formatting.
void WriteText(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    const ssize_t w = write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void WriteNumber(unsigned long long v, unsigned base, int width) {
  char buf[32];
  int i = 31;
  buf[i] = 0;
  do {
    const unsigned d = static_cast<unsigned>(v % base);
    buf[--i] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    v /= base;
  } while (v != 0 || 31 - i < width);
  WriteText(buf + i);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void FatalSignal(int sig, siginfo_t* info, void*) {
  static const char separator[] =
      "------------------------------------------------------------------------------\n";
  WriteText(separator);
  WriteText(g_signalHeader.c_str());
  WriteText(separator);
  WriteText("Exception class: ");
  WriteText(SignalName(sig));
  WriteText("\nException address: ");
  // Only a fault raised by the processor has an address; a sent signal carries the sender.
  WriteNumber(reinterpret_cast<uintptr_t>(info && info->si_code > 0 ? info->si_addr : nullptr), 16, 16);
  WriteText("\n");
  WriteText(separator);
  WriteText("Main thread ID = ");
  WriteNumber(static_cast<unsigned long long>(getpid()), 10, 1);
  WriteText("\nException thread ID = ");
  WriteNumber(static_cast<unsigned long long>(gettid()), 10, 1);
  WriteText("\n");
  WriteText(separator);
  WriteText("Exception stack\n");
  void* frames[MaxFrames];
  const int n = backtrace(frames, MaxFrames);
  backtrace_symbols_fd(frames, n, STDERR_FILENO);
  WriteText(separator);
  // SA_RESETHAND has put the default action back: raising again ends the process with the
  // signal's own status (and core dump).
  raise(sig);
}

}  // namespace

void InstallSignalHooks(const QString& Header) {
  if (g_signalsHooked) return;
  g_signalHeader = Header.toStdString();
  if (!g_signalHeader.empty() && g_signalHeader.back() != '\n') g_signalHeader += '\n';
  void* frames[2];
  backtrace(frames, 2);  // loads the unwinder outside the handler
  // A stack overflow leaves no stack to run the handler on.
  // One that is already set (the address sanitizer sets its own, and frees whatever stack is
  // current when a thread ends) is kept.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof(g_altStack);
    sigaltstack(&alt, nullptr);
  }
  for (size_t i = 0; i < std::size(HookedSignals); ++i) {
    struct sigaction action {};
    action.sa_sigaction = FatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(HookedSignals[i], &action, &g_previous[i]);
  }
  g_signalsHooked = true;
}

void RemoveSignalHooks() {
  if (!g_signalsHooked) return;
  for (size_t i = 0; i < std::size(HookedSignals); ++i) sigaction(HookedSignals[i], &g_previous[i], nullptr);
  g_signalsHooked = false;
}
