// Sliders: the fill's share and the thumb at its end for each value, moves
// over time tick by tick (a later move making the earlier one's ticks
// stale), clicks and drags under scripted input with their reports, the
// release wherever it happens, an empty fill, and the caption.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/Slider.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

constexpr int32_t kDone = 7601, kOtherDone = 7602;
// The background 180 x 16 around (300, 200); the fill 160 x 10 over it,
// from x 220 to 380; the thumb 10 x 20.
constexpr int32_t kX = 300, kY = 200, kFillW = 160, kFillLeft = kX - kFillW / 2;
const uint32_t kGroove = Rgb(60, 60, 60), kFill = Rgb(240, 160, 0), kThumb = Rgb(250, 250, 250);

class SliderTest : public WidgetTest {
 protected:
  Slider* MakeSlider(double value, bool thumb = true, int32_t fillWidth = kFillW) {
    const ImageRef groove = AddImage("slider_groove", FlatFrames(180, 16, {kGroove}));
    const ImageRef fill =
        AddImage("slider_fill" + std::to_string(fillWidth), FlatFrames(std::max(fillWidth, 1), 10, {kFill}));
    ImageRef fillRef = fill;
    fillRef.sourceWidth = fillWidth;
    Slider* slider = Make<Slider>();
    slider->Create(groove, fillRef, value);
    slider->SetPosition(kX, kY);
    slider->Show();
    if (thumb) {
      const ImageRef knob = AddImage("slider_thumb", FlatFrames(10, 20, {kThumb}));
      slider->SetThumb(knob, scene_->GetHandle());
      slider->SetInteractive(true);
    }
    slider->Invalidate();
    Settle();
    return slider;
  }
  std::vector<double> Values() const {
    std::vector<double> out;
    for (const Received& r : scene_->Of(EV_SLIDER_VALUE)) out.push_back(r.value);
    return out;
  }
};

TEST_F(SliderTest, TheFillShowsTheValuesShareWithTheThumbAtItsEnd) {
  struct Case {
    double set;
    double stored;
    int32_t filled;  // pixels of fill from the left
  };
  const Case cases[] = {{0.5, 0.5, 80}, {1.5, 1.0, 160}, {-0.5, 0.0, 0}, {0.25, 0.25, 40}, {1.0, 1.0, 160}};
  Slider* slider = MakeSlider(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    slider->SetValue(c.set);
    EXPECT_EQ(slider->GetValue(), c.stored);
    Settle();
    // The thumb stands on the fill's end.
    EXPECT_EQ(slider->GetThumb()->GetX(), kFillLeft + c.filled);
    EXPECT_EQ(slider->GetThumb()->GetY(), kY);
    const Shown shown = Window();
    // Fill left of its end, the groove right of it, away from the thumb.
    if (c.filled > 10) {
      EXPECT_EQ(shown.At(kFillLeft + 2, kY), Over(kFill, kGroove));
    }
    if (c.filled < kFillW - 10) {
      EXPECT_EQ(shown.At(kFillLeft + kFillW - 2, kY), kGroove);
    }
    EXPECT_EQ(shown.At(kFillLeft + c.filled, kY - 8), kThumb);
  }
  slider->SetValue(0.5);
  Settle();
  SaveWindow("widget_slider.png");
}

// A move steps by its step every interval and ends exactly on its target;
// a target outside 0..1 is taken at the end it passes.
TEST_F(SliderTest, MovingStepsTickByTickAndArrivesExactly) {
  struct Case {
    const char* what;
    double from, to, step;
    double arrives;
    size_t ticks;  // values shown before arriving
  };
  const Case cases[] = {
      {"up by the default step", 0, 0.1, 0, 0.1, 10},
      {"down by 0.25", 1, 0.4, -0.25, 0.4, 2},
      {"beyond the end", 0.9, 1.5, 0.05, 1.0, 2},
      {"below the start", 0.1, -3, 0.05, 0.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene_->received.clear();
    Slider* slider = MakeSlider(c.from);
    MessageRecord done;
    slider->MoveTo(c.to, c.step, 30, MakeMessage(&done, scene_->GetHandle(), kDone));
    std::vector<double> shown;
    std::vector<uint32_t> at;
    for (int ms = 0; ms < 3000 && scene_->Of(kDone).empty(); ++ms) {
      Settle(1);
      if (slider->GetValue() != (shown.empty() ? c.from : shown.back())) {
        shown.push_back(slider->GetValue());
        at.push_back(plat::GetTickCount());
      }
    }
    ASSERT_EQ(scene_->Of(kDone).size(), 1u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.arrives);
    EXPECT_GE(shown.size(), c.ticks);
    EXPECT_LE(shown.size(), c.ticks + 1);
    for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 30u) << i;
    objects_->RemoveObject(slider->GetHandle());
  }
}

// A second move makes the first one's ticks stale: only the second reports.
// SetValue does not stop a move, but silences its report.
TEST_F(SliderTest, ALaterMoveTakesOverAndSetValueSilencesTheReport) {
  Slider* slider = MakeSlider(0);
  MessageRecord first, second;
  slider->MoveTo(0.5, 0.1, 30, MakeMessage(&first, scene_->GetHandle(), kDone));
  Settle(70);
  slider->MoveTo(0.0, 0.1, 30, MakeMessage(&second, scene_->GetHandle(), kOtherDone));
  Settle(800);
  EXPECT_TRUE(scene_->Of(kDone).empty());
  EXPECT_EQ(scene_->Of(kOtherDone).size(), 1u);
  EXPECT_EQ(slider->GetValue(), 0.0);
  slider->MoveTo(1.0, 0.1, 30, MakeMessage(&first, scene_->GetHandle(), kDone));
  Settle(70);
  slider->SetValue(0.2);
  Settle(1500);
  EXPECT_EQ(slider->GetValue(), 1.0);
  EXPECT_TRUE(scene_->Of(kDone).empty());
}

// A press on the bar sets the value where it lands, kept to the fill's
// ends, and reports it.
TEST_F(SliderTest, APressOnTheBarSetsAndReportsTheValue) {
  struct Case {
    int32_t x;
    double value;
  };
  const Case cases[] = {{kFillLeft + 40, 0.25},
                        {kFillLeft, 0.0},
                        {kFillLeft - 8, 0.0},
                        {kFillLeft + kFillW + 8, 1.0},
                        {kX + 1, 81.0 / 160}};
  Slider* slider = MakeSlider(0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    scene_->received.clear();
    // Clear of the thumb, which sits at the fill's end.
    slider->SetValue(c.x < kX ? 0.9 : 0.1);
    Click(c.x, kY + 5);
    EXPECT_EQ(slider->GetValue(), c.value);
    EXPECT_EQ(Values(), std::vector<double>{c.value});
  }
}

// Dragging the thumb reports the place on the fill at every move, page 0,
// and the value once when it is let go; past the ends it stays at them.
TEST_F(SliderTest, DraggingTheThumbReportsEveryMoveAndTheValueOnRelease) {
  Slider* slider = MakeSlider(0.5);
  using plat::MouseButton;
  Play(plat::InputScript().Move(kX, kY).Down(MouseButton::Left, kX, kY).Move(kX + 20, kY).Move(kX + 40, kY));
  EXPECT_TRUE(slider->IsDragging());
  std::vector<double> places;
  for (const Received& r : scene_->Of(EV_SCROLL_CHANGED)) {
    places.push_back(r.scroll.position);
    EXPECT_EQ(r.scroll.page, 0);
    EXPECT_EQ(r.scroll.total, kFillW);
  }
  EXPECT_EQ(places, (std::vector<double>{100, 120}));
  EXPECT_EQ(slider->GetValue(), 0.75);
  // Far past the right end: the thumb stops there.
  Move(kX + 300, kY);
  EXPECT_EQ(scene_->Of(EV_SCROLL_CHANGED).back().scroll.position, kFillW);
  EXPECT_EQ(slider->GetValue(), 1.0);
  // While dragging, SetValue is ignored.
  slider->SetValue(0.1);
  EXPECT_EQ(slider->GetValue(), 1.0);
  EXPECT_TRUE(Values().empty());
  // Let go away from the thumb: the drag ends all the same, with one report.
  Release(kX + 300, kY);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(Values(), std::vector<double>{1.0});
  slider->SetValue(0.1);
  EXPECT_EQ(slider->GetValue(), 0.1);
}

TEST_F(SliderTest, AnInactiveSliderReportsNothing) {
  Slider* slider = MakeSlider(0.5);
  slider->SetInteractive(false);
  Click(kFillLeft + 10, kY + 5);
  Play(plat::InputScript().Move(kX, kY).Down(plat::MouseButton::Left, kX, kY).Move(kX + 20, kY));
  Release(kX + 20, kY);
  EXPECT_TRUE(scene_->received.empty());
  EXPECT_EQ(slider->GetValue(), 0.5);
  // Without a thumb it cannot be made interactive.
  Slider* bare = MakeSlider(0.5, false);
  bare->SetInteractive(true);
  Click(kFillLeft + 10, kY + 5);
  EXPECT_EQ(bare->GetValue(), 0.5);
  EXPECT_TRUE(scene_->received.empty());
}

// A fill of no width has no share to give: presses and drags give 0, never
// a value that is no number.
TEST_F(SliderTest, AnEmptyFillGivesZeroAndNeverANaN) {
  Slider* slider = MakeSlider(0.5, true, 0);
  EXPECT_EQ(slider->GetFillCanvas()->GetWidth(), 0);
  using plat::MouseButton;
  Play(plat::InputScript().Move(kX, kY).Down(MouseButton::Left, kX, kY).Move(kX + 10, kY));
  Release(kX + 10, kY);
  Click(kX + 30, kY + 5);
  EXPECT_EQ(slider->GetValue(), 0.0);
  for (const Received& r : scene_->received) {
    EXPECT_FALSE(std::isnan(r.value));
    EXPECT_FALSE(std::isnan(r.scroll.position));
  }
  EXPECT_FALSE(std::isnan(slider->GetThumb()->GetX()));
}

TEST_F(SliderTest, TheCaptionIsCentredOnTheFill) {
  Slider* slider = MakeSlider(0.3);
  slider->SetCaption("30%", 0xFFFFFF, 0);
  Canvas* caption = slider->GetCaptionCanvas();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetPixelWidth(), kFillW);
  EXPECT_EQ(caption->GetX(), kX);
  // The default size (14) is more than two thirds of the 10-pixel fill.
  TextStyle style;
  caption->GetTextStyle(&style);
  EXPECT_EQ(style.size, 10 * 2 / 3);
  // A size for one caption only.
  slider->SetCaption("30%", 0xFFFFFF, 9);
  caption->GetTextStyle(&style);
  EXPECT_EQ(style.size, 6);
  Settle();
  SaveWindow("widget_slider_caption.png");
  // Light strokes on the dark groove, in the middle of the bar.
  const int light = Window().Count(kX - 20, kY - 5, kX + 20, kY + 5, [](uint32_t p) {
    return (p & 0xFF) > 120 && ((p >> 8) & 0xFF) > 120 && ((p >> 16) & 0xFF) > 120;
  });
  EXPECT_GT(light, 5);
}

// Shown, the thumb's frames loop; hidden, its events stop.
TEST_F(SliderTest, ShowingStartsTheThumbsLoopAndHidingStopsIt) {
  Slider* slider = MakeSlider(0.5);
  Settle();
  EXPECT_EQ(objects_->GetEventCount(), 1u);
  slider->Hide();
  Settle();
  EXPECT_EQ(objects_->GetEventCount(), 0u);
  EXPECT_FALSE(slider->GetThumb()->IsVisible());
  slider->Show();
  Settle();
  EXPECT_EQ(objects_->GetEventCount(), 1u);
  EXPECT_TRUE(slider->GetThumb()->IsVisible());
}

}  // namespace
