/*
 * Thin forwards to the platform's shared daily log; no state is kept in these functions.
 */
#include "net/KrxLog.h"

#include <cstdarg>

void KrxLogInit(const char* prefix, uint32_t flags) {
  plat::SetDailyLog(prefix, flags);
}

void KrxLogTerm() {
  plat::ResetDailyLog();
}

void KrxLogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  plat::DailyLogPrintV(format, args);
  va_end(args);
}
