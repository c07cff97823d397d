#pragma once
// The ids that a new record must not take: the random draw of a new record's id is repeated
// while a stored record or another new record already holds it (a store by id would update
// that record instead of adding one, or fail on its key).
#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_set>

class TDB;

/// The ids of one key column of a view on one connection, read on the first check, plus every
/// id claimed since. The connection keeps one per view and column (TDB::TakenIDs), so that all
/// lists of a database share it; it is dropped when the connection opens or closes.
class TTakenIDs {
 public:
  TTakenIDs(TDB& DB, QString View, QString Column);
  /// Records an id as taken (a record that brings its own id).
  void Claim(int64_t ID) { FIDs.insert(ID); }
  /// Drawn, or, when the view or InList already holds it, the first free one of further draws
  /// of Redraw; the result is claimed.
  int64_t FreeID(int64_t Drawn, const std::function<int64_t()>& Redraw,
                 const std::function<bool(int64_t)>& InList = {});

 private:
  TDB& FDB;
  QString FView, FColumn;
  bool FRead = false;
  std::unordered_set<int64_t> FIDs;
};

/// A kind-less id of at least 100 for a new record of View (Drawn when it is free); without a
/// database, Drawn.
int32_t FreeRecordID(TDB* DB, const QString& View, const QString& Column, int32_t Drawn);
