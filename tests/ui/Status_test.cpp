/*
 * Runs the status functions and checks both places they write to: the TStatus record found by
 * thread id and the calls logged by TScriptedFrontend. A start creates or updates the calling
 * thread's record, text and step calls advance it, and HideStatus ends it. On the main thread the
 * record is then gone, while a worker's stays and is marked finished. The records outlive a single
 * test, so the fixture empties the list before and after each one.
 */
#include "foundation/StatusFrm.h"
#include "platform/ui/ScriptedFrontend.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override { StatusListClear(); }
  void TearDown() override { StatusListClear(); }
  // ui must be declared before scope, which takes it by reference: members are destroyed in
  // reverse order, so the scope ends while the frontend still exists.
  TScriptedFrontend ui;
  TFrontendScope scope{ui};
};

}  // namespace

// The main thread's record drives the window: steps own 100 units of the bar each.
TEST_F(StatusTest, MainThreadDrivesTheWindow) {
  ASSERT_TRUE(IsMainThread());
  ShowStatus("Run", 3, true);
  ASSERT_TRUE(ui.StatusShown());
  EXPECT_EQ(ui.Last(TFrontendCall::StatusShow)->Caption, "Run");
  EXPECT_EQ(ui.StatusInfo().ProgressCount, 3);

  StatusText("first");
  // s points at the record itself, and HideStatus frees that record, so s may not be used after
  // that call.
  TStatus* s = GetStatus(CurrentThreadID());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ProgressStep, 1);
  EXPECT_EQ(ui.StatusWindowText(), "first");

  StatusProgress(1, 2);
  EXPECT_EQ(ui.StatusWindowPosition(), 50);
  // Still in step 1 of 3, so no whole step is done: (0 + 1/2) / 3. The window gets only the step's
  // own share, 50 of its 100 units.
  EXPECT_FLOAT_EQ(s->Progress(), 0.5f / 3);
  StatusProgress(1, 8);  // 12.5 rounds half to even
  EXPECT_EQ(ui.StatusWindowPosition(), 12);
  StatusProgress(3, 8);  // 37.5 -> 38
  EXPECT_EQ(ui.StatusWindowPosition(), 38);

  StatusNextStep();
  EXPECT_EQ(ui.StatusWindowPosition(), 100) << "the end of the step just finished";
  EXPECT_EQ(s->ProgressStep, 2);
  EXPECT_EQ(s->Pos, 0);
  EXPECT_EQ(s->Max, 1);

  // Max 0 stores the values but moves nothing.
  int calls = static_cast<int>(ui.Calls().size());
  StatusProgress(5, 0);
  EXPECT_EQ(s->Pos, 5);
  EXPECT_EQ(static_cast<int>(ui.Calls().size()), calls);
  EXPECT_FLOAT_EQ(s->Progress(), -1.0f);

  StatusProgressCount(7);
  EXPECT_EQ(s->ProgressStep, 0);
  EXPECT_EQ(ui.StatusWindowCount(), 7);

  HideStatus();
  EXPECT_FALSE(ui.StatusShown());
  EXPECT_EQ(GetStatus(CurrentThreadID()), nullptr);
  EXPECT_GT(ui.ProcessMessagesCount(), 0);
}

TEST_F(StatusTest, CallsWithoutProgressAreIgnored) {
  HideStatus();
  StatusNextStep();
  StatusProgress(1, 2);
  StatusProgressCount(3);
  EXPECT_FALSE(StatusCancel());
  EXPECT_TRUE(ui.Calls().empty());
  // StatusText still pumps window events without a record.
  StatusText("x");
  EXPECT_EQ(ui.ProcessMessagesCount(), 1);
  EXPECT_EQ(ui.Count(TFrontendCall::StatusText), 0);
}

// The calls after a record was freed (hidden, or the list cleared) find none, and a new start's
// record is the one they act on.
TEST_F(StatusTest, CallsAfterTheRecordWasFreed) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "cleared" : "hidden");
    ShowStatus("Run", 2, true);
    StatusProgress(1, 2);
    ASSERT_NE(GetStatus(CurrentThreadID()), nullptr);
    if (clear) {
      StatusListClear();
    } else {
      HideStatus();
    }
    // The call log keeps growing over both passes, so the check compares with a count taken here
    // instead of zero.
    const size_t calls = ui.Calls().size();
    StatusNextStep();
    StatusProgress(1, 4);
    StatusProgressCount(5);
    EXPECT_FALSE(StatusCancel());
    EXPECT_EQ(ui.Calls().size(), calls);

    ShowStatus("Again", 3, true);
    TStatus* s = GetStatus(CurrentThreadID());
    ASSERT_NE(s, nullptr);
    StatusNextStep();
    StatusProgress(3, 4);
    EXPECT_EQ(s->ProgressStep, 1);
    EXPECT_EQ(s->Pos, 3);
    HideStatus();
  }
}

// A second start while the window is shown only updates the record.
TEST_F(StatusTest, SecondStartKeepsTheWindow) {
  ShowStatusText("", "Working", false);
  ShowStatus("Other", 4, true);
  EXPECT_EQ(ui.Count(TFrontendCall::StatusShow), 1);
  EXPECT_EQ(ui.StatusInfo().ProgressCount, -1);
  EXPECT_EQ(GetStatus(CurrentThreadID())->ProgressCount, 4);
  HideStatus();
}

TEST_F(StatusTest, CancelReachesOnlyTheMainRecord) {
  ShowStatus("", 0, true);
  std::atomic<bool> workerCancel{true};
  std::atomic<bool> workerFinished{false};
  uint32_t workerId = 0;
  std::atomic<int> step{0};
  // step orders the two threads: at 1 the worker's record exists, at 2 Cancel has been pressed. Do
  // not return before join: destroying a joinable std::thread ends the program, and the lambda
  // uses these locals by reference.
  std::thread worker([&] {
    workerId = CurrentThreadID();
    ShowStatusText("w", "working", true);
    step = 1;
    while (step != 2) std::this_thread::yield();
    workerCancel = StatusCancel();
    HideStatus();
    workerFinished = GetStatus(CurrentThreadID())->Finished;
  });
  while (step != 1) std::this_thread::yield();
  ui.PressCancel();
  step = 2;
  worker.join();

  EXPECT_TRUE(StatusCancel());
  EXPECT_FALSE(workerCancel);
  EXPECT_TRUE(workerFinished);
  ASSERT_NE(GetStatus(workerId), nullptr) << "a worker's record stays until shut-down";
  EXPECT_EQ(ui.Count(TFrontendCall::StatusShow), 1) << "workers never show a window";
  HideStatus();
}

// A record reused by a later start (a new thread that got the same id) starts unfinished.
TEST_F(StatusTest, ReusedWorkerRecordStartsUnfinished) {
  bool finishedAfterHide = false, finishedAfterRestart = true;
  float progress = 0;
  std::thread worker([&] {
    ShowStatus("", 2, false);
    StatusText("a");
    StatusProgress(1, 1);
    HideStatus();
    finishedAfterHide = GetStatus(CurrentThreadID())->Finished;
    // Starting twice on one thread gives the same id, as a reused one would. Step 1 of 2 at 1/1 is
    // (0 + 1) / 2 = 0.5; a Finished flag left set would make it 1.
    ShowStatus("", 2, false);
    finishedAfterRestart = GetStatus(CurrentThreadID())->Finished;
    progress = GetStatus(CurrentThreadID())->Progress();
  });
  worker.join();
  EXPECT_TRUE(finishedAfterHide);
  EXPECT_FALSE(finishedAfterRestart);
  EXPECT_FLOAT_EQ(progress, 0.5f) << "step and position carry over, as they always have";
}

TEST_F(StatusTest, ProgressFormula) {
  TStatus s;
  EXPECT_FLOAT_EQ(s.Progress(), -1.0f);
  s.ProgressCount = 4;
  s.Max = 10;
  s.Pos = 5;
  s.ProgressStep = 2;
  EXPECT_FLOAT_EQ(s.Progress(), 1.5f / 4);
  s.Finished = true;
  EXPECT_FLOAT_EQ(s.Progress(), 1.0f);
  // A count of -1 wins over Finished: without steps there is no progress to report, even at the
  // end.
  s.ProgressCount = -1;
  EXPECT_FLOAT_EQ(s.Progress(), -1.0f);
}

// Engine tests press Cancel at a chosen step through the call hook.
TEST_F(StatusTest, CancelFromTheCallHook) {
  ui.OnCall = [this](const TFrontendCall& call) {
    if (call.Kind == TFrontendCall::StatusText && call.Text == "step 3") ui.PressCancel();
  };
  ShowStatus("", 5, true);
  int done = 0;
  // The hook runs inside StatusText, so in round 3 the second StatusCancel already sees the press.
  // Rounds 1 and 2 are counted, round 3 is not, and the loop condition stops round 4.
  for (int i = 1; i <= 5 && !StatusCancel(); ++i) {
    StatusText(QStringLiteral("step %1").arg(i));
    if (!StatusCancel()) ++done;
  }
  HideStatus();
  EXPECT_EQ(done, 2);
}
