/*
 * Formats log entries and appends them to files. DailyLogPrintV formats the text first, then takes
 * the state lock, checks the file flag, builds today's path from the prefix and hands one finished
 * line to AppendLogLine. SetDailyLog and ResetDailyLog change prefix and flags under that same
 * lock. A separate process-wide switch makes AppendLogLine return false before it opens a file.
 */
#include "platform/log/DailyLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/fs/Files.h"
#include "platform/fs/Paths.h"
#include "platform/text/Gbk.h"

namespace plat {

namespace {

// The state of the shared daily log. A function-local static exists before
// the first entry, so lines written before SetDailyLog are safe too.
struct DailyLogState {
  std::mutex lock;
  std::string prefix = kDailyLogDefaultPrefix;
  uint32_t flags = kDailyLogDefaultFlags;
};

DailyLogState& State() {
  static DailyLogState state;
  return state;
}

}  // namespace

std::string FormatLogText(const char* format, va_list args, size_t maxBytes) {
  if (!format) return {};
  // One byte beyond the limit shows whether the cut falls inside a pair.
  std::string text(maxBytes + 2, '\0');
  // vsnprintf returns the full length even when it had to cut. With maxBytes 4 and a text of 10
  // bytes, n is 10, the next line keeps 5 bytes and GbkCutLength then brings that down to at most
  // 4.
  int n = std::vsnprintf(text.data(), text.size(), format, args);
  if (n < 0) return {};
  text.resize(std::min(static_cast<size_t>(n), maxBytes + 1));
  text.resize(GbkCutLength(text, maxBytes));
  return text;
}

std::string FormatLogLine(const LocalTime& time, std::string_view dateGap, std::string_view timeGap,
                          std::string_view text, std::string_view lineEnd) {
  char date[16];
  char clock[16];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d", time.year, time.month, time.day);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  std::string line;
  line.reserve(32 + text.size());
  line.append(date).append(dateGap).append(clock).append(timeGap).append(text).append(lineEnd);
  return line;
}

namespace {
std::atomic<bool> g_logFilesEnabled{true};
}  // namespace

void SetLogFilesEnabled(bool enabled) {
  // Relaxed order is enough, since the flag publishes no other data.
  g_logFilesEnabled.store(enabled, std::memory_order_relaxed);
}

bool AreLogFilesEnabled() {
  return g_logFilesEnabled.load(std::memory_order_relaxed);
}

bool AppendLogLine(std::string_view path, const char* mode, std::string_view line) {
  if (!AreLogFilesEnabled()) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, mode), &std::fclose);
  if (!file) return false;
  return std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
}

std::string DailyLogPath(std::string_view prefix, const LocalTime& time) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", time.year, time.month, time.day);
  std::string path = GetProgramDir();
  path.append(prefix).append(date).append(".log");
  return path;
}

void SetDailyLog(const char* prefix, uint32_t flags) {
  DailyLogState& state = State();
  std::lock_guard guard(state.lock);
  if (prefix) state.prefix = CutGbk(prefix, kDailyLogPrefixMax);
  // Zero means no change, so to silence the log pass nonzero flags without kDailyLogFile, such as
  // kDailyLogCrlf alone.
  if (flags) state.flags = flags;
}

void ResetDailyLog() {
  DailyLogState& state = State();
  std::lock_guard guard(state.lock);
  state.prefix = kDailyLogDefaultPrefix;
  state.flags = kDailyLogDefaultFlags;
}

void DailyLogPrintV(const char* format, va_list args) {
  if (!format) return;
  std::string text = FormatLogText(format, args, kDailyLogTextMax);
  DailyLogState& state = State();
  // Held while writing, so that lines of several threads never interleave
  // and a change of prefix never splits an entry.
  std::lock_guard guard(state.lock);
  if (!(state.flags & kDailyLogFile)) return;
  // One reading of the clock serves both the file name and the line, so an entry at midnight
  // cannot carry one date and land in the file of another.
  LocalTime now = GetLocalTime();
  AppendLogLine(DailyLogPath(state.prefix, now), "a",
                FormatLogLine(now, "  ", "  ", text, (state.flags & kDailyLogCrlf) ? "\r\n" : ""));
}

void DailyLogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DailyLogPrintV(format, args);
  va_end(args);
}

}  // namespace plat
