/*
 * Joins a list of texts into one delimited text and splits it again, so that entries holding
 * delimiters, quotes or control characters, and empty entries, survive the round trip.
 */
#include "model/core/DelimitedText.h"

namespace {
bool NeedsQuotes(const QString& S, QChar Delimiter) {
  for (QChar c : S)
    if (c == Delimiter || c == u'"' || c.unicode() < 32) return true;
  return false;
}
}  // namespace

QString StringsToDelimitedText(const QStringList& List, QChar Delimiter) {
  // One empty entry must not read back as no entry at all.
  if (List.size() == 1 && List[0].isEmpty()) return QStringLiteral("\"\"");
  QString out;
  for (qsizetype i = 0; i < List.size(); ++i) {
    if (i) out += Delimiter;
    const QString& s = List[i];
    if (NeedsQuotes(s, Delimiter))
      out += u'"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    else
      out += s;
  }
  return out;
}

QStringList DelimitedTextToStrings(const QString& Text, QChar Delimiter) {
  QStringList out;
  if (Text.isEmpty()) return out;
  const qsizetype n = Text.size();
  qsizetype i = 0;
  for (;;) {
    QString entry;
    if (Text[i] == u'"') {
      ++i;
      while (i < n) {
        // A doubled quote stands for one quote in the entry, a single one closes it: "a""b" reads
        // as a"b. Without a closing quote the entry runs to the end of the text.
        if (Text[i] == u'"') {
          if (i + 1 < n && Text[i + 1] == u'"') {
            entry += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += Text[i++];
      }
      // Anything between a closing quote and the delimiter belongs to the entry.
      while (i < n && Text[i] != Delimiter) entry += Text[i++];
    } else {
      while (i < n && Text[i] != Delimiter) entry += Text[i++];
    }
    out << entry;
    if (i >= n) break;
    ++i;
    // A delimiter was just passed, so the text a, gives two entries, a and an empty one.
    if (i >= n) {
      out << QString();
      break;
    }
  }
  return out;
}
