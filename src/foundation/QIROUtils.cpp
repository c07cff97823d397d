// Texts, lists, dates and durations.
#include "foundation/QIROUtils.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "foundation/LangStr.h"

namespace {

// Returns the first character outside quotes that is neither a letter nor a space: '.' for
// "dd.MM.yyyy", ':' for "HH:mm". Quoted literals are skipped, as they may contain punctuation of
// their own. A null character means none was found, and FromLocale then puts in a default.
QChar FirstSeparator(const QString& format) {
  bool quoted = false;
  for (QChar c : format) {
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && !c.isLetter() && !c.isSpace()) return c;
  }
  return QChar();
}

QDateTime ToQDateTime(TDateTime v) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(v, y, m, d, h, n, s, z);
  // UTC: a wall-clock reading must not be moved by the daylight-saving gap of the local zone.
  return QDateTime(QDate(y, m, d), QTime(h, n, s, z), Qt::UTC);
}

// A value exactly at midnight counts as a date without a time.
bool HasTime(TDateTime v) { return DateTimeToMSecs(v) % 86400000LL != 0; }

// Rounds down, so times before day 0 fall on the right day: -1 ms gives day -1, where plain
// division would give 0 and join it with the first millisecond of day 0.
int64_t DayOf(TDateTime v) {
  int64_t ms = DateTimeToMSecs(v);
  return ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL);
}

}  // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
  TFormatSettings f;
  f.Locale = locale;
  f.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
  f.LongDateFormat = locale.dateFormat(QLocale::LongFormat);
  f.ShortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
  f.LongTimeFormat = locale.timeFormat(QLocale::LongFormat);
  f.DateSeparator = FirstSeparator(f.ShortDateFormat);
  if (f.DateSeparator.isNull()) f.DateSeparator = u'/';
  f.TimeSeparator = FirstSeparator(f.ShortTimeFormat);
  if (f.TimeSeparator.isNull()) f.TimeSeparator = u':';
  for (int m = 1; m <= 12; ++m) {
    f.ShortMonthNames << locale.monthName(m, QLocale::ShortFormat);
    f.LongMonthNames << locale.monthName(m, QLocale::LongFormat);
  }
  // Qt numbers the days from Monday = 1 to Sunday = 7. Sunday is added first, so index 0 is Sunday
  // and index 6 is Saturday.
  f.LongDayNames << locale.dayName(7, QLocale::LongFormat);
  for (int d = 1; d <= 6; ++d) f.LongDayNames << locale.dayName(d, QLocale::LongFormat);
  return f;
}

// Starts with the system locale's formats. InitParam later widens the year of ShortDateFormat,
// which changes both the output and the field order lookups of the date parser.
TFormatSettings FormatSettings = TFormatSettings::FromLocale(QLocale::system());

QString FormatDateTime(const QString& format, TDateTime value) {
  return FormatSettings.Locale.toString(ToQDateTime(value), format);
}

// ---- Texts and lists ---------------------------------------------------------------------

QString CheckChar(const QString& s) {
  // Every control character becomes a blank, NUL included: a text cut at a NUL elsewhere
  // would otherwise keep the control characters behind it. A text without one is shared, not
  // copied: the items keep what they are given.
  if (std::none_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 32; })) return s;
  QString r = s;
  for (QChar& c : r)
    if (c.unicode() < 32) c = u' ';
  return r;
}

// Any other character counts as 0 and is not reported.
int HexChar(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Reads pairs of digits, highest byte first: "01FF" is 1 * 256 + 255 = 511. An odd last digit is
// ignored. The sum is unsigned, so of more than eight digits only the last four pairs remain, and
// "FFFFFFFF" comes out as -1.
int32_t HexStrToInt(const QByteArray& s) {
  uint32_t result = 0;
  for (qsizetype k = 0; k < s.size() / 2; ++k)
    result = result * 256u + static_cast<uint32_t>(HexChar(s[2 * k]) * 16 + HexChar(s[2 * k + 1]));
  return static_cast<int32_t>(result);
}

// Positions count from 1. Returns the text up to the next delimiter and moves pos behind it, so
// repeated calls walk through the list: "a,b" gives "a" with pos 3, then "b" with pos 4, which is
// past the end. Two delimiters in a row give an empty piece.
QString ExtractSubString(const QString& s, int& pos, QChar delimiter) {
  if (pos < 1) pos = 1;
  int i = pos;
  const int len = static_cast<int>(s.size());
  while (i <= len && s[i - 1] != delimiter) ++i;
  QString piece = i > pos ? s.mid(pos - 1, i - pos) : QString();
  if (i <= len) ++i;  // past the delimiter
  pos = i;
  return piece;
}

// Entries are not quoted, so one that contains a comma comes back from SetTextToStrings as two.
QString StringsToCommaText(const QStringList& list) { return list.join(u','); }

namespace {
// Cuts characters with codes up to 32 from both ends only; those inside the text stay.
QString TrimControls(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s[a].unicode() <= 32) ++a;
  while (b > a && s[b - 1].unicode() <= 32) --b;
  return s.mid(a, b - a);
}
}  // namespace

void SetTextToStrings(const QString& s, QStringList& list) {
  list.clear();
  int pos = 1;
  // Each call moves pos forward by at least one, so the loop ends. Blank pieces are dropped: " a,
  // ,b" gives "a" and "b".
  while (pos <= s.size()) {
    QString piece = TrimControls(ExtractSubString(s, pos, u','));
    if (!piece.isEmpty()) list << piece;
  }
}

// Returns the first n lines, not just one, with lines ending in CR. For "a\rb\rc" and n = 2 the
// second CR is at index 3, and the result is "a\rb". A text with fewer than n CRs is returned
// whole.
QString FirstLine(const QString& s, int n) {
  if (n < 1) n = 1;
  qsizetype from = 0;
  for (int k = 0; k < n; ++k) {
    qsizetype cr = s.indexOf(QChar(13), from);
    if (cr < 0) return s;
    if (k == n - 1) return s.left(cr);
    from = cr + 1;
  }
  return s;
}

// Moves a known text to the front, with the new spelling, instead of listing it twice. The length
// is not limited here; WriteHistory does that on saving.
void AddToHistory(QStringList& list, const QString& s) {
  if (s.isEmpty()) return;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].compare(s, Qt::CaseInsensitive) == 0) {
      list.removeAt(i);
      break;
    }
  list.insert(0, s);
}

QString TextToHTML(const QString& s) {
  QString r = s;
  r.replace(u'<', QStringLiteral("&lt;"));
  r.replace(u'>', QStringLiteral("&gt;"));
  return r;
}

// Finds the next run of digits at or after the 1-based position from, skipping whatever stands
// before it. Without one it returns -1 and does not advance from.
int ExtractNumber(const QString& s, int& from) {
  if (from < 1) from = 1;
  const int len = static_cast<int>(s.size());
  int i = from;
  while (i <= len && !(s[i - 1] >= u'0' && s[i - 1] <= u'9')) ++i;
  if (i > len) return -1;
  int64_t v = 0;
  while (i <= len && s[i - 1] >= u'0' && s[i - 1] <= u'9') {
    // Saturate: a long run of digits must not overflow into a negative "no number".
    v = std::min<int64_t>(v * 10 + (s[i - 1].unicode() - u'0'), INT32_MAX);
    ++i;
  }
  // Also steps over the character that ended the number: in "12.03.2024" the first call returns 12
  // and sets from to 4, the start of "03".
  from = i + 1;
  return static_cast<int>(v);
}

// ---- The lenient date parser -------------------------------------------------------------

namespace {

// The strict parse of the numbers of S in the order of the short date format; a missing year
// is the current one and a two-digit year lies within the century window around now.
bool TryStrToDate(const QString& text, TDateTime& result) {
  const TFormatSettings& fs = FormatSettings;
  QString s = text.trimmed();
  if (s.isEmpty()) return false;
  const QStringList parts = s.split(fs.DateSeparator);
  if (parts.size() < 2 || parts.size() > 3) return false;
  int nums[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString p = parts[i].trimmed();
    bool ok = false;
    nums[i] = p.toInt(&ok);
    // toInt accepts a sign, but a date field must be digits only.
    if (!ok || p.isEmpty() || p.startsWith(u'-') || p.startsWith(u'+')) return false;
    digits[i] = static_cast<int>(p.size());
  }
  const QString f = fs.ShortDateFormat;
  const qsizetype pd = f.indexOf(u'd'), pm = f.indexOf(u'M'), py = f.indexOf(u'y');
  int y, m, d;
  int cy, cm, cd, h, n, sec, ms;
  DecodeDateTime(Now(), cy, cm, cd, h, n, sec, ms);
  // Without a year only the order of day and month matters: "5/3" is 3 May under "M/d/yyyy" and 5
  // March under "dd/MM/yyyy".
  if (parts.size() == 2) {
    y = cy;
    if (pm >= 0 && pd >= 0 && pm < pd) {
      m = nums[0];
      d = nums[1];
    } else {
      d = nums[0];
      m = nums[1];
    }
  } else {
    struct Slot {
      qsizetype pos;
      int* target;
    };
    Slot order[3] = {{pd < 0 ? 0 : pd, &d}, {pm < 0 ? 1 : pm, &m}, {py < 0 ? 2 : py, &y}};
    std::sort(std::begin(order), std::end(order), [](const Slot& a, const Slot& b) { return a.pos < b.pos; });
    int yearDigits = 4;
    for (int i = 0; i < 3; ++i) {
      *order[i].target = nums[i];
      if (order[i].target == &y) yearDigits = digits[i];
    }
    // The number of typed digits decides, so "0024" stays the year 24 while "24" is placed in a
    // century.
    if (y < 100 && yearDigits <= 2) {
      // The window starts this many years before now. With 2024 as the current year and a window
      // of 50, base is 1974: 80 becomes 1980, while 30 becomes 1930, lies before base and moves on
      // to 2030.
      int base = cy - fs.TwoDigitYearCenturyWindow;
      y += base / 100 * 100;
      if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
    }
  }
  // Rejects impossible dates such as 31 February before they are encoded.
  if (!QDate(y, m, d).isValid()) return false;
  result = EncodeDateTime(y, m, d);
  return true;
}

// The general conversion: ISO dates and the locale's own long and short forms.
bool TryVariantToDate(const QString& text, TDateTime& result) {
  QString s = text.trimmed();
  // The first form that gives a valid date wins, so the ISO reading takes precedence over those of
  // the locale.
  QDate d = QDate::fromString(s, Qt::ISODate);
  if (!d.isValid()) d = FormatSettings.Locale.toDate(s, QLocale::LongFormat);
  if (!d.isValid()) d = FormatSettings.Locale.toDate(s, QLocale::ShortFormat);
  if (!d.isValid()) d = FormatSettings.Locale.toDate(s, FormatSettings.LongDateFormat);
  if (!d.isValid()) return false;
  result = EncodeDateTime(d.year(), d.month(), d.day());
  return true;
}

}  // namespace

TDateTime QIROStrToDateDef(const QString& s, TDateTime def) {
  // The fallback for the whole function: first def, then the date of the quick parse if there is
  // one. Later failures return it.
  TDateTime result = def;
  if (s.isEmpty()) return def;
  const TFormatSettings& fs = FormatSettings;

  if (!s.contains(fs.TimeSeparator)) {
    TDateTime quick;
    if (TryStrToDate(s, quick) || TryVariantToDate(s, quick)) result = quick;
  }
  // When formatting the date gives back exactly the typed text, the reading is certain and the
  // field by field scan is skipped.
  if (!result.IsZero() && FormatDateTime(fs.ShortDateFormat, result) == s) return result;

  const QString& f = fs.ShortDateFormat;
  const qsizetype pd = f.indexOf(u'd'), pm = f.indexOf(u'M'), py = f.indexOf(u'y');
  int monthLen = 0;
  if (pm >= 0)
    while (pm + monthLen < f.size() && f[pm + monthLen] == u'M') ++monthLen;
  int day = 1, month = 1, year = 1900;
  // A part that the format does not contain counts as known and keeps its default of 1, 1 or 1900.
  bool knowD = pd < 0, knowM = pm < 0, knowY = py < 0;
  int from = 1;
  while (!(knowD && knowM && knowY)) {
    // The unknown part whose letters come first in the format is read next.
    qsizetype best = -1;
    char which = 0;
    if (!knowD && (best < 0 || pd < best)) best = pd, which = 'd';
    if (!knowM && (best < 0 || pm < best)) best = pm, which = 'M';
    if (!knowY && (best < 0 || py < best)) best = py, which = 'y';
    if (which == 'd') {
      // ExtractNumber moves from along, so each numeric part continues behind the previous one.
      day = ExtractNumber(s, from);
      if (day <= 0) return result;
      knowD = true;
    } else if (which == 'M') {
      // One or two M letters mean a month number; more mean a name, which is searched in the whole
      // text, with case regarded, and does not move from.
      if (monthLen <= 2) {
        month = ExtractNumber(s, from);
        if (month < 1) return result;
      } else {
        const QStringList& names = monthLen == 3 ? fs.ShortMonthNames : fs.LongMonthNames;
        month = 0;
        // Runs downwards because one name can be contained in another: where names are a number
        // plus a suffix, a text with month 12 also contains the name of month 2.
        for (int k = 12; k >= 1; --k)
          if (k - 1 < names.size() && !names[k - 1].isEmpty() && s.contains(names[k - 1])) {
            month = k;
            break;
          }
        if (month == 0) return result;
      }
      knowM = true;
    } else {
      year = ExtractNumber(s, from);
      // A missing year becomes 1900. Two digits are split at a fixed limit, not relative to today
      // as in TryStrToDate: with a window of 50, 51 gives 1951 and 50 gives 2050.
      if (year < 0)
        year = 1900;
      else if (year < 100)
        year = year > fs.TwoDigitYearCenturyWindow ? 1900 + year : 2000 + year;
      knowY = true;
    }
  }
  // Catches text whose parts stand in another order. "2024-03-05" read under "dd/MM/yyyy" gives
  // day 2024, so the date already found by the quick parse is returned.
  if (!QDate(year, month, day).isValid()) return result;
  return EncodeDateTime(year, month, day);
}

// ---- Dates and durations -----------------------------------------------------------------

QString FormatTimeInterval(const QString& format, TDateTime start, TDateTime finish) {
  const TFormatSettings& fs = FormatSettings;
  QString a, b;
  // A zero start counts as not set and leaves its side empty; a start at midnight is shown as a
  // date only.
  if (!start.IsZero()) a = FormatDateTime(HasTime(start) ? format : fs.ShortDateFormat, start);
  // A finish that is not later than the start is left out. On the same day only its time is added,
  // so 10:00 to 12:00 does not repeat the date.
  if (start < finish) {
    if (HasTime(finish))
      b = FormatDateTime(DayOf(start) == DayOf(finish) ? fs.ShortTimeFormat : format, finish);
    else
      b = FormatDateTime(fs.ShortDateFormat, finish);
  }
  if (!a.isEmpty() && !b.isEmpty()) return a + QChar(0x2013) + b;
  return a.isEmpty() ? b : a;
}

QString FormatDuration(TDateTime x) {
  // The sign is dropped, and the divisions below cut off seconds rather than round them.
  const int64_t ms = std::llabs(DateTimeToMSecs(TDateTime(std::fabs(x.Value))));
  const int64_t d = ms / 86400000LL;
  const int h = static_cast<int>(ms / 3600000LL % 24);
  const int m = static_cast<int>(ms / 60000LL % 60);
  auto part = [](int64_t n, int piece) {
    // Text 901 serves a count of exactly 1 and text 900 all others, including 0; piece 2 is for
    // days, 1 for hours and 0 for minutes.
    QString unit = GetLangSubStr(n == 1 ? 901 : 900, piece);
    return QString::number(n) + u' ' + unit + u' ';
  };
  QString r;
  if (d != 0) r += part(d, 2);
  // Zero hours are shown between days and minutes, so one day and five minutes reads as 1, 0 and 5
  // with their units. Below, anything under a minute still gives 0 minutes instead of an empty
  // text.
  if (h != 0 || (d != 0 && m != 0)) r += part(h, 1);
  if (m != 0 || r.isEmpty()) r += part(m, 0);
  return r;
}

QString FormatDuration(bool shortForm, TDateTime start, TDateTime finish) {
  if (start.IsZero() || finish.IsZero() || !(start < finish)) return QString();
  if (shortForm) {
    // Hours are not wrapped into days: 95 minutes give "1:35" and 26 hours give "26:00".
    const int64_t minutes = (DateTimeToMSecs(finish) - DateTimeToMSecs(start)) / 60000LL;
    return QString::number(minutes / 60) + u':' + QString::number(minutes % 60).rightJustified(2, u'0');
  }
  // The difference of two floating-point day values can fall just short of a full minute. The
  // added millisecond keeps the truncation in the other overload from losing that minute.
  return FormatDuration(TDateTime(finish.Value - start.Value + 1.0 / MSecsPerDay));
}

int ScreenPixelsPerInch = 96;

int SPix(int n) { return static_cast<int>(std::lround(static_cast<double>(n) * ScreenPixelsPerInch / 96.0)); }
