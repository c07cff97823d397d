#include "AppFixture.h"

#include <QDir>
#include <QProcess>
#include <csignal>

#include "app/CommandPrompt.h"
#include "database/Data.h"
#include "foundation/LangStr.h"

// Exactly one argument "/direction:" and a direction word; the whole argument is compared
// without regard to case, anything after the word (even a blank) asks for no run.
TEST(CommandLine, DirectionOfTheArguments) {
  const struct {
    QStringList Args;
    int Direction;
  } cases[] = {
      {{"/direction:both"}, 3},
      {{"/DIRECTION:BOTH"}, 3},
      {{"/direction:right"}, 1},
      {{"/Direction:Left"}, 2},
      {{"/direction:both "}, 0},
      {{"/direction:both", "/direction:both"}, 0},
      {{}, 0},
      {{"/direction:"}, 0},
      {{"direction:both"}, 0},
      {{"/direction:up"}, 0},
      {{" /direction:both"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.join(u',').toStdString());
    EXPECT_EQ(CommandLineDirection(c.Args), c.Direction);
  }
}

// A server field loses its leading "\\"; a path field "\\server\path" becomes the path on that
// server, kept as it stands when it has a drive letter and made a root path otherwise.
TEST(CommandLine, ServerDatabaseNames) {
  const struct {
    QString Server, Path, Name;
  } cases[] = {
      {"db.example", "/var/lib/qiro/a.qiro", "db.example:/var/lib/qiro/a.qiro"},
      {"\\\\db.example", "/data/a.qiro", "db.example:/data/a.qiro"},
      {"srv", "\\\\srv\\C:\\Data\\a.qiro", "srv:C:\\Data\\a.qiro"},
      {"srv", "\\\\srv\\var\\db\\a.qiro", "srv:/var/db/a.qiro"},
      {"srv", "\\\\nothing-after", "srv:\\\\nothing-after"},
      {"srv", "C:\\Data\\a.qiro", "srv:C:\\Data\\a.qiro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    EXPECT_EQ(ServerDatabaseName(c.Server, c.Path), c.Name);
  }
}

// The saved databases are synchronized in the direction asked for, with no progress window, no
// message box and no change to the histories; a command line that asks for no run opens nothing.
TEST_F(AppTest, CommandLineSynchronizesTheSavedDatabases) {
  const QStringList both = {"Ann", "Bob"}, ann = {"Ann"}, bob = {"Bob"};
  const struct {
    QStringList Args;
    bool Result;
    QStringList First, Second;
  } cases[] = {
      {{"/DIRECTION:BOTH"}, true, both, both},
      {{"/direction:right"}, true, ann, both},
      {{"/direction:left"}, true, both, bob},
      {{"/direction:both "}, false, ann, bob},
      {{"/direction:both", "/direction:both"}, false, ann, bob},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.join(u',').toStdString());
    SyncTest::SetUp();
    AnnAndBob();
    LocDBFile1 = FFile[1];
    LocDBFile2 = FFile[2];
    UI.ClearCalls();
    EXPECT_EQ(SynchrCommandPrompt(c.Args), c.Result);
    EXPECT_TRUE(UI.Calls().empty());
    EXPECT_TRUE(FilesHistory.isEmpty() && LoginsHistory.isEmpty());
    EXPECT_EQ(Names(1), c.First);
    EXPECT_EQ(Names(2), c.Second);
  }
}

// A protected database opens with its saved data password, without asking.
TEST_F(AppTest, CommandLineUsesTheSavedDataPassword) {
  Protect(2, QStringLiteral("secret"));
  AnnAndBob();
  LocDBFile1 = FFile[1];
  LocDBFile2 = FFile[2];
  LocPass2 = QStringLiteral("secret");
  FPassword[2] = LocPass2;
  EXPECT_TRUE(SynchrCommandPrompt({QStringLiteral("/direction:right")}));
  EXPECT_EQ(UI.Count(TFrontendCall::InputPassword), 0);
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
}

// A saved local file that does not exist is not created: the open fails and nothing runs.
TEST_F(AppTest, CommandLineCreatesNoMissingFile) {
  AnnAndBob();
  LocDBFile1 = FFile[1];
  LocDBFile2 = TempPath(QStringLiteral("missing.qiro"));
  EXPECT_FALSE(SynchrCommandPrompt({QStringLiteral("/direction:both")}));
  EXPECT_FALSE(QFile::exists(LocDBFile2));
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
}

// The program itself, started without a display and with settings of its own: a run of two
// saved local databases ends with exit code 0; a saved file that does not exist is not created,
// and the program, having no window to fall back to, names it and ends with a non-zero code.
TEST_F(AppTest, ProgramRunsTheCommandLineWithoutADisplay) {
  AnnAndBob();
  const QString config = TempPath(QStringLiteral("config"));
  const QString folder = config + QStringLiteral("/QIRO Synchronizer");
  ASSERT_TRUE(QDir().mkpath(folder));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  const QString ini = folder + QStringLiteral("/QIRO Synchronizer.ini");
  auto run = [&](const QString& second, QString* errors) {
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[Options]\nLanguageFile=English.lng\nDBType1=0\nDBType2=0\nLocDBFile1=%1\n"
                           "LocDBFile2=%2\nAllowDelete=0\nSyncItems=1\n")
                .arg(FFile[1], second)
                .toUtf8());
    f.close();
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ProgramFolder() + QStringLiteral("QIROSync"), {QStringLiteral("/direction:both")});
    EXPECT_TRUE(p.waitForFinished(180000));
    *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  QString errors;
  EXPECT_EQ(run(FFile[2], &errors), 0) << errors.toStdString();
  EXPECT_EQ(Names(1), QStringList({"Ann", "Bob"}));
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
  CloseBoth();

  const QString missing = TempPath(QStringLiteral("missing.qiro"));
  EXPECT_NE(run(missing, &errors), 0);
  EXPECT_FALSE(QFile::exists(missing));
  EXPECT_TRUE(errors.contains(missing)) << errors.toStdString();
  // The histories stay as they were: the settings written at the end hold no file.
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("[Files]"));
}

// With a display a run that fails says why as the window's other messages do, in an error box,
// and the program ends with status 1; what the run wrote is rolled back.
TEST_F(AppTest, FailedCommandLineRunShowsItsMessageInABox) {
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
  LocDBFile1 = FFile[1];
  LocDBFile2 = FFile[2];
  UI.ClearCalls();
  int status = 0;
  EXPECT_EQ(RunCommandLineReporting({QStringLiteral("/direction:both")}, true, status), TCommandLineResult::Done);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(UI.Count(TFrontendCall::MessageBox), 1);
  const TFrontendCall& box = UI.Calls().back();
  EXPECT_EQ(box.Kind, TFrontendCall::MessageBox);
  EXPECT_EQ(box.Caption, GetLangStr(80));
  EXPECT_TRUE(box.Text.contains(QLatin1String("refused by the test"))) << box.Text.toStdString();
  EXPECT_EQ(Names(2), QStringList({"Bob"}));
}

// A signal that comes as the run makes its last commit cancels the run, though no cancel point
// follows: the run ends cancelled with the signal's status, what it committed stays, and the
// next run completes. A one-way run ends with writing the settings it copies.
TEST_F(AppTest, ASignalUpToTheRunsLastCommitCancelsIt) {
  // The commits of a run, counted by the SQL log's line written just before each of them.
  int commits = 0, raiseAt = 0;
  DebugMode = true;
  TDB::SetSQLLogWriter([&](const QString& Line) {
    if (Line == QLatin1String("CommitTr") && ++commits == raiseAt) std::raise(SIGINT);
  });
  struct TLogOff {
    ~TLogOff() {
      TDB::SetSQLLogWriter(nullptr);
      DebugMode = false;
    }
  } logOff;
  auto run = [&] {
    commits = 0;
    return RunCommandLine({QStringLiteral("/direction:right")}, false);
  };
  auto given = [&] {
    SyncTest::SetUp();
    AnnAndBob();
    LocDBFile1 = FFile[1];
    LocDBFile2 = FFile[2];
  };
  given();
  ASSERT_EQ(run(), TCommandLineResult::Done);
  const int last = commits;
  ASSERT_GT(last, 0);

  given();
  raiseAt = last;
  EXPECT_EQ(run(), TCommandLineResult::Cancelled);
  EXPECT_EQ(commits, last);
  EXPECT_EQ(CancelSignal(), SIGINT);
  raiseAt = 0;
  EXPECT_EQ(run(), TCommandLineResult::Done);
  EXPECT_EQ(Names(1), QStringList({"Ann"}));
  EXPECT_EQ(Names(2), QStringList({"Ann", "Bob"}));
}
