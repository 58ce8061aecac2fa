#include "net/KrxLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/Clock.h"
#include "platform/fs/Paths.h"

namespace {

constexpr size_t kPrefixSize = 260;
constexpr size_t kTextSize = 4096;
constexpr char kDefaultPrefix[] = "KRXLog";
constexpr uint32_t kDefaultFlags = KRXLOG_CRLF | KRXLOG_FILE;

// One lock for the whole log state. A function-local static exists before the
// first entry, so lines written before KrxLogInit are safe too.
struct LogState {
  std::mutex lock;
  char prefix[kPrefixSize] = {};
  uint32_t flags = kDefaultFlags;
  // Shared formatting buffer, used only under the lock.
  char text[kTextSize] = {};
  LogState() { SetPrefix(kDefaultPrefix); }
  void SetPrefix(const char* p) {
    std::strncpy(prefix, p, kPrefixSize - 1);
    prefix[kPrefixSize - 1] = '\0';
  }
};

LogState& State() {
  static LogState state;
  return state;
}

std::string DailyLogPath(const LogState& state, const plat::LocalTime& now) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", now.year, now.month, now.day);
  return plat::GetProgramDir() + state.prefix + date + ".log";
}

// Builds the line of the text in the shared buffer and appends it to today's
// file; a file that cannot be opened loses the line silently.
void KrxLogWriteLine(const LogState& state) {
  plat::LocalTime now = plat::GetLocalTime();
  if (!(state.flags & KRXLOG_FILE)) return;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d  %02d:%02d:%02d  ", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  std::FILE* file = std::fopen(DailyLogPath(state, now).c_str(), "a");
  if (!file) return;
  std::fputs(stamp, file);
  std::fputs(state.text, file);
  if (state.flags & KRXLOG_CRLF) std::fputs("\r\n", file);
  std::fclose(file);
}

}  // namespace

void KrxLogInit(const char* prefix, uint32_t flags) {
  LogState& state = State();
  std::lock_guard guard(state.lock);
  if (prefix) state.SetPrefix(prefix);
  if (flags) state.flags = flags;
}

void KrxLogTerm() {
  LogState& state = State();
  std::lock_guard guard(state.lock);
  state.SetPrefix(kDefaultPrefix);
  state.flags = kDefaultFlags;
}

void KrxLogPrintf(const char* format, ...) {
  if (!format) return;
  LogState& state = State();
  std::lock_guard guard(state.lock);
  va_list args;
  va_start(args, format);
  std::vsnprintf(state.text, sizeof state.text, format, args);
  va_end(args);
  KrxLogWriteLine(state);
}
