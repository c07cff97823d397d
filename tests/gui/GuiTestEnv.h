#pragma once
// Widget tests run offscreen with DejaVu Sans 8 pt and a language file of their own.
#include "support/WidgetHelpers.h"

/// Index of the test language in the language list.
int TestLanguageIndex();
