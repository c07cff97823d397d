#pragma once
// What the mail configuration records (identities, SMTP servers, mail accounts, PGP keys) share:
// the column codecs, the update-else-insert write, and the owning list they live in. These are
// plain records, not items: no read-only test, no OnBeforeChange, ids of their own.
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "database/Data.h"
#include "database/TakenIDs.h"

namespace MailRecord {

/// Boolean columns hold 1 for true; any other value, NULL included, reads as false.
inline bool ReadBool(TFbField& F) { return F.AsInteger() == 1; }
inline void BindBool(TFbParam& P, bool Value) { P.SetInteger(Value ? 1 : 0); }

/// Plain 8-bit text in the ANSI code page (addresses, host names, logins, message ids).
QString ReadAnsi(TFbField& F);
void BindAnsi(TFbParam& P, const QString& Value);
/// UTF-8 text; an empty text is written as NULL.
void BindUtf8(TFbParam& P, const QString& Value);
/// A text blob in UTF-8; an empty text is written as NULL.
void BindUtf8Blob(TFbParam& P, const QString& Value);

/// Runs UpdSQL and, when it touched no row, NewSQL, both bound by Bind, in write transaction 1
/// (started and committed here unless InTransaction).
void StoreRow(TDB& DB, const QString& UpdSQL, const QString& NewSQL, const std::function<void(TSQL&)>& Bind,
              bool InTransaction);

}  // namespace MailRecord

/// The owning list of one kind of record, bound to one database. T provides ReadRow(TSQL&) and
/// Store(bool InTransaction). Lookups search from the last record to the first, as the lists
/// are small (a few accounts, identities, servers and keys per user).
template <class T>
class TMailRecordList {
 public:
  explicit TMailRecordList(TDB* DB) : FDB(DB) {}
  virtual ~TMailRecordList() = default;
  TMailRecordList(const TMailRecordList&) = delete;
  TMailRecordList& operator=(const TMailRecordList&) = delete;

  TDB* DB() const { return FDB; }
  int Count() const { return static_cast<int>(FItems.size()); }
  T* Items(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  T* operator[](int Index) const { return Items(Index); }
  void Clear() { FItems.clear(); }
  /// Removes and frees the record at Index (the database is not touched).
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
  /// Moves the record at From to position To.
  void Move(int From, int To) {
    auto item = std::move(FItems[static_cast<size_t>(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(item));
  }

  /// Stores every record in list order; nothing for an empty list.
  void Store(bool InTransaction) {
    if (FItems.empty()) return;
    if (!InTransaction) FDB->StartTransaction(1);
    for (auto& item : FItems) item->Store(true);
    if (!InTransaction) FDB->CommitTransaction(1);
  }

 protected:
  /// Drawn, or a further draw of at least 100 when a stored or a new record already holds it
  /// (a list without a database keeps the draw).
  int32_t FreeID(int32_t Drawn, const QString& View, const QString& Column) {
    return FreeRecordID(FDB, View, Column, Drawn);
  }
  T* Append(std::unique_ptr<T> Item) {
    FItems.push_back(std::move(Item));
    return FItems.back().get();
  }
  /// Position of the last record for which Match holds; -1 when none.
  template <class F>
  int IndexOfLast(F Match) const {
    for (int i = Count() - 1; i >= 0; --i)
      if (Match(*FItems[static_cast<size_t>(i)])) return i;
    return -1;
  }
  /// One new record per row of the executed statement (made by New, read by ReadRow); closes it.
  template <class F>
  void ReadRows(TSQL& SQL, F New) {
    while (!SQL.Eof()) {
      New()->ReadRow(SQL);
      SQL.Next();
    }
    SQL.Close();
  }
  /// Runs DeleteSQL with ID as :P0 in a write transaction of its own, then frees the last
  /// record for which Match holds, when there is one.
  template <class F>
  void DeleteRow(const QString& DeleteSQL, int64_t ID, F Match) {
    FDB->ExecWriteSQL(1, DeleteSQL, ID, false);
    const int i = IndexOfLast(Match);
    if (i >= 0) Delete(i);
  }

  TDB* FDB;
  std::vector<std::unique_ptr<T>> FItems;
};
