/*
 * Cuts and copies pixel rectangles and packs 32-bit pixels into 24 or 16 bits; CopyRect does no
 * clamping itself and needs a rectangle that ClampRectToBuffer has cut.
 */
#include "engine/core/paint/PixelConversion.h"

#include <algorithm>
#include <cstring>

plat::RECT ClampRectToBuffer(const plat::RECT& rect, int32_t width, int32_t height) {
  plat::RECT r = rect;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  // Must follow the four cuts. In a width of 800, 900..1000 becomes 800..800; -10..-5 becomes
  // -5..-5, empty though still negative, which CopyRect turns away before it computes an offset.
  r.left = std::min(r.left, r.right);
  r.top = std::min(r.top, r.bottom);
  return r;
}

void CopyRect(const uint32_t* from, uint32_t* to, int32_t width, const plat::RECT& rect) {
  if (plat::IsRectEmpty(rect)) return;
  const size_t rowPixels = static_cast<size_t>(rect.right - rect.left);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const size_t offset =
        static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(rect.left);
    // The two buffers must not overlap, as memcpy requires.
    std::memcpy(to + offset, from + offset, rowPixels * 4);
  }
}

void ConvertTo24(const uint32_t* pixels, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    out[i * 3] = static_cast<uint8_t>(p);
    out[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
    out[i * 3 + 2] = static_cast<uint8_t>(p >> 16);
  }
}

void ConvertTo565(const uint32_t* pixels, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t blue = p & 0xFF, green = (p >> 8) & 0xFF, red = (p >> 16) & 0xFF;
    // Red 255, green 128, blue 0 give 0xF800 | 0x0400 = 0xFC00, stored as bytes 0x00, 0xFC.
    const uint32_t word = (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
    out[i * 2] = static_cast<uint8_t>(word);
    out[i * 2 + 1] = static_cast<uint8_t>(word >> 8);
  }
}
