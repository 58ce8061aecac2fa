/*
 * Plays a browser for tests by recording calls and reporting to the listener directly, within the
 * call. Navigate and Reload both go through PlayNavigation, which files the address as loaded or
 * cancelled. Mouse, key and focus input goes as text into one list, so the order between kinds is
 * kept.
 */
#include "platform/web/RecordingWebView.h"

#include <cstdio>
#include <vector>

namespace plat {

namespace {

const char* ButtonName(WebMouseButton b) {
  switch (b) {
    case WebMouseButton::Left:
      return "left";
    case WebMouseButton::Middle:
      return "middle";
    case WebMouseButton::Right:
      return "right";
  }
  return "?";
}

}  // namespace

// The listener is not owned and must outlive the view; it may be null, in which case navigations
// simply go ahead.
RecordingWebView::RecordingWebView(WebViewListener* listener, int32_t width, int32_t height)
    : listener_(listener), size_{width, height} {}

bool RecordingWebView::Resize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return false;
  size_ = {width, height};
  return true;
}

bool RecordingWebView::Navigate(std::string_view url, std::span<const uint8_t> postData) {
  if (url.empty()) return false;
  // Recorded before the listener is asked, so a cancelled call is listed too. The true returned
  // below means the call was taken, not that the page loaded.
  navigateCalls_.push_back({std::string(url), std::vector<uint8_t>(postData.begin(), postData.end())});
  PlayNavigation(url, postData.empty() ? WebNavigationKind::Other : WebNavigationKind::FormSubmit);
  return true;
}

void RecordingWebView::Reload() {
  ++reloads_;
  // The listener is asked again and may cancel; if it does not, the address is added to loaded_
  // once more. With no page shown, only the counter moves.
  if (!url_.empty()) PlayNavigation(url_, WebNavigationKind::Other);
}

bool RecordingWebView::PlayNavigation(std::string_view url, WebNavigationKind kind) {
  WebNavigation n;
  n.url = std::string(url);
  n.kind = kind;
  if (listener_ && listener_->OnBeforeNavigate(n)) {
    cancelled_.push_back(n.url);
    return false;
  }
  loaded_.push_back(n.url);
  // Set before completion is reported, so a listener calling GetUrl from OnDocumentComplete sees
  // the new page. A cancelled navigation leaves the old address.
  url_ = n.url;
  if (autoComplete_) PlayDocumentComplete(url);
  return true;
}

void RecordingWebView::PlayDocumentComplete(std::string_view url) {
  if (listener_) listener_->OnDocumentComplete(std::string(url));
}

void RecordingWebView::PlayNavigateError(std::string_view url, int code, std::string_view text) {
  if (listener_) listener_->OnNavigateError(std::string(url), code, std::string(text));
}

void RecordingWebView::PlayFrame(uint32_t colour) {
  std::vector<uint32_t> px(static_cast<size_t>(size_.cx) * size_.cy, colour);
  const RECT all{0, 0, size_.cx, size_.cy};
  // A hidden view sends no frame. The pixels live only until this function returns, so the
  // listener must copy what it wants to keep.
  if (listener_ && visible_)
    listener_->OnFrame(PixelRows{px.data(), size_.cx, size_.cy, size_.cx}, {&all, 1});
}

void RecordingWebView::MouseMove(int32_t x, int32_t y, uint32_t mk) {
  char line[64];
  std::snprintf(line, sizeof line, "move %d,%d mk=%u", x, y, mk);
  input_.push_back(line);
}

void RecordingWebView::MouseButton(WebMouseButton button, bool down, int32_t x, int32_t y, uint32_t mk,
                                   bool doubleClick) {
  char line[64];
  // A double click is written as "dblclk" whatever `down` says.
  std::snprintf(line, sizeof line, "%s %s %d,%d mk=%u",
                doubleClick ? "dblclk"
                : down      ? "down"
                            : "up",
                ButtonName(button), x, y, mk);
  input_.push_back(line);
}

void RecordingWebView::MouseWheel(int32_t x, int32_t y, int32_t delta, uint32_t mk) {
  char line[64];
  // With every number at its longest this is 58 characters, so it fits the buffer with its NUL.
  std::snprintf(line, sizeof line, "wheel %d at %d,%d mk=%u", delta, x, y, mk);
  input_.push_back(line);
}

void RecordingWebView::Key(uint32_t vk, bool down) {
  char line[64];
  std::snprintf(line, sizeof line, "key %u %s", vk, down ? "down" : "up");
  input_.push_back(line);
}

void RecordingWebView::Char(uint8_t gbkByte) {
  char line[32];
  // Each byte is its own entry, so a two-byte character sent as two calls shows as "char 0xd6" and
  // "char 0xd0".
  std::snprintf(line, sizeof line, "char 0x%02x", gbkByte);
  input_.push_back(line);
}

}  // namespace plat
