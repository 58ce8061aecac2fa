/*
 * Offers Windows-style window, input, cursor, clipboard and message box calls on top of a backend,
 * either SDL or headless. OpenDisplay creates one Context owned by the calling thread, and the
 * calls look it up through ThisThreadContext, so on other threads they find no display. Backend
 * events enter at HandleEvent, update the Window records and are posted as messages; a wrapper
 * around the window's procedure receives them and does the bookkeeping for creation, painting and
 * destruction. Invalid areas gather in a window's region until Paint hands them to the procedure.
 * CloseDisplay has to run on the opening thread, and it destroys the remaining windows before the
 * backend closes.
 */
#include "platform/display/Display.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/display/DisplayInternal.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"
#include "platform/msg/WaitSource.h"
#include "platform/text/Gbk.h"

namespace plat {

namespace display {

namespace {

// Null sends the log to stderr.
std::atomic<DisplayLogSink> g_sink{nullptr};
// The open display and its thread. Only that thread touches the context (and
// only it deletes it); other threads compare the owner id alone.
std::atomic<Context*> g_context{nullptr};
std::atomic<DWORD> g_owner{0};

}  // namespace

// Lines longer than 511 bytes are cut. A sink gets the bare text; the "display: " prefix is added
// for stderr alone.
void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (DisplayLogSink sink = g_sink.load()) {
    sink(line);
  } else {
    std::fprintf(stderr, "display: %s\n", line);
  }
}

// The owner id is compared first, so another thread never gets hold of a pointer that the owner
// may be deleting.
Context* ThisThreadContext() {
  if (g_owner.load() != GetCurrentThreadId()) return nullptr;
  return g_context.load();
}

// The event is zeroed first, so the fields not set here have a defined value.
SDL_Event MakeWindowEvent(uint32_t windowId, SDL_WindowEventID event, int32_t data1, int32_t data2) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId;
  e.window.event = static_cast<uint8_t>(event);
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// The line is passed as an argument and not as the format, because a percent sign in it would be
// read as a conversion.
Context::Context() : translator([](const std::string& line) { Log("%s", line.c_str()); }) {}

// A window gets into byHandle with its first message, so a handle is unknown here before that and
// again after ForgetWindow.
Window* Context::Find(HWND wnd) {
  auto it = byHandle.find(HandleToId(wnd));
  return it == byHandle.end() ? nullptr : it->second.get();
}

// byId holds bare pointers; the records belong to byHandle, so an entry here must go before its
// record does.
Window* Context::FindById(uint32_t id) {
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second;
}

// A window that is still being created has no handle, and its messages are dropped.
void Context::Post(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (w.hwnd) PostMessage(w.hwnd, msg, wParam, lParam);
}

// Keeps at most one paint request outstanding. A hidden or minimized window keeps its region
// without a message; the shown and restored events invalidate it again and post then. The flag
// takes PostMessage's result, so a failed post can be retried by the next invalidation.
void Context::MaybePostPaint(Window& w) {
  if (w.paintPosted || w.region.Empty() || !w.visible || w.iconic || !w.hwnd) return;
  w.paintPosted = PostMessage(w.hwnd, WM_PAINT, 0, 0);
}

// A null rect means the whole client area. Others are clipped to it: with an 800x600 client, {700,
// 500, 900, 700} adds {700, 500, 800, 600}, and a rect wholly outside adds nothing. The erase
// request sticks until a paint takes it or the region is validated empty.
void Context::Invalidate(Window& w, const RECT* rect, bool erase) {
  const RECT client{0, 0, w.client.cx, w.client.cy};
  RECT r = client;
  if (rect && !IntersectRect(&r, *rect, client)) return;
  if (IsRectEmpty(r)) return;
  w.region.Add(r);
  w.erase = w.erase || erase;
  MaybePostPaint(w);
}

// Two conditions decide together: the ShowCursor count must not be negative, and a cursor must be
// set.
void Context::ApplyCursor() {
  backend->ApplyCursor(cursor, cursorCount >= 0 && cursorHandle != nullptr);
}

// Takes the capture away when the program loses the focus. The message is posted, unlike in
// ReleaseCapture, because this runs while backend events are being handled.
void Context::DropCapture() {
  HWND old = capture;
  if (!old) return;
  capture = nullptr;
  backend->CaptureMouse(false);
  if (Window* w = Find(old)) Post(*w, WM_CAPTURECHANGED, 0, 0);
}

// Events for a window id that is no longer known are dropped.
void Context::HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) {
    if (Window* w = FindById(e.window.windowID)) WindowEvent(*w, e.window);
    return;
  }
  InputEvent(e);
}

// Brings the record up to date before posting, so a procedure that reads the window's state while
// handling the message finds the new values.
void Context::WindowEvent(Window& w, const SDL_WindowEvent& e) {
  auto postSize = [&](WPARAM kind) {
    // A minimized window reports a size of 0 by 0, while its record keeps the real client size.
    const bool none = kind == SIZE_MINIMIZED;
    Post(w, WM_SIZE, kind,
         MAKELPARAM(static_cast<uint16_t>(none ? 0 : w.client.cx),
                    static_cast<uint16_t>(none ? 0 : w.client.cy)));
  };
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
      w.visible = true;
      Invalidate(w, nullptr, true);
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      w.visible = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Invalidate(w, nullptr, true);
      break;
    case SDL_WINDOWEVENT_MOVED:
      w.origin = {e.data1, e.data2};
      Post(w, WM_MOVE, 0, MakePointLParam(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A repeated or empty size is ignored, which spares the program a WM_SIZE that changes
      // nothing.
      if (e.data1 <= 0 || e.data2 <= 0 || (e.data1 == w.client.cx && e.data2 == w.client.cy)) break;
      // Set before the calls below, since the clipping, the invalidation and postSize read it.
      w.client = {e.data1, e.data2};
      backend->Resized(w);
      // After shrinking, parts of the old region may lie outside the client area.
      w.region.Clip({0, 0, w.client.cx, w.client.cy});
      // A new surface holds nothing yet.
      Invalidate(w, nullptr, true);
      // While the window is minimized the new size is just recorded; the restored or maximized
      // event reports it later.
      if (!w.iconic) postSize(w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (w.iconic) break;
      w.iconic = true;
      postSize(SIZE_MINIMIZED);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      w.iconic = false;
      w.maximized = true;
      postSize(SIZE_MAXIMIZED);
      Invalidate(w, nullptr, true);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      // Without a state to leave there is nothing to report, so no extra WM_SIZE goes out.
      if (!w.iconic && !w.maximized) break;
      w.iconic = false;
      w.maximized = false;
      postSize(SIZE_RESTORED);
      Invalidate(w, nullptr, true);
      break;
    case SDL_WINDOWEVENT_ENTER:
      w.pointerInside = true;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      w.pointerInside = false;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      active = w.hwnd;
      // The keyboard focus goes to this window only when no window has it, so a choice made
      // through SetFocus stands.
      if (!focus) {
        focus = w.hwnd;
        Post(w, WM_SETFOCUS, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (active == w.hwnd) active = nullptr;
      // The focus may lie on a different window than the one that lost activation, so the message
      // goes to the focus holder. If that is gone, the focus is merely cleared.
      if (focus) {
        if (Window* f = Find(focus)) Post(*f, WM_KILLFOCUS, 0, 0);
        focus = nullptr;
      }
      // Key and button releases may go to another program from here on, so neither the
      // translator's state nor the capture may outlast the focus.
      translator.ResetState();
      DropCapture();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Post(w, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

// Picks the window that should get an input event, moves mouse coordinates into that window's
// client area, and posts the messages the translator makes of it. The source is where the event
// came from, the target where it goes.
void Context::InputEvent(const SDL_Event& e) {
  Window* source = nullptr;
  bool mouse = false;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      source = FindById(e.motion.windowID);
      mouse = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      source = FindById(e.button.windowID);
      mouse = true;
      break;
    case SDL_MOUSEWHEEL:
      source = FindById(e.wheel.windowID);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      source = FindById(e.key.windowID);
      break;
    case SDL_TEXTINPUT:
      source = FindById(e.text.windowID);
      break;
    default:
      return;
  }
  // Mouse messages go to the capturing window, keys and the wheel to the
  // focus; with neither, to the window the event came from.
  Window* target = nullptr;
  if (mouse) {
    target = capture ? Find(capture) : source;
  } else {
    target = focus ? Find(focus) : source;
  }
  // The capture or focus holder may no longer be found; the source stands in for it.
  if (!target) target = source;
  if (!target) return;
  // Typed text is let through only between StartTextInput and StopTextInput.
  if (e.type == SDL_TEXTINPUT && !textInput) return;
  if (e.type == SDL_MOUSEWHEEL && source) {
    const POINT o = backend->Origin(*source);
    // Kept in screen coordinates, as the fallback for GetCursorPos.
    lastCursor = {o.x + e.wheel.mouseX, o.y + e.wheel.mouseY};
  }
  // The event is const, so the shifted coordinates go into a copy.
  SDL_Event local = e;
  if (mouse && source) {
    const POINT p = e.type == SDL_MOUSEMOTION ? POINT{e.motion.x, e.motion.y} : POINT{e.button.x, e.button.y};
    const POINT sourceOrigin = backend->Origin(*source);
    // Checked against the client area because a captured mouse can report points outside it, even
    // negative ones.
    source->pointerInside = p.x >= 0 && p.y >= 0 && p.x < source->client.cx && p.y < source->client.cy;
    lastCursor = {sourceOrigin.x + p.x, sourceOrigin.y + p.y};
    if (target != source) {
      // Into the capturing window's coordinates.
      const POINT o = backend->Origin(*target);
      // With the source at (500, 300) and the target at (100, 100) the shift is (400, 200), so the
      // point (10, 20) becomes (410, 220): the same spot on the screen.
      const int32_t dx = sourceOrigin.x - o.x, dy = sourceOrigin.y - o.y;
      if (e.type == SDL_MOUSEMOTION) {
        local.motion.x += dx;
        local.motion.y += dy;
      } else {
        local.button.x += dx;
        local.button.y += dy;
      }
    }
  }
  TranslateTarget t;
  t.doubleClicks = target->desc.doubleClicks;
  t.captured = capture == target->hwnd;
  t.client = target->client;
  t.screenOrigin = backend->Origin(*target);
  // One event can turn into several messages, which are posted in the translator's order.
  std::vector<WindowMessage> out;
  translator.Translate(local, t, GetTickCount(), out);
  // The translator isn't given the window handle, so the wParam of WM_SETCURSOR is filled in here.
  for (const WindowMessage& m : out)
    Post(*target, m.msg, m.msg == WM_SETCURSOR ? reinterpret_cast<WPARAM>(target->hwnd) : m.wParam, m.lParam);
}

}  // namespace display

using display::Context;
using display::ThisThreadContext;
using display::Window;

namespace {

// Null for an unknown handle and on a thread that doesn't own the display.
Window* FindWindow(HWND wnd) {
  Context* ctx = ThisThreadContext();
  return ctx ? ctx->Find(wnd) : nullptr;
}

std::string ToUtf8(std::string_view gbk) {
  return GbkToUtf8Lossy(gbk);
}

// Takes a window out of the display without sending it messages. The shared state is cleared
// first, so no focus, activation or capture keeps pointing to it, and the backend's part goes
// while the record still exists.
void ForgetWindow(Context& ctx, Window& w) {
  if (ctx.focus == w.hwnd) ctx.focus = nullptr;
  if (ctx.active == w.hwnd) ctx.active = nullptr;
  if (ctx.capture == w.hwnd) {
    ctx.capture = nullptr;
    ctx.backend->CaptureMouse(false);
  }
  ctx.backend->DestroyWindow(w);
  ctx.byId.erase(w.id);
  // Last: this may free the window record.
  ctx.byHandle.erase(HandleToId(w.hwnd));
}

LRESULT Paint(Context& ctx, Window& w, WPARAM wParam, LPARAM lParam) {
  (void)ctx;
  // Cleared before the procedure runs, so an invalidation made while painting can post a new
  // request.
  w.paintPosted = false;
  // An empty region is normal here: UpdateWindow or ValidateRect may have dealt with it while the
  // posted WM_PAINT was still in the queue.
  if (w.region.Empty() || w.painting) return 0;
  w.painting = true;
  // The rects move out of the region before the procedure runs. GetUpdateRects returns this list
  // while painting, and new invalidations gather separately in the emptied region.
  w.paintingRects = w.region.Rects();
  w.region.Clear();
  const bool erase = w.erase;
  w.erase = false;
  // The procedure is copied: it may destroy the window while it runs.
  WindowProc proc = w.proc;
  const HWND hwnd = w.hwnd;
  // The background is erased first, so what WM_PAINT draws stays on top.
  if (erase) proc(hwnd, WM_ERASEBKGND, 0, 0);
  LRESULT r = proc(hwnd, WM_PAINT, wParam, lParam);
  // Looked up again by handle, because the procedure may have destroyed the window.
  if (Window* still = FindWindow(hwnd)) {
    still->painting = false;
    still->paintingRects.clear();
  }
  return r;
}

}  // namespace

// Builds the context and its backend fully before publishing them, so a failure on the way leaves
// no display open.
bool OpenDisplay(const DisplayConfig& config) {
  if (display::g_context.load()) {
    display::Log("the display is open already");
    return false;
  }
  auto ctx = std::make_unique<Context>();
  ctx->thread = GetCurrentThreadId();
  ctx->kind = config.backend;
  ctx->backend = config.backend == DisplayBackend::Sdl ? display::MakeSdlBackend(*ctx)
                                                       : display::MakeHeadlessBackend(*ctx, config);
  EnsureThreadQueue();
  if (!ctx->backend->Open(config)) return false;
  ctx->cursorHandle = LoadCursor(nullptr, IDC_ARROW);
  Context* expected = nullptr;
  Context* raw = ctx.get();
  // The check at the top can be passed by two threads at once; this exchange lets one of them win,
  // and the other closes its own backend.
  if (!display::g_context.compare_exchange_strong(expected, raw)) {
    ctx->backend->Close();
    return false;
  }
  // Until the owner id is stored, ThisThreadContext finds nothing even on this thread.
  display::g_owner.store(raw->thread);
  // g_context holds the context from here on, and CloseDisplay deletes it.
  ctx.release();
  return true;
}

void CloseDisplay() {
  Context* ctx = ThisThreadContext();
  if (!ctx) return;
  // The handles are copied first, because DestroyWindow removes entries from byHandle, which would
  // break a loop running over the map.
  std::vector<HWND> windows;
  for (auto& [id, w] : ctx->byHandle) windows.push_back(w->hwnd);
  for (HWND wnd : windows) DestroyWindow(wnd);
  // Windows the message layer forgot already (their thread's queue ended).
  while (!ctx->byHandle.empty()) {
    // This reference keeps the record alive while ForgetWindow erases the map's own.
    std::shared_ptr<Window> w = ctx->byHandle.begin()->second;
    ForgetWindow(*ctx, *w);
  }
  // Cursors belong to the backend and have to be freed before it closes.
  for (auto& [handle, cursor] : ctx->cursors) ctx->backend->FreeCursor(cursor);
  ctx->cursors.clear();
  ctx->backend->Close();
  ClearThreadWaitSource();
  // The owner is cleared before the context. Once g_context is null another thread may open a
  // display and store its own id, which a later zero would wipe out.
  display::g_owner.store(0);
  display::g_context.store(nullptr);
  delete ctx;
}

bool IsDisplayOpen() {
  return ThisThreadContext() != nullptr;
}

// Answers Headless when this thread has no display open.
DisplayBackend GetDisplayBackend() {
  Context* ctx = ThisThreadContext();
  return ctx ? ctx->kind : DisplayBackend::Headless;
}

void SetDisplayLogSink(DisplayLogSink sink) {
  display::g_sink.store(sink);
}

// Creates the backend's window first and the message window second, joined by a wrapper procedure.
// The first WM_SIZE is sent before this returns, so the program can lay itself out at once. Null
// is returned also when the window was destroyed by its own procedure during creation.
HWND CreateDisplayWindow(const DisplayWindowDesc& desc, WindowProc proc) {
  Context* ctx = ThisThreadContext();
  if (!ctx || !proc || desc.width <= 0 || desc.height <= 0) return nullptr;
  auto w = std::make_shared<Window>();
  w->desc = desc;
  w->titleGbk = desc.title;
  w->proc = std::move(proc);
  if (!ctx->backend->CreateWindow(*w)) return nullptr;
  // Entered before there is a handle, so backend events arriving during creation already find the
  // record.
  ctx->byId[w->id] = w.get();
  // The first message (WM_CREATE) registers the handle before the window's
  // own procedure sees it, so every call works from WM_CREATE on.
  std::weak_ptr<Window> weak = w;
  // The wrapper holds a weak reference, so the message layer's copy of it doesn't keep a forgotten
  // window alive. Messages that come after that fall through to DefWindowProc.
  auto wrapper = [weak](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    Context* c = ThisThreadContext();
    std::shared_ptr<Window> self = weak.lock();
    if (!c || !self) return DefWindowProc(hwnd, msg, wParam, lParam);
    if (!self->hwnd) {
      self->hwnd = hwnd;
      c->byHandle[HandleToId(hwnd)] = self;
    }
    if (msg == WM_PAINT) return Paint(*c, *self, wParam, lParam);
    WindowProc userProc = self->proc;
    LRESULT r = userProc(hwnd, msg, wParam, lParam);
    // The record goes after the procedure has handled WM_DESTROY, so display calls made there
    // still work. The context is fetched again because the procedure may have closed the display.
    if (msg == WM_DESTROY) {
      if (Context* still = ThisThreadContext(); still && still->Find(hwnd)) ForgetWindow(*still, *self);
    }
    return r;
  };
  HWND hwnd = CreateWindowWithProc(wrapper);
  if (!hwnd) {
    // No message reached the wrapper, so no handle was registered and ForgetWindow never ran; both
    // traces of the window are removed here.
    if (ctx->FindById(w->id) && !w->hwnd) {
      ctx->backend->DestroyWindow(*w);
      ctx->byId.erase(w->id);
    }
    return nullptr;
  }
  SendMessage(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
              MAKELPARAM(static_cast<uint16_t>(w->client.cx), static_cast<uint16_t>(w->client.cy)));
  // The WM_SIZE handler may have destroyed the window, hence the new lookup.
  if (Window* still = FindWindow(hwnd); still && still->visible) ctx->Invalidate(*still, nullptr, true);
  // The window system's news of the new window (shown, exposed) joins the
  // first paint instead of bringing a second.
  ctx->backend->Pump();
  return IsWindow(hwnd) ? hwnd : nullptr;
}

bool IsDisplayWindow(HWND wnd) {
  return FindWindow(wnd) != nullptr;
}

LRESULT DefDisplayProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Closing destroys the window unless its procedure handles WM_CLOSE itself, for instance to
    // ask first.
    case WM_CLOSE:
      DestroyWindow(wnd);
      return 0;
    case WM_PAINT:
      ValidateRect(wnd, nullptr);
      return 0;
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

bool GetClientRect(HWND wnd, RECT* rect) {
  Window* w = FindWindow(wnd);
  if (!w || !rect) return false;
  *rect = {0, 0, w->client.cx, w->client.cy};
  return true;
}

// The backend's origin is the client area's corner, so the frame is added on the outside. With
// origin (110, 130), client 640x480 and a frame of 8 left, 30 top, 8 right and 8 bottom, the
// result is {102, 100, 758, 618}.
bool GetWindowRect(HWND wnd, RECT* rect) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w || !rect) return false;
  const POINT o = ctx->backend->Origin(*w);
  *rect = {o.x - w->frame.left, o.y - w->frame.top, o.x + w->client.cx + w->frame.right,
           o.y + w->client.cy + w->frame.bottom};
  return true;
}

// Works on the point in place, and ClientToScreen is its exact inverse. The origin is that of the
// client area, without the frame.
bool ScreenToClient(HWND wnd, POINT* point) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w || !point) return false;
  const POINT o = ctx->backend->Origin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return true;
}

bool ClientToScreen(HWND wnd, POINT* point) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w || !point) return false;
  const POINT o = ctx->backend->Origin(*w);
  point->x += o.x;
  point->y += o.y;
  return true;
}

bool IsIconic(HWND wnd) {
  Window* w = FindWindow(wnd);
  return w && w->iconic;
}

bool IsZoomed(HWND wnd) {
  Window* w = FindWindow(wnd);
  return w && w->maximized;
}

bool IsWindowVisible(HWND wnd) {
  Window* w = FindWindow(wnd);
  return w && w->visible;
}

// Returns whether the window was visible before, not whether the call worked, so the old state is
// read before the backend changes it.
bool ShowWindow(HWND wnd, int command) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  const bool was = w->visible;
  ctx->backend->Show(*w, command);
  return was;
}

// Position and size are those of the outer window, while the backend wants the client area. With a
// frame of 8 left, 30 top, 8 right and 8 bottom, 656x518 becomes a 640x480 client placed 8 right
// of x and 30 below y.
bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  const int32_t cw = width - w->frame.left - w->frame.right, ch = height - w->frame.top - w->frame.bottom;
  if (cw <= 0 || ch <= 0) return false;
  ctx->backend->MoveClient(*w, x + w->frame.left, y + w->frame.top, cw, ch, true, true);
  if (repaint) {
    // Moving can bring the program's code into play, so the window is looked up again before it is
    // touched.
    if (Window* still = ctx->Find(wnd)) ctx->Invalidate(*still, nullptr, false);
  }
  return true;
}

bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  UINT flags) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  // HWND_TOPMOST also raises the window, while HWND_NOTOPMOST just ends the topmost state. Placing
  // it behind some other given window has no effect here.
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) ctx->backend->SetTopmost(*w, true);
    if (insertAfter == HWND_NOTOPMOST) ctx->backend->SetTopmost(*w, false);
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) ctx->backend->Raise(*w);
  }
  const bool move = !(flags & SWP_NOMOVE), size = !(flags & SWP_NOSIZE);
  if (move || size) {
    const int32_t cw = width - w->frame.left - w->frame.right, ch = height - w->frame.top - w->frame.bottom;
    // Checked only when the size is to change: with SWP_NOSIZE the width and height carry no
    // meaning and may well come out negative.
    if (size && (cw <= 0 || ch <= 0)) return false;
    ctx->backend->MoveClient(*w, x + w->frame.left, y + w->frame.top, cw, ch, move, size);
  }
  if (Window* still = ctx->Find(wnd)) {
    if (flags & SWP_SHOWWINDOW) ctx->backend->Show(*still, SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ctx->backend->Show(*still, SW_HIDE);
  }
  return true;
}

bool SetWindowText(HWND wnd, std::string_view gbkTitle) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  // The GBK title is kept as given, so GetWindowText returns the same bytes even where the
  // conversion for the backend loses some.
  w->titleGbk = gbkTitle;
  ctx->backend->SetTitle(*w, ToUtf8(gbkTitle));
  return true;
}

std::string GetWindowText(HWND wnd) {
  Window* w = FindWindow(wnd);
  return w ? w->titleGbk : std::string();
}

bool SetWindowIcon(HWND wnd, const PixelRows& pixels) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  // The stride is counted in pixels, so a value below the width would make rows overlap.
  if (!w || !pixels.pixels || pixels.width <= 0 || pixels.height <= 0 || pixels.stride < pixels.width)
    return false;
  ctx->backend->SetIcon(*w, pixels);
  return true;
}

// Succeeds for a known window even when the rect misses the client area and nothing is added.
bool InvalidateRect(HWND wnd, const RECT* rect, bool erase) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  ctx->Invalidate(*w, rect, erase);
  return true;
}

bool ValidateRect(HWND wnd, const RECT* rect) {
  Window* w = FindWindow(wnd);
  if (!w) return false;
  if (rect) {
    w->region.Subtract(*rect);
  } else {
    w->region.Clear();
  }
  // The erase request belongs to the region and lapses with its last rect. A WM_PAINT already
  // posted may still arrive; Paint then finds nothing to do.
  if (w->region.Empty()) w->erase = false;
  return true;
}

std::vector<RECT> GetUpdateRects(HWND wnd) {
  Window* w = FindWindow(wnd);
  if (!w) return {};
  // During WM_PAINT the region has been emptied already, so the list Paint set aside is returned.
  return w->painting ? w->paintingRects : w->region.Rects();
}

bool UpdateWindow(HWND wnd) {
  Window* w = FindWindow(wnd);
  if (!w) return false;
  // Sent directly, so the painting is done when this returns, without waiting for the posted
  // message.
  if (!w->region.Empty() && w->visible && !w->iconic) SendMessage(wnd, WM_PAINT, 0, 0);
  return true;
}

bool PresentFrame(HWND wnd, const PixelRows& frame, std::span<const RECT> rects) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w || !frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width)
    return false;
  // Limited by the window and the frame alike, so no pixel outside either is touched. A 640x480
  // frame in an 800x600 client can show at most 640x480.
  const RECT bounds{0, 0, std::min(w->client.cx, frame.width), std::min(w->client.cy, frame.height)};
  display::UpdateRegion shown;
  for (const RECT& r : rects)
    if (RECT c; IntersectRect(&c, r, bounds)) shown.Add(c);
  // Nothing to show counts as success and leaves the statistics as they were.
  if (shown.Empty()) return true;
  if (!ctx->backend->Present(*w, frame, shown.Rects())) return false;
  // Counted after the backend has succeeded, so failed presents don't show up.
  w->stats.presents += 1;
  w->stats.pixels += shown.Area();
  w->stats.lastRects = shown.Rects();
  return true;
}

// Meant for the WM_PAINT handler, where the rects are those being painted. Called elsewhere it
// shows the pending region but doesn't validate it.
bool PresentUpdate(HWND wnd, const PixelRows& frame) {
  const std::vector<RECT> rects = GetUpdateRects(wnd);
  return PresentFrame(wnd, frame, rects);
}

PresentStats GetPresentStats(HWND wnd) {
  Window* w = FindWindow(wnd);
  return w ? w->stats : PresentStats{};
}

void ResetPresentStats(HWND wnd) {
  if (Window* w = FindWindow(wnd)) w->stats = PresentStats{};
}

bool ReadWindowPixels(HWND wnd, std::vector<uint32_t>* pixels, SIZE* size) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w || !pixels || !size) return false;
  return ctx->backend->ReadPixels(*w, *pixels, *size);
}

bool SaveWindowPng(HWND wnd, const std::string& path) {
  std::vector<uint32_t> pixels;
  SIZE size;
  if (!ReadWindowPixels(wnd, &pixels, &size)) return false;
  // The pixels are read out with rows packed together, so the width serves as the stride as well.
  return SavePng(path, PixelRows{pixels.data(), size.cx, size.cy, size.cx}, false);
}

HWND SetFocus(HWND wnd) {
  Context* ctx = ThisThreadContext();
  if (!ctx) return nullptr;
  HWND old = ctx->focus;
  // An unknown window leaves the focus where it is, while a null handle takes it away from the
  // present holder.
  if (wnd && !ctx->Find(wnd)) return nullptr;
  if (old == wnd) return old;
  // Changed before the messages go out, so GetFocus gives the new window inside both handlers.
  ctx->focus = wnd;
  if (old && ctx->Find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed this window, and then it
  // must not be told that it has the focus.
  if (wnd && ctx->focus == wnd && ctx->Find(wnd))
    SendMessage(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  Context* ctx = ThisThreadContext();
  return ctx ? ctx->focus : nullptr;
}

// A null result means either that no window held the capture or that the call failed. The old
// holder is told the new one's handle in lParam.
HWND SetCapture(HWND wnd) {
  Context* ctx = ThisThreadContext();
  if (!ctx || !ctx->Find(wnd)) return nullptr;
  HWND old = ctx->capture;
  if (old == wnd) return old;
  ctx->capture = wnd;
  ctx->backend->CaptureMouse(true);
  if (old && ctx->Find(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
  return old;
}

bool ReleaseCapture() {
  Context* ctx = ThisThreadContext();
  if (!ctx) return false;
  HWND old = ctx->capture;
  if (!old) return true;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing to
  // release and the two don't recurse.
  ctx->capture = nullptr;
  ctx->backend->CaptureMouse(false);
  if (ctx->Find(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() {
  Context* ctx = ThisThreadContext();
  return ctx ? ctx->capture : nullptr;
}

// The state comes from the events the translator has processed, so it changes as events are
// handled.
int16_t GetKeyState(uint32_t vk) {
  Context* ctx = ThisThreadContext();
  return ctx ? ctx->translator.KeyState(vk) : 0;
}

HWND GetForegroundWindow() {
  Context* ctx = ThisThreadContext();
  return ctx ? ctx->active : nullptr;
}

// Asks the backend to raise the window. The active window isn't changed here; the focus-gained
// event does that.
bool SetForegroundWindow(HWND wnd) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  ctx->backend->Raise(*w);
  return true;
}

// Returns whether the window was active before the call. The count that GetFlashCount reports
// rises only for calls with invert set.
bool FlashWindow(HWND wnd, bool invert) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  const bool wasActive = ctx->active == wnd;
  if (invert) w->flashes += 1;
  ctx->backend->Flash(*w, invert);
  return wasActive;
}

bool GetCursorPos(POINT* point) {
  Context* ctx = ThisThreadContext();
  if (!ctx || !point) return false;
  // When the backend can't tell the position, the last one seen in a mouse or wheel event is used.
  if (!ctx->backend->GlobalCursor(*point)) *point = ctx->lastCursor;
  return true;
}

bool IsPointerInWindow(HWND wnd) {
  Window* w = FindWindow(wnd);
  return w && w->pointerInside;
}

// A standard cursor's handle is its id, so nothing is created here; SetCursor makes the backend
// cursor on first use.
HCURSOR LoadCursor(const void* instance, uint16_t id) {
  if (instance) return nullptr;
  switch (id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
    case IDC_APPSTARTING:
      return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
    default:
      return nullptr;
  }
}

// Accepts up to 256 by 256 pixels with the hot spot inside the image.
HCURSOR CreateCursorFromPixels(const PixelRows& pixels, int32_t hotX, int32_t hotY) {
  Context* ctx = ThisThreadContext();
  if (!ctx || !pixels.pixels || pixels.width <= 0 || pixels.height <= 0 || pixels.stride < pixels.width ||
      pixels.width > 256 || pixels.height > 256 || hotX < 0 || hotY < 0 || hotX >= pixels.width ||
      hotY >= pixels.height)
    return nullptr;
  void* made = ctx->backend->MakeCursor(0, &pixels, hotX, hotY);
  if (!made) return nullptr;
  // SetCursor and DestroyCursor take values below 0x10000 for standard ids, so these handles must
  // start at or above that.
  const uintptr_t handle = ctx->nextCursor++;
  ctx->cursors[handle] = made;
  return reinterpret_cast<HCURSOR>(handle);
}

bool DestroyCursor(HCURSOR cursor) {
  Context* ctx = ThisThreadContext();
  const auto handle = reinterpret_cast<uintptr_t>(cursor);
  if (!ctx || handle == 0) return false;
  // The standard cursors are shared and stay.
  if (handle < 0x10000) return LoadCursor(nullptr, static_cast<uint16_t>(handle)) != nullptr;
  auto it = ctx->cursors.find(handle);
  // The cursor in use can't be destroyed, since the context still holds its backend pointer.
  if (it == ctx->cursors.end() || ctx->cursorHandle == cursor) return false;
  ctx->backend->FreeCursor(it->second);
  ctx->cursors.erase(it);
  return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Context* ctx = ThisThreadContext();
  if (!ctx) return nullptr;
  HCURSOR old = ctx->cursorHandle;
  const auto handle = reinterpret_cast<uintptr_t>(cursor);
  void* made = nullptr;
  if (cursor) {
    auto it = ctx->cursors.find(handle);
    if (it != ctx->cursors.end()) {
      made = it->second;
    } else if (handle < 0x10000 && LoadCursor(nullptr, static_cast<uint16_t>(handle))) {
      made = ctx->backend->MakeCursor(static_cast<uint16_t>(handle), nullptr, 0, 0);
      // Kept under the id, so the next use finds it in the map and CloseDisplay frees it with the
      // others.
      if (made) ctx->cursors[handle] = made;
    }
    // On failure the present cursor stays, and its handle is returned just as on success.
    if (!made) return old;
  }
  ctx->cursorHandle = cursor;
  ctx->cursor = made;
  ctx->ApplyCursor();
  return old;
}

HCURSOR GetCursor() {
  Context* ctx = ThisThreadContext();
  return ctx ? ctx->cursorHandle : nullptr;
}

// Works as a counter, so hides and shows must balance. From 0, two hides give -2, and a single
// show then gives -1, which is still hidden.
int ShowCursor(bool show) {
  Context* ctx = ThisThreadContext();
  if (!ctx) return show ? 0 : -1;
  ctx->cursorCount += show ? 1 : -1;
  ctx->ApplyCursor();
  return ctx->cursorCount;
}

bool SetImeCompositionWindow(HWND wnd, POINT point, int32_t caretHeight) {
  Context* ctx = ThisThreadContext();
  Window* w = ctx ? ctx->Find(wnd) : nullptr;
  if (!w) return false;
  // One pixel wide and at least one high, so the rect is never empty. Point (20, 30) with height
  // 16 gives {20, 30, 21, 46}.
  w->imeRect = {point.x, point.y, point.x + 1, point.y + std::max<int32_t>(caretHeight, 1)};
  ctx->backend->TextInputRect(*w, w->imeRect);
  return true;
}

bool GetImeCompositionRect(HWND wnd, RECT* rect) {
  Window* w = FindWindow(wnd);
  if (!w || !rect) return false;
  *rect = w->imeRect;
  return true;
}

// Sets both the backend's text input and the flag InputEvent checks, so text arriving after
// StopTextInput is dropped.
void StartTextInput() {
  if (Context* ctx = ThisThreadContext()) {
    ctx->textInput = true;
    ctx->backend->TextInput(true);
  }
}

void StopTextInput() {
  if (Context* ctx = ThisThreadContext()) {
    ctx->textInput = false;
    ctx->backend->TextInput(false);
  }
}

bool IsTextInputActive() {
  Context* ctx = ThisThreadContext();
  return ctx && ctx->textInput;
}

bool SetClipboardText(std::string_view gbk) {
  Context* ctx = ThisThreadContext();
  if (!ctx) return false;
  std::string utf8;
  // The strict conversion runs first so that a loss can be logged; the lossy one then supplies the
  // text anyway.
  if (!GbkToUtf8(gbk, utf8)) {
    display::Log("clipboard: text with bytes that are no GBK; they become '?'");
    utf8 = GbkToUtf8Lossy(gbk);
  }
  return ctx->backend->SetClipboard(utf8);
}

bool GetClipboardText(std::string* gbk) {
  Context* ctx = ThisThreadContext();
  if (!ctx || !gbk) return false;
  std::string utf8;
  if (!ctx->backend->GetClipboard(utf8)) return false;
  // Characters without a GBK form don't make the call fail: they are replaced and logged.
  if (!Utf8ToGbk(utf8, *gbk)) {
    display::Log("clipboard: characters with no GBK form became '?'");
    *gbk = Utf8ToGbkLossy(utf8);
  }
  return true;
}

bool GetWorkArea(RECT* rect) {
  Context* ctx = ThisThreadContext();
  return ctx && rect && ctx->backend->WorkArea(*rect);
}

bool SystemParametersInfo(UINT action, UINT, void* data, UINT) {
  // The work area is the one request answered; the others fail.
  if (action != SPI_GETWORKAREA || !data) return false;
  return GetWorkArea(static_cast<RECT*>(data));
}

int GetSystemMetrics(int index) {
  Context* ctx = ThisThreadContext();
  RECT screen{};
  switch (index) {
    case SM_CXSCREEN:
      // Without a display on this thread the screen measures 0.
      return ctx && ctx->backend->ScreenBounds(screen) ? screen.Width() : 0;
    case SM_CYSCREEN:
      return ctx && ctx->backend->ScreenBounds(screen) ? screen.Height() : 0;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 2 * display::kDoubleClickSlop;
    default:
      return 0;
  }
}

// Colour depth, planes and dots per inch are fixed answers, whatever the screen; just the
// resolution is looked up.
int GetScreenDeviceCaps(int index) {
  switch (index) {
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    default:
      return 0;
  }
}

int MessageBox(HWND owner, std::string_view gbkText, std::string_view gbkCaption, UINT type) {
  Context* ctx = ThisThreadContext();
  if (!ctx) {
    display::Log("message box with no display open: [%s] %s", ToUtf8(gbkCaption).c_str(),
                 ToUtf8(gbkText).c_str());
    return 0;
  }
  if (ctx->kind == DisplayBackend::Headless) {
    // The hook gets this local copy, because it may empty the recorded list by calling
    // TakeRecordedMessageBoxes.
    const RecordedMessageBox box{owner, std::string(gbkText), std::string(gbkCaption), type};
    ctx->boxes.push_back(box);
    // The hook is copied: it may replace itself while it runs.
    if (MessageBoxHook hook = ctx->boxHook) hook(box);
    // Fetched again because the hook may have closed the display. Answers are read after the hook,
    // so it can queue the one for this very box.
    ctx = ThisThreadContext();
    if (!ctx) return 0;
    if (!ctx->boxAnswers.empty()) {
      int answer = ctx->boxAnswers.front();
      ctx->boxAnswers.erase(ctx->boxAnswers.begin());
      return answer;
    }
    // The low four bits select the buttons. Without a queued answer, boxes with Yes and No get
    // IDYES and the rest IDOK.
    return (type & 0x0F) == MB_YESNO || (type & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
  }
  return ctx->backend->ShowMessageBox(ctx->Find(owner), ToUtf8(gbkText), ToUtf8(gbkCaption), type);
}

std::vector<RecordedMessageBox> TakeRecordedMessageBoxes() {
  Context* ctx = ThisThreadContext();
  if (!ctx) return {};
  std::vector<RecordedMessageBox> out;
  // The swap empties the record, so the next call returns just the boxes that came after this one.
  out.swap(ctx->boxes);
  return out;
}

void SetMessageBoxHook(MessageBoxHook hook) {
  if (Context* ctx = ThisThreadContext()) ctx->boxHook = std::move(hook);
}

// Answers are used up in the order queued, one for each headless message box.
void QueueMessageBoxAnswer(int answer) {
  if (Context* ctx = ThisThreadContext()) ctx->boxAnswers.push_back(answer);
}

int GetFlashCount(HWND wnd) {
  Window* w = FindWindow(wnd);
  return w ? w->flashes : 0;
}

// Applies the same rule as ApplyCursor, so it tells what the backend was last asked to show.
bool IsCursorShown() {
  Context* ctx = ThisThreadContext();
  return ctx && ctx->cursorCount >= 0 && ctx->cursorHandle != nullptr;
}

}  // namespace plat
