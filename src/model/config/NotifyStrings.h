#pragma once
// An ordered list of text lines that reports every change, for records whose lines belong to
// their stored state (a change marks the record modified). Also reads lines as "name=value"
// pairs, names compared without regard to case.
#include <QString>
#include <QStringList>
#include <functional>

class TNotifyStrings {
 public:
  /// Fired after every change.
  std::function<void()> OnChange;

  int Count() const { return static_cast<int>(FLines.size()); }
  const QString& operator[](int Index) const { return FLines.at(Index); }
  const QStringList& Strings() const { return FLines; }

  void Assign(const QStringList& Lines);
  void Add(const QString& Line);
  void Put(int Index, const QString& Line);
  void Delete(int Index);
  void Clear();
  /// The lines joined by CR LF (no line break after the last).
  QString JoinedText() const { return FLines.join(QStringLiteral("\r\n")); }
  /// Replaces the lines by those of Text, split at CR LF, LF or CR; a final line break ends
  /// the last line rather than starting an empty one.
  void SetText(const QString& Text);
  /// Replaces the lines without firing OnChange (loading).
  void LoadText(const QString& Text) { FLines = SplitLines(Text); }

  /// Position of the first "Name=..." line, -1 when none.
  int IndexOfName(const QString& Name) const;
  /// The value after the first "=" of the first line named Name; empty when none.
  QString Values(const QString& Name) const;
  /// Sets or adds the line; an empty value removes it.
  void SetValues(const QString& Name, const QString& Value);

  static QStringList SplitLines(const QString& Text);

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  QStringList FLines;
};
