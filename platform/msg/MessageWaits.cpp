// Waits on events and on a thread's queue: one poll over the events, the
// queue's wake-up, its watched sockets and its next timer; or, when the wait
// watches no descriptor beside the queue's wake-up, one futex sleep to the
// next timer, which costs less per wake-up than a poll.
#include <poll.h>

#include "platform/base/Clock.h"
#include "platform/msg/MessageInternal.h"
#include "platform/msg/WaitSource.h"

namespace plat {

namespace msg_internal {

namespace {

bool HasInputLocked(ThreadQueue& q, Input kind) {
  if (!q.sent.empty()) return true;
  if (kind != Input::All) return false;
  return !q.posted.empty() || EarliestDueLocked(q, GetTickCount64()) != nullptr;
}

// One sleep of the wait, until `wakeAt` at the latest: a poll over the
// events, the queue's wake-up and (for a full wait) the wait sources' and
// the queue's sockets, or a futex sleep when the queue's wake-up is all there
// is to watch. `fds` keeps what poll saw: the events' entries come first, in
// order; it is left empty after a futex sleep.
void SleepOnce(ThreadQueue* q, std::span<Event* const> events, Input kind, Deadline wakeAt,
               std::vector<pollfd>& fds) {
  fds.clear();
  for (Event* e : events) fds.push_back({e->Fd(), POLLIN, 0});
  size_t firstSocket = fds.size();
  if (q) {
    fds.push_back({q->wake.Fd(), POLLIN, 0});
    if (kind == Input::All) {
      thread_local std::vector<int> sources;
      sources.clear();
      detail::AppendThreadWaitSourceFds(sources);
      for (int fd : sources) fds.push_back({fd, POLLIN, 0});
    }
    firstSocket = fds.size();
    if (kind == Input::All) {
      std::lock_guard lock(q->mutex);
      for (const auto& w : q->sockets)
        if (short mask; PollMaskLocked(w, &mask)) fds.push_back({w.sock, mask, 0});
    }
    if (fds.size() == 1) {
      // Nothing but the queue: a socket watched from now on is added by
      // another thread's Set, which ends this sleep, and the next turn polls.
      fds.clear();
      if (wakeAt.Passed()) return;
      timespec at{};
      q->wake.Sleep(MonotonicWakeFor(wakeAt, &at) ? &at : nullptr);
      return;
    }
  }
  const bool mayBlock = !q || q->wake.BeginPoll();
  int n = poll(fds.data(), fds.size(), mayBlock ? PollTimeoutFor(wakeAt) : 0);
  if (!q) return;
  q->wake.EndPoll(fds[events.size()].revents != 0);
  if (n <= 0 || firstSocket == fds.size()) return;
  std::vector<Posted> notes;
  {
    std::lock_guard lock(q->mutex);
    for (size_t i = firstSocket; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      if (SocketWatch* w = FindWatchLocked(*q, fds[i].fd)) TranslateSocketLocked(*w, fds[i].revents, notes);
    }
    q->posted.insert(q->posted.end(), notes.begin(), notes.end());
  }
}

}  // namespace

uint32_t WaitForInput(ThreadQueue* q, std::span<Event* const> events, Deadline deadline, Input kind) {
  // The poll list of this wait, kept from wait to wait so that a wait costs
  // no allocation; a wait never runs inside another one's poll.
  thread_local std::vector<pollfd> fds;
  for (bool polled = false;; polled = true) {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i]->TryTake(polled && !fds.empty() && fds[i].revents != 0))
        return WAIT_OBJECT_0 + static_cast<uint32_t>(i);
    if (q && kind == Input::All) detail::PumpThreadWaitSource();
    // Taken before the look at the queue: what is posted after the look
    // leaves the wake-up pending, so the sleep below returns at once.
    if (q) q->wake.Take();
    Deadline wakeAt = deadline;
    if (q && kind != Input::None) {
      std::lock_guard lock(q->mutex);
      if (HasInputLocked(*q, kind)) return WAIT_OBJECT_0 + static_cast<uint32_t>(events.size());
      if (kind == Input::All) wakeAt = wakeAt.Min(NextTimerLocked(*q)).Min(detail::ThreadWaitSourceWake());
    }
    if (polled && deadline.Passed()) return WAIT_TIMEOUT;
    SleepOnce(q, events, kind, wakeAt, fds);
  }
}

}  // namespace msg_internal

using namespace msg_internal;

uint32_t MsgWaitForMultipleObjects(std::span<Event* const> events, uint32_t ms) {
  return WaitForInput(&OwnQueue(), events, Deadline::After(ms), Input::All);
}

uint32_t MsgWaitForMultipleObjects(std::initializer_list<Event*> events, uint32_t ms) {
  return MsgWaitForMultipleObjects(std::span<Event* const>(events.begin(), events.size()), ms);
}

uint32_t WaitForSingleObject(Event& event, uint32_t ms) {
  Event* events[] = {&event};
  return WaitForMultipleObjects(events, ms);
}

uint32_t WaitForMultipleObjects(std::span<Event* const> events, uint32_t ms) {
  if (events.empty()) return WAIT_FAILED;
  return WaitForInput(nullptr, events, Deadline::After(ms), Input::None);
}

uint32_t WaitForMultipleObjects(std::initializer_list<Event*> events, uint32_t ms) {
  return WaitForMultipleObjects(std::span<Event* const>(events.begin(), events.size()), ms);
}

}  // namespace plat
