/*
 * Turns GBK characters into cached coverage cells, with fontconfig finding the faces and FreeType
 * drawing them. SelectFont() reduces a spec to a key and finds or makes its Font; GetGlyph() looks
 * in that font's pages and on a miss has Impl::Render() draw the character from the first face of
 * the chain that has it. Faces are shared between fonts, so a font's own size must be activated
 * before a face is used. The cells of all fonts count against one byte limit, and passing it drops
 * them all, which ends the life of references GetGlyph() gave out.
 */
#include "platform/gdi/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gdi/FaceAliases.h"
#include "platform/text/Gbk.h"

namespace plat {

namespace {

// Light hinting keeps outlines close to their design at small sizes; embedded
// bitmap strikes are taken where the face has one for the size.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// The slant of synthesised italics: tan of about 12 degrees, in 16.16.
constexpr FT_Fixed kItalicSlant = 0x0366A;
// 0x366A is 13930, so the slope is about 0.2126: a row ten pixels above the baseline moves right
// by about two.
constexpr double kItalicSlantValue = static_cast<double>(kItalicSlant) / 65536.0;

constexpr size_t kDefaultCacheLimit = size_t{8} << 20;
// What a cached cell costs beside its coverage, for the cache's byte count.
constexpr size_t kCellOverhead = 96;
// Fonts (face chain, size and style) kept at once; sizes are FreeType objects.
constexpr size_t kMaxFonts = 64;

// As tall and as wide as ideographs come: the baseline is moved so it fits.
constexpr char32_t kReferenceIdeograph = 0x4E2D;

// The process's own fontconfig configuration, loaded once and freed at exit
// (the library's default configuration is never freed).
FcConfig* FontConfig() {
  // A failed load leaves null for the life of the process, and Match() then finds no face.
  static const std::unique_ptr<FcConfig, void (*)(FcConfig*)> config(FcInitLoadConfigAndFonts(),
                                                                     [](FcConfig* c) {
                                                                       if (c) FcConfigDestroy(c);
                                                                     });
  return config.get();
}

// An opened face and where it came from. It does not close the face itself: that happens when Impl
// closes the library, so the vector may move these entries freely.
struct LoadedFace {
  std::string file;
  int index = 0;
  FT_Face face = nullptr;
  std::string family;
};

// What tells one Font from another, ordered so that it can be a map key. The requested name and
// weight are already reduced to a family and a flag here, so specs that would draw alike share a
// Font.
struct FontKey {
  FaceFamily family = FaceFamily::kSong;
  int32_t size = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  auto operator<=>(const FontKey&) const = default;
};

// One family, size and style with its metrics and drawn cells. The pages hold plain pointers into
// `cells`, which owns them. The FreeType sizes are not released by destroying a Font; DropFonts()
// does that, or the closing of the library.
struct Font {
  FontKey key;
  // One FreeType size per face of the chain, made when first needed; null
  // when the face cannot be had at this size.
  std::vector<FT_Size> sizes;
  // Tells a size not yet tried from one that failed, since both are null in `sizes`.
  std::vector<bool> sizeTried;
  // Stays -1 when no face takes the size; the metrics then come from the size alone.
  int primary = -1;  // the first face of the chain that takes this size
  int32_t baseline = 0;
  int32_t underlineTop = 0;
  int32_t underlineThickness = 1;
  bool bitmapStrike = false;
  // Cells by their first byte's page (0 for single bytes, the lead byte for
  // pairs) and their last byte; a page is made when first needed.
  using Page = std::array<GlyphCell*, 256>;
  std::array<std::unique_ptr<Page>, 256> pages;
  std::vector<std::unique_ptr<GlyphCell>> cells;

  // Gives the place for a cell pointer and makes its page if needed. Page{} sets the 256 pointers
  // to null, which GetGlyph() reads as "not drawn yet".
  GlyphCell*& Slot(uint8_t page, uint8_t index) {
    auto& p = pages[page];
    if (!p) p = std::make_unique<Page>(Page{});
    return (*p)[index];
  }
  // Both must go together: a page that outlived `cells` would point at freed cells.
  void ClearGlyphs() {
    for (auto& p : pages) p.reset();
    cells.clear();
  }
};

// A coverage box being built: pixels of [left, left + width) x [top, top + height)
// in cell coordinates, rows top first.
struct Coverage {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> px;

  // Unchecked, for positions known to be inside the box; Get() answers 0 outside it, which lets
  // Overstrike() read one pixel past either side.
  uint8_t& At(int32_t x, int32_t y) { return px[static_cast<size_t>(y) * width + x]; }
  uint8_t Get(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return px[static_cast<size_t>(y) * width + x];
  }
  void Reset(int32_t l, int32_t t, int32_t w, int32_t h) {
    left = l;
    top = t;
    width = std::max(w, 0);
    height = std::max(h, 0);
    px.assign(static_cast<size_t>(width) * height, 0);
  }
};

// The bitmap FreeType left in the slot as 0-255 coverage.
void CopyBitmap(FT_Library library, const FT_Bitmap& bitmap, Coverage& out, int32_t left, int32_t top) {
  const int32_t w = static_cast<int32_t>(bitmap.width);
  const int32_t h = static_cast<int32_t>(bitmap.rows);
  // The box is zeroed first, so a missing buffer or a failed conversion leaves a blank of the
  // right size.
  out.Reset(left, top, w, h);
  if (w == 0 || h == 0 || bitmap.buffer == nullptr) return;
  auto row = [&](const FT_Bitmap& b, int32_t y) {
    const int32_t pitch = b.pitch;
    // A negative pitch means the bottom row is stored first: with 3 rows and a pitch of -4, row 0
    // starts at byte 8.
    return pitch >= 0 ? b.buffer + static_cast<ptrdiff_t>(y) * pitch
                      : b.buffer + static_cast<ptrdiff_t>(h - 1 - y) * -pitch;
  };
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r = row(bitmap, y);
        // Eight pixels share a byte, the leftmost in the high bit: x = 10 reads byte 1 with the
        // mask 0x20.
        for (int32_t x = 0; x < w; ++x) out.At(x, y) = (r[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
      return;
    case FT_PIXEL_MODE_GRAY: {
      // Scales a strike with fewer grey levels to the full range: with 16 levels, 5 becomes 5 *
      // 255 / 15 = 85 and 15 becomes 255. A count of 0 or 1 is read as 256.
      const int grays = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r = row(bitmap, y);
        for (int32_t x = 0; x < w; ++x)
          out.At(x, y) = grays == 256 ? r[x] : static_cast<uint8_t>(std::min(255, r[x] * 255 / (grays - 1)));
      }
      return;
    }
    case FT_PIXEL_MODE_BGRA:
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r = row(bitmap, y);
        // Of a colour glyph just the alpha byte, the fourth of each pixel, is kept as coverage.
        for (int32_t x = 0; x < w; ++x) out.At(x, y) = r[x * 4 + 3];
      }
      return;
    default: {
      FT_Bitmap converted;
      FT_Bitmap_Init(&converted);
      // Other formats, such as 2 or 4 bits a pixel, are first unpacked to one byte a pixel and
      // then scaled by their number of levels, so a 2-bit 3 becomes 255.
      if (FT_Bitmap_Convert(library, &bitmap, &converted, 1) == 0 &&
          static_cast<int32_t>(converted.rows) == h) {
        const int grays = converted.num_grays > 1 ? converted.num_grays : 2;
        const int32_t cw = std::min(w, static_cast<int32_t>(converted.width));
        for (int32_t y = 0; y < h; ++y) {
          const uint8_t* r = row(converted, y);
          for (int32_t x = 0; x < cw; ++x)
            out.At(x, y) = static_cast<uint8_t>(std::min(255, r[x] * 255 / (grays - 1)));
        }
      }
      // Runs after a failed conversion too, as the bitmap may hold memory by then.
      FT_Bitmap_Done(library, &converted);
      return;
    }
  }
}

// A bitmap glyph made bold the way a bitmap font is: struck a second time one
// pixel to the right.
void Overstrike(Coverage& c) {
  Coverage out;
  out.Reset(c.left, c.top, c.width + 1, c.height);
  // Each pixel takes the larger of itself and its left neighbour, so a row 0 255 0 becomes 0 255
  // 255 0. The extra column keeps the second strike of the last pixel.
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) out.At(x, y) = std::max(c.Get(x, y), c.Get(x - 1, y));
  c = std::move(out);
}

// A bitmap glyph sheared about its baseline: each row moves right by the
// slant times its height above the baseline.
void Shear(Coverage& c, int32_t baseline) {
  if (c.width == 0 || c.height == 0) return;
  auto shift = [&](int32_t y) {
    // The height is taken at the middle of the row and the shift rounded to the nearest pixel.
    // With the baseline at 14, row 0 moves right by 3, row 13 by 0, and row 17 moves left by 1.
    // floor() is needed for those rows below the baseline, since a cast would round them towards
    // zero.
    return static_cast<int32_t>(std::floor(kItalicSlantValue * (baseline - (c.top + y) - 0.5) + 0.5));
  };
  const int32_t first = shift(0), last = shift(c.height - 1);  // rows go down, shifts shrink
  Coverage out;
  // With shifts from 3 down to -1 the box grows by 4 columns and starts one pixel further left.
  // Subtracting `last` from each row's shift then keeps every target column within the new box.
  out.Reset(c.left + last, c.top, c.width + first - last, c.height);
  for (int32_t y = 0; y < c.height; ++y) {
    const int32_t dx = shift(y) - last;
    for (int32_t x = 0; x < c.width; ++x) out.At(x + dx, y) = c.At(x, y);
  }
  c = std::move(out);
}

// Widens the box to hold the rows [top, top + thickness) over [0, advance)
// and fills them.
void AddUnderline(Coverage& c, int32_t top, int32_t thickness, int32_t advance) {
  if (advance <= 0 || thickness <= 0) return;
  // The new box is the union of the glyph's and the line's; an empty glyph box is left out, as its
  // position means nothing. A glyph over columns 1 to 10 and rows 2 to 12, with a line one pixel
  // thick at row 14 and an advance of 12, gives columns 0 to 11 and rows 2 to 14.
  const int32_t l = c.width ? std::min(c.left, 0) : 0;
  const int32_t t = c.height ? std::min(c.top, top) : top;
  const int32_t r = c.width ? std::max(c.left + c.width, advance) : advance;
  const int32_t b = c.height ? std::max(c.top + c.height, top + thickness) : top + thickness;
  Coverage out;
  out.Reset(l, t, r - l, b - t);
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x) out.At(c.left - l + x, c.top - t + y) = c.At(x, y);
  // Drawn after the glyph is copied, so the line is at full coverage where the two cross.
  for (int32_t y = top; y < top + thickness; ++y)
    for (int32_t x = 0; x < advance; ++x) out.At(x - l, y - t) = 255;
  c = std::move(out);
}

// The box cut to the cell and to its inked pixels.
GlyphCell ToCell(const Coverage& c, int32_t advance, int32_t baseline) {
  GlyphCell cell;
  cell.advance = advance;
  cell.baseline = baseline;
  // The bounds start inside out, so the first inked pixel sets all four, and x1 stays -1 when
  // there is no ink.
  int32_t x0 = kGlyphCellSize, y0 = kGlyphCellSize, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < c.height; ++y) {
    const int32_t cy = c.top + y;
    if (cy < 0 || cy >= kGlyphCellSize) continue;
    for (int32_t x = 0; x < c.width; ++x) {
      const int32_t cx = c.left + x;
      if (cx < 0 || cx >= kGlyphCellSize || c.Get(x, y) == 0) continue;
      x0 = std::min(x0, cx);
      x1 = std::max(x1, cx);
      y0 = std::min(y0, cy);
      y1 = std::max(y1, cy);
    }
  }
  // No ink within the cell, as for a space: the advance and baseline still stand, with no coverage
  // stored.
  if (x1 < 0) return cell;
  cell.left = x0;
  cell.top = y0;
  cell.width = x1 - x0 + 1;
  cell.height = y1 - y0 + 1;
  cell.coverage.resize(static_cast<size_t>(cell.width) * cell.height);
  for (int32_t y = 0; y < cell.height; ++y)
    for (int32_t x = 0; x < cell.width; ++x)
      cell.coverage[static_cast<size_t>(y) * cell.width + x] = c.Get(x0 - c.left + x, y0 - c.top + y);
  // True when no pixel is partly covered, as with a glyph from a one-bit strike.
  cell.solid =
      std::all_of(cell.coverage.begin(), cell.coverage.end(), [](uint8_t v) { return v == 0 || v == 255; });
  return cell;
}

}  // namespace

// Gives 0 for what is not one valid character: a lone lead byte, a bad trail byte, or a pair that
// does not convert to exactly one code point. Render() answers 0 with a blank cell.
char32_t GbkCharToCodePoint(std::string_view character) {
  if (character.size() == 1) {
    const auto b = static_cast<uint8_t>(character[0]);
    if (b < 0x80) return b;
    return b == 0x80 ? 0x20AC : 0;  // the code page's one single-byte extra: the euro sign
  }
  if (character.size() != 2 || !IsGbkLeadByte(static_cast<uint8_t>(character[0])) ||
      !IsGbkTrailByte(static_cast<uint8_t>(character[1])))
    return 0;
  std::u32string ucs4;
  if (!GbkToUcs4(character, ucs4) || ucs4.size() != 1) return 0;
  return ucs4[0];
}

// Owns the FreeType library and all that is made on it. Chains name faces by index, since `faces`
// may move its entries as it grows, while `current` can be a plain pointer because the map holds
// each Font through a unique_ptr.
struct FontEngine::Impl {
  FT_Library library = nullptr;
  std::vector<LoadedFace> faces;
  // Indexed by FaceFamily, so the length must cover its enumerators. An unset entry has not been
  // looked up yet; an empty vector means that no face was found, and the search is not repeated.
  std::array<std::optional<std::vector<int>>, 3> chains;
  std::map<FontKey, std::unique_ptr<Font>> fonts;
  Font* current = nullptr;
  // Covers the cells of all fonts, so whatever drops cells must bring it back in step.
  size_t cacheBytes = 0;
  size_t cacheLimit = kDefaultCacheLimit;
  GlyphCell empty;

  ~Impl() {
    fonts.clear();
    // Closing the library closes every face and the sizes made on them.
    if (library) FT_Done_FreeType(library);
  }

  int OpenFace(const char* file, int index) {
    // Different names can lead to the same file; giving back the same index lets Chain() spot the
    // repeat.
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i].file == file && faces[i].index == index) return static_cast<int>(i);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, index, &face) != 0) return -1;
    if (!FT_IS_SCALABLE(face) && !FT_HAS_FIXED_SIZES(face)) {
      FT_Done_Face(face);
      return -1;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    faces.push_back({file, index, face, face->family_name ? face->family_name : ""});
    return static_cast<int>(faces.size() - 1);
  }

  // The face fontconfig gives for the pattern, when its family is the one
  // asked for (or any, with `family` null); -1 otherwise.
  int Match(FcPattern* pattern, const char* family) {
    FcConfig* config = FontConfig();
    if (!config) return -1;
    // fontconfig wants both substitutions done before matching. The match is the nearest font it
    // has, not necessarily the one asked for, which is why the family is compared afterwards.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (!match) return -1;
    int out = -1;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      int index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      bool wanted = family == nullptr;
      FcChar8* name = nullptr;
      // A font may list several family names, so each is compared until one fits or the list ends.
      for (int i = 0; !wanted && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        wanted = FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0;
      if (wanted) out = OpenFace(reinterpret_cast<const char*>(file), index);
    }
    // `file` and `name` point into the match, so it can go only now that OpenFace() has copied the
    // path.
    FcPatternDestroy(match);
    return out;
  }

  const std::vector<int>& Chain(FaceFamily family) {
    auto& chain = chains[static_cast<size_t>(family)];
    if (chain) return *chain;
    // Set before the search, so that a search without a result is remembered as well.
    chain.emplace();
    auto add = [&](int face) {
      if (face >= 0 && std::find(chain->begin(), chain->end(), face) == chain->end()) chain->push_back(face);
    };
    for (const char* name : FaceChain(family)) {
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
      add(Match(pattern, name));
      FcPatternDestroy(pattern);
    }
    if (chain->empty()) {
      FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(FaceFallbackPattern(family)));
      if (pattern) {
        add(Match(pattern, nullptr));
        FcPatternDestroy(pattern);
      }
    }
    return *chain;
  }

  // Makes face k of the font's chain current at the font's size; false when
  // the face cannot be had at that size.
  bool Activate(Font& font, size_t k) {
    FT_Face face = faces[static_cast<size_t>(Chain(font.key.family)[k])].face;
    // Each size is tried once. A face made of strikes alone can refuse a size, and the null left
    // behind spares later characters the attempt.
    if (!font.sizeTried[k]) {
      font.sizeTried[k] = true;
      FT_Size size = nullptr;
      if (FT_New_Size(face, &size) == 0) {
        // FT_Set_Pixel_Sizes() acts on the face's active size, so the new one must be active
        // first; otherwise it would change the size of another font.
        FT_Activate_Size(size);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.key.size)) != 0) {
          FT_Done_Size(size);
          size = nullptr;
        }
      }
      font.sizes[k] = size;
    }
    if (!font.sizes[k]) return false;
    // Needed on each call, as another font may have used this shared face and left its own size
    // active.
    FT_Activate_Size(font.sizes[k]);
    return true;
  }

  void SetMetrics(Font& font) {
    const int32_t size = font.key.size;
    // The baseline for when no face serves: size 16 gives 14.08, rounded to 14.
    font.baseline = std::max(1, static_cast<int32_t>(std::lround(size * 0.88)));
    const auto& chain = Chain(font.key.family);
    // Besides choosing the primary face, this leaves it active at the font's size, which the glyph
    // loading and size metrics below rely on.
    for (size_t k = 0; k < chain.size() && font.primary < 0; ++k)
      if (Activate(font, k)) font.primary = static_cast<int>(k);
    if (font.primary >= 0) {
      FT_Face face = faces[static_cast<size_t>(chain[static_cast<size_t>(font.primary)])].face;
      double ascent = 0, descent = 0;
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      // FreeType marks a missing OS/2 table with version 0xFFFF. The typographic heights come
      // first, then the face's general ones, then those of the active size.
      if (os2 && os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender > 0) {
        ascent = os2->sTypoAscender;
        descent = -os2->sTypoDescender;
      } else if (face->ascender - face->descender > 0) {
        ascent = face->ascender;
        descent = -face->descender;
      } else {
        ascent = static_cast<double>(face->size->metrics.ascender);
        descent = -static_cast<double>(face->size->metrics.descender);
      }
      // Just the ratio counts, so font units and pixel metrics serve equally: 880 above and 120
      // below at size 16 give 14.08, so a baseline of 14.
      if (ascent + descent > 0)
        font.baseline = static_cast<int32_t>(std::lround(size * ascent / (ascent + descent)));
      const FT_UInt reference = FT_Get_Char_Index(face, kReferenceIdeograph);
      if (reference && FT_Load_Glyph(face, reference, kLoadFlags | FT_LOAD_RENDER) == 0) {
        const int32_t top = face->glyph->bitmap_top;
        const int32_t below = static_cast<int32_t>(face->glyph->bitmap.rows) - top;
        // Moves the baseline so that the ideograph's rows fall within the size. With size 16, a
        // top of 13 and 15 rows, 2 lie below and the allowed range is 13 to 14, so 12 becomes 13.
        // The condition also keeps the lower bound of clamp() from passing the upper one.
        if (top + below <= size) font.baseline = std::clamp(font.baseline, top, size - below);
      }
      // Strike heights are in 64ths of a pixel: 768 gives (768 + 32) >> 6 = 12, so the flag is set
      // for size 12.
      if (FT_HAS_FIXED_SIZES(face))
        for (int i = 0; i < face->num_fixed_sizes; ++i)
          if ((face->available_sizes[i].y_ppem + 32) >> 6 == size) font.bitmapStrike = true;
      double position = -size / 10.0, thickness = size / 16.0;
      if (FT_IS_SCALABLE(face) && face->units_per_EM > 0 && face->underline_thickness > 0) {
        // Font units to pixels: at size 16 with 1000 units per em, -100 and 50 become -1.6 and
        // 0.8. With the baseline at 14 the line then starts at 14 + 1.6 - 0.4 = 15.2, so row 15,
        // and is one pixel thick.
        position = static_cast<double>(face->underline_position) * size / face->units_per_EM;
        thickness = static_cast<double>(face->underline_thickness) * size / face->units_per_EM;
      }
      font.underlineThickness = std::max(1, static_cast<int32_t>(std::lround(thickness)));
      // The position is the centre of the stroke, negative below the baseline.
      font.underlineTop = static_cast<int32_t>(std::lround(font.baseline - position - thickness / 2));
    } else {
      font.underlineThickness = std::max(1, size / 16);
      font.underlineTop = font.baseline + 1;
    }
    font.baseline = std::clamp(font.baseline, 1, size);
    // The renderer reads `size` rows: the stroke must lie inside them.
    font.underlineTop = std::clamp(font.underlineTop, 0, std::max(0, size - font.underlineThickness));
  }

  // Releases the sizes by hand before the fonts go, as a Font does not do it. Faces and chains
  // stay open for the next font. Cells go too, so references from GetGlyph() end here, and
  // `current` is cleared because its Font is gone.
  void DropFonts() {
    for (auto& [key, font] : fonts)
      for (FT_Size size : font->sizes)
        if (size) FT_Done_Size(size);
    fonts.clear();
    current = nullptr;
    cacheBytes = 0;
  }

  Font* MakeFont(const FontKey& key) {
    // The limit is kept by starting over: asking for a 65th font drops the 64 held.
    if (fonts.size() >= kMaxFonts) DropFonts();
    auto font = std::make_unique<Font>();
    font->key = key;
    const size_t faceCount = Chain(key.family).size();
    // Both lists must have their length before SetMetrics(), which reaches into them through
    // Activate().
    font->sizes.assign(faceCount, nullptr);
    font->sizeTried.assign(faceCount, false);
    SetMetrics(*font);
    Font* raw = font.get();
    fonts.emplace(key, std::move(font));
    return raw;
  }

  GlyphCell Render(Font& font, char32_t codePoint) {
    GlyphCell empty;
    empty.baseline = font.baseline;
    if (codePoint == 0) return empty;
    const auto& chain = Chain(font.key.family);
    FT_Face face = nullptr;
    FT_UInt index = 0;
    for (size_t k = 0; k < chain.size() && !face; ++k) {
      FT_Face candidate = faces[static_cast<size_t>(chain[k])].face;
      const FT_UInt i = FT_Get_Char_Index(candidate, codePoint);
      // The character is looked up before the size is made, so a face that lacks it costs no size.
      // A face that has it but cannot take the size is passed over for the next one.
      if (i && Activate(font, k)) {
        face = candidate;
        index = i;
      }
    }
    if (!face || FT_Load_Glyph(face, index, kLoadFlags) != 0) return empty;
    FT_GlyphSlot slot = face->glyph;
    const int32_t size = font.key.size;
    // The advance is in 64ths of a pixel: 736 is 11.5 pixels and rounds to (736 + 32) >> 6 = 12.
    int32_t advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    // Noted before rendering, because FT_Render_Glyph() turns the slot into a bitmap and the pixel
    // styling below would then be applied on top of the outline styling.
    const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
    if (outline) {
      if (font.key.bold) {
        // About a sixteenth of the size, at least a pixel, mostly across.
        const FT_Pos strength = std::max<FT_Pos>(64, size * 4);
        // At size 24 the strength is 96, or 1.5 pixels across and a quarter of that in height, and
        // the advance grows by (96 + 32) >> 6 = 2. At size 16 and below it is the one-pixel
        // minimum.
        FT_Outline_EmboldenXY(&slot->outline, strength, strength / 4);
        advance += static_cast<int32_t>((strength + 32) >> 6);
      }
      if (font.key.italic) {
        // Adds the slant times y to x. An outline's y is 0 on the baseline, so points there stay
        // put, as in Shear().
        FT_Matrix shear{0x10000, kItalicSlant, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
      }
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return empty;
    }
    Coverage coverage;
    // bitmap_top counts up from the baseline while cell rows count down: with the baseline at 14,
    // a top of 12 puts the first row at 2.
    CopyBitmap(library, slot->bitmap, coverage, slot->bitmap_left, font.baseline - slot->bitmap_top);
    if (!outline) {
      if (font.key.bold) {
        // A strike has no outline to thicken, so its pixels are doubled, and the advance grows by
        // the column this adds.
        Overstrike(coverage);
        advance += 1;
      }
      if (font.key.italic) Shear(coverage, font.baseline);
    }
    // Comes last, so the line is neither thickened nor slanted and spans the advance as widened by
    // bold.
    if (font.key.underline) AddUnderline(coverage, font.underlineTop, font.underlineThickness, advance);
    return ToCell(coverage, advance, font.baseline);
  }
};

FontEngine::FontEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
FontEngine::~FontEngine() = default;

std::unique_ptr<FontEngine> FontEngine::Create() {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    // Keeps ~Impl() from closing a library that did not open.
    impl->library = nullptr;
    return nullptr;
  }
  return std::unique_ptr<FontEngine>(new FontEngine(std::move(impl)));
}

void FontEngine::SelectFont(const FontSpec& spec) {
  Impl& m = *impl_;
  if (spec.size < 1) {
    m.current = nullptr;
    return;
  }
  // Sizes above the cell size are cut to it and weights become a yes or no, so different specs can
  // end in the same key.
  const FontKey key{ClassifyFace(spec.face), std::min(spec.size, kGlyphCellSize), spec.weight >= kBoldWeight,
                    spec.italic, spec.underline};
  if (m.current && m.current->key == key) return;
  auto it = m.fonts.find(key);
  // MakeFont() may empty the map, so `it` is not used once the key proves to be missing.
  m.current = it != m.fonts.end() ? it->second.get() : m.MakeFont(key);
}

const GlyphCell& FontEngine::GetGlyph(std::string_view character) {
  Impl& m = *impl_;
  if (!m.current || character.empty() || character.size() > 2) return m.empty;
  const auto first = static_cast<uint8_t>(character[0]);
  const uint8_t page = character.size() == 2 ? first : 0;
  const uint8_t index = character.size() == 2 ? static_cast<uint8_t>(character[1]) : first;
  // A pair is filed under its first byte. One starting with 0 would land on page 0, among the
  // single bytes, so the check must come before the lookup.
  if (character.size() == 2 && !IsGbkLeadByte(first)) return m.empty;
  Font& font = *m.current;
  if (const auto& p = font.pages[page]; p && (*p)[index]) return *(*p)[index];
  // Blank cells are kept too, so a character that no face has is searched for once until the cache
  // is cleared.
  auto cell = std::make_unique<GlyphCell>(m.Render(font, GbkCharToCodePoint(character)));
  // A full 16 by 16 cell counts 256 + 96 = 352 bytes.
  const size_t cost = cell->coverage.size() + kCellOverhead;
  // Clears before the new cell is stored, so that cell survives even if it alone passes the limit.
  // Clearing keeps the fonts themselves, so `font` is still good afterwards.
  if (m.cacheBytes + cost > m.cacheLimit) ClearGlyphCache();
  m.cacheBytes += cost;
  GlyphCell* raw = cell.get();
  font.cells.push_back(std::move(cell));
  font.Slot(page, index) = raw;
  return *raw;
}

FontMetrics FontEngine::GetMetrics() const {
  const Impl& m = *impl_;
  FontMetrics metrics;
  if (!m.current) return metrics;
  const Font& font = *m.current;
  metrics.baseline = font.baseline;
  metrics.underlineTop = font.underlineTop;
  metrics.underlineThickness = font.underlineThickness;
  metrics.bitmapStrike = font.bitmapStrike;
  if (font.primary >= 0) {
    // Read without a check: a font has a primary face only after MakeFont() has filled this chain.
    const auto& chain = *m.chains[static_cast<size_t>(font.key.family)];
    const LoadedFace& face = m.faces[static_cast<size_t>(chain[static_cast<size_t>(font.primary)])];
    metrics.family = face.family;
    metrics.file = face.file;
    metrics.faceIndex = face.index;
  }
  return metrics;
}

// Drops the cells of all fonts and keeps their sizes and metrics, so the selected font stays
// selected. References from GetGlyph() to cached cells end here.
void FontEngine::ClearGlyphCache() {
  for (auto& [key, font] : impl_->fonts) font->ClearGlyphs();
  impl_->cacheBytes = 0;
}

// Counts blank cells as well, since they are cached like the others.
size_t FontEngine::CachedGlyphCount() const {
  size_t count = 0;
  for (const auto& [key, font] : impl_->fonts) count += font->cells.size();
  return count;
}

// Takes effect at the next character that has to be drawn; nothing is dropped now. With 0, each
// new cell pushes out those before it.
void FontEngine::SetCacheLimit(size_t bytes) {
  impl_->cacheLimit = bytes;
}

}  // namespace plat
