#pragma once
// The floor a synchronization run is measured against: the same end state of both databases
// written with the least database work. The run's own result tells what that end state is: every
// table of both databases is read before and after the run, and the rows that differ are
// written into copies of the databases as they were before the run, with one prepared statement
// per table and kind of change, one execution per row and one transaction per side. Triggers
// stay active, so the floor pays for them as the run does; tables that only triggers and the
// connection bookkeeping write (the histories, the connections) are left to them and not
// compared. The floor's end state is then compared with the run's, table by table, or its time
// would mean nothing.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "database/Data.h"

namespace SyncFloor {

/// One column value as stored: its kind and its bytes (numbers in their text form, blobs and
/// text as they are).
struct TValue {
  enum Kind : char { Null = 'N', Int = 'I', Dbl = 'D', Ts = 'T', Bytes = 'C', Blob = 'B' } K = Null;
  int64_t I = 0;
  double D = 0;
  QByteArray B;
  bool operator==(const TValue& o) const { return K == o.K && I == o.I && D == o.D && B == o.B; }
};
using TRow = std::vector<TValue>;

struct TTable {
  QStringList Cols;
  std::vector<int> Key;  // the primary key's columns; empty: the row is its own key
  QHash<QByteArray, TRow> Rows;
  QHash<QByteArray, int> Dups;  // keyless tables: how many times each row occurs
};
using TSnapshot = std::map<QString, TTable>;

inline bool Skipped(const QString& Table) {
  return Table.startsWith(QLatin1String("HIST")) || Table == QLatin1String("CONNECTIONS");
}

inline QByteArray KeyOf(const TTable& T, const TRow& R) {
  QByteArray k;
  const auto add = [&k](const TValue& v) {
    k += char(v.K);
    k += QByteArray::number(v.I) + '|' + QByteArray::number(v.D, 'g', 17) + '|';
    k += QByteArray::number(v.B.size()) + ':' + v.B;
  };
  if (T.Key.empty())
    for (const TValue& v : R) add(v);
  else
    for (int c : T.Key) add(R[static_cast<size_t>(c)]);
  return k;
}

inline TValue Read(TFbField& F) {
  TValue v;
  if (F.IsNull()) return v;
  switch (F.SQLType()) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      if (F.SQLScale() == 0) {
        v.K = TValue::Int;
        v.I = F.AsInt64();
        break;
      }
      [[fallthrough]];
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      v.K = TValue::Dbl;
      v.D = F.AsDouble();
      break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      v.K = TValue::Ts;
      v.D = F.AsDateTime().Value;
      break;
    case SQL_BLOB:
      v.K = TValue::Blob;
      v.B = F.AsBlob();
      if (v.B.isEmpty()) v.K = TValue::Null;  // an empty blob is written back as NULL
      break;
    default:
      v.K = TValue::Bytes;
      v.B = F.AsByteArray();
  }
  return v;
}

inline void Bind(TFbParam& P, const TValue& v) {
  switch (v.K) {
    case TValue::Null: P.SetNull(); break;
    case TValue::Int: P.SetInt64(v.I); break;
    case TValue::Dbl: P.SetDouble(v.D); break;
    case TValue::Ts: P.SetDateTime(TDateTime(v.D)); break;
    case TValue::Bytes: P.SetBytes(v.B); break;
    case TValue::Blob: P.SetBlob(v.B); break;
  }
}

/// Every user table of DB with all its rows.
inline TSnapshot Snap(TDB& DB) {
  TSnapshot s;
  QStringList tables;
  for (TSQLRef q = DB.ExecReadSQL(QStringLiteral(
           "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag,0)=0 "
           "and rdb$view_blr is null order by 1"));
       !q->Eof(); q->Next())
    tables << q->Field(0).AsString();
  for (const QString& t : tables) {
    if (Skipped(t)) continue;
    TTable& tab = s[t];
    QStringList key;
    for (TSQLRef q = DB.ExecReadSQL(QStringLiteral(
             "select trim(s.rdb$field_name) from rdb$relation_constraints c join rdb$index_segments s "
             "on s.rdb$index_name=c.rdb$index_name where c.rdb$relation_name='%1' and "
             "c.rdb$constraint_type='PRIMARY KEY' order by s.rdb$field_position")
                                            .arg(t));
         !q->Eof(); q->Next())
      key << q->Field(0).AsString();
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select * from %1").arg(t));
    for (int c = 0; c < q->FieldCount(); ++c) {
      tab.Cols << q->Field(c).Name().trimmed();
      if (key.contains(tab.Cols.last())) tab.Key.push_back(c);
    }
    for (; !q->Eof(); q->Next()) {
      TRow r;
      r.reserve(static_cast<size_t>(q->FieldCount()));
      for (int c = 0; c < q->FieldCount(); ++c) r.push_back(Read(q->Field(c)));
      const QByteArray k = KeyOf(tab, r);
      if (tab.Key.empty()) ++tab.Dups[k];
      tab.Rows.insert(k, std::move(r));
    }
  }
  return s;
}

/// The rows to write into a database in state Before to bring it to state After.
struct TChanges {
  std::vector<TRow> Inserts, Updates, Deletes;
};
using TPlan = std::map<QString, TChanges>;

inline TPlan Diff(const TSnapshot& Before, const TSnapshot& After) {
  TPlan p;
  for (const auto& [name, a] : After) {
    const TTable& b = Before.at(name);
    TChanges c;
    for (auto it = a.Rows.cbegin(); it != a.Rows.cend(); ++it) {
      const auto old = b.Rows.constFind(it.key());
      const int times = a.Key.empty() ? a.Dups.value(it.key()) - b.Dups.value(it.key()) : 0;
      if (old == b.Rows.cend())
        for (int n = 0; n < std::max(1, times); ++n) c.Inserts.push_back(it.value());
      else if (a.Key.empty())
        for (int n = 0; n < times; ++n) c.Inserts.push_back(it.value());
      else if (!(old.value() == it.value()))
        c.Updates.push_back(it.value());
    }
    for (auto it = b.Rows.cbegin(); it != b.Rows.cend(); ++it) {
      const int times = b.Key.empty() ? b.Dups.value(it.key()) - a.Dups.value(it.key()) : 1;
      if (!a.Rows.contains(it.key()) || b.Key.empty())
        for (int n = 0; n < times; ++n) c.Deletes.push_back(it.value());
    }
    if (!c.Inserts.empty() || !c.Updates.empty() || !c.Deletes.empty()) p[name] = std::move(c);
  }
  return p;
}

/// Rows written by the plan.
inline size_t Rows(const TPlan& P) {
  size_t n = 0;
  for (const auto& [name, c] : P) n += c.Inserts.size() + c.Updates.size() + c.Deletes.size();
  return n;
}

/// Writes the plan into DB in one transaction: deletions first, then updates, then insertions,
/// each table with one prepared statement per kind of change.
inline void Apply(TDB& DB, const TSnapshot& Shape, const TPlan& P) {
  DB.StartTransaction(1);
  const auto where = [](const TTable& t, int first, QString& sql) {
    const std::vector<int> cols = t.Key.empty() ? [&] {
      std::vector<int> all;
      for (int c = 0; c < t.Cols.size(); ++c) all.push_back(c);
      return all;
    }()
                                                 : t.Key;
    QStringList conds;
    for (int c : cols) conds << QStringLiteral("%1 is not distinct from :P%2").arg(t.Cols[c]).arg(first++);
    sql += QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
    if (t.Key.empty()) sql += QStringLiteral(" rows 1");
    return cols;
  };
  for (const auto& [name, c] : P) {
    const TTable& t = Shape.at(name);
    if (!c.Deletes.empty()) {
      QString sql = QStringLiteral("delete from %1").arg(name);
      const std::vector<int> cols = where(t, 0, sql);
      TSQLRef q = DB.PrepareWriteSQL(1, sql);
      for (const TRow& r : c.Deletes) {
        for (size_t i = 0; i < cols.size(); ++i) Bind(q->Params(static_cast<int>(i)), r[static_cast<size_t>(cols[i])]);
        q->ExecQuery();
      }
    }
  }
  for (const auto& [name, c] : P) {
    const TTable& t = Shape.at(name);
    if (c.Updates.empty()) continue;
    QStringList sets;
    for (int i = 0; i < t.Cols.size(); ++i) sets << QStringLiteral("%1=:P%2").arg(t.Cols[i]).arg(i);
    QString sql = QStringLiteral("update %1 set %2").arg(name, sets.join(QLatin1Char(',')));
    const std::vector<int> cols = where(t, static_cast<int>(t.Cols.size()), sql);
    TSQLRef q = DB.PrepareWriteSQL(1, sql);
    for (const TRow& r : c.Updates) {
      for (size_t i = 0; i < r.size(); ++i) Bind(q->Params(static_cast<int>(i)), r[i]);
      for (size_t i = 0; i < cols.size(); ++i)
        Bind(q->Params(static_cast<int>(r.size() + i)), r[static_cast<size_t>(cols[i])]);
      q->ExecQuery();
    }
  }
  for (const auto& [name, c] : P) {
    const TTable& t = Shape.at(name);
    if (c.Inserts.empty()) continue;
    QStringList marks;
    for (int i = 0; i < t.Cols.size(); ++i) marks << QStringLiteral(":P%1").arg(i);
    TSQLRef q = DB.PrepareWriteSQL(
        1, QStringLiteral("insert into %1 (%2) values (%3)").arg(name, t.Cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (const TRow& r : c.Inserts) {
      for (size_t i = 0; i < r.size(); ++i) Bind(q->Params(static_cast<int>(i)), r[i]);
      q->ExecQuery();
    }
  }
  DB.CommitTransaction(1);
}

/// Reads, with one statement per table, every column of the tables in which a copy wrote rows
/// on the other side (Other: that side's plan), as a run must read what it copies; the pair
/// table lies on one side only and is left out.
inline void ReadSources(TDB& DB, const TPlan& Other) {
  for (const auto& [name, c] : Other) {
    if (name == QLatin1String("SYNCINFO") || (c.Inserts.empty() && c.Updates.empty())) continue;
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select * from %1").arg(name));
    for (; !q->Eof(); q->Next())
      for (int i = 0; i < q->FieldCount(); ++i) Read(q->Field(i));
    q->Close();
  }
}

/// The first table whose rows differ between A and B, or an empty text.
inline QString FirstDifference(const TSnapshot& A, const TSnapshot& B) {
  for (const auto& [name, a] : A) {
    const TTable& b = B.at(name);
    if (a.Rows.size() != b.Rows.size() || a.Dups != b.Dups)
      return QStringLiteral("%1: %2 rows against %3").arg(name).arg(a.Rows.size()).arg(b.Rows.size());
    for (auto it = a.Rows.cbegin(); it != a.Rows.cend(); ++it) {
      const auto o = b.Rows.constFind(it.key());
      if (o == b.Rows.cend()) return QStringLiteral("%1: a row missing").arg(name);
      for (size_t c = 0; c < it.value().size(); ++c)
        if (!(it.value()[c] == o.value()[c])) return QStringLiteral("%1: column %2 differs").arg(name, a.Cols[static_cast<int>(c)]);
    }
  }
  return {};
}

/// The peak resident memory since the last ResetPeak, in bytes.
inline void ResetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}
inline double PeakBytes() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
  return 0;
}

}  // namespace SyncFloor
