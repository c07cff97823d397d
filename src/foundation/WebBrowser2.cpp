/*
 * Reads the version as the number after "MSIE " or, without that, after "rv:", up to the next ";".
 */
#include "foundation/WebBrowser2.h"

double IEVersion(const QString& userAgent) {
  qsizetype p = userAgent.indexOf(QLatin1String("MSIE "));
  qsizetype start;
  if (p >= 0) {
    start = p + 5;
  } else {
    p = userAgent.indexOf(QLatin1String("rv:"));
    if (p < 0) return 0;
    start = p + 3;
  }
  qsizetype end = userAgent.indexOf(u';', start);
  // "rv:11.0)" has no ";" behind it, so ")" ends the number.
  if (end < 0) end = userAgent.indexOf(u')', start);
  if (end < 0) return 0;
  bool ok = false;
  double v = userAgent.mid(start, end - start).trimmed().toDouble(&ok);
  return ok ? v : 0;
}
