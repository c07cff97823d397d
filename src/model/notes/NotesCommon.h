#pragma once
// Small helpers shared by the note kinds: numbered names of new tabs and containers, text
// parameters that store an empty text as NULL, and order positions the columns can hold.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "database/Data.h"

#include "model/core/QIROItemList.h"
#include "model/core/QIROItem.h"

/// Prefix followed by one more than the largest number that follows Prefix in the subject of
/// an item of the list (a subject whose rest is not a number counts as 0).
inline QString NextNumberedName(const TQIROItemList& List, const QString& Prefix) {
  int highest = 0;
  for (int i = 0; i < List.Count(); ++i) {
    const QString& s = List.Get(i)->Subject();
    if (!s.startsWith(Prefix)) continue;
    bool ok = false;
    const int n = QStringView(s).mid(Prefix.size()).toInt(&ok);
    if (ok && n > highest) highest = n;
  }
  return Prefix + QString::number(highest + 1);
}

/// An empty text is stored as NULL.
inline void BindText(TFbParam& Param, const QString& Value) {
  if (Value.isEmpty())
    Param.SetNull();
  else
    Param.SetString(Value);
}

/// The per-user order columns are SMALLINT: a new item of a list of more than 32767 items
/// takes its position as order, which the column cannot hold.
inline int32_t StoredIndex(int32_t Index) { return std::clamp(Index, -32768, 32767); }
