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
// linear searches after each operation.
TEST(SyncInfoIndex, RandomizedAgainstLinearSearch) {
  std::mt19937_64 rng(20240601);
  auto small = [&](int n) { return static_cast<int64_t>(rng() % n) - 2; };
  for (int round = 0; round < 6; ++round) {
    TSyncInfoList L(nullptr, stQIROSync);
    LinearRef ref{L};
    for (int step = 0; step < 3000; ++step) {
      const int op = static_cast<int>(rng() % 10);
      if (op < 4 || L.Count() == 0) {
        if (rng() % 2)
          L.Add(small(40), small(40), static_cast<int32_t>(rng() % 3), QString::number(small(6)));
        else
          L.AddNew()->SetidLocalRecord(small(40));
      } else if (op < 6) {
        L.DeleteFromList(static_cast<int>(rng() % L.Count()));
      } else if (op < 9) {
        TSyncInfo* s = L[static_cast<int>(rng() % L.Count())];
        switch (rng() % 3) {
          case 0: s->SetidRecord(small(40)); break;
          case 1: s->SetidLocalRecord(small(40)); break;
          default: s->SetIDStr(QString::number(small(6))); break;
        }
      } else if (rng() % 50 == 0) {
        L.Clear();
      }
      const int64_t a = small(44), b = small(44);
      ASSERT_EQ(L.IndexOfSyncInfo(a, true), ref.IndexOf(a, true));
      ASSERT_EQ(L.IndexOfSyncInfo(a, false), ref.IndexOf(a, false));
      ASSERT_EQ(L.IndexOfSyncInfo(static_cast<int32_t>(a)), ref.IndexOf(a, false));
      const QString s = QString::number(small(7));
      ASSERT_EQ(L.IndexOfSyncInfo(s), ref.IndexOf(s));
      for (bool onlyLocal : {false, true}) {
        int64_t got = 12345, want = 12345;
        ASSERT_EQ(L.FindID(a, got, onlyLocal), ref.FindID(a, want, onlyLocal));
        ASSERT_EQ(got, want);
      }
      QString gotS = QStringLiteral("?"), wantS = QStringLiteral("?");
      ASSERT_EQ(L.FindID(a, gotS), ref.FindIDStr(a, wantS));
      ASSERT_EQ(gotS, wantS);
      ASSERT_EQ(L.FindIDs(a, b), ref.FindIDs(a, b));
      if (L.Count() > 0) {
        const int i = static_cast<int>(rng() % L.Count());
        ASSERT_EQ(L.IndexOf(L[i]), i);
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
