// bench-deps: qiro_foundation
// Figures of the foundation helpers that run once per item: the time-zone offset of a mail
// date, a language text, the lenient date parser and the tag list.
#include <QElapsedTimer>
#include <cstdio>

#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/TimeZones.h"

namespace {
template <class F>
void Measure(const char* what, int n, F f) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) f(i);
  const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
  std::printf("%-40s %8d calls %10.2f ms %8.3f us/call\n", what, n, ms, ms * 1000.0 / n);
}
volatile double g_sink;
}  // namespace

int main() {
  const int n = 100000;
  InitLangFrom(ProgramFolder(), 0x0409);
  const TDateTime base = EncodeDateTime(2020, 1, 1);
  Measure("UTCToLocalDateTime", n, [&](int i) { g_sink = UTCToLocalDateTime(base + i * 0.37).Value; });
  Measure("GetLangStr", n, [&](int i) { g_sink = GetLangStr(1000 + i % 40).size(); });
  Measure("GetLangSubStr", n, [&](int i) { g_sink = GetLangSubStr(1026, i % 18).size(); });
  FormatSettings.ShortDateFormat = "dd.MM.yyyy";
  FormatSettings.DateSeparator = '.';
  Measure("QIROStrToDateDef", n, [&](int i) {
    g_sink = QIROStrToDateDef(QString("%1.%2.%3").arg(i % 28 + 1).arg(i % 12 + 1).arg(1950 + i % 70), TDateTime()).Value;
  });
  TSortedStringList tags;
  Measure("TagsList.Add (1000 distinct tags)", n, [&](int i) { g_sink = tags.Add(QString("tag%1").arg(i % 1000)); });
  // The worst case: every item carries a tag of its own, added in no particular order.
  TSortedStringList distinct;
  Measure("TagsList.Add (100000 distinct tags)", n,
          [&](int i) { g_sink = distinct.Add(QString("tag%1").arg((i * 7919) % n)); });
  Measure("TagsList.IndexOf after the additions", n,
          [&](int i) { g_sink = distinct.IndexOf(QString("TAG%1").arg(i)); });
  Measure("SafeFormat (text 193)", n, [&](int i) {
    g_sink = SafeFormat(QStringLiteral("The database \"%1:s\" (version %2:d.%3:d), program %0:s"),
                        {"12.0", "/data/x.qiro", i % 20, i % 16})
                 .size();
  });
  return 0;
}
