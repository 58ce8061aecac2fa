/*
 * Supplies the time and sleeping either from the operating system or from a virtual clock that
 * moves on request. The free functions at the end ask GetClock, which gives the clock installed in
 * g_clock, or the system clock when that is null. VirtualClock keeps a monotonic and a wall time
 * under one mutex; Advance moves both and wakes the threads in WaitUntil.
 */
#include "platform/base/Clock.h"

#include <atomic>
#include <ctime>
#include <thread>

namespace plat {

namespace {

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

// Not owned: an installed clock has to outlive its use here.
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

uint64_t SystemClock::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t SystemClock::UnixSeconds() {
  return static_cast<int64_t>(::time(nullptr));
}

LocalTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  t.dayOfWeek = parts.tm_wday;
  return t;
}

void SystemClock::Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

LocalTime LocalTimeFromUnixMs(int64_t unixMs) {
  // Rounds down, also before 1970, where plain division would round towards zero. For -1 ms this
  // gives second -1 and 999 ms, then day -1 and 86399 seconds into it: 23:59:59.999.
  int64_t secs = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
  int ms = static_cast<int>(unixMs - secs * 1000);
  int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  int64_t rem = secs - days * 86400;
  LocalTime t;
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem % 3600 / 60);
  t.second = static_cast<int>(rem % 60);
  t.millisecond = ms;
  // The remainder lies in -6..6, so adding 11 keeps it positive. Day 0 gives 4, Thursday; day -1
  // gives 10 % 7 = 3, Wednesday.
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Days to civil date (Howard Hinnant's algorithm).
  int64_t z = days + 719468;
  // Years are counted from 1 March, which puts the leap day last. Day 0 gives z 719468, era 4, doe
  // 135080, yoe 369, doy 306 and mp 10: day 1, month 1, and year 369 + 1600 + 1 = 1970.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

VirtualClock::VirtualClock(uint64_t startMs, int64_t unixStart)
    : monoMs_(startMs), wallMs_(unixStart * 1000) {}

uint64_t VirtualClock::MonotonicMs() {
  std::lock_guard lock(mutex_);
  return monoMs_;
}

int64_t VirtualClock::UnixSeconds() {
  std::lock_guard lock(mutex_);
  return wallMs_ >= 0 ? wallMs_ / 1000 : (wallMs_ - 999) / 1000;
}

LocalTime VirtualClock::Now() {
  std::lock_guard lock(mutex_);
  return LocalTimeFromUnixMs(wallMs_);
}

void VirtualClock::Sleep(uint32_t ms) {
  Advance(ms);
}

void VirtualClock::Advance(uint64_t ms) {
  {
    std::lock_guard lock(mutex_);
    monoMs_ += ms;
    wallMs_ += static_cast<int64_t>(ms);
  }
  // Notified after the lock is released, so a woken waiter can take it at once.
  moved_.notify_all();
}

void VirtualClock::SetUnixTime(int64_t seconds, int millisecond) {
  std::lock_guard lock(mutex_);
  wallMs_ = seconds * 1000 + millisecond;
}

void VirtualClock::WaitUntil(uint64_t ms) {
  std::unique_lock lock(mutex_);
  // The condition is checked before waiting, so a time already reached returns immediately.
  moved_.wait(lock, [&] { return monoMs_ >= ms; });
}

Clock& GetClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : TheSystemClock();
}

void SetClock(Clock* clock) {
  g_clock.store(clock, std::memory_order_release);
}

// Keeps the raw pointer, null included, so that nested scopes must end in reverse order to restore
// the right clock.
ScopedClock::ScopedClock(Clock* clock) : previous_(g_clock.load(std::memory_order_acquire)) {
  SetClock(clock);
}

ScopedClock::~ScopedClock() {
  SetClock(previous_);
}

uint32_t GetTickCount() {
  return static_cast<uint32_t>(GetClock().MonotonicMs());
}
uint64_t GetTickCount64() {
  return GetClock().MonotonicMs();
}
LocalTime GetLocalTime() {
  return GetClock().Now();
}
int64_t GetUnixTime() {
  return GetClock().UnixSeconds();
}
void Sleep(uint32_t ms) {
  GetClock().Sleep(ms);
}

}  // namespace plat
