// User-defined field definitions: the plain ones of to-dos and password entries, and those of
// contacts and groups with their addresses (a head field and its parts).
#include <set>

#include "foundation/Random.h"
#include "model/core/SyncInfo.h"
#include "model/fields/ContactFields.h"
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

namespace {

/// Ids below this are the same field in every database.
constexpr int32_t SharedFieldIDs = 1000;

// FRecs points at the lists' own fields, so a copy changes the lists, which Finish then stores.
// The constructor takes no records, which lets a derived kind rearrange the lists before it calls
// TakeEnabled.
class TFieldKind : public TRecordKind<TBaseField> {
 public:
  TFieldKind(TBaseFieldList& L1, TBaseFieldList& L2, TSyncInfoList& Pairs) : FPairs(Pairs) {
    FList[1] = &L1;
    FList[2] = &L2;
  }
  /// Only the enabled definitions take part.
  void TakeEnabled() {
    for (int side : {1, 2})
      for (int i = 0; i < FList[side]->EnabledCount(); ++i) FRecs[side].push_back(FList[side]->Items(i));
  }

  int64_t RecordID(int, TRec r) const override { return R(r)->idField(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override {
    const TBaseField* f = R(r);
    // Field 7 gives "#7" and a field of a higher id named Hobby gives "NHobby", so even a field
    // named "#7" cannot meet a shared id.
    return f->idField() < SharedFieldIDs ? QStringLiteral("#%1").arg(f->idField()) : u'N' + f->GetName();
  }
  bool IsEqual(TRec a, TRec b) const override {
    const TBaseField* x = R(a);
    const TBaseField* y = R(b);
    if (x->idField() < SharedFieldIDs && y->idField() < SharedFieldIDs) return x->idField() == y->idField();
    return x->idField() >= SharedFieldIDs && y->idField() >= SharedFieldIDs && x->GetName() == y->GetName();
  }
  void Copy(int, TRec s, TRec t) override {
    R(t)->Assign(*R(s));
    R(t)->SetLastChanged(R(s)->LastChanged());
  }
  TRec AddNew(int Side, TRec Source) override {
    TBaseFieldList& l = *FList[Side];
    if (l.NoEditField()) return nullptr;
    const TBaseField* src = R(Source);
    const int32_t id = src->idField();
    // A shared field keeps its id. Any other id counts only in its own database, so the new field
    // gets one of its own and the pair list joins the two.
    const int p = id >= 1 && id < SharedFieldIDs ? l.AddField(src->GetName(), id)
                                                 : l.AddField(QString(), CreateID(SharedFieldIDs));
    return p < 0 ? nullptr : l.Items(p);
  }
  bool MayDelete(int Side) const override { return !FList[Side]->NoEditField(); }
  void DeleteRecord(int Side, TRec r) override { FList[Side]->DeleteField(R(r)->idField(), true, false); }
  // The pair rows are stored last, after both lists they refer to. The id strings go unused, as
  // this kind deletes through DeleteRecord.
  void Finish(const QString&, const QString&) override {
    FList[1]->Store(false);
    FList[2]->Store(false);
    FPairs.Store(true, false);
  }

 protected:
  TBaseFieldList* FList[3] = {};
  TSyncInfoList& FPairs;
};

// Adds addresses to the field merge. A new part is placed through the pair of its head, and parts
// with ids of their own are also matched through it, so FPairs must hold the heads' pairs by the
// time the parts are handled.
class TContactFieldKind : public TFieldKind {
 public:
  TContactFieldKind(TContactFieldList& L1, TContactFieldList& L2, TSyncInfoList& Pairs)
      : TFieldKind(L1, L2, Pairs), FC{nullptr, &L1, &L2} {
    // Address heads first, so that an address exists before its parts are looked at.
    for (int side : {1, 2}) {
      TContactFieldList& l = *FC[side];
      // Moving a head from i to 0 shifts only the fields before it, so the loop skips none. A, H1,
      // B, H2 becomes H1, A, B, H2 and then H2, H1, A, B.
      for (int i = 1; i < l.EnabledCount(); ++i)
        if (IsHead(l[i])) l.Move(i, 0);
    }
    TakeEnabled();
    // The id is kept beside the pointer because a deletion may free the field, after which it can
    // no longer be asked for its id.
    for (int side : {1, 2})
      for (TBaseField* f : FRecs[side]) FIDs[side].emplace_back(f, f->idField());
  }

  static TContactField* C(TRec r) { return static_cast<TContactField*>(r); }
  static bool IsHead(const TContactField* f) {
    // A head is its own parent: 1200 under 1200 is a head, 1201 under 1200 a part.
    return f->GetFieldType() == ftAddress && f->idParent() == f->idField();
  }
  static bool IsPart(const TContactField* f) { return f->GetFieldType() == ftAddress && !IsHead(f); }

  QString MatchKey(int, TRec r) const override {
    const TContactField* f = C(r);
    if (f->idField() < SharedFieldIDs) return QStringLiteral("#%1").arg(f->idField());
    // Parts of the same name in different addresses share a key; IsEqual tells them apart by their
    // parents.
    return QString::number(f->GetFieldType()) + (IsHead(f) ? u'H' + f->AddressName() : u'N' + f->GetName());
  }
  bool IsEqual(TRec a, TRec b) const override {
    const TContactField* x = C(a);
    const TContactField* y = C(b);
    if (x->idField() < SharedFieldIDs && y->idField() < SharedFieldIDs) return x->idField() == y->idField();
    if (x->idField() < SharedFieldIDs || y->idField() < SharedFieldIDs) return false;
    if (x->GetFieldType() != y->GetFieldType()) return false;
    if (IsHead(x) != IsHead(y)) return false;
    if (IsHead(x)) return x->AddressName() == y->AddressName();
    if (x->GetName() != y->GetName()) return false;
    return !IsPart(x) || FPairs.FindIDs(x->idParent(), y->idParent());
  }
  TRec AddNew(int Side, TRec Source) override {
    TContactFieldList& l = *FC[Side];
    if (l.NoEditField()) return nullptr;
    const TContactField* src = C(Source);
    const int32_t id = src->idField();
    int p;
    if (IsHead(src)) {
      p = l.AddAddress(src->AddressName(), id < SharedFieldIDs ? id : 0);
    } else if (IsPart(src)) {
      // A part goes under its address's partner; without one it has nowhere to go.
      const int32_t parent = static_cast<int32_t>(GetID(&FPairs, Side == 2, src->idParent()));
      if (parent == 0) return nullptr;
      const int32_t distance = id - src->idParent();
      // The four fixed parts keep their distance from the head: with head 1200 paired to 1500,
      // part 1203 becomes 1503, while 1207 gets a new id. CopyFieldValues relies on this when it
      // copies an address as id + k to the partner + k.
      p = distance >= 1 && distance <= 4 ? l.AddAddressField(src->GetName(), parent, parent + distance)
                                          : l.AddAddressField(src->GetName(), parent, CreateID(SharedFieldIDs));
    } else {
      p = id < SharedFieldIDs ? l.AddField(src->GetName(), id) : l.AddField(QString(), CreateID(SharedFieldIDs));
    }
    return p < 0 ? nullptr : l.Items(p);
  }
  void DeleteRecord(int Side, TRec r) override {
    TFieldKind::DeleteRecord(Side, r);
    // Deleting an address frees its parts too.
    for (auto& [f, id] : FIDs[Side])
      if (FC[Side]->FindField(id) != f) FGone[Side].insert(f);
  }
  bool Gone(int Side, TRec r) const override { return FGone[Side].count(r) > 0; }

 private:
  TContactFieldList* FC[3];
  std::vector<std::pair<TRec, int32_t>> FIDs[3];
  std::set<TRec> FGone[3];
};

}  // namespace

void AutoSyncField(TSyncRun& Run, TBaseFieldList& Fields1, TBaseFieldList& Fields2, TSyncInfoList& Pairs) {
  TFieldKind kind(Fields1, Fields2, Pairs);
  kind.TakeEnabled();
  MergeKind(kind, Pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, false, false});
}

void AutoSyncContactField(TSyncRun& Run, TContactFieldList& Fields1, TContactFieldList& Fields2,
                          TSyncInfoList& Pairs) {
  TContactFieldKind kind(Fields1, Fields2, Pairs);
  // The first flag has the second list walked first to last too, which keeps the heads moved to
  // its front ahead of their parts.
  MergeKind(kind, Pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, true, false});
}
