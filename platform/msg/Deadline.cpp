/*
 * Converts time-outs between relative milliseconds, absolute ticks of the injectable clock and the
 * forms that system waits take. An empty `at_` stands for never throughout.
 */
#include "platform/msg/Deadline.h"

#include <algorithm>
#include <climits>

#include "platform/base/Clock.h"
#include "platform/msg/Event.h"

namespace plat {

namespace {

bool ClockIsSystemClock() {
  return dynamic_cast<SystemClock*>(&GetClock()) != nullptr;
}

}  // namespace

Deadline Deadline::After(uint32_t ms) {
  if (ms == INFINITE) return Never();
  return Deadline(GetTickCount64() + ms);
}

bool Deadline::Passed() const {
  return at_ && GetTickCount64() >= *at_;
}

uint32_t Deadline::RemainingMs() const {
  if (!at_) return INFINITE;
  uint64_t now = GetTickCount64();
  // Capped one below INFINITE, so a very distant deadline is not mistaken for never.
  return *at_ > now ? static_cast<uint32_t>(std::min<uint64_t>(*at_ - now, INFINITE - 1)) : 0;
}

Deadline Deadline::Min(Deadline other) const {
  if (!at_) return other;
  if (!other.at_) return *this;
  return Deadline(std::min(*at_, *other.at_));
}

int PollTimeoutFor(Deadline deadline) {
  if (deadline.IsNever()) return -1;
  uint64_t now = GetTickCount64();
  uint64_t at = *deadline.At();
  if (at <= now) return 0;
  // Real time says nothing about a virtual deadline, so the caller wakes after a millisecond and
  // checks again.
  if (!ClockIsSystemClock()) return 1;
  return static_cast<int>(std::min<uint64_t>(at - now, INT_MAX));
}

bool MonotonicWakeFor(Deadline deadline, timespec* at) {
  if (deadline.IsNever()) return false;
  uint64_t ms = *deadline.At();
  if (ClockIsSystemClock()) {
    // The system clock's ticks are CLOCK_MONOTONIC's milliseconds, so the
    // deadline converts without reading the clock.
    at->tv_sec = static_cast<time_t>(ms / 1000);
    at->tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
    return true;
  }
  clock_gettime(CLOCK_MONOTONIC, at);
  if (ms > GetTickCount64()) {
    at->tv_nsec += 1'000'000;
    // Carries into the seconds: 999,500,000 ns plus a millisecond becomes 500,000 ns of the next
    // second.
    if (at->tv_nsec >= 1'000'000'000) {
      at->tv_nsec -= 1'000'000'000;
      ++at->tv_sec;
    }
  }
  return true;
}

}  // namespace plat
