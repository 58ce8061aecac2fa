// Resource names: a file title followed by the category of its extension
// ("牌正面50x68.imge"), and the category hashes kept with every resource so
// that modules can tell images, sounds and scripts apart without the name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the category of `lowerExtension` (with its dot, lower-cased) to
// `name`: ".imge", ".sound", ".text", ".ini", ".vedio", ".script", ".flash"
// or ".http". An extension of no category is appended itself and the result
// is 0 instead of 1.
int AppendResourceCategory(std::string& name, std::string_view lowerExtension);

// The category hash of an extension hash (HashExtension of ".png" gives that
// of ".imge"). Extensions without a row of the category table, .txt and .ini
// among them, are their own category.
uint32_t GetCategoryHash(uint32_t extensionHash);

// The name a file is filed under: `name` when it is given and not empty,
// else the path's file title; followed by the category of the path's
// extension. Titles keep their case.
std::string MakeResourceName(std::string_view path, const char* name = nullptr);
