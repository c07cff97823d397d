// bench-deps: qiro_foundation
// Tagged-text figures for lists of 100,000 items: plain titles, round trips, progress calls.
#include "foundation/StatusFrm.h"
#include "foundation/TextTags.h"
#include "platform/ui/ScriptedFrontend.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {
// Reads the clock when called, so in the calls below the time ends where the arguments of printf
// are evaluated, before anything is printed.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main() {
  const int n = 100000;
  std::vector<QString> titles;
  titles.reserve(n);
  for (int i = 0; i < n; ++i)
    titles.push_back(QStringLiteral("Item <b>%1</b> with <a href=\"qiro://contact/%2\">a link</a> &lt;x&gt;").arg(i).arg(i * 7));

  // Started after the titles are built, so making them is not measured.
  auto t0 = std::chrono::steady_clock::now();
  qsizetype total = 0;
  for (const QString& t : titles) total += TagTextToText(t).size();
  std::printf("TagTextToText: %d titles in %.3f s (%lld chars)\n", n, Seconds(t0), static_cast<long long>(total));

  t0 = std::chrono::steady_clock::now();
  total = 0;
  for (const QString& t : titles) {
    // A new list for each title, so its construction and destruction are part of the round trip.
    TTagsList list;
    list.SetTagText(t);
    total += list.GetTagText().size();
  }
  std::printf("parse + write: %d titles in %.3f s\n", n, Seconds(t0));

  // Text that is mostly "<" (pasted code, say) is still read in one pass.
  QString angles;
  // Gives n characters; with the ten of the closing bold piece the text has 100,010.
  angles.fill(QLatin1Char('<'), n);
  angles += QStringLiteral("<b>end</b>");
  t0 = std::chrono::steady_clock::now();
  total = TagTextToText(angles).size();
  std::printf("TagTextToText: one text of %lld characters, mostly \"<\", in %.3f s\n",
              static_cast<long long>(angles.size()), Seconds(t0));

  // Declared before the scope that refers to it, so it is destroyed after that scope has ended.
  TScriptedFrontend ui;
  TFrontendScope scope(ui);
  t0 = std::chrono::steady_clock::now();
  // The status is shown before the first progress call and hidden after the last, both inside the
  // measured time.
  ShowStatus("", 1, true);
  StatusText("items");
  for (int i = 0; i < n; ++i) {
    StatusProgress(i, n);
    // Asked after every step, as a long operation would do; a cancel ends the loop early.
    if (StatusCancel()) break;
  }
  HideStatus();
  std::printf("StatusProgress + StatusCancel (scripted frontend): %d calls in %.3f s\n", n, Seconds(t0));
  return 0;
}
