// Window and thread timers: WM_TIMER when the queue holds nothing else and a
// timer is due, coalesced so that a late thread gets one, never a backlog.
#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/msg/MessageInternal.h"

namespace plat {

namespace msg_internal {

// Keeps the earliest of the timers already due: with now 100 and due times 90, 80 and 120 it
// returns the one at 80. The pointer leads into q.timers, so it holds only under the queue's lock
// and until that list changes.
Timer* EarliestDueLocked(ThreadQueue& q, uint64_t now) {
  Timer* best = nullptr;
  for (auto& t : q.timers)
    if (t.due <= now && (!best || t.due < best->due)) best = &t;
  return best;
}

Deadline NextTimerLocked(const ThreadQueue& q) {
  Deadline next = Deadline::Never();
  for (const auto& t : q.timers) next = next.Min(Deadline::At(t.due));
  return next;
}

}  // namespace msg_internal

using namespace msg_internal;

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT ms, TimerProc proc) {
  QueuePtr q;
  if (wnd) {
    auto rec = LookupWindow(wnd);
    if (!rec || id == 0) return 0;
    q = QueueOf(rec->thread);
  } else {
    OwnQueue();
    q = CurrentQueue();
  }
  if (!q) return 0;
  uint32_t interval = std::max<UINT>(ms, 1);
  {
    std::lock_guard lock(q->mutex);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
    // A thread timer is re-armed only through an id already in use; otherwise the next counter
    // value replaces the id passed in, so the caller must keep the returned one for KillTimer.
    if (!wnd && it == q->timers.end()) id = q->nextThreadTimer++;
    Timer timer{wnd, id, interval, GetTickCount64() + interval, proc};
    if (it != q->timers.end())
      *it = timer;
    else
      q->timers.push_back(timer);
  }
  // The owner may be asleep until a later deadline; the wake makes it work out its next timer
  // again.
  q->wake.Set();
  return id;
}

bool KillTimer(HWND wnd, UINT_PTR id) {
  QueuePtr q;
  if (wnd) {
    auto rec = LookupWindow(wnd);
    if (rec) q = QueueOf(rec->thread);
  } else {
    q = CurrentQueue();
  }
  if (!q) return false;
  std::lock_guard lock(q->mutex);
  return std::erase_if(q->timers, [&](const Timer& t) { return t.wnd == wnd && t.id == id; }) > 0;
}

}  // namespace plat
