// The line writer behind the engine's two text logs (the daily log and
// "GameRun.log"): each entry opens the file, appends one whole line and closes
// it again, so the network library's log can share the daily file.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/base/Clock.h"

// The longest entry text; longer texts are cut on a character boundary.
inline constexpr size_t kLogTextMax = 1023;

// printf-style text of at most kLogTextMax bytes, never ending inside a
// two-byte character.
std::string FormatLogText(const char* format, va_list args);

// "yyyy/mm/dd<dateGap>hh:mm:ss<timeGap><text>\r\n".
std::string FormatLogLine(const plat::LocalTime& time, std::string_view dateGap, std::string_view timeGap,
                          std::string_view text);

// Opens `path` with the fopen `mode`, writes `line` in one call and closes the
// file; false when the file cannot be opened or the write falls short.
bool WriteLogLine(const std::string& path, const char* mode, std::string_view line);
