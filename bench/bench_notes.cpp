// bench-deps: qiro_model qiro_testsupport
// Notes on a real database: storing and loading 100,000 notes with two tabs each (the second
// with an internal link in its RTF), trashing their tree and restoring them all. Prints
// seconds per step.
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "model/notes/Notes.h"
#include "model/notes/TreeInfo.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs f once and returns its wall-clock seconds. Where the call stands inside a printf argument,
// the step has finished before its line is printed.
template <class F>
double Time(F f) {
  const auto t0 = Clock::now();
  f();
  return Secs(t0, Clock::now());
}
}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? atoi(argv[1]) : 100000;
  setvbuf(stdout, nullptr, _IONBF, 0);  // figures appear as each step ends
  InitLangFrom(ProgramFolder(), 0x0409);
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  db->Rights() = TUserRights{-1, -1, true, false, false, false};
  const int32_t tree = GetDefaultNoteTree(*db, 1, false);
  std::printf("%d notes, 2 tabs each, one tree in ten notes a child\n", n);

  {
    // The scope ends the life of this list after the store, so the loads below fill new lists
    // instead of reusing these notes and tabs.
    TNoteList notes(db.get(), false);
    const QByteArray rtf = "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"https://example.com/\"}}{\\fldrslt x}} " +
                           QByteArray(300, 'r') + "}";
    // The second tab of each note points to another note: an internal link of its own.
    const QByteArray linked = "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"qiro://bench.qiro/notes/%1\"}}{\\fldrslt x}} " +
                              QByteArray(300, 'r') + "}";
    const double build = Time([&] {
      for (int i = 0; i < n; ++i) {
        TNote* note = notes.AddNew();
        note->SetidTree(tree);
        note->SetTitle(QStringLiteral("Note %1").arg(i));
        // Notes 9, 19, 29 and so on become children of the note just before them, so note 19 hangs
        // under note 18. The parent already exists at that point, and since the smallest such i is
        // 9, the index i - 1 stays valid. Its id is read here, before anything has been stored.
        if (i % 10 == 9) note->SetidParent(notes[i - 1]->idItem());
        for (int t = 0; t < 2; ++t) {
          TNoteTab* tab = note->Tabs().AddNew();
          tab->SetText(QStringLiteral("text of tab %1 of note %2").arg(t).arg(i));
          // replace changes the array it is called on, so it works on a copy and linked keeps its
          // placeholder for the next note. For i = 42 the link ends in notes/42. The first tab
          // gets the same RTF in all notes.
          tab->FormatedText() = t == 0 ? rtf : QByteArray(linked).replace("%1", QByteArray::number(i));
        }
      }
    });
    std::printf("  build in memory      %7.2f s\n", build);
    std::printf("  store                %7.2f s\n", Time([&] { notes.Store(false); }));
  }
  {
    TNoteList notes(db.get(), false);
    std::printf("  load notes           %7.2f s\n", Time([&] { notes.LoadAll(); }));
    std::printf("  load tabs with RTF   %7.2f s\n", Time([&] { notes.LoadTabs(true, 0); }));
    // A separate list for the load without RTF, because notes already holds its tabs. Its own
    // notes are loaded outside the timing.
    TNoteList light(db.get(), false);
    light.LoadAll();
    std::printf("  load tabs, no RTF    %7.2f s\n", Time([&] { light.LoadTabs(false, 0); }));
    int found = 0;
    const double find = Time([&] {
      // Needs the tabs loaded above, as it takes the id of the second tab of each note and
      // searches the whole list for it. found equals Count when all lookups succeed.
      for (int i = 0; i < notes.Count(); ++i) found += notes.FindTab(notes[i]->Tabs()[1]->idItem()) != nullptr;
    });
    std::printf("  FindTab x %d       %7.2f s (%d found)\n", notes.Count(), find, found);
  }
  QString ids;
  {
    TNoteTreeInfoList trees(db.get());
    trees.LoadAll();
    std::printf("  trash the tree       %7.2f s\n", Time([&] { trees.DeleteItem(int64_t(tree), true, false); }));
    TNoteList trash(db.get(), true);
    trash.LoadAll();
    // The ids are collected from the trash after the deletion, and the undelete step below works
    // from this string once the lists are gone.
    ids = trash.GetID();
    std::printf("  (%d notes in the trash)\n", trash.Count());
  }
  // The default tree is asked for again because the former one has just been trashed, and
  // UndeleteNotes is given a tree for the notes.
  const int32_t other = GetDefaultNoteTree(*db, 1, false);
  std::printf("  undelete all         %7.2f s\n", Time([&] { UndeleteNotes(*db, ids, other); }));
  // Counted in the database rather than in a list; it matches n when all notes have come back.
  std::printf("  (%d live notes)\n",
              db->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteEditView where Status=0")));
  return 0;
}
