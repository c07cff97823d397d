#pragma once
// Small helpers that several item kinds share when they bind rows and read id lists.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "database/Data.h"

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

/// The ids in the first column of every row of a query (which items own rows of some sort).
std::unordered_set<int64_t> ReadIDSet(TDB& DB, const QString& SQL);

/// Writes a row by an update and, when it matched no row, an insert with the same values
/// (Bind fills the parameters of either statement).
template <class TBind>
void UpdateOrInsert(TDB& DB, const QString& Upd, const QString& Ins, TBind&& Bind) {
  TSQLRef q = DB.PrepareWriteSQL(1, Upd);
  Bind(*q);
  q->ExecQuery();
  if (q->RowsAffected() == 0) {
    q = DB.PrepareWriteSQL(1, Ins);
    Bind(*q);
    q->ExecQuery();
  }
}
