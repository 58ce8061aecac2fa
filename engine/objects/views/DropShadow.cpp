#include "engine/objects/views/DropShadow.h"

#include <algorithm>
#include <cstddef>

namespace {

// The largest summed-area table kept from call to call: 4 MiB.
constexpr size_t kKeptTableCells = size_t{1} << 20;

}  // namespace

void BlurBytes3x3(uint8_t* bytes, int32_t width, int32_t height, int32_t pixelBytes, int32_t rowBytes) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const auto step = static_cast<size_t>(pixelBytes);
  auto row = [&](size_t y) { return bytes + y * static_cast<size_t>(rowBytes); };
  // The summed-area table with a row and a column of zeros before the grid:
  // P[y + 1][x + 1] = S[y][x] = v(x, y) + S[y-1][x] + S[y][x-1] - S[y-1][x-1],
  // terms outside the grid 0. Kept modulo 2^32: a window's sum (at most
  // 9 x 255) comes out exact from its four corner terms however large the
  // table's values grow.
  // Tables of common sizes live on between calls (one per thread), so a
  // shadow does not pay for fresh pages each time; only the zero row and
  // column must be cleared. A larger one is made for the call.
  const size_t pitch = w + 1, cells = pitch * (h + 1);
  thread_local std::vector<uint32_t> kept;
  std::vector<uint32_t> own;
  std::vector<uint32_t>& table = cells <= kKeptTableCells ? kept : own;
  if (table.size() < cells) table.resize(cells);
  std::fill_n(table.begin(), pitch, 0u);
  for (size_t y = 1; y <= h; ++y) table[y * pitch] = 0;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* in = row(y);
    uint32_t* s = &table[(y + 1) * pitch + 1];
    const uint32_t* above = s - pitch;
    uint32_t sum = 0;
    for (size_t x = 0; x < w; ++x) {
      sum += in[x * step];
      s[x] = sum + above[x];
    }
  }
  // Each cell's window [x0, x1] x [y0, y1] is cut at the grid's edges; its
  // sum is S[y1][x1] - S[y0-1][x1] - S[y1][x0-1] + S[y0-1][x0-1] and the cell
  // becomes the sum divided by the window's cell count.
  for (size_t y = 0; y < h; ++y) {
    const size_t y0 = y ? y - 1 : 0, y1 = std::min(y + 1, h - 1);
    const uint32_t* top = &table[y0 * pitch];
    const uint32_t* bottom = &table[(y1 + 1) * pitch];
    const auto tall = static_cast<uint32_t>(y1 - y0 + 1);
    auto window = [&](size_t x0, size_t x1) { return bottom[x1 + 1] - top[x1 + 1] - bottom[x0] + top[x0]; };
    uint8_t* out = row(y);
    auto edge = [&](size_t x) {
      const size_t x0 = x ? x - 1 : 0, x1 = std::min(x + 1, w - 1);
      out[x * step] = static_cast<uint8_t>(window(x0, x1) / (static_cast<uint32_t>(x1 - x0 + 1) * tall));
    };
    edge(0);
    if (tall == 3) {
      for (size_t x = 1; x + 1 < w; ++x) out[x * step] = static_cast<uint8_t>(window(x - 1, x + 1) / 9);
    } else {
      for (size_t x = 1; x + 1 < w; ++x)
        out[x * step] = static_cast<uint8_t>(window(x - 1, x + 1) / (3 * tall));
    }
    if (w > 1) edge(w - 1);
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
  const auto step = static_cast<ptrdiff_t>(source.pixelBytes);
  for (int32_t cy = 1; cy < source.height; ++cy) {
    const uint8_t* in = source.alpha + static_cast<ptrdiff_t>(cy - 1) * source.rowBytes;
    uint32_t* out = &grid[static_cast<size_t>(cy) * w + 1];
    for (int32_t i = 0; i + 1 < source.width; ++i) out[i] = uint32_t{in[i * step]} << 24;
  }
  // Blue, green and red are 0 and would blur to 0: only the alpha is blurred.
  BlurBytes3x3(reinterpret_cast<uint8_t*>(grid.data()) + 3, static_cast<int32_t>(w), static_cast<int32_t>(h),
               4, static_cast<int32_t>(w * 4));
  return grid;
}

ShadowCentre GetShadowCentre(double left, double top, int32_t width, int32_t height) {
  return {left + width / 2 + kShadowOffset, top + height / 2 + kShadowOffset};
}
