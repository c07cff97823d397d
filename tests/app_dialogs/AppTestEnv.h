#pragma once
// The dialogs of the program run offscreen under the program's own application class, with
// DejaVu Sans 8 pt and language files of their own.
#include "support/WidgetHelpers.h"

/// Indexes of the test languages: one with a translator (id 1033), one with the id 9 and one
/// whose translator gives no link.
int TranslatedLanguageIndex();
int EnglishLanguageIndex();
int NoLinkLanguageIndex();
