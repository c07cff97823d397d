// bench-deps: qiro_model
// Internal links in a note tab's RTF: collapsing (before a store) and expanding (after a load)
// an RTF with N and 2N hyperlinks. Prints seconds per step and the ratio of the 2N time to the N
// time, which stays near 2 when the rewriting is linear.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "model/notes/RtfLinks.h"

namespace {
using Clock = std::chrono::steady_clock;

QByteArray Rtf(int Links) {
  QByteArray rtf = "{\\rtf1\\ansi ";
  for (int i = 0; i < Links; ++i)
    rtf += "{\\field{\\*\\fldinst HYPERLINK \"qiro://C:\\\\Users\\\\u1234\\\\a.qiro/notes/" + QByteArray::number(i) +
           "\"}}{\\fldrslt link}} text between the links ";
  return rtf + "}";
}

// Seconds of one collapse and one expand of an RTF with Links links.
std::pair<double, double> Measure(int Links) {
  QByteArray rtf = Rtf(Links);
  std::map<int64_t, QString> links;
  const auto t0 = Clock::now();
  CollapseRtfLinks(rtf, [&](const QString& link) {
    const int64_t id = static_cast<int64_t>(links.size()) + 1;
    links[id] = link;
    return id;
  });
  const auto t1 = Clock::now();
  ExpandRtfLinks(rtf, [&](int64_t id) { return links[id]; });
  const auto t2 = Clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count()};
}
}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  const auto [c1, e1] = Measure(n);
  const auto [c2, e2] = Measure(2 * n);
  std::printf("%d links: collapse %.3f s, expand %.3f s\n", n, c1, e1);
  std::printf("%d links: collapse %.3f s, expand %.3f s\n", 2 * n, c2, e2);
  std::printf("ratio 2N/N: collapse %.2f, expand %.2f (linear: about 2)\n", c2 / c1, e2 / e1);
  return 0;
}
