// The text renderer's style: the unit in which callers set, save and restore
// its state, copied whole (canvases keep one each).
#pragma once

#include <cstddef>
#include <cstdint>

struct TextStyle {
  char face[32] = {};       // face name, GBK, zero-terminated
  uint32_t colour = 0;      // COLORREF; the top byte is carried along, not drawn
  int32_t size = 0;         // character height in pixels; at most 300
  int32_t advance = 0;      // advance of a two-byte character, kept equal to size
  int32_t weight = 0;       // 400 normal, 700 bold
  int32_t pitch = 0;        // letter spacing in pixels
  int32_t rowSpace = 0;     // extra pixels between lines
  int32_t leftMargin = 0;   // x where every following line starts
  int32_t rightMargin = 0;  // distance from the right edge at which lines wrap
  int32_t wrap = 0;         // wrap at the right margin; 0 stops drawing there
  int32_t underline = 0;
  int32_t italic = 0;
  int32_t alpha = 0;  // 0-255, scales every glyph's coverage; 255 leaves it
};

static_assert(sizeof(TextStyle) == 80);
static_assert(offsetof(TextStyle, colour) == 32);
static_assert(offsetof(TextStyle, alpha) == 76);
