/*
 * Holds the lines and calls OnChange after each edit, so an owning record can mark itself
 * modified. The name=value methods work on the same lines through Add, Put and Delete, and so
 * report their edits too.
 */
#include "model/config/NotifyStrings.h"

void TNotifyStrings::Assign(const QStringList& Lines) {
  FLines = Lines;
  Changed();
}

void TNotifyStrings::Add(const QString& Line) {
  FLines.append(Line);
  Changed();
}

void TNotifyStrings::Put(int Index, const QString& Line) {
  FLines[Index] = Line;
  Changed();
}

void TNotifyStrings::Delete(int Index) {
  FLines.removeAt(Index);
  Changed();
}

void TNotifyStrings::Clear() {
  // Clearing an empty list reports nothing, so the owner is not marked modified.
  if (FLines.isEmpty()) return;
  FLines.clear();
  Changed();
}

void TNotifyStrings::SetText(const QString& Text) {
  FLines = SplitLines(Text);
  Changed();
}

QStringList TNotifyStrings::SplitLines(const QString& Text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.append(Text.mid(start, i - start));
    // CR LF counts as one break: "a\r\n\nb\r" gives "a", "" and "b".
    if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.append(Text.mid(start));
  return lines;
}

int TNotifyStrings::IndexOfName(const QString& Name) const {
  for (int i = 0; i < Count(); ++i) {
    const qsizetype eq = FLines[i].indexOf(u'=');
    // Lines without "=" are never matched.
    if (eq >= 0 && QStringView(FLines[i]).left(eq).compare(Name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TNotifyStrings::Values(const QString& Name) const {
  const int i = IndexOfName(Name);
  return i < 0 ? QString() : FLines[i].mid(FLines[i].indexOf(u'=') + 1);
}

void TNotifyStrings::SetValues(const QString& Name, const QString& Value) {
  const int i = IndexOfName(Name);
  // Values returns empty for a missing name as well, so removing the line reads back the same.
  if (Value.isEmpty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(Name + u'=' + Value);
  } else {
    Put(i, Name + u'=' + Value);
  }
}
