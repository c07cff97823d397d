#pragma once
// The records of messages already fetched from a server: per mail account, the server's message
// ids and when each was fetched. An account may hold a hundred thousand of them, so the list keeps
// an index by id text.
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/DateTime.h"

class TDB;

struct TRetrievedMessageInfo {
  QString ID;  ///< the message id as the server gave it (plain 8-bit text in the database)
  TDateTime Date;
};

class TRetrievedMessageInfoList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TRetrievedMessageInfo& operator[](int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  const std::vector<TRetrievedMessageInfo>& Items() const { return FItems; }
  void Add(const QString& ID, TDateTime Date);
  void Clear();
  /// Position of the last record whose id text equals ID exactly; -1 when none.
  int IndexOfID(const QString& ID) const;
  void Reserve(int Count) { FItems.reserve(static_cast<size_t>(Count)); }

 private:
  std::vector<TRetrievedMessageInfo> FItems;
  std::unordered_map<QString, int> FLast;  // id text -> position of its last record
};

/// Replaces List with the records of the account (one query).
void LoadRetrievedMessageInfo(TDB& DB, int32_t idAccount, TRetrievedMessageInfoList& List);
/// Adds one record in a write transaction of its own.
void StoreRetrievedMessageInfo(TDB& DB, int32_t idAccount, const QString& ID, TDateTime Date);
/// Adds many records of one account through one prepared insert, in write transaction 1 (its
/// own unless InTransaction): the rows of StoreRetrievedMessageInfo for each, in one commit.
void StoreRetrievedMessageInfos(TDB& DB, int32_t idAccount, const std::vector<TRetrievedMessageInfo>& Records,
                                bool InTransaction);
/// Empties the list.
void ClearRetrievedMessageInfo(TRetrievedMessageInfoList& List);
