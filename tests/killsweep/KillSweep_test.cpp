// The program killed with SIGKILL at points spread over a run of two databases with every kind,
// then run to its end, leaves both databases as an uninterrupted run does: the same content, no
// duplicate, and a further run changes nothing. The kill points come from the run itself: it runs
// on a pseudo-terminal, where it draws its progress as one line naming the family in progress,
// and each family is killed after chosen updates of that line.

#include <QElapsedTimer>
#include <csignal>
#include <map>
#include <vector>

#include "SweepFixture.h"
#include "support/ProgramRun.h"
#include "support/TestPart.h"

namespace {
// The families of a run as its progress line names them (mail: accounts, folders and messages;
// notes with their tabs); every sweep kills the program in each.
const char* const kMustHit[] = {"mail", "contacts", "notes", "tasks", "to-dos", "password entries"};

// QIRO_KILL_SWEEP_KILLS changes the number of kills (spread evenly over those families).
const int kKills = qEnvironmentVariableIsSet("QIRO_KILL_SWEEP_KILLS") ? qEnvironmentVariableIntValue("QIRO_KILL_SWEEP_KILLS") : 24;

class KillSweep : public SweepTest {
 protected:
  /// Writes the settings of the program's own folder for the fixture's two files.
  void Settings() { WriteSettings(FConfig, FFile[1], FFile[2]); }

  /// One run of the program on a pseudo-terminal, where it draws its progress as one line
  /// rewritten in place. Counts the updates of that line per family; when the family KillIn
  /// has shown its KillAfter-th update, the program is killed with SIGKILL.
  struct TRun {
    std::map<QString, int> Updates;  ///< progress updates per family
    QString KilledIn;                ///< the family on the line when killed; empty: ran to its end
    QString Families;                ///< the families in the order they showed
    int Status = -1;                 ///< exit status; 1000 + signal when killed
    QString Output;
  };
  TRun Run(const QString& KillIn = QString(), int KillAfter = 0) {
    TRun r;
    qsizetype parsed = 0;
    QString last;
    // Each "\r\033[K" starts a new drawing of the line; the text up to the next one is the line
    // as drawn (complete once the next one has come). A wide terminal: a cut line could lose the
    // family's name.
    const TProgramRun p = RunProgramOnTerminal({QStringLiteral("/direction:both")}, FConfig, [&](const QByteArray& out) {
      for (;;) {
        const qsizetype at = out.indexOf("\r\033[K", parsed);
        if (at < 0) return 0;
        const QString line = QString::fromUtf8(out.mid(parsed, at - parsed)).trimmed();
        parsed = at + 4;
        const QString family = Family(line);
        if (family.isEmpty()) continue;
        ++r.Updates[family];
        if (family != last) r.Families += (r.Families.isEmpty() ? QString() : QStringLiteral(", ")) + family;
        last = family;
        if (family == KillIn && r.Updates[family] >= KillAfter) {
          r.KilledIn = family;
          return int(SIGKILL);
        }
      }
    }, 400);
    r.Status = p.Status;
    r.Output = p.Output;
    return r;
  }
  /// The family a progress line names ("Synchronizing notes...  40%"); empty for one that
  /// names none.
  static QString Family(const QString& Line) {
    for (const char* f : kMustHit)
      if (Line.contains(QLatin1String(f), Qt::CaseInsensitive)) return QString::fromLatin1(f);
    return QString();
  }
  /// A whole run; its time in milliseconds.
  qint64 RunToEnd() {
    QElapsedTimer timer;
    timer.start();
    const TRun r = Run();
    EXPECT_EQ(r.Status, 0) << r.Output.toStdString();
    return timer.elapsed();
  }

  void SaveFiles() {
    for (int s : {1, 2}) {
      QFile::remove(FFile[s] + ".start");
      ASSERT_TRUE(QFile::copy(FFile[s], FFile[s] + ".start"));
    }
  }
  void RestoreFiles() {
    for (int s : {1, 2}) {
      QFile::remove(FFile[s]);
      ASSERT_TRUE(QFile::copy(FFile[s] + ".start", FFile[s]));
    }
  }

  /// Both databases' rows (EveryKind::Dump); without ids and change times unless WithIds:
  /// copies and pairs made by another run get other ones.
  QStringList Both(bool WithIds = false) { return Dump(FFile[1], FFile[2], WithIds); }
  QString FConfig;
};
}  // namespace

// Every family is killed at points spread over its own part of the run: after the k-th update
// of the progress line while it names that family. Each killed run is then run to its end and
// must leave the content of an uninterrupted run, and a further run must change nothing.
TEST_F(KillSweep, KilledRunsEndAsAnUninterruptedRun) {
  // QIRO_KILL_SWEEP_SIZE scales the records (default 1: 150 and 75 contacts, 30 records of
  // each other kind a side), for a longer sweep by hand.
  const double scale = qEnvironmentVariableIsSet("QIRO_KILL_SWEEP_SIZE")
                           ? qEnvironmentVariable("QIRO_KILL_SWEEP_SIZE").toDouble()
                           : 1.0;
  Fill(1, int(150 * scale), int(30 * scale) + 1);
  Fill(2, int(75 * scale), int(30 * scale) + 1);
  for (auto& db : FDB) db.reset();
  FConfig = TempPath(QStringLiteral("config"));
  Settings();
  SaveFiles();

  QElapsedTimer timer;
  timer.start();
  const TRun whole = Run();
  const qint64 runTime = timer.elapsed();
  ASSERT_EQ(whole.Status, 0) << whole.Output.toStdString();
  const QStringList wanted = Both();
  {
    // An uninterrupted run followed by another: the second changes nothing.
    const QStringList exact = Both(true);
    RunToEnd();
    const QStringList again = Both(true);
    EXPECT_TRUE(again == exact) << "a second uninterrupted run changed the databases" << EveryKind::Differences(again, exact);
  }
  std::printf("[ KILLS ] an uninterrupted run takes %lld ms; its progress:", static_cast<long long>(runTime));
  for (const auto& [family, n] : whole.Updates) std::printf(" %s %d,", family.toUtf8().constData(), n);
  std::printf(" in the order %s\n", whole.Families.toUtf8().constData());
  std::fflush(stdout);
  for (const char* f : kMustHit)
    ASSERT_GE(whole.Updates.count(QString::fromLatin1(f)) ? whole.Updates.at(QString::fromLatin1(f)) : 0, 2)
        << "the progress line never named " << f << " often enough to kill within it";

  std::map<QString, int> hits;
  int kills = 0;
  // A CTest test may run some rounds only (QIRO_TEST_PART): each round kills every family once.
  const TTestPart part = TTestPart::FromEnvironment();
  const int n = static_cast<int>(std::size(kMustHit));
  int share = 0;
  for (int i = 0; i < kKills; ++i) share += part.Has(i / n) ? 1 : 0;
  auto killAt = [&](const QString& family, int after) {
    SCOPED_TRACE(QStringLiteral("killed after update %1 of %2").arg(after).arg(family).toStdString());
    RestoreFiles();
    const TRun killed = Run(family, after);
    ++kills;
    ++hits[killed.KilledIn.isEmpty() ? QStringLiteral("(ended before the kill)") : killed.KilledIn];
    EXPECT_EQ(killed.Status, 1000 + SIGKILL) << killed.Output.toStdString();
    RunToEnd();
    const QStringList got = Both();
    EXPECT_TRUE(got == wanted) << EveryKind::Differences(got, wanted);
    // No change of a further run, ids and times included.
    const QStringList exact = Both(true);
    RunToEnd();
    const QStringList further = Both(true);
    EXPECT_TRUE(further == exact) << "a further run changed the databases" << EveryKind::Differences(further, exact);
  };
  for (int i = 0; i < kKills && !HasFatalFailure(); ++i) {
    // Round by round, each family once a round, the rounds at points spread over its updates.
    const QString family = QString::fromLatin1(kMustHit[i % n]);
    const int rounds = (kKills + n - 1 - i % n) / n, round = i / n + 1;
    if (!part.Has(round - 1)) continue;
    killAt(family, std::max(1, whole.Updates.at(family) * round / (rounds + 1)));
  }

  std::printf("[ KILLS ] %d kills:", kills);
  for (const auto& [family, k] : hits) std::printf(" %s %d,", family.toUtf8().constData(), k);
  std::printf("\n");
  std::fflush(stdout);
  EXPECT_GE(kKills, 20) << "fewer kills than a sweep needs (QIRO_KILL_SWEEP_KILLS)";
  EXPECT_EQ(kills, share) << "the sweep stopped before its last kill";
  for (const char* f : kMustHit) EXPECT_TRUE(hits.count(QString::fromLatin1(f))) << "no kill landed in " << f;
}
