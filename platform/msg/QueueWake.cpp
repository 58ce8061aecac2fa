#include "platform/msg/QueueWake.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat::msg_internal {

namespace {

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout, uint32_t mask) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, mask);
}

}  // namespace

QueueWake::QueueWake() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

QueueWake::~QueueWake() {
  if (fd_ >= 0) close(fd_);
}

void QueueWake::Set() {
  // One read-modify-write orders a Set against the owner's announcing its
  // sleep: either the Set sees the sleep announced and wakes it, or the
  // owner sees the Set and does not sleep.
  const uint32_t old = word_.fetch_or(kSet);
  if (old & kSet) return;
  if (old & kSleeping) Futex(&word_, FUTEX_WAKE_PRIVATE, 1, nullptr, 0);
  if ((old & kPolling) && fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
  }
}

bool QueueWake::Take() {
  // A plain load first: the owner takes the wake on every turn of its wait,
  // and most turns find nothing to take.
  if (!(word_.load() & kSet)) return false;
  return (word_.fetch_and(~kSet) & kSet) != 0;
}

void QueueWake::Sleep(const timespec* until) {
  const uint32_t expected = word_.fetch_or(kSleeping) | kSleeping;
  if (!(expected & kSet)) {
    // FUTEX_WAIT_BITSET takes an absolute time-out on CLOCK_MONOTONIC. It
    // returns at once when a Set changed the word since the announcement,
    // and may return early (a signal): the caller's loop sleeps again.
    Futex(&word_, FUTEX_WAIT_BITSET_PRIVATE, expected, until, FUTEX_BITSET_MATCH_ANY);
  }
  word_.fetch_and(~kSleeping);
}

bool QueueWake::BeginPoll() {
  return (word_.fetch_or(kPolling) & kSet) == 0;
}

void QueueWake::EndPoll(bool readable) {
  word_.fetch_and(~kPolling);
  if (readable) {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = read(fd_, &value, sizeof value);
  }
}

}  // namespace plat::msg_internal
