// bench-deps: qiro_appui
// The cost that exception tracking adds to every throw of the program: 100,000 exceptions
// thrown and caught a few frames deep, with tracking off and on (best of three rounds each).
#include "app/ExceptTrack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

[[gnu::noinline]] void Deep(int depth) {
  if (depth == 0) throw std::runtime_error("bench");
  Deep(depth - 1);
  asm volatile("");
}

double Round(int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    try {
      Deep(10);
    } catch (const std::exception&) {
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  constexpr int Count = 100000;
  double off = 1e300, on = 1e300;
  for (int r = 0; r < 3; ++r) {
    StopExceptionTracking();
    off = std::min(off, Round(Count));
    StartExceptionTracking();
    on = std::min(on, Round(Count));
  }
  std::printf("%d throws 11 frames deep: tracking off %.1f ms, on %.1f ms (%.2f us more a throw)\n", Count, off, on,
              (on - off) * 1000.0 / Count);
  // The names are looked up only when a report is made: once per report.
  try {
    Deep(10);
  } catch (...) {
    const auto start = std::chrono::steady_clock::now();
    const TExceptionInfo info = DescribeException(std::current_exception());
    const QStringList lines = StackListLines(info.Stack);
    std::printf("describing one exception with %lld stack lines: %.2f ms\n", static_cast<long long>(lines.size()),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  StopExceptionTracking();
  return 0;
}
