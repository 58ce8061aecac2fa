// Thread queues: posting, sending across threads, retrieving and dispatching.
#include <atomic>

#include "platform/base/Clock.h"
#include "platform/msg/MessageInternal.h"

namespace plat {

namespace msg_internal {

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

// Runs as the owning thread ends. The queue leaves the registry first so QueueOf stops handing it
// out, then its contents are drained under its own lock. The windows go without WM_DESTROY.
void ShutDownQueue(const QueuePtr& queue) {
  {
    std::lock_guard lock(Reg().mutex);
    auto& r = Reg();
    r.queues.erase(queue->threadId);
    std::erase_if(r.windows, [&](const auto& kv) { return kv.second.thread == queue->threadId; });
    std::erase_if(r.sockets, [&](const auto& kv) { return kv.second == queue->threadId; });
  }
  std::vector<Posted> dropped;
  std::deque<std::shared_ptr<SentCall>> waiting;
  {
    std::lock_guard lock(queue->mutex);
    // A poster or sender may still hold a QueuePtr from before the erase. Either its push came
    // before this lock and is drained below, or it sees dead and gives up.
    queue->dead = true;
    dropped.assign(queue->posted.begin(), queue->posted.end());
    queue->posted.clear();
    waiting.swap(queue->sent);
    queue->timers.clear();
    queue->sockets.clear();
  }
  DiscardAll(dropped);
  // Each result still holds its initial 0, which is what the blocked senders return.
  for (auto& call : waiting) call->done.Set();
}

struct QueueHolder {
  QueuePtr queue;
  ~QueueHolder() {
    if (queue) ShutDownQueue(queue);
  }
};
thread_local QueueHolder t_queue;

// Serves sent calls, then posted messages, then timers. WM_TIMER is never stored; it is built here
// once nothing is posted, and without remove the timer stays due.
bool TakeMessage(ThreadQueue& q, MSG* msg, bool remove) {
  HandleSentMessages(q);
  std::lock_guard lock(q.mutex);
  if (!q.posted.empty()) {
    const Posted& p = q.posted.front();
    *msg = p.msg;
    if (remove) q.posted.pop_front();
    return true;
  }
  uint64_t now = GetTickCount64();
  // With interval 5, due 100 and now 112, the step is 5 * (12 / 5 + 1) = 15, so the next tick is
  // at 115.
  if (Timer* t = EarliestDueLocked(q, now)) {
    *msg = MSG{t->wnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), static_cast<DWORD>(now), {}};
    // The next tick keeps the timer's phase, so a 5 ms timer ticks 200 times
    // a second however late each retrieval is; the periods a late thread
    // missed are skipped, never made up.
    if (remove) t->due += t->interval * ((now - t->due) / t->interval + 1);
    return true;
  }
  return false;
}

}  // namespace

Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

ThreadQueue& OwnQueue() {
  if (!t_queue.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    std::lock_guard lock(Reg().mutex);
    Reg().queues[queue->threadId] = queue;
    t_queue.queue = queue;
  }
  return *t_queue.queue;
}

QueuePtr CurrentQueue() {
  return t_queue.queue;
}

// The shared pointer keeps the queue alive past its thread's end, so users must still check dead
// under its mutex.
QueuePtr QueueOf(DWORD threadId) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().queues.find(threadId);
  return it == Reg().queues.end() ? nullptr : it->second;
}

void DiscardAll(std::vector<Posted>& dropped) {
  for (auto& p : dropped)
    if (p.discard) p.discard(p.msg.wParam, p.msg.lParam);
}

bool PostToQueue(ThreadQueue& q, Posted p, bool bounded) {
  {
    std::lock_guard lock(q.mutex);
    // With 10000 messages held, a bounded post fails. An unbounded one still goes in, but not into
    // a dead queue.
    if (q.dead || (bounded && q.posted.size() >= kMaxPostedMessages)) return false;
    q.posted.push_back(p);
  }
  q.wake.Set();
  return true;
}

// Takes one call at a time and unlocks before running it, because the procedure may post or send.
// A nested SendMessage there can run later calls before this one finishes.
void HandleSentMessages(ThreadQueue& q) {
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard lock(q.mutex);
      if (q.sent.empty()) return;
      call = q.sent.front();
      q.sent.pop_front();
    }
    call->result = CallWindowProcOf(call->wnd, call->msg, call->wParam, call->lParam);
    call->done.Set();
  }
}

}  // namespace msg_internal

using namespace msg_internal;

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

void EnsureThreadQueue() {
  OwnQueue();
}

bool HasThreadQueue(DWORD threadId) {
  return QueueOf(threadId) != nullptr;
}

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, DiscardProc discard) {
  // This path creates no queue, so it fails if the calling thread has none yet.
  if (!wnd) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam, discard);
  auto rec = LookupWindow(wnd);
  if (!rec) return false;
  QueuePtr q = QueueOf(rec->thread);
  return q && PostToQueue(*q, Posted{MSG{wnd, msg, wParam, lParam, GetTickCount(), {}}, discard});
}

bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam, DiscardProc discard) {
  QueuePtr q = QueueOf(threadId);
  return q && PostToQueue(*q, Posted{MSG{nullptr, msg, wParam, lParam, GetTickCount(), {}}, discard});
}

void PostQuitMessage(int exitCode) {
  PostToQueue(OwnQueue(), Posted{MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, GetTickCount(), {}}},
              false);
}

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto rec = LookupWindow(wnd);
  if (!rec) return 0;
  // Queueing to itself would leave the thread waiting for its own answer. The copied record keeps
  // the procedure alive even if the call destroys the window.
  if (rec->thread == GetCurrentThreadId()) return (*rec->proc)(wnd, msg, wParam, lParam);
  QueuePtr target = QueueOf(rec->thread);
  if (!target) return 0;
  auto call = std::make_shared<SentCall>(wnd, msg, wParam, lParam);
  {
    std::lock_guard lock(target->mutex);
    // The drain has already happened on a dead queue, so a call added now would never be answered.
    if (target->dead) return 0;
    target->sent.push_back(call);
  }
  target->wake.Set();
  // While waiting, handle what other threads send to this one, so that two
  // threads sending to each other do not deadlock.
  ThreadQueue& own = OwnQueue();
  // The answer is index 0 and queue input is index 1. Waiting for Input::Sent keeps posted
  // messages, which this loop doesn't remove, from waking it over and over.
  Event* done[] = {&call->done};
  while (WaitForInput(&own, done, Deadline::Never(), Input::Sent) != WAIT_OBJECT_0) HandleSentMessages(own);
  return call->result;
}

bool GetMessage(MSG* msg) {
  ThreadQueue& q = OwnQueue();
  while (!TakeMessage(q, msg, true)) WaitForInput(&q, {}, Deadline::Never(), Input::All);
  return msg->message != WM_QUIT;
}

bool PeekMessage(MSG* msg, UINT removeFlags) {
  ThreadQueue& q = OwnQueue();
  // The zero deadline lets the wait pick up socket notifications without blocking. Its result is
  // ignored because TakeMessage looks for itself.
  WaitForInput(&q, {}, Deadline::After(0), Input::All);
  return TakeMessage(q, msg, (removeFlags & PM_REMOVE) != 0);
}

LRESULT DispatchMessage(const MSG* msg) {
  // TakeMessage puts the timer procedure in lParam. With none set, a window timer goes to the
  // window procedure and a thread timer does nothing.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TimerProc>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto rec = LookupWindow(msg->hwnd);
  // The window may have been destroyed since the message was retrieved.
  if (!rec || rec->thread != GetCurrentThreadId()) return 0;
  return (*rec->proc)(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // namespace plat
