#pragma once
// Small helpers shared by the note kinds: numbered names of new tabs and containers, text
// parameters that store an empty text as NULL, and batches of ids for "in (...)" queries.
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

/// The placeholders ":P0,...,:P<LoadBatchSize-1>" of one batch of ids.
inline QString BatchPlaceholders() {
  QString s;
  for (int i = 0; i < LoadBatchSize; ++i) s += (i ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(i);
  return s;
}

/// Binds the batch of ids from Start; a short batch repeats its first id, so that one
/// statement text serves every batch.
inline void BindBatch(TSQL& Q, const std::vector<int64_t>& IDs, size_t Start) {
  const size_t n = std::min<size_t>(LoadBatchSize, IDs.size() - Start);
  for (int i = 0; i < LoadBatchSize; ++i) Q.Params(i).SetInt64(IDs[Start + (static_cast<size_t>(i) < n ? i : 0)]);
}
