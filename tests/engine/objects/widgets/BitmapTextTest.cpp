// Bitmap text and numbers: widths in fixed and proportional mode, the glyph
// frames the window shows cell by cell, alignment on the anchor, suffixes,
// and counting run by run in virtual time.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/BitmapNumber.h"
#include "engine/objects/widgets/BitmapText.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

constexpr int32_t kDone = 7401;

// Ten digit frames of 16 x 24, digit i in colour kDigit[i].
std::vector<uint32_t> DigitColours() {
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 10; ++i) colours.push_back(Rgb(20 + i * 20, 200 - i * 15, 100 + i * 10));
  return colours;
}

class BitmapTextTest : public WidgetTest {
 protected:
  BitmapNumber* MakeNumber(int32_t flags, int32_t x = 300, int32_t y = 200) {
    AddImage("test_digits", FlatFrames(16, 24, DigitColours()));
    BitmapNumber* number = Make<BitmapNumber>();
    number->LoadDigits("test_digits", flags);
    number->SetPosition(x, y);
    number->Show();
    return number;
  }
};

TEST_F(BitmapTextTest, WidthsInFixedAndProportionalMode) {
  const ImageRef narrow = AddImage("glyph_narrow", FlatFrames(6, 30, {Rgb(200, 0, 0)}));
  const ImageRef wide = AddImage("glyph_wide", FlatFrames(18, 30, {Rgb(0, 200, 0)}));
  struct Case {
    const char* what;
    int32_t flags;
    int32_t spacing;
    std::string text;
    int32_t width;
  };
  const Case cases[] = {
      {"fixed: two one-byte characters", 0, 2, "ab", 10 + 1 + 10},
      {"fixed: a two-byte and a one-byte character", 0, 2, "中a", 20 + 2 + 10},
      {"fixed: no spacing after the last", 0, 4, "中", 20},
      {"fixed: empty", 0, 2, "", 0},
      {"proportional: own widths and spacing between", BITMAP_TEXT_PROPORTIONAL, 3, "ab", 6 + 3 + 18},
      {"proportional: missing glyphs take half a cell or a cell", BITMAP_TEXT_PROPORTIONAL, 1, "x中",
       10 + 1 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapText* text = Make<BitmapText>();
    text->Create(20, 30, c.flags);
    text->SetSpacing(c.spacing);
    text->AddGlyph("a", &narrow);
    text->AddGlyph("b", &wide);
    EXPECT_EQ(text->MeasureWidth(c.text), c.width);
    text->SetText(c.text);
    EXPECT_EQ(text->GetCanvas()->GetWidth(), c.width);
    EXPECT_EQ(text->GetCanvas()->GetHeight(), 30);
  }
}

// Each digit is one frame wide and shows its own frame.
TEST_F(BitmapTextTest, ANumberShowsOneDigitFramePerCell) {
  BitmapNumber* number = MakeNumber(BITMAP_TEXT_LEFT, 100, 100);
  number->SetValue(305);
  EXPECT_EQ(number->GetCellWidth(), 32);
  EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), 48);
  Settle();
  const std::vector<uint32_t> colours = DigitColours();
  const int digits[] = {3, 0, 5};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Pixel(100 + 16 * i + 8, 100), Over(colours[digits[i]], kBackgroundPixel)) << i;
  EXPECT_EQ(Pixel(100 + 48 + 2, 100), kBackgroundPixel);
  // Negative numbers: the minus sign has no glyph and takes its half cell.
  number->SetValue(-7);
  EXPECT_EQ(number->GetShownText(), "-7");
  EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), 32);
  Settle();
  EXPECT_EQ(Pixel(100 + 8, 100), kBackgroundPixel);
  EXPECT_EQ(Pixel(100 + 16 + 8, 100), Over(colours[7], kBackgroundPixel));
  SaveWindow("widget_bitmap_number.png");
}

// A suffix needs glyphs of its own; without them it takes its space and
// shows nothing.
TEST_F(BitmapTextTest, ASuffixShowsItsOwnGlyphsOrJustItsSpace) {
  BitmapNumber* number = MakeNumber(BITMAP_TEXT_LEFT, 100, 100);
  number->SetValue(12);
  number->SetSuffix("分");
  // Set, not shown until the next refresh.
  EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), 32);
  number->Refresh();
  EXPECT_EQ(number->GetShownText(), "12分");
  EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), 32 + 32);
  Settle();
  EXPECT_EQ(Pixel(100 + 32 + 16, 100), kBackgroundPixel);
  const ImageRef fen = AddImage("glyph_fen", FlatFrames(32, 24, {Rgb(250, 250, 0)}));
  number->AddGlyph("分", &fen);
  number->Refresh();
  Settle();
  EXPECT_EQ(Pixel(100 + 32 + 16, 100), Over(Rgb(250, 250, 0), kBackgroundPixel));
  number->ClearSuffix();
  EXPECT_EQ(number->GetShownText(), "12");
  EXPECT_EQ(number->GetCanvas()->GetPixelWidth(), 32);
}

// The canvas sits on the anchor by the flags, as the value grows and as
// the number moves.
TEST_F(BitmapTextTest, AlignmentKeepsTheChosenEdgeOnTheAnchor) {
  struct Case {
    const char* what;
    int32_t flags;
    double (*edge)(const Canvas&);
  };
  const Case cases[] = {
      {"left", BITMAP_TEXT_LEFT, [](const Canvas& c) { return c.GetLeft(); }},
      {"right", BITMAP_TEXT_RIGHT, [](const Canvas& c) { return c.GetRight(); }},
      {"centred", 0, [](const Canvas& c) { return c.GetX(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapNumber* number = MakeNumber(c.flags, 400, 120);
    for (int32_t value : {5, 55, 5555}) {
      number->SetValue(value);
      EXPECT_EQ(c.edge(*number->GetCanvas()), 400) << value;
      EXPECT_EQ(number->GetCanvas()->GetY(), 120);
    }
    number->MoveBy(-50, 10);
    EXPECT_EQ(c.edge(*number->GetCanvas()), 350);
    EXPECT_EQ(number->GetCanvas()->GetY(), 130);
    number->SetPosition(200, 300);
    EXPECT_EQ(c.edge(*number->GetCanvas()), 200);
  }
}

// A strip of frames for "+-": each character takes its frame; in fixed
// mode a one-byte character draws the frame's left half.
TEST_F(BitmapTextTest, AGlyphStripGivesEachCharacterItsFrame) {
  AddImage("strip", FlatFrames(16, 24, {Rgb(255, 0, 0), Rgb(0, 0, 255)}));
  BitmapText* text = Make<BitmapText>();
  text->Create(16, 24, BITMAP_TEXT_LEFT);
  text->LoadGlyphStrip("+-x", "strip");
  EXPECT_TRUE(text->HasGlyph('+'));
  EXPECT_TRUE(text->HasGlyph('-'));
  EXPECT_FALSE(text->HasGlyph('x'));
  text->SetPosition(100, 100);
  text->Show();
  text->SetText("-+");
  Settle();
  EXPECT_EQ(text->GetCanvas()->GetPixelWidth(), 16);
  EXPECT_EQ(Pixel(103, 100), Over(Rgb(0, 0, 255), kBackgroundPixel));
  EXPECT_EQ(Pixel(111, 100), Over(Rgb(255, 0, 0), kBackgroundPixel));
  // An image that is not there loads nothing.
  text->LoadGlyphStrip("0", "no_such_strip");
  EXPECT_FALSE(text->HasGlyph('0'));
}

// The values shown run by run until the number arrives, then the record.
TEST_F(BitmapTextTest, CountingStepsTowardsTheTargetAndReportsArriving) {
  struct Case {
    const char* what;
    int32_t from, target, step;
    std::vector<int32_t> shown;
  };
  std::vector<int32_t> bySeven;
  for (int v = 7; v < 100; v += 7) bySeven.push_back(v);
  bySeven.push_back(100);
  const Case cases[] = {
      {"up by 7", 0, 100, 7, bySeven},
      {"step 0 counts by 1", 0, 4, 0, {1, 2, 3, 4}},
      {"down by -3 as by 3", 10, 2, -3, {7, 4, 2}},
      {"already there", 5, 5, 2, {5}},
      // Near the ends of the range the steps must not overflow.
      {"across the whole range", INT_MIN, INT_MAX, INT_MAX, {-1, INT_MAX - 1, INT_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene_->received.clear();
    BitmapNumber* number = MakeNumber(BITMAP_TEXT_LEFT);
    number->SetValue(c.from);
    MessageRecord done;
    EXPECT_NE(number->CountTo(c.target, c.step, 0, MakeMessage(&done, scene_->GetHandle(), kDone)), 0u);
    std::vector<int32_t> shown;
    for (int ms = 0; ms < 2000 && scene_->Of(kDone).empty(); ++ms) {
      Settle(1);
      if (number->GetValue() != (shown.empty() ? c.from : shown.back())) shown.push_back(number->GetValue());
    }
    if (c.from == c.target) shown.push_back(number->GetValue());
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(scene_->Of(kDone).size(), 1u);
    objects_->RemoveObject(number->GetHandle());
  }
}

TEST_F(BitmapTextTest, CountingKeepsItsIntervalAndStopsWhenAsked) {
  BitmapNumber* number = MakeNumber(BITMAP_TEXT_LEFT);
  number->SetValue(0);
  number->CountTo(1000, 1, 100, nullptr);
  Settle(560);
  // A run at most every 100 ms (the first at once): five or six by now.
  EXPECT_GE(number->GetValue(), 5);
  EXPECT_LE(number->GetValue(), 6);
  number->StopCounting();
  Settle(30);
  const int32_t stopped = number->GetValue();
  Settle(500);
  EXPECT_EQ(number->GetValue(), stopped);
  EXPECT_EQ(objects_->GetEventCount(), 0u);
  // AddValue keeps within the range too.
  number->SetValue(INT_MAX - 1);
  number->AddValue(10);
  EXPECT_EQ(number->GetValue(), INT_MAX);
}

}  // namespace
