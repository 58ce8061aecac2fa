// The state behind Message.h, shared by the files of the message layer and
// private to them: thread queues and the process-wide tables of windows,
// classes and watched sockets.
//
// Lock order: the registry, then a queue. No lock is held while a window
// procedure, a timer procedure or a discard procedure runs.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/msg/Deadline.h"
#include "platform/msg/Event.h"
#include "platform/msg/Message.h"
#include "platform/msg/QueueWake.h"

namespace plat::msg_internal {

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
  Event done{true, false};
};

struct Posted {
  MSG msg;
  DiscardProc discard = nullptr;
};

struct Timer {
  HWND wnd;
  UINT_PTR id;
  uint32_t interval;
  uint64_t due;
  TimerProc proc;
};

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
  QueueWake wake;
  std::mutex mutex;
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

// Process-wide tables.
struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, QueuePtr> queues;
  std::unordered_map<uint32_t, WindowRecord> windows;
  std::unordered_map<std::string, ProcPtr> classes;
  std::unordered_map<int, DWORD> sockets;  // socket -> thread whose wait watches it
  uint32_t nextWindow = 1;
};

// Never destroyed: threads that end during static destruction still find it.
Registry& Reg();

// ---- Queues (MessageQueues.cpp) -------------------------------------------

// The calling thread's queue, made on first use.
ThreadQueue& OwnQueue();
// The calling thread's queue if it has one yet, else null.
QueuePtr CurrentQueue();
QueuePtr QueueOf(DWORD threadId);
// Appends a posted message unless the queue is dead or (for a bounded post)
// holds kMaxPostedMessages already; wakes its thread.
bool PostToQueue(ThreadQueue& q, Posted p, bool bounded = true);
// Runs the discard procedures of messages dropped without being retrieved.
void DiscardAll(std::vector<Posted>& dropped);
// Runs every SendMessage from another thread that waits in the queue.
void HandleSentMessages(ThreadQueue& q);

// ---- Windows (MessageWindows.cpp) -----------------------------------------

std::optional<WindowRecord> LookupWindow(HWND wnd);
// The window's procedure with the message; 0 when the window is gone.
LRESULT CallWindowProcOf(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Timers (MessageTimers.cpp) -------------------------------------------

// The due timer that has waited longest, or null.
Timer* EarliestDueLocked(ThreadQueue& q, uint64_t now);
// When the next timer of the queue falls due.
Deadline NextTimerLocked(const ThreadQueue& q);

// ---- Waits (MessageWaits.cpp) ---------------------------------------------

// What a wait returns for: nothing of the queue, sent messages only (a
// SendMessage waiting for its answer), or all input.
enum class Input { None, Sent, All };

// The one wait of this layer: any of the events, or input of the given kind
// in the queue, or the deadline. WAIT_OBJECT_0 + index, WAIT_OBJECT_0 +
// events.size() for queue input, or WAIT_TIMEOUT.
uint32_t WaitForInput(ThreadQueue* q, std::span<Event* const> events, Deadline deadline, Input kind);

// ---- Socket notifications (SocketNotifications.cpp) -----------------------

// Whether the wait polls the socket, and for what.
bool PollMaskLocked(const SocketWatch& w, short* mask);
// Turns what poll saw on a watched socket into notifications appended to `out`.
void TranslateSocketLocked(SocketWatch& w, short revents, std::vector<Posted>& out);
SocketWatch* FindWatchLocked(ThreadQueue& q, int sock);

}  // namespace plat::msg_internal
