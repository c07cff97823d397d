#pragma once
// Small helpers shared by the note kinds: numbered names of new tabs and containers, text
// parameters that store an empty text as NULL, and order positions the columns can hold.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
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

/// The per-user order positions of a kind's items (a NULL position as the lowest key, where an
/// ascending order puts it), read in one pass over its user-data view instead of a join per
/// item row: (id, position) sorted by id.
class TUserOrder {
 public:
  /// No position: the item has no user-data row, or its row holds NULL.
  static constexpr int64_t None = std::numeric_limits<int64_t>::min();

  /// Runs SQL, whose rows are (id, position).
  void Read(TDB& DB, const QString& SQL) {
    TSQLRef q = DB.ExecReadSQL(SQL);
    for (; !q->Eof(); q->Next())
      FRows.emplace_back(q->Field(0).AsInt64(), q->Field(1).IsNull() ? None : q->Field(1).AsInt64());
    q->Close();
    std::sort(FRows.begin(), FRows.end());
  }
  /// Read for some ids only: SQL (rows (id, position), without a condition) restricted to IDs by
  /// IDColumn in batches of ids; for a good part of all Total items one pass over all rows.
  void ReadIDs(TDB& DB, const QString& SQL, const QString& IDColumn, const std::vector<int64_t>& IDs, size_t Total) {
    if (IDs.empty()) return;
    if (IDs.size() * 4 > Total) {
      Read(DB, SQL);
      return;
    }
    const QString batch = QStringLiteral("%1 where %2 in (%3)").arg(SQL, IDColumn, BatchPlaceholders());
    for (size_t start = 0; start < IDs.size(); start += LoadBatchSize) {
      TSQLRef q = DB.PrepareReadSQL(batch);
      BindBatch(*q, IDs, start);
      q->ExecQuery();
      for (; !q->Eof(); q->Next())
        FRows.emplace_back(q->Field(0).AsInt64(), q->Field(1).IsNull() ? None : q->Field(1).AsInt64());
      q->Close();
    }
    std::sort(FRows.begin(), FRows.end());
  }
  /// The sort key of the item: its position, None without one.
  int64_t Key(int64_t ID) const {
    auto it = std::lower_bound(FRows.begin(), FRows.end(), ID, [](const auto& e, int64_t v) { return e.first < v; });
    return it != FRows.end() && it->first == ID ? it->second : None;
  }
  /// The position as the item holds it (0 without one, as a NULL column reads).
  int32_t Index(int64_t ID) const {
    const int64_t k = Key(ID);
    return k == None ? 0 : static_cast<int32_t>(k);
  }

 private:
  std::vector<std::pair<int64_t, int64_t>> FRows;
};
