// The daily log file of the program: one time-stamped line per entry,
// appended to "<program folder><prefix><yyyymmdd>.log". The engine's own
// diagnostic log appends to the same daily file between entries, so each entry
// opens and closes the file.
#pragma once

#include <cstdint>

// Every line ends with "\r\n".
inline constexpr uint32_t KRXLOG_CRLF = 0x8;
// Lines go to the daily file; without it nothing is written.
inline constexpr uint32_t KRXLOG_FILE = 0x80000;

// A non-null prefix (cut to 259 characters) replaces "KRXLog"; nonzero flags
// replace the default KRXLOG_CRLF | KRXLOG_FILE. Bits other than the two above
// are ignored. The application calls it first, with "Game".
void KrxLogInit(const char* prefix, uint32_t flags);
// Called when the application exits; later entries go to the default prefix
// with the default flags.
void KrxLogTerm();
// Formats one entry (printf rules, cut at 4095 characters) and writes its
// line. Callable from any thread. Never pass secrets (keys, passwords).
void KrxLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
