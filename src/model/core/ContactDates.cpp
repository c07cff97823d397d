/*
 * Converts contact dates to and from text, with year 1900 marking an unknown year. Both directions
 * follow FormatSettings.ShortDateFormat, so a day and month are read back in the order they are
 * shown.
 */
#include "model/core/ContactDates.h"

#include "foundation/Params.h"
#include "foundation/QIROUtils.h"

QString FormatContactDate(TDateTime Date) {
  if (Date.IsZero()) return QString();
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(Date, y, mo, d, h, mi, s, ms);
  return FormatDateTime(y == 1900 ? DateFormatNoYear : FormatSettings.ShortDateFormat, Date);
}

TDateTime StrToContactDate(const QString& S) {
  TDateTime result;
  // Text of up to five characters, such as 3/7, skips the full date parser. Longer text that
  // yields no date there also falls through to the day-and-month reading.
  if (S.trimmed().size() > 5) result = QIROStrToDateDef(S, TDateTime());
  if (!result.IsZero()) return result;
  const QString fmt = FormatSettings.ShortDateFormat.toLower();
  const int pd = fmt.indexOf(u'd'), pm = fmt.indexOf(u'm');
  const bool dayFirst = pd >= 0 && (pm < 0 || pd < pm);
  int pos = 0;
  // The next run of digits at or after pos; the position then moves past it and one more
  // character.
  auto nextNumber = [&]() {
    while (pos < S.size() && !S[pos].isDigit()) ++pos;
    const int start = pos;
    while (pos < S.size() && S[pos].isDigit()) ++pos;
    const int value = pos > start ? S.mid(start, pos - start).toInt() : 0;
    ++pos;
    return value;
  };
  // With a month-first format 3/7 gives month 3, day 7; a missing number counts as 0 and ends in
  // no date.
  const int first = nextNumber(), second = nextNumber();
  const int day = dayFirst ? first : second, month = dayFirst ? second : first;
  if (day != 0 && month != 0) return EncodeDateTime(1900, month, day);  // invalid gives 0
  return TDateTime();
}
