// Time-outs measured on the injectable clock. Waits poll the operating system
// in real milliseconds; under a virtual clock they poll in short slices, so a
// wait ends soon after another thread advances virtual time past its end.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>

namespace plat {

class Deadline {
 public:
  // INFINITE never passes.
  static Deadline After(uint32_t ms);
  static Deadline Never() { return Deadline(std::nullopt); }
  static Deadline At(uint64_t tickMs) { return Deadline(tickMs); }

  bool IsNever() const { return !at_; }
  bool Passed() const;
  std::optional<uint64_t> At() const { return at_; }
  // Milliseconds left (0 once passed), INFINITE for never.
  uint32_t RemainingMs() const;
  // The earlier of the two.
  Deadline Min(Deadline other) const;

 private:
  explicit Deadline(std::optional<uint64_t> at) : at_(at) {}
  std::optional<uint64_t> at_;
};

// The timeout to hand to poll() to wake at the deadline: -1 for never, and at
// most one millisecond while a virtual clock is installed.
int PollTimeoutFor(Deadline deadline);
// The same for a sleep that takes an absolute CLOCK_MONOTONIC time: false for
// never, else the time to wake in `at`; at most a millisecond from now while
// a virtual clock is installed.
bool MonotonicWakeFor(Deadline deadline, timespec* at);

}  // namespace plat
