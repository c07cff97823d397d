#pragma once
#include "platform/DateTime.h"

/// A date and time to the minute, for tables of cases.
inline TDateTime D(int y, int m, int d, int h = 0, int mi = 0) { return EncodeDateTime(y, m, d, h, mi); }
