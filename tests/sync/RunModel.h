#pragma once
// What two databases should hold after a sequence of edits and synchronization runs, worked out
// without a database: each item (an entity that an edit made on one side, or on both alike) has
// at most one live copy a side, the copies that went to the trash, and the pair that joins its
// two copies. A run applies the merge's rules item by item:
//
// - dead pairs: a copy whose partner is gone is deleted (to the trash) when the run may change
//   its side and deletions are allowed, left where it is and out of the run when the run may
//   change its side but not delete (the pair stays, so later runs decide the same way), and
//   copied across anew when the run may not change its side; a private copy that the run does
//   not export keeps its pair and stays as it is;
// - a pair whose copies changed since the pair's time: one changed, it goes across; both, the
//   later change wins in a two-way run (the second database on a tie); a one-way run copies the
//   source over the target;
// - unpaired copies: equal ones pair (and the later one wins, or the source in a one-way run);
//   a copy without a partner goes across, or in a one-way run with deletions is deleted on the
//   target;
// - private copies take part in no copy and no deletion when private items are not included.
//
// Categories follow the configuration records' rules: no private ones, a deletion removes the
// record at once (no trash), and a record left where it is loses its pair and goes across again.
//
// Items are compared by content (name, body, private flag), not by id; change times are the
// model's own clock, which the test sets as the databases' clock. A note's body is its one
// tab's text.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <map>

namespace RunModel {

enum TKind { kContacts, kNotes, kTasks, kToDos, kCategories, KindCount };

inline const char* KindName(int Kind) {
  static const char* names[] = {"contact", "note", "task", "todo", "category"};
  return names[Kind];
}
/// The name of an item on both sides: a letter of its kind and its number.
inline QString ItemName(int Kind, int Number) {
  static const char letters[] = "CNTDG";
  return QStringLiteral("%1%2").arg(QLatin1Char(letters[Kind])).arg(Number);
}

/// Bits of TRunOptions::Kinds.
constexpr unsigned KindBit(int Kind) { return 1u << Kind; }

struct TRunOptions {
  int Direction = 3;  // 1: first to second, 2: second to first, 3: both ways
  bool AllowDelete = true;
  bool IncludePrivate = true;
  unsigned Kinds = 0;  // KindBit of contacts, notes, tasks, to-dos (categories go with tasks and to-dos)
  /// Whether the run handles the kind.
  bool Has(int Kind) const {
    if (Kind == kCategories) return (Kinds & (KindBit(kTasks) | KindBit(kToDos))) != 0;
    return (Kinds & KindBit(Kind)) != 0;
  }
};

/// A copy of an item on one side.
struct TCopy {
  int Serial = 0;  // 0: no live copy
  QString Body;
  bool Private = false;
  double Changed = 0;
};

struct TSideOfItem {
  TCopy Live;
  QStringList Trash;  // "body|private" of each copy that went to the trash
};

struct TPair {
  bool Exists = false;
  double Changed = 0;
  int Serial[3] = {};  // the copies it joins
};

struct TItem {
  TSideOfItem Side[3];
  TPair Pair;
};

class TModel {
 public:
  /// The change-time rule turned round (the later change loses): only to show that the checks
  /// notice a wrong rule.
  bool Reversed = false;

  bool Has(int Kind, int Number, int Side) const {
    auto it = FItems.find({Kind, Number});
    return it != FItems.end() && it->second.Side[Side].Live.Serial != 0;
  }
  bool IsPrivate(int Kind, int Number, int Side) const { return FItems.at({Kind, Number}).Side[Side].Live.Private; }
  /// Live on both sides without a pair: the next run pairs the two copies only when they are
  /// equal for the program (a contact by its names and company, which the model does not hold).
  bool UnpairedOnBoth(int Kind, int Number) const {
    const TItem& i = FItems.at({Kind, Number});
    return !i.Pair.Exists && i.Side[1].Live.Serial && i.Side[2].Live.Serial;
  }
  void Add(int Kind, int Number, int Side, const QString& Body, double Time) {
    TCopy& c = FItems[{Kind, Number}].Side[Side].Live;
    c = TCopy{++FSerial, Body, false, Time};
  }
  void Change(int Kind, int Number, int Side, const QString& Body, double Time) {
    TCopy& c = FItems.at({Kind, Number}).Side[Side].Live;
    c.Body = Body;
    c.Changed = Time;
  }
  /// Stored again without a change of content the model names (a category that moved; a
  /// contact's last name, dates or date reminder; a note's tab name): the change time decides
  /// as for any change, and the whole databases' comparison checks the content.
  void Touch(int Kind, int Number, int Side, double Time) { FItems.at({Kind, Number}).Side[Side].Live.Changed = Time; }
  void SetPrivate(int Kind, int Number, int Side, bool Private, double Time) {
    TCopy& c = FItems.at({Kind, Number}).Side[Side].Live;
    c.Private = Private;
    c.Changed = Time;
  }
  void Trash(int Kind, int Number, int Side) { ToTrash(FItems.at({Kind, Number}), Side, Kind != kCategories); }

  void Run(const TRunOptions& O, double Time) {
    for (auto& [key, item] : FItems)
      if (O.Has(key.first)) RunItem(item, key.first == kCategories, O, Time);
  }

  /// The live items of a kind on a side, each as "name|body|p" (p: 1 for private), sorted.
  QStringList Live(int Side, int Kind) const {
    QStringList out;
    for (const auto& [key, item] : FItems)
      if (key.first == Kind && item.Side[Side].Live.Serial)
        out << Key(ItemName(Kind, key.second), item.Side[Side].Live.Body, item.Side[Side].Live.Private);
    out.sort();
    return out;
  }
  QStringList Trashed(int Side, int Kind) const {
    QStringList out;
    for (const auto& [key, item] : FItems)
      if (key.first == Kind)
        for (const QString& t : item.Side[Side].Trash) out << ItemName(Kind, key.second) + u'|' + t;
    out.sort();
    return out;
  }
  static QString Key(const QString& Name, const QString& Body, bool Private) {
    return Name + u'|' + Body + u'|' + (Private ? u'1' : u'0');
  }

  /// Everything, for telling whether a run changed the model.
  QString Dump() const {
    QString s;
    for (const auto& [key, item] : FItems) {
      s += ItemName(key.first, key.second);
      for (int side : {1, 2}) {
        const TCopy& c = item.Side[side].Live;
        s += QStringLiteral(" %1:%2/%3/%4/%5/%6")
                 .arg(side)
                 .arg(c.Serial)
                 .arg(c.Body)
                 .arg(c.Private)
                 .arg(c.Changed, 0, 'f', 8)
                 .arg(item.Side[side].Trash.join(u','));
      }
      s += QStringLiteral(" pair %1/%2/%3/%4\n")
               .arg(item.Pair.Exists)
               .arg(item.Pair.Changed, 0, 'f', 8)
               .arg(item.Pair.Serial[1])
               .arg(item.Pair.Serial[2]);
    }
    return s;
  }

 private:
  static bool MayChange(const TRunOptions& O, int Side) { return (O.Direction & (Side == 1 ? 2 : 1)) != 0; }

  void ToTrash(TItem& I, int Side, bool Trash) {
    TCopy& c = I.Side[Side].Live;
    if (Trash) I.Side[Side].Trash << c.Body + u'|' + (c.Private ? u'1' : u'0');
    c = TCopy{};
  }
  /// Copies the live copy of From over the other side's (a new copy there when it has none).
  void CopyAcross(TItem& I, int From) {
    TCopy& dst = I.Side[3 - From].Live;
    const int serial = dst.Serial ? dst.Serial : ++FSerial;
    dst = I.Side[From].Live;
    dst.Serial = serial;
  }
  void NewPair(TItem& I, double Time) {
    I.Pair.Exists = true;
    I.Pair.Changed = Time;
    for (int s : {1, 2}) I.Pair.Serial[s] = I.Side[s].Live.Serial;
  }

  void RunItem(TItem& I, bool Record, const TRunOptions& O, double Time) {
    const int D = O.Direction;
    const bool AD = O.AllowDelete;
    auto live = [&](int s) { return I.Side[s].Live.Serial != 0; };
    auto exportable = [&](int s) { return Record || O.IncludePrivate || !I.Side[s].Live.Private; };
    bool out[3] = {}, paired = false;
    TPair& p = I.Pair;

    if (p.Exists) {
      const bool a1 = live(1) && p.Serial[1] == I.Side[1].Live.Serial;
      const bool a2 = live(2) && p.Serial[2] == I.Side[2].Live.Serial;
      if (a1 && a2) {
        paired = true;
      } else if (a1 || a2) {
        const int s = a1 ? 1 : 2;
        if (Record) {
          if (AD && MayChange(O, s)) ToTrash(I, s, false);
          p.Exists = false;
        } else if (!exportable(s)) {
          out[s] = true;
        } else if (!MayChange(O, s)) {
          p.Exists = false;
        } else if (AD) {
          ToTrash(I, s, true);
          p.Exists = false;
        } else {
          out[s] = true;
        }
      } else {
        p.Exists = false;
      }
    }

    if (paired) {
      if (!exportable(1) || !exportable(2)) return;
      const double lc1 = I.Side[1].Live.Changed, lc2 = I.Side[2].Live.Changed;
      if (lc2 > p.Changed) {
        const bool secondLoses = Reversed ? lc2 > lc1 : lc2 < lc1;
        CopyAcross(I, D == 1 || (D == 3 && secondLoses) ? 1 : 2);
        p.Changed = Time;
      } else if (lc1 > p.Changed) {
        CopyAcross(I, (D & 1) ? 1 : 2);
        p.Changed = Time;
      }
      return;
    }
    auto unpaired = [&](int s) { return live(s) && !out[s] && !(p.Exists && p.Serial[s] == I.Side[s].Live.Serial); };
    const bool u1 = unpaired(1), u2 = unpaired(2);
    if (u1 && u2) {
      NewPair(I, Time);
      if (!exportable(1) || !exportable(2)) return;
      const double lc1 = I.Side[1].Live.Changed, lc2 = I.Side[2].Live.Changed;
      if (lc1 == lc2) return;
      const bool firstWins = Reversed ? lc1 < lc2 : lc1 > lc2;
      CopyAcross(I, D == 1 || (D == 3 && firstWins) ? 1 : 2);
    } else if (u2 && exportable(2)) {
      if (D == 1 && AD) {
        ToTrash(I, 2, !Record);
      } else if (D & 2) {
        CopyAcross(I, 2);
        NewPair(I, Time);
      }
    } else if (u1 && exportable(1)) {
      if (D == 2 && AD) {
        ToTrash(I, 1, !Record);
      } else if (D & 1) {
        CopyAcross(I, 1);
        NewPair(I, Time);
      }
    }
  }

  std::map<std::pair<int, int>, TItem> FItems;
  int FSerial = 0;
};

}  // namespace RunModel
