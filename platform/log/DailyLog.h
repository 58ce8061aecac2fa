// The program's text logs: one line writer behind all of them, and the
// process-wide daily log that the connection library, the rules and the
// engine share ("<program folder><prefix><yyyymmdd>.log").
//
// Each entry opens the file, appends its whole line in one write and closes
// the file again, so that several writers (the connection library's log and
// the engine's diagnostic log) can append to the same daily file between
// each other's entries, and every line is on disk at once.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Clock.h"

namespace plat {

// printf-style text of at most `maxBytes` bytes. A longer text is cut on a
// character boundary, never inside a two-byte character.
std::string FormatLogText(const char* format, va_list args, size_t maxBytes);

// "yyyy/mm/dd<dateGap>hh:mm:ss<timeGap><text><lineEnd>".
std::string FormatLogLine(const LocalTime& time, std::string_view dateGap, std::string_view timeGap,
                          std::string_view text, std::string_view lineEnd = "\r\n");

// Opens `path` (a program path) with the fopen `mode`, writes `line` in one
// call and closes the file; false when the file cannot be opened or the write
// falls short, or while log files are off.
bool AppendLogLine(std::string_view path, const char* mode, std::string_view line);

// Log files are on unless a program turns them off: the fuzz targets do, since
// every refused input would otherwise add a line to a file on disk.
void SetLogFilesEnabled(bool enabled);
bool AreLogFilesEnabled();

// The daily file of `prefix` for the day of `time`:
// "<program folder><prefix><yyyymmdd>.log".
std::string DailyLogPath(std::string_view prefix, const LocalTime& time);

// ---- The shared daily log ------------------------------------------------

// Every line ends with "\r\n".
inline constexpr uint32_t kDailyLogCrlf = 0x8;
// Lines go to the daily file; without it nothing is written.
inline constexpr uint32_t kDailyLogFile = 0x80000;
// The prefix and flags the log starts with.
inline constexpr const char* kDailyLogDefaultPrefix = "KRXLog";
inline constexpr uint32_t kDailyLogDefaultFlags = kDailyLogCrlf | kDailyLogFile;
// The longest prefix and entry text, in bytes; longer ones are cut on a
// character boundary.
inline constexpr size_t kDailyLogPrefixMax = 259;
inline constexpr size_t kDailyLogTextMax = 4095;

// A non-null prefix replaces the current one; nonzero flags replace the
// current flags. Bits other than the two above are ignored.
void SetDailyLog(const char* prefix, uint32_t flags);
// Back to the default prefix and flags.
void ResetDailyLog();
// One entry, "yyyy/mm/dd  hh:mm:ss  <text>" and the line end the flags ask
// for, in today's file of the current prefix. Callable from any thread; a
// file that cannot be opened loses the line. Never pass secrets (keys,
// passwords); outside texts go in as arguments, never as the format.
void DailyLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DailyLogPrintV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace plat
