// Window classes, windows and their procedures.
#include "platform/msg/MessageInternal.h"

namespace plat {

namespace msg_internal {

namespace {

// The caller holds the queue's lock, so the removed posts are handed back in `dropped`, in their
// order, to be discarded once it is released.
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

// The record goes in before WM_CREATE is sent, so the procedure can already use the handle, and
// the lock is released first because CallWindowProcOf takes it again. A result of -1 destroys the
// window, which then gets WM_DESTROY as well.
HWND CreateWindowFromProc(ProcPtr proc, HWND parent) {
  EnsureThreadQueue();
  HWND wnd;
  {
    std::lock_guard lock(Reg().mutex);
    wnd = HandleFromId(Reg().nextWindow++);
    Reg().windows[HandleToId(wnd)] = WindowRecord{GetCurrentThreadId(), std::move(proc), parent};
  }
  if (CallWindowProcOf(wnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(wnd);
    return nullptr;
  }
  return wnd;
}

}  // namespace

// Returns a copy, whose shared `proc` keeps the procedure alive after the lock is released, even
// if the window is destroyed meanwhile.
std::optional<WindowRecord> LookupWindow(HWND wnd) {
  std::lock_guard lock(Reg().mutex);
  auto it = Reg().windows.find(HandleToId(wnd));
  if (it == Reg().windows.end()) return std::nullopt;
  return it->second;
}

LRESULT CallWindowProcOf(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto rec = LookupWindow(wnd);
  if (!rec || !rec->proc) return 0;
  return (*rec->proc)(wnd, msg, wParam, lParam);
}

}  // namespace msg_internal

using namespace msg_internal;

bool RegisterClass(const char* className, WindowProc proc) {
  if (!className) return false;
  if (!proc) proc = DefWindowProc;
  std::lock_guard lock(Reg().mutex);
  // emplace leaves an existing class as it is, so a duplicate name yields false.
  return Reg().classes.emplace(className, std::make_shared<const WindowProc>(std::move(proc))).second;
}

bool UnregisterClass(const char* className) {
  if (!className) return false;
  std::lock_guard lock(Reg().mutex);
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

// WM_DESTROY runs while the record still exists, so the handler can use the handle. The record
// goes next, so that later lookups fail, and then the window's timers, watches and posts.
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
    // The registry is locked before the queue, as in WSAAsyncSelect; the reverse order could
    // deadlock with it.
    std::lock_guard lock(Reg().mutex);
    std::lock_guard qlock(q.mutex);
    // The registry entries are found through the watches, so they go before the watches do.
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

}  // namespace plat
