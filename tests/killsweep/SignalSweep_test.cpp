// SIGINT (the program on a pseudo-terminal) and SIGTERM (its output on a pipe) at moments that
// cover a whole run: its first second from the moment it catches the signals, each of the two
// opens, the users step, the middle of the run, its last progress and a few random moments. Every
// signalled run must end as the Cancel button ends it (status 128 + the signal and
// "Synchronization cancelled."), without a crash or a sanitizer report, and the run after it must
// leave both databases as an uninterrupted run does. A run may keep its own status only when the
// signal came after its end: once a run has committed all it writes the program ignores the two
// signals, which the sweep sees right after sending one (in /proc).
//
// The moments come from the running program itself: its handlers of the two signals (seen in
// /proc), the database files it has opened, and its progress line on the terminal. Times in ms
// are measured from the program's start in an uninterrupted run first. The signalled runs and
// the runs that follow them work on copies of their own and run side by side.
//
// QIRO_SIGNAL_SWEEP_SEED fixes the seed of the random moments (the seed and every moment are
// printed).

#include <sched.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <thread>
#include <vector>

#include "SweepFixture.h"
#include "foundation/LangStr.h"
#include "support/ProgramRun.h"

namespace {

/// When a signal is sent.
enum class TWhen {
  Handlers,       ///< Ms after the program catches the signal (it starts to)
  At,             ///< Ms after the start (and not before the program catches the signal)
  Opened1,        ///< Ms after the program has opened the first database file
  Opened2,        ///< Ms after it has opened the second
  FirstProgress,  ///< when the progress line is first drawn (the users step draws it)
  Family,         ///< when the progress line has named Family Updates times
  Drawing,        ///< when the progress line has shown the text Family Updates times
  Over,           ///< once the run is over (both files closed), while the program ends
};

struct TMoment {
  QString Name;
  bool Terminal = true;  ///< SIGINT on a terminal; SIGTERM on a pipe
  TWhen When = TWhen::Handlers;
  qint64 Ms = 0;
  QString Family;
  int Updates = 0;
  bool Random = false;  ///< may come after the run's end
};

TMoment Moment(const QString& Name, bool Terminal, TWhen When, qint64 Ms = 0, const QString& Family = QString(),
               int Updates = 0) {
  return {Name, Terminal, When, Ms, Family, Updates, false};
}

/// What a run showed of itself, in ms from its start (-1: never).
struct TTimeline {
  qint64 Handlers = -1, Opened1 = -1, Opened2 = -1, FirstProgress = -1;
  bool Closed = false;  ///< both files opened and closed again: the run is over
  std::map<QString, int> Updates;
  std::map<QString, int> Drawings;  ///< how often each text was drawn
  QString LastDrawing;              ///< the last text drawn (not a blank line)
};

// The kinds of the runs: contacts, then notes (a run of every kind would only take longer).
const int kItems = siContacts | siNotes;

const char* const kFamilies[] = {"mail", "contacts", "notes", "tasks", "to-dos", "password entries"};

QString FamilyOf(const QString& Line) {
  for (const char* f : kFamilies)
    if (Line.contains(QLatin1String(f), Qt::CaseInsensitive)) return QString::fromLatin1(f);
  return QString();
}

/// Follows a run from its watcher calls.
class TTracker {
 public:
  TTracker(const QString& File1, const QString& File2) : FFile1(File1), FFile2(File2) {}

  const TTimeline& Update(const TProgramState& s, int Signal) {
    if (!FStarted) FStarted = RunsProgram(s.Pid);
    if (!FStarted) return FLine;
    if (FLine.Handlers < 0 && ProcessCatches(s.Pid, Signal)) FLine.Handlers = s.ElapsedMs;
    const bool open1 = ProcessHasOpen(s.Pid, FFile1), open2 = ProcessHasOpen(s.Pid, FFile2);
    if (FLine.Opened1 < 0 && open1) FLine.Opened1 = s.ElapsedMs;
    if (FLine.Opened2 < 0 && open2) FLine.Opened2 = s.ElapsedMs;
    FLine.Closed = FLine.Opened1 >= 0 && FLine.Opened2 >= 0 && !open1 && !open2;
    // Each "\r\033[K" starts a new drawing of the progress line.
    for (;;) {
      const qsizetype at = s.Output.indexOf("\r\033[K", FParsed);
      if (at < 0) break;
      if (FLine.FirstProgress < 0) FLine.FirstProgress = s.ElapsedMs;
      const QString text = QString::fromUtf8(s.Output.mid(FParsed, at - FParsed)).trimmed();
      const QString family = FamilyOf(text);
      if (!family.isEmpty()) ++FLine.Updates[family];
      if (!text.isEmpty()) {
        ++FLine.Drawings[text];
        FLine.LastDrawing = text;
      }
      FParsed = at + 4;
    }
    return FLine;
  }
  const TTimeline& Line() const { return FLine; }

 private:
  QString FFile1, FFile2;
  bool FStarted = false;
  TTimeline FLine;
  qsizetype FParsed = 0;
};

/// One signalled run and the run that follows it, on files of their own.
struct TCase {
  TMoment Moment;
  QString Folder, File1, File2, Config;
  TProgramRun Signalled, Completion;
  bool Sent = false;
  qint64 SentAtMs = -1;
  bool RunOver = false;  ///< the run was over (both files closed) when the signal was sent
  bool Ignored = false;  ///< right after the signal was sent the program ignored it
  QString Missed;        ///< why the signal could not be sent when it was due
};

int Workers() {
  cpu_set_t set;
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
  return std::clamp(cpus / 2, 2, 4);
}

bool SanitizerReport(const QString& Output) {
  return Output.contains(QLatin1String("Sanitizer")) || Output.contains(QLatin1String("runtime error:"));
}

/// True when process Pid ignores Signal (/proc's mask of ignored signals).
bool ProcessIgnores(pid_t Pid, int Signal) {
  QFile f(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("SigIgn:")) {
      bool ok = false;
      const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
      return ok && (mask >> (Signal - 1) & 1) != 0;
    }
  return false;
}

class SignalSweep : public SweepTest {
 protected:
  /// Runs the program on the case's files and sends the case's signal at its moment.
  static void RunCase(TCase& c) {
    const TMoment& m = c.Moment;
    const int sig = m.Terminal ? SIGINT : SIGTERM;
    TTracker tracker(c.File1, c.File2);
    // The watcher sends the signal itself, to look at once whether the program still took it.
    c.Signalled = RunProgram({QStringLiteral("/direction:both")}, c.Config, m.Terminal, [&](const TProgramState& s) {
      if (c.Sent) return 0;
      const TTimeline& t = tracker.Update(s, sig);
      bool due = false;
      switch (m.When) {
        case TWhen::Handlers: due = t.Handlers >= 0 && s.ElapsedMs >= t.Handlers + m.Ms; break;
        case TWhen::At: due = t.Handlers >= 0 && s.ElapsedMs >= m.Ms; break;
        case TWhen::Opened1: due = t.Opened1 >= 0 && s.ElapsedMs >= t.Opened1 + m.Ms; break;
        case TWhen::Opened2: due = t.Opened2 >= 0 && s.ElapsedMs >= t.Opened2 + m.Ms; break;
        case TWhen::FirstProgress: due = t.FirstProgress >= 0; break;
        case TWhen::Family: due = t.Updates.count(m.Family) && t.Updates.at(m.Family) >= m.Updates; break;
        case TWhen::Drawing: due = t.Drawings.count(m.Family) && t.Drawings.at(m.Family) >= m.Updates; break;
        case TWhen::Over: due = t.Closed; break;
      }
      if (!due) return 0;
      c.RunOver = t.Closed;
      ::kill(s.Pid, sig);
      c.Sent = true;
      c.SentAtMs = s.ElapsedMs;
      c.Ignored = ProcessIgnores(s.Pid, sig);
      return 0;
    }, 400);
    if (!c.Sent) c.Missed = QStringLiteral("the run ended before its moment");
    c.Completion = RunProgram({QStringLiteral("/direction:both")}, c.Config, false);
  }
};

}  // namespace

// A signal at any moment of a run acts as Cancel, and the next run completes the work.
TEST_F(SignalSweep, SignalsAtEveryMomentCancelTheRun) {
  QElapsedTimer timer;
  timer.start();
  Fill(1, 2000, 6);
  Fill(2, 1000, 6);
  for (auto& db : FDB) db.reset();
  std::printf("[ SIGNALS ] filled in %lld ms\n", static_cast<long long>(timer.elapsed()));
  const QString start1 = FFile[1] + QStringLiteral(".start"), start2 = FFile[2] + QStringLiteral(".start");
  ASSERT_TRUE(QFile::copy(FFile[1], start1));
  ASSERT_TRUE(QFile::copy(FFile[2], start2));
  auto prepare = [&](TCase& c, const QString& Name) {
    c.Folder = TempPath(Name);
    ASSERT_TRUE(QDir().mkpath(c.Folder));
    c.File1 = c.Folder + QStringLiteral("/first.qiro");
    c.File2 = c.Folder + QStringLiteral("/second.qiro");
    c.Config = c.Folder + QStringLiteral("/config");
    ASSERT_TRUE(QFile::copy(start1, c.File1));
    ASSERT_TRUE(QFile::copy(start2, c.File2));
    WriteSettings(c.Config, c.File1, c.File2, kItems);
  };

  // An uninterrupted run on a terminal: what it leaves, and when it shows its steps.
  TCase whole;
  prepare(whole, QStringLiteral("whole"));
  TTracker tracker(whole.File1, whole.File2);
  whole.Signalled = RunProgram({QStringLiteral("/direction:both")}, whole.Config, true, [&](const TProgramState& s) {
    tracker.Update(s, SIGINT);
    return 0;
  }, 400);
  ASSERT_EQ(whole.Signalled.Status, 0) << whole.Signalled.Output.toStdString();
  const TTimeline line = tracker.Line();
  const qint64 end = whole.Signalled.EndedAtMs;
  ASSERT_GE(line.Handlers, 0) << "the program never caught SIGINT";
  ASSERT_GE(line.Opened1, 0);
  ASSERT_GE(line.Opened2, line.Opened1);
  ASSERT_GE(line.FirstProgress, line.Opened2);
  const QStringList wanted = Dump(whole.File1, whole.File2);
  std::printf("[ SIGNALS ] an uninterrupted run: handlers at %lld ms, first file opened at %lld, second at %lld, "
              "first progress at %lld, end at %lld; progress:",
              static_cast<long long>(line.Handlers), static_cast<long long>(line.Opened1),
              static_cast<long long>(line.Opened2), static_cast<long long>(line.FirstProgress),
              static_cast<long long>(end));
  for (const auto& [family, n] : line.Updates) std::printf(" %s %d,", family.toUtf8().constData(), n);
  std::printf(" the last \"%s\"\n", line.LastDrawing.toUtf8().constData());

  const qint64 open1 = line.Opened2 - line.Opened1, open2 = line.FirstProgress - line.Opened2;
  const auto half = [&](const char* family) {
    return std::max(1, line.Updates.count(QLatin1String(family)) ? line.Updates.at(QLatin1String(family)) / 2 : 1);
  };
  std::vector<TMoment> moments = {
      Moment("SIGINT as soon as it is caught", true, TWhen::Handlers),
      Moment("SIGINT 500 ms after it is caught", true, TWhen::Handlers, 500),
      Moment("SIGINT when the first file is opened", true, TWhen::Opened1),
      Moment("SIGINT when the second file is opened", true, TWhen::Opened2),
      Moment("SIGINT in the users step (first progress)", true, TWhen::FirstProgress),
      Moment("SIGINT amid the contacts", true, TWhen::Family, 0, "contacts", half("contacts")),
      // The last steps of the run show no progress of their own.
      Moment("SIGINT at the last progress", true, TWhen::Drawing, 0, line.LastDrawing,
             line.Drawings.count(line.LastDrawing) ? line.Drawings.at(line.LastDrawing) : 1),
      Moment("SIGTERM as soon as it is caught", false, TWhen::Handlers),
      Moment("SIGTERM 300 ms after it is caught", false, TWhen::Handlers, 300),
      Moment("SIGTERM 800 ms after it is caught", false, TWhen::Handlers, 800),
      Moment("SIGTERM when the first file is opened", false, TWhen::Opened1),
      Moment("SIGTERM amid the first open", false, TWhen::Opened1, open1 / 2),
      Moment("SIGTERM when the second file is opened", false, TWhen::Opened2),
      Moment("SIGTERM amid the second open", false, TWhen::Opened2, open2 / 2),
      Moment("SIGTERM about the users step", false, TWhen::Opened2, open2),
      Moment("SIGTERM at half the run", false, TWhen::At, end / 2),
      Moment("SIGTERM after the run, while the program ends", false, TWhen::Over),
  };
  const quint32 seed = qEnvironmentVariableIsSet("QIRO_SIGNAL_SWEEP_SEED")
                           ? static_cast<quint32>(qEnvironmentVariableIntValue("QIRO_SIGNAL_SWEEP_SEED"))
                           : static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
  QRandomGenerator random(seed);
  for (int i = 0; i < 3; ++i) {
    const bool terminal = i % 2 == 0;
    const qint64 ms = static_cast<qint64>(random.bounded(static_cast<quint32>(end)));
    moments.push_back(Moment(QStringLiteral("%1 at %2 ms (random)").arg(terminal ? "SIGINT" : "SIGTERM").arg(ms),
                             terminal, TWhen::At, ms));
    moments.back().Random = true;
  }
  std::printf("[ SIGNALS ] random moments with seed %u (QIRO_SIGNAL_SWEEP_SEED)\n", seed);
  std::fflush(stdout);

  std::vector<TCase> cases(moments.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].Moment = moments[i];
    prepare(cases[i], QStringLiteral("case%1").arg(i));
  }
  ASSERT_FALSE(HasFatalFailure());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < Workers(); ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < cases.size();) RunCase(cases[i]);
    });
  for (auto& t : workers) t.join();
  std::printf("[ SIGNALS ] filled and ran in %lld ms\n", static_cast<long long>(timer.elapsed()));
  std::fflush(stdout);

  for (TCase& c : cases) {
    const int sig = c.Moment.Terminal ? SIGINT : SIGTERM;
    const TProgramRun& r = c.Signalled;
    std::printf("[ SIGNALS ] %s: sent at %lld ms, status %d%s%s%s\n", c.Moment.Name.toUtf8().constData(),
                static_cast<long long>(c.SentAtMs), r.Status, c.RunOver ? " (after the run's end)" : "",
                c.Ignored ? " (ignored)" : "",
                c.Missed.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(c.Missed)));
    SCOPED_TRACE(c.Moment.Name.toStdString());
    const bool cancelled = r.Output.contains(GetLangStr(1719));
    if (!c.Moment.Random) {
      EXPECT_TRUE(c.Sent) << "the moment never came";
    }
    const bool cancelStatus = r.Status == 128 + sig && cancelled;
    const bool ownStatus = r.Status == 0 && !cancelled;
    if (!c.Sent || c.RunOver) {
      // After the run's end the program had already let the signals go.
      EXPECT_TRUE(ownStatus) << r.Output.toStdString();
      if (c.Sent) {
        EXPECT_TRUE(c.Ignored) << "the program still took the signal after its run";
      }
    } else if (c.Ignored) {
      // Sent about the moment the run had committed all it writes: it may have come just before.
      EXPECT_TRUE(cancelStatus || ownStatus) << r.Status << "\n" << r.Output.toStdString();
    } else {
      EXPECT_EQ(r.Status, 128 + sig) << r.Output.toStdString();
      EXPECT_TRUE(cancelled) << r.Output.toStdString();
    }
    EXPECT_FALSE(r.Output.contains(GetLangStr(80) + u':')) << r.Output.toStdString();
    EXPECT_FALSE(SanitizerReport(r.Output)) << r.Output.toStdString();
    EXPECT_EQ(c.Completion.Status, 0) << c.Completion.Output.toStdString();
    EXPECT_FALSE(SanitizerReport(c.Completion.Output)) << c.Completion.Output.toStdString();
    const QStringList got = Dump(c.File1, c.File2);
    EXPECT_TRUE(got == wanted) << EveryKind::Differences(got, wanted);
  }
  std::fflush(stdout);
}
