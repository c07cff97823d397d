/*
 * Converts values between the item model and the database: empty values become NULL on binding,
 * tagged text becomes plain, and id lists are read from comma texts or query rows.
 */
#include "model/core/ModelHelpers.h"

#include <QStringList>

#include "foundation/TextTags.h"
#include "platform/Errors.h"
#include "platform/firebird/FbSQL.h"

void BindText(TFbParam& P, const QString& S) {
  if (S.isEmpty())
    P.SetNull();
  else
    P.SetString(S);
}

void BindBytes(TFbParam& P, const QByteArray& B) {
  if (B.isEmpty())
    P.SetNull();
  else
    P.SetBytes(B);
}

QString PlainOf(const QString& Tagged) {
  if (!Tagged.contains(u'<') && !Tagged.contains(u'&')) return Tagged;
  return TagTextToText(Tagged);
}

std::vector<int64_t> ParseIDs(const QString& IDs) {
  std::vector<int64_t> ids;
  // Empty parts are skipped, so "1,,2" gives 1 and 2, but a part of only spaces trims to nothing
  // and raises the error.
  for (const QString& s : IDs.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const qlonglong v = s.trimmed().toLongLong(&ok);
    if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    ids.push_back(v);
  }
  return ids;
}

std::unordered_set<int64_t> ReadIDSet(TDB& DB, const QString& SQL) {
  std::unordered_set<int64_t> ids;
  TSQLRef q = DB.ExecReadSQL(SQL);
  while (!q->Eof()) {
    ids.insert(q->Field(0).AsInt64());
    q->Next();
  }
  q->Close();
  return ids;
}
