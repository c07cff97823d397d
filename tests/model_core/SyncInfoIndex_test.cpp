#include <gtest/gtest.h>

#include <random>

#include "model/core/SyncInfo.h"

namespace {
// The plain searches the indexed lookups must match.
struct LinearRef {
  const TSyncInfoList& L;
  int IndexOf(int64_t id, bool local) const {
    for (int i = L.Count() - 1; i >= 0; --i)
      if ((local ? L[i]->idLocalRecord() : L[i]->idRecord()) == id) return i;
    return -1;
  }
  int IndexOf(const QString& s) const {
    for (int i = L.Count() - 1; i >= 0; --i)
      if (L[i]->IDStr() == s) return i;
    return -1;
  }
  bool FindID(int64_t id1, int64_t& id2, bool onlyLocal) const {
    for (int i = 0; i < L.Count(); ++i) {
      if (L[i]->idLocalRecord() == id1) {
        id2 = L[i]->idRecord();
        return true;
      }
      if (!onlyLocal && L[i]->idRecord() == id1) {
        id2 = L[i]->idLocalRecord();
        return true;
      }
    }
    return false;
  }
  bool FindIDStr(int64_t id1, QString& id2) const {
    for (int i = 0; i < L.Count(); ++i)
      if (L[i]->idLocalRecord() == id1) {
        id2 = L[i]->IDStr();
        return true;
      }
    return false;
  }
  bool FindIDs(int64_t a, int64_t b) const {
    if (a == 0 && b == 0) return true;
    for (int i = 0; i < L.Count(); ++i)
      if ((L[i]->idLocalRecord() == a && L[i]->idRecord() == b) ||
          (L[i]->idRecord() == a && L[i]->idLocalRecord() == b))
        return true;
    return false;
  }
};
}  // namespace

TEST(SyncInfoIndex, DuplicatesResolveLikeTheScans) {
  TSyncInfoList L(nullptr, stQIROSync);
  L.Add(10, 1, QStringLiteral("a"));
  L.Add(20, 1, QStringLiteral("b"));
  L.Add(1, 30, QStringLiteral("a"));
  EXPECT_EQ(L.IndexOfSyncInfo(1, true), 1);   // last by local id
  int64_t id2 = 0;
  EXPECT_TRUE(L.FindID(1, id2, false));
  EXPECT_EQ(id2, 10);                          // first record, local id matched
  EXPECT_EQ(L.IndexOfSyncInfo(QStringLiteral("a")), 2);
  EXPECT_EQ(L.IndexOfSyncInfo(int32_t(1)), 2);
  EXPECT_TRUE(L.FindIDs(30, 1));
  EXPECT_TRUE(L.FindIDs(1, 30));
  EXPECT_FALSE(L.FindIDs(1, 30 + 1));
  // A partner id placed before a local id: the scan meets the partner id first.
  TSyncInfoList M(nullptr, stQIROSync);
  M.Add(5, 100, QString());
  M.Add(7, 5, QString());
  EXPECT_TRUE(M.FindID(5, id2, false));
  EXPECT_EQ(id2, 100);
  EXPECT_TRUE(M.FindID(5, id2, true));
  EXPECT_EQ(id2, 7);
  TSyncInfoList empty(nullptr, stQIROSync);
  EXPECT_TRUE(empty.FindIDs(0, 0));
  EXPECT_EQ(empty.IndexOfSyncInfo(0, true), -1);
  // A sign-extended 32-bit partner id.
  M.Add(-2, 9, QString());
  EXPECT_EQ(M.IndexOfSyncInfo(int32_t(-2)), 2);
}

// Random adds, deletions and key changes interleaved with every lookup, compared with the
// linear searches after each operation. The cases vary how many records share a key, how large
// the tables grow and how far they shrink again.
TEST(SyncInfoIndex, RandomizedAgainstLinearSearch) {
  struct Case {
    const char* Name;
    int Rounds, Steps;
    int LocalKeys, RecordKeys, Texts;  // ids drawn from [-2, Keys - 2); a text of -2 is empty
    int AddPct, DeletePct;             // of the steps after the first GrowSteps, which only add
    int GrowSteps;
  };
  const Case cases[] = {
      {"many records per key", 6, 3000, 40, 40, 6, 40, 20, 0},
      {"growth, few duplicates", 2, 3000, 1 << 20, 1 << 20, 1 << 20, 70, 10, 0},
      {"one local id for most records", 2, 2000, 3, 1 << 20, 4, 50, 20, 0},
      {"grown, then deleted down", 2, 4000, 1 << 20, 500, 300, 5, 60, 2000},
  };
  std::mt19937_64 rng(20240601);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto key = [&](int n) { return static_cast<int64_t>(rng() % static_cast<uint64_t>(n)) - 2; };
    auto text = [&]() {
      const int64_t v = key(c.Texts);
      return v == -2 ? QString() : QString::number(v);
    };
    for (int round = 0; round < c.Rounds; ++round) {
      TSyncInfoList L(nullptr, stQIROSync);
      LinearRef ref{L};
      // The keys of the record deleted or changed last: the tables must have let go of them.
      struct {
        int64_t Local = 0, Record = 0;
        QString Text;
      } gone;
      for (int step = 0; step < c.Steps; ++step) {
        const int op = step < c.GrowSteps ? 0 : static_cast<int>(rng() % 100);
        if (op < c.AddPct || L.Count() == 0) {
          if (rng() % 2)
            L.Add(key(c.RecordKeys), key(c.LocalKeys), static_cast<int32_t>(rng() % 3), text());
          else
            L.AddNew()->SetidLocalRecord(key(c.LocalKeys));
        } else if (op < c.AddPct + c.DeletePct) {
          const int i = static_cast<int>(rng() % L.Count());
          gone = {L[i]->idLocalRecord(), L[i]->idRecord(), L[i]->IDStr()};
          L.DeleteFromList(i);
        } else if (op < 99) {
          TSyncInfo* s = L[static_cast<int>(rng() % L.Count())];
          gone = {s->idLocalRecord(), s->idRecord(), s->IDStr()};
          switch (rng() % 3) {
            case 0: s->SetidRecord(key(c.RecordKeys)); break;
            case 1: s->SetidLocalRecord(key(c.LocalKeys)); break;
            default: s->SetIDStr(text()); break;
          }
        } else if (rng() % 50 == 0) {
          L.Clear();
        }
        // Ids of a record of the list, those it had last, or drawn like them (mostly absent
        // in the large ranges).
        int64_t a = key(c.LocalKeys), b = key(c.RecordKeys);
        QString s = text();
        if (const int pick = static_cast<int>(rng() % 3); pick == 0 && L.Count() > 0) {
          const TSyncInfo* r = L[static_cast<int>(rng() % L.Count())];
          a = r->idLocalRecord();
          b = rng() % 4 ? r->idRecord() : b;
          s = rng() % 2 ? r->IDStr() : s;
        } else if (pick == 1) {
          a = gone.Local;
          b = gone.Record;
          s = gone.Text;
        }
        for (int64_t id : {a, b}) {
          ASSERT_EQ(L.IndexOfSyncInfo(id, true), ref.IndexOf(id, true));
          ASSERT_EQ(L.IndexOfSyncInfo(id, false), ref.IndexOf(id, false));
          ASSERT_EQ(L.IndexOfSyncInfo(static_cast<int32_t>(id)), ref.IndexOf(id, false));
          for (bool onlyLocal : {false, true}) {
            int64_t got = 12345, want = 12345;
            ASSERT_EQ(L.FindID(id, got, onlyLocal), ref.FindID(id, want, onlyLocal));
            ASSERT_EQ(got, want);
          }
          QString gotS = QStringLiteral("?"), wantS = QStringLiteral("?");
          ASSERT_EQ(L.FindID(id, gotS), ref.FindIDStr(id, wantS));
          ASSERT_EQ(gotS, wantS);
        }
        ASSERT_EQ(L.IndexOfSyncInfo(s), ref.IndexOf(s));
        ASSERT_EQ(L.FindIDs(a, b), ref.FindIDs(a, b));
        ASSERT_EQ(L.FindIDs(b, a), ref.FindIDs(b, a));
        if (L.Count() > 0) {
          const int i = static_cast<int>(rng() % L.Count());
          ASSERT_EQ(L.IndexOf(L[i]), i);
        }
      }
    }
  }
}

TEST(SyncInfoIndex, SettersMarkChangedOnlyOnChange) {
  TSyncInfoList L(nullptr, stQIROSync);
  L.Add(1, 2, 3, QStringLiteral("x"));
  TSyncInfo* s = L[0];
  EXPECT_TRUE(s->IsNew());
  EXPECT_FALSE(s->Changed());
  s->SetHash(3);
  s->SetidRecord(1);
  s->SetIDStr(QStringLiteral("x"));
  EXPECT_FALSE(s->Changed());
  s->SetHash(4);
  EXPECT_TRUE(s->Changed());
}
