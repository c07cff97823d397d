// Password entries and password groups, with their field definitions, attachments and views.
#include "foundation/LangStr.h"
#include "model/passwords/PassEntries.h"
#include "model/passwords/PassGroups.h"
#include "sync/SyncItems.h"

namespace {

/// An icon index of the other database: -1 (none) stays, another one takes its partner or 0.
int32_t IconPartner(TSyncRun& Run, int S, int32_t Icon, bool KeepNone) {
  // Entries pass KeepNone as true and groups as false: with false, -1 is looked up like an id, so
  // the icon pairs must be filled before either merge.
  if (KeepNone && Icon == -1) return -1;
  return static_cast<int32_t>(Partner(Run.Pairs(skNoteIcons), S, Icon));
}

class TPassEntryKind : public TItemKind<TPassEntryList, TPassEntry> {
 public:
  TPassEntryKind(TSyncRun& Run, TPassEntryList& L1, TPassEntryList& L2, TSyncInfoList& Pairs,
                 TSyncInfoList& FieldPairs)
      : TItemKind(Run, L1, L2, Pairs), FFieldPairs(FieldPairs) {}

  /// Title and user name identify an entry.
  QString MatchKey(int, TRec r) const override { return R(r)->GetFieldByID(801) + QChar(1) + R(r)->GetFieldByID(802); }
  bool IsEqual(TRec a, TRec b) const override {
    return R(a)->GetFieldByID(801) == R(b)->GetFieldByID(801) && R(a)->GetFieldByID(802) == R(b)->GetFieldByID(802);
  }
  // Assign comes first; values tied to one database, such as field and icon ids, are then written
  // in the target's terms. The times come last, so no other setter here runs after them.
  void CopyItem(int S, TPassEntry& Src, TPassEntry& Dst) override {
    Dst.Assign(Src, false);
    TPassEntryFieldList& fields = Src.Fields();
    for (int i = 0; i < fields.EnabledCount(); ++i) {
      // Field ids differ between the databases: with a pair of 12 and 15, the text of field 12 is
      // written to field 15. A field without a partner is skipped.
      int64_t partner = 0;
      if (FFieldPairs.FindID(fields[i]->idField(), partner, false))
        Dst.SetFieldByIDHTML(static_cast<int32_t>(partner), Src.GetFieldHTML(i));
    }
    CopyAccess(FRun, S, Src, Dst);
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    Dst.SetNotesHTML(Src.NotesHTML());
    Dst.SetIconIndex(IconPartner(FRun, S, Src.IconIndex(), true));
    CopyTimes(FRun, S, Src, Dst);
  }

 private:
  TSyncInfoList& FFieldPairs;
};

class TPassGroupKind : public TItemKind<TPassGroupList, TPassGroup> {
 public:
  TPassGroupKind(TSyncRun& Run, TPassGroupList& L1, TPassGroupList& L2, TSyncInfoList& Pairs)
      : TItemKind(Run, L1, L2, Pairs) {}

  QString MatchKey(int, TRec r) const override { return R(r)->Subject(); }
  bool IsEqual(TRec a, TRec b) const override { return R(a)->Subject() == R(b)->Subject(); }
  void CopyItem(int S, TPassGroup& Src, TPassGroup& Dst) override {
    Dst.SetTitle(Src.Subject());
    Dst.SetIconIndex(IconPartner(FRun, S, Src.IconIndex(), false));
    Dst.SetExpanded(Src.Expanded());
    CopyAccess(FRun, S, Src, Dst);
    // The parent is looked up in the pairs that this same merge fills, so it must be paired before
    // its children are copied.
    Dst.SetidParent(Partner(FPairs, S, Src.idParent()));
    // Members whose entries have no partner (private ones, say) are left out.
    TSyncInfoList& entries = FRun.Pairs(skPassEntries);
    // Members 4, 7 and 9, where only 4 and 9 have partners 14 and 19, give the set of 14 and 19.
    std::set<QString> next;
    for (const QString& id : Src.PassEntries())
      if (const int64_t p = Partner(entries, S, id.toLongLong())) next.insert(QString::number(p));
    // The members are replaced as a whole, so an entry found only in the target's group drops out;
    // an equal set is left untouched.
    if (next != Dst.PassEntries()) {
      Dst.ClearPassEntries();
      for (const QString& id : next) Dst.AddPassEntry(id);
    }
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    CopyTimes(FRun, S, Src, Dst);
  }
};

}  // namespace

// Entries merge before groups, because group members are translated through the entry pairs.
void AutoSyncPassEntries(TSyncRun& Run) {
  StatusText(GetLangStr(1036));
  StatusProgressCount(28);
  // Kept until the end of the function: the entry kind refers to these pairs and the view
  // parameters use them last.
  auto fieldPairs = GetSyncInfo(skPassFields, Run.DB1, Run.DB2, Run.SyncType);
  TSyncInfoList& entryPairs = Run.Pairs(skPassEntries);
  TSyncInfoList& groupPairs = Run.Pairs(skPassGroups);
  {
    TPassEntryList l1(&Run.DB1), l2(&Run.DB2);
    // Field definitions merge first, since copying an entry looks up the partner of each field.
    AutoSyncField(Run, l1.Fields(), l2.Fields(), *fieldPairs);
    StatusNextStep();
    l1.LoadLight();
    l2.LoadLight();
    StatusNextStep();
    TPassEntryKind kind(Run, l1, l2, entryPairs, *fieldPairs);
    kind.Take();
    ItemMerge(Run, kind, entryPairs);
  }
  AutoSyncAttachments(Run, itPassEntry, entryPairs);
  {
    TPassGroupList l1(&Run.DB1), l2(&Run.DB2);
    l1.LoadAll();
    l1.SortByLevel(false);
    l2.LoadAll();
    l2.SortByLevel(false);
    StatusNextStep();
    TPassGroupKind kind(Run, l1, l2, groupPairs);
    kind.Take();
    ItemMerge(Run, kind, groupPairs);
  }
  AutoSyncAttachments(Run, itPassGroup, groupPairs);
  SyncViewParams(Run, 8, &entryPairs, &groupPairs, fieldPairs.get());
  SyncViewParams(Run, 9, &groupPairs, nullptr, nullptr);
}
