// Text on a canvas, drawn by a renderer of box glyphs so that every
// character's place can be checked to the pixel: the canvas's own style and
// the renderer's put back, centring by the fixed advances, wrapped lines
// with their ellipsis, fitted captions and the bound on their work copy,
// measuring and fitting the canvas to a text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/text/FitCaption.h"
#include "engine/core/text/TextRenderer.h"
#include "engine/objects/views/Canvas.h"
#include "tests/engine/core/text/BoxGlyphs.h"
#include "tests/engine/objects/views/CanvasTestSupport.h"

namespace {

using namespace canvastest;

// Where a glyph was put: its left, top and advance at a size; the box glyph
// covers advance - 1 columns and size - 1 rows of it.
struct Glyph {
  int x, y, advance, size;
};

Picture Boxes(int w, int h, const std::vector<Glyph>& glyphs, uint32_t ink = 0xFF000000) {
  Picture p(w, h, 0);
  for (const Glyph& g : glyphs) p.Fill(g.x, g.y, g.x + g.advance - 1, g.y + g.size - 1, ink);
  return p;
}

class CanvasTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(renderer_.Init(std::make_unique<BoxGlyphs>(log_))); }
  // A transparent canvas with black 12-pixel text.
  std::unique_ptr<Canvas> Make(int w, int h) {
    auto canvas = std::make_unique<Canvas>();
    canvas->Create(w, h, kMagenta, &renderer_);
    canvas->SetFont(12, 400, "宋体");
    canvas->SetTextColour(0x000000, 1.0);
    return canvas;
  }
  // The characters drawn since the last call, in order.
  std::string Drawn() {
    std::string text;
    for (const DrawnGlyph& g : log_->drawn) text += g.character;
    log_->drawn.clear();
    return text;
  }

  std::shared_ptr<BoxGlyphLog> log_ = std::make_shared<BoxGlyphLog>();
  TextRenderer renderer_;
};

TEST_F(CanvasTextTest, DrawTextUsesTheCanvasStyleAndPutsTheRenderersBack) {
  TextStyle outside;
  outside.size = 20;
  outside.weight = 700;
  outside.colour = 0x00FF00;
  outside.alpha = 255;
  renderer_.SetStyle(outside);

  auto canvas = Make(40, 20);
  canvas->SetFont(14, 700, "黑体");
  canvas->SetTextColour(0x0000FF, 0.5);
  canvas->GetView().ClearChanged();
  canvas->DrawText(2, 3, "a中");
  // Red at the text alpha: coverage 255 x 127 >> 8 onto transparent pixels.
  EXPECT_TRUE(SamePicture(Snapshot(*canvas), Boxes(40, 20, {{2, 3, 7, 14}, {9, 3, 14, 14}}, 0x7EFF0000)));
  EXPECT_TRUE(canvas->GetView().GetImage()->flags & IMGF_CHANGED);
  ASSERT_EQ(log_->drawn.size(), 2u);
  EXPECT_EQ(log_->drawn[0].font, (plat::FontSpec{"黑体", 14, 700, false, false}));

  TextStyle after;
  renderer_.GetStyle(&after);
  EXPECT_EQ(after.size, 20);
  EXPECT_EQ(after.weight, 700);
  EXPECT_EQ(after.colour, 0x00FF00u);
  // The renderer's lock is free again.
  renderer_.Lock();
  renderer_.Unlock();
}

TEST_F(CanvasTextTest, StyleSetters) {
  auto canvas = Make(10, 10);
  TextStyle style;
  // A face longer than the style holds is cut to 31 bytes on a character
  // boundary: fifteen two-byte characters.
  canvas->SetFont(16, 700, "一二三四五六七八九十一二三四五六七八九十");
  canvas->GetTextStyle(&style);
  EXPECT_EQ(std::string(style.face), "一二三四五六七八九十一二三四五");
  canvas->SetFont(16, 400, nullptr);
  canvas->GetTextStyle(&style);
  EXPECT_EQ(style.face[0], 0);

  canvas->SetSpacing(3, 4);
  canvas->SetSpacing(-1, -1);
  canvas->SetMargins(5, 6);
  canvas->SetItalic(true);
  canvas->SetUnderline(true);
  canvas->SetTextColour(0x123456, 2.0);
  canvas->GetTextStyle(&style);
  EXPECT_EQ(style.pitch, 3);
  EXPECT_EQ(style.rowSpace, 4);
  EXPECT_EQ(style.leftMargin, 5);
  EXPECT_EQ(style.rightMargin, 6);
  EXPECT_EQ(style.italic, 1);
  EXPECT_EQ(style.underline, 1);
  EXPECT_EQ(style.alpha, 255);
  EXPECT_EQ(canvas->GetTextColour(), 0x123456u);

  // A whole style is copied, its face closed within the field.
  TextStyle given;
  for (char& c : given.face) c = 'x';
  given.size = 22;
  canvas->SetTextStyle(&given);
  canvas->SetTextStyle(nullptr);
  canvas->GetTextStyle(&style);
  EXPECT_EQ(style.size, 22);
  EXPECT_EQ(std::string(style.face), std::string(31, 'x'));
}

TEST_F(CanvasTextTest, DrawTextCentredByTheFixedAdvances) {
  const struct {
    const char* name;
    std::string text;
    int size, pitch;
    std::vector<Glyph> glyphs;  // at centre (30, 20)
  } cases[] = {
      // Two single bytes of size 12 measure 12: drawn from x 24, y 20 - 6.
      {"two letters", "ab", 12, 0, {{24, 14, 6, 12}, {30, 14, 6, 12}}},
      // One two-byte character measures 12 too.
      {"one character", "中", 12, 0, {{24, 14, 12, 12}}},
      // The pitch counts once per single byte and twice per two-byte
      // character; the renderer puts none before the first character.
      {"with pitch", "ab", 12, 2, {{22, 14, 6, 12}, {30, 14, 6, 12}}},
      {"mixed with pitch", "a中", 12, 1, {{20, 14, 6, 12}, {28, 14, 12, 12}}},
      {"odd size", "ab", 13, 0, {{23, 14, 7, 13}, {30, 14, 7, 13}}},
      // A lead byte with nothing after it is one byte wide.
      {"lone lead byte", "a\x81", 12, 0, {{24, 14, 6, 12}, {30, 14, 6, 12}}},
      // A tag takes no room: the text is centred on what is drawn.
      {"with a tag", "a<c=255>b", 12, 0, {{24, 14, 6, 12}, {30, 14, 6, 12}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto canvas = Make(60, 40);
    canvas->SetFont(c.size, 400, "宋体");
    canvas->SetSpacing(c.pitch, 0);
    canvas->DrawTextCentred(30, 20, c.text);
    Picture actual = Snapshot(*canvas);
    for (uint32_t& p : actual.pixels) p = p ? 0xFF000000 : 0;  // colour aside
    EXPECT_TRUE(SamePicture(actual, Boxes(60, 40, c.glyphs)));
  }
}

TEST_F(CanvasTextTest, WrappedLinesAreCentredAndTheLastCutShort) {
  // 60 pixels hold ten letters of size 12; the canvas holds two lines, so the
  // second ends in an ellipsis and the third is not drawn.
  auto canvas = Make(60, 24);
  canvas->DrawTextWrapped("abcdefghijklmnopqrstuvwxyz0123", 0);
  EXPECT_EQ(Drawn(), "abcdefghijklmnopq...");
  std::vector<Glyph> glyphs;
  for (int i = 0; i < 10; ++i) glyphs.push_back({6 * i, 0, 6, 12});
  for (int i = 0; i < 10; ++i) glyphs.push_back({6 * i, 12, 6, 12});
  Picture actual = Snapshot(*canvas);
  for (uint32_t& p : actual.pixels) p = p ? 0xFF000000 : 0;
  EXPECT_TRUE(SamePicture(actual, Boxes(60, 24, glyphs)));

  // With room for every line nothing is cut; a short last line is centred.
  canvas = Make(60, 60);
  canvas->DrawTextWrapped("abcdefghijklmnopqrstuvwxyz0123ABC", 2);
  EXPECT_EQ(Drawn(), "abcdefghijklmnopqrstuvwxyz0123ABC");
  actual = Snapshot(*canvas);
  EXPECT_NE(actual.At(21, 38), 0u);  // "ABC" from x 30 - 9 on the fourth line (top 2 + 36)
  EXPECT_EQ(actual.At(20, 38), 0u);
  EXPECT_EQ(actual.At(39, 38), 0u);

  // Row space: lines 12 + 4 apart.
  canvas = Make(60, 60);
  canvas->SetSpacing(0, 4);
  canvas->DrawTextWrapped("abcdefghijklmnop", 0);
  EXPECT_EQ(Drawn(), "abcdefghijklmnop");
  actual = Snapshot(*canvas);
  EXPECT_NE(actual.At(12, 16), 0u);  // "klmnop" from 30 - 18, 16 rows down
  EXPECT_EQ(actual.At(11, 16), 0u);
  EXPECT_EQ(actual.At(12, 15), 0u);

  // Margins narrow the lines: six letters from x 12 up to 60 - 12.
  canvas = Make(60, 60);
  canvas->SetMargins(12, 12);
  canvas->DrawTextWrapped("abcdefghijklmnop", 0);
  EXPECT_EQ(Drawn(), "abcdefghijklmnop");
  actual = Snapshot(*canvas);
  EXPECT_NE(actual.At(12, 0), 0u);
  EXPECT_EQ(actual.At(11, 0), 0u);
  EXPECT_EQ(actual.At(48, 0), 0u);
  EXPECT_NE(actual.At(18, 24), 0u);  // "mnop" from 30 - 12 on the third line
  EXPECT_EQ(actual.At(17, 24), 0u);
}

TEST_F(CanvasTextTest, TheEllipsisKeepsTwoByteCharactersWhole) {
  // Each line is exactly as wide as the canvas (a letter is 6 pixels, a
  // Chinese character 12), the canvas holds one line, and text follows.
  // The offset of the last two-byte character counts as 0 when there is none.
  const struct {
    std::string line;
    int width;
    std::string drawn;
  } cases[] = {
      {"ab中", 24, "ab.."},    // ends in a two-byte character: the last two bytes
      {"abc中", 30, "abc.."},  //
      {"中ab", 24, "中.."},    // two single bytes after it: the last two
      {"abcd", 24, "ab.."},    // four bytes and no two-byte character
      {"abcde", 30, "ab..."},  // otherwise the last three
      {"中abc", 30, "中..."},  //
      {"a中b", 24, "a..."},    // the character and the letter after it
      {"中中", 24, "中.."},    //
      {"ab", 12, "ab"},        // two bytes or fewer are drawn as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto canvas = Make(c.width, 12);
    canvas->DrawTextWrapped(c.line + "xyz", 0);
    EXPECT_EQ(Drawn(), c.drawn);
  }
}

TEST_F(CanvasTextTest, TagsTravelWithTheirLineAndTakeNoRoom) {
  // Each line is drawn in the canvas's style: a tag acts on its own line.
  auto canvas = Make(60, 24);
  canvas->DrawTextWrapped("<c=255>abcdefghijk<c=16711680>lm", 0);
  EXPECT_EQ(Drawn(), "abcdefghijklm");
  const Picture actual = Snapshot(*canvas);
  EXPECT_EQ(actual.At(0, 0), 0xFFFF0000u);  // red from x 0: the tag is not measured
  EXPECT_EQ(actual.At(54, 0), 0xFFFF0000u);
  EXPECT_EQ(actual.At(21, 12), 0xFF000000u);  // "klm" from 30 - 9: black, then blue
  EXPECT_EQ(actual.At(27, 12), 0xFF0000FFu);
  EXPECT_EQ(actual.At(20, 12), 0u);
}

TEST_F(CanvasTextTest, FittedCaptionsTakeTheFittedStyle) {
  auto canvas = Make(120, 30);
  canvas->DrawFittedText("确定", 0, 0, 0);
  // What fitting gives for the same box, style and caption.
  TextStyle fitted;
  Make(1, 1)->GetTextStyle(&fitted);
  std::string caption = "确定";
  const plat::POINT origin = FitCaption(120, 30, caption, fitted, 0, 0, 0);
  TextStyle style;
  canvas->GetTextStyle(&style);
  EXPECT_EQ(style.size, fitted.size);
  EXPECT_EQ(style.pitch, fitted.pitch);
  EXPECT_EQ(style.leftMargin, fitted.leftMargin);
  EXPECT_EQ(Drawn(), caption);
  const Picture actual = Snapshot(*canvas);
  EXPECT_NE(actual.At(origin.x, origin.y), 0u);
  EXPECT_EQ(actual.At(origin.x - 1, origin.y), 0u);
  EXPECT_EQ(actual.At(origin.x, origin.y - 1), 0u);
}

TEST_F(CanvasTextTest, FittedCaptionsAreBoundedOnACharacterBoundary) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    const char* name;
    std::string caption, drawn;
  } cases[] = {
      // 300 bytes: the cut at 259 would split the 130th character.
      {"two-byte characters", repeat("中", 150), repeat("中", 129)},
      {"a letter first", "a" + repeat("中", 150), "a" + repeat("中", 129)},
      {"exactly the limit", repeat("x", 259), repeat("x", 259)},
      {"one past it", repeat("x", 260), repeat("x", 259)},
      {"a zero byte ends it", std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wide enough for the whole bounded caption at a fixed size of 12.
    auto canvas = Make(4000, 20);
    canvas->DrawFittedText(c.caption, 4, 2, 12);
    EXPECT_EQ(Drawn(), c.drawn);
  }
}

TEST_F(CanvasTextTest, MeasureAndFit) {
  auto canvas = Make(10, 10);
  // Three lines of 12 pixels.
  EXPECT_EQ(canvas->MeasureText("a\nb\nc", 100), 36);
  canvas->SetSpacing(0, 5);
  EXPECT_EQ(canvas->MeasureText("a\nb\nc", 100), 46);
  EXPECT_TRUE(Drawn().empty());

  canvas->SetSpacing(0, 0);
  canvas->FitText("abcdefghij", 30);  // two lines of five letters at 30 pixels
  EXPECT_EQ(canvas->GetWidth(), 30);
  EXPECT_EQ(canvas->GetHeight(), 24);
  EXPECT_EQ(canvas->GetPixelWidth(), 30);
  EXPECT_EQ(canvas->GetPixelHeight(), 24);

  // Without a renderer text is neither measured nor drawn.
  Canvas bare;
  bare.Create(10, 10, kMagenta, nullptr);
  EXPECT_EQ(bare.MeasureText("abc", 100), 0);
  bare.DrawText(0, 0, "abc");
  bare.DrawFittedText("abc", 0, 0, 0);
  EXPECT_TRUE(SamePicture(Snapshot(bare), Picture(10, 10, 0)));
}

}  // namespace
