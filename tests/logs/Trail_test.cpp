// The trail of recently focused controls that exception reports include.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "LogsTestEnv.h"
#include "foundation/Logs.h"
#include "foundation/gui/ActiveControls.h"
#include "platform/DateTime.h"

namespace {

class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearActiveControlTrail();
    SetNowSource([this] { return EncodeDateTime(2025, 6, 15, 9, 0, FSecond); });
    SetActiveControlSource([this] { return FPath; });
  }
  void TearDown() override {
    StopTimer();
    SetActiveControlSource(nullptr);
    ClearActiveControlTrail();
    SetNowSource(nullptr);
  }
  static void RunEvents(int msecs) {
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  QString FPath;
  int FSecond = 0;
};

TEST_F(TrailTest, EmptyUntilAControlHasTheFocus) {
  EXPECT_EQ(GetActiveControlStack(), "");
  SetActiveControlSource(nullptr);
  EXPECT_EQ(GetActiveControlStack(), "");
  EXPECT_EQ(GetLogStack(), "");
}

// Focusing the same control for a long time adds one entry; coming back to it after another
// adds it again.
TEST_F(TrailTest, SameControlAddsOneEntry) {
  FPath = "MainForm Edit1";
  for (; FSecond < 20; ++FSecond) LogActiveControl();
  EXPECT_EQ(GetActiveControlStack(), "09:00:00.000  MainForm Edit1");
  FPath = "MainForm Button1";
  LogActiveControl();
  FPath = "";  // nothing focused: no entry, and no break in the run of one control
  LogActiveControl();
  FPath = "MainForm Edit1";
  FSecond = 30;
  EXPECT_EQ(GetActiveControlStack(),
            "09:00:30.000  MainForm Edit1\r\n09:00:20.000  MainForm Button1\r\n09:00:00.000  MainForm Edit1");
}

TEST_F(TrailTest, KeepsTheTenNewestPaths) {
  for (FSecond = 0; FSecond <= 10; ++FSecond) {
    FPath = QStringLiteral("Form C%1").arg(FSecond);
    LogActiveControl();
  }
  QStringList expected;
  for (int i = 10; i >= 1; --i) expected << QStringLiteral("09:00:%1.000  Form C%2").arg(i, 2, 10, QChar(u'0')).arg(i);
  EXPECT_EQ(GetActiveControlStack(), expected.join("\r\n"));
}

// The path names each widget from the window down: its object name, else its class name.
TEST_F(TrailTest, FocusedWidgetPath) {
  QWidget form;
  form.setObjectName("MainForm");
  auto* panel = new QWidget(&form);
  panel->setObjectName("Panel1");
  auto* edit = new QLineEdit(panel);
  edit->setObjectName("Edit1");
  auto* button = new QPushButton(panel);
  EXPECT_EQ(ControlPath(edit), "MainForm Panel1 Edit1");
  EXPECT_EQ(ControlPath(button), "MainForm Panel1 QPushButton");
  EXPECT_EQ(ControlPath(nullptr), "");

  form.show();
  form.activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  InstallActiveControlTrail();
  EXPECT_EQ(FocusedControlPath(), "MainForm Panel1 Edit1");
  EXPECT_EQ(GetActiveControlStack(), "09:00:00.000  MainForm Panel1 Edit1");
  // Widgets are walked on the main thread only: elsewhere the path is empty.
  QString offThread = "unset";
  std::thread([&] { offThread = FocusedControlPath(); }).join();
  EXPECT_EQ(offThread, "");
}

TEST_F(TrailTest, SamplerRunsEveryHalfSecondUntilStopped) {
  std::atomic<int> samples{0};
  SetActiveControlSource([&] {
    ++samples;
    return QStringLiteral("Form Edit");
  });
  StartTimer();
  StartTimer();  // a second start replaces the first sampler
  RunEvents(1400);
  EXPECT_GE(samples.load(), 2);
  EXPECT_LE(samples.load(), 3);
  StopTimer();
  const int stopped = samples.load();
  RunEvents(700);
  EXPECT_EQ(samples.load(), stopped);
  EXPECT_EQ(GetActiveControlStack(), "09:00:00.000  Form Edit");
}

}  // namespace
