#include "platform/msg/Event.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace plat {

Event::Event(bool manualReset, bool initiallySet)
    : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), manual_(manualReset) {
  if (initiallySet) Set();
}

Event::~Event() {
  while (writing_.load(std::memory_order_acquire) != 0) sched_yield();
  if (fd_ >= 0) close(fd_);
}

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    if (set_ || fd_ < 0) return;
    set_ = true;
    writing_.fetch_add(1, std::memory_order_relaxed);
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
  writing_.fetch_sub(1, std::memory_order_release);
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  DrainLocked();
}

bool Event::IsSet() {
  std::lock_guard lock(mutex_);
  return set_;
}

bool Event::TryTake(bool woken) {
  std::lock_guard lock(mutex_);
  if (!set_) {
    // Readable while clear: the write of a Set that a Reset overtook. Every
    // later Set writes after this read, since it must take the lock first.
    if (woken) {
      uint64_t value = 0;
      [[maybe_unused]] ssize_t n = read(fd_, &value, sizeof value);
    }
    return false;
  }
  if (!manual_) DrainLocked();
  return true;
}

void Event::DrainLocked() {
  if (!set_) return;
  set_ = false;
  uint64_t value = 0;
  [[maybe_unused]] ssize_t n = read(fd_, &value, sizeof value);
}

}  // namespace plat
