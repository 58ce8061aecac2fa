// A glyph source of plain boxes, so that layout can be checked to the pixel:
// every character covers its fixed advance and the font size, less one
// column and one row, so neighbouring characters stay apart in the picture.
// It records the font and character of each glyph drawn.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/GlyphSource.h"

struct DrawnGlyph {
  plat::FontSpec font;
  std::string character;
};

struct BoxGlyphLog {
  std::vector<DrawnGlyph> drawn;
  uint8_t coverage = 255;  // of every box pixel
  bool gap = true;         // leave the last column and row empty
};

class BoxGlyphs : public plat::GlyphSource {
 public:
  explicit BoxGlyphs(std::shared_ptr<BoxGlyphLog> log) : log_(std::move(log)) {}
  void SelectFont(const plat::FontSpec& spec) override { font_ = spec; }
  const plat::GlyphCell& GetGlyph(std::string_view character) override {
    log_->drawn.push_back({font_, std::string(character)});
    const int size = std::min(font_.size, plat::kGlyphCellSize);
    const int advance = character.size() == 2 ? size : (size + 1) / 2;
    cell_ = plat::GlyphCell{};
    cell_.advance = advance;
    cell_.width = std::max(0, advance - (log_->gap ? 1 : 0));
    cell_.height = std::max(0, size - (log_->gap ? 1 : 0));
    cell_.coverage.assign(size_t(cell_.width) * cell_.height, log_->coverage);
    return cell_;
  }

 private:
  std::shared_ptr<BoxGlyphLog> log_;
  plat::FontSpec font_;
  plat::GlyphCell cell_;
};
