// Fonts from FreeType and fontconfig behind the glyph source. Faces come by
// the aliases of FaceAliases.h; bold is synthesised by widening the outline
// (or, for embedded bitmaps, by striking the bitmap twice a pixel apart),
// italic by shearing it, and the underline is drawn from the face's metrics.
//
// The baseline of a font lies where the face's ascent puts it in a cell of
// `size` rows, moved so that a full-height ideograph fits those rows: the
// renderer reads only the first `size` rows of a cell.
//
// Rendered cells are kept per (face chain, size, style, character), so a
// character is rendered once; the cache starts afresh when it passes its byte
// limit. One engine serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/GlyphSource.h"

namespace plat {

// What the selected font is made of, for tests and diagnostics.
struct FontMetrics {
  int32_t baseline = 0;
  int32_t underlineTop = 0;
  int32_t underlineThickness = 0;
  bool bitmapStrike = false;  // the first face has an embedded strike at this size
  std::string family;         // the first face's family (UTF-8); empty when none was found
  std::string file;
  int faceIndex = 0;  // of the face in its file
};

class FontEngine final : public GlyphSource {
 public:
  // Null when FreeType cannot start. An engine that finds no font at all
  // still works and leaves every cell empty.
  static std::unique_ptr<FontEngine> Create();
  ~FontEngine() override;
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  void SelectFont(const FontSpec& spec) override;
  const GlyphCell& GetGlyph(std::string_view character) override;

  FontMetrics GetMetrics() const;
  void ClearGlyphCache();
  size_t CachedGlyphCount() const;
  // Coverage bytes the cache may hold before it starts afresh (8 MiB unless set).
  void SetCacheLimit(size_t bytes);

 private:
  struct Impl;
  explicit FontEngine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The code point of one GBK character (one byte, or a lead and trail byte);
// 0 when it is none.
char32_t GbkCharToCodePoint(std::string_view character);

}  // namespace plat
