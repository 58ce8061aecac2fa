/*
 * Formats each entry as one dated line for the platform's log appender; starting afresh and adding
 * differ only in the open mode, "w+" or "a+".
 */
#include "engine/core/kernel/RunLog.h"

#include <cstdarg>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/ProgramPaths.h"
#include "platform/log/DailyLog.h"

namespace {

void WriteRunLogLine(const char* mode, const std::string& text) {
  plat::AppendLogLine(GetProgramFilePath("GameRun.log"), mode,
                      plat::FormatLogLine(plat::GetLocalTime(), "     ", "     ", text));
}

}  // namespace

void StartRunLog() {
  WriteRunLogLine("w+", "GameCore Start");
}

void WriteRunLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = plat::FormatLogText(format, args, kEngineLogTextMax);
  va_end(args);
  WriteRunLogLine("a+", text);
}
