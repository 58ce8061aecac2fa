// The embedded web browser. The program's window is composed in software, so
// a web view renders offscreen: its pictures come to the listener as frames
// of 0xFFRRGGBB words that the engine blits where the view sits, and the
// owner forwards the mouse, the wheel and the keys to it in the view's own
// coordinates.
//
// Every navigation (a call of Navigate, a link, a form, a script, a server's
// redirect, an address of a scheme no browser knows) is reported to the
// listener before it starts, and the listener may cancel it; a cancelled
// navigation sends nothing to the server and is not a navigation error.
//
// Texts at this interface are GBK. Everything belongs to the thread that made
// the view (the UI thread): the browser's events are handled inside that
// thread's message waits (WaitSource.h), and calls from other threads fail.
//
// Two backends:
// - WebKit: WebKitGTK in an offscreen GTK window. GTK needs a display (the
//   desktop session's, or an Xvfb); without one CreateWebView fails.
// - Recording: no browser. It records the calls and lets a test play the
//   browser's part (navigations, document complete, errors, frames).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/Types.h"
#include "platform/image/PngWriter.h"

namespace plat {

// What started a navigation, as far as the browser can tell.
enum class WebNavigationKind {
  Other,       // a call of Navigate or Reload, or a script
  Link,        // a link the user (or ClickElementByText) clicked
  FormSubmit,  // a form sent
  Redirect,    // a server's redirect of a navigation already allowed
};

struct WebNavigation {
  std::string url;  // GBK
  WebNavigationKind kind = WebNavigationKind::Other;
};

// The listener's calls come from inside the thread's message waits; a
// listener must not destroy the view while one of them runs (post a message
// and do it from there).
class WebViewListener {
 public:
  virtual ~WebViewListener() = default;
  // Before the navigation starts; true cancels it.
  virtual bool OnBeforeNavigate(const WebNavigation& navigation) = 0;
  // The page at `url` (GBK) finished loading.
  virtual void OnDocumentComplete(const std::string& url) { (void)url; }
  // The navigation to `url` failed (no server, refused, a scheme the browser
  // cannot load...); `code` is the backend's error code, `text` (GBK) says
  // what happened. The page that was shown stays.
  virtual void OnNavigateError(const std::string& url, int code, const std::string& text) {
    (void)url, (void)code, (void)text;
  }
  // A new picture of the whole view; `dirty` holds the parts that changed.
  // The pixels are valid only during the call.
  virtual void OnFrame(const PixelRows& frame, std::span<const RECT> dirty) { (void)frame, (void)dirty; }
};

// Mouse buttons of MouseButton.
enum class WebMouseButton { Left, Middle, Right };

class WebView {
 public:
  virtual ~WebView() = default;

  // The view's size in pixels (at least 1 x 1); a frame of the new size
  // follows.
  virtual bool Resize(int32_t width, int32_t height) = 0;
  virtual SIZE GetSize() const = 0;
  // A hidden view keeps its page but sends no frames.
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;

  // Starts a navigation (GET, or POST of `postData` when it is not empty:
  // see the backend's notes on what a POST can carry). False when the address
  // is empty or cannot be handed to the browser at all; a cancelled or failed
  // navigation is reported through the listener instead.
  virtual bool Navigate(std::string_view url, std::span<const uint8_t> postData = {}) = 0;
  // Loads the current page again, bypassing the cache.
  virtual void Reload() = 0;
  // Stops the navigation in progress, if any.
  virtual void Stop() = 0;
  // The address shown (GBK); empty before the first page.
  virtual std::string GetUrl() const = 0;
  // Clicks every element of the page whose text (what a reader sees of it)
  // equals `text` exactly. Nothing happens without a page.
  virtual void ClickElementByText(std::string_view text) = 0;

  // Input, in the view's coordinates. `mk` is the MK_ word of the mouse
  // messages (MK_SHIFT, MK_CONTROL, buttons held).
  virtual void MouseMove(int32_t x, int32_t y, uint32_t mk) = 0;
  virtual void MouseButton(WebMouseButton button, bool down, int32_t x, int32_t y, uint32_t mk,
                           bool doubleClick = false) = 0;
  virtual void MouseLeave() = 0;
  // `delta` in WHEEL_DELTA units of 120 (positive: away from the user).
  virtual void MouseWheel(int32_t x, int32_t y, int32_t delta, uint32_t mk) = 0;
  // A key by its virtual-key code (VK_...), as WM_KEYDOWN/WM_KEYUP carry it.
  virtual void Key(uint32_t vk, bool down) = 0;
  // One byte of WM_CHAR: GBK, a lead byte then its trail byte for a
  // two-byte character (the view joins them).
  virtual void Char(uint8_t gbkByte) = 0;
  virtual void SetFocus(bool focused) = 0;
};

enum class WebBackend { WebKit, Recording };

// A view of `width` x `height`, visible, showing nothing yet. The listener
// must outlive the view. Null (with a logged line) when the backend cannot
// start, or on another thread than the first view's.
std::unique_ptr<WebView> CreateWebView(WebBackend backend, WebViewListener* listener, int32_t width,
                                       int32_t height);

// Where diagnostics go: stderr until a sink is installed. One line a call,
// without its end; never an address's query (it may hold a signature).
using WebLogSink = void (*)(const char* line);
void SetWebLogSink(WebLogSink sink);

}  // namespace plat
