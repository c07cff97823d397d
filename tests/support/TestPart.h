#pragma once
// A long loop of a test (a sweep over the points of a run) spread over several CTest tests:
// QIRO_TEST_PART=i/n (1 <= i <= n) makes this process run the i-th of n parts, the steps whose
// index modulo n is i - 1; without it every step runs. The parts together run the same steps as
// the whole loop, each with the loop's own setup.
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct TTestPart {
  int64_t Index = 0;  ///< 0-based
  int64_t Count = 1;

  static TTestPart FromEnvironment() {
    TTestPart p;
    const QList<QByteArray> v = qgetenv("QIRO_TEST_PART").split('/');
    if (v.size() == 2) {
      bool ok1 = false, ok2 = false;
      const int64_t i = v[0].toLongLong(&ok1), n = v[1].toLongLong(&ok2);
      if (ok1 && ok2 && n >= 1 && i >= 1 && i <= n) {
        p.Index = i - 1;
        p.Count = n;
      } else {
        // A misspelt part would run nothing and pass.
        std::fprintf(stderr, "QIRO_TEST_PART=%s is no part i/n\n", v.join('/').constData());
        std::abort();
      }
    }
    return p;
  }
  /// Whether step Step of the loop is this process's.
  bool Has(int64_t Step) const { return Step % Count == Index; }
  bool Whole() const { return Count == 1; }
};
