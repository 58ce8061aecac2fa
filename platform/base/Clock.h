// The one clock of the program. Everything that reads the time or sleeps goes
// through GetClock(), so tests can install a VirtualClock and run in virtual
// milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

// Local wall time, as the logs and file names print it.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 4;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start; never steps back.
  virtual uint64_t MonotonicMs() = 0;
  // Seconds since 1970-01-01 UTC.
  virtual int64_t UnixSeconds() = 0;
  virtual LocalTime Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// CLOCK_MONOTONIC, CLOCK_REALTIME and the local time zone.
class SystemClock final : public Clock {
 public:
  uint64_t MonotonicMs() override;
  int64_t UnixSeconds() override;
  LocalTime Now() override;
  void Sleep(uint32_t ms) override;
};

// Time that moves only when told to. Sleep(ms) advances it by ms, so code that
// sleeps in a loop still makes progress. Local time is the wall time given to
// the constructor (read as UTC, no zone) plus the virtual milliseconds passed.
// Thread-safe; WaitUntil lets a test thread block until virtual time reaches a
// point.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t startMs = 1000, int64_t unixStart = 1766102400 /* 2025-12-19 */);
  uint64_t MonotonicMs() override;
  int64_t UnixSeconds() override;
  LocalTime Now() override;
  void Sleep(uint32_t ms) override;

  void Advance(uint64_t ms);
  // Sets the wall time (seconds since 1970, read as local) without moving the
  // monotonic time.
  void SetUnixTime(int64_t seconds, int millisecond = 0);
  // Blocks the calling thread until the monotonic time reaches `ms`.
  void WaitUntil(uint64_t ms);

 private:
  std::mutex mutex_;
  std::condition_variable moved_;
  uint64_t monoMs_;
  int64_t wallMs_;
};

Clock& GetClock();
// Installs a clock for the whole program; nullptr restores the system clock.
void SetClock(Clock* clock);

// Installs a clock for a scope and restores the previous one after it.
class ScopedClock {
 public:
  explicit ScopedClock(Clock* clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// 32-bit milliseconds that wrap after 49.7 days; compare with TicksSince.
uint32_t GetTickCount();
uint64_t GetTickCount64();
LocalTime GetLocalTime();
int64_t GetUnixTime();
void Sleep(uint32_t ms);

// Milliseconds from `then` to `now` across a wrap of the 32-bit tick count.
constexpr uint32_t TicksSince(uint32_t then, uint32_t now) {
  return now - then;
}

// The civil date and time of milliseconds since 1970-01-01 00:00, read
// without a time zone (proleptic Gregorian; times before 1970 too).
LocalTime LocalTimeFromUnixMs(int64_t unixMs);

}  // namespace plat
