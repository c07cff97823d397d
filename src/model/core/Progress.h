#pragma once
// Where the item model reports the progress of long stores. The program routes these to the
// status window; without a route they do nothing.
#include <functional>

struct TModelProgress {
  std::function<void()> NextStep;
  std::function<void(int Position, int Max)> Progress;
};
TModelProgress& ModelProgress();
inline void StatusNextStep() {
  if (ModelProgress().NextStep) ModelProgress().NextStep();
}
inline void StatusProgress(int Position, int Max) {
  if (ModelProgress().Progress) ModelProgress().Progress(Position, Max);
}
