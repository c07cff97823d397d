#include "foundation/StatusFrm.h"

#include "platform/ui/Frontend.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// Created on first use by whichever thread starts progress first; a function-local static
// makes two threads starting at the same moment share one list.
struct TStatusList {
  std::mutex Lock;
  std::vector<std::unique_ptr<TStatus>> Items;
  // Counts the records freed (changed under Lock): a pointer found before the last change may
  // be gone.
  std::atomic<uint64_t> Removals{0};
};
TStatusList& StatusList() {
  static TStatusList list;
  return list;
}

// The calling thread's own record, asked for with every progress position: found once under
// the lock and kept while no record has been freed. Only a thread's own AddStatus gives it a
// record, so a record once found stays its record until one is freed.
TStatus* OwnStatus() {
  struct TFound {
    TStatus* Status = nullptr;
    uint64_t Removals = 0;
  };
  thread_local TFound found;
  TStatusList& list = StatusList();
  const uint64_t removals = list.Removals.load(std::memory_order_acquire);
  if (found.Status && found.Removals == removals) return found.Status;
  TStatus* s = GetStatus(CurrentThreadID());
  found = {s, removals};
  return s;
}

// Rounds halves to even, as the bar positions always have.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// A progress position comes for every record a run handles (tens of thousands a second), while
// the window needs its events far less often: they are pumped at most this often from
// StatusProgress. The bar still gets every position and the Cancel flag is read every time.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);

// Whether the window's events are due from a progress position: the first one always is.
bool PumpDue() {
  using Clock = std::chrono::steady_clock;
  thread_local Clock::time_point last;
  const Clock::time_point now = Clock::now();
  if (last != Clock::time_point() && now - last < kPumpInterval) return false;
  last = now;
  return true;
}

void AddStatus(const QString& Title, const QString& Text, int ProgressCount, bool CanCancel) {
  const uint32_t tid = CurrentThreadID();
  TStatus* s = GetStatus(tid);
  if (!s) {
    auto fresh = std::make_unique<TStatus>();
    s = fresh.get();
    TStatusList& list = StatusList();
    std::lock_guard<std::mutex> lock(list.Lock);
    list.Items.push_back(std::move(fresh));
  }
  s->ThreadID = tid;
  s->Title = Title;
  s->Text = Text;
  s->ProgressCount = ProgressCount;
  s->Cancel = false;
  // A worker's record outlives its thread and a later thread may get the same id: a new
  // start is never already finished.
  s->Finished = false;
  if (IsMainThread()) {
    TStatusWindowInfo info;
    info.Title = Title;
    info.Text = Text;
    info.ProgressCount = ProgressCount;
    info.CanCancel = CanCancel;
    info.OnCancel = [tid] {
      if (TStatus* main = GetStatus(tid)) main->Cancel = true;
    };
    Frontend().StatusShow(info);
  }
}

}  // namespace

float TStatus::Progress() const {
  if (ProgressCount <= 0 || Max == 0) return -1.0f;
  if (Finished) return 1.0f;
  return static_cast<float>((static_cast<double>(Pos) / Max + ProgressStep - 1) / ProgressCount);
}

uint32_t CurrentThreadID() {
  // Asked twice for every record a long operation handles: the system call once per thread.
  thread_local const uint32_t id = static_cast<uint32_t>(gettid());
  return id;
}

TStatus* GetStatus(uint32_t ThreadID) {
  TStatusList& list = StatusList();
  std::lock_guard<std::mutex> lock(list.Lock);
  for (const auto& s : list.Items)
    if (s->ThreadID == ThreadID) return s.get();
  return nullptr;
}

void StatusListClear() {
  TStatusList& list = StatusList();
  std::lock_guard<std::mutex> lock(list.Lock);
  list.Items.clear();
  ++list.Removals;
}

void ShowStatus(const QString& Title, int ProgressCount, bool CanCancel) {
  AddStatus(Title, QString(), ProgressCount, CanCancel);
}

void ShowStatusText(const QString& Title, const QString& Text, bool CanCancel) {
  AddStatus(Title, Text, -1, CanCancel);
}

void HideStatus() {
  TStatus* s = GetStatus(CurrentThreadID());
  if (!s) return;
  if (!IsMainThread()) {
    s->Finished = true;
    return;
  }
  Frontend().StatusHide();
  TStatusList& list = StatusList();
  std::lock_guard<std::mutex> lock(list.Lock);
  for (auto it = list.Items.begin(); it != list.Items.end(); ++it) {
    if (it->get() == s) {
      list.Items.erase(it);
      ++list.Removals;
      break;
    }
  }
}

void StatusText(const QString& Value) {
  if (TStatus* s = OwnStatus()) {
    ++s->ProgressStep;
    s->Text = Value;
  }
  if (IsMainThread()) {
    TFrontend& ui = Frontend();
    if (ui.StatusShown()) ui.StatusSetText(Value);
    ui.ProcessMessages();
  }
}

void StatusNextStep() {
  TStatus* s = OwnStatus();
  if (!s) return;
  int old = s->ProgressStep;
  s->ProgressStep = old + 1;
  s->Pos = 0;
  s->Max = 1;
  if (IsMainThread()) {
    TFrontend& ui = Frontend();
    if (ui.StatusShown()) {
      ui.StatusSetPosition(old * 100);
      ui.ProcessMessages();
    }
  }
}

void StatusProgress(int Pos, int Max) {
  TStatus* s = OwnStatus();
  if (!s) return;
  s->Pos = Pos;
  s->Max = Max;
  if (IsMainThread() && Max != 0) {
    TFrontend& ui = Frontend();
    if (ui.StatusShown()) {
      ui.StatusSetPosition(RoundHalfEven((static_cast<double>(Pos) / Max + s->ProgressStep - 1) * 100));
      if (PumpDue()) ui.ProcessMessages();
    }
  }
}

void StatusProgressCount(int Count) {
  TStatus* s = OwnStatus();
  if (!s) return;
  s->ProgressCount = Count;
  s->ProgressStep = 0;
  if (IsMainThread()) {
    TFrontend& ui = Frontend();
    if (ui.StatusShown()) ui.StatusSetCount(Count);
  }
}

bool StatusCancel() {
  TStatus* s = OwnStatus();
  return s && s->Cancel;
}
