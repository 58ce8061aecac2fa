// A small paint back end for tests: it keeps a background layer and a
// composition buffer of the view's size; for each frame request it copies
// the background into the dirty rectangles, draws the request's nodes with
// the blitter in their order (placed as the paint module places them), and
// presents the dirty rectangles to a display window.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/objects/module/PaintRequest.h"
#include "engine/objects/views/ImageView.h"
#include "platform/display/Display.h"
#include "tests/engine/core/StandInModule.h"
#include "tests/engine/objects/module/SceneScript.h"

class ComposingPaintModule : public StandInModule {
 public:
  ComposingPaintModule(plat::HWND window, int32_t width, int32_t height,
                       std::function<uint32_t(int32_t, int32_t)> background)
      : StandInModule(MODULE_ID_PAINT, "PaintModule"),
        window_(window),
        width_(width),
        height_(height),
        background_(size_t(width) * height),
        composition_(size_t(width) * height) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) background_[size_t(y) * width + x] = background(x, y);
    composition_ = background_;
  }
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code == EM_PAINT_FRAME) Render(PeekPaintRequest(param));
    return MODULE_MESSAGE_NO_RESULT;
  }

  const std::vector<uint32_t>& GetBackground() const { return background_; }
  size_t GetFrameCount() const { return frames_; }
  size_t GetLastNodeCount() const { return lastNodes_; }
  // Pixels composed since the last call (each frame's rectangles, overlaps
  // once).
  uint64_t TakeComposed() { return std::exchange(composed_, 0); }

 private:
  void Render(const PaintRequest* request) {
    if (!request) return;
    ++frames_;
    lastNodes_ = request->nodes.size();
    std::vector<plat::RECT> rects;
    for (plat::RECT r : request->rects) {
      r.left = std::clamp(r.left, 0, width_);
      r.right = std::clamp(r.right, r.left, width_);
      r.top = std::clamp(r.top, 0, height_);
      r.bottom = std::clamp(r.bottom, r.top, height_);
      for (int32_t y = r.top; y < r.bottom; ++y)
        std::copy_n(&background_[size_t(y) * width_ + r.left], r.right - r.left,
                    &composition_[size_t(y) * width_ + r.left]);
      rects.push_back(r);
    }
    composed_ += CoveredArea(rects, width_, height_);
    // Objects are drawn whole; only what lies in the dirty rectangles is shown.
    SurfaceInfo surface{reinterpret_cast<uint8_t*>(composition_.data()), width_, height_, 32, NO_TINT};
    for (const DrawNode& node : request->nodes) {
      if (!node.imageView) continue;
      DrawView(surface, BlitParamsOf(node.state, request->viewCentreX, request->viewCentreY, width_, height_),
               *node.imageView, node.state.alpha);
    }
    plat::PresentFrame(window_, plat::PixelRows{composition_.data(), width_, height_, width_}, rects);
  }

  plat::HWND window_;
  int32_t width_, height_;
  std::vector<uint32_t> background_;
  std::vector<uint32_t> composition_;
  size_t frames_ = 0;
  size_t lastNodes_ = 0;
  uint64_t composed_ = 0;
};
