// The headless backend: windows are pixel buffers, window operations produce
// the window events SDL would deliver, and those events go through the same
// handling as SDL's.
#include <algorithm>
#include <cstring>

#include "platform/display/DisplayInternal.h"

namespace plat::display {

namespace {

// Opaque black: the fill of a new surface, and also the alpha mask that ReadPixels ORs in.
constexpr uint32_t kBlack = 0xFF000000u;

// Holds hardly any window state of its own: Show, MoveClient and Raise build SDL window events and
// pass them straight to Context::HandleEvent, which has run by the time they return. Code that
// sends more than one event therefore keeps the window's id and looks the window up again before
// touching it.
class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(Context& ctx, const DisplayConfig& config)
      : ctx_(ctx),
        screen_{0, 0, config.headlessScreen.cx, config.headlessScreen.cy},
        workArea_(config.headlessWorkArea) {}

  // An empty screen makes opening fail, since windows are centred on it.
  bool Open(const DisplayConfig&) override { return !IsRectEmpty(screen_); }
  void Close() override {}

  bool CreateWindow(Window& w) override {
    w.id = nextId_++;
    w.client = {w.desc.width, w.desc.height};
    // Each axis is decided by itself. On a screen 1024 wide at left 0, a 640 wide window with the
    // default x lands at (1024 - 640) / 2 = 192; one wider than the screen gets a negative origin.
    w.origin = {w.desc.x == CW_USEDEFAULT ? screen_.left + (screen_.Width() - w.desc.width) / 2 : w.desc.x,
                w.desc.y == CW_USEDEFAULT ? screen_.top + (screen_.Height() - w.desc.height) / 2 : w.desc.y};
    // No decoration, so the client area is the whole window.
    w.frame = {};
    w.visible = w.desc.visible;
    // With an empty work area the window keeps the size and place asked for.
    if (w.desc.maximized && !IsRectEmpty(workArea_)) {
      w.maximized = true;
      w.origin = {workArea_.left, workArea_.top};
      w.client = {workArea_.Width(), workArea_.Height()};
    }
    // Comes last because the buffer is sized from the final client size.
    Resized(w);
    return true;
  }

  void DestroyWindow(Window&) override {}

  void Resized(Window& w) override {
    // Old contents are not carried over: after a size change the surface is all black until the
    // next Present.
    w.pixels.assign(static_cast<size_t>(w.client.cx) * static_cast<size_t>(w.client.cy), kBlack);
  }

  bool Present(Window& w, const PixelRows& frame, const std::vector<RECT>& rects) override {
    for (const RECT& r : rects) {
      for (int32_t y = r.top; y < r.bottom; ++y) {
        // Nothing is clipped here; the copy relies on the rectangles lying inside both surfaces.
        // The two row lengths differ: client.cx for the window, stride for the frame. In a 100
        // wide window the rectangle (10, 5, 20, 8) starts at index 510 and copies 40 bytes for
        // each of three rows.
        std::memcpy(&w.pixels[static_cast<size_t>(y) * w.client.cx + r.left],
                    frame.pixels + static_cast<size_t>(y) * frame.stride + r.left,
                    static_cast<size_t>(r.Width()) * 4);
      }
    }
    return true;
  }

  bool ReadPixels(Window& w, std::vector<uint32_t>& out, SIZE& size) override {
    out = w.pixels;
    // Only the copy is made opaque: 0x00123456 reads as 0xFF123456, while the window keeps what
    // was presented.
    for (uint32_t& p : out) p |= kBlack;
    size = w.client;
    return true;
  }

  void Pump() override {}
  void Inject(const SDL_Event& e) override { ctx_.HandleEvent(e); }

  POINT Origin(Window& w) override { return w.origin; }

  void Show(Window& w, int command) override {
    // Copied first, because handling an event may end the window's life and w with it.
    const uint32_t id = w.id;
    auto send = [&](SDL_WindowEventID ev, int32_t a = 0, int32_t b = 0) {
      ctx_.HandleEvent(MakeWindowEvent(id, ev, a, b));
    };
    switch (command) {
      case SW_HIDE:
        if (w.visible) send(SDL_WINDOWEVENT_HIDDEN);
        break;
      case SW_SHOW:
        if (!w.visible) send(SDL_WINDOWEVENT_SHOWN);
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        if (!w.visible) send(SDL_WINDOWEVENT_SHOWN);
        // Only a maximised window that is not minimised goes back to its saved place. A minimised
        // one, even if maximised, gets just RESTORED and keeps its size.
        if (Window* still = ctx_.FindById(id); still && still->maximized && !still->iconic) {
          send(SDL_WINDOWEVENT_RESTORED);
          if (Window* again = ctx_.FindById(id)) {
            // Written directly, as no MOVED event is sent here; the size goes through the event.
            again->origin = again->restoreOrigin;
            send(SDL_WINDOWEVENT_SIZE_CHANGED, again->restoreSize.cx, again->restoreSize.cy);
          }
        } else {
          send(SDL_WINDOWEVENT_RESTORED);
        }
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
        send(SDL_WINDOWEVENT_MINIMIZED);
        break;
      case SW_MAXIMIZE:
        if (!w.visible) send(SDL_WINDOWEVENT_SHOWN);
        // The check keeps a second maximise from saving the maximised place over the one to return
        // to. The saving must also precede the new origin.
        if (Window* still = ctx_.FindById(id); still && !still->maximized) {
          still->restoreOrigin = still->origin;
          still->restoreSize = still->client;
          still->origin = {workArea_.left, workArea_.top};
          send(SDL_WINDOWEVENT_MAXIMIZED);
          send(SDL_WINDOWEVENT_SIZE_CHANGED, workArea_.Width(), workArea_.Height());
        }
        break;
      default:
        break;
    }
  }

  void MoveClient(Window& w, int32_t x, int32_t y, int32_t width, int32_t height, bool move,
                  bool size) override {
    const uint32_t id = w.id;
    // A move to the present position sends nothing, but a size request is sent even when the size
    // is the same.
    if (move && (x != w.origin.x || y != w.origin.y))
      ctx_.HandleEvent(MakeWindowEvent(id, SDL_WINDOWEVENT_MOVED, x, y));
    if (size) ctx_.HandleEvent(MakeWindowEvent(id, SDL_WINDOWEVENT_SIZE_CHANGED, width, height));
  }

  void SetTopmost(Window&, bool) override {}

  // The window takes the input focus at once, as a window manager would give it.
  void Raise(Window& w) override {
    if (ctx_.active == w.hwnd) return;
    const uint32_t id = w.id;
    // The old window loses the focus before the new one gains it. With no active window only the
    // gain is sent.
    if (Window* old = ctx_.Find(ctx_.active))
      ctx_.HandleEvent(MakeWindowEvent(old->id, SDL_WINDOWEVENT_FOCUS_LOST));
    ctx_.HandleEvent(MakeWindowEvent(id, SDL_WINDOWEVENT_FOCUS_GAINED));
  }

  void SetTitle(Window&, const std::string&) override {}
  void SetIcon(Window&, const PixelRows&) override {}
  bool GlobalCursor(POINT&) override { return false; }
  // One address stands for each cursor: it is not null, so it counts as success, and there is
  // nothing to free.
  void* MakeCursor(uint16_t, const PixelRows*, int32_t, int32_t) override { return &token_; }
  void FreeCursor(void*) override {}
  void ApplyCursor(void*, bool) override {}
  void CaptureMouse(bool) override {}
  void Flash(Window&, bool) override {}

  bool ScreenBounds(RECT& r) override {
    r = screen_;
    return true;
  }
  bool WorkArea(RECT& r) override {
    r = workArea_;
    return true;
  }

  void TextInput(bool) override {}
  void TextInputRect(Window&, const RECT&) override {}

  bool SetClipboard(const std::string& utf8) override {
    clipboard_ = utf8;
    hasClipboard_ = true;
    return true;
  }
  bool GetClipboard(std::string& utf8) override {
    // The flag tells a clipboard never set, which fails and leaves the output alone, from one set
    // to an empty string.
    if (!hasClipboard_) return false;
    utf8 = clipboard_;
    return true;
  }

  int ShowMessageBox(Window*, const std::string&, const std::string&, UINT) override { return 0; }

 private:
  Context& ctx_;
  RECT screen_;
  RECT workArea_;
  uint32_t nextId_ = 1;
  std::string clipboard_;
  bool hasClipboard_ = false;
  int token_ = 0;
};

}  // namespace

// The config is read only during construction, but ctx is kept by reference and must outlive the
// backend.
std::unique_ptr<Backend> MakeHeadlessBackend(Context& ctx, const DisplayConfig& config) {
  return std::make_unique<HeadlessBackend>(ctx, config);
}

}  // namespace plat::display
