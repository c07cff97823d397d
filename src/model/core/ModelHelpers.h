#pragma once
// Small helpers that several item kinds share when they bind rows and read id lists.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class TFbParam;

/// Binds a text, an empty one as NULL (the stored form of an empty text).
void BindText(TFbParam& P, const QString& S);
/// Binds 8-bit bytes, empty ones as NULL.
void BindBytes(TFbParam& P, const QByteArray& B);
/// The plain text of a tagged value; most values hold no tag or entity at all.
QString PlainOf(const QString& Tagged);
/// Ids from a comma text, each checked to be a number: they are put into SQL texts. A text
/// that is not a number raises EQIROError.
std::vector<int64_t> ParseIDs(const QString& IDs);
