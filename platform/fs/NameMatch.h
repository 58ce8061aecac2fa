// Name comparison as the Windows file and profile calls do it: ASCII letters
// match in either case, and a two-byte GBK character is compared as its two
// bytes, so a trail byte that happens to be a letter is never folded.
#pragma once

#include <string_view>

#include "platform/text/Gbk.h"

namespace plat {

// True when the GBK names are equal, ASCII letters compared without case.
bool GbkEqualNoCase(std::string_view a, std::string_view b);

// True when the UTF-8 names are equal, ASCII letters compared without case
// (bytes of multi-byte UTF-8 characters are never in the ASCII range).
bool Utf8EqualNoCase(std::string_view a, std::string_view b);

// Offset of the first single-byte character `c` in the GBK text, or npos; a
// trail byte equal to `c` does not count.
size_t FindGbkChar(std::string_view text, char c);

// The directory-listing wildcard match, without case: '*' matches any run of
// characters, '?' exactly one character (a two-byte character is one), and a
// pattern ending in ".*" also matches the name without that part, so "*.*"
// matches every name and "readme.*" matches "readme".
bool GbkMatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace plat
