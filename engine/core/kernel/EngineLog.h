// The engine's daily diagnostic log: one line per entry in the program's
// daily file "Game<yyyymmdd>.log", which the connection library's log writes
// too.
#pragma once

#include <cstddef>

// The longest text of an engine log entry (daily log and run log); longer
// texts are cut on a character boundary.
inline constexpr size_t kEngineLogTextMax = 1023;

// Appends "yyyy/mm/dd     hh:mm:ss      <text>\r\n" to the daily log
// "Game<yyyymmdd>.log" in the program folder. The text is cut at 1023 bytes;
// an unopenable file loses the line. Outside texts (paths, names) go in as
// arguments, never as the format.
void WriteDailyLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
