// bench-deps: qiro_mail qiro_testsupport
// Contacts with birthdays stored as the program stores them: each contact writes its yearly
// birthday series (the master and one row per further year) into the birthdays calendar; then
// every birthday moves, which rewrites each series. Each series store deletes the generated
// rows by idParent, which has no index: the cost per contact grows with the table.
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "mail/ModelHooks.h"
#include "model/contacts/ContactLists.h"
#include "model/core/ContactDates.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
QString Birthday(int i, int Shift) {
  return FormatContactDate(EncodeDateTime(1950 + i % 50, 1 + (i + Shift) % 12, 1 + i % 28));
}
}  // namespace

int main() {
  constexpr int N = 1000;
  InitLangFrom(ProgramFolder(), 0x0409);
  InitItemModel();
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  db->Rights() = TUserRights{-1, -1, true, false, false, false};

  TContactList list(db.get(), false);
  for (int i = 0; i < N; ++i) {
    TContact* c = list.AddNew();
    c->SetFieldByID(cfFirstName, QStringLiteral("First%1").arg(i));
    c->SetFieldByID(cfBirthday, Birthday(i, 0));
  }
  const auto t0 = Clock::now();
  list.Store(false);
  const auto t1 = Clock::now();
  const int rows = db->ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks"));
  for (int i = 0; i < N; ++i) list.Get(i)->SetFieldByID(cfBirthday, Birthday(i, 5));
  const auto t2 = Clock::now();
  list.Store(false);
  const auto t3 = Clock::now();
  const int moved = db->ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks"));

  std::printf("contacts with a birthday: %d, task rows: %d (%.1f per contact)\n", N, rows, double(rows) / N);
  std::printf("store new contacts with their series: %.3f s (%.2f ms/contact)\n", Secs(t0, t1), Secs(t0, t1) * 1e3 / N);
  std::printf("move every birthday (series rewritten): %.3f s (%.2f ms/contact), rows after: %d\n", Secs(t2, t3),
              Secs(t2, t3) * 1e3 / N, moved);
  return rows > N && moved > N ? 0 : 1;
}
