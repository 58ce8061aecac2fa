// The connection library's daily log: one time-stamped line per entry,
// appended to "<program folder><prefix><yyyymmdd>.log". It is the program's
// shared daily log (platform/log), so the rules and the engine's diagnostic
// log write to the same file.
#pragma once

#include <cstdint>

#include "platform/log/DailyLog.h"

// Every line ends with "\r\n".
inline constexpr uint32_t KRXLOG_CRLF = plat::kDailyLogCrlf;
// Lines go to the daily file; without it nothing is written.
inline constexpr uint32_t KRXLOG_FILE = plat::kDailyLogFile;

// A non-null prefix (cut to 259 bytes on a character boundary) replaces
// "KRXLog"; nonzero flags replace the default KRXLOG_CRLF | KRXLOG_FILE. Bits
// other than the two above are ignored. The application calls it first, with
// "Game".
void KrxLogInit(const char* prefix, uint32_t flags);
// Called when the application exits; later entries go to the default prefix
// with the default flags.
void KrxLogTerm();
// Formats one entry (printf rules, cut at 4095 bytes on a character
// boundary) and writes its line. Callable from any thread. Never pass secrets
// (keys, passwords).
void KrxLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
