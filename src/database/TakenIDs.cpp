/*
 * Picks ids for new records by testing draws against a set, filled once from the view and extended
 * with each result.
 */
#include "database/TakenIDs.h"

#include <utility>

#include "database/Data.h"
#include "foundation/Random.h"

TTakenIDs::TTakenIDs(TDB& DB, QString View, QString Column)
    : FDB(DB), FView(std::move(View)), FColumn(std::move(Column)) {}

int64_t TTakenIDs::FreeID(int64_t Drawn, const std::function<int64_t()>& Redraw,
                          const std::function<bool(int64_t)>& InList) {
  if (!FRead) {
    TSQLRef q = FDB.ExecReadSQL(QStringLiteral("select %1 from %2").arg(FColumn, FView));
    while (!q->Eof()) {
      FIDs.insert(q->Field(0).AsInt64());
      q->Next();
    }
    q->Close();
    // Set only after the whole read, so a query that throws is repeated on the next call.
    FRead = true;
  }
  bool first = true;
  const int64_t id = DrawFreeID(
      [&] {
        // The first candidate is the caller's Drawn; with 105 already taken, the next one comes
        // from Redraw.
        if (!first) return Redraw();
        first = false;
        return Drawn;
      },
      [&](int64_t v) { return FIDs.count(v) != 0 || (InList && InList(v)); });
  FIDs.insert(id);
  return id;
}

int32_t FreeRecordID(TDB* DB, const QString& View, const QString& Column, int32_t Drawn) {
  if (!DB) return Drawn;
  return static_cast<int32_t>(
      DB->TakenIDs(View, Column).FreeID(Drawn, [] { return static_cast<int64_t>(CreateID(100)); }));
}
