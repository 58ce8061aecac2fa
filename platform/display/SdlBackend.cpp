// The SDL backend: an SDL window per display window, its window surface as
// the presented picture, SDL's events through the display's translation.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string>

#include "platform/display/DisplayInternal.h"
#include "platform/msg/WaitSource.h"
#include "platform/text/Gbk.h"

namespace plat::display {

namespace {

// How long the UI thread may sleep without looking at SDL when the window
// system's descriptor does not carry all its input (an input method's
// messages on the X11 driver come on another connection; other drivers give
// no descriptor at all).
constexpr uint32_t kX11PumpMs = 50;
constexpr uint32_t kOtherPumpMs = 10;

// The alpha mask is not compared, so a 32-bit surface passes with or without alpha as long as red,
// green and blue sit where the frame has them. Present picks its copy path by this.
bool IsEngineLayout(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 && f->Bmask == 0x000000FF;
}

// The surface borrows the pixels without copying them, so they must stay alive until it is freed,
// and freeing it leaves them alone. The stride counts pixels and SDL's pitch counts bytes: a
// stride of 100 gives a pitch of 400. Null when SDL cannot make the surface.
SDL_Surface* WrapPixels(const PixelRows& p) {
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.pixels), p.width, p.height, 32,
                                            p.stride * 4, SDL_PIXELFORMAT_ARGB8888);
}

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(Context& ctx) : ctx_(ctx) {}

  // The hints come before SDL_InitSubSystem because the choice of video driver is read while the
  // subsystem starts. On failure no wait source has been installed.
  bool Open(const DisplayConfig& config) override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The program takes the capture itself where it wants one (SetCapture).
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // A click that activates the window is also a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // The window surface is plain memory that the driver shows (XShm on X11);
    // no GL renderer is put behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (config.sdlVideoDriver.empty()) {
      // Drops a driver forced by an earlier Open, so the environment or SDL's own choice counts
      // again.
      SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    } else {
      // Override priority is needed for the configured driver to win over an SDL_VIDEODRIVER
      // environment variable; a hint of normal priority would lose to it.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, config.sdlVideoDriver.c_str(), SDL_HINT_OVERRIDE);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Log("SDL video could not start: %s", SDL_GetError());
      return false;
    }
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    const char* driver = SDL_GetCurrentVideoDriver();
    driver_ = driver ? driver : "";
    x11_ = driver_ == "x11";
    // The dummy and offscreen drivers get no outside input: their events are
    // pushed by this thread, and every wait pumps before it sleeps.
    const bool inert = driver_ == "dummy" || driver_ == "offscreen" || driver_ == "evdev";
    // No descriptor is known yet, hence -1; on X11 CreateWindow supplies it once a window can be
    // asked for its connection. The callback holds `this`, so Close has to clear the source before
    // the backend goes away.
    SetThreadWaitSource(
        -1, [this] { Pump(); },
        inert  ? INFINITE
        : x11_ ? kX11PumpMs
               : kOtherPumpMs);
    return true;
  }

  // The wait source goes first, since its callback pumps SDL and must not run once the video
  // subsystem has stopped.
  void Close() override {
    ClearThreadWaitSource();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // SDL's own connections (the session bus of the input method) close only
    // with SDL itself, when no other part of the program still uses it.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  // Gathers input once, then empties the queue one event at a time. SDL_PeepEvents does not pump
  // by itself, so the loop needs the call before it; events that a handler pushes are still taken
  // in the same pass.
  void Pump() override {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      ctx_.HandleEvent(e);
      // SDL leaves the string of a drop event to the receiver, so it is freed here, after
      // HandleEvent has had its chance to read it.
      if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
    }
  }

  // Makes the window from `desc`, then fills the rest of `w` from what SDL reports, because the
  // window system may not grant exactly what was asked.
  bool CreateWindow(Window& w) override {
    Uint32 flags = 0;
    if (!w.desc.visible) flags |= SDL_WINDOW_HIDDEN;
    if (w.desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (w.desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    // Each axis is tested by itself, so a window may be centred in one direction and placed in the
    // other.
    const int x = w.desc.x == CW_USEDEFAULT ? SDL_WINDOWPOS_CENTERED : w.desc.x;
    const int y = w.desc.y == CW_USEDEFAULT ? SDL_WINDOWPOS_CENTERED : w.desc.y;
    const std::string title = GbkToUtf8Lossy(w.desc.title);
    w.sdl = SDL_CreateWindow(title.c_str(), x, y, w.desc.width, w.desc.height, flags);
    if (!w.sdl) {
      Log("SDL window could not be made: %s", SDL_GetError());
      return false;
    }
    if (w.desc.maximized) SDL_MaximizeWindow(w.sdl);
    w.id = SDL_GetWindowID(w.sdl);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w.sdl, &cw, &ch);
    w.client = {cw, ch};
    w.origin = Origin(w);
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL reports the borders as top, left, bottom, right, while the frame is stored as left, top,
    // right, bottom. When the driver cannot tell, the frame keeps its earlier value.
    if (SDL_GetWindowBordersSize(w.sdl, &top, &left, &bottom, &right) == 0)
      w.frame = {left, top, right, bottom};
    const Uint32 now = SDL_GetWindowFlags(w.sdl);
    w.visible = (now & SDL_WINDOW_SHOWN) != 0 && (now & SDL_WINDOW_HIDDEN) == 0;
    w.maximized = (now & SDL_WINDOW_MAXIMIZED) != 0;
    if (x11_) {
      SDL_SysWMinfo info;
      // SDL checks this version to learn which layout of the record the caller was built with, so
      // it must be filled in before the query.
      SDL_VERSION(&info.version);
      if (SDL_GetWindowWMInfo(w.sdl, &info) && info.subsystem == SDL_SYSWM_X11)
        SetThreadWaitSourceFd(ConnectionNumber(info.info.x11.display));
    }
    return true;
  }

  void DestroyWindow(Window& w) override {
    if (w.sdl) SDL_DestroyWindow(w.sdl);
    w.sdl = nullptr;
  }

  // Nothing to do: Present and ReadPixels ask SDL for the window surface on each call and keep no
  // pointer to it across a resize.
  void Resized(Window&) override {}

  // Clips the changed rectangles to the surface, copies them from the frame and asks SDL to show
  // just those. The frame has the same origin as the surface and must hold every pixel of the
  // clipped rectangles, since only the surface's size is checked.
  bool Present(Window& w, const PixelRows& frame, const std::vector<RECT>& rects) override {
    SDL_Surface* s = SDL_GetWindowSurface(w.sdl);
    if (!s) {
      Log("no window surface to present to: %s", SDL_GetError());
      return false;
    }
    std::vector<SDL_Rect> shown;
    shown.reserve(rects.size());
    for (const RECT& r : rects) {
      RECT c;
      // On an 800x600 surface, {780, 590, 820, 610} is cut to {780, 590, 800, 600} and stored as x
      // 780, y 590, width 20, height 10. A rectangle wholly outside is left out.
      if (IntersectRect(&c, r, RECT{0, 0, s->w, s->h}))
        shown.push_back({c.left, c.top, c.Width(), c.Height()});
    }
    // Having nothing visible to show counts as success.
    if (shown.empty()) return true;
    if (IsEngineLayout(s->format)) {
      // The surface is the engine's own layout: plain row copies.
      if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
      for (const SDL_Rect& r : shown) {
        for (int row = r.y; row < r.y + r.h; ++row) {
          // The pitch is in bytes and the stride in pixels, so the column is added after the cast
          // to 32-bit pixels. With pitch 3200, stride 800, row 2 and x 5, both pointers land 6420
          // bytes into their buffers.
          auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + row * s->pitch) + r.x;
          const uint32_t* src = frame.pixels + static_cast<size_t>(row) * frame.stride + r.x;
          std::memcpy(dst, src, static_cast<size_t>(r.w) * 4);
        }
      }
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    } else {
      SDL_Surface* src = WrapPixels(frame);
      if (!src) return false;
      // SDL turns blending on for surfaces whose format has alpha; without this, frame pixels with
      // low alpha would mix with the old picture instead of replacing it.
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
      for (SDL_Rect r : shown) {
        // SDL_BlitSurface writes the clipped area back into the destination rectangle, so it gets
        // its own copy.
        SDL_Rect d = r;
        SDL_BlitSurface(src, &r, s, &d);
      }
      SDL_FreeSurface(src);
    }
    if (SDL_UpdateWindowSurfaceRects(w.sdl, shown.data(), static_cast<int>(shown.size())) != 0) {
      Log("window surface update failed: %s", SDL_GetError());
      return false;
    }
    return true;
  }

  // Reads back the window surface, not the screen, as tightly packed ARGB rows. `size` is set only
  // on success, but `out` may already have been overwritten when this returns false.
  bool ReadPixels(Window& w, std::vector<uint32_t>& out, SIZE& size) override {
    SDL_Surface* s = SDL_GetWindowSurface(w.sdl);
    if (!s) return false;
    out.assign(static_cast<size_t>(s->w) * s->h, 0);
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    const int r = SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch,
                                    SDL_PIXELFORMAT_ARGB8888, out.data(), s->w * 4);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (r != 0) return false;
    // A surface format without meaningful alpha could leave anything in the top byte, so every
    // pixel is made opaque.
    for (uint32_t& p : out) p |= 0xFF000000u;
    size = {s->w, s->h};
    return true;
  }

  void Inject(const SDL_Event& e) override {
    // SDL_PushEvent takes a non-const event and stamps the time into it, hence the copy.
    SDL_Event copy = e;
    if (SDL_PushEvent(&copy) < 0) Log("event could not be queued: %s", SDL_GetError());
  }

  POINT Origin(Window& w) override {
    int x = 0, y = 0;
    if (w.sdl) SDL_GetWindowPosition(w.sdl, &x, &y);
    return {x, y};
  }

  void Show(Window& w, int command) override {
    switch (command) {
      case SW_HIDE:
        SDL_HideWindow(w.sdl);
        break;
      case SW_SHOW:
        SDL_ShowWindow(w.sdl);
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        // Showing comes before restoring, as restoring alone does not bring back a hidden window.
        SDL_ShowWindow(w.sdl);
        SDL_RestoreWindow(w.sdl);
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
        SDL_MinimizeWindow(w.sdl);
        break;
      case SW_MAXIMIZE:
        SDL_ShowWindow(w.sdl);
        SDL_MaximizeWindow(w.sdl);
        break;
      default:
        break;
    }
  }

  void MoveClient(Window& w, int32_t x, int32_t y, int32_t width, int32_t height, bool move,
                  bool size) override {
    if (move) SDL_SetWindowPosition(w.sdl, x, y);
    if (size) SDL_SetWindowSize(w.sdl, width, height);
  }

  void SetTopmost(Window& w, bool on) override { SDL_SetWindowAlwaysOnTop(w.sdl, on ? SDL_TRUE : SDL_FALSE); }
  void Raise(Window& w) override { SDL_RaiseWindow(w.sdl); }
  void SetTitle(Window& w, const std::string& utf8) override { SDL_SetWindowTitle(w.sdl, utf8.c_str()); }

  void SetIcon(Window& w, const PixelRows& pixels) override {
    if (SDL_Surface* s = WrapPixels(pixels)) {
      SDL_SetWindowIcon(w.sdl, s);
      SDL_FreeSurface(s);
    }
  }

  bool GlobalCursor(POINT& p) override {
    // Only X11 tells where the pointer is outside our windows.
    if (!x11_) return false;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    p = {x, y};
    return true;
  }

  // Given pixels take precedence over the standard id. A failed pixel cursor returns null, whereas
  // a failed system cursor returns the token. SDL copies the image, so the surface can be freed at
  // once.
  void* MakeCursor(uint16_t standardId, const PixelRows* pixels, int32_t hotX, int32_t hotY) override {
    if (pixels) {
      SDL_Surface* s = WrapPixels(*pixels);
      if (!s) return nullptr;
      SDL_Cursor* c = SDL_CreateColorCursor(s, hotX, hotY);
      SDL_FreeSurface(s);
      if (!c) Log("cursor could not be made: %s", SDL_GetError());
      return c;
    }
    SDL_SystemCursor kind = SDL_SYSTEM_CURSOR_ARROW;
    switch (standardId) {
      case IDC_IBEAM:
        kind = SDL_SYSTEM_CURSOR_IBEAM;
        break;
      case IDC_WAIT:
        kind = SDL_SYSTEM_CURSOR_WAIT;
        break;
      case IDC_CROSS:
        kind = SDL_SYSTEM_CURSOR_CROSSHAIR;
        break;
      case IDC_SIZEALL:
        kind = SDL_SYSTEM_CURSOR_SIZEALL;
        break;
      case IDC_NO:
        kind = SDL_SYSTEM_CURSOR_NO;
        break;
      case IDC_HAND:
        kind = SDL_SYSTEM_CURSOR_HAND;
        break;
      case IDC_APPSTARTING:
        kind = SDL_SYSTEM_CURSOR_WAITARROW;
        break;
      default:
        break;
    }
    SDL_Cursor* c = SDL_CreateSystemCursor(kind);
    // Drivers without cursors (dummy, offscreen) still get a token, so the
    // program's cursor bookkeeping works the same everywhere.
    return c ? static_cast<void*>(c) : static_cast<void*>(&noCursor_);
  }

  void FreeCursor(void* cursor) override {
    // The token is the address of a member, not something SDL allocated, so it must not reach
    // SDL_FreeCursor.
    if (cursor && cursor != &noCursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
  }

  // With null or the token the current shape stays, but visibility is still applied.
  void ApplyCursor(void* cursor, bool visible) override {
    if (cursor && cursor != &noCursor_) SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  void CaptureMouse(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

  void Flash(Window& w, bool on) override {
    SDL_FlashWindow(w.sdl, on ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_CANCEL);
  }

  // The first window in the map's order with a known display decides; with none, display 0 is
  // used. ScreenBounds and WorkArea both depend on this.
  int DisplayIndex() {
    for (auto& [id, w] : ctx_.byId)
      if (w->sdl) {
        const int i = SDL_GetWindowDisplayIndex(w->sdl);
        if (i >= 0) return i;
      }
    return 0;
  }

  bool ScreenBounds(RECT& r) override {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(DisplayIndex(), &b) != 0) return false;
    // Turns position and size into edges: a 1280x1024 display at x 1920, y 0 becomes {1920, 0,
    // 3200, 1024}.
    r = {b.x, b.y, b.x + b.w, b.y + b.h};
    return true;
  }

  bool WorkArea(RECT& r) override {
    SDL_Rect b;
    if (SDL_GetDisplayUsableBounds(DisplayIndex(), &b) != 0) return false;
    r = {b.x, b.y, b.x + b.w, b.y + b.h};
    return true;
  }

  void TextInput(bool on) override {
    if (on) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }

  void TextInputRect(Window&, const RECT& r) override {
    SDL_Rect rect{r.left, r.top, r.Width(), r.Height()};
    SDL_SetTextInputRect(&rect);
  }

  bool SetClipboard(const std::string& utf8) override {
    if (SDL_SetClipboardText(utf8.c_str()) == 0) return true;
    Log("clipboard could not be set: %s", SDL_GetError());
    return false;
  }

  // Returns false and leaves `utf8` untouched when the clipboard holds no text. SDL's string is
  // the caller's to release, so it is copied and then freed.
  bool GetClipboard(std::string& utf8) override {
    if (!SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    utf8 = text;
    SDL_free(text);
    return true;
  }

  int ShowMessageBox(Window* owner, const std::string& text, const std::string& caption, UINT type) override {
    SDL_MessageBoxData data{};
    // The type word packs the icon in bits 4-7 and the button set in bits 0-3, so each is masked
    // out before it is compared.
    const UINT icon = type & 0xF0;
    data.flags = icon == MB_ICONHAND      ? SDL_MESSAGEBOX_ERROR
                 : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                          : SDL_MESSAGEBOX_INFORMATION;
    data.window = owner ? owner->sdl : nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    constexpr Uint32 kEnter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT,
                     kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    // Buttons in the order Windows shows them, labelled as a Chinese system does.
    std::vector<SDL_MessageBoxButtonData> buttons;
    switch (type & 0x0F) {
      case MB_OKCANCEL:
        buttons = {{kEnter, IDOK, reinterpret_cast<const char*>(u8"确定")},
                   {kEscape, IDCANCEL, reinterpret_cast<const char*>(u8"取消")}};
        break;
      case MB_YESNO:
        buttons = {{kEnter, IDYES, reinterpret_cast<const char*>(u8"是")},
                   {kEscape, IDNO, reinterpret_cast<const char*>(u8"否")}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{kEnter, IDYES, reinterpret_cast<const char*>(u8"是")},
                   {0, IDNO, reinterpret_cast<const char*>(u8"否")},
                   {kEscape, IDCANCEL, reinterpret_cast<const char*>(u8"取消")}};
        break;
      default:
        // The single button answers both Enter and Escape. Button sets not listed above also end
        // up here.
        buttons = {{kEnter | kEscape, IDOK, reinterpret_cast<const char*>(u8"确定")}};
        break;
    }
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int chosen = 0;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
      Log("message box could not be shown (%s): [%s] %s", SDL_GetError(), caption.c_str(), text.c_str());
      // No button carries the id 0, so the caller can tell a box that failed from an answer.
      return 0;
    }
    // Closing the box without a button counts as its escape button.
    if (chosen < 0) chosen = (type & 0x0F) == MB_YESNO ? IDNO : (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    return chosen;
  }

 private:
  Context& ctx_;
  std::string driver_;
  bool x11_ = false;
  // Only its address matters: it is the token MakeCursor hands out when the driver has no cursors.
  int noCursor_ = 0;
};

}  // namespace

// Starts nothing in SDL; Open does that. The backend keeps a reference to `ctx`, which must
// outlive it.
std::unique_ptr<Backend> MakeSdlBackend(Context& ctx) {
  return std::make_unique<SdlBackend>(ctx);
}

}  // namespace plat::display
