#include "engine/core/kernel/RunLog.h"

#include <cstdarg>

#include "engine/core/kernel/EngineUtils.h"
#include "engine/core/kernel/LogFile.h"

namespace {

void WriteRunLogLine(const char* mode, const std::string& text) {
  WriteLogLine(GetProgramFilePath("GameRun.log"), mode,
               FormatLogLine(plat::GetLocalTime(), "     ", "     ", text));
}

}  // namespace

void StartRunLog() {
  WriteRunLogLine("w+", "GameCore Start");
}

void WriteRunLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatLogText(format, args);
  va_end(args);
  WriteRunLogLine("a+", text);
}
