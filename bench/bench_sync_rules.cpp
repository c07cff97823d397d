// bench-deps: qiro_sync qiro_testsupport
// Mail rules in a mail run over two databases: N rules (two conditions and a move action each)
// on the first side and N/2 of the same names on the second, changed earlier, so that a
// two-way run pairs half of them by name and copies the other half across; a second run that
// finds nothing to do; then the first database loses all its rules and a run with deletions
// carries that over (N = 10,000 only). Printed for N = 10,000 and N = 30,000 ("small" as
// argument: only the first): the rule index column is a SMALLINT, so a database holds at most
// 32,767 rules in order.
#include "mail/rules/MailRules.h"
#include "SyncBench.h"

namespace {
using SyncBench::Clock;
using SyncBench::Secs;

TDateTime Clk;

int Rules(TDB& DB) { return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from MailRuleView")); }

void RunOnce(int N) {
  QTemporaryDir dir;
  std::unique_ptr<TDB> db[3];
  SyncBench::OpenTwo(dir, db);

  const auto s0 = Clock::now();
  for (int side : {1, 2}) {
    Clk = EncodeDateTime(2025, 1, side == 1 ? 2 : 1, 10, 0);
    TMailRuleList l(db[side].get());
    for (int i = 0; i < (side == 1 ? N : N / 2); ++i) {
      TMailRule* r = l.AddNew();
      r->SetName(QStringLiteral("rule %1").arg(i));
      for (int c = 0; c < 2; ++c) {
        TMailRuleCondition* k = r->AddNewCondition();
        k->Field = c;
        k->Text = QStringLiteral("text %1 %2 %3").arg(side).arg(i).arg(c);
      }
      r->AddNewAction()->idFolder = 1000 + i;
    }
    db[side]->StartTransaction(1);
    l.Store(true);
    l.StoreCondActions(true);
    db[side]->CommitTransaction(1);
  }
  const auto s1 = Clock::now();

  std::printf("N=%6d  setup %6.2f s\n", N, Secs(s0, s1));
  SyncBench::RunAgainstFloor(dir, db, siMail, Clk, 3, {{"MailRules", "idRule"}}, N, "rule");
  std::printf("N=%6d  rules after: %d / %d\n", N, Rules(*db[1]), Rules(*db[2]));
  // Each deleted rule costs a scan of the condition and action tables (the delete trigger finds
  // their rows without an index): the deletions run only for the small size.
  if (N <= 10000) {
    for (const char* view : {"MailRuleConditionView", "MailRuleActionView", "MailRuleView"})
      db[1]->ExecWriteSQL(1, QStringLiteral("delete from %1").arg(QLatin1String(view)), false);
    const double deletions = SyncBench::TimedRun(*db[1], *db[2], siMail);
    std::printf("N=%6d  deletions run %6.2f s  rules left: %d\n", N, deletions, Rules(*db[2]));
  }
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) { return SyncBench::Main(argc, argv, Clk, RunOnce, 30000); }
