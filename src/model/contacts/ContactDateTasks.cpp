#include "model/contacts/ContactDateTasks.h"

namespace {
TContactTaskHooks& Hooks() {
  static TContactTaskHooks hooks;
  return hooks;
}
}  // namespace

void SetContactTaskHooks(TContactTaskHooks H) { Hooks() = std::move(H); }
const TContactTaskHooks& ContactTaskHooks() { return Hooks(); }

TDateTime ContactDateTaskStart(TDateTime Date, TDateTime Today) {
  int y, m, d, h, mi, s, ms, ty, tm, td;
  DecodeDateTime(Date, y, m, d, h, mi, s, ms);
  DecodeDateTime(Today, ty, tm, td, h, mi, s, ms);
  const TDateTime start = EncodeDateTime(ty, m, d);
  // 29 February of a common year: the day before.
  return start.IsZero() ? EncodeDateTime(ty, m, d - 1) : start;
}
