#pragma once
// A list of texts as one delimited text, the form item streams keep value lists in: entries
// separated by the delimiter; an entry holding the delimiter, a double quote or a control
// character is enclosed in double quotes with inner double quotes doubled.
#include <QChar>
#include <QString>
#include <QStringList>

QString StringsToDelimitedText(const QStringList& List, QChar Delimiter);
/// The inverse: only the delimiter separates (blanks are part of the entries); a delimiter at
/// the end leaves one more, empty entry; an empty text is an empty list.
QStringList DelimitedTextToStrings(const QString& Text, QChar Delimiter);
