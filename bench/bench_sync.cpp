// bench-deps: qiro_sync qiro_testsupport
// A two-way run over two databases of N contacts each: half of them paired and unchanged, a
// quarter paired and changed since the last run, a quarter new on each side. Printed for
// N = 10,000 and N = 100,000 ("small" as argument: only the first); the time per contact
// should stay about the same. With the test server set (QIRO_TEST_SERVER...), each size runs
// once more with the second database on the server.
#include "model/contacts/ContactLists.h"
#include "SyncBench.h"

namespace {
using SyncBench::Clock;
using SyncBench::Secs;

TDateTime Clk;

void Fill(TContact* c, const QString& tag, int i) {
  c->SetFieldByID(cfFirstName, QStringLiteral("First%1%2").arg(tag).arg(i));
  c->SetFieldByID(cfLastName, QStringLiteral("Last%1").arg(i));
  c->SetFieldByID(3, QStringLiteral("+49 30 %1").arg(1000000 + i));
  c->SetFieldByID(5, QStringLiteral("user%1@example.com").arg(i));
}

void RunOnce(int N, int ServerSide) {
  QTemporaryDir dir;
  SyncBench::KeepIfAsked(dir);
  const SyncBench::TPlaces places(dir, ServerSide);
  std::unique_ptr<TDB> db[3];
  SyncBench::OpenTwo(places, db);

  const int paired = N * 3 / 4, fresh = N / 4;
  const auto s0 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  std::vector<int64_t> ids[3];
  for (int side : {1, 2}) {
    TContactList l(db[side].get(), false);
    SyncBench::AddPairedAndFresh(l, side, paired, fresh, ids[side], Fill);
    l.Store(false);
  }
  Clk = EncodeDateTime(2025, 1, 2, 10, 0);
  SyncBench::PairFirst(db, skContacts, ids, paired);
  // A quarter of each side changed since.
  Clk = EncodeDateTime(2025, 1, 3, 10, 0);
  for (int side : {1, 2}) {
    TContactList l(db[side].get(), false);
    l.LoadAll();
    for (int i = 0; i < N / 4; ++i)
      l.FindItem(SyncBench::ChangedId(ids, side, paired, i))->SetNotesHTML(QStringLiteral("changed %1").arg(side));
    l.Store(false);
  }
  const auto s1 = Clock::now();

  std::printf("N=%6d%s  setup %7.2f s\n", N, places.Label(), Secs(s0, s1));
  SyncBench::RunAgainstFloor(places, db, siContacts, Clk, 4, {{"Contacts", "idContact"}, {"Groups", "idContact"}}, N,
                             "contact");
}
}  // namespace

int main(int argc, char** argv) { return SyncBench::MainWithServer(argc, argv, Clk, RunOnce, 100000); }
