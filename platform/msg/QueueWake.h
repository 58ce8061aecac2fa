// The wake-up of a thread's message wait. Posts, sends and timer changes from
// any thread Set it; the thread's own wait sleeps on a futex when it watches
// nothing else, or polls the wake's eventfd beside its other descriptors when
// it does (sockets, wait sources, events). A Set wakes whichever of the two
// sleeps is under way and makes no system call when neither is: the owner
// posting to itself, or a post that finds the thread busy, costs one atomic
// operation.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

namespace plat::msg_internal {

class QueueWake {
 public:
  QueueWake();
  ~QueueWake();
  QueueWake(const QueueWake&) = delete;
  QueueWake& operator=(const QueueWake&) = delete;

  // Marks the wake pending and wakes the owner's sleep, if it sleeps.
  void Set();
  // Clears a pending Set; true when there was one. The owner takes the wake
  // before it looks at its queue, so that a Set after the look keeps the
  // next sleep from starting.
  bool Take();

  // Sleeps on the futex until a Set or until `until` (absolute,
  // CLOCK_MONOTONIC; null for no limit). Returns at once when a Set is
  // pending. The pending Set stays for Take.
  void Sleep(const timespec* until);

  // The descriptor that a poll watches for Sets, between BeginPoll and
  // EndPoll. BeginPoll returns false when a Set is pending already, so the
  // poll must not block. EndPoll gets whether the poll found the descriptor
  // readable and drains it; a write that lands later only makes the next
  // poll return early, and is drained then.
  int Fd() const { return fd_; }
  bool BeginPoll();
  void EndPoll(bool readable);

 private:
  static constexpr uint32_t kSet = 1;       // a Set not taken yet
  static constexpr uint32_t kSleeping = 2;  // the owner sleeps on the futex
  static constexpr uint32_t kPolling = 4;   // the owner polls the descriptor

  std::atomic<uint32_t> word_{0};
  int fd_;
};

}  // namespace plat::msg_internal
