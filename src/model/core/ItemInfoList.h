#pragma once
// A light list of (id, parent, last change, reminder time) records of one item kind, read
// where only those values are needed, with an id index built on first search.
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/core/ItemTypes.h"
#include "platform/DateTime.h"

class TDB;
class TQIROItemList;
class TAttachmentList;

struct TQIROItemInfo {
  int64_t idItem = 0;
  int64_t idParent = 0;
  TDateTime LastChanged;
  TDateTime ReminderTime;
};
using PQIROItemInfo = TQIROItemInfo*;

class TQIROItemInfoList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  PQIROItemInfo Get(int Index) { return &FItems.at(static_cast<size_t>(Index)); }
  PQIROItemInfo operator[](int Index) { return Get(Index); }

  /// The records of a kind from its full or edit view, optionally filtered.
  void Load(TDB& DB, TItemType ItemType, bool FullTable, const QString& SearchStr);
  /// Appends the rows of a statement: id, last change and optionally more, the last of which
  /// is the parent id.
  void Load(TDB& DB, const QString& SQL);
  void Load(TQIROItemList& List);
  void Load(TAttachmentList& List);
  /// Position of the record with that id, -1 when none. Valid while the list is unchanged.
  int IndexOfItem(int64_t ID) const;
  void Clear();

 private:
  std::vector<TQIROItemInfo> FItems;
  mutable bool FIndexed = false;
  mutable std::unordered_map<int64_t, int> FIDs;
};
