#pragma once
// The version of an HTML engine told by its user-agent text.
#include <QString>

/// The engine version in a user agent ("MSIE 9.0;" gives 9, "rv:11.0)" gives 11); 0 when it
/// cannot be told.
double IEVersion(const QString& userAgent);
