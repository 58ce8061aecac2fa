// The text renderer's pixel rule: one glyph's coverage blended into 32-bit
// pixels in one colour, as a scalar loop and an AVX2 kernel that gives
// exactly the scalar result.
#pragma once

#include <cstddef>
#include <cstdint>

// For each pixel with coverage c > 0 (0 leaves the pixel alone):
//   a = c when fade is 256, else (c * fade) >> 8;
//   a pixel with alpha 0 becomes the colour with alpha a;
//   any other pixel gets each channel (colour * a + pixel * (255 - a)) >> 8
//   and alpha max(a, alpha).
struct GlyphBlendRect {
  uint32_t* dest = nullptr;
  ptrdiff_t destPitch = 0;  // pixels from row to row
  const uint8_t* coverage = nullptr;
  ptrdiff_t coveragePitch = 0;  // bytes from row to row
  // Coverage may be read up to here; bytes past a row's columns are not used.
  const uint8_t* coverageEnd = nullptr;
  int columns = 0;
  int rows = 0;
  // Pixels from each dest row's first one to the end of the target's row (at
  // least `columns`): the vector kernel may load and store back unchanged
  // pixels past the glyph within that room.
  int rowRoom = 0;
  uint32_t colour = 0;  // 0x00RRGGBB, as pixels hold it
  int fade = 256;       // 0-255, or 256 for coverage as it stands
  bool solid = false;   // every coverage byte is 0 or 255: no grey to look for
};

void BlendCoverageRectScalar(const GlyphBlendRect& rect);
void BlendCoverageRectAvx2(const GlyphBlendRect& rect);
// The fastest of the above this processor runs.
void BlendCoverageRect(const GlyphBlendRect& rect);
