#pragma once
// Contact dates: 0 is no date, and a date in the year 1900 is a day and month whose year is
// unknown (1900 is never a real year of a contact date).
#include <QString>

#include "platform/DateTime.h"

/// Empty for 0; a date in 1900 without its year; any other in the short date format.
QString FormatContactDate(TDateTime Date);
/// What a user typed as a date, or a day and month (year 1900); 0 when nothing usable.
TDateTime StrToContactDate(const QString& S);
