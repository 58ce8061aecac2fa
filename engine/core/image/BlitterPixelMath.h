// Integer colour arithmetic on 0xAARRGGBB words, shared by the blitter's
// routines and its row kernels so that both follow one formula.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace blit {

// mix(x, y, w) = (x * w + y * (255 - w)) >> 8 on each colour channel; the
// alpha byte of the result is 0.
inline uint32_t MixColour(uint32_t x, uint32_t y, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t cx = (x >> shift) & 255;
    uint32_t cy = (y >> shift) & 255;
    out |= ((cx * w + cy * (255 - w)) >> 8) << shift;
  }
  return out;
}

// D = 0: d = s, D = a. Otherwise d = mix(s, d, a), D = max(a, D).
inline uint32_t BlendOver(uint32_t d, uint32_t s, uint32_t a) {
  uint32_t destAlpha = d >> 24;
  if (destAlpha == 0) return (s & 0xFFFFFF) | (a << 24);
  return MixColour(s, d, a) | (std::max(a, destAlpha) << 24);
}

// A pixel word from bytes that need not be aligned.
inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace blit
