/*
 * Loads tag colours from the database into the TagsColors list, answers lookups from that list and
 * writes it back as a whole. Loading clears the changed flag, and storing does nothing unless the
 * flag is set. A store keeps only colours whose tag is found in TagsList, so that list has to be
 * filled beforehand.
 */
#include "model/core/TagColors.h"

#include "database/Data.h"
#include "foundation/Params.h"

bool& TagsColorsChanged() {
  static bool changed = false;
  return changed;
}

void AddTagInUse(const QString& Tag) { TagsList.Add(Tag); }

int32_t GetTagColor(const QString& Name) {
  const int i = TagsColors.IndexOfName(Name);
  if (i < 0) return clNone;
  bool ok = false;
  const int v = TagsColors.ValueFromIndex(i).toInt(&ok);
  return ok ? v : clNone;
}

void LoadTagsColors(TDB& DB) {
  TagsColors.Clear();
  auto q = DB.ExecReadSQL(QStringLiteral("select Tag,Color from TagColors"));
  while (!q->Eof()) {
    TagsColors.Lines() << q->Field(0).AsString() + TagsColors.NameValueSeparator() +
                              QString::number(q->Field(1).AsInteger());
    q->Next();
  }
  q->Close();
  TagsColorsChanged() = false;
}

void StoreTagsColors(TDB& DB) {
  if (!TagsColorsChanged()) return;
  DB.StartTransaction(1);
  // The table is emptied even when the list is, so a colour removed from the list also disappears
  // from the table.
  DB.ExecWriteSQL(1, QStringLiteral("delete from TagColors"), true);
  if (TagsColors.Count() > 0) {
    auto q = DB.PrepareWriteSQL(1, QStringLiteral("insert into TagColors (Tag,Color) values(:P0,:P1)"));
    for (int i = 0; i < TagsColors.Count(); ++i) {
      const QString tag = TagsColors.Name(i);
      if (TagsList.IndexOf(tag) < 0) continue;  // colours of tags no longer in use are dropped
      q->Params(0).SetString(tag);
      q->Params(1).SetInteger(TagsColors.ValueFromIndex(i).toInt());
      q->ExecQuery();
    }
  }
  DB.CommitTransaction(1);
}
