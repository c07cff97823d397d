// Contacts and contact groups with their field definitions, attachments and the contact view.
#include <set>

#include "foundation/LangStr.h"
#include "model/contacts/ContactLists.h"
#include "model/tasks/Reminders.h"
#include "sync/SyncDateTasks.h"
#include "sync/SyncItems.h"

#include <utility>
#include <vector>

namespace {

/// Field ids that identify a contact: first name, last name, company, group name.
constexpr int32_t KeyFields[] = {cfFirstName, cfLastName, cfCompany, cfGroupName};

class TContactKind : public TItemKind<TContactList, TContact> {
 public:
  TContactKind(TSyncRun& Run, TContactList& L1, TContactList& L2, TSyncInfoList& Pairs, TSyncInfoList& FieldPairs,
               int Mode, TSyncInfoList* GroupPairs, TSyncInfoList* ContactPairs)
      : TItemKind(Run, L1, L2, Pairs),
        FFieldPairs(FieldPairs),
        FSettings(Run.Pairs(skThreadParams)),
        FMode(Mode),
        FGroupPairs(GroupPairs),
        FContactPairs(ContactPairs) {}

  void PrepareCopies() override {
    for (int side : {1, 2}) FReminders[side] = ReminderOwners(FRun.DB(side));
  }

  QString MatchKey(int, TRec r) const override {
    QString key;
    for (int32_t id : KeyFields) key += R(r)->GetFieldByID(id) + QChar(1);
    return key;
  }
  bool IsEqual(TRec a, TRec b) const override {
    TContact* x = R(a);
    TContact* y = R(b);
    for (int32_t id : KeyFields)
      if (x->GetFieldByID(id) != y->GetFieldByID(id)) return false;
    return (x->idAccount() == 1 && y->idAccount() == 1) || FSettings.FindIDs(x->idAccount(), y->idAccount());
  }

  void CopyItem(int S, TContact& Src, TContact& Dst) override {
    const int32_t ownAccount = Dst.idAccount();
    Dst.Assign(Src, false);
    const std::vector<std::pair<int32_t, int32_t>> dates = CopyFieldValues(Src, Dst);
    // A series of the source that a run of tasks alone copied here as a plain task becomes the
    // copy's, before the copy is stored and writes its series (SyncDateTasks.h).
    if (FMode == 0 && !FGroupPairs)
      for (const auto& [from, to] : dates)
        if (!Src.GetFieldByID(from).isEmpty()) FDates.Adopt(S, Src.idItem(), from, Dst.idItem(), to);
    // Account 1 is everybody's; another one only through its settings' pair.
    if (Src.idAccount() == 1)
      Dst.SetidAccount(1);
    else
      Dst.SetidAccount(static_cast<int32_t>(PartnerID(FSettings, Src.idAccount(), ownAccount)));
    CopyAccess(FRun, S, Src, Dst);
    Dst.SetNotesHTML(Src.NotesHTML());
    if (const int64_t parent = Src.idParent()) {
      int64_t p = FGroupPairs ? Partner(*FGroupPairs, S, parent) : 0;
      if (p == 0 && FMode == 1) p = Partner(FRun.Pairs(skMailAccounts), S, parent);
      if (p != 0) Dst.SetidParent(p);
    }
    Dst.SetStatusReadOnly(Src.StatusReadOnly());
    if (FContactPairs) CopyMembers(S, static_cast<TContactGroup&>(Src), static_cast<TContactGroup&>(Dst));
    CopyTimes(FRun, S, Src, Dst);
    if (FGroupPairs) Dst.SetIndex(Src.Index());
    // A reminder needs the contact's row: it is copied once the contacts are stored, in the
    // transaction of their pair rows (a contact stored here, before the rest, would stay
    // without its pair row when a later write failed).
    for (const auto& [from, to] : dates) FDateReminders.push_back({S, Src.idItem(), &Dst, from, to});
  }
  void AfterStores() override {
    for (const TDateReminder& r : FDateReminders) CopyDateReminder(r.Side, r.Source, *r.Target, r.From, r.To);
  }

 private:
  /// Values of fields whose definitions are paired, under the partner's id; the date fields
  /// (source id, target id), whose reminders are copied once the contact is.
  std::vector<std::pair<int32_t, int32_t>> CopyFieldValues(TContact& Src, TContact& Dst) {
    std::vector<std::pair<int32_t, int32_t>> dates;
    TContactFieldList& fields = Src.Fields();
    for (int i = 0; i < fields.EnabledCount(); ++i) {
      TContactField* f = fields[i];
      const int32_t id = f->idField();
      int64_t partner = 0;
      if (!FFieldPairs.FindID(id, partner, false)) continue;
      const auto to = static_cast<int32_t>(partner);
      const TFieldType type = f->GetFieldType();
      if (type == ftAddress && f->idParent() == id) {
        for (int32_t k = 0; k <= 4; ++k) Dst.SetFieldByID(to + k, Src.GetFieldByID(id + k));
        continue;
      }
      // The four fixed parts of an address came with it; further parts are copied on their own.
      if (type == ftAddress && id - f->idParent() >= 1 && id - f->idParent() <= 4) continue;
      if (type == ftDate) dates.emplace_back(id, to);
      Dst.SetFieldByIDHTML(to, Src.GetFieldHTML(i));
    }
    return dates;
  }

  /// The (contact, field) keys that have reminder rows in a database, read once.
  static std::set<std::pair<int64_t, int64_t>> ReminderOwners(TDB& DB) {
    std::set<std::pair<int64_t, int64_t>> keys;
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select distinct idTask,idField from ReminderEditView where idField is not null"));
    while (!q->Eof()) {
      keys.emplace(q->Field(0).AsInt64(), q->Field(1).AsInt64());
      q->Next();
    }
    q->Close();
    return keys;
  }

  /// A date reminder to copy once the contacts are stored: from the source contact's field to
  /// the target's.
  struct TDateReminder {
    int Side;
    int64_t Source;
    TContact* Target;
    int32_t From, To;
  };
  void CopyDateReminder(int S, int64_t Src, TContact& Dst, int32_t From, int32_t To) {
    // Without a reminder on either side the copy would delete nothing and insert nothing.
    if (!FReminders[S].count({Src, From}) && !FReminders[3 - S].count({Dst.idItem(), To})) return;
    const TContFieldReminder source(&FRun.DB(S), Src, From);
    TContFieldReminder target(&FRun.DB(3 - S), Dst.idItem(), To);
    target.StoreRowsOf(source, true);
  }

  void CopyMembers(int S, TContactGroup& Src, TContactGroup& Dst) {
    std::set<QString> next;
    for (const QString& id : Src.GetContacts())
      if (const int64_t p = Partner(*FContactPairs, S, id.toLongLong())) next.insert(QString::number(p));
    const std::set<QString> now = Dst.GetContacts();
    for (const QString& id : now)
      if (!next.count(id)) Dst.DeleteContact(id);
    for (const QString& id : next)
      if (!now.count(id)) Dst.AddContact(id);
  }

  TSyncInfoList& FFieldPairs;
  TSyncInfoList& FSettings;
  int FMode;
  TSyncInfoList* FGroupPairs;
  TSyncInfoList* FContactPairs;
  std::set<std::pair<int64_t, int64_t>> FReminders[3];
  std::vector<TDateReminder> FDateReminders;
  TDateTaskRule FDates{FRun};
};

/// One pass (contacts or groups): field definitions, lists, merge, stores.
void ContactPass(TSyncRun& Run, int Mode, bool Group, TSyncInfoList& Pairs, TSyncInfoList& FieldPairs,
                 TSyncInfoList* GroupPairs, TSyncInfoList* ContactPairs) {
  TContactList l1(&Run.DB1, Group, Mode == 1), l2(&Run.DB2, Group, Mode == 1);
  if (Mode == 0) AutoSyncContactField(Run, l1.Fields(), l2.Fields(), FieldPairs);
  StatusNextStep();
  // Ids and times first: when the merge has nothing to do they are all the pass reads.
  if (NothingToMerge(Pairs, l1, l2)) return;
  l1.LoadLight();
  l2.LoadLight();
  if (Group) {
    // Parents before children: a copied group finds its parent's partner.
    l1.SortByLevel(false);
    l2.SortByLevel(false);
  }
  StatusNextStep();
  TContactKind kind(Run, l1, l2, Pairs, FieldPairs, Mode, GroupPairs, ContactPairs);
  kind.Take();
  kind.UseTransactions();
  kind.ReleaseSources();
  ItemMerge(Run, kind, Pairs);
}

}  // namespace

void AutoSyncContacts(TSyncRun& Run, int Mode) {
  StatusText(GetLangStr(1030));
  StatusProgressCount(28);
  auto contactFields = GetSyncInfo(skContactFields, Run.DB1, Run.DB2, Run.SyncType);
  auto groupFields = GetSyncInfo(skGroupFields, Run.DB1, Run.DB2, Run.SyncType);
  TSyncInfoList& contacts = Run.Pairs(Mode == 0 ? skContacts : skCollectedContacts);

  ContactPass(Run, Mode, false, contacts, *contactFields, nullptr, nullptr);
  AutoSyncAttachments(Run, itContact, contacts);

  auto groups = GetSyncInfo(Mode == 0 ? skContGroups : skCollectedGroups, Run.DB1, Run.DB2, Run.SyncType);
  ContactPass(Run, Mode, true, *groups, *groupFields, groups.get(), &contacts);
  AutoSyncAttachments(Run, itContGroup, *groups);

  if (Mode == 0) SyncViewParams(Run, 1, &contacts, groups.get(), contactFields.get());
}
