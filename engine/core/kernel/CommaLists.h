// Comma-separated lists of texts and text values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/kernel/TextValues.h"

// Appends the comma-separated fields of `text` to `list` and returns the
// list's new size. Every comma ends a field, so empty fields are kept; the
// text after the last comma is a field only when it is not empty. Fields are
// not trimmed.
size_t SplitCommaList(std::string_view text, std::vector<std::string>& list);
// The same, appending text values of type kTextValueTypeText and flag 0.
size_t SplitTextValues(std::string_view text, std::vector<TextValue>& list);
