#include "model/notes/RtfLinks.h"

#include "platform/text/CodePage.h"

namespace {
// A hyperlink field's instruction up to the opening quote of its target.
const QByteArray kField = QByteArrayLiteral("{\\field{\\*\\fldinst HYPERLINK \"");
const QByteArray kQiroField = kField + QByteArrayLiteral("qiro://");
const QByteArray kTargetEnd = QByteArrayLiteral("\"}");

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A decimal number with an optional sign and nothing else; 0 otherwise.
int StrictNumber(QStringView s) {
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  if (i == s.size()) return 0;
  for (qsizetype j = i; j < s.size(); ++j)
    if (!IsDigit(s[j])) return 0;
  return s.toInt();
}

// The number of a "\u" escape whose backslash is at p: three characters, or four or five when
// they are digits too (a sign is allowed); 0 when the characters are no number.
int EscapeNumber(const QString& s, qsizetype p, qsizetype& digits) {
  digits = 3;
  if (p + 5 < s.size() && IsDigit(s[p + 5])) {
    digits = 4;
    if (p + 6 < s.size() && IsDigit(s[p + 6])) digits = 5;
  }
  return StrictNumber(QStringView(s).mid(p + 2, digits));
}

// How many backslashes stand for one: 4 when the target was escaped twice over (every run of
// backslashes a multiple of four, apart from one that starts a control word), else 2. A
// doubled target whose path holds a run of two (a server share, "\\\\srv\\share") has
// runs of four and of two and stays doubled.
qsizetype BackslashUnit(const QString& s) {
  bool four = false;
  for (qsizetype i = 0; i < s.size();) {
    if (s[i] != u'\\') {
      ++i;
      continue;
    }
    qsizetype run = 0;
    while (i < s.size() && s[i] == u'\\') ++run, ++i;
    run -= run % 2;  // an odd one out starts a control word ("\u1060", "\'e9")
    if (run % 4 != 0) return 2;
    if (run > 0) four = true;
  }
  return four ? 4 : 2;
}

// Whether the ANSI code page writes the unit as bytes that read back as it: a Latin letter has
// none in a Cyrillic page, and such a unit would come back as '?' or as another character. C1
// controls always go as escapes: the page keeps the ones it leaves undefined as their own bytes,
// but a raw control byte has no place in the text of an RTF document.
bool AnsiHolds(QChar c) {
  if (c.unicode() < 0x80) return true;
  if (c.unicode() < 0xA0) return false;
  const QString s(c);
  return AnsiToString(StringToAnsi(s)) == s;
}
}  // namespace

QByteArray EncodeLink(const QString& Text) {
  QByteArray out;
  out.reserve(Text.size());
  QString plain;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c.unicode() < 256 && AnsiHolds(c)) {
      plain += c;
      continue;
    }
    out += StringToAnsi(plain);
    plain.clear();
    out += "\\u" + QByteArray::number(c.unicode());
    // A digit right after the number would be read as part of it, and a blank as the start of
    // the escape's fallback (which takes the character after it along): there the escape gets
    // a fallback of its own, which reading drops again.
    if (i + 1 < Text.size() && (IsDigit(Text[i + 1]) || Text[i + 1] == u' ')) out += " ?";
  }
  out += StringToAnsi(plain);
  return out;
}

QString DecodeRtfLink(const QByteArray& Target) {
  const QString s = AnsiToString(Target);
  // One pass from left to right, so that a backslash that stands for itself (a run of doubled
  // backslashes) is never taken as the start of an escape, and an escape's result is never
  // read again: "C:\\\\u1234" is the folder "u1234", not a character.
  const qsizetype unit = BackslashUnit(s);
  QString out;
  out.reserve(s.size());
  qsizetype i = 0;
  while (i < s.size()) {
    const QChar c = s[i];
    if (c == u'%' && QStringView(s).mid(i, 3) == u"%20") {
      out += u' ';
      i += 3;
      continue;
    }
    if (c != u'\\') {
      out += c;
      ++i;
      continue;
    }
    qsizetype run = 1;
    while (i + run < s.size() && s[i + run] == u'\\') ++run;
    // Whole units of the run are escaped backslashes; of the rest, the last one may start an
    // escape and the others stand as they are.
    out += QString(run / unit, u'\\');
    qsizetype rest = run % unit;
    i += run - rest;
    if (rest == 0) continue;
    out += QString(rest - 1, u'\\');
    i += rest - 1;
    // s[i] is a backslash that is not part of a pair.
    if (i + 1 < s.size() && s[i + 1] == u'u') {
      if (i + 3 < s.size() && s[i + 2] == u'c' && IsDigit(s[i + 3])) {
        i += 4;  // the RTF fallback-count keyword
        continue;
      }
      qsizetype digits;
      const int code = EscapeNumber(s, i, digits);
      if (code >= 1) {
        out += QChar(code);
        i += 2 + digits;
        // The fallback of the escape: a hexadecimal character ("\'xx") or one plain character.
        if (QStringView(s).mid(i, 3) == u" \\'")
          i += 5;
        else if (i < s.size() && s[i] == u' ')
          i += 2;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

bool RtfHasHyperlinks(const QByteArray& Rtf) { return Rtf.contains(kField); }

namespace {
// Rewrites the target of each hyperlink field that starts with Prefix, from the start of the
// text: Rewrite gets the target and gives its replacement, or false to leave it. The text is
// copied once, piece by piece, so that many fields cost no more than one pass.
bool RewriteTargets(QByteArray& Rtf, const QByteArray& Prefix,
                    const std::function<bool(QByteArrayView, QByteArray&)>& Rewrite) {
  QByteArray out;
  qsizetype copied = 0;  // the text before this is in out already
  qsizetype end = -1;    // the next end of a target found so far
  bool changed = false;
  qsizetype pos = Rtf.indexOf(Prefix);
  while (pos >= 0) {
    const qsizetype start = pos + kField.size();
    // Ends of targets are found in order: an end before this start is no use, and once none is
    // left none will be.
    if (end != -2 && end < start) {
      end = Rtf.indexOf(kTargetEnd, start);
      if (end < 0) end = -2;
    }
    if (end < 0) break;
    QByteArray replacement;
    if (Rewrite(QByteArrayView(Rtf).sliced(start, end - start), replacement)) {
      if (!changed) out.reserve(Rtf.size());
      out.append(QByteArrayView(Rtf).sliced(copied, start - copied));
      out.append(replacement);
      copied = end;
      changed = true;
      // A field inside the replaced target is gone with it.
      pos = Rtf.indexOf(Prefix, end);
    } else {
      pos = Rtf.indexOf(Prefix, pos + 1);
    }
  }
  if (changed) {
    out.append(QByteArrayView(Rtf).sliced(copied));
    Rtf = std::move(out);
  }
  return changed;
}
}  // namespace

bool ExpandRtfLinks(QByteArray& Rtf, const std::function<QString(int64_t)>& GetLink) {
  return RewriteTargets(Rtf, kField, [&](QByteArrayView target, QByteArray& replacement) {
    bool ok = false;
    const qlonglong id = target.toLongLong(&ok);
    QString link = GetLink(ok ? id : 0);
    if (link.isEmpty()) return false;
    link.replace(u'\\', QStringLiteral("\\\\"));
    replacement = EncodeLink(link);
    return true;
  });
}

bool CollapseRtfLinks(QByteArray& Rtf, const std::function<int64_t(const QString&)>& AddLink) {
  return RewriteTargets(Rtf, kQiroField, [&](QByteArrayView target, QByteArray& replacement) {
    replacement = QByteArray::number(static_cast<qlonglong>(AddLink(DecodeRtfLink(target.toByteArray()))));
    return true;
  });
}
