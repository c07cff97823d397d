#pragma once
// Settings of the background synchronizations the PIM application runs with outside services
// (subscriptions, cloud partners): one row a job in ThreadView. This program does not run the
// jobs; it keeps their settings equal in both databases.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/TakenIDs.h"
#include "model/config/NotifyStrings.h"
#include "model/core/ItemTypes.h"
#include "model/core/SyncInfo.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TThreadParamList;

enum TThreadRun : uint8_t { trOnStart = 0, trOnExit = 1 };
/// A set of TThreadRun, bit n for ordinal n (stored as its integer).
using TThreadRuns = uint8_t;
enum TSyncDirection : uint8_t { sd2Way = 0, sdFromQIRO = 1, sdToQIRO = 2 };

class TThreadParam {
 public:
  explicit TThreadParam(TThreadParamList* List);
  TThreadParam(const TThreadParam&) = delete;
  TThreadParam& operator=(const TThreadParam&) = delete;

  TThreadParamList* List() const { return FList; }
  int32_t idThreadParam() const { return FidThreadParam; }
  TDateTime LastChanged() const { return FLastChanged; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  /// Further settings as "name=value" lines; any change marks the job modified.
  TNotifyStrings& Params() { return FParams; }
  const TNotifyStrings& Params() const { return FParams; }

  TSyncType SyncType() const { return FSyncType; }
  void SetSyncType(TSyncType Value) { Set(FSyncType, Value); }
  const QString& Name() const { return FName; }
  void SetName(const QString& Value) { Set(FName, Value); }
  const QString& URL() const { return FURL; }
  void SetURL(const QString& Value) { Set(FURL, Value); }
  /// The stored kinds without those this edition does not handle.
  TItemTypes ItemTypes() const;
  /// The set as stored.
  TItemTypes StoredItemTypes() const { return FItemTypes; }
  void SetItemTypes(TItemTypes Value) { Set(FItemTypes, Value); }
  const QString& Login() const { return FLogin; }
  void SetLogin(const QString& Value) { Set(FLogin, Value); }
  const QString& Password() const { return FPassword; }
  void SetPassword(const QString& Value) { Set(FPassword, Value); }
  TThreadRuns Run() const { return FRun; }
  void SetRun(TThreadRuns Value) { Set(FRun, Value); }
  int32_t RunEvery() const { return FRunEvery; }
  void SetRunEvery(int32_t Value) { Set(FRunEvery, Value); }
  TSyncDirection Direction() const { return FDirection; }
  void SetDirection(TSyncDirection Value) { Set(FDirection, Value); }
  bool DeleteItems() const { return FDeleteItems; }
  void SetDeleteItems(bool Value) { Set(FDeleteItems, Value); }

  /// Update, or insert when no row matched; nothing unless modified.
  void Store(bool InTransaction);

 private:
  friend class TThreadParamList;
  template <class T>
  void Set(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Touch();
  }
  void Touch() {
    FLastChanged = Now();
    FModified = true;
  }
  void LoadFromQuery(TSQL& SQL);
  void Bind(TSQL& SQL) const;

  TThreadParamList* FList;
  int32_t FidThreadParam;
  TDateTime FLastChanged;
  bool FModified = false;
  TSyncType FSyncType = stUnknown;
  QString FName;
  QString FURL;
  TItemTypes FItemTypes;
  QString FLogin;
  QString FPassword;
  TNotifyStrings FParams;
  TThreadRuns FRun = 0;
  int32_t FRunEvery = 0;
  TSyncDirection FDirection = sd2Way;
  bool FDeleteItems = true;
};

class TThreadParamList {
 public:
  explicit TThreadParamList(TDB* DB) : FDB(DB) {}
  TThreadParamList(const TThreadParamList&) = delete;
  TThreadParamList& operator=(const TThreadParamList&) = delete;

  static constexpr const char* LoadFields =
      "idThread,LastChanged,SyncType,Name,URL,ItemTypes,Login,Params,Run,RunEvery,Direction,DeleteItems";

  TDB* DB() const { return FDB; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TThreadParam* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TThreadParam* Items(int Index) const { return Get(Index); }
  TThreadParam* operator[](int Index) const { return Get(Index); }
  void Clear() { FItems.clear(); }

  /// A new job with a random id of at least 100 that no job holds yet.
  TThreadParam* AddNew();
  /// From the last to the first; -1 when absent.
  int IndexOfParam(int32_t ID) const;
  TThreadParam* FindParam(int32_t ID) const;
  /// Every job with a sync type.
  void LoadAll();
  /// The job with that id (whatever its type).
  void Load(int32_t ID);
  void Store(bool InTransaction);
  /// Deletes the job with its calendar, category (with the category's tasks and to-dos),
  /// to-do list and pairs, in a transaction of its own.
  void DeleteParam(int32_t ID);

 private:
  void LoadRows(TSQL& SQL);
  /// A job for a loaded row: its id comes from the row.
  TThreadParam* Append();
  /// Drawn, or a further draw when a stored or a new record already holds it.
  int32_t FreeID(int32_t Drawn) { return FreeRecordID(FDB, QStringLiteral("ThreadView"), QStringLiteral("idThread"), Drawn); }
  TDB* FDB;
  std::vector<std::unique_ptr<TThreadParam>> FItems;
};
