// The recording backend of the web view: no browser. Calls are recorded, and
// a test plays the browser's part. Navigate asks the listener as a browser
// would and, unless it cancels, takes the address as the page shown and
// reports the document complete (with AutoComplete on, the default).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/WebView.h"

namespace plat {

class RecordingWebView : public WebView {
 public:
  struct NavigateCall {
    std::string url;
    std::vector<uint8_t> postData;
  };

  RecordingWebView(WebViewListener* listener, int32_t width, int32_t height);

  bool Resize(int32_t width, int32_t height) override;
  SIZE GetSize() const override { return size_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool IsVisible() const override { return visible_; }
  bool Navigate(std::string_view url, std::span<const uint8_t> postData = {}) override;
  void Reload() override;
  void Stop() override { ++stops_; }
  std::string GetUrl() const override { return url_; }
  void ClickElementByText(std::string_view text) override { clicks_.emplace_back(text); }
  void MouseMove(int32_t x, int32_t y, uint32_t mk) override;
  void MouseButton(WebMouseButton button, bool down, int32_t x, int32_t y, uint32_t mk,
                   bool doubleClick = false) override;
  void MouseLeave() override { input_.push_back("leave"); }
  void MouseWheel(int32_t x, int32_t y, int32_t delta, uint32_t mk) override;
  void Key(uint32_t vk, bool down) override;
  void Char(uint8_t gbkByte) override;
  void SetFocus(bool focused) override { input_.push_back(focused ? "focus" : "blur"); }

  // The browser's part. A navigation of `kind` to `url`: true when the
  // listener let it go ahead (it then becomes the page shown and, with
  // AutoComplete, the document completes).
  bool PlayNavigation(std::string_view url, WebNavigationKind kind = WebNavigationKind::Link);
  void PlayDocumentComplete(std::string_view url);
  void PlayNavigateError(std::string_view url, int code, std::string_view text);
  // A frame of the view's size filled with one colour, all of it dirty.
  void PlayFrame(uint32_t colour);
  void SetAutoComplete(bool on) { autoComplete_ = on; }

  const std::vector<NavigateCall>& navigateCalls() const { return navigateCalls_; }
  // Navigations the listener let through, in order.
  const std::vector<std::string>& loaded() const { return loaded_; }
  // Navigations the listener cancelled, in order.
  const std::vector<std::string>& cancelled() const { return cancelled_; }
  const std::vector<std::string>& clicks() const { return clicks_; }
  // Input as short texts ("move 3,4 mk=1", "down left 3,4", "key 13 down",
  // "char 0xd6"...).
  const std::vector<std::string>& input() const { return input_; }
  int reloads() const { return reloads_; }
  int stops() const { return stops_; }

 private:
  WebViewListener* listener_;
  SIZE size_;
  bool visible_ = true;
  bool autoComplete_ = true;
  std::string url_;
  std::vector<NavigateCall> navigateCalls_;
  std::vector<std::string> loaded_, cancelled_, clicks_, input_;
  int reloads_ = 0, stops_ = 0;
};

}  // namespace plat
