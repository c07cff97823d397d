// A "%" formatter for texts that come from language files. The format is user data, so every
// mismatch between specifier and argument degrades to readable text instead of undefined
// behaviour.
#include <QLocale>
#include <algorithm>
#include <vector>

#include "foundation/QIROUtils.h"

namespace {

// The fallback for an argument that does not fit its specifier. A floating-point number gets the
// default six significant digits, so 0.5 gives "0.5" and 1234567.0 gives "1.23457e+06".
QString ArgAsText(const TFormatArg& a) {
  if (auto i = std::get_if<int64_t>(&a.Value)) return QString::number(*i);
  if (auto d = std::get_if<double>(&a.Value)) return QString::number(*d);
  return std::get<QString>(a.Value);
}

// Fills up with blanks but never shortens: a text longer than the width stays whole, and the width
// -1 of a specifier without one changes nothing.
QString Pad(const QString& s, int width, bool left) {
  if (width <= s.size()) return s;
  return left ? s.leftJustified(width, u' ') : s.rightJustified(width, u' ');
}

}  // namespace

// Walks the format once, copying plain characters and turning each specifier into padded text.
// "next" is the argument the coming specifier will use; "[%-6.3d]" with 42 gives "[042   ]",
// precision first and width last.
QString SafeFormat(const QString& format, std::initializer_list<TFormatArg> argList) {
  const std::vector<TFormatArg> args(argList);
  QString out;
  out.reserve(format.size() + 16);
  size_t next = 0;
  const qsizetype n = format.size();
  qsizetype i = 0;
  while (i < n) {
    QChar c = format[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    const qsizetype start = i++;
    if (i < n && format[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // %[index:][-][width][.precision]type; "*" takes the width or precision from the arguments.
    auto readNumber = [&](int& value) -> bool {
      if (i < n && format[i] == u'*') {
        ++i;
        if (next < args.size())
          if (auto v = std::get_if<int64_t>(&args[next].Value)) {
            value = static_cast<int>(std::clamp<int64_t>(*v, -1000, 1000));
            ++next;
            return true;
          }
        return false;
      }
      bool any = false;
      value = 0;
      while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
        // The cap keeps the multiplication within an int however many digits the text holds.
        value = std::min(value * 10 + (format[i].unicode() - u'0'), 100000);
        ++i;
        any = true;
      }
      return any;
    };
    int index = -1, width = -1, precision = -1;
    bool left = false;
    int num = 0;
    // Digits may be an index or a width, and only a colon after them tells. Without it the
    // position goes back and they are read again as the width.
    qsizetype save = i;
    if (readNumber(num) && i < n && format[i] == u':') {
      index = num;
      ++i;
    } else {
      i = save;
    }
    if (i < n && format[i] == u'-') {
      left = true;
      ++i;
    }
    if (readNumber(num)) width = num;
    if (i < n && format[i] == u'.') {
      ++i;
      // A dot without digits means precision 0, which differs from -1 for no precision at all:
      // "%.f" shows no decimals, "%f" shows two.
      if (readNumber(num)) precision = num;
      else precision = 0;
    }
    if (i >= n) {  // a lone "%" at the end
      out += format.mid(start);
      break;
    }
    const QChar type = format[i].toLower();
    ++i;
    const QString spec = format.mid(start, i - start);
    // An index also moves the sequence: with the arguments a, b, c the text "%1:s %s" gives "b c",
    // and "%0:s %0:s" gives "a a".
    if (index >= 0) next = static_cast<size_t>(index);
    // This test comes before any access to the arguments and also covers an index past their end.
    if (QStringLiteral("dusxefgnmp").indexOf(type) < 0 || next >= args.size()) {
      out += spec;  // unknown type or missing argument: keep the specifier as written
      continue;
    }
    const TFormatArg& a = args[next++];
    QString text;
    const auto* iv = std::get_if<int64_t>(&a.Value);
    const auto* dv = std::get_if<double>(&a.Value);
    switch (type.unicode()) {
      case u'd':
      case u'u':
        if (iv) {
          int64_t v = *iv;
          // A negative number shows as its low 32 bits, so -1 gives 4294967295.
          if (type == u'u' && v < 0) v = static_cast<int64_t>(static_cast<uint32_t>(v));
          QString digits = QString::number(v < 0 ? -v : v);
          // For integers the precision is a least number of digits. The sign is added afterwards
          // and not counted: "%.3d" with -7 gives "-007".
          if (precision > digits.size()) digits = digits.rightJustified(precision, u'0');
          text = v < 0 ? u'-' + digits : digits;
        } else {
          text = ArgAsText(a);
        }
        break;
      case u'x':
        if (iv) {
          // Negative numbers appear in 64-bit two's complement, so -1 gives sixteen F digits.
          QString digits = QString::number(static_cast<uint64_t>(*iv), 16).toUpper();
          if (precision > digits.size()) digits = digits.rightJustified(precision, u'0');
          text = digits;
        } else {
          text = ArgAsText(a);
        }
        break;
      case u'e':
      case u'f':
      case u'g':
      case u'n':
      case u'm': {
        // Integers are accepted for floating-point types, so "%.1f" with 3 gives "3.0"; only a
        // text takes the fallback.
        double v = dv ? *dv : iv ? static_cast<double>(*iv) : 0.0;
        if (!dv && !iv) {
          text = ArgAsText(a);
          break;
        }
        // Without a precision "g" uses 15 significant digits and the others 2 decimals; the cap of
        // 30 bounds the length a language text can demand.
        int p = precision < 0 ? (type == u'g' ? 15 : 2) : std::min(precision, 30);
        if (type == u'e')
          text = QString::number(v, 'E', p);
        else if (type == u'g')
          text = QString::number(v, 'g', p);
        else if (type == u'f')
          text = QString::number(v, 'f', p);
        else
          text = QLocale::system().toString(v, 'f', p);
        break;
      }
      case u'p':
        text = iv ? QString::number(static_cast<uint64_t>(*iv), 16).toUpper().rightJustified(16, u'0') : ArgAsText(a);
        break;
      default:  // 's'
        text = ArgAsText(a);
        // For texts the precision is the greatest length: "%.3s" with "abcdef" gives "abc".
        if (precision >= 0 && precision < text.size()) text.truncate(precision);
        break;
    }
    out += Pad(text, width, left);
  }
  return out;
}
