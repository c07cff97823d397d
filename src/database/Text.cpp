/*
 * Builds one script text, ending even the last line with a break.
 */
#include "database/Text.h"

QString TText::Text() const {
  QString result;
  for (const QString& line : FStrings) {
    result += line;
    result += QLatin1Char('\n');
  }
  return result;
}
