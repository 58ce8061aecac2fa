// The display: the program's main window and everything around it that the
// window system provides (input, focus and capture, cursors, clipboard, the
// input method's window, message boxes, the work area).
//
// A display window is a window of the message layer (an HWND with a window
// procedure): the window system's events become posted window messages
// (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN, WM_CHAR as GBK bytes, WM_SIZE,
// WM_SETFOCUS, WM_KILLFOCUS, WM_CLOSE, WM_PAINT for invalidated areas, ...)
// that the thread's ordinary message loop retrieves and dispatches; the
// loop's waits also wake for window-system input (see WaitSource.h), so an
// idle window costs nothing and a timer on the window drives periodic work.
//
// Everything here belongs to one thread, the one that opened the display
// (the UI thread); calls from other threads fail. Two backends:
// - Sdl: an SDL window whose window surface receives presented frames. SDL's
//   "dummy" and "offscreen" video drivers work with no screen at all.
// - Headless: no window system; frames land in a pixel buffer that tests
//   read, input comes from scripts (InputScript.h) through the same
//   translation as real events, and message boxes are recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"
#include "platform/image/PngWriter.h"
#include "platform/msg/Message.h"

namespace plat {

enum class DisplayBackend { Sdl, Headless };

struct DisplayConfig {
  DisplayBackend backend = DisplayBackend::Sdl;
  // SDL video driver to use ("x11", "wayland", "dummy", "offscreen"); empty
  // for SDL's choice (which follows SDL_VIDEODRIVER).
  std::string sdlVideoDriver;
  // The headless screen and its work area (the part not taken by panels).
  SIZE headlessScreen{1024, 768};
  RECT headlessWorkArea{0, 0, 1024, 728};
};

// Opens the display on the calling thread; false (with a logged line) when
// it is already open or the window system cannot be reached.
bool OpenDisplay(const DisplayConfig& config = {});
// Destroys the remaining display windows (each gets WM_DESTROY) and closes.
void CloseDisplay();
bool IsDisplayOpen();
DisplayBackend GetDisplayBackend();

// Opens a display for a scope.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const DisplayConfig& config = {}) : ok_(OpenDisplay(config)) {}
  ~ScopedDisplay() {
    if (ok_) CloseDisplay();
  }
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Where diagnostics go (a dropped character, a failed window-system call):
// stderr until a sink is installed. The sink gets one line without its end.
using DisplayLogSink = void (*)(const char* line);
void SetDisplayLogSink(DisplayLogSink sink);

// ---- Windows -------------------------------------------------------------

constexpr int32_t CW_USEDEFAULT = INT32_MIN;  // centred on the screen

struct DisplayWindowDesc {
  std::string title;                             // GBK
  int32_t x = CW_USEDEFAULT, y = CW_USEDEFAULT;  // client's top left on the screen
  int32_t width = 800, height = 600;             // client size
  bool visible = true;
  bool resizable = false;
  bool borderless = false;
  bool maximized = false;
  // A second press of a button soon after the first, at the same place,
  // arrives as WM_xBUTTONDBLCLK instead of WM_xBUTTONDOWN.
  bool doubleClicks = false;
};

// Creates the window on the calling thread. The procedure gets WM_CREATE,
// then (before this returns) WM_SIZE with the client size; a visible window
// then receives WM_PAINT for its whole client area. Null on failure.
HWND CreateDisplayWindow(const DisplayWindowDesc& desc, WindowProc proc);
bool IsDisplayWindow(HWND wnd);

// Default handling of display messages: WM_CLOSE destroys the window,
// WM_PAINT validates it; everything else gives 0.
LRESULT DefDisplayProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Client rectangle: (0, 0, width, height).
bool GetClientRect(HWND wnd, RECT* rect);
// The window's rectangle on the screen, frame included.
bool GetWindowRect(HWND wnd, RECT* rect);
bool ScreenToClient(HWND wnd, POINT* point);
bool ClientToScreen(HWND wnd, POINT* point);
bool IsIconic(HWND wnd);
bool IsZoomed(HWND wnd);
bool IsWindowVisible(HWND wnd);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
// True when the window was visible before.
bool ShowWindow(HWND wnd, int command);
// Moves and sizes the window; x, y, width and height are those of the
// window's rectangle (GetWindowRect). WM_SIZE follows as a posted message
// once the window system has done it.
bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint = true);

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// HWND_TOPMOST keeps the window above others, HWND_NOTOPMOST ends that,
// HWND_TOP raises it.
bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  UINT flags);
bool SetWindowText(HWND wnd, std::string_view gbkTitle);
std::string GetWindowText(HWND wnd);
// The window's icon (the window system shows it in task lists).
bool SetWindowIcon(HWND wnd, const PixelRows& pixels);

// ---- Painting ------------------------------------------------------------

// Adds the rectangle (the whole client area for null) to the window's update
// region; WM_PAINT follows once the queue has reached it, with
// WM_ERASEBKGND just before it when `erase` was asked for. A hidden or
// minimised window gets its WM_PAINT once it is shown again.
bool InvalidateRect(HWND wnd, const RECT* rect, bool erase);
bool ValidateRect(HWND wnd, const RECT* rect);
// The update region as disjoint rectangles; while WM_PAINT is handled, the
// part being painted (the window is validated as the handling begins, so a
// rectangle invalidated meanwhile gets a WM_PAINT of its own).
std::vector<RECT> GetUpdateRects(HWND wnd);
// Paints at once when the update region is not empty (WM_PAINT sent, not
// posted).
bool UpdateWindow(HWND wnd);

// Copies the parts of `frame` inside `rects` (clipped to the client area and
// the frame; overlaps counted once) to the window and shows them. The frame's
// pixels are the engine's: 0xAARRGGBB words, alpha ignored.
bool PresentFrame(HWND wnd, const PixelRows& frame, std::span<const RECT> rects);
// PresentFrame over the update region (GetUpdateRects).
bool PresentUpdate(HWND wnd, const PixelRows& frame);

struct PresentStats {
  uint64_t presents = 0;        // presents that showed at least one pixel
  uint64_t pixels = 0;          // pixels shown, all presents together
  std::vector<RECT> lastRects;  // what the last such present showed
};
PresentStats GetPresentStats(HWND wnd);
void ResetPresentStats(HWND wnd);
// What the window shows now (the window surface), as 0xFFRRGGBB words.
bool ReadWindowPixels(HWND wnd, std::vector<uint32_t>* pixels, SIZE* size);
// ReadWindowPixels written as a PNG file.
bool SaveWindowPng(HWND wnd, const std::string& path);

// ---- Focus, capture, keys --------------------------------------------------

// Gives the keyboard focus to the window: WM_KILLFOCUS to the window that
// had it, WM_SETFOCUS to this one (both sent). Returns the previous focus.
HWND SetFocus(HWND wnd);
HWND GetFocus();
// Mouse messages go to the capturing window wherever the pointer is, with
// client coordinates that are negative left of or above it.
// WM_CAPTURECHANGED goes to a window that loses the capture.
HWND SetCapture(HWND wnd);
bool ReleaseCapture();
HWND GetCapture();
// High bit (negative value) while the key or mouse button is down; low bit
// toggled by each press. Left/right codes (VK_LSHIFT...) are answered too.
int16_t GetKeyState(uint32_t vk);

// The window that has the window system's input focus; null when another
// program has it.
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND wnd);
// Draws the user's attention (until the window gets the focus) or, with
// `invert` false, stops doing so. Returns whether the window was in front.
bool FlashWindow(HWND wnd, bool invert);

// ---- Pointer and cursors -------------------------------------------------

// The pointer on the screen. Where the window system cannot say (Wayland),
// the last position seen over a display window.
bool GetCursorPos(POINT* point);
// Whether the pointer is over the window, from the window system's enter and
// leave notices (reliable where GetCursorPos is not).
bool IsPointerInWindow(HWND wnd);

struct CursorTag;
using HCURSOR = CursorTag*;
// The standard cursors, by the ids the program names them with.
constexpr uint16_t IDC_ARROW = 32512;
constexpr uint16_t IDC_IBEAM = 32513;
constexpr uint16_t IDC_WAIT = 32514;
constexpr uint16_t IDC_CROSS = 32515;
constexpr uint16_t IDC_SIZEALL = 32646;
constexpr uint16_t IDC_NO = 32648;
constexpr uint16_t IDC_HAND = 32649;
constexpr uint16_t IDC_APPSTARTING = 32650;
// A standard cursor (the instance must be null); null for an unknown id.
HCURSOR LoadCursor(const void* instance, uint16_t id);
// A cursor made of 0xAARRGGBB pixels with its hot spot; DestroyCursor frees it.
HCURSOR CreateCursorFromPixels(const PixelRows& pixels, int32_t hotX, int32_t hotY);
bool DestroyCursor(HCURSOR cursor);
// Shows `cursor` over the display windows (null: no cursor); returns the
// previous one. The arrow is shown at the start.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The show counter: +1 or -1, returns the new count; the cursor is visible
// while the count is >= 0 (it starts at 0).
int ShowCursor(bool show);

// ---- Text input ------------------------------------------------------------

// Places the input method's composition window with its top left at `point`
// (client coordinates), below a caret of `caretHeight` pixels.
bool SetImeCompositionWindow(HWND wnd, POINT point, int32_t caretHeight = 0);
// The rectangle last given, in client coordinates.
bool GetImeCompositionRect(HWND wnd, RECT* rect);
// Text input (and with it WM_CHAR from typed text and the input method) is on
// from the start; StopTextInput turns it off, StartTextInput on again.
void StartTextInput();
void StopTextInput();
bool IsTextInputActive();

// The clipboard's text, as CF_TEXT holds it: GBK here, UTF-8 for the other
// programs. Getting fails when the clipboard holds no text; characters with
// no GBK form become '?'.
bool SetClipboardText(std::string_view gbk);
bool GetClipboardText(std::string* gbk);

// ---- Screen ------------------------------------------------------------

// The part of the screen that windows may use (panels excluded).
bool GetWorkArea(RECT* rect);
constexpr UINT SPI_GETWORKAREA = 0x0030;
bool SystemParametersInfo(UINT action, UINT param, void* data, UINT flags);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
// 0 for a metric this display does not know.
int GetSystemMetrics(int index);

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
// What GetDeviceCaps answers for the screen: 32 bits a pixel, one plane.
int GetScreenDeviceCaps(int index);

// ---- Message boxes ---------------------------------------------------------

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// A modal box with GBK texts; the button chosen, 0 when no box could be
// shown (the texts are then logged). Works without an open display too.
int MessageBox(HWND owner, std::string_view gbkText, std::string_view gbkCaption, UINT type);

}  // namespace plat
