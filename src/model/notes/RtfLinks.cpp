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

// Undoes the "\u" escapes of an RTF text; "\ucN" keywords are dropped.
void DecodeUnicodeEscapes(QString& s) {
  const QString esc = QStringLiteral("\\u");
  qsizetype p = s.indexOf(esc);
  while (p >= 0) {
    if (p + 3 < s.size() && s[p + 2] == u'c' && IsDigit(s[p + 3])) {
      s.remove(p, 4);
      p = s.indexOf(esc, p);
      continue;
    }
    qsizetype digits = 3;
    if (p + 5 < s.size() && IsDigit(s[p + 5])) {
      digits = 4;
      if (p + 6 < s.size() && IsDigit(s[p + 6])) digits = 5;
    }
    const int code = StrictNumber(QStringView(s).mid(p + 2, digits));
    if (code >= 1) {
      s.replace(p, 2 + digits, QChar(code));
      // The fallback of the escape: a hexadecimal character ("\'xx") or one plain character.
      if (QStringView(s).mid(p + 1, 3) == u" \\'")
        s.remove(p + 1, 5);
      else if (p + 1 < s.size() && s[p + 1] == u' ')
        s.remove(p + 1, 2);
    }
    p = s.indexOf(esc, p + 1);
  }
}
}  // namespace

QByteArray EncodeLink(const QString& Text) {
  QByteArray out;
  out.reserve(Text.size());
  QString plain;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c.unicode() < 256) {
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
  QString s = AnsiToString(Target);
  s.replace(QStringLiteral("%20"), QStringLiteral(" "));
  DecodeUnicodeEscapes(s);
  const QString four(4, u'\\');
  if (s.contains(four))
    s.replace(four, QStringLiteral("\\"));
  else
    s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
  return s;
}

bool RtfHasHyperlinks(const QByteArray& Rtf) { return Rtf.contains(kField); }

bool ExpandRtfLinks(QByteArray& Rtf, const std::function<QString(int64_t)>& GetLink) {
  bool changed = false;
  qsizetype pos = Rtf.indexOf(kField);
  while (pos >= 0) {
    const qsizetype start = pos + kField.size();
    const qsizetype end = Rtf.indexOf(kTargetEnd, start);
    if (end >= 0) {
      bool ok = false;
      const qlonglong id = Rtf.mid(start, end - start).toLongLong(&ok);
      QString link = GetLink(ok ? id : 0);
      if (!link.isEmpty()) {
        link.replace(u'\\', QStringLiteral("\\\\"));
        Rtf.replace(start, end - start, EncodeLink(link));
        changed = true;
      }
    }
    pos = Rtf.indexOf(kField, pos + 1);
  }
  return changed;
}

bool CollapseRtfLinks(QByteArray& Rtf, const std::function<int64_t(const QString&)>& AddLink) {
  bool changed = false;
  qsizetype pos = Rtf.indexOf(kQiroField);
  while (pos >= 0) {
    const qsizetype start = pos + kField.size();
    const qsizetype end = Rtf.indexOf(kTargetEnd, start);
    if (end > start) {
      const int64_t id = AddLink(DecodeRtfLink(Rtf.mid(start, end - start)));
      Rtf.replace(start, end - start, QByteArray::number(static_cast<qlonglong>(id)));
      changed = true;
    }
    pos = Rtf.indexOf(kQiroField, pos + 1);
  }
  return changed;
}
