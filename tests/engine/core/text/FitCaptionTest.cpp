/*
 * Checks how a caption is cut and spread to fit a box, first by the numbers and then by the
 * pixels. ShortenCaption is tried alone on mixed one-byte and two-byte text. FitCaption then gets
 * boxes, margins and sizes, and its changes to the text and the style are compared with worked
 * values. The last test hands the fitted style and origin to a TextRenderer over BoxGlyphs, whose
 * solid boxes show where each character landed.
 */
#include "engine/core/text/FitCaption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/text/TextRenderer.h"
#include "tests/engine/core/text/BoxGlyphs.h"

namespace {

TEST(ShortenCaption, CutsOnCharacterBoundaries) {
  // Whole characters go from the end. Up to four bytes, just the first character stays, without
  // dots; longer texts get "..", so "abcdefgh" becomes "abcd..". The trail byte 0x40 is also the
  // ASCII "@", so boundaries can only be found reliably from the start. Literals are split after
  // "\x40" because a hex escape would swallow a following "d" or "b".
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"abc", "a"},
      {"abcd", "a"},
      {"中a", "中"},
      {"中文", "中"},
      {"abcdefgh", "abcd.."},
      {"中文ab", "中.."},
      {"中abc", "中.."},
      {"a中文", "a.."},
      {"中文中文", "中文.."},
      {"中文中文中", "中文中.."},
      // Extension characters, whose trail bytes may lie below 0x80.
      {"abc\x81\x40"
       "de",
       "abc.."},
      {"a\x81\x40"
       "bcd",
       "a.."},
      {"\x81\x40\x81\x40\x81\x40", "\x81\x40.."},
      {"a\x81\x40\x81\x40\x81\x40", "a\x81\x40.."},
      {"ab\x81\x40\x81\x40"
       "c",
       "ab\x81\x40.."},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ShortenCaption(text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

// One box and caption with the expected result. A fixedSize of 0 lets the fitting choose the size.
// The pitch counts per byte, so a two-byte character is followed by twice the pitch.
struct FitCase {
  const char* name;
  int width, height;
  std::string text;
  int hMargin, vMargin, fixedSize;
  std::string fitted;
  plat::POINT origin;
  int size, pitch, rowSpace;
};

TEST(FitCaption, SpreadsTheCaptionOverTheBox) {
  const FitCase cases[] = {
      {"two letters", 100, 30, "OK", 0, 0, 0, "OK", {26, 5}, 20, 28, 0},
      {"two letters with margins", 100, 40, "OK", 10, 5, 0, "OK", {23, 5}, 30, 24, 0},
      {"two characters stay on one line", 100, 60, "确定", 0, 0, 0, "确定", {16, 14}, 32, 2, 0},
      {"two characters on two lines", 40, 100, "取消", 0, 0, 0, "取消", {10, 20}, 20, 0, 20},
      {"four characters on two lines", 100, 100, "一二三四", 0, 0, 0, "一二三四", {16, 12}, 32, 2, 12},
      {"fixed size shortens to fit", 60, 20, "abcdefghijkl", 0, 0, 12, "abcdef..", {6, 4}, 12, 0, 0},
      {"too small shortens to the minimum size",
       40,
       20,
       "abcdefghijklmnop",
       0,
       0,
       0,
       "ab..",
       {6, 4},
       12,
       1,
       0},
      {"fixed size with no room empties a short caption", 10, 20, "ab", 0, 0, 20, "", {0, 0}, 20, 0, 0},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle style;
    std::string text = c.text;
    // Text and style are both changed in place. For "OK" in 100 by 30, size 20 makes each letter
    // 10 wide; 10 + 28 + 10 is 48, and (100 - 48) / 2 gives x 26.
    const plat::POINT origin = FitCaption(c.width, c.height, text, style, c.hMargin, c.vMargin, c.fixedSize);
    EXPECT_EQ(text, c.fitted);
    EXPECT_EQ(origin, c.origin);
    EXPECT_EQ(style.size, c.size);
    EXPECT_EQ(style.advance, c.size);
    EXPECT_EQ(style.pitch, c.pitch);
    EXPECT_EQ(style.rowSpace, c.rowSpace);
    // The left margin is where a wrapped row starts, so it must equal the origin's x. An emptied
    // caption has no row to place.
    if (!c.fitted.empty()) {
      EXPECT_EQ(style.leftMargin, c.origin.x);
    }
  }
  // An empty caption returns early in effect: origin zero, and the style keeps its size of 7.
  TextStyle untouched;
  untouched.size = 7;
  std::string empty;
  EXPECT_EQ(FitCaption(100, 30, empty, untouched, 0, 0, 0), (plat::POINT{0, 0}));
  EXPECT_EQ(untouched.size, 7);
}

// Drawn with the style it sets, a fitted caption lands where it was fitted:
// centred, and on two lines when the fitting chose two.
TEST(FitCaption, DrawsWhereItWasFitted) {
  // For the four characters, the second column is 16 + 32 + 2 * 2 = 52 and the second row 12 + 32
  // + 12 = 56.
  struct Case {
    int width, height;
    std::string text;
    std::vector<std::pair<int, int>> glyphTops;  // x, y of each glyph
  } cases[] = {
      {100, 30, "OK", {{26, 5}, {64, 5}}},
      {40, 100, "取消", {{10, 20}, {10, 60}}},
      {100, 100, "一二三四", {{16, 12}, {52, 12}, {16, 56}, {52, 56}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextStyle style;
    std::strcpy(style.face, "宋体");
    style.weight = 400;
    // The two-line cases depend on wrapping being on.
    style.wrap = 1;
    style.alpha = 255;
    std::string text = c.text;
    const plat::POINT origin = FitCaption(c.width, c.height, text, style, 0, 0, 0);
    auto log = std::make_shared<BoxGlyphLog>();
    // Without the gap each box fills its full advance and size, so its edges are the exact
    // character cell.
    log->gap = false;
    TextRenderer renderer;
    renderer.Init(std::make_unique<BoxGlyphs>(log));
    renderer.SetStyle(style);
    std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4);
    renderer.DrawText(pixels.data(), c.width, c.height, origin.x, origin.y, text);
    // The top-left pixel of each glyph is inked, the one before it is not.
    for (auto [x, y] : c.glyphTops) {
      // Four bytes a pixel, the last being alpha; the buffer starts at zero, so a non-zero alpha
      // means ink.
      EXPECT_NE(pixels[(size_t(y) * c.width + x) * 4 + 3], 0) << x << "," << y;
      EXPECT_EQ(pixels[(size_t(y - 1) * c.width + x) * 4 + 3], 0) << x << "," << y;
      EXPECT_EQ(pixels[(size_t(y) * c.width + x - 1) * 4 + 3], 0) << x << "," << y;
    }
    // One glyph fetched per character: none dropped, none drawn twice.
    EXPECT_EQ(log->drawn.size(), c.glyphTops.size());
  }
}

}  // namespace
