#include "AppTestEnv.h"
#include "app/ExceptDlg.h"
#include "database/Data.h"
#include "foundation/Logs.h"
#include "foundation/Params.h"
#include "foundation/gui/GuiUtils.h"
#include "platform/Errors.h"
#include "platform/ui/ScriptedFrontend.h"

#include <QClipboard>
#include <QRegularExpression>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

const QString Separator = QString(78, '-');

/// Installs the handler with the report's hooks recorded; removes everything afterwards.
class ExceptionReport : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeHandler();
    SetUsageEventHook([this](const QString& name, const QString& value, const QString& text) {
      Events.push_back({name, value, text});
    });
    SetActiveControlStackSource([] { return QStringLiteral("10:00:01.000  MainForm SyncBtn\r\n10:00:00.500  MainForm"); });
  }
  void TearDown() override {
    SetUsageEventHook({});
    SetActiveControlStackSource({});
    SetLogStackSource({});
    SetShellOpenHandler({});
    IgnoredExceptionClasses().clear();
    UnInitializeHandler();
  }
  struct TEvent {
    QString Name, Value, Text;
  };
  std::vector<TEvent> Events;
};

[[gnu::noinline]] void ThrowDeep(int depth, const std::function<void()>& f) {
  if (depth == 0) f();
  else ThrowDeep(depth - 1, f);
  asm volatile("");
}

/// The description of what f throws, taken as the report takes it.
TExceptionInfo Caught(const std::function<void()>& f) {
  try {
    ThrowDeep(3, f);
  } catch (...) {
    return DescribeException(std::current_exception());
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

/// An object whose events throw what it is given.
class TThrower : public QObject {
 public:
  std::function<void()> Throw;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User && Throw) Throw();
    return QObject::event(e);
  }
};

void SendThrowingEvent(std::function<void()> f) {
  TThrower t;
  t.Throw = std::move(f);
  QEvent e(QEvent::User);
  QCoreApplication::sendEvent(&t, &e);
}

}  // namespace

// A thrown exception's report: the program, the class and message, both thread ids, the
// active-control trail, the stack recorded at the throw, memory and display, in that order;
// the usage event "Error" carries the message and the whole report.
TEST_F(ExceptionReport, ReportOfAThrownException) {
  const TExceptionInfo e = Caught([] { throw std::runtime_error("Disk is full"); });
  EXPECT_EQ(e.ClassName, "std::runtime_error");
  EXPECT_TRUE(e.IsExceptionObject);
  EXPECT_EQ(e.Message, "Disk is full");
  EXPECT_TRUE(e.MainThread);
  ASSERT_FALSE(e.Stack.Empty());
  EXPECT_EQ(e.Address, reinterpret_cast<quintptr>(e.Stack.Frames.front()));

  const QString report = CreateReport(e);
  const QStringList lines = report.split("\r\n");
  EXPECT_TRUE(report.endsWith("\r\n"));
  EXPECT_EQ(lines[0], Separator);
  EXPECT_TRUE(lines[1].startsWith("Exception log with detailed tech info. Generated on ")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "You may send it to the application vendor, helping him to understand what had happened.");
  EXPECT_EQ(lines[3], " Application title: QIRO Test");
  EXPECT_EQ(lines[4], " Application file: " + QCoreApplication::applicationFilePath());
  EXPECT_TRUE(lines[5].startsWith(" Application: QIRO Synchronizer 12.0  ")) << lines[5].toStdString();
  EXPECT_EQ(lines[6], Separator);
  EXPECT_EQ(lines[7], "Exception class: std::runtime_error");
  EXPECT_EQ(lines[8], "Exception message: Disk is full.");
  EXPECT_EQ(lines[9], "Exception address: " + QString("%1").arg(e.Address, 16, 16, QChar('0')).toUpper());
  EXPECT_EQ(lines[10], Separator);
  EXPECT_EQ(lines[11], QString("Main thread ID = %1").arg(getpid()));
  EXPECT_EQ(lines[12], QString("Exception thread ID = %1").arg(getpid()));
  EXPECT_EQ(lines[13], Separator);
  EXPECT_EQ(lines[14], "Active Controls:");
  EXPECT_EQ(lines[15], "10:00:01.000  MainForm SyncBtn");
  EXPECT_EQ(lines[16], "10:00:00.500  MainForm");
  EXPECT_EQ(lines[17], Separator);
  EXPECT_EQ(lines[18], "Exception stack");
  EXPECT_TRUE(lines[19].startsWith("Stack list, generated ")) << lines[19].toStdString();
  const qsizetype memory = lines.indexOf(QRegularExpression("^Memory: \\d+; free \\d+$"));
  ASSERT_GT(memory, 21);
  EXPECT_EQ(memory - 21, static_cast<qsizetype>(e.Stack.Frames.size()));
  for (qsizetype i = 20; i < memory - 1; ++i) EXPECT_TRUE(lines[i].contains('{')) << lines[i].toStdString();
  EXPECT_TRUE(lines[20].contains("{test_app_dialogs}")) << "innermost: the throwing code";
  EXPECT_EQ(lines[memory - 1], Separator);
  EXPECT_TRUE(lines[memory + 1].contains(QRegularExpression("^Display: \\d+x\\d+ pixels, \\d+ bpp, \\d+ PPI$")))
      << lines[memory + 1].toStdString();
  EXPECT_EQ(lines[memory + 2], Separator);
  EXPECT_FALSE(report.contains("Object Logs:"));
  EXPECT_FALSE(report.contains("PrevExceptions:"));

  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Name, "Error");
  EXPECT_EQ(Events[0].Value, "Disk is full.");
  EXPECT_EQ(Events[0].Text, report);
}

// Exceptions of the program's own hierarchy keep their message as it was (not through 8-bit
// text); a thrown value that is no exception object is named by its type; the log stack shows
// when it has something; without a recorded stack there is no stack block.
TEST_F(ExceptionReport, KindsOfThrownThings) {
  const TExceptionInfo db = Caught([] { throw EDatabaseError(QString::fromUtf8("Zugriff verweigert \xE2\x80\x94 \xE6\x97\xA5"), 335544352); });
  EXPECT_EQ(db.ClassName, "EDatabaseError");
  EXPECT_EQ(db.Message, QString::fromUtf8("Zugriff verweigert \xE2\x80\x94 \xE6\x97\xA5"));
  EXPECT_EQ(ReportMessage(db), db.Message + '.');

  const TExceptionInfo dotted = Caught([] { throw EQIROError("Message sync error."); });
  EXPECT_EQ(ReportMessage(dotted), "Message sync error.") << "a message ending in a dot keeps its one dot";

  const TExceptionInfo number = Caught([] { throw 42; });
  EXPECT_EQ(number.ClassName, "int");
  EXPECT_FALSE(number.IsExceptionObject);
  EXPECT_EQ(ReportMessage(number), "int.");
  SetLogStackSource([] { return QStringLiteral("  opening db.qiro  "); });
  SetActiveControlStackSource([] { return QString(); });
  const QString report = CreateReport(number);
  EXPECT_TRUE(report.contains("\r\nException class: int\r\nException address: ")) << "no message line";
  EXPECT_TRUE(report.contains("\r\nObject Logs:\r\nopening db.qiro\r\n" + Separator + "\r\n"));
  EXPECT_FALSE(report.contains("Active Controls:"));
  EXPECT_EQ(Events.back().Value, "int.");

  StopExceptionTracking();
  const TExceptionInfo untracked = Caught([] { throw std::logic_error("x"); });
  StartExceptionTracking();
  EXPECT_TRUE(untracked.Stack.Empty());
  EXPECT_EQ(untracked.Address, 0u);
  const QString bare = CreateReport(untracked);
  EXPECT_FALSE(bare.contains("Exception stack"));
  EXPECT_TRUE(bare.contains("Exception address: 0000000000000000"));
}

// By default the report takes the program's own trail of focused controls.
TEST_F(ExceptionReport, DefaultTrailIsTheProgramsOwn) {
  SetActiveControlStackSource({});
  ClearActiveControlTrail();
  SetActiveControlSource([] { return QStringLiteral("TMainForm SyncBtn"); });
  TExceptionInfo e;
  e.ClassName = "int";
  const QString report = CreateReport(e);
  SetActiveControlSource({});
  ClearActiveControlTrail();
  EXPECT_TRUE(report.contains(
      QRegularExpression(R"(\r\nActive Controls:\r\n\d\d:\d\d:\d\d\.\d{3}  TMainForm SyncBtn\r\n-{78}\r\n)")))
      << report.toStdString();
}

// Frames in shared libraries are named, demangled.
TEST_F(ExceptionReport, StackLinesNameFunctions) {
  QObject target;
  TExceptionInfo e;
  try {
    QMetaObject::invokeMethod(&target, [] { throw std::runtime_error("in a slot"); }, Qt::DirectConnection);
  } catch (...) {
    e = DescribeException(std::current_exception());
  }
  const QString stack = StackListLines(e.Stack).join('\n');
  EXPECT_TRUE(stack.contains("{libQt6Core.so.6} QMetaObject::")) << stack.toStdString();
  EXPECT_FALSE(stack.contains("_ZN")) << "names are demangled";
}

// An exception that escapes an event handler reaches the report dialog instead of ending the
// program; the dialog shows the message and the report, and the exception joins the list of
// previous ones, which the third report holds.
TEST_F(ExceptionReport, EventHandlerExceptionShowsTheDialog) {
  PrevExceptions().clear();
  for (int i = 1; i <= 2; ++i) {
    bool seen = false;
    WhenModal([&, i](QWidget* w) {
      auto* d = qobject_cast<TExceptionDialog*>(w);
      ASSERT_NE(d, nullptr);
      seen = true;
      EXPECT_TRUE(TExceptionDialog::Showing());
      EXPECT_EQ(d->windowTitle(), "QIRO Test - application error");
      EXPECT_EQ(d->TextMemo->toPlainText(),
                "There was an error during the execution of this program.\n"
                "Click \"Send\" to submit the report to the developer. Please also provide any steps "
                "necessary to reproduce the problem.\n\nFailure " + QString::number(i) + "\nsecond line.");
      EXPECT_EQ(d->DetailsMemo->toPlainText(), QString(Events.back().Text).replace("\r\n", "\n"));
      d->OkBtn->click();
    });
    SendThrowingEvent([i] { throw std::runtime_error("Failure " + std::to_string(i) + "\nsecond line"); });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(TExceptionDialog::Showing());
  }
  ASSERT_EQ(PrevExceptions().size(), 2);
  EXPECT_TRUE(PrevExceptions()[0].contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  Failure 1\nsecond line$")));

  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  SendThrowingEvent([] { throw std::runtime_error("Third"); });
  const QString third = Events.back().Text;
  const qsizetype at = third.indexOf("\r\nPrevExceptions:\r\n");
  ASSERT_GE(at, 0);
  const QStringList tail = third.mid(at + 2).split("\r\n");
  ASSERT_EQ(tail.size(), 5) << third.toStdString();
  EXPECT_EQ(tail[1], PrevExceptions()[0]);
  EXPECT_TRUE(tail[2].endsWith("  Failure 2\nsecond line")) << tail[2].toStdString();
  EXPECT_EQ(tail[3], Separator);
}

// An exception raised while the dialog is open is reported and posted, but opens no second
// dialog; one from a thread at that time gets the plain error message.
TEST_F(ExceptionReport, SecondExceptionWhileTheDialogIsOpen) {
  TScriptedFrontend ui;
  TFrontendScope scope(ui);
  int dialogs = 0;
  WhenModal([&](QWidget* w) {
    ++dialogs;
    SendThrowingEvent([] { throw std::runtime_error("Again"); });
    EXPECT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events.back().Value, "Again.");
    TExceptionInfo fromThread;
    fromThread.ClassName = "std::runtime_error";
    fromThread.IsExceptionObject = true;
    fromThread.Message = "Worker failed";
    fromThread.MainThread = false;
    fromThread.ThreadID = 4242;
    fromThread.ThreadDescription = "worker";
    TExceptionDialog::ExceptionThreadHandler(fromThread);
    EXPECT_EQ(Events.size(), 3u);
    ASSERT_EQ(ui.Count(TFrontendCall::MessageBox), 1);
    EXPECT_EQ(ui.Last(TFrontendCall::MessageBox)->Text, "Worker failed.");
    EXPECT_EQ(ui.Last(TFrontendCall::MessageBox)->Value, MB_OK | MB_ICONERROR);
    static_cast<QDialog*>(w)->accept();
  });
  SendThrowingEvent([] { throw std::runtime_error("First"); });
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(Events.size(), 3u);
}

// Classes on the ignore list get the plain message instead of the report dialog.
TEST_F(ExceptionReport, IgnoredClassesGetThePlainMessage) {
  TScriptedFrontend ui;
  TFrontendScope scope(ui);
  IgnoredExceptionClasses() << "ESyncError";
  SendThrowingEvent([] { throw ESyncError("Attachment sync error."); });
  ASSERT_EQ(ui.Count(TFrontendCall::MessageBox), 1);
  EXPECT_EQ(ui.Last(TFrontendCall::MessageBox)->Text, "Attachment sync error.");
  EXPECT_EQ(ui.Last(TFrontendCall::MessageBox)->Caption, "QIRO Test");
  EXPECT_EQ(Events.size(), 1u) << "reported and posted all the same";
}

// An exception that ends a hooked thread is reported on the main thread and names the thread.
TEST_F(ExceptionReport, WorkerThreadExceptionNamesItsThread) {
  int64_t workerId = 0;
  std::thread worker([&] {
    workerId = CurrentSystemThreadID();
    RunHookedThread("Upgrade worker", [] { ThrowDeep(2, [] { throw std::runtime_error("Worker broke"); }); });
  });
  worker.join();
  bool seen = false;
  WhenModal([&](QWidget* w) {
    seen = true;
    static_cast<QDialog*>(w)->accept();
  });
  for (int i = 0; i < 200 && !seen; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  ASSERT_TRUE(seen);
  ASSERT_EQ(Events.size(), 1u);
  const QString report = Events[0].Text;
  EXPECT_NE(workerId, getpid());
  EXPECT_TRUE(report.contains("\r\nException message: Worker broke.\r\nThread: Upgrade worker\r\n")) << report.toStdString();
  EXPECT_TRUE(report.contains(QString("\r\nMain thread ID = %1\r\nException thread ID = %2\r\n").arg(getpid()).arg(workerId)));
  EXPECT_TRUE(report.contains("\r\nException stack\r\n")) << "the stack was recorded on the worker";
}

// The dialog: details hidden at first, the button shows which way it goes, the heights follow
// the details; Ctrl+C copies the whole text from any control.
TEST_F(ExceptionReport, DialogDetailsAndCopy) {
  TExceptionDialog d;
  TExceptionInfo e;
  e.ClassName = "std::runtime_error";
  e.IsExceptionObject = true;
  e.Message = "Line one\rline two";
  d.SetReport(e, "REPORT\r\nbody\r\n");
  d.show();
  EXPECT_FALSE(d.DetailsVisible());
  EXPECT_EQ(d.DetailsBtn->text(), "&Details >>");
  const int nonDetails = d.BevelDetails->y();
  EXPECT_EQ(d.height(), nonDetails);
  EXPECT_EQ(d.minimumHeight(), nonDetails);
  EXPECT_EQ(d.maximumHeight(), nonDetails);
  EXPECT_FALSE(d.DetailsMemo->isEnabled());

  d.DetailsBtn->click();
  EXPECT_TRUE(d.DetailsVisible());
  EXPECT_EQ(d.DetailsBtn->text(), "<< &Details");
  EXPECT_EQ(d.height(), 283);
  EXPECT_EQ(d.minimumHeight(), nonDetails + 100);
  EXPECT_GT(d.maximumHeight(), 283);
  EXPECT_TRUE(d.DetailsMemo->isEnabled());
  EXPECT_EQ(d.DetailsMemo->geometry().bottom() + 1, d.height() - 3);
  d.resize(d.width(), 400);
  EXPECT_EQ(d.DetailsMemo->geometry().bottom() + 1, 400 - 3);

  d.DetailsBtn->click();
  EXPECT_EQ(d.DetailsBtn->text(), "&Details >>");
  EXPECT_EQ(d.height(), nonDetails);
  d.DetailsBtn->click();
  EXPECT_EQ(d.height(), 400) << "the height the user gave the details comes back";

  const QString expected =
      "There was an error during the execution of this program.\r\nClick \"Send\" to submit the report to the "
      "developer. Please also provide any steps necessary to reproduce the problem.\r\n\r\nLine one\r\nline two."
      "\r\n\r\nREPORT\r\nbody\r\n";
  EXPECT_EQ(d.GetReportAsText(), expected);
  for (QWidget* w : {static_cast<QWidget*>(d.TextMemo), static_cast<QWidget*>(d.DetailsMemo),
                     static_cast<QWidget*>(d.OkBtn), static_cast<QWidget*>(&d)}) {
    QGuiApplication::clipboard()->clear();
    PressKey(w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  }
}

// "Send" opens a new mail to the report address with the subject "Error log" and the text.
TEST_F(ExceptionReport, SendMailsTheReport) {
  QStringList opened;
  SetShellOpenHandler([&](const QString& url) {
    opened << url;
    return true;
  });
  TExceptionDialog d;
  TExceptionInfo e;
  e.ClassName = "E";
  e.IsExceptionObject = true;
  e.Message = QString::fromUtf8("Odd & = ? # % + \xE2\x80\x8F\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80 ") + QChar(0) + "end";
  d.SetReport(e, "REPORT\r\n");
  d.SendBtn->click();
  ASSERT_EQ(opened.size(), 1);
  const QUrl url(opened[0]);
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_EQ(url.path(), QString::fromUtf8(ErrorReportAddress));
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Error log");
  EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), d.GetReportAsText());
}

// A report too long for a link is shortened at a whole character, and the whole report goes to
// the clipboard; the report keeps a huge message whole, the dialog's upper text its beginning.
TEST_F(ExceptionReport, HugeMessage) {
  QStringList opened;
  SetShellOpenHandler([&](const QString& url) {
    opened << url;
    return true;
  });
  TExceptionInfo e;
  e.ClassName = "std::length_error";
  e.IsExceptionObject = true;
  e.Message = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(200000) + "tail";
  const QString report = CreateReport(e);
  EXPECT_TRUE(report.contains(e.Message + ".\r\n"));
  TExceptionDialog d;
  d.SetReport(e, report);
  // The upper text shows the beginning (whole characters), the details everything.
  const QString shown = d.TextMemo->toPlainText();
  EXPECT_LT(shown.size(), 5000);
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("\xF0\x9F\x98\x80\xE2\x80\xA6"))) << "cut between characters";
  EXPECT_TRUE(d.DetailsMemo->toPlainText().contains("tail.\n"));
  d.show();
  QCoreApplication::processEvents();
  d.SendBtn->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_LE(opened[0].size(), 100000);
  const QString body = QUrlQuery(QUrl(opened[0])).queryItemValue("body", QUrl::FullyDecoded);
  EXPECT_TRUE(body.endsWith("(The report was shortened; the whole report is on the clipboard.)"));
  EXPECT_FALSE(body.contains(QChar::ReplacementCharacter)) << "no character cut in half";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), d.GetReportAsText());

  bool shortened = true;
  const QString small = TExceptionDialog::MailtoLink("short", &shortened);
  EXPECT_FALSE(shortened);
  EXPECT_TRUE(small.endsWith("&body=short"));
}

// Under the debug switch the report is also saved, keeping the two newest older reports.
TEST_F(ExceptionReport, DebugModeSavesTheReport) {
  QTemporaryDir dir;
  const QString oldLogs = LogsFolder;
  LogsFolder = dir.path() + '/';
  for (const char* name : {"Error_2020_01_01_00_00_00.log", "Error_2021_01_01_00_00_00.log",
                           "Error_2022_01_01_00_00_00.log", "Other_2020_01_01_00_00_00.log"}) {
    QFile f(LogsFolder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  TExceptionInfo e;
  e.ClassName = "int";
  DebugMode = true;
  const QString report = CreateReport(e);
  DebugMode = false;
  LogsFolder = oldLogs;
  QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 4) << files.join(' ').toStdString();
  EXPECT_EQ(files[0], "Error_2021_01_01_00_00_00.log");
  EXPECT_EQ(files[1], "Error_2022_01_01_00_00_00.log");
  EXPECT_TRUE(files[2].contains(QRegularExpression("^Error_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.log$")));
  QFile saved(dir.filePath(files[2]));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()), report);
}

// Exceptions nobody catches, and fatal signals, end the program with the report on stderr.
using ExceptionReportDeathTest = ExceptionReport;

TEST_F(ExceptionReportDeathTest, UncaughtExceptions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread t([] { throw std::runtime_error("Nobody caught this"); });
        t.join();
      },
      "Exception class: std::runtime_error\r?\nException message: Nobody caught this\\.\r?\nThread: ");
  // On the main thread the dialog is shown first (closed here at once).
  EXPECT_DEATH(
      {
        WhenModal([](QWidget* w) {
          if (qobject_cast<TExceptionDialog*>(w)) std::fputs("report dialog shown\n", stderr);
          static_cast<QDialog*>(w)->accept();
        });
        try {
          throw std::logic_error("Broken invariant");
        } catch (...) {
          std::terminate();
        }
      },
      "Exception class: std::logic_error\r?\nException message: Broken invariant\\.\r?\nException address: "
      "(.|\n)*report dialog shown");
}

TEST_F(ExceptionReportDeathTest, FatalSignals) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(raise(SIGSEGV), ::testing::KilledBySignal(SIGSEGV),
              "Application: QIRO Synchronizer 12.0\n(.|\n)*Exception class: SIGSEGV\n(.|\n)*Exception stack\n");
  EXPECT_EXIT(std::abort(), ::testing::KilledBySignal(SIGABRT), "Exception class: SIGABRT");
}
