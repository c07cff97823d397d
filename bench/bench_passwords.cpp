// bench-deps: qiro_model qiro_testsupport
// Password entries: 100,000 entries with field data (every tenth with long notes that reach
// FieldsData2) stored into and loaded from a real database, plain and behind a data password;
// the group names of all entries and a sort of 10,000 groups in the group view's tree order.
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "model/passwords/PassEntries.h"
#include "model/passwords/PassGroups.h"
#include "model/views/Views.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Fill(TPassEntry* e, int i) {
  e->SetFieldByID(pfTitle, QStringLiteral("Account %1").arg(i));
  e->SetFieldByID(802, QStringLiteral("user%1@example.com").arg(i));
  e->SetFieldByID(pfPassword, QStringLiteral("pw<%1>&x").arg(i * 7919));
  e->SetFieldByID(805, QStringLiteral("https://site%1.example/login").arg(i % 1000));
  if (i % 10 == 0) e->SetNotesHTML(QStringLiteral("<b>Notes</b> ") + QString(2100, u'n'));
}

int Run(bool Protected) {
  constexpr int N = 100000;
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  if (Protected) db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
  db->Rights() = TUserRights{-1, -1, true, false, false, false};

  TPassEntryList list(db.get());
  const auto t0 = Clock::now();
  for (int i = 0; i < N; ++i) Fill(list.AddNew(), i);
  const auto t1 = Clock::now();
  list.Store(false);
  const auto t2 = Clock::now();
  TPassEntryList loaded(db.get());
  loaded.LoadAll();
  const auto t3 = Clock::now();

  // 10,000 groups in a tree three levels deep, each holding ten entries.
  TPassGroupList groups(db.get());
  for (int i = 0; i < 10000; ++i) {
    TPassGroup* g = groups.AddNew();
    g->SetTitle(QStringLiteral("Group %1").arg((i * 7907) % 10000));
    if (i >= 100) g->SetidParent(groups.Get(i < 1000 ? i % 100 : 100 + i % 900)->idItem());
    for (int k = 0; k < 10; ++k) g->AddPassEntry(QString::number(list.Get((i * 10 + k) % N)->idItem()));
  }
  groups.Store(false);
  const auto t4 = Clock::now();
  loaded.LoadGroupNames();
  const auto t5 = Clock::now();
  TPassGroupView view(db.get());
  view.Load(0);
  view.Groups().LoadAll();
  const auto t6 = Clock::now();
  view.Sort();
  const auto t7 = Clock::now();

  int withNames = 0;
  for (int i = 0; i < loaded.Count(); ++i) withNames += loaded.Get(i)->GroupNames().isEmpty() ? 0 : 1;
  std::printf("%s database\n", Protected ? "protected" : "plain");
  std::printf("  set values (4-5 fields each):  %.3f s\n", Secs(t0, t1));
  std::printf("  store %d entries:          %.3f s\n", N, Secs(t1, t2));
  std::printf("  load %d entries:           %.3f s (%d loaded)\n", N, Secs(t2, t3), loaded.Count());
  std::printf("  group names of all entries:    %.3f s (%d with names)\n", Secs(t4, t5), withNames);
  std::printf("  sort 10000 groups as a tree:   %.3f s\n", Secs(t6, t7));
  return loaded.Count() == N ? 0 : 1;
}
}  // namespace

int main() {
  InitLangFrom(ProgramFolder(), 0x0409);
  return Run(false) | Run(true);
}
