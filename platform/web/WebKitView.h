// The WebKit backend's entry point (see WebKitView.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/web/WebView.h"

namespace plat::web {

std::unique_ptr<WebView> CreateWebKitView(WebViewListener* listener, int32_t width, int32_t height);

}  // namespace plat::web
