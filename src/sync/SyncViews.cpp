// View settings of the list views, copied from the source to the target in one-way runs with
// their field, container and item ids translated.
#include "database/Data.h"
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

namespace {

/// User-defined fields have ids from here on; lower ones are built in and the same everywhere.
constexpr int64_t FirstViewUserField = 2000;

/// A sort-field list with its user-defined fields translated: "~" and the sign are kept.
QByteArray TranslateSortFields(const QByteArray& Text, const TSyncInfoList* Fields, bool Local) {
  // Each comma-separated part is rebuilt as tilde, sign, id. If user field 2005 is paired with
  // 2010, "3,~-2005" becomes "3,~-2010".
  QStringList out;
  for (const QString& part : QString::fromLatin1(Text).split(u',')) {
    // An empty part would fail the number check below, so it is passed through and the commas keep
    // their places.
    if (part.isEmpty()) {
      out << part;
      continue;
    }
    QString s = part;
    const bool tilde = s.startsWith(u'~');
    if (tilde) s.remove(0, 1);
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok);
    if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    // The sign is tested on the text too, because "-0" parses to 0 and would otherwise lose its
    // minus.
    const bool negative = v < 0 || s.startsWith(u'-');
    int64_t id = v < 0 ? -v : v;
    if (id >= FirstViewUserField) id = GetID(Fields, Local, id);
    out << (tilde ? QStringLiteral("~") : QString()) + (negative ? QStringLiteral("-") : QString()) + QString::number(id);
  }
  return out.join(u',').toLatin1();
}

// Replaces the target's rows for idView in both tables within one transaction. Local is true when
// Source is the run's first database and tells GetID which way to translate the pairs.
void CopyViewParams(TDB& Source, TDB& Target, int32_t idView, bool Local, const TSyncInfoList* Items,
                    const TSyncInfoList* Containers, const TSyncInfoList* Fields) {
  /// A non-zero container without a partner drops its row (returns false).
  auto parentOf = [&](int64_t Parent, int64_t& Out) {
    // Parent 0 stands for no container and passes, whatever the list holds.
    Out = GetID(Containers, Local, Parent);
    return Parent == 0 || Out != 0;
  };
  Target.StartTransaction(1);
  // Deleting first means a view without rows in the source ends up without rows in the target.
  Target.ExecWriteSQL(1, QStringLiteral("delete from FieldEditView where idTable=:P0"), idView, true);
  {
    TSQLRef ins = Target.PrepareWriteSQL(
        1, QStringLiteral("insert into FieldEditView (idField,idParent,Visible,Width,FieldIndex,idTable) "
                          "values(:P0,:P1,:P2,:P3,:P4,%1)")
               .arg(idView));
    TSQLRef q = Source.ExecReadSQL(
        QStringLiteral("select idField,idParent,Visible,Width,FieldIndex from FieldEditView where idTable=%1").arg(idView));
    while (!q->Eof()) {
      int64_t field = q->Field(0).AsInt64();
      // Built-in ids are kept. A user field that translates to 0 has its row skipped below, as has
      // a source row whose field is 0.
      if (field >= FirstViewUserField) field = GetID(Fields, Local, field);
      int64_t parent = 0;
      if (field != 0 && parentOf(q->Field(1).AsInt64(), parent)) {
        ins->Params(0).SetInt64(field);
        ins->Params(1).SetInt64(parent);
        // Columns 2 to 4 match parameters P2 to P4. The statement is reused for each row, so NULL
        // has to be set explicitly.
        for (int i = 2; i <= 4; ++i) {
          if (q->Field(i).IsNull())
            ins->Params(i).SetNull();
          else
            ins->Params(i).SetInt64(q->Field(i).AsInt64());
        }
        ins->ExecQuery();
      }
      q->Next();
    }
    q->Close();
  }
  Target.ExecWriteSQL(1, QStringLiteral("delete from ViewParamView where idView=:P0"), idView, true);
  {
    TSQLRef ins = Target.PrepareWriteSQL(
        1, QStringLiteral("insert into ViewParamView (idParent,SortFields,SelectedItem,idView) values(:P0,:P1,:P2,%1)")
               .arg(idView));
    TSQLRef q = Source.ExecReadSQL(
        QStringLiteral("select idParent,SortFields,SelectedItem from ViewParamView where idView=%1").arg(idView));
    while (!q->Eof()) {
      int64_t parent = 0;
      if (parentOf(q->Field(0).AsInt64(), parent)) {
        const QByteArray sort = q->Field(1).IsNull() ? QByteArray() : q->Field(1).AsByteArray();
        ins->Params(0).SetInt64(parent);
        // Both NULL and an empty sort list are stored as NULL.
        if (sort.isEmpty())
          ins->Params(1).SetNull();
        else
          ins->Params(1).SetBytes(TranslateSortFields(sort, Fields, Local));
        // Unlike the container, the translated item is not checked, so a missing partner does not
        // drop the row.
        ins->Params(2).SetInt64(GetID(Items, Local, q->Field(2).AsInt64()));
        ins->ExecQuery();
      }
      q->Next();
    }
    q->Close();
  }
  Target.CommitTransaction(1);
}

}  // namespace

// Only the two one-way directions copy; with any other direction neither database is touched.
void SyncViewParams(TSyncRun& Run, int32_t idView, TSyncInfoList* ItemPairs, TSyncInfoList* ContainerPairs,
                    TSyncInfoList* FieldPairs) {
  if (Run.Direction == sdToSecond)
    CopyViewParams(Run.DB1, Run.DB2, idView, true, ItemPairs, ContainerPairs, FieldPairs);
  else if (Run.Direction == sdToFirst)
    CopyViewParams(Run.DB2, Run.DB1, idView, false, ItemPairs, ContainerPairs, FieldPairs);
}
