// The glyph source of the text renderer: fonts by face, pixel size, weight,
// italic and underline, and one character at a time as the coverage it leaves
// in a cleared cell when written with its top-left corner at (0, 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The largest character height a font is made at; a cell is this many pixels
// on each side.
inline constexpr int32_t kGlyphCellSize = 300;

// Weights from this one up are drawn bold.
inline constexpr int32_t kBoldWeight = 600;

struct FontSpec {
  std::string face;  // GBK bytes, as the program names faces
  int32_t size = 0;  // character (em) height in pixels; nothing is drawn below 1
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;

  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// What one character leaves in the cell: coverage 0-255 in the box
// [left, left + width) x [top, top + height) of the cell, rows top first;
// everything outside the box is 0. The box lies inside the cell.
struct GlyphCell {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t advance = 0;   // the font's own advance of the character, in pixels
  int32_t baseline = 0;  // the row the characters of this font stand on
  bool solid = false;    // every coverage byte is 0 or 255, as bitmap strikes draw
  std::vector<uint8_t> coverage;

  // Coverage at cell point (x, y); 0 outside the box.
  uint8_t At(int32_t x, int32_t y) const {
    x -= left;
    y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  bool HasInk() const { return width > 0 && height > 0; }
};

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // Makes `spec` the font of the glyphs that follow.
  virtual void SelectFont(const FontSpec& spec) = 0;
  // The cell of one character of the selected font: one byte, or a GBK lead
  // and trail byte. A pair that is no GBK character, or a character no face
  // has, leaves an empty cell. The reference stays valid until the next call.
  virtual const GlyphCell& GetGlyph(std::string_view character) = 0;
};

}  // namespace plat
