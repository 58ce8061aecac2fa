// Tool tips: their size for the text, where they are placed beside a target
// (and kept on the screen), the fade on entering the target run by run in
// virtual time, and the hide on leaving it, also in mid-fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/ToolTip.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

constexpr int32_t kTargetW = 40, kTargetH = 30;

class ToolTipTest : public WidgetTest {
 protected:
  // A sprite of 40 x 30 at (x, y) and a tip attached to it.
  ToolTip* AttachedAt(int32_t x, int32_t y, const std::string& text, int32_t maxWidth = 200) {
    const ImageRef image = AddImage("tip_target", FlatFrames(kTargetW, kTargetH, {Rgb(60, 120, 60)}));
    target_ = scene_->CreateSprite(&image);
    target_->SetPosition(x, y);
    target_->Show();
    target_->Invalidate();
    ToolTip* tip = Make<ToolTip>();
    tip->AttachTo(target_, text, maxWidth);
    Settle();
    return tip;
  }
  Sprite* target_ = nullptr;
};

TEST_F(ToolTipTest, TheTipIsAsWideAsItsTextOnOneLineWithinTheMaximum) {
  struct Case {
    std::string text;
    int32_t maxWidth;
    int32_t width;      // the canvas, margins included
    int32_t minHeight;  // at least this high, margins included
    int32_t maxHeight;
  };
  // One line of 12-pixel text is 12 high; the long text wraps at 60.
  const Case cases[] = {
      {"0123456789", 200, 10 * 12 / 2 + 6, 18, 18},
      {"牌局结束", 200, 8 * 12 / 2 + 6, 18, 18},
      {"a long line of text that wraps", 60, 60 + 6, 2 * 12 + 6, 10 * 12 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ToolTip* tip = AttachedAt(200, 200, c.text, c.maxWidth);
    Canvas* canvas = tip->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetPixelWidth(), c.width);
    EXPECT_EQ(tip->GetWidth(), c.width);
    EXPECT_GE(canvas->GetPixelHeight(), c.minHeight);
    EXPECT_LE(canvas->GetPixelHeight(), c.maxHeight);
    EXPECT_EQ(tip->GetHeight(), canvas->GetPixelHeight());
    // The frame and the white inside.
    EXPECT_EQ(canvas->GetPixelColour(0, 0), kToolTipBorder);
    EXPECT_EQ(canvas->GetPixelColour(1, 1), 0xFFFFFFu);
  }
}

// The tip's bottom-left corner goes to the target's top centre; it is
// shifted to stay on the screen.
TEST_F(ToolTipTest, TheTipStandsOnTheTargetsTopCentreInsideTheScreen) {
  struct Case {
    const char* what;
    int32_t x, y;
    // Expected edges: left edge, top edge (-1: from the target).
    int32_t left, top;
  };
  const Case cases[] = {
      {"middle", 300, 200, 300, -1},
      {"right edge", kWindowWidth - 10, 200, kWindowWidth - 66, -1},
      {"top of the screen", 300, 10, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolTip* tip = AttachedAt(c.x, c.y, "0123456789");
    Move(c.x, c.y);
    const double w = tip->GetWidth(), h = tip->GetHeight();
    EXPECT_EQ(tip->GetLeft(), c.left);
    EXPECT_EQ(tip->GetRight(), c.left + w);
    if (c.top < 0)
      EXPECT_EQ(tip->GetBottom(), target_->GetTop()) << "h " << h;
    else
      EXPECT_EQ(tip->GetTop(), c.top);
    Move(5, 470);
  }
}

// Entering shows the tip at once and fades it in by a fifth a run, one run
// at least 30 ms after the last; leaving hides it.
TEST_F(ToolTipTest, EnteringFadesTheTipInInFiveRunsAndLeavingHidesIt) {
  ToolTip* tip = AttachedAt(300, 200, "提示");
  EXPECT_FALSE(tip->IsVisible());
  ASSERT_TRUE(plat::PlayInputScript(hwnd(), plat::InputScript().Move(300, 200), clock_));
  std::vector<double> alphas;
  std::vector<uint32_t> times;
  for (int ms = 0; ms < 400; ++ms) {
    Settle(1);
    if (!tip->IsVisible()) continue;
    if (alphas.empty() || tip->GetAlpha() != alphas.back()) {
      alphas.push_back(tip->GetAlpha());
      times.push_back(plat::GetTickCount());
    }
  }
  ASSERT_EQ(alphas.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(alphas[k], 0.2 * k, 1e-9) << k;
  for (int k = 2; k < 6; ++k) EXPECT_GE(times[k] - times[k - 1], kMinEffectInterval) << k;
  EXPECT_EQ(alphas.back(), 1.0);
  SaveWindow("widget_tool_tip.png");
  Move(5, 470);
  EXPECT_FALSE(tip->IsVisible());
}

TEST_F(ToolTipTest, LeavingInMidFadeHidesTheTipAndStopsTheFade) {
  ToolTip* tip = AttachedAt(300, 200, "提示");
  ASSERT_TRUE(plat::PlayInputScript(hwnd(), plat::InputScript().Move(300, 200), clock_));
  Settle(70);
  ASSERT_TRUE(tip->IsVisible());
  const double part = tip->GetAlpha();
  EXPECT_GT(part, 0.0);
  EXPECT_LT(part, 1.0);
  Move(5, 470);
  EXPECT_FALSE(tip->IsVisible());
  const double left = tip->GetAlpha();
  Settle(400);
  EXPECT_EQ(tip->GetAlpha(), left);
  EXPECT_FALSE(tip->IsVisible());
  // Coming back starts again from nothing.
  ASSERT_TRUE(plat::PlayInputScript(hwnd(), plat::InputScript().Move(300, 200), clock_));
  Settle(20);
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_LT(tip->GetAlpha(), 0.5);
  Settle(400);
  EXPECT_EQ(tip->GetAlpha(), 1.0);
}

TEST_F(ToolTipTest, AFadeWithAutoHideHidesOnceFullyShown) {
  ToolTip* tip = AttachedAt(300, 200, "提示");
  tip->PlaceNear(target_);
  tip->FadeIn(0.5, true);
  Settle(60);
  EXPECT_TRUE(tip->IsVisible());
  Settle(300);
  EXPECT_FALSE(tip->IsVisible());
  EXPECT_EQ(tip->GetAlpha(), 1.0);
}

TEST_F(ToolTipTest, AttachingToNothingDoesNothing) {
  ToolTip* tip = Make<ToolTip>();
  tip->AttachTo(nullptr, "text", 100);
  EXPECT_EQ(tip->GetCanvas()->GetPixelWidth(), 10);
  // A show naming no object leaves the tip where it is and fades it in.
  MessageRecord show;
  tip->HandleMessage(MakeMessage(&show, tip->GetHandle(), EV_SHOW, 0));
  Settle(300);
  EXPECT_EQ(tip->GetAlpha(), 1.0);
}

}  // namespace
