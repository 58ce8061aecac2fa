// Kernel-style events and the waits on them. An event is an eventfd, so that a
// single poll can wait on events, a thread's message queue and its sockets at
// once (see Message.h for MsgWaitForMultipleObjects).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>

namespace plat {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

class Event {
 public:
  // A manual-reset event stays set until Reset; an auto-reset event is
  // released by the one wait that takes it. Check Valid() after construction.
  Event(bool manualReset, bool initiallySet);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool Valid() const { return fd_ >= 0; }
  void Set();
  void Reset();
  bool IsSet();

  // The file descriptor is readable while the event is set.
  int Fd() const { return fd_; }
  // What a wait does once it sees the event set: true when the wait may
  // return for it (an auto-reset event is consumed here; false when another
  // waiter took it first). `woken`: the wait's poll found the descriptor
  // readable, which a Set racing a Reset can leave behind with the event
  // clear; that leftover is drained here, so the next poll sleeps again.
  bool TryTake(bool woken = false);

 private:
  void DrainLocked();

  int fd_;
  bool manual_;
  // The event's state; taken by Set and by every waiter, so the set/wait
  // pair orders memory the way a kernel event does. The descriptor follows
  // it: Set writes after letting go of the lock (a waiter that the write
  // wakes finds the lock free instead of sleeping on it), so for a moment a
  // set event may not be readable yet, or a reset one still readable.
  std::mutex mutex_;
  bool set_ = false;
  // Sets whose write is still under way; the destructor waits for them, so
  // an event freed by the waiter that a Set released is never written after.
  std::atomic<int> writing_{0};
};

// Waits for one event. WAIT_OBJECT_0 or WAIT_TIMEOUT.
uint32_t WaitForSingleObject(Event& event, uint32_t ms);
// Waits until any of the events is set (the lowest index wins when several
// are). WAIT_OBJECT_0 + index, WAIT_TIMEOUT, or WAIT_FAILED for no events.
uint32_t WaitForMultipleObjects(std::span<Event* const> events, uint32_t ms);
uint32_t WaitForMultipleObjects(std::initializer_list<Event*> events, uint32_t ms);

}  // namespace plat
