// The display's state and the interface of its two backends. Internal.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display/Display.h"
#include "platform/display/Headless.h"
#include "platform/display/InputTranslator.h"
#include "platform/display/UpdateRegion.h"

namespace plat::display {

struct Window {
  HWND hwnd = nullptr;
  uint32_t id = 0;  // the window system's id, carried by its events
  SDL_Window* sdl = nullptr;
  WindowProc proc;
  DisplayWindowDesc desc;
  std::string titleGbk;
  SIZE client;
  POINT origin;  // client's top left on the screen
  RECT frame;    // frame thickness on each side (left, top, right, bottom)
  bool visible = false;
  bool iconic = false;
  bool maximized = false;
  bool pointerInside = false;
  UpdateRegion region;
  bool erase = false;
  bool paintPosted = false;
  bool painting = false;
  std::vector<RECT> paintingRects;
  PresentStats stats;
  RECT imeRect{};
  int flashes = 0;
  std::vector<uint32_t> pixels;  // the headless window's surface
  POINT restoreOrigin;           // the headless window's place before maximising
  SIZE restoreSize;
};

class Context;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool Open(const DisplayConfig& config) = 0;
  virtual void Close() = 0;
  // Creates the window system's window; fills id, client, origin, frame.
  virtual bool CreateWindow(Window& w) = 0;
  virtual void DestroyWindow(Window& w) = 0;
  // Called after the client size changed.
  virtual void Resized(Window& w) = 0;
  // `rects` are disjoint and inside both the client area and the frame.
  virtual bool Present(Window& w, const PixelRows& frame, const std::vector<RECT>& rects) = 0;
  virtual bool ReadPixels(Window& w, std::vector<uint32_t>& out, SIZE& size) = 0;
  // Handles what the window system has delivered so far.
  virtual void Pump() = 0;
  // An event as if the window system had delivered it.
  virtual void Inject(const SDL_Event& e) = 0;
  virtual POINT Origin(Window& w) = 0;
  virtual void Show(Window& w, int command) = 0;
  virtual void MoveClient(Window& w, int32_t x, int32_t y, int32_t width, int32_t height, bool move,
                          bool size) = 0;
  virtual void SetTopmost(Window& w, bool on) = 0;
  virtual void Raise(Window& w) = 0;
  virtual void SetTitle(Window& w, const std::string& utf8) = 0;
  virtual void SetIcon(Window& w, const PixelRows& pixels) = 0;
  virtual bool GlobalCursor(POINT& p) = 0;
  virtual void* MakeCursor(uint16_t standardId, const PixelRows* pixels, int32_t hotX, int32_t hotY) = 0;
  virtual void FreeCursor(void* cursor) = 0;
  virtual void ApplyCursor(void* cursor, bool visible) = 0;
  virtual void CaptureMouse(bool on) = 0;
  virtual void Flash(Window& w, bool on) = 0;
  virtual bool ScreenBounds(RECT& r) = 0;
  virtual bool WorkArea(RECT& r) = 0;
  virtual void TextInput(bool on) = 0;
  virtual void TextInputRect(Window& w, const RECT& r) = 0;
  virtual bool SetClipboard(const std::string& utf8) = 0;
  virtual bool GetClipboard(std::string& utf8) = 0;
  virtual int ShowMessageBox(Window* owner, const std::string& text, const std::string& caption,
                             UINT type) = 0;
};

std::unique_ptr<Backend> MakeSdlBackend(Context& ctx);
std::unique_ptr<Backend> MakeHeadlessBackend(Context& ctx, const DisplayConfig& config);

// One display, owned by the thread that opened it.
class Context {
 public:
  DWORD thread = 0;
  DisplayBackend kind = DisplayBackend::Headless;
  std::unique_ptr<Backend> backend;
  std::unordered_map<uint32_t, std::shared_ptr<Window>> byHandle;  // HandleToId
  std::unordered_map<uint32_t, Window*> byId;
  InputTranslator translator;
  HWND focus = nullptr;   // keyboard focus
  HWND active = nullptr;  // the window with the window system's input focus
  HWND capture = nullptr;
  void* cursor = nullptr;  // the backend's cursor of `cursorHandle`
  HCURSOR cursorHandle = nullptr;
  int cursorCount = 0;
  std::unordered_map<uintptr_t, void*> cursors;  // handle -> backend cursor
  uintptr_t nextCursor = 0x10000;
  bool textInput = true;
  POINT lastCursor;  // screen position last seen over a display window
  // Headless records.
  std::vector<RecordedMessageBox> boxes;
  std::vector<int> boxAnswers;
  MessageBoxHook boxHook;

  Context();
  Window* Find(HWND wnd);
  Window* FindById(uint32_t id);
  // Routes a window-system event: window changes, then input through the
  // translator, as posted messages.
  void HandleEvent(const SDL_Event& e);
  void Post(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
  void Invalidate(Window& w, const RECT* rect, bool erase);
  void MaybePostPaint(Window& w);
  void ApplyCursor();
  // Drops the capture without telling anyone but the window that had it.
  void DropCapture();

 private:
  void WindowEvent(Window& w, const SDL_WindowEvent& e);
  void InputEvent(const SDL_Event& e);
};

// The display of the calling thread; null when none is open there.
Context* ThisThreadContext();
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Builds SDL's event of the given window.
SDL_Event MakeWindowEvent(uint32_t windowId, SDL_WindowEventID event, int32_t data1 = 0, int32_t data2 = 0);

}  // namespace plat::display
