/*
 * Turns a printf-style message into one finished log line and writes it. Text is formatted and cut
 * first, then joined with date and time, then written with its own open and close, so no state
 * stays between entries.
 */
#include "engine/core/kernel/LogFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/fs/Files.h"
#include "platform/text/Gbk.h"

std::string FormatLogText(const char* format, va_list args) {
  // One byte beyond the limit shows whether the cut falls inside a pair.
  char text[kLogTextMax + 2];
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) return {};
  // n is the length the whole text wanted: 3000 becomes 1024, the bytes really held, and the cut
  // then leaves at most 1023.
  size_t length = std::min(static_cast<size_t>(n), kLogTextMax + 1);
  return std::string(text, plat::GbkCutLength(std::string_view(text, length), kLogTextMax));
}

std::string FormatLogLine(const plat::LocalTime& time, std::string_view dateGap, std::string_view timeGap,
                          std::string_view text) {
  char date[16];
  char clock[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", time.year, time.month, time.day);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  std::string line;
  line.reserve(32 + text.size());
  line.append(date).append(dateGap).append(clock).append(timeGap).append(text).append("\r\n");
  return line;
}

bool WriteLogLine(const std::string& path, const char* mode, std::string_view line) {
  // unique_ptr skips its deleter for null, so fclose runs only on an opened file.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(plat::OpenFile(path, mode), &std::fclose);
  if (!file) return false;
  return std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
}
