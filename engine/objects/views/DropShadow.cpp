#include "engine/objects/views/DropShadow.h"

#include <algorithm>
#include <cstddef>

void BlurBytes3x3(uint8_t* bytes, int32_t width, int32_t height, int32_t pixelBytes, int32_t rowBytes) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  auto at = [&](size_t x, size_t y) -> uint8_t& {
    return bytes[y * static_cast<size_t>(rowBytes) + x * static_cast<size_t>(pixelBytes)];
  };
  // S[y][x] = v(x, y) + S[y-1][x] + S[y][x-1] - S[y-1][x-1], terms outside
  // the grid 0. Kept modulo 2^32: a window's sum (at most 9 x 255) comes out
  // exact from the four corner terms however large the table's values grow.
  std::vector<uint32_t> table(w * h);
  for (size_t y = 0; y < h; ++y) {
    uint32_t row = 0;
    uint32_t* s = &table[y * w];
    const uint32_t* above = y ? &table[(y - 1) * w] : nullptr;
    for (size_t x = 0; x < w; ++x) {
      row += at(x, y);
      s[x] = row + (above ? above[x] : 0);
    }
  }
  // The window [x0, x1] x [y0, y1]: its sum is
  // S[y1][x1] - S[y0-1][x1] - S[y1][x0-1] + S[y0-1][x0-1], and the byte the
  // sum divided by its cell count.
  auto S = [&](size_t x, size_t y) { return table[y * w + x]; };
  for (size_t y = 0; y < h; ++y) {
    const size_t y0 = y ? y - 1 : 0, y1 = std::min(y + 1, h - 1);
    for (size_t x = 0; x < w; ++x) {
      const size_t x0 = x ? x - 1 : 0, x1 = std::min(x + 1, w - 1);
      uint32_t sum = S(x1, y1);
      if (y0) sum -= S(x1, y0 - 1);
      if (x0) sum -= S(x0 - 1, y1);
      if (x0 && y0) sum += S(x0 - 1, y0 - 1);
      const uint32_t cells = static_cast<uint32_t>((x1 - x0 + 1) * (y1 - y0 + 1));
      at(x, y) = static_cast<uint8_t>(sum / cells);
    }
  }
}

void BoxBlur3x3(uint32_t* pixels, int32_t width, int32_t height) {
  auto* bytes = reinterpret_cast<uint8_t*>(pixels);
  for (int channel = 0; channel < 4; ++channel) BlurBytes3x3(bytes + channel, width, height, 4, width * 4);
}

std::vector<uint32_t> MakeDropShadow(const ShadowSource& source) {
  if (source.width <= 0 || source.height <= 0 || !source.alpha) return {};
  const int64_t gridWidth = int64_t{source.width} + 2, gridHeight = int64_t{source.height} + 2;
  if (gridWidth * gridHeight > kMaxShadowPixels) return {};
  const auto w = static_cast<size_t>(gridWidth), h = static_cast<size_t>(gridHeight);
  std::vector<uint32_t> grid(w * h, 0);
  // Cell (cx, cy) takes the alpha of frame pixel (cx - 1, cy - 1), for the
  // cells of the frame's own size: the frame lands one pixel right and down.
  for (int32_t cy = 1; cy < source.height; ++cy) {
    const uint8_t* row = source.alpha + static_cast<ptrdiff_t>(cy - 1) * source.rowBytes;
    for (int32_t cx = 1; cx < source.width; ++cx) {
      const uint8_t a = row[static_cast<ptrdiff_t>(cx - 1) * source.pixelBytes];
      if (a) grid[static_cast<size_t>(cy) * w + static_cast<size_t>(cx)] = uint32_t{a} << 24;
    }
  }
  // Blue, green and red are 0 and would blur to 0: only the alpha is blurred.
  BlurBytes3x3(reinterpret_cast<uint8_t*>(grid.data()) + 3, static_cast<int32_t>(w), static_cast<int32_t>(h),
               4, static_cast<int32_t>(w * 4));
  return grid;
}

ShadowCentre GetShadowCentre(double left, double top, int32_t width, int32_t height) {
  return {left + width / 2 + kShadowOffset, top + height / 2 + kShadowOffset};
}
