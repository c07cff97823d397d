// bench-deps: qiro_sync qiro_testsupport
// Two-way runs of the notes family (one tab per note): first a run over N / 2 new notes on
// each side, which copies every note to the other side (N copies, N notes on each side after
// it), against its floor, and a run that finds nothing to do, against its read floor; then,
// after a quarter of each side's notes changed (title and tab text) and N / 8 new ones were
// added on each side, a further run. Printed for N = 10,000 and N = 100,000 (the argument
// "small" runs only the first, a number that size alone); the time per note should stay about
// the same.
#include "model/notes/Notes.h"
#include "SyncBench.h"

namespace {
using SyncBench::Clock;
using SyncBench::Secs;

TDateTime Clk;

void AddNotes(TDB& DB, const QString& Tag, int From, int Count) {
  TNoteList l(&DB, false);
  for (int i = From; i < From + Count; ++i) {
    TNote* n = l.AddNew();
    n->SetTitle(QStringLiteral("Note %1 %2").arg(Tag).arg(i));
    TNoteTab* t = n->Tabs().AddNew();
    t->SetText(QStringLiteral("Text of note %1 %2, a line or two of plain text.").arg(Tag).arg(i));
  }
  l.Store(false);
}

int Live(TDB& DB) { return SyncBench::LiveCount(DB, "NoteEditView"); }

void RunOnce(int N) {
  QTemporaryDir dir;
  SyncBench::KeepIfAsked(dir);
  std::unique_ptr<TDB> db[3];
  SyncBench::OpenTwo(dir, db);

  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  const auto s0 = Clock::now();
  AddNotes(*db[1], QStringLiteral("A"), 0, N / 2);
  AddNotes(*db[2], QStringLiteral("B"), 0, N / 2);
  const auto s1 = Clock::now();

  std::printf("N=%6d  setup %6.2f s\n", N, Secs(s0, s1));
  SyncBench::RunAgainstFloor(dir, db, siNotes, Clk, 2, {{"Notes", "idNote"}, {"NoteTabs", "idNoteTab"}, {"NoteTrees", "idNoteTree"}},
                             N / 2, "note");

  // A quarter of each side's notes changed since, and N / 8 new ones on each side.
  Clk = EncodeDateTime(2025, 1, 4, 10, 0);
  for (int side : {1, 2}) {
    TNoteList l(db[side].get(), false);
    l.LoadAll();
    l.LoadTabs(false, 0);
    for (int i = side - 1; i < l.Count(); i += 4) {
      TNote* n = l[i];
      n->SetTitle(n->Title() + QStringLiteral(" changed"));
      if (n->Tabs().Count() > 0) n->Tabs()[0]->SetText(QStringLiteral("changed on side %1").arg(side));
    }
    l.Store(false);
    AddNotes(*db[side], side == 1 ? QStringLiteral("C") : QStringLiteral("D"), 0, N / 8);
  }
  Clk = EncodeDateTime(2025, 1, 5, 10, 0);
  const double second = SyncBench::TimedRun(*db[1], *db[2], siNotes);

  std::printf("N=%6d  run after changes (%d changed, %d new) %7.2f s (%.1f us/note)  notes after: %d / %d\n", N,
              N / 2, N / 4, second, second * 1e6 / (N + N / 4), Live(*db[1]), Live(*db[2]));
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) { return SyncBench::Main(argc, argv, Clk, RunOnce, 100000); }
