// Scroll bars: the thumb's length and place for each set of values (the
// degenerate ones included: everything fits, nothing to show, values that
// are no numbers), presses on the track, thumb drags and arrow buttons under
// scripted input, the thumb's looks, skins, the pattern and resizing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/ScrollBar.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

// A vertical bar whose track is 16 x 200 around (100, 250): from 150 to 350.
constexpr int32_t kX = 100, kY = 250, kThickness = 16, kLength = 200;
constexpr double kStart = kY - kLength / 2, kEnd = kY + kLength / 2;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class ScrollBarTest : public WidgetTest {
 protected:
  ScrollBar* MakeBar(bool vertical = true) {
    ScrollBar* bar = Make<ScrollBar>();
    bar->Create(scene_->GetHandle(), vertical ? kThickness : kLength, vertical ? kLength : kThickness,
                vertical, 0);
    bar->SetPosition(kX, kY);
    bar->Show();
    bar->Invalidate();
    return bar;
  }
  std::vector<ScrollInfo> Reports() const {
    std::vector<ScrollInfo> out;
    for (const Received& r : scene_->Of(EV_SCROLL_CHANGED)) out.push_back(r.scroll);
    return out;
  }
};

// The thumb for each set of values: its length and its edges along the bar.
TEST_F(ScrollBarTest, TheThumbsLengthAndPlaceFollowTheValues) {
  struct Case {
    const char* what;
    double position, page, total;
    double length, top;  // top: the thumb's near edge
  };
  const Case cases[] = {
      {"page 20 of 100 at 40", 40, 20, 100, 40, kStart + 80},
      {"at the start, one pixel in", 0, 20, 100, 40, kStart + 1},
      {"at the end, flush", 80, 20, 100, 40, kEnd - 40},
      {"past the end, flush", 500, 20, 100, 40, kEnd - 40},
      {"a tiny page: the least length", 0, 1, 1000, 15, kStart + 1},
      {"a half page at the middle", 25, 50, 100, 100, kStart + 50},
      // Everything fits: the whole track at position 0, whatever the
      // position says.
      {"page equals total", 0, 100, 100, kLength, kStart},
      {"page larger than total", 30, 150, 100, kLength, kStart},
      {"negative total", 5, 10, -50, kLength, kStart},
      // Values that are no numbers never reach the thumb.
      {"position no number", kNaN, 20, 100, 40, kStart + 1},
      {"page no number", 10, kNaN, 100, kLength, kStart},
      {"total no number", 10, 20, kNaN, kLength, kStart},
  };
  for (bool vertical : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (vertical ? " (vertical)" : " (horizontal)"));
      ScrollBar* bar = MakeBar(vertical);
      bar->SetScrollInfo(c.position, c.page, c.total, 2.0);
      Canvas* thumb = bar->GetThumb();
      ASSERT_NE(thumb, nullptr);
      EXPECT_EQ(bar->GetThumbLength(), c.length);
      const double nearEdge = vertical ? thumb->GetTop() : thumb->GetLeft();
      const double across = vertical ? thumb->GetX() : thumb->GetY();
      EXPECT_EQ(nearEdge, vertical ? c.top : c.top - kY + kX);
      EXPECT_EQ(across, vertical ? kX : kY);
      EXPECT_EQ(vertical ? thumb->GetPixelHeight() : thumb->GetPixelWidth(), static_cast<int32_t>(c.length));
      EXPECT_EQ(vertical ? thumb->GetPixelWidth() : thumb->GetPixelHeight(), kThickness);
      EXPECT_EQ(bar->GetStep(), 2.0);
      objects_->RemoveObject(bar->GetHandle());
    }
  }
}

TEST_F(ScrollBarTest, ATotalOfZeroOnlyStoresTheValues) {
  ScrollBar* bar = MakeBar();
  bar->SetScrollInfo(0, 20, 100, 3.0);
  const double top = bar->GetThumb()->GetTop();
  bar->SetScrollInfo(7, 9, 0, 5.0);
  EXPECT_EQ(bar->GetPosition(), 7);
  EXPECT_EQ(bar->GetPage(), 9);
  EXPECT_EQ(bar->GetTotal(), 0);
  EXPECT_EQ(bar->GetStep(), 3.0);
  EXPECT_EQ(bar->GetThumb()->GetTop(), top);
  // A step of -1 or 0 keeps the step.
  bar->SetScrollInfo(0, 20, 100, -1.0);
  bar->SetScrollInfo(0, 20, 100, 0);
  EXPECT_EQ(bar->GetStep(), 3.0);
}

// A press on the track jumps to its share of the total, kept within 0 and
// total - page, and reports the new values.
TEST_F(ScrollBarTest, APressOnTheTrackJumpsThere) {
  struct Case {
    int32_t y;
    double page, total;
    double position;
  };
  const Case cases[] = {
      {static_cast<int32_t>(kStart) + 150, 20, 100, 75},
      {static_cast<int32_t>(kStart) + 199, 20, 100, 80},
      {static_cast<int32_t>(kStart) + 101, 20, 100, 50},
      {static_cast<int32_t>(kStart) + 190, 60, 80, 20},
  };
  ScrollBar* bar = MakeBar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    scene_->received.clear();
    bar->SetScrollInfo(0, c.page, c.total, -1);
    Settle();
    Click(kX, c.y);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].position, c.position);
    EXPECT_EQ(Reports()[0].page, c.page);
    EXPECT_EQ(Reports()[0].total, c.total);
    EXPECT_EQ(bar->GetPosition(), c.position);
    Move(400, 400);
  }
}

// Dragging the thumb maps its near edge into 0 .. total - page and reports
// every move; a pointer outside the track moves nothing.
TEST_F(ScrollBarTest, DraggingTheThumbScrollsAndReports) {
  ScrollBar* bar = MakeBar();
  bar->SetScrollInfo(0, 20, 100, -1);
  Settle();
  const int32_t grab = static_cast<int32_t>(kStart) + 20;
  Play(plat::InputScript().Move(kX, grab).Down(plat::MouseButton::Left, kX, grab));
  EXPECT_EQ(bar->GetThumbState(), 2);
  // The thumb's top is at 151: (151 + 40 - 150) x 80 / 160.
  Move(kX, grab + 40);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_DOUBLE_EQ(Reports()[0].position, 20.5);
  EXPECT_DOUBLE_EQ(bar->GetThumb()->GetTop(), kStart + 41);
  // Far down, within the track: clamped to the end.
  Move(kX, static_cast<int32_t>(kEnd));
  EXPECT_EQ(Reports().back().position, 80);
  EXPECT_EQ(bar->GetThumb()->GetBottom(), kEnd);
  // Out of the track's extent: nothing.
  const size_t reports = Reports().size();
  Move(kX, static_cast<int32_t>(kEnd) + 30);
  EXPECT_EQ(Reports().size(), reports);
  EXPECT_EQ(bar->GetPosition(), 80);
  // Let go outside: the pointer has left the thumb.
  Release(kX, static_cast<int32_t>(kEnd) + 30);
  EXPECT_EQ(bar->GetThumbState(), 0);
  Move(kX, static_cast<int32_t>(kEnd) - 20);
  EXPECT_EQ(bar->GetThumbState(), 1);
  Move(400, 400);
  EXPECT_EQ(bar->GetThumbState(), 0);
}

// Where the thumb cannot move, a drag divides by nothing: everything fits
// (position 0 is reported) or the track is no longer than the thumb (the
// drag does nothing).
TEST_F(ScrollBarTest, DegenerateDragsStayFinite) {
  struct Case {
    const char* what;
    int32_t length;  // of the track
    double page, total;
    size_t reports;
    double pressed;  // the position a press on the track's middle gives
  };
  const Case cases[] = {
      {"everything fits", kLength, 100, 100, 1, 0},
      {"more room than content", kLength, 500, 100, 1, 0},
      {"a track shorter than the least thumb", 10, 1, 100, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene_->received.clear();
    ScrollBar* bar = Make<ScrollBar>();
    bar->Create(scene_->GetHandle(), kThickness, c.length, true, 0);
    bar->SetPosition(kX, kY);
    bar->Show();
    bar->SetScrollInfo(0, c.page, c.total, -1);
    Settle();
    Play(plat::InputScript().Move(kX, kY).Down(plat::MouseButton::Left, kX, kY).Move(kX, kY + 3));
    Release(kX, kY + 3);
    ASSERT_EQ(Reports().size(), c.reports);
    if (c.reports) {
      EXPECT_EQ(Reports()[0].position, 0);
    }
    // A press on the track itself (the thumb covers it when everything
    // fits, so it is handed over directly): its share of nothing to scroll
    // is position 0.
    InputState press;
    press.x = kX;
    press.y = kY;
    MessageRecord record;
    bar->HandleMessage(
        MakeMessage(&record, bar->GetHandle(), SCROLLBAR_TRACK_DOWN, 0, reinterpret_cast<intptr_t>(&press)));
    EXPECT_EQ(bar->GetPosition(), c.pressed);
    Canvas* thumb = bar->GetThumb();
    EXPECT_TRUE(std::isfinite(thumb->GetY()));
    EXPECT_TRUE(std::isfinite(bar->GetPosition()));
    EXPECT_GT(thumb->GetPixelHeight(), 0);
    objects_->RemoveObject(bar->GetHandle());
  }
}

// Arrow buttons sit beyond the track's ends and send their steps to the
// target; the bar itself does not move.
TEST_F(ScrollBarTest, ArrowButtonsSendTheirStepsToTheTarget) {
  const ImageRef up = AddImage(
      "arrow_up", FlatFrames(16, 16, {Rgb(200, 0, 0), Rgb(0, 200, 0), Rgb(0, 0, 200), Rgb(90, 90, 90)}));
  const ImageRef down =
      AddImage("arrow_down",
               FlatFrames(16, 12, {Rgb(200, 200, 0), Rgb(0, 200, 200), Rgb(200, 0, 200), Rgb(90, 90, 90)}));
  ScrollBar* bar = MakeBar();
  bar->CreateLeftButton(up);
  bar->CreateRightButton(up);
  EXPECT_EQ(bar->GetFirstButton(), nullptr);
  EXPECT_EQ(bar->GetSecondButton(), nullptr);
  bar->CreateUpButton(up);
  bar->CreateDownButton(down);
  ASSERT_NE(bar->GetFirstButton(), nullptr);
  ASSERT_NE(bar->GetSecondButton(), nullptr);
  EXPECT_EQ(bar->GetFirstButton()->GetY(), kStart - 8);
  EXPECT_EQ(bar->GetSecondButton()->GetY(), kEnd + 6);
  EXPECT_EQ(bar->GetFirstButton()->GetX(), kX);
  EXPECT_EQ(bar->GetLength(), kLength + 16 + 12);
  bar->SetScrollInfo(40, 20, 100, 10);
  Settle();
  EXPECT_EQ(Pixel(kX, static_cast<int32_t>(kStart) - 8), Rgb(200, 0, 0));
  Click(kX, static_cast<int32_t>(kStart) - 8);
  Click(kX, static_cast<int32_t>(kEnd) + 6);
  Click(kX, static_cast<int32_t>(kEnd) + 6);
  std::vector<int32_t> steps;
  for (const Received& r : scene_->received) steps.push_back(r.record.message);
  EXPECT_EQ(steps, (std::vector<int32_t>{EV_SCROLL_UP, EV_SCROLL_DOWN, EV_SCROLL_DOWN}));
  EXPECT_EQ(bar->GetPosition(), 40);
  // A second button replaces the first.
  const int32_t old = bar->GetFirstButton()->GetHandle();
  bar->CreateUpButton(down);
  EXPECT_EQ(objects_->FindByHandle(old), nullptr);
  EXPECT_EQ(bar->GetFirstButton()->GetY(), kStart - 6);
  // The buttons go with the bar.
  const int32_t first = bar->GetFirstButton()->GetHandle(), second = bar->GetSecondButton()->GetHandle();
  objects_->RemoveObject(bar->GetHandle());
  EXPECT_EQ(objects_->FindByHandle(first), nullptr);
  EXPECT_EQ(objects_->FindByHandle(second), nullptr);
}

// The size given to the bar is shared out between the arrows and the track,
// and the thumb is laid out again on the new track.
TEST_F(ScrollBarTest, ResizingGivesTheTrackWhatTheArrowsLeave) {
  const ImageRef arrow = AddImage("arrow", FlatFrames(16, 16, {Rgb(1, 2, 3)}));
  ScrollBar* bar = MakeBar();
  bar->CreateUpButton(arrow);
  bar->CreateDownButton(arrow);
  bar->SetScrollInfo(80, 20, 100, -1);
  bar->SetSize(20, 132);
  EXPECT_EQ(bar->GetTrack()->GetHeight(), 100);
  EXPECT_EQ(bar->GetTrack()->GetPixelHeight(), 100);
  EXPECT_EQ(bar->GetTrack()->GetPixelWidth(), 20);
  EXPECT_EQ(bar->GetLength(), 132);
  EXPECT_EQ(bar->GetThumbLength(), 20);
  EXPECT_EQ(bar->GetThumb()->GetBottom(), bar->GetTrack()->GetBottom());
  EXPECT_EQ(bar->GetFirstButton()->GetBottom(), bar->GetTrack()->GetTop());
  EXPECT_EQ(bar->GetSecondButton()->GetTop(), bar->GetTrack()->GetBottom());
  // No room left for the track: nothing changes.
  bar->SetSize(20, 32);
  EXPECT_EQ(bar->GetTrack()->GetHeight(), 100);
}

// Skinned, the track is a three-slice of its image and the thumb shows its
// skin's frame for its state; the pattern rides on the thumb and goes with
// the bar.
TEST_F(ScrollBarTest, SkinsShowTheThumbStateAndThePatternFollowsTheThumb) {
  const std::vector<uint32_t> thumbLooks = {Rgb(180, 180, 60), Rgb(200, 120, 60), Rgb(220, 60, 60)};
  // Three-slice pictures keep caps of (16 + 1) / 2 + origin rows at each
  // end and stretch what lies between: caps of 4 and 5 rows.
  const auto sliced = [](ImageInfo image, int16_t originY) {
    image.originY = originY;
    image.flags |= IMGF_ORIGIN;
    return image;
  };
  const ImageRef track = AddImage("skin_track", sliced(FlatFrames(16, 16, {Rgb(40, 60, 90)}), -4));
  const ImageRef thumb = AddImage("skin_thumb", sliced(FlatFrames(16, 16, thumbLooks), -3));
  const ImageRef pattern = AddImage("skin_pattern", FlatFrames(8, 8, {Rgb(250, 250, 250)}));
  ScrollBar* bar = MakeBar();
  bar->SetTrackSkin(track);
  bar->SetThumbSkin(thumb);
  bar->SetThumbPattern(pattern);
  bar->SetScrollInfo(0, 40, 100, -1);
  Settle();
  const int32_t thumbY = static_cast<int32_t>(bar->GetThumb()->GetY());
  EXPECT_EQ(Pixel(kX, kY + 80), Over(Rgb(40, 60, 90), kBackgroundPixel));
  EXPECT_EQ(Pixel(kX - 6, thumbY), Over(thumbLooks[0], kBackgroundPixel));
  EXPECT_EQ(Pixel(kX, thumbY), Rgb(250, 250, 250));
  Move(kX - 6, thumbY);
  EXPECT_EQ(Pixel(kX - 6, thumbY), Over(thumbLooks[1], kBackgroundPixel));
  Press(kX - 6, thumbY);
  EXPECT_EQ(Pixel(kX - 6, thumbY), Over(thumbLooks[2], kBackgroundPixel));
  Release(kX - 6, thumbY);
  SaveWindow("widget_scroll_bar.png");
  // The pattern follows the thumb to the end.
  bar->SetScrollInfo(60, 40, 100, -1);
  Settle();
  Sprite* grip = bar->GetPattern();
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->GetY(), bar->GetThumb()->GetY());
  EXPECT_EQ(Pixel(kX, static_cast<int32_t>(bar->GetThumb()->GetY())), Rgb(250, 250, 250));
  // Deleted with the bar, the pattern leaves nothing behind.
  const int32_t patternHandle = grip->GetHandle();
  objects_->RemoveObject(bar->GetHandle());
  EXPECT_EQ(objects_->FindByHandle(patternHandle), nullptr);
  Settle();
  EXPECT_EQ(Pixel(kX, kY + 40), kBackgroundPixel);
}

}  // namespace
