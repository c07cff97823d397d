#pragma once
// Tag colours: the settings' process-wide TagsColors list ("tag<char 1>colour" per tag) and
// the TagColors table that stores it, with the tags in use (TagsList) deciding what is kept.
#include <QString>
#include <cstdint>

#include "foundation/TextTags.h"  // clNone

class TDB;



/// Whether TagsColors must be written back.
bool& TagsColorsChanged();
/// Adds a tag to the tags in use unless it is there already (case-insensitive).
void AddTagInUse(const QString& Tag);
/// The colour of a tag, clNone when it has none or its value is not a number.
int32_t GetTagColor(const QString& Name);
void LoadTagsColors(TDB& DB);
void StoreTagsColors(TDB& DB);
