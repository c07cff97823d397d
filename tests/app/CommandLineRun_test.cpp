// The program itself on the command line, started as a subprocess without a display and with
// settings of its own: what it says on stderr, its exit statuses, the progress line on a
// terminal, a failing run, and SIGINT/SIGTERM as Cancel.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QProcess>
#include <functional>
#include <vector>

#include "AppFixture.h"
#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "support/ProgramRun.h"

namespace {

struct TRun {
  int Status = -1;  ///< exit status; 1000 + signal when the program was killed
  QString Output;   ///< stderr (and, on a terminal, stdout)
};

/// An X server of the test's own (Xvfb), for runs whose boxes a user could answer.
class TXServer {
 public:
  TXServer() {
    // -displayfd: the server picks a free display and writes its number once it takes clients.
    // It gets none of the test's other descriptors: one of a database file would keep that
    // file's lock, and the program could not open it while the server runs.
    FProcess.start(QStringLiteral("bash"),
                   {"-c", "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done 2>/dev/null; "
                          "exec Xvfb -displayfd 1 -nolisten tcp -screen 0 800x600x24"});
    if (!FProcess.waitForStarted(10000)) return;
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
      FProcess.waitForReadyRead(200);
      out += FProcess.readAllStandardOutput();
    }
    if (out.contains('\n')) FDisplay = u':' + QString::fromLatin1(out.trimmed());
  }
  ~TXServer() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) FProcess.kill();
    FProcess.waitForFinished();
  }
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;
  /// ":N"; empty when no server could be started.
  QString Display() const { return FDisplay; }

 private:
  QProcess FProcess;
  QString FDisplay;
};

}  // namespace

class CommandLineRunTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    FConfig = TempPath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(FConfig + QStringLiteral("/QIRO Synchronizer")));
  }

  QString Ini() const { return FConfig + QStringLiteral("/QIRO Synchronizer/QIRO Synchronizer.ini"); }

  /// Settings naming the two local files (and the given further lines of [Options]).
  void Settings(const QString& Second, const QString& Extra = QString(), bool Databases = true) {
    QFile f(Ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text = QStringLiteral("[Options]\nLanguageFile=English.lng\nDBType1=0\nDBType2=0\nAllowDelete=0\nSyncItems=1\n");
    if (Databases) text += QStringLiteral("LocDBFile1=%1\nLocDBFile2=%2\n").arg(FFile[1], Second);
    f.write((text + Extra).toUtf8());
  }

  /// Runs the program with its stderr on a pipe (not a terminal). Display: a platform for
  /// windows (offscreen), or an X display (":5"); a run that has not ended within Wait ms is
  /// stopped (status -1).
  TRun Run(const QStringList& Args, const QString& Display = QString(), int Wait = 300000) {
    QProcess p;
    QProcessEnvironment env;
    for (const std::string& e : ProgramEnvironment(FConfig)) {
      const QString s = QString::fromStdString(e);
      env.insert(s.section(u'=', 0, 0), s.section(u'=', 1));
    }
    if (Display.startsWith(u':'))
      env.insert(QStringLiteral("DISPLAY"), Display);
    else if (!Display.isEmpty())
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), Display);
    p.setProcessEnvironment(env);
    p.start(FProgram, Args);
    if (!p.waitForFinished(Wait)) {
      p.kill();
      p.waitForFinished();
      return {-1, QString::fromUtf8(p.readAllStandardError())};
    }
    TRun r;
    r.Output = QString::fromUtf8(p.readAllStandardError());
    r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1000;
    return r;
  }

  /// Runs the program on a pseudo-terminal. When the output first contains Trigger, sends
  /// Signal to the program.
  TRun RunOnTerminal(const QStringList& Args, const QString& Trigger = QString(), int Signal = 0) {
    const TProgramRun p = RunProgramOnTerminal(Args, FConfig, [&](const QByteArray& out) {
      return Signal != 0 && QString::fromUtf8(out).contains(Trigger) ? Signal : 0;
    }, 80, 300000);
    if (Signal != 0) {
      EXPECT_TRUE(p.Signalled) << "the run ended before it showed " << Trigger.toStdString();
    }
    return {p.Status, p.Output};
  }

  QString FConfig;
  QString FProgram = ProgramFolder() + QStringLiteral("QIROSync");
};

// Without a display the console says what went wrong and where the settings are: a missing
// file by its name and the system's reason (no OK/Cancel line), a missing and a wrong saved
// data password by the settings value that holds it, and for an unknown argument or settings
// without databases the usage with the settings file's full path and its keys.
TEST_F(CommandLineRunTest, ConsoleTexts) {
  Protect(2, QStringLiteral("secret"));
  AnnAndBob();
  const QString missing = TempPath(QStringLiteral("missing.qiro"));
  const QString wrong = QString::fromLatin1(CryptString("wrong"));
  const struct {
    const char* Name;
    QStringList Args;
    QString Second, Extra;
    bool Databases;
    int Status;
    QStringList Says, Never;
  } cases[] = {
      {"missing file", {"/direction:both"}, missing, {}, true, 1,
       {QStringLiteral("\"%1\" cannot be opened: No such file or directory").arg(missing),
        QStringLiteral("\"QIROSync /create:%1\" makes a new empty one").arg(missing)},
       {"Press OK", "no main window", "Usage"}},
      {"no data password", {"/direction:both"}, FFile[2], {}, true, 1,
       {FFile[2], "No data password is saved (LocPass2 in " + Ini() + ")"},
       {"wrong", "Usage"}},
      {"wrong data password", {"/direction:both"}, FFile[2], "LocPass2=" + wrong + "\n", true, 1,
       {FFile[2], "The saved data password (LocPass2 in " + Ini() + ") does not open it"},
       {"No data password", "Usage"}},
      {"unknown argument", {"/direction:sideways"}, FFile[2], {}, true, 2,
       {"/direction:both | /direction:right | /direction:left", Ini(), "LocDBFile1", "NetFile2", "DBType1"},
       {"No databases are saved"}},
      {"no saved databases", {"/direction:both"}, FFile[2], {}, false, 2,
       {"No databases are saved", "/direction:both | /direction:right | /direction:left", Ini(), "LocDBFile2"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings(c.Second, c.Extra, c.Databases);
    const TRun r = Run(c.Args);
    EXPECT_EQ(r.Status, c.Status) << r.Output.toStdString();
    for (const QString& s : c.Says) EXPECT_TRUE(r.Output.contains(s)) << s.toStdString() << "\n" << r.Output.toStdString();
    for (const QString& s : c.Never) EXPECT_FALSE(r.Output.contains(s)) << s.toStdString() << "\n" << r.Output.toStdString();
  }
  EXPECT_FALSE(QFile::exists(missing));
  EXPECT_EQ(Names(2), QStringList({"Bob"}));
}

// Whenever nobody could answer a box (a platform that shows no window, a standard input that is
// no terminal, also with an X display) a command-line run ends on the console at once: a file
// that cannot be opened with status 1 and its message, settings without databases with the
// usage and status 2.
TEST_F(CommandLineRunTest, NobodyToAnswerABoxEndsOnTheConsole) {
  const TXServer x;
  AnnAndBob();
  const QString missing = TempPath(QStringLiteral("missing.qiro"));
  QStringList platforms{QStringLiteral("offscreen"), QStringLiteral("minimal")};
  if (!x.Display().isEmpty()) platforms << x.Display();
  for (const QString& platform : platforms) {
    SCOPED_TRACE(platform.toStdString());
    Settings(missing);
    QElapsedTimer timer;
    timer.start();
    TRun r = Run({QStringLiteral("/direction:both")}, platform, 60000);
    EXPECT_EQ(r.Status, 1) << "-1: it waited on a box nobody sees\n" << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("\"%1\" cannot be opened").arg(missing))) << r.Output.toStdString();
    EXPECT_LT(timer.elapsed(), 30000);
    Settings(FFile[2], {}, false);
    r = Run({QStringLiteral("/direction:both")}, platform, 60000);
    EXPECT_EQ(r.Status, 2) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QLatin1String("No databases are saved"))) << r.Output.toStdString();
  }
  EXPECT_FALSE(QFile::exists(missing));
}

// With a display and a user at the terminal that started it, a run shows the database layer's
// box for a file it cannot open and its password dialog for a protected file without a saved
// password (saying so on the console too). A SIGINT or SIGTERM while one is up answers it with
// Cancel: the run ends at once as cancelled, with 128 + the signal.
TEST_F(CommandLineRunTest, SignalEndsARunWaitingOnABox) {
  const TXServer x;
  if (x.Display().isEmpty()) GTEST_SKIP() << "Xvfb could not be started (package xvfb)";
  Protect(2, QStringLiteral("secret"));
  AnnAndBob();
  const struct {
    const char* Name;
    QString Second, Shows;
  } cases[] = {
      {"a file it cannot open", TempPath(QStringLiteral("missing.qiro")), QStringLiteral("The database file cannot be opened.")},
      {"a data password", FFile[2], QStringLiteral("A password is asked for in a dialog")},
  };
  for (const auto& c : cases) {
    Settings(c.Second);
    for (const int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(c.Name) + ", signal " + std::to_string(sig));
      // The console says the box is up; a program that says nothing gets the signal after
      // 20 s, when its box is up long since.
      const TProgramRun r = RunProgram(
          {QStringLiteral("/direction:both")}, FConfig, true,
          [&](const TProgramState& s) { return QString::fromUtf8(s.Output).contains(c.Shows) || s.ElapsedMs > 20000 ? sig : 0; },
          80, 60000, {QStringLiteral("DISPLAY=") + x.Display()});
      EXPECT_TRUE(r.Output.contains(c.Shows)) << r.Output.toStdString();
      EXPECT_EQ(r.Status, 128 + sig) << r.Output.toStdString();
      EXPECT_TRUE(r.Output.contains(GetLangStr(1719))) << r.Output.toStdString();
      EXPECT_LT(r.EndedAtMs - r.SignalledAtMs, 10000);
    }
  }
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
}

// A login that the server refuses (a wrong password, a user it does not know) names the
// database, the server, the user and the settings values that hold the login.
TEST_F(CommandLineRunTest, RefusedServerLoginNamesItsSettings) {
  QIRO_REQUIRE_TEST_SERVER();
  const TTestServer s = TestServer();
  const QString conn = TestServerDatabase(QStringLiteral("cmdline_login.qiro"));
  CopyTemplateDatabase(ExtractDBFileName(conn));
  AnnAndBob();
  const struct {
    const char* Name;
    QString User, Password;
  } cases[] = {
      {"wrong password", s.User, s.Password + QStringLiteral("-wrong")},
      {"unknown user", QStringLiteral("NO_SUCH_LOGIN"), s.Password},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile f(Ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[Options]\nLanguageFile=English.lng\nSyncItems=1\nDBType1=0\nLocDBFile1=%1\n"
                           "DBType2=1\nServer2=%2\nNetFile2=%3\nNetLogin2=%4\nNetPass2=%5\n")
                .arg(FFile[1], s.Host, ExtractDBFileName(conn), QString::fromLatin1(CryptString(c.User.toUtf8())),
                     QString::fromLatin1(CryptString(c.Password.toUtf8())))
                .toUtf8());
    f.close();
    const TRun r = Run({QStringLiteral("/direction:both")});
    EXPECT_EQ(r.Status, 1) << r.Output.toStdString();
    for (const QString& said : {GetLangStr(3322), QStringLiteral("\"%1\"").arg(conn), s.Host,
                                QStringLiteral("\"%1\"").arg(c.User), QStringLiteral("NetLogin2"),
                                QStringLiteral("NetPass2"), Ini()})
      EXPECT_TRUE(r.Output.contains(said)) << said.toStdString() << "\n" << r.Output.toStdString();
  }
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
}

// A request for help prints the usage on stdout and ends with 0, with a display or without;
// "/create:FILE" makes a new empty database that a run then synchronizes, and leaves a file
// that exists alone.
TEST_F(CommandLineRunTest, HelpAndANewDatabase) {
  for (const char* arg : {"--help", "-h", "/?"})
    for (const char* display : {"", "offscreen"}) {
      SCOPED_TRACE(std::string(arg) + " " + display);
      QProcess p;
      QProcessEnvironment env;
      for (const std::string& e : ProgramEnvironment(FConfig)) {
        const QString v = QString::fromStdString(e);
        env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
      }
      if (*display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(display));
      p.setProcessEnvironment(env);
      p.start(FProgram, {QLatin1String(arg)});
      ASSERT_TRUE(p.waitForFinished(60000)) << "it waited, a window up";
      EXPECT_EQ(p.exitCode(), 0);
      const QString out = QString::fromUtf8(p.readAllStandardOutput());
      EXPECT_TRUE(out.contains(QLatin1String("/direction:both | /direction:right | /direction:left"))) << out.toStdString();
      EXPECT_TRUE(out.contains(QLatin1String("/create:FILE"))) << out.toStdString();
    }

  AddContact(1, QStringLiteral("Ann"), QStringLiteral("First"));
  CloseBoth();
  const QString made = TempPath(QStringLiteral("made.qiro"));
  TRun r = Run({QStringLiteral("/create:") + made});
  EXPECT_EQ(r.Status, 0) << r.Output.toStdString();
  EXPECT_TRUE(r.Output.contains(made)) << r.Output.toStdString();
  Settings(made);
  r = Run({QStringLiteral("/direction:both")});
  EXPECT_EQ(r.Status, 0) << r.Output.toStdString();
  auto db = OpenTestDB(made);
  EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from Contacts")), 1);
  db->Close();
  const qint64 size = QFileInfo(made).size();
  r = Run({QStringLiteral("/create:") + made});
  EXPECT_EQ(r.Status, 1) << r.Output.toStdString();
  EXPECT_TRUE(r.Output.contains(QLatin1String("exists already"))) << r.Output.toStdString();
  EXPECT_EQ(QFileInfo(made).size(), size);
}

// On a terminal the progress is one line rewritten in place, ending with the completion text;
// on a pipe a run that ends well prints nothing at all.
TEST_F(CommandLineRunTest, ProgressLineOnlyOnATerminal) {
  AnnAndBob();
  Settings(FFile[2]);
  const TRun tty = RunOnTerminal({QStringLiteral("/direction:right")});
  EXPECT_EQ(tty.Status, 0) << tty.Output.toStdString();
  EXPECT_TRUE(tty.Output.contains(QStringLiteral("\r\033[K"))) << tty.Output.toStdString();
  EXPECT_TRUE(tty.Output.contains(u'%')) << tty.Output.toStdString();
  EXPECT_TRUE(tty.Output.trimmed().endsWith(GetLangStr(1717))) << tty.Output.toStdString();
  // Rewritten in place: nothing but the completion text starts a new line.
  EXPECT_EQ(tty.Output.count(u'\n'), 1) << tty.Output.toStdString();

  const TRun pipe = Run({QStringLiteral("/direction:left")});
  EXPECT_EQ(pipe.Status, 0);
  EXPECT_EQ(pipe.Output, QString());
  EXPECT_EQ(Names(1), QStringList({"Ann", "Bob"}));
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
}

// A run that fails is no crash: its message on stderr, exit status 1, what it wrote rolled
// back, and both databases closed (a following run opens them).
TEST_F(CommandLineRunTest, FailedRunEndsWithItsMessage) {
  AnnAndBob();
  {
    auto db = OpenTestDB(FFile[2]);
    db->ExecSQLStrings(1,
                       "create exception E_REFUSED 'refused by the test';\n"
                       "set term ^ ;\n"
                       "create trigger T_REFUSE for Contacts before insert as begin exception E_REFUSED; end^\n"
                       "set term ; ^\n",
                       false, false);
    db->Close();
  }
  Settings(FFile[2]);
  const TRun r = Run({QStringLiteral("/direction:both")});
  EXPECT_EQ(r.Status, 1) << r.Output.toStdString();
  EXPECT_TRUE(r.Output.contains(QLatin1String("refused by the test"))) << r.Output.toStdString();
  EXPECT_FALSE(r.Output.contains(QLatin1String("terminate"))) << r.Output.toStdString();
  EXPECT_EQ(Names(2), QStringList({"Bob"}));
  CloseBoth();
  {
    auto db = OpenTestDB(FFile[2]);
    db->ExecSQLStrings(1, "drop trigger T_REFUSE;", false, false);
    db->Close();
  }
  EXPECT_EQ(Run({QStringLiteral("/direction:both")}).Status, 0);
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
}

// SIGINT and SIGTERM in the middle of a run act as the Cancel button: the run stops at its next
// cancel point, says so, and the program ends with 128 + the signal of its own accord; a second
// SIGINT ends it at once. A later run ends the work.
TEST_F(CommandLineRunTest, SignalsCancelTheRun) {
  WithContacts(1, [](TContactList& l) {
    for (int i = 0; i < 3000; ++i) {
      TContact* c = l.AddNew();
      c->SetFieldByID(cfFirstName, QStringLiteral("Person%1").arg(i, 4, 10, QLatin1Char('0')));
      c->SetFieldByID(cfLastName, QStringLiteral("Many"));
    }
  });
  CloseBoth();
  Settings(FFile[2]);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const TRun r = RunOnTerminal({QStringLiteral("/direction:right")}, QStringLiteral("%"), sig);
    EXPECT_EQ(r.Status, 128 + sig) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(GetLangStr(1719))) << r.Output.toStdString();
    EXPECT_FALSE(r.Output.contains(GetLangStr(1717))) << r.Output.toStdString();
    EXPECT_LT(Names(2).size(), 3000);
    CloseBoth();
  }
  // A second Ctrl-C ends the program at once, as the signal does by default.
  const TProgramRun twice = RunProgram({QStringLiteral("/direction:right")}, FConfig, true, [](const TProgramState& s) {
    if (!s.Output.contains('%')) return 0;
    // The second only once the first has been taken: two pending ones would count as one.
    ::kill(s.Pid, SIGINT);
    for (int i = 0; i < 2000 && SignalPending(s.Pid, SIGINT); ++i) usleep(1000);
    return int(SIGINT);
  });
  EXPECT_EQ(twice.Status, 1000 + SIGINT) << twice.Output.toStdString();
  const TRun r = Run({QStringLiteral("/direction:right")});
  EXPECT_EQ(r.Status, 0) << r.Output.toStdString();
  EXPECT_EQ(Names(2).size(), 3000);
}

// Installed into a prefix (one with a space in its path), the program runs from PREFIX/bin
// without a display on two databases, finding its language files and Firebird; the desktop
// entry starts it from there, its path quoted.
TEST_F(CommandLineRunTest, InstalledProgramRuns) {
  const QString prefix = TempPath(QStringLiteral("my programs"));
  QProcess install;
  install.start(QStringLiteral(QIRO_CMAKE), {"--install", QStringLiteral(QIRO_BUILD_DIR), "--prefix", prefix});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
  for (const char* file : {"bin/QIROSync", "lib/qiro-synchronizer/QIROSync", "lib/qiro-synchronizer/Languages/English.lng",
                           "share/applications/qiro-synchronizer.desktop",
                           "share/icons/hicolor/scalable/apps/qiro-synchronizer.svg"})
    EXPECT_TRUE(QFile::exists(prefix + u'/' + QLatin1String(file))) << file;
  QFile desktop(prefix + QStringLiteral("/share/applications/qiro-synchronizer.desktop"));
  ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
  const QString entry = QString::fromUtf8(desktop.readAll());
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"%1/bin/QIROSync\"\n").arg(prefix))) << entry.toStdString();
  EXPECT_TRUE(entry.contains(QLatin1String("\nName=QIRO Synchronizer\n")));
  EXPECT_TRUE(entry.contains(QLatin1String("\nIcon=qiro-synchronizer\n")));

  AnnAndBob();
  Settings(FFile[2]);
  FProgram = prefix + QStringLiteral("/bin/QIROSync");
  const TRun r = Run({QStringLiteral("/direction:both")});
  EXPECT_EQ(r.Status, 0) << r.Output.toStdString();
  EXPECT_EQ(Names(1), QStringList({"Ann", "Bob"}));
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
}

// Without its language files the program cannot start: with a display it says so in a message
// box (the program waits for it to be closed, and stderr stays empty); without one on stderr.
TEST_F(CommandLineRunTest, MissingLanguageFilesWithAndWithoutADisplay) {
  const QString folder = TempPath(QStringLiteral("bare"));
  ASSERT_TRUE(QDir().mkpath(folder));
  FProgram = folder + QStringLiteral("/QIROSync");
  ASSERT_TRUE(QFile::copy(ProgramFolder() + QStringLiteral("QIROSync"), FProgram));
  const QString text = QString::fromLatin1(LangFileMissingText);

  const TRun console = Run({});
  EXPECT_EQ(console.Status, 1);
  EXPECT_TRUE(console.Output.contains(text)) << console.Output.toStdString();

  const TRun window = Run({}, QStringLiteral("offscreen"), 8000);
  EXPECT_EQ(window.Status, -1) << "the box waits for its OK: " << window.Output.toStdString();
  EXPECT_FALSE(window.Output.contains(text)) << window.Output.toStdString();
}

namespace {

/// Contacts named SideNnnn, Count of them on each side.
void ManyContacts(SyncTest& Test, const std::function<void(int, const std::function<void(TContactList&)>&)>& With,
                  int Count) {
  for (int side : {1, 2})
    With(side, [&](TContactList& l) {
      for (int i = 0; i < Count; ++i) {
        TContact* c = l.AddNew();
        c->SetFieldByID(cfFirstName, QStringLiteral("Side%1n%2").arg(side).arg(i, 3, 10, QLatin1Char('0')));
        c->SetFieldByID(cfLastName, QStringLiteral("Many"));
      }
    });
}

}  // namespace

class TwoProgramsTest : public CommandLineRunTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CommandLineRunTest::SetUp();
    if (!GetParam()) return;
    QIRO_REQUIRE_TEST_SERVER();
    UseServer(1);
    UseServer(2);
  }
  /// Settings naming both sides: the local files, or the databases on the test server.
  void BothSettings() {
    if (!GetParam()) return Settings(FFile[2]);
    const TTestServer s = TestServer();
    QString extra;
    for (int side : {1, 2})
      extra += QStringLiteral("DBType%1=1\nServer%1=%2\nNetFile%1=%3\nNetLogin%1=%4\nNetPass%1=%5\n")
                   .arg(side)
                   .arg(s.Host, FFile[side].section(u':', 1), QString::fromLatin1(CryptString(s.User.toUtf8())),
                        QString::fromLatin1(CryptString(s.Password.toUtf8())));
    QFile f(Ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((QStringLiteral("[Options]\nLanguageFile=English.lng\nAllowDelete=0\nSyncItems=1\n") + extra).toUtf8());
  }
  void Fill() {
    ManyContacts(*this, [this](int Side, const std::function<void(TContactList&)>& F) { WithContacts(Side, F); }, 300);
    CloseBoth();
    BothSettings();
  }
  /// Every contact once on each side.
  void ExpectEachContactOnce() {
    for (int side : {1, 2}) {
      const QStringList names = Names(side);
      EXPECT_EQ(names.size(), 600) << "side " << side;
      EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "side " << side;
    }
    CloseBoth();
  }
};

// Two programs at once on the same two databases: the second, started while the first is
// stopped in the middle of its run, ends with the plain message that another synchronization
// uses the database (on a local file not the engine's text about its lock) and changes
// nothing; the first then ends as if alone, and a further run finds every contact once.
TEST_P(TwoProgramsTest, TheSecondIsRefusedWithAPlainMessage) {
  Fill();
  TRun second;
  const TProgramRun first = RunProgram({QStringLiteral("/direction:both")}, FConfig, true, [&](const TProgramState& s) {
    if (!s.Output.contains('%')) return 0;
    // Stopped, the first program holds both databases as a slow run would, for as long as needed.
    ::kill(s.Pid, SIGSTOP);
    second = Run({QStringLiteral("/direction:both")}, QString(), 120000);
    return int(SIGCONT);
  });
  EXPECT_TRUE(first.Signalled) << first.Output.toStdString();
  EXPECT_EQ(first.Status, 0) << first.Output.toStdString();
  EXPECT_EQ(second.Status, 1) << second.Output.toStdString();
  EXPECT_TRUE(second.Output.contains(GetLangStr(1037).section(u'"', 0, 0))) << second.Output.toStdString();
  EXPECT_FALSE(second.Output.contains(QLatin1String("engine instance"))) << second.Output.toStdString();

  const TRun third = Run({QStringLiteral("/direction:both")});
  EXPECT_EQ(third.Status, 0) << third.Output.toStdString();
  ExpectEachContactOnce();
}

// A program killed in the middle of its run holds nothing afterwards: the next run goes ahead
// and ends with every contact once.
TEST_P(TwoProgramsTest, AKilledProgramHoldsNothing) {
  Fill();
  const TProgramRun killed = RunProgram({QStringLiteral("/direction:both")}, FConfig, true, [&](const TProgramState& s) {
    return s.Output.contains('%') ? int(SIGKILL) : 0;
  });
  EXPECT_EQ(killed.Status, 1000 + SIGKILL) << killed.Output.toStdString();
  const TRun next = Run({QStringLiteral("/direction:both")}, QString(), 120000);
  EXPECT_EQ(next.Status, 0) << next.Output.toStdString();
  ExpectEachContactOnce();
}

INSTANTIATE_TEST_SUITE_P(On, TwoProgramsTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Server" : "LocalFiles"); });
