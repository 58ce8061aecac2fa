/*
 * Picks the backend for a new view, after refusing a width or height below 1 with a logged line; a
 * WebKit view that cannot start comes back as null.
 */
#include "platform/web/WebView.h"

#include "platform/web/RecordingWebView.h"
#include "platform/web/WebKitView.h"
#include "platform/web/WebParts.h"

namespace plat {

std::unique_ptr<WebView> CreateWebView(WebBackend backend, WebViewListener* listener, int32_t width,
                                       int32_t height) {
  if (width < 1 || height < 1) {
    web::Log("a web view of %d x %d pixels was refused", width, height);
    return nullptr;
  }
  switch (backend) {
    case WebBackend::Recording:
      return std::make_unique<RecordingWebView>(listener, width, height);
    case WebBackend::WebKit:
      return web::CreateWebKitView(listener, width, height);
  }
  // Reached only by a value outside the enum.
  return nullptr;
}

}  // namespace plat
