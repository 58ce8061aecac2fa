/*
 * Gives threads message queues and delivers posted messages, cross-thread sends, timers and socket
 * notifications to window procedures. Waits go through WaitForInput, which checks events and queue
 * state and then sleeps in PollOnce; PollOnce also turns socket readiness into posted messages.
 * Other threads add work under the target queue's mutex and then set its wake event. The registry
 * leads from a window or socket to its thread and from there to the queue. Neither the registry's
 * lock nor a queue's is held while a window procedure or discard callback runs.
 */
#include "platform/msg/Message.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/msg/Deadline.h"
#include "platform/msg/WaitSource.h"

namespace plat {

namespace {

using ProcPtr = std::shared_ptr<const WindowProc>;

// A SendMessage from another thread, waiting in the owner's queue. The
// constructor lets make_shared build it on compilers without parenthesised
// aggregate initialisation.
struct SentCall {
  SentCall(HWND w, UINT m, WPARAM wp, LPARAM lp) : wnd(w), msg(m), wParam(wp), lParam(lp) {}
  HWND wnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;  // written before `done` is set
  // Manual reset, starting clear. Sender and receiver each hold a reference to the call, so the
  // event outlives a sender that returns while the receiver is still inside Set.
  Event done{true, false};
};

// `discard` is called with the two parameters when the message is dropped because its window or
// thread ended, so that what they own can be freed. It is not called for a message that
// TakeMessage hands out.
struct Posted {
  MSG msg;
  DiscardProc discard = nullptr;
};

// Timers are not queued as messages. TakeMessage makes a WM_TIMER when it finds `due` passed, so
// missed intervals do not pile up.
struct Timer {
  HWND wnd;
  UINT_PTR id;
  uint32_t interval;
  uint64_t due;
  TimerProc proc;
};

// One socket's registration and how far its notifications have got, guarded by the owning queue's
// mutex. FD_READ and FD_ACCEPT are not repeated until NoteSocketReceived; FD_WRITE is posted once
// each time it is armed.
struct SocketWatch {
  int sock;
  HWND wnd;
  UINT msg;
  long events;
  bool connecting = false;   // FD_CONNECT awaited
  bool inputPosted = false;  // FD_READ/FD_ACCEPT posted, no receive since
  bool writeArmed = false;   // FD_WRITE is due when the socket is writable
  bool hangUpSeen = false;   // poll reported a hang-up while FD_READ waited
  bool closed = false;       // FD_CLOSE was posted; nothing more follows
  int error = 0;             // a hard error seen by a receive or send
};

struct ThreadQueue {
  explicit ThreadQueue(DWORD id) : threadId(id) {}
  const DWORD threadId;
  Event wake{false, false};
  std::mutex mutex;
  // Set under the mutex when the thread ends. Another thread may still hold a QueuePtr it looked
  // up earlier, so PostToQueue and SendMessage check this before they add anything.
  bool dead = false;
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<SentCall>> sent;
  std::vector<Timer> timers;
  std::vector<SocketWatch> sockets;
  UINT_PTR nextThreadTimer = 1;
};
using QueuePtr = std::shared_ptr<ThreadQueue>;

struct WindowRecord {
  DWORD thread;
  ProcPtr proc;
  HWND parent;
};

// Process-wide tables. Lock order: the registry, then a queue.
struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, QueuePtr> queues;
  std::unordered_map<uint32_t, WindowRecord> windows;
  std::unordered_map<std::string, ProcPtr> classes;
  std::unordered_map<int, DWORD> sockets;  // socket -> thread whose wait watches it
  uint32_t nextWindow = 1;
};

// Never destroyed: threads that end during static destruction still find it.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

void ShutDownQueue(const QueuePtr& queue);

// The thread-local instance's destructor runs as the thread ends, which is what shuts its queue
// down.
struct QueueHolder {
  QueuePtr queue;
  ~QueueHolder() {
    if (queue) ShutDownQueue(queue);
  }
};
thread_local QueueHolder t_queue;

// Creates and registers the queue on the thread's first use. `t_queue` belongs to the calling
// thread, so testing it needs no lock.
ThreadQueue& OwnQueue() {
  if (!t_queue.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    std::lock_guard lock(Reg().mutex);
    Reg().queues[queue->threadId] = queue;
    t_queue.queue = queue;
  }
  return *t_queue.queue;
}

QueuePtr QueueOf(DWORD threadId) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().queues.find(threadId);
  return it == Reg().queues.end() ? nullptr : it->second;
}

// Returns a copy, so the caller can run the procedure without the registry lock. The copied
// ProcPtr keeps the procedure alive even if the window is destroyed or its class unregistered
// during the call.
std::optional<WindowRecord> LookupWindow(HWND wnd) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().windows.find(HandleToId(wnd));
  if (it == Reg().windows.end()) return std::nullopt;
  return it->second;
}

QueuePtr QueueOfSocket(int sock) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().sockets.find(sock);
  if (it == Reg().sockets.end()) return nullptr;
  auto q = Reg().queues.find(it->second);
  return q == Reg().queues.end() ? nullptr : q->second;
}

// The pointer is good only while the queue's mutex is held, since adding or erasing a watch moves
// the vector's elements.
SocketWatch* FindWatchLocked(ThreadQueue& q, int sock) {
  for (auto& w : q.sockets)
    if (w.sock == sock) return &w;
  return nullptr;
}

void DiscardAll(std::vector<Posted>& dropped) {
  for (auto& p : dropped)
    if (p.discard) p.discard(p.msg.wParam, p.msg.lParam);
}

// The order matters: leaving the registry first stops new lookups, then `dead` turns away threads
// that already hold the queue. The thread's remaining windows disappear without a WM_DESTROY.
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
    queue->dead = true;
    dropped.assign(queue->posted.begin(), queue->posted.end());
    queue->posted.clear();
    waiting.swap(queue->sent);
    queue->timers.clear();
    queue->sockets.clear();
  }
  DiscardAll(dropped);
  // These senders wait without a time limit, so they must be released here; they return the
  // initial result, 0.
  for (auto& call : waiting) call->done.Set();
}

// On false nothing was queued and `discard` is not called, so whatever the parameters own stays
// with the caller.
bool PostToQueue(ThreadQueue& q, Posted p) {
  {
    std::lock_guard lock(q.mutex);
    if (q.dead) return false;
    q.posted.push_back(p);
  }
  q.wake.Set();
  return true;
}

LRESULT CallWindowProcOf(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto rec = LookupWindow(wnd);
  if (!rec || !rec->proc) return 0;
  return (*rec->proc)(wnd, msg, wParam, lParam);
}

// Each call is popped before it runs and the lock is let go, because the procedure may post, send
// or come back into this loop. The result is written before `done` is set, which publishes it to
// the sender.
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

// What ends a wait besides its events: None ignores the queue, Sent looks at calls from other
// threads alone, and All adds posted messages, timers, sockets and the thread's wait source.
enum class Input { None, Sent, All };

bool HasInputLocked(ThreadQueue& q, Input kind) {
  if (!q.sent.empty()) return true;
  if (kind != Input::All) return false;
  return !q.posted.empty() || EarliestDueLocked(q, GetTickCount64()) != nullptr;
}

int PendingSocketError(int sock) {
  int err = 0;
  socklen_t len = sizeof err;
  // Reading SO_ERROR also clears it, so a second call for the same failure would give 0.
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

bool ConnectInProgress(int sock) {
  tcp_info info{};
  socklen_t len = sizeof info;
  return getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_SYN_SENT;
}

// getpeername fails on a socket without a peer, such as a listening one.
bool IsConnected(int sock) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

int BytesWaiting(int sock) {
  int n = 0;
  return ioctl(sock, FIONREAD, &n) == 0 ? n : 0;
}

// Whether the wait polls the socket, and for what. While an FD_READ awaits
// its receive the socket is still polled (with no events) so that a reset is
// reported at once; a hang-up then waits for the receive, or poll would
// return at once again and again.
bool PollMaskLocked(const SocketWatch& w, short* mask) {
  if (w.closed) return false;
  if (w.connecting) {
    *mask = POLLOUT;
    return true;
  }
  *mask = w.writeArmed ? POLLOUT : 0;
  // Unread data would make poll return at once, so POLLIN is left out here. Even with an empty
  // mask poll reports POLLERR and POLLHUP; after a hang-up the socket is skipped unless FD_WRITE
  // is due.
  if (w.inputPosted) return *mask != 0 || !w.hangUpSeen;
  if (w.events & (FD_READ | FD_ACCEPT)) *mask |= POLLIN;
  if (w.events & FD_CLOSE) *mask |= POLLRDHUP;
  return true;
}

// Turns what poll saw on a watched socket into notifications, in the order a
// reader needs them: a connect result, a reset, FD_WRITE, FD_READ, and FD_CLOSE
// only once no data is left to read.
void TranslateSocketLocked(SocketWatch& w, short revents, std::vector<Posted>& out) {
  auto post = [&](long event, int error) {
    Posted p{MSG{w.wnd,
                 w.msg,
                 static_cast<WPARAM>(w.sock),
                 MAKELPARAM(static_cast<uint16_t>(event), static_cast<uint16_t>(error)),
                 GetTickCount(),
                 {}},
             nullptr};
    out.push_back(p);
  };
  auto close = [&](int error) {
    // Set even when FD_CLOSE was not asked for, because it also takes the socket out of later
    // polls.
    w.closed = true;
    if (w.events & FD_CLOSE) post(FD_CLOSE, error);
  };
  if (w.connecting) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
    int error = PendingSocketError(w.sock);
    w.connecting = false;
    if (w.events & FD_CONNECT) post(FD_CONNECT, error);
    // A failed connect is reported through FD_CONNECT and ends the watch without an FD_CLOSE.
    if (error != 0) {
      w.closed = true;
      return;
    }
    // FD_WRITE is only armed here; a later poll posts it, so it comes after FD_CONNECT.
    w.writeArmed = (w.events & FD_WRITE) != 0;
    return;
  }
  if (revents & POLLERR) {
    int error = PendingSocketError(w.sock);
    // A failed receive or send may already have taken the socket's pending error. The one stored
    // by NoteSocketError then stands in, and ECONNRESET if there is none.
    close(error != 0 ? error : (w.error != 0 ? w.error : ECONNRESET));
    return;
  }
  if (w.writeArmed && (revents & POLLOUT)) {
    // Disarmed before posting, since a socket with buffer space stays writable and would bring a
    // message on each poll. NoteSocketWouldBlock arms it again.
    w.writeArmed = false;
    if (w.events & FD_WRITE) post(FD_WRITE, 0);
  }
  if (w.inputPosted) {
    w.hangUpSeen = w.hangUpSeen || (revents & POLLHUP);
    return;
  }
  if (!(revents & (POLLIN | POLLRDHUP | POLLHUP))) return;
  if (w.events & FD_ACCEPT) {
    w.inputPosted = true;
    post(FD_ACCEPT, 0);
    return;
  }
  bool peerDone = (revents & (POLLRDHUP | POLLHUP)) != 0;
  // If the peer sends 10 bytes and closes, this pass finds 10 waiting and posts FD_READ. Once they
  // have been received, the next pass finds 0 with the peer done and goes on to FD_CLOSE. If the
  // receive took just 4, FD_READ is posted again.
  if (BytesWaiting(w.sock) > 0 || !peerDone) {
    if (w.events & FD_READ) {
      w.inputPosted = true;
      post(FD_READ, 0);
    }
    return;
  }
  close(w.error);
}

// One poll over the events, the queue's wake-up and (for a full wait) the
// queue's sockets, until `wakeAt` at the latest.
void PollOnce(ThreadQueue* q, std::span<Event* const> events, Input kind, Deadline wakeAt) {
  std::vector<pollfd> fds;
  fds.reserve(events.size() + 4);
  for (Event* e : events) fds.push_back({e->Fd(), POLLIN, 0});
  // The array holds the events, then the queue's wake event, then the wait source if there is one,
  // then the sockets. `firstSocket` marks where translation starts.
  size_t firstSocket = fds.size();
  if (q) {
    fds.push_back({q->wake.Fd(), POLLIN, 0});
    if (int source = kind == Input::All ? detail::ThreadWaitSourceFd() : -1; source >= 0)
      fds.push_back({source, POLLIN, 0});
    firstSocket = fds.size();
    if (kind == Input::All) {
      std::lock_guard lock(q->mutex);
      for (const auto& w : q->sockets)
        if (short mask; PollMaskLocked(w, &mask)) fds.push_back({w.sock, mask, 0});
    }
  }
  int n = poll(fds.data(), fds.size(), PollTimeoutFor(wakeAt));
  if (!q) return;
  // Clears the wake-up so that the next poll can sleep. Nothing is lost: work is queued before the
  // event is set, and WaitForInput looks at the queue again after this returns.
  q->wake.TryTake();
  if (n <= 0 || firstSocket == fds.size()) return;
  std::vector<Posted> notes;
  {
    std::lock_guard lock(q->mutex);
    for (size_t i = firstSocket; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // The lock was free during the poll, so a watch may have been removed meanwhile; its result
      // is then dropped.
      if (SocketWatch* w = FindWatchLocked(*q, fds[i].fd)) TranslateSocketLocked(*w, fds[i].revents, notes);
    }
    // No wake-up is needed, as the thread running this is the queue's own reader.
    q->posted.insert(q->posted.end(), notes.begin(), notes.end());
  }
}

// The one wait of this layer: any of the events, or input of the given kind
// in the queue, or the deadline. WAIT_OBJECT_0 + index, WAIT_OBJECT_0 +
// events.size() for queue input, or WAIT_TIMEOUT.
uint32_t WaitForInput(ThreadQueue* q, std::span<Event* const> events, Deadline deadline, Input kind) {
  // `polled` makes sure that even a wait of 0 ms polls once before it times out, which lets
  // PeekMessage collect socket notifications.
  for (bool polled = false;; polled = true) {
    // Events come before queue input and lower indexes first. TryTake consumes an auto-reset
    // event, so the loop must return as soon as one succeeds.
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i]->TryTake()) return WAIT_OBJECT_0 + static_cast<uint32_t>(i);
    if (q && kind == Input::All) detail::PumpThreadWaitSource();
    Deadline wakeAt = deadline;
    if (q && kind != Input::None) {
      std::lock_guard lock(q->mutex);
      if (HasInputLocked(*q, kind)) return WAIT_OBJECT_0 + static_cast<uint32_t>(events.size());
      // Sleeps no longer than to the next timer; the loop then finds it due and reports it as
      // input.
      if (kind == Input::All) wakeAt = wakeAt.Min(NextTimerLocked(*q)).Min(detail::ThreadWaitSourceWake());
    }
    if (polled && deadline.Passed()) return WAIT_TIMEOUT;
    PollOnce(q, events, kind, wakeAt);
  }
}

// Runs calls sent by other threads first, then hands out the oldest posted message, and a timer
// only when nothing is posted. Without `remove` the message or due timer stays and is found again.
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
  if (Timer* t = EarliestDueLocked(q, now)) {
    *msg = MSG{t->wnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), static_cast<DWORD>(now), {}};
    // Counted from now, not from the missed time: with an interval of 100 and a due time of 1000,
    // a read at 1350 gives one message and sets the next for 1450.
    if (remove) t->due = now + t->interval;
    return true;
  }
  return false;
}

// The caller holds the queue's mutex, so dropped messages are gathered for it to discard after
// unlocking.
void DropWindowStateLocked(ThreadQueue& q, HWND wnd, std::vector<Posted>& dropped) {
  std::erase_if(q.timers, [&](const Timer& t) { return t.wnd == wnd; });
  std::erase_if(q.sockets, [&](const SocketWatch& w) { return w.wnd == wnd; });
  for (auto it = q.posted.begin(); it != q.posted.end();) {
    if (it->msg.hwnd == wnd) {
      dropped.push_back(*it);
      it = q.posted.erase(it);
    } else {
      ++it;
    }
  }
}

HWND CreateWindowFromProc(ProcPtr proc, HWND parent) {
  // The queue must exist before the window is registered, since other threads reach the queue
  // through the window's thread id.
  EnsureThreadQueue();
  HWND wnd;
  {
    std::lock_guard lock(Reg().mutex);
    wnd = HandleFromId(Reg().nextWindow++);
    Reg().windows[HandleToId(wnd)] = WindowRecord{GetCurrentThreadId(), std::move(proc), parent};
  }
  // The window is already registered, so its procedure can use the handle during WM_CREATE. An
  // answer of -1 cancels the creation, and the procedure then gets WM_DESTROY too.
  if (CallWindowProcOf(wnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(wnd);
    return nullptr;
  }
  return wnd;
}

}  // namespace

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

bool RegisterClass(const char* className, WindowProc proc) {
  if (!className) return false;
  if (!proc) proc = DefWindowProc;
  std::lock_guard lock(Reg().mutex);
  // emplace keeps an existing entry, so registering a name twice returns false and leaves the
  // first procedure in place.
  return Reg().classes.emplace(className, std::make_shared<const WindowProc>(std::move(proc))).second;
}

bool UnregisterClass(const char* className) {
  if (!className) return false;
  std::lock_guard lock(Reg().mutex);
  // Windows of the class hold their own reference to the procedure and go on working.
  return Reg().classes.erase(className) == 1;
}

HWND CreateWindowEx(const char* className, HWND parent) {
  if (!className) return nullptr;
  ProcPtr proc;
  {
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().classes.find(className);
    if (it == Reg().classes.end()) return nullptr;
    proc = it->second;
  }
  return CreateWindowFromProc(std::move(proc), parent);
}

HWND CreateWindowWithProc(WindowProc proc, HWND parent) {
  if (!proc) return nullptr;
  return CreateWindowFromProc(std::make_shared<const WindowProc>(std::move(proc)), parent);
}

// Works only on the owning thread. WM_DESTROY runs while the window can still be looked up; its
// record goes next, and then its timers, socket watches and queued messages.
bool DestroyWindow(HWND wnd) {
  auto rec = LookupWindow(wnd);
  if (!rec || rec->thread != GetCurrentThreadId()) return false;
  (*rec->proc)(wnd, WM_DESTROY, 0, 0);
  {
    std::lock_guard lock(Reg().mutex);
    Reg().windows.erase(HandleToId(wnd));
  }
  std::vector<Posted> dropped;
  ThreadQueue& q = OwnQueue();
  {
    std::lock_guard lock(Reg().mutex);
    std::lock_guard qlock(q.mutex);
    // Must come before DropWindowStateLocked, which erases the watches that name these sockets.
    for (const auto& w : q.sockets)
      if (w.wnd == wnd) Reg().sockets.erase(w.sock);
    DropWindowStateLocked(q, wnd, dropped);
  }
  DiscardAll(dropped);
  return true;
}

bool IsWindow(HWND wnd) {
  return LookupWindow(wnd).has_value();
}

HWND GetParent(HWND wnd) {
  auto rec = LookupWindow(wnd);
  return rec ? rec->parent : nullptr;
}

DWORD GetWindowThreadId(HWND wnd) {
  auto rec = LookupWindow(wnd);
  return rec ? rec->thread : 0;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, DiscardProc discard) {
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

// WM_QUIT queues like any other message, so whatever was posted earlier is delivered first.
void PostQuitMessage(int exitCode) {
  PostToQueue(OwnQueue(),
              Posted{MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, GetTickCount(), {}}});
}

// On the window's own thread this is a plain call. Otherwise it blocks until the owner answers; 0
// also comes back when the window is unknown or its thread has ended.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto rec = LookupWindow(wnd);
  if (!rec) return 0;
  if (rec->thread == GetCurrentThreadId()) return (*rec->proc)(wnd, msg, wParam, lParam);
  QueuePtr target = QueueOf(rec->thread);
  if (!target) return 0;
  auto call = std::make_shared<SentCall>(wnd, msg, wParam, lParam);
  {
    std::lock_guard lock(target->mutex);
    // Checked under the lock that ShutDownQueue takes to empty `sent`; a call added after that
    // would never be answered.
    if (target->dead) return 0;
    target->sent.push_back(call);
  }
  target->wake.Set();
  // While waiting, handle what other threads send to this one, so that two
  // threads sending to each other do not deadlock.
  ThreadQueue& own = OwnQueue();
  // With one event, WAIT_OBJECT_0 means the answer has come and WAIT_OBJECT_0 + 1 that another
  // thread has sent something here. Posted messages and timers are left for later.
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
  WaitForInput(&q, {}, Deadline::After(0), Input::All);
  return TakeMessage(q, msg, (removeFlags & PM_REMOVE) != 0);
}

LRESULT DispatchMessage(const MSG* msg) {
  // The callback travels in lParam and is called before the window check, so timers without a
  // window work as well.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TimerProc>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto rec = LookupWindow(msg->hwnd);
  if (!rec || rec->thread != GetCurrentThreadId()) return 0;
  return (*rec->proc)(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A window's timer keeps the caller's nonzero id. Without a window, an id that matches no running
// timer is replaced by the next free number: asking for 7 on a fresh queue returns 1.
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT ms, TimerProc proc) {
  QueuePtr q;
  if (wnd) {
    auto rec = LookupWindow(wnd);
    if (!rec || id == 0) return 0;
    q = QueueOf(rec->thread);
  } else {
    OwnQueue();
    q = t_queue.queue;
  }
  if (!q) return 0;
  uint32_t interval = std::max<UINT>(ms, 1);
  {
    std::lock_guard lock(q->mutex);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
    if (!wnd && it == q->timers.end()) id = q->nextThreadTimer++;
    Timer timer{wnd, id, interval, GetTickCount64() + interval, proc};
    if (it != q->timers.end())
      *it = timer;
    else
      q->timers.push_back(timer);
  }
  // The owner may be asleep until a later time, so it has to wake and work out its next timer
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
    q = t_queue.queue;
  }
  if (!q) return false;
  std::lock_guard lock(q->mutex);
  // No queued WM_TIMER needs removing, as those are made only when read.
  return std::erase_if(q->timers, [&](const Timer& t) { return t.wnd == wnd && t.id == id; }) > 0;
}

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
  // Without a queue, calls sent to this thread are not handled during the wait, so their senders
  // stay blocked until it reads messages again.
  return WaitForInput(nullptr, events, Deadline::After(ms), Input::None);
}

uint32_t WaitForMultipleObjects(std::initializer_list<Event*> events, uint32_t ms) {
  return WaitForMultipleObjects(std::span<Event* const>(events.begin(), events.size()), ms);
}

// Replaces an earlier watch of the socket in this queue; `events` of 0 just ends it. Notifications
// go to the window's thread, which need not be the caller.
int WSAAsyncSelect(int sock, HWND wnd, UINT msg, long events) {
  auto rec = LookupWindow(wnd);
  if (sock < 0 || !rec) return -1;
  QueuePtr q = QueueOf(rec->thread);
  if (!q) return -1;
  {
    std::lock_guard lock(Reg().mutex);
    std::lock_guard qlock(q->mutex);
    std::erase_if(q->sockets, [&](const SocketWatch& w) { return w.sock == sock; });
    if (events == 0) {
      Reg().sockets.erase(sock);
    } else {
      Reg().sockets[sock] = rec->thread;
      SocketWatch w{sock, wnd, msg, events};
      w.connecting = (events & FD_CONNECT) && ConnectInProgress(sock);
      // A socket that is already connected gets a first FD_WRITE without having to fail a send.
      w.writeArmed = !w.connecting && (events & FD_WRITE) && IsConnected(sock);
      q->sockets.push_back(w);
    }
  }
  q->wake.Set();
  return 0;
}

namespace {

// Applies `change` under the queue's lock, so it must not call back into this layer. The owner is
// then woken, because its running poll still uses the old mask. Sockets nobody watches are
// ignored.
template <class Change>
void ChangeWatch(int sock, Change change) {
  QueuePtr q = QueueOfSocket(sock);
  if (!q) return;
  {
    std::lock_guard lock(q->mutex);
    if (SocketWatch* w = FindWatchLocked(*q, sock)) change(*w);
  }
  q->wake.Set();
}

}  // namespace

void NoteSocketWouldBlock(int sock) {
  ChangeWatch(sock, [](SocketWatch& w) { w.writeArmed = true; });
}

// Has to follow a receive or accept, or no further FD_READ or FD_ACCEPT is posted. Clearing the
// hang-up mark lets the next poll report it again.
void NoteSocketReceived(int sock) {
  ChangeWatch(sock, [](SocketWatch& w) {
    w.inputPosted = false;
    w.hangUpSeen = false;
  });
}

void NoteSocketError(int sock, int error) {
  ChangeWatch(sock, [&](SocketWatch& w) { w.error = error; });
}

// A closed descriptor's number can be given to a new socket, so a watch left behind would apply to
// the wrong one. Notifications already posted stay in the queue.
void ForgetSocket(int sock) {
  QueuePtr q = QueueOfSocket(sock);
  if (!q) return;
  {
    std::lock_guard lock(Reg().mutex);
    std::lock_guard qlock(q->mutex);
    Reg().sockets.erase(sock);
    std::erase_if(q->sockets, [&](const SocketWatch& w) { return w.sock == sock; });
  }
  q->wake.Set();
}

}  // namespace plat
