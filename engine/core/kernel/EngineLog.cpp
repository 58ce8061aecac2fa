/*
 * Formats a printf-style entry and appends it to the current day's log.
 */
#include "engine/core/kernel/EngineLog.h"

#include <cstdarg>
#include <string>

#include "platform/base/Clock.h"
#include "platform/log/DailyLog.h"

void WriteDailyLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = plat::FormatLogText(format, args, kEngineLogTextMax);
  va_end(args);
  // One reading dates both file and line, so they agree at midnight.
  plat::LocalTime now = plat::GetLocalTime();
  plat::AppendLogLine(plat::DailyLogPath("Game", now), "a+",
                      plat::FormatLogLine(now, "     ", "      ", text));
}
