#pragma once
// A holder of one SQL script kept by the data module.
#include <QStringList>

class TText {
 public:
  TText() = default;
  explicit TText(const QStringList& strings) : FStrings(strings) {}
  const QStringList& Strings() const { return FStrings; }
  QStringList& Strings() { return FStrings; }
  /// Assigning copies the lines.
  void SetStrings(const QStringList& strings) { FStrings = strings; }
  /// The lines joined by line breaks, as a script runner takes them.
  QString Text() const;

 private:
  QStringList FStrings;
};
