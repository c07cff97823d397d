// Internal links inside the items copied in this run, and the tag colours.
#include <unordered_set>

#include "database/Data.h"
#include "foundation/Params.h"
#include "model/core/LinkLists.h"
#include "model/core/ModelHelpers.h"
#include "model/core/Links.h"
#include "model/core/TagColors.h"
#include "model/passwords/PassEntries.h"
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

namespace {

/// The pair list that translates ids of an item kind, nullptr for kinds without one.
const TSyncInfoList* PairsOfKind(TSyncRun& Run, int Kind) {
  switch (Kind) {
    case itContact:
    case itContGroup: return Run.LoadedPairs(skContacts);
    case itNote: return Run.LoadedPairs(skNotes);
    case itTask: return Run.LoadedPairs(skTasks);
    case itToDo: return Run.LoadedPairs(skToDos);
    case itNoteTab: return Run.LoadedPairs(skNoteTabs);
    case itMessage: return Run.LoadedPairs(skMessages);
    case itPassEntry: return Run.LoadedPairs(skPassEntries);
    case itPassGroup: return Run.LoadedPairs(skPassGroups);
    default: return nullptr;
  }
}

/// Rewrites the links of a copied item that point into the source database so that they point
/// at the partners in the target; links into other databases stay as they are.
void SyncItemLinks(TSyncRun& Run, TDB& Source, bool Local, TLinkList& Links) {
  for (int i = 0; i < Links.Count(); ++i) {
    TLink* link = Links[i];
    QString s = link->Link();
    if (s.isEmpty()) continue;
    if (!s.startsWith(u'/')) {
      if (!IsURLInDB(s, Source.DatabaseName())) continue;
    } else {
      s = QStringLiteral("qiro://.qiro") + s;
    }
    const int kind = URLExtactItemType(s);
    const TSyncInfoList* pairs = kind == itNoteTab ? nullptr : PairsOfKind(Run, kind);
    const int64_t partner = pairs ? GetID(pairs, Local, URLExtactItemID(s)) : 0;
    if (partner != 0) {
      QString to = u'/' + QLatin1String(ItemLinkTypes[kind]) + u'/' + QString::number(partner);
      if (kind == itNote) {
        const int64_t tab = URLExtactParams(s).toLongLong();
        const int64_t tabPartner = tab ? GetID(Run.LoadedPairs(skNoteTabs), Local, tab) : 0;
        if (tab != 0 && tabPartner != 0 && Run.LoadedPairs(skNoteTabs)) {
          to += u'/' + QString::number(tabPartner);
          const int64_t anchor = URLExtactParams2(s).toLongLong();
          const int64_t anchorPartner = anchor ? GetID(Run.LoadedPairs(skAnchors), Local, anchor) : 0;
          if (anchor != 0 && anchorPartner != 0 && Run.LoadedPairs(skAnchors)) to += u'/' + QString::number(anchorPartner);
        }
      }
      s = to;
    }
    link->SetLink(s);
  }
}

/// The items of a database that own links of one sort (text or not), read in one pass.
std::unordered_set<int64_t> LinkOwners(TDB& DB, bool NonText) {
  return ReadIDSet(DB, QStringLiteral("select distinct idItem from Links where NonText=%1").arg(NonText ? 1 : 0));
}

void SincLinks1(TSyncRun& Run, TDB& Source, TDB& Target, const std::vector<int64_t>& IDs, bool Local) {
  if (IDs.empty() || Target.ReadFieldAsInt64(QStringLiteral("select first 1 idItem from Links")) == 0) return;
  // A copy whose partner has no text links and whose source has no other links has nothing to
  // rewrite: its two reads are spared.
  const std::unordered_set<int64_t> targetText = LinkOwners(Target, false);
  const std::unordered_set<int64_t> sourceOther = LinkOwners(Source, true);
  // Scratch items that only hold an id and its links.
  TPassEntryList sourceList(&Source), targetList(&Target);
  TPassEntry* from = sourceList.AddNew();
  TPassEntry* to = targetList.AddNew();
  for (const int64_t id : IDs) {
    const TSyncInfoList* pairs = PairsOfKind(Run, GetItemType(id));
    const int64_t partner = pairs ? GetID(pairs, Local, id) : 0;
    if (partner == 0) continue;
    if (!targetText.count(partner) && !sourceOther.count(id)) continue;
    to->SetidItem(partner);
    to->Links().Load();
    from->SetidItem(id);
    from->NonTextLinks().Load();
    to->NonTextLinks().Assign(from->NonTextLinks(), false);
    SyncItemLinks(Run, Source, Local, to->Links());
    SyncItemLinks(Run, Source, Local, to->NonTextLinks());
    if (to->Links().Count() == 0 && to->NonTextLinks().Count() == 0) continue;
    if (!Target.InTransaction(1)) Target.StartTransaction(1);
    to->Links().SetModified();
    to->NonTextLinks().SetModified();
    to->Links().Store(false);
    to->NonTextLinks().Store(false);
  }
  if (Target.InTransaction(1)) Target.CommitTransaction(1);
}

}  // namespace

void SyncLinks(TSyncRun& Run) {
  for (int32_t k : {skContacts, skNotes, skTasks, skToDos, skMessages, skPassEntries, skPassGroups}) Run.Pairs(k);
  if (Run.Direction & sdToSecond) SincLinks1(Run, Run.DB1, Run.DB2, Run.CopiedTo2, true);
  if (Run.Direction & sdToFirst) SincLinks1(Run, Run.DB2, Run.DB1, Run.CopiedTo1, false);
}

// --- tag colours -----------------------------------------------------------------------------

namespace {

/// Adds to A every tag of B that A has no colour for, with B's colour.
void CopyTagsColors(TNameValueList& A, const TNameValueList& B) {
  for (int i = 0; i < B.Count(); ++i)
    if (A.Value(B.Name(i)).isEmpty()) A.SetValue(B.Name(i), B.ValueFromIndex(i));
}

TNameValueList LoadColors(TDB& DB) {
  LoadTagsColors(DB);
  return TagsColors;
}

/// Stores a list as the database's colours. Every tag of the list counts as in use: this
/// program loads no items that would tell which tags are, and the store drops colours of
/// tags not in use.
void StoreColors(TDB& DB, const TNameValueList& Colors) {
  // The colours the database has already are not written again.
  const TNameValueList stored = LoadColors(DB);
  bool same = stored.Count() == Colors.Count();
  for (int i = 0; same && i < Colors.Count(); ++i)
    same = stored.Name(i) == Colors.Name(i) && stored.ValueFromIndex(i) == Colors.ValueFromIndex(i);
  if (same) return;
  TagsColors = Colors;
  for (int i = 0; i < Colors.Count(); ++i) AddTagInUse(Colors.Name(i));
  TagsColorsChanged() = true;
  StoreTagsColors(DB);
}

}  // namespace

void SyncTagColors(TSyncRun& Run) {
  // The process-wide lists are borrowed for the store and given back as they were.
  const TNameValueList savedColors = TagsColors;
  const TSortedStringList savedTags = TagsList;
  const bool savedChanged = TagsColorsChanged();
  try {
    if (Run.Direction == sdToSecond) {
      StoreColors(Run.DB2, LoadColors(Run.DB1));
    } else if (Run.Direction == sdToFirst) {
      StoreColors(Run.DB1, LoadColors(Run.DB2));
    } else {
      TNameValueList a = LoadColors(Run.DB1);
      TNameValueList b = LoadColors(Run.DB2);
      CopyTagsColors(a, b);
      CopyTagsColors(b, a);
      StoreColors(Run.DB1, a);
      StoreColors(Run.DB2, b);
    }
  } catch (...) {
    TagsColors = savedColors;
    TagsList = savedTags;
    TagsColorsChanged() = savedChanged;
    throw;
  }
  TagsColors = savedColors;
  TagsList = savedTags;
  TagsColorsChanged() = savedChanged;
}
