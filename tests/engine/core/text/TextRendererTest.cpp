// Layout, tags and blending of the text renderer, drawn with box glyphs so
// every position can be checked to the pixel.
#include "engine/core/text/TextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Types.h"
#include "tests/engine/core/text/BoxGlyphs.h"

namespace {

// 32-bit pixels, blue, green, red, alpha in memory.
struct Surface {
  int width, height;
  // Rows run from the top without padding, so a row is width * 4 bytes and a pixel's offset is (y
  // * width + x) * 4.
  std::vector<uint8_t> bytes;
  // The default fill of 0 gives every pixel alpha 0, which InkBoxes takes as no ink. A test that
  // needs another ground, such as the blending one, passes its own value.
  Surface(int w, int h, uint32_t fill = 0) : width(w), height(h), bytes(size_t(w) * h * 4) {
    for (int i = 0; i < w * h; ++i) std::memcpy(&bytes[size_t(i) * 4], &fill, 4);
  }
  // Coordinates are not checked, so callers stay inside the surface. The four bytes read as
  // 0xAARRGGBB on a little-endian machine, the form in which the tests write their expected
  // pixels.
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, &bytes[(size_t(y) * width + x) * 4], 4);
    return v;
  }
  uint8_t* Pixels() { return bytes.data(); }
};

// A glyph's cell as the layout places it: x, top, advance, size.
struct Box {
  int x, y, w, h;
  // Equality lets EXPECT_EQ compare whole vectors of boxes, and the stream operator below makes a
  // mismatch print as {x,y,w,h}.
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{" << b.x << "," << b.y << "," << b.w << "," << b.h << "}";
  }
};

// The inked rectangles of the surface (pixels with alpha), each grown by the
// column and row the box glyphs leave empty, in reading order.
std::vector<Box> InkBoxes(const Surface& s) {
  // One mark per pixel, set when the pixel is pushed and not when it is popped. Each pixel
  // therefore enters the stack at most once, and no inked area is reported twice.
  std::vector<int> seen(size_t(s.width) * s.height, 0);
  std::vector<Box> boxes;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      // Alpha alone decides what is ink, so black glyphs count as well. This works only on a
      // surface that began with alpha 0.
      if (seen[size_t(y) * s.width + x] || (s.At(x, y) >> 24) == 0) continue;
      Box b{x, y, 0, 0};
      int right = x, bottom = y;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[size_t(y) * s.width + x] = 1;
      // Flood fill over the four direct neighbours. Two glyphs stay two boxes only because the box
      // glyphs leave a column and a row empty between them; with the log's gap switched off,
      // adjoining glyphs would merge into one box.
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        right = std::max(right, px);
        bottom = std::max(bottom, py);
        b.x = std::min(b.x, px);
        b.y = std::min(b.y, py);
        const int nx[] = {px + 1, px - 1, px, px}, ny[] = {py, py, py + 1, py - 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= s.width || ny[k] >= s.height) continue;
          int& mark = seen[size_t(ny[k]) * s.width + nx[k]];
          if (mark || (s.At(nx[k], ny[k]) >> 24) == 0) continue;
          mark = 1;
          stack.push_back({nx[k], ny[k]});
        }
      }
      // The extent is right - x + 1 for the inked columns plus 1 for the empty one. A one-byte
      // glyph at size 12 inks columns 0 to 4, so 4 - 0 + 2 gives its advance of 6; the height
      // works the same way, rows 0 to 10 giving 12.
      b.w = right - b.x + 2;
      b.h = bottom - b.y + 2;
      boxes.push_back(b);
    }
  // The order is by top edge first, not by text line. In "a<size=24>b" the tall b has top 0 and
  // the small a has top 12, so b comes first, and the expected lists must be written in that
  // order.
  std::sort(boxes.begin(), boxes.end(),
            [](const Box& a, const Box& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return boxes;
}

// Returned by value, so a test can alter its copy without touching the next case. At size 12 a
// one-byte character advances 6 and a two-byte one 12, the numbers behind most of the expected
// boxes.
TextStyle BaseStyle() {
  TextStyle style;
  std::strcpy(style.face, "宋体");
  style.size = 12;
  style.advance = 12;
  style.weight = 400;
  style.wrap = 1;
  style.alpha = 255;
  return style;
}

// Each test gets a fresh renderer and log. The renderer takes over the glyph source, but the log
// is shared with it, so a test can still set the coverage and gap of the boxes or read which
// glyphs were drawn, and in which font.
class TextRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_shared<BoxGlyphLog>();
    renderer_.Init(std::make_unique<BoxGlyphs>(log_));
    renderer_.SetStyle(BaseStyle());
  }
  // Draws into a fresh transparent surface and returns its ink boxes.
  std::vector<Box> Draw(const std::string& text, int w = 100, int h = 100, int x = 0, int y = 0) {
    // The style is not reset here. Tags in an earlier text stay in force after it, so a test that
    // draws several texts calls SetStyle in between where that matters.
    Surface s(w, h);
    renderer_.DrawText(s.Pixels(), w, h, x, y, text);
    return InkBoxes(s);
  }
  std::shared_ptr<BoxGlyphLog> log_;
  TextRenderer renderer_;
};

// The cases fill this by position, so to change a late field a case must spell out all those
// before it: 100, 100, 0, 0, 2 keeps the surface and origin and sets pitch to 2.
struct LayoutCase {
  const char* name;
  std::string text;
  std::vector<Box> expected;
  int width = 100, height = 100, x = 0, y = 0;
  int pitch = 0, rowSpace = 0, leftMargin = 0, rightMargin = 0, wrap = 1;
};

// Size 12 throughout: one-byte characters advance 6, two-byte ones 12.
TEST_F(TextRendererTest, LaysOutLines) {
  // A glyph may end exactly on the limit but not past it. At width 20 three advances reach 18 and
  // a fourth would reach 24, so it wraps; with left margin 4 and width 22 the third ends at 22 and
  // stays. Pitch counts once per byte of the character it precedes: in "a中b" with pitch 1 the
  // second starts at 6 + 2 = 8 and the third at 8 + 12 + 1 = 21. A wrapped line also needs its
  // full height: a second row ends at 24, so height 20 drops it and 24 keeps it.
  const LayoutCase cases[] = {
      {"two letters", "ab", {{0, 0, 6, 12}, {6, 0, 6, 12}}},
      {"two-byte then one-byte", "中a", {{0, 0, 12, 12}, {12, 0, 6, 12}}},
      {"origin", "ab", {{5, 7, 6, 12}, {11, 7, 6, 12}}, 100, 100, 5, 7},
      {"pitch, none before the first",
       "abc",
       {{0, 0, 6, 12}, {8, 0, 6, 12}, {16, 0, 6, 12}},
       100,
       100,
       0,
       0,
       2},
      {"pitch counts twice for two bytes", "中文", {{0, 0, 12, 12}, {16, 0, 12, 12}}, 100, 100, 0, 0, 2},
      {"pitch, mixed", "a中b", {{0, 0, 6, 12}, {8, 0, 12, 12}, {21, 0, 6, 12}}, 100, 100, 0, 0, 1},
      {"wraps at the width", "abcd", {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}, {0, 12, 6, 12}}, 20},
      {"row space",
       "abcd",
       {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}, {0, 15, 6, 12}},
       20,
       100,
       0,
       0,
       0,
       3},
      {"right margin",
       "abcd",
       {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}, {0, 12, 6, 12}},
       30,
       100,
       0,
       0,
       0,
       0,
       0,
       8},
      {"left margin raises x",
       "ab\ncd",
       {{10, 0, 6, 12}, {16, 0, 6, 12}, {10, 12, 6, 12}, {16, 12, 6, 12}},
       100,
       100,
       0,
       0,
       0,
       0,
       10},
      {"left margin under x",
       "ab\ncd",
       {{20, 0, 6, 12}, {26, 0, 6, 12}, {10, 12, 6, 12}, {16, 12, 6, 12}},
       100,
       100,
       20,
       0,
       0,
       0,
       10},
      {"wrapped line starts at the left margin",
       "abcd",
       {{4, 0, 6, 12}, {10, 0, 6, 12}, {16, 0, 6, 12}, {4, 12, 6, 12}},
       22,
       100,
       0,
       0,
       0,
       0,
       4},
      {"line break", "ab\ncd", {{0, 0, 6, 12}, {6, 0, 6, 12}, {0, 12, 6, 12}, {6, 12, 6, 12}}},
      {"empty line is a full line", "a\n\nb", {{0, 0, 6, 12}, {0, 24, 6, 12}}},
      {"leading line break counts one row", "\nab", {{0, 1, 6, 12}, {6, 1, 6, 12}}},
      {"mixed sizes share the bottom", "a<size=24>b", {{6, 0, 12, 24}, {0, 12, 6, 12}}},
      {"next line takes the size in force",
       "a<size=24>b\nc",
       {{6, 0, 12, 24}, {0, 12, 6, 12}, {0, 24, 12, 24}}},
      {"break tag", "ab<break>cd", {{0, 0, 6, 12}, {6, 0, 6, 12}, {0, 12, 6, 12}, {6, 12, 6, 12}}},
      {"leftmargin tag indents its line",
       "<leftmargin=20>ab\ncd",
       {{20, 0, 6, 12}, {26, 0, 6, 12}, {20, 12, 6, 12}, {26, 12, 6, 12}}},
      {"unknown tag is text",
       "<zz>a",
       {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}, {18, 0, 6, 12}, {24, 0, 6, 12}}},
      {"empty tag is text", "<>a", {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}}},
      {"unclosed tag is text", "<ab", {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}}},
      {"blank name is text",
       "< =1>a",
       {{0, 0, 6, 12}, {12, 0, 6, 12}, {18, 0, 6, 12}, {24, 0, 6, 12}, {30, 0, 6, 12}}},
      {"comment", "<//:note>ab", {{0, 0, 6, 12}, {6, 0, 6, 12}}},
      {"script", "<script:x()>ab", {{0, 0, 6, 12}, {6, 0, 6, 12}}},
      {"later unknown attribute still accepts", "<c=0;zz>a", {{0, 0, 6, 12}}},
      {"blank drawn as space", "a b", {{0, 0, 6, 12}, {12, 0, 6, 12}}},
      {"underlined blank is drawn", "<underline>a b", {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}}},
      {"lone lead byte at the end", "a\xD6", {{0, 0, 6, 12}, {6, 0, 6, 12}}},
      {"low trail byte pairs",
       "\x81\x40"
       "a",
       {{0, 0, 12, 12}, {12, 0, 6, 12}}},
      {"0x80 is one byte",
       "\x80"
       "a",
       {{0, 0, 6, 12}, {6, 0, 6, 12}}},
      {"wrap off stops at the margin",
       "abcd",
       {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}},
       20,
       100,
       0,
       0,
       0,
       0,
       0,
       0,
       0},
      {"wrap off draws the lines before",
       "ab\ncdefgh",
       {{0, 0, 6, 12}, {6, 0, 6, 12}, {0, 12, 6, 12}, {6, 12, 6, 12}, {12, 12, 6, 12}},
       20,
       100,
       0,
       0,
       0,
       0,
       0,
       0,
       0},
      {"height stops wrapping", "abcdef", {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}}, 20, 20},
      {"height just enough",
       "abcdef",
       {{0, 0, 6, 12}, {6, 0, 6, 12}, {12, 0, 6, 12}, {0, 12, 6, 12}, {6, 12, 6, 12}, {12, 12, 6, 12}},
       20,
       24},
      // A line takes at least one character, however narrow the room.
      {"narrower than one character",
       "abc",
       {{0, 0, 6, 12}, {0, 12, 6, 12}, {0, 24, 6, 12}},
       10,
       100,
       0,
       0,
       0,
       0,
       0,
       5},
      {"narrower than one two-byte character",
       "中文",
       {{0, 0, 12, 12}, {0, 12, 12, 12}},
       12,
       100,
       0,
       0,
       0,
       0,
       0,
       5},
      {"pitch wider than the room",
       "abc",
       {{0, 0, 6, 12}, {0, 12, 6, 12}, {0, 24, 6, 12}},
       20,
       100,
       0,
       0,
       30},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts again from the base style, because size and margin tags of the case before
    // would otherwise shift its boxes.
    TextStyle style = BaseStyle();
    style.pitch = c.pitch;
    style.rowSpace = c.rowSpace;
    style.leftMargin = c.leftMargin;
    style.rightMargin = c.rightMargin;
    style.wrap = c.wrap;
    renderer_.SetStyle(style);
    EXPECT_EQ(Draw(c.text, c.width, c.height, c.x, c.y), c.expected);
  }
}

TEST_F(TextRendererTest, TagNeedsItsCloseWithin256Bytes) {
  // 252 blanks and the three bytes of "c=1" make 255, the longest content still taken as a tag.
  // Only the a is left to draw, hence one box.
  const std::string near = "<" + std::string(252, ' ') + "c=1>a";  // 255 bytes of content
  EXPECT_EQ(Draw(near, 100).size(), 1u);
  // The first text has already logged its glyph, so the log is emptied before the count below.
  log_->drawn.clear();
  const std::string far = "<" + std::string(253, ' ') + "c=1>a";  // 256 bytes of content
  // Wide enough to hold all 259 characters on one line, 259 * 6 = 1554, since a target 12 high has
  // no room for a second.
  Surface s(2000, 12);
  renderer_.DrawText(s.Pixels(), 2000, 12, 0, 0, far);
  // The text is 1 + 253 + 3 + 1 + 1 = 259 bytes long. Without the 253 blanks, which are not drawn,
  // six glyphs remain: the two brackets, c, =, 1 and a.
  EXPECT_EQ(log_->drawn.size(), far.size() - 253);  // every character but the blanks
}

TEST_F(TextRendererTest, MeasuresHeights) {
  // A line is as high as its largest glyph, so three lines of 12 give 36. A line break at the very
  // end adds a single row, 37, and empty text also counts as 1. Row space falls between lines: 12
  // + 3 + 12 = 27. Where not even one character fits, each takes a line of its own, so "abc" at
  // width 0 is again 36.
  struct Case {
    const char* name;
    std::string text;
    int width;
    int expected;
    // The order differs from LayoutCase: here both margins come before pitch, and size is last.
    int rowSpace = 0, leftMargin = 0, rightMargin = 0, pitch = 0, wrap = 1, size = 12;
  } cases[] = {
      {"three lines", "ab\ncd\nef", 100, 36},
      {"an empty last line counts one", "ab\ncd\nef\n", 100, 37},
      {"empty text", "", 100, 1},
      {"wrapped", "abcd", 20, 24},
      {"mixed sizes", "a<size=24>b", 100, 24},
      {"row space", "a\nb", 100, 27, 3},
      {"two-byte lines", "中a\n中", 100, 24},
      {"wrap off stops", "abcdef", 20, 12, 0, 0, 0, 0, 0},
      {"break tag", "a<break>b", 100, 24},
      // Room for no character at all: one a line.
      {"width 10, right margin 5", "abc", 10, 36, 0, 0, 5},
      {"two-byte in width 10", "中文", 10, 24, 0, 0, 5},
      {"width 0", "abc", 0, 36},
      {"negative width", "abc", -5, 36},
      {"right margin beyond the width", "abc", 100, 36, 0, 0, 500},
      {"left margin beyond the width", "ab", 40, 24, 0, 50},
      {"pitch beyond the width", "abc", 20, 36, 0, 0, 0, 50},
      {"largest size in width 1", "ab", 1, 598, 0, 0, 0, 0, 1, 299},
      {"size 300 lays out nothing", "ab", 100, 0, 0, 0, 0, 0, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle style = BaseStyle();
    style.size = c.size;
    style.rowSpace = c.rowSpace;
    style.leftMargin = c.leftMargin;
    style.rightMargin = c.rightMargin;
    style.pitch = c.pitch;
    style.wrap = c.wrap;
    renderer_.SetStyle(style);
    // Size 299 is the largest that is laid out, two lines of it giving 598. At 300 nothing is laid
    // out and the height is 0, without even the one row of empty text.
    EXPECT_EQ(renderer_.MeasureText(c.width, c.text), c.expected);
  }
}

// The measured height is the height the drawing takes.
TEST_F(TextRendererTest, MeasureAgreesWithDrawing) {
  for (const std::string& text :
       std::vector<std::string>{"abc", "ab\ncd", "a<size=20>b<size=8>c\nd", "中文中文中文中文中文",
                                "<break>ab", "a<rowspace=4>\nb\nc", "<leftmargin=30>abcdefghij"}) {
    SCOPED_TRACE(text);
    renderer_.SetStyle(BaseStyle());
    const int measured = renderer_.MeasureText(50, text);
    // Measuring applies the tags too and leaves their size, row space or margin in the style.
    // Without this second reset the drawing would start from a different style than the
    // measurement did.
    renderer_.SetStyle(BaseStyle());
    // 1000 rows are far more than any of these texts needs, so the target's height never cuts the
    // layout short and the two heights can be compared.
    Surface s(50, 1000);
    renderer_.DrawText(s.Pixels(), 50, 1000, 0, 0, text);
    EXPECT_EQ(renderer_.GetLayoutHeight(), measured);
  }
}

// No width, margin, spacing or size makes a layout walk for ever.
TEST_F(TextRendererTest, EveryLayoutReturns) {
  // The texts pair plain runs with breaks, with margins set from inside the text and with a lone
  // lead byte at the end, so each way of moving on through the text meets each kind of missing
  // room.
  const std::string texts[] = {
      "abc",  "中文字", "a<break>b", "<leftmargin=50>ab\n", "<break><break>", "<rightmargin=99999>ab",
      "a\xD6"};
  // These loops make 10080 combinations, each measured and drawn. A layout that fails to advance
  // shows up as a test that hangs, not as a failed expectation.
  for (int width : {-10, 0, 1, 5, 10, 11})
    for (int right : {-5, 0, 5, 20})
      for (int left : {0, 5, 50})
        for (int pitch : {-20, 0, 3, 50})
          for (int size : {0, 1, 12, 299, 300})
            for (const std::string& text : texts) {
              TextStyle style = BaseStyle();
              style.size = size;
              style.rightMargin = right;
              style.leftMargin = left;
              style.pitch = pitch;
              renderer_.SetStyle(style);
              const int height = renderer_.MeasureText(width, text);
              // Below size 300 even a text with nothing but breaks has at least one row; from 300
              // on nothing is laid out, so 0 is allowed.
              EXPECT_GE(height, size >= 300 ? 0 : 1);
              // No text here has more than three characters, so even one to a line at size 299
              // takes 3 * 299 = 897 rows, well under the bound of 1204.
              EXPECT_LE(height, 4 * 300 + 4);
              renderer_.SetStyle(style);
              // The loop's width reaches only the measurement. The drawing runs on a fixed 16 by
              // 16 target, where the margins, pitch and size do the crowding.
              Surface s(16, 16);
              renderer_.DrawText(s.Pixels(), 16, 16, 0, 0, text);
            }
}

// Coverage c over a pixel of alpha 0 gives the colour with alpha c; over any
// other pixel each channel is (colour * c + pixel * (255 - c)) >> 8 and the
// alpha max(c, alpha). The style's alpha scales c first (c * alpha >> 8).
TEST_F(TextRendererTest, BlendsCoverageInTheColour) {
  // Half over half, for red: (200 * 128 + 16 * 127) >> 8 = 107, or 0x6B, and the alpha is max(128,
  // 64) = 0x80. The shift divides by 256, so full coverage ends just under the colour: 0xC7 for
  // 0xC8. Style alpha 128 turns coverage 255 into 255 * 128 >> 8 = 127, or 0x7F. Style alpha 255
  // leaves coverage unscaled, so 128 stays 0x80 in the second case.
  struct Case {
    const char* name;
    uint8_t coverage;
    int alpha;
    uint32_t before;
    uint32_t after;
  } cases[] = {
      {"full over nothing", 255, 255, 0x00000000, 0xFFC86432},
      {"half over nothing takes the colour", 128, 255, 0x00112233, 0x80C86432},
      {"full over opaque", 255, 255, 0xFF102030, 0xFFC76331},
      {"half over half", 128, 255, 0x40102030, 0x806B4130},
      {"style alpha halves", 255, 128, 0x00000000, 0x7FC86432},
      {"style alpha 0 over nothing", 255, 0, 0x00000000, 0x00C86432},
      {"no coverage leaves the pixel", 0, 255, 0x40102030, 0x40102030},
  };
  // Without the gap a glyph inks its whole cell, so its last pixel at (5, 11) can be checked as
  // well as its first.
  log_->gap = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->coverage = c.coverage;
    TextStyle style = BaseStyle();
    // The style keeps red in the low byte while the pixel has it in bits 16 to 23, so these values
    // come out as 0xC86432.
    style.colour = plat::RGB(200, 100, 50);
    style.alpha = c.alpha;
    renderer_.SetStyle(style);
    // The cell is 6 wide, which leaves two columns of untouched ground to show that nothing is
    // written beyond the advance.
    Surface s(8, 12, c.before);
    renderer_.DrawText(s.Pixels(), 8, 12, 0, 0, "a");
    EXPECT_EQ(s.At(0, 0), c.after);
    EXPECT_EQ(s.At(5, 11), c.after);
    EXPECT_EQ(s.At(6, 0), c.before);  // beyond the advance
  }
}

TEST_F(TextRendererTest, ClipsGlyphsToTheTarget) {
  log_->gap = false;
  Surface s(10, 10);
  renderer_.DrawText(s.Pixels(), 10, 10, -3, -4, "ab");
  // The first glyph covers x -3..2, y -4..7 of the target.
  EXPECT_NE(s.At(0, 0) >> 24, 0u);
  // The last column is -3 + 5 = 2 and the last row -4 + 11 = 7, so this is the glyph's far corner
  // and the row below it must stay empty.
  EXPECT_NE(s.At(2, 7) >> 24, 0u);
  EXPECT_EQ(s.At(0, 8) >> 24, 0u);
  Surface t(10, 10);
  // The a covers x 7 to 12 and y 5 to 16, of which only columns 7 to 9 and rows 5 to 9 lie on the
  // target. It is drawn although neither its width nor its height fits, as the first character of
  // the first line.
  renderer_.DrawText(t.Pixels(), 10, 10, 7, 5, "ab");  // runs off the right and the bottom
  EXPECT_NE(t.At(9, 9) >> 24, 0u);
  EXPECT_EQ(t.At(6, 9) >> 24, 0u);
  renderer_.DrawText(nullptr, 10, 10, 0, 0, "ab");  // no target: nothing drawn, nothing read
}

TEST_F(TextRendererTest, ColourTags) {
  // Colour values hold red in the low byte: 255 is red and 16711680, which is 0xFF0000, is blue. A
  // closing tag goes back to the colour given to SetStyle. In the last case the four characters of
  // "</c>" are drawn between a and b, hence six blue glyphs.
  struct Case {
    std::string text;
    std::vector<uint32_t> colours;  // of the glyphs, in order
  } cases[] = {
      {"a<c=255>b", {0xFF00FF00, 0xFFFF0000}},
      {"a<color=255>b</color>c", {0xFF00FF00, 0xFFFF0000, 0xFF00FF00}},
      {"<rgb=1,2,3>a", {0xFF010203}},
      {"<rgb=257,2,-1>a", {0xFF0102FF}},  // each value cut to 8 bits
      // "/c" is no attribute: that tag is text, in the colour in force.
      {"<c=16711680;size=24>a</c>b", std::vector<uint32_t>(6, 0xFF0000FF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextStyle style = BaseStyle();
    style.colour = plat::RGB(0, 255, 0);
    renderer_.SetStyle(style);
    Surface s(200, 30);
    renderer_.DrawText(s.Pixels(), 200, 30, 0, 0, c.text);
    const std::vector<Box> boxes = InkBoxes(s);
    std::vector<uint32_t> colours;
    // All glyphs stand on one line, so sorting by x gives the order of the text, whatever their
    // heights.
    std::vector<Box> ordered = boxes;
    std::sort(ordered.begin(), ordered.end(), [](const Box& a, const Box& b) { return a.x < b.x; });
    // The box includes the empty row, so y + h - 2 is the last row with ink.
    for (const Box& b : ordered) colours.push_back(s.At(b.x, b.y + b.h - 2));
    EXPECT_EQ(colours, c.colours);
  }
  // Two values are no colour: the tag is text.
  renderer_.SetStyle(BaseStyle());
  EXPECT_EQ(Draw("<rgb=1,2>a").size(), 10u);
}

TEST_F(TextRendererTest, FontTags) {
  // Box glyphs look alike in every face and weight, so the font is read from the log and not from
  // the pixels. A plain bold means 700. A size tag keeps the weight but drops the underline. Sizes
  // are held to 1 to 299, and one that is no number ends up as 1.
  struct Case {
    const char* name;
    std::string text;
    std::vector<plat::FontSpec> fonts;  // of the glyphs, in order
  } cases[] = {
      {"bold and underline, then a size keeps bold",
       "<bold;underline>a<size=14>b",
       {{"宋体", 12, 700, false, true}, {"宋体", 14, 700, false, false}}},
      {"a weight", "<bold=550>a</bold>b", {{"宋体", 12, 550, false, false}, {"宋体", 12, 400, false, false}}},
      {"italic on and off",
       "<italic>a</italic>b",
       {{"宋体", 12, 400, true, false}, {"宋体", 12, 400, false, false}}},
      {"underline off keeps italic",
       "<italic;underline>a</underline>b",
       {{"宋体", 12, 400, true, true}, {"宋体", 12, 400, true, false}}},
      {"quoted face",
       "<fontname=\"黑体\">a</fontname>b",
       {{"黑体", 12, 400, false, false}, {"宋体", 12, 400, false, false}}},
      {"face lower-cased", "<fontname=Serif>a", {{"serif", 12, 400, false, false}}},
      {"size and back",
       "<size=20>a</size>b",
       {{"宋体", 20, 400, false, false}, {"宋体", 12, 400, false, false}}},
      {"size clamped high", "<size=1000>a", {{"宋体", 299, 400, false, false}}},
      {"size clamped low",
       "<size=-5>a<size=0>b<size=x>c",
       {{"宋体", 1, 400, false, false}, {"宋体", 1, 400, false, false}, {"宋体", 1, 400, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer_.SetStyle(BaseStyle());
    log_->drawn.clear();
    // Large enough for the biggest clamped glyph, which is 299 high and (299 + 1) / 2 = 150 wide.
    Surface s(400, 300);
    renderer_.DrawText(s.Pixels(), 400, 300, 0, 0, c.text);
    std::vector<plat::FontSpec> fonts;
    for (const DrawnGlyph& g : log_->drawn) fonts.push_back(g.font);
    // The loop below indexes both lists by the same i, so a differing count has to end the test
    // here.
    ASSERT_EQ(fonts.size(), c.fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i) {
      EXPECT_EQ(fonts[i].face, c.fonts[i].face) << i;
      EXPECT_EQ(fonts[i].size, c.fonts[i].size) << i;
      EXPECT_EQ(fonts[i].weight, c.fonts[i].weight) << i;
      EXPECT_EQ(fonts[i].italic, c.fonts[i].italic) << i;
      EXPECT_EQ(fonts[i].underline, c.fonts[i].underline) << i;
    }
  }
}

TEST_F(TextRendererTest, LongFaceNamesAreCutOnACharacterBoundary) {
  // Twenty characters are 40 bytes only if the literals are compiled in a two-byte encoding, which
  // the cuts below depend on.
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";  // 40 bytes
  // At most 31 bytes of a name are kept, and a two-byte character is never split. Fifteen
  // characters take 30 bytes and a sixteenth would need 32, so 30 remain; with one letter in
  // front, 1 + 30 fills the 31 exactly; with two, 2 + 28 = 30 is the most that fits.
  struct Case {
    std::string face;
    std::string expected;
  } cases[] = {
      {twenty, twenty.substr(0, 30)},
      {"a" + twenty, "a" + twenty.substr(0, 30)},
      {"ab" + twenty, "ab" + twenty.substr(0, 28)},
      {std::string(40, 'x'), std::string(31, 'x')},
  };
  for (const Case& c : cases) {
    renderer_.SetStyle(BaseStyle());
    renderer_.MeasureText(100, "<fontname=" + c.face + ">a");
    EXPECT_EQ(std::string(renderer_.GetStyle().face), c.expected);
    // A face set by a direct call must be cut by the same rule as one set by a tag.
    renderer_.SelectFont(12, 400, c.face.c_str(), false, false);
    EXPECT_EQ(std::string(renderer_.GetStyle().face), c.expected);
  }
}

TEST_F(TextRendererTest, SpacingAndMarginTagsAreClamped) {
  struct Case {
    std::string text;
    // A pointer to member lets one loop check different fields of the style; it fits int fields
    // only.
    int TextStyle::*field;
    int expected;
  } cases[] = {
      {"<leftmargin=-50>", &TextStyle::leftMargin, 0},
      {"<leftmargin=500>", &TextStyle::leftMargin, 100},
      {"<rightmargin=100000>", &TextStyle::rightMargin, 100},
      {"<rightmargin=30>", &TextStyle::rightMargin, 30},
      {"<pitch=100000>", &TextStyle::pitch, 300},
      {"<pitch=-4>", &TextStyle::pitch, -4},
      {"<rowspace=-100000>", &TextStyle::rowSpace, -300},
      {"<rowspace=7>", &TextStyle::rowSpace, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    renderer_.SetStyle(BaseStyle());
    // The texts hold a tag and no characters. Tags take effect even so, and the result is read
    // back from the style.
    renderer_.MeasureText(100, c.text);
    EXPECT_EQ(renderer_.GetStyle().*c.field, c.expected);
  }
}

TEST_F(TextRendererTest, SpacingTagsAndTheirEnds) {
  // Four different values, so that an end tag restoring the wrong field would show. After the 9s
  // each end tag must bring back the value given to SetStyle, not zero.
  TextStyle style = BaseStyle();
  style.pitch = 1;
  style.rowSpace = 2;
  style.rightMargin = 3;
  style.leftMargin = 4;
  renderer_.SetStyle(style);
  renderer_.MeasureText(
      100, "<pitch=9;rowspace=9;rightmargin=9;leftmargin=9>a</pitch;/rowspace;/rightmargin;/leftmargin>");
  const TextStyle after = renderer_.GetStyle();
  EXPECT_EQ(after.pitch, 1);
  EXPECT_EQ(after.rowSpace, 2);
  EXPECT_EQ(after.rightMargin, 3);
  EXPECT_EQ(after.leftMargin, 4);
}

TEST_F(TextRendererTest, StyleAfterDrawing) {
  TextStyle style = BaseStyle();
  style.colour = 0x123456;
  // Run to the end: the style stays as the tags left it.
  renderer_.SetStyle(style);
  Surface s(100, 100);
  renderer_.DrawText(s.Pixels(), 100, 100, 0, 0, "<c=255;size=20>ab");
  EXPECT_EQ(renderer_.GetStyle().colour, 255u);
  EXPECT_EQ(renderer_.GetStyle().size, 20);
  EXPECT_EQ(renderer_.GetLayoutHeight(), 20);
  // Stopped at the margin with wrap off: the style is the one before the
  // call and the layout height is not set.
  style.wrap = 0;
  renderer_.SetStyle(style);
  // At size 14 a letter advances 7, so two reach 14 and the third would reach 21, past the width
  // of 20. With wrap off that ends the call. The buffer is larger than the 20 by 100 target named
  // here.
  renderer_.DrawText(s.Pixels(), 20, 100, 0, 0, "<c=255;size=14>abcdefgh");
  EXPECT_EQ(renderer_.GetStyle().colour, 0x123456u);
  EXPECT_EQ(renderer_.GetStyle().size, 12);
  // Still the height from the drawing before; the line just abandoned would have been 14 high.
  EXPECT_EQ(renderer_.GetLayoutHeight(), 20);
}

TEST_F(TextRendererTest, SetStyleKeepsTheAdvanceWithTheSize) {
  TextStyle style = BaseStyle();
  style.size = 16;
  style.advance = 3;
  renderer_.SetStyle(style);
  // The advance passed in, 3, is not kept: it follows the size, and the boxes below are 16 and 8
  // wide accordingly.
  EXPECT_EQ(renderer_.GetStyle().advance, 16);
  EXPECT_EQ(Draw("中a"), (std::vector<Box>{{0, 0, 16, 16}, {16, 0, 8, 16}}));
  // SetColor returns the high byte of its argument.
  EXPECT_EQ(renderer_.SetColor(0xAB123456), 0xAB);
  // A face field with no terminator is read to its end.
  std::memset(style.face, 'x', sizeof style.face);
  renderer_.SetStyle(style);
  EXPECT_EQ(std::string(renderer_.GetStyle().face), std::string(31, 'x'));
}

TEST_F(TextRendererTest, ScriptsAreCollectedNeverRun) {
  renderer_.MeasureText(100, "< Script:Alert(1)>ab");
  ASSERT_EQ(renderer_.GetScripts().size(), 1u);
  // The stored script is lower-cased but not trimmed, so the blank after the bracket is still
  // there.
  EXPECT_EQ(renderer_.GetScripts()[0], " script:alert(1)");
  EXPECT_EQ(renderer_.GetScriptIndex(), 0);
  std::string many;
  // A hundred scripts are offered in one text, and the list stops at kMaxScripts instead of
  // growing with the input.
  for (int i = 0; i < 100; ++i) many += "<script:" + std::to_string(i) + ">";
  renderer_.MeasureText(100, many);
  EXPECT_EQ(renderer_.GetScripts().size(), TextRenderer::kMaxScripts);
  renderer_.ClearScripts();
  EXPECT_TRUE(renderer_.GetScripts().empty());
  EXPECT_EQ(renderer_.GetScriptIndex(), -1);
}

// Texts in buffers of their exact size: the walk, the tag copy and the
// lower-casing never read past the end (the sanitizer build watches).
TEST_F(TextRendererTest, NothingIsReadPastTheText) {
  // The texts end where a reader is tempted to go on: a lead byte with no trail byte, a tag that
  // is never closed, a run of 300 bytes without a closing bracket, and a tag of 254 + 1 = 255
  // bytes, the longest allowed, whose last byte is a lead byte.
  for (const std::string& text : {std::string("ab\xD6"), std::string("<c=255\xD6>"), std::string("<C=1\xD6"),
                                  "<" + std::string(300, 'A'), "<" + std::string(254, 'A') + "\xD6>"}) {
    // A std::string keeps a zero byte after its text, which would hide a read one past the end.
    // This buffer has no such byte.
    auto exact = std::make_unique<char[]>(text.size());
    std::memcpy(exact.get(), text.data(), text.size());
    const std::string_view view(exact.get(), text.size());
    renderer_.SetStyle(BaseStyle());
    renderer_.MeasureText(100, view);
    Surface s(100, 100);
    renderer_.DrawText(s.Pixels(), 100, 100, 0, 0, view);
    renderer_.ApplyTag(exact.get(), text.size());
  }
  // A zero byte ends the text.
  EXPECT_EQ(Draw(std::string("ab\0cd", 5)).size(), 2u);
}

TEST_F(TextRendererTest, LockIsHeldAgainstOtherThreads) {
  std::atomic<bool> entered{false};
  renderer_.Lock();
  std::thread other([&] {
    renderer_.Lock();
    entered = true;
    renderer_.Unlock();
  });
  // Gives the other thread time to reach its Lock. If it starts late the check below still passes,
  // so a slow machine cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // An expectation that does not return on failure: leaving here would destroy a thread that has
  // not been joined, which ends the whole program.
  EXPECT_FALSE(entered);
  // This has to come before the join, since the other thread waits in Lock until then and the join
  // would never return.
  renderer_.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(TextRendererInit, WorksWithAndWithoutAGlyphSource) {
  TextRenderer renderer;
  EXPECT_TRUE(renderer.Init());
  // A new renderer has size 0 and alpha 0, so a style must be set before text can show.
  EXPECT_EQ(renderer.GetStyle().colour, 0xff7d327du);
  EXPECT_EQ(renderer.GetStyle().size, 0);
  EXPECT_EQ(renderer.GetStyle().alpha, 0);
  renderer.SetStyle(BaseStyle());
  Surface s(100, 20);
  renderer.DrawText(s.Pixels(), 100, 20, 0, 0, "中a");
  // The surface began as all zeros, so one byte that is not zero proves ink; for black text that
  // is the alpha.
  EXPECT_TRUE(std::any_of(s.bytes.begin(), s.bytes.end(), [](uint8_t b) { return b != 0; }));

  // Without glyphs text still lays out, with no ink.
  renderer.Release();
  renderer.SetStyle(BaseStyle());
  Surface t(100, 20);
  renderer.DrawText(t.Pixels(), 100, 20, 0, 0, "中a");
  EXPECT_TRUE(std::all_of(t.bytes.begin(), t.bytes.end(), [](uint8_t b) { return b == 0; }));
  // Measuring needs no glyphs either: two letters fill the width of 12 exactly and the third
  // wraps, giving two lines of 12.
  EXPECT_EQ(renderer.MeasureText(12, "abc"), 24);
}

}  // namespace
