// Glyphs from the installed fonts. Outlines differ from font version to font
// version, so these tests check rules rather than pixels: where ink lies in
// the cell, where the baseline and the advance fall, that bold widens, that
// the underline is drawn, that small Chinese text comes from a bitmap strike.
#include "platform/gdi/FontEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/gdi/FaceAliases.h"

namespace {

const std::string kSong = "宋体";
const std::string kHei = "黑体";
const std::string kYuan = "幼圆";
const std::string kZhong = "中";  // a full-height ideograph

// The inked extent of a cell: first and last inked row and column.
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  int pixels = 0;
  bool Empty() const { return right < 0; }
  int Width() const { return right - left + 1; }
};

Ink InkOf(const plat::GlyphCell& cell) {
  Ink ink;
  for (int y = 0; y < plat::kGlyphCellSize; ++y)
    for (int x = 0; x < plat::kGlyphCellSize; ++x)
      if (cell.At(x, y)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ++ink.pixels;
      }
  return ink;
}

class FontEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = plat::FontEngine::Create();
    ASSERT_NE(engine_, nullptr);
  }
  // A copy: the engine's reference lasts only until its next call.
  plat::GlyphCell Glyph(const std::string& face, int size, const std::string& ch, int weight = 400,
                        bool italic = false, bool underline = false) {
    engine_->SelectFont({face, size, weight, italic, underline});
    return engine_->GetGlyph(ch);
  }
  plat::FontMetrics Metrics(const std::string& face, int size, bool underline = false) {
    engine_->SelectFont({face, size, 400, false, underline});
    return engine_->GetMetrics();
  }
  std::unique_ptr<plat::FontEngine> engine_;
};

TEST(GbkCharToCodePoint, ConvertsOneCharacterOrGivesZero) {
  struct Case {
    std::string bytes;
    char32_t expected;
  } cases[] = {
      {"A", U'A'},
      {"中", 0x4E2D},
      {"\x81\x40", 0x4E02},  // an extension character whose trail byte is below 0x80
      {"\x80", 0x20AC},
      {"\xD6", 0},      // a lone lead byte
      {"\xD6\x20", 0},  // a lead byte with a byte that cannot trail it
      {"\x41\x42", 0},  // two characters
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::GbkCharToCodePoint(c.bytes), c.expected) << c.bytes;
}

TEST(FaceAliases, NamesFallIntoTheirChains) {
  EXPECT_EQ(plat::ClassifyFace(kSong), plat::FaceFamily::kSong);
  EXPECT_EQ(plat::ClassifyFace(kHei), plat::FaceFamily::kHei);
  EXPECT_EQ(plat::ClassifyFace(kYuan), plat::FaceFamily::kYuan);
  EXPECT_EQ(plat::ClassifyFace("arial"), plat::FaceFamily::kSong);
  EXPECT_EQ(plat::ClassifyFace(""), plat::FaceFamily::kSong);
  EXPECT_EQ(std::string(plat::FaceChain(plat::FaceFamily::kSong)[0]), "AR PL UMing CN");
}

TEST_F(FontEngineTest, FacesResolveToTheInstalledFamilies) {
  EXPECT_EQ(Metrics(kSong, 16).family, "AR PL UMing CN");
  EXPECT_EQ(Metrics("no such face", 16).family, "AR PL UMing CN");
  for (const std::string& face : {kHei, kYuan}) {
    const std::string family = Metrics(face, 16).family;
    EXPECT_TRUE(family.find("Hei") != std::string::npos || family.find("Sans") != std::string::npos)
        << family;
  }
}

// Every character, in every face, size and style, leaves its ink inside the
// cell; an ideograph fills its size x size square and no more.
TEST_F(FontEngineTest, InkLiesInsideTheCell) {
  for (const std::string& face : {kSong, kHei, kYuan})
    for (int size : {11, 12, 13, 16, 24, 47, 299})
      for (int style = 0; style < 8; ++style) {
        const bool bold = style & 1, italic = style & 2, underline = style & 4;
        SCOPED_TRACE(face + " " + std::to_string(size) + " style " + std::to_string(style));
        for (const std::string& ch : {kZhong, std::string("A"), std::string("g"), std::string("W")}) {
          const plat::GlyphCell cell = Glyph(face, size, ch, bold ? 700 : 400, italic, underline);
          EXPECT_GE(cell.left, 0);
          EXPECT_GE(cell.top, 0);
          EXPECT_LE(cell.left + cell.width, plat::kGlyphCellSize);
          EXPECT_LE(cell.top + cell.height, plat::kGlyphCellSize);
          EXPECT_EQ(cell.coverage.size(), size_t(cell.width) * cell.height);
          EXPECT_TRUE(cell.HasInk()) << ch;
        }
        if (style == 0) {
          const Ink ink = InkOf(Glyph(face, size, kZhong));
          EXPECT_GE(ink.top, 0);
          EXPECT_LT(ink.bottom, size);
          EXPECT_LT(ink.right, size);
          EXPECT_GE(ink.bottom - ink.top + 1, size * 3 / 4);
        }
      }
}

// A flat-bottomed letter stands on the baseline (its last inked row is the
// one above it, or a little higher where the face draws its letters so), a
// descender goes below it, and the baseline leaves room for an ideograph in
// the cell's `size` rows.
TEST_F(FontEngineTest, LettersStandOnTheBaseline) {
  for (const std::string& face : {kSong, kHei})
    for (int size : {12, 16, 20, 32, 64}) {
      SCOPED_TRACE(face + " " + std::to_string(size));
      const plat::FontMetrics metrics = Metrics(face, size);
      EXPECT_GT(metrics.baseline, size / 2);
      EXPECT_LE(metrics.baseline, size);
      const Ink h = InkOf(Glyph(face, size, "H"));
      EXPECT_LE(h.bottom, metrics.baseline);
      EXPECT_GE(h.bottom, metrics.baseline - 2 - size / 10);
      const Ink g = InkOf(Glyph(face, size, "g"));
      EXPECT_GE(g.bottom, metrics.baseline);
      EXPECT_GE(g.bottom, h.bottom + size / 8);
      EXPECT_EQ(Glyph(face, size, "H").baseline, metrics.baseline);
    }
}

TEST_F(FontEngineTest, AdvancesFollowTheFont) {
  for (const std::string& face : {kSong, kHei})
    for (int size : {12, 16, 24, 40}) {
      SCOPED_TRACE(face + " " + std::to_string(size));
      EXPECT_NEAR(Glyph(face, size, kZhong).advance, size, 1);
      const int a = Glyph(face, size, "a").advance;
      EXPECT_GT(a, 0);
      EXPECT_LT(a, size);
      EXPECT_GT(Glyph(face, size, "W").advance, Glyph(face, size, "i").advance - 1);
      EXPECT_GT(Glyph(face, size, " ").advance, 0);
      EXPECT_FALSE(Glyph(face, size, " ").HasInk());
    }
}

TEST_F(FontEngineTest, BoldIsWiderAndDarker) {
  for (const std::string& face : {kSong, kHei})
    for (int size : {12, 14, 16, 24, 48})
      for (const std::string& ch : {kZhong, std::string("l"), std::string("H")}) {
        SCOPED_TRACE(face + " " + std::to_string(size) + " " + ch);
        const Ink regular = InkOf(Glyph(face, size, ch, 400));
        const Ink bold = InkOf(Glyph(face, size, ch, 700));
        EXPECT_GT(bold.Width(), regular.Width());
        EXPECT_GT(bold.pixels, regular.pixels);
        EXPECT_GT(Glyph(face, size, ch, 700).advance, Glyph(face, size, ch, 400).advance);
        // 600 is already bold, 599 not.
        EXPECT_EQ(InkOf(Glyph(face, size, ch, 599)).pixels, regular.pixels);
        EXPECT_EQ(InkOf(Glyph(face, size, ch, 600)).pixels, bold.pixels);
      }
}

// The top of an upright stroke leans right of its foot.
TEST_F(FontEngineTest, ItalicLeansRight) {
  for (const std::string& face : {kSong, kHei})
    for (int size : {12, 16, 32}) {
      SCOPED_TRACE(face + " " + std::to_string(size));
      const plat::GlyphCell cell = Glyph(face, size, "l", 400, true);
      const Ink ink = InkOf(cell);
      auto centre = [&](int y) {
        int sum = 0, n = 0;
        for (int x = 0; x < plat::kGlyphCellSize; ++x)
          if (cell.At(x, y) > 127) sum += x, ++n;
        return n ? sum / double(n) : -1.0;
      };
      EXPECT_GT(centre(ink.top + 1), centre(ink.bottom - 1));
      const Ink upright = InkOf(Glyph(face, size, "l", 400, false));
      EXPECT_GT(ink.right, upright.right);
    }
}

// The underline is a full row across the character's advance, blanks
// included, inside the `size` rows the renderer reads.
TEST_F(FontEngineTest, UnderlineRowIsPresent) {
  for (const std::string& face : {kSong, kHei, kYuan})
    for (int size : {12, 16, 24, 60}) {
      SCOPED_TRACE(face + " " + std::to_string(size));
      const plat::FontMetrics metrics = Metrics(face, size, true);
      ASSERT_GE(metrics.underlineThickness, 1);
      ASSERT_LE(metrics.underlineTop + metrics.underlineThickness, size);
      EXPECT_GE(metrics.underlineTop, metrics.baseline - 1);
      for (const std::string& ch : {std::string(" "), std::string("a"), kZhong}) {
        const plat::GlyphCell cell = Glyph(face, size, ch, 400, false, true);
        ASSERT_GT(cell.advance, 0);
        for (int t = 0; t < metrics.underlineThickness; ++t)
          for (int x = 0; x < cell.advance; ++x)
            ASSERT_EQ(cell.At(x, metrics.underlineTop + t), 255) << ch << " x " << x;
      }
      EXPECT_FALSE(Glyph(face, size, " ", 400, false, false).HasInk());
    }
}

// Small Chinese text in the song and the plain sans face comes from embedded
// strikes: every pixel is either ink or nothing, as a crisp bitmap font
// draws. Larger sizes come from the outline and have grey edges.
TEST_F(FontEngineTest, SmallTextComesFromBitmapStrikes) {
  for (const std::string& face : {kSong, kHei})
    for (int size : {12, 13, 14, 15, 16}) {
      SCOPED_TRACE(face + " " + std::to_string(size));
      EXPECT_TRUE(Metrics(face, size).bitmapStrike);
      for (const std::string& ch : {kZhong, std::string("国"), std::string("体")}) {
        const plat::GlyphCell cell = Glyph(face, size, ch);
        int full = 0;
        for (uint8_t c : cell.coverage) {
          EXPECT_TRUE(c == 0 || c == 255) << int(c);
          full += c == 255;
        }
        EXPECT_GT(full, size);
      }
    }
  EXPECT_FALSE(Metrics(kSong, 24).bitmapStrike);
  const plat::GlyphCell large = Glyph(kSong, 24, kZhong);
  EXPECT_TRUE(
      std::any_of(large.coverage.begin(), large.coverage.end(), [](uint8_t c) { return c > 0 && c < 255; }));
}

TEST_F(FontEngineTest, NoInkForWhatIsNoCharacter) {
  for (const std::string& ch :
       {std::string("\xD6"), std::string("\x81\x20"), std::string("\x01"), std::string("")})
    EXPECT_FALSE(Glyph(kSong, 16, ch).HasInk());
  EXPECT_TRUE(Glyph(kSong, 16, "\x81\x40").HasInk());  // 丂, an extension character
  EXPECT_FALSE(Glyph(kSong, 0, "A").HasInk());
  EXPECT_FALSE(Glyph(kSong, -4, "A").HasInk());
  EXPECT_TRUE(Glyph(kSong, 5000, "A").HasInk());  // made at the largest size
}

TEST_F(FontEngineTest, GlyphsAreCachedPerFontAndCharacter) {
  const plat::GlyphCell first = Glyph(kSong, 16, kZhong);
  const size_t count = engine_->CachedGlyphCount();
  const plat::GlyphCell again = Glyph(kSong, 16, kZhong);
  EXPECT_EQ(engine_->CachedGlyphCount(), count);
  EXPECT_EQ(again.coverage, first.coverage);
  Glyph(kSong, 16, kZhong, 700);
  Glyph(kSong, 17, kZhong);
  Glyph(kHei, 16, kZhong);
  Glyph(kSong, 16, kZhong, 400, true);
  Glyph(kSong, 16, kZhong, 400, false, true);
  EXPECT_EQ(engine_->CachedGlyphCount(), count + 5);

  // A cache that passes its limit starts afresh and still gives the same cells.
  engine_->SetCacheLimit(2000);
  for (const char* ch : {"A", "B", "C", "D", "E", "F", "G", "H"}) Glyph(kSong, 40, ch);
  EXPECT_LT(engine_->CachedGlyphCount(), 8u);
  EXPECT_EQ(Glyph(kSong, 16, kZhong).coverage, first.coverage);
  engine_->ClearGlyphCache();
  EXPECT_EQ(engine_->CachedGlyphCount(), 0u);
  EXPECT_EQ(Glyph(kSong, 16, kZhong).coverage, first.coverage);
}

}  // namespace
