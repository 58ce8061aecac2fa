// Thread message queues and windows with the semantics the program's code
// expects of them: posted and sent messages, WM_QUIT, timers, waits that also
// wake for queue input, and socket notifications.
//
// Every thread may own one queue. A thread gets it on its first call that
// needs one (EnsureThreadQueue, CreateWindowEx, SetTimer, GetMessage,
// PeekMessage, MsgWaitForMultipleObjects, a cross-thread SendMessage); until
// then PostThreadMessage to it fails. A window belongs to the thread that
// created it; its window procedure runs on that thread only: from
// DispatchMessage, from SendMessage on that thread, or for a SendMessage from
// another thread while the owner is inside GetMessage, PeekMessage or a
// SendMessage of its own. When a thread ends, its windows, timers and socket
// registrations go with it, senders waiting on it get 0, and posted messages
// that were never retrieved are discarded (see DiscardProc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

#include "platform/base/Types.h"
#include "platform/msg/Event.h"

namespace plat {

using UINT = uint32_t;
using DWORD = uint32_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A window handle: a small id carried in a pointer type, so it fits a 32-bit
// field of a record (HandleToId) and compares with nullptr.
struct WindowTag;
using HWND = WindowTag*;
inline uint32_t HandleToId(HWND wnd) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wnd));
}
inline HWND HandleFromId(uint32_t id) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

// Message numbers as the program's own numbers build on them.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr uint16_t LOWORD(uintptr_t v) {
  return static_cast<uint16_t>(v & 0xFFFF);
}
constexpr uint16_t HIWORD(uintptr_t v) {
  return static_cast<uint16_t>((v >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(uint16_t low, uint16_t high) {
  return static_cast<LPARAM>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// Called by DispatchMessage for the WM_TIMER of a timer set with a procedure.
using TimerProc = void (*)(HWND, UINT, UINT_PTR, DWORD);
// Called with a posted message's parameters when the message is dropped
// without being retrieved (its window or thread went away first).
using DiscardProc = void (*)(WPARAM, LPARAM);

// Thread ids count from 1 and are never reused within the process.
DWORD GetCurrentThreadId();
void EnsureThreadQueue();
bool HasThreadQueue(DWORD threadId);

// Window classes by name; the procedure of a window created from the class.
bool RegisterClass(const char* className, WindowProc proc);
bool UnregisterClass(const char* className);
HWND CreateWindowEx(const char* className, HWND parent = nullptr);
HWND CreateWindowWithProc(WindowProc proc, HWND parent = nullptr);
// Only the owning thread destroys a window; the procedure gets WM_DESTROY.
bool DestroyWindow(HWND wnd);
bool IsWindow(HWND wnd);
HWND GetParent(HWND wnd);
DWORD GetWindowThreadId(HWND wnd);
LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A thread's queue holds at most this many posted messages, as on Windows: a
// post past it fails, so a thread that is busy for a while cannot be made to
// grow without bound by another that keeps posting. PostQuitMessage always
// gets through.
inline constexpr size_t kMaxPostedMessages = 10000;

// False when the window or the thread's queue does not exist, or the queue
// is full (the parameters then stay the caller's). A discard procedure frees
// what travels with the message should it never be retrieved.
bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, DiscardProc discard = nullptr);
bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam, DiscardProc discard = nullptr);
void PostQuitMessage(int exitCode);
// Runs the window procedure on its owning thread and returns its result; 0
// when the window does not exist or its thread ended before handling it.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Handles sent messages, then returns the next posted message, socket
// notification or due timer, blocking until there is one. False for WM_QUIT.
bool GetMessage(MSG* msg);
// The same without blocking; false when nothing is waiting.
bool PeekMessage(MSG* msg, UINT removeFlags);
LRESULT DispatchMessage(const MSG* msg);

// A window timer (wnd given, id as chosen) or a thread timer (wnd null, a new
// id is returned). WM_TIMER is generated when the queue holds nothing else
// and the timer is due; a late thread gets one WM_TIMER, never a backlog.
// Ticks keep the phase set by SetTimer: each falls due a whole number of
// periods after it, the periods missed by a late thread skipped.
// Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT ms, TimerProc proc = nullptr);
bool KillTimer(HWND wnd, UINT_PTR id);

// Waits for any of the events or for input in the calling thread's queue (a
// sent or posted message, a due timer, a socket notification). WAIT_OBJECT_0 +
// index for an event, WAIT_OBJECT_0 + events.size() for input, WAIT_TIMEOUT.
uint32_t MsgWaitForMultipleObjects(std::span<Event* const> events, uint32_t ms);
uint32_t MsgWaitForMultipleObjects(std::initializer_list<Event*> events, uint32_t ms);

// Socket notifications. lParam carries the event in its low word and an errno
// value (0 for none) in its high word; wParam is the socket.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr uint16_t WSAGETSELECTEVENT(LPARAM l) {
  return LOWORD(static_cast<uintptr_t>(l));
}
constexpr uint16_t WSAGETSELECTERROR(LPARAM l) {
  return HIWORD(static_cast<uintptr_t>(l));
}

// Registers a non-blocking socket so that the wait of the window's thread
// posts `msg` to the window:
// - FD_READ when data is waiting, then again only after a receive (reported
//   through NoteSocketReceived) while data is still waiting;
// - FD_ACCEPT likewise for a listening socket and an accept;
// - FD_CONNECT when a connect that was in progress at registration completes
//   (with its error); register after starting the connect;
// - FD_WRITE once at registration (or after FD_CONNECT) and then only after a
//   send met EWOULDBLOCK (reported through NoteSocketWouldBlock);
// - FD_CLOSE once, after all data was read: error 0 for an orderly close by
//   the peer, the error for a reset. Nothing is posted for it afterwards.
// events 0 ends the registration. 0 on success, -1 on failure.
int WSAAsyncSelect(int sock, HWND wnd, UINT msg, long events);
// Called by the socket layer: a receive or accept was made (re-enables
// FD_READ/FD_ACCEPT), a send met EWOULDBLOCK (arms FD_WRITE), a receive or
// send failed hard (the error FD_CLOSE reports), the socket is being closed
// (drops its registration before the descriptor is reused).
void NoteSocketReceived(int sock);
void NoteSocketWouldBlock(int sock);
void NoteSocketError(int sock, int error);
void ForgetSocket(int sock);

}  // namespace plat
