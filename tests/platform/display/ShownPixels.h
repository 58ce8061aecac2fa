// What a display window shows, read back from its presented frame, with
// probes for tests that check a look as the user would see it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/Display.h"

namespace plat::testing {

struct ShownPixels {
  std::vector<uint32_t> pixels;  // 0xFFRRGGBB a pixel, rows top-down
  plat::SIZE size{};
  // The pixel at (x, y); 0 outside the window.
  uint32_t At(int32_t x, int32_t y) const {
    return x < 0 || y < 0 || x >= size.cx || y >= size.cy ? 0 : pixels[size_t(y) * size.cx + x];
  }
  // The pixels of the rectangle [left, right) x [top, bottom) that pass.
  template <class Test>
  int Count(int32_t left, int32_t top, int32_t right, int32_t bottom, Test&& test) const {
    int n = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) n += test(At(x, y)) ? 1 : 0;
    return n;
  }
};

inline ShownPixels ReadShownPixels(plat::HWND window) {
  ShownPixels shown;
  EXPECT_TRUE(plat::ReadWindowPixels(window, &shown.pixels, &shown.size));
  return shown;
}

}  // namespace plat::testing
