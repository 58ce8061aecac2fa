// The widget gallery in the whole engine on the headless display, in
// virtual time: every widget shows its look where the sheet puts it (read
// back from the window's pixels against the colours of the pictures the
// sheet draws), the number counts as time passes, and the sheet stays whole
// when it is used: an answered message box is followed by a new one and the
// menu button opens the menu again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/widgets/BitmapNumber.h"
#include "engine/objects/widgets/PopupMenu.h"
#include "engine/objects/widgets/ScrollBar.h"
#include "engine/objects/widgets/Slider.h"
#include "engine/objects/widgets/ToolTip.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "tests/engine/core/host/HostTestKit.h"
#include "tests/platform/display/Artefacts.h"
#include "tests/platform/display/ShownPixels.h"
#include "tools/engine-gallery/GalleryScene.h"

namespace {

using namespace gallery;

// The window's pixel of a COLORREF 0x00BBGGRR.
constexpr uint32_t PixelOf(uint32_t ref) {
  return 0xFF000000u | (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}
// An opaque canvas pixel as the screen shows it: each channel x 255 >> 8.
constexpr uint32_t Blended(uint32_t argb) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((argb >> shift) & 0xFF) * 255) >> 8) << shift;
  return out;
}
int Channel(uint32_t p, int shift) {
  return static_cast<int>((p >> shift) & 0xFF);
}
// Within `tolerance` in every channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}
int Brightness(uint32_t p) {
  return Channel(p, 0) + Channel(p, 8) + Channel(p, 16);
}

class GalleryTest : public HostTestHome {
 protected:
  void SetUp() override {
    HostTestHome::SetUp();
    display_ = std::make_unique<plat::ScopedDisplay>(HeadlessDisplay());
    ASSERT_TRUE(display_->ok());
    host_ = std::make_unique<EngineHostWindow>();
    plat::DisplayWindowDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    ASSERT_TRUE(host_->CreateWnd(desc));
    scene_ = new GalleryScene;
    ASSERT_NE(host_->InitEngine(MakeRootScene(scene_)), 0u);
    ASSERT_TRUE(scene_->Build());
    objects_ = host_->GetCore().FindService<ObjectModule>();
    ASSERT_NE(objects_, nullptr);
    Settle(1000);
  }
  void TearDown() override {
    host_.reset();
    display_.reset();
    HostTestHome::TearDown();
  }

  void Settle(uint32_t ms) { ASSERT_TRUE(plat::RunFor(clock_, ms)); }
  void Play(const plat::InputScript& script) {
    ASSERT_TRUE(plat::PlayInputScript(host_->GetHwnd(), script, clock_));
    Settle(60);
  }
  void Click(int32_t x, int32_t y) {
    Play(plat::InputScript().Move(x, y).Click(plat::MouseButton::Left, x, y));
  }

  // What the window shows.
  using Shown = plat::testing::ShownPixels;
  Shown Window() { return plat::testing::ReadShownPixels(host_->GetHwnd()); }
  // The pixels of the region in the digits' ink.
  int DigitInk(const Shown& shown, int32_t left, int32_t right) {
    return shown.Count(left, kNumberY - 14, right, kNumberY + 14,
                       [](uint32_t p) { return Near(p, kDigitInk, 3); });
  }

  std::unique_ptr<plat::ScopedDisplay> display_;
  std::unique_ptr<EngineHostWindow> host_;
  GalleryScene* scene_ = nullptr;  // owned by the object module
  ObjectModule* objects_ = nullptr;
};

// Each look at a point of its widget that no caption covers.
TEST_F(GalleryTest, EveryWidgetShowsItsLookWhereTheSheetPutsIt) {
  ASSERT_TRUE(plat::SaveWindowPng(host_->GetHwnd(), plat::testing::ArtefactPath("engine_gallery_sheet.png")));
  const Shown shown = Window();
  ASSERT_EQ(shown.size.cx, kWidth);
  ASSERT_EQ(shown.size.cy, kHeight);
  const int32_t barTop = kBarY - (kBarLength - 2 * kArrowSize) / 2;
  const int32_t barBottom = kBarY + (kBarLength - 2 * kArrowSize) / 2;
  const int32_t fillLeft = kSliderX - kFillW / 2;
  const int32_t fillEnd = fillLeft + static_cast<int32_t>(kFillW * kSliderValue);
  const int32_t checkLeft = kCheckX[1] - kCheckSize / 2, checkTop = kCheckY - kCheckSize / 2;
  struct Probe {
    const char* what;
    int32_t x, y;
    uint32_t expected;
  };
  const Probe probes[] = {
      // Image buttons copy their picture's frame as it is.
      {"image button normal", kStateX[0] - 40, kImageButtonY + 8, kButtonFaces[0]},
      {"image button hover", kStateX[1] - 40, kImageButtonY + 8, kButtonFaces[1]},
      {"image button pressed", kStateX[2] - 40, kImageButtonY + 8, kButtonFaces[2]},
      {"image button disabled", kStateX[3] - 40, kImageButtonY + 8, kButtonFaces[3]},
      {"image button border", kStateX[0] - kButtonW / 2, kImageButtonY, kButtonBorder},
      {"check box off", kCheckX[0] - kCheckSize / 2 + 7, kCheckY - kCheckSize / 2 + 13, kCheckFace},
      {"check box on: the tick", checkLeft + 7, checkTop + 13, kCheckMark},
      {"check box on: beside the tick", checkLeft + 15, checkTop + 15, kCheckFace},
      // The text button's canvas, blended as an opaque canvas is.
      {"text button face", kStateX[0] - 44, kTextButtonY, Blended(PixelOf(kTextButtonBack))},
      {"text button border", kStateX[0] - kTextButtonW / 2, kTextButtonY, Blended(PixelOf(kTextButtonText))},
      {"hovered: the border inverted", kStateX[1] - kTextButtonW / 2, kTextButtonY,
       Blended(PixelOf(~kTextButtonText & 0xffffff))},
      {"hovered: the face as normal", kStateX[1] - 44, kTextButtonY, Blended(PixelOf(kTextButtonBack))},
      // The bar at the top shows its thumb at the top, the other at the bottom.
      {"top bar: thumb at the top", kBarX[0], barTop + 10, Blended(PixelOf(kThumbBackColour))},
      {"top bar: track below", kBarX[0], barBottom - 10, Blended(PixelOf(kTrackBackColour))},
      {"bottom bar: track above", kBarX[1], barTop + 10, Blended(PixelOf(kTrackBackColour))},
      {"bottom bar: thumb at the bottom", kBarX[1], barBottom - 10, Blended(PixelOf(kThumbBackColour))},
      {"up arrow face", kBarX[0] - 5, barTop - kArrowSize + 3, kArrowFace},
      {"down arrow face", kBarX[1] - 5, barBottom + kArrowSize - 3, kArrowFace},
      // The slider's fill up to its value, the groove beyond the thumb.
      {"slider fill", fillLeft + 10, kSliderY + 3, Blended(kFill)},
      {"slider fill near its end", fillEnd - 8, kSliderY + 3, Blended(kFill)},
      {"slider groove", fillEnd + 30, kSliderY + 3, kGroove},
      {"slider thumb", fillEnd, kSliderY - 9, kThumb},
      {"tool tip target", kTipTargetX - 40, kTipTargetY + 5, kTipTarget},
      {"menu frame", kMenuLeft, kMenuTop, Blended(0xFF000000)},
      {"first menu item", kMenuLeft + 6, kMenuTop + 2 + kMenuItemH / 2, Blended(PixelOf(kMenuBack))},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_TRUE(Near(shown.At(p.x, p.y), p.expected))
        << std::hex << "at " << std::dec << p.x << "," << p.y << std::hex << ": 0x" << shown.At(p.x, p.y)
        << ", expected 0x" << p.expected;
  }

  // Text buttons: pressed darkens the face by half, disabled a little.
  const int normal = Brightness(shown.At(kStateX[0] - 44, kTextButtonY));
  const int pressed = Brightness(shown.At(kStateX[2] - 44, kTextButtonY));
  const int disabled = Brightness(shown.At(kStateX[3] - 44, kTextButtonY));
  EXPECT_LT(pressed, normal * 2 / 3);
  EXPECT_LT(disabled, normal);
  EXPECT_GT(disabled, pressed);
  // The hovered menu item is tinted blue, the others are not.
  const uint32_t hovered = shown.At(kMenuLeft + 6, kMenuTop + 2 + kMenuItemH + kMenuItemH / 2);
  EXPECT_GT(Channel(hovered, 0), Channel(hovered, 16) + 20) << std::hex << hovered;
  // The tip's frame stands above its target.
  EXPECT_GT(shown.Count(kTipTargetX, kTipTargetY - 50, kTipTargetX + 200, kTipTargetY - kTipTargetH / 2,
                        [](uint32_t p) { return Near(p, Blended(PixelOf(kToolTipBorder))); }),
            40);
  // Glyph text and digits in their inks.
  EXPECT_GT(shown.Count(kGlyphTextX - 80, kGlyphTextY - 14, kGlyphTextX + 120, kGlyphTextY + 14,
                        [](uint32_t p) { return Near(p, kGlyphInk, 3); }),
            200);
  EXPECT_GT(DigitInk(shown, kNumberX - 80, kNumberX + 100), 50);
  // The message box's two buttons on its body, centred on the window.
  EXPECT_GT(shown.Count(kWidth / 2 - 100, kHeight / 2 - 60, kWidth / 2 + 100, kHeight / 2 + 60,
                        [](uint32_t p) { return Near(p, Blended(PixelOf(0xff0080))); }),
            2 * 1000);
  EXPECT_TRUE(Near(shown.At(kWidth / 2, kHeight / 2 - 40), Blended(PixelOf(0x8000)))) << "the box's back";
}

// The number steps by its step every interval, and shows as many digits as
// the value has.
TEST_F(GalleryTest, TheNumberCountsInVirtualTime) {
  BitmapNumber* number = scene_->GetNumber();
  ASSERT_NE(number, nullptr);
  const int32_t first = number->GetValue();
  EXPECT_GT(first, 0);
  EXPECT_EQ(first % kCountStep, 0);
  Settle(20 * kCountIntervalMs);
  const int32_t later = number->GetValue();
  EXPECT_GE(later - first, 15 * kCountStep);
  EXPECT_LE(later - first, 21 * kCountStep);
  const int32_t digits = static_cast<int32_t>(std::to_string(later).size());
  const Shown shown = Window();
  const int32_t left = kNumberX - 70;
  for (int32_t d = 0; d < digits; ++d)
    EXPECT_GT(DigitInk(shown, left + d * kDigitW, left + (d + 1) * kDigitW), 10) << d;
  EXPECT_EQ(DigitInk(shown, left + digits * kDigitW, left + (digits + 2) * kDigitW), 0);
}

// Used, the sheet stays whole: the menu hides when the focus goes and its
// button opens it again; an answered box fades and a new one takes its place.
TEST_F(GalleryTest, TheSheetStaysWholeWhenUsed) {
  PopupMenu* menu = scene_->GetMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->IsVisible());
  Click(kBarX[1] + 60, kBarY);  // on the bare sheet
  EXPECT_FALSE(menu->IsVisible());
  Click(kMenuButtonX, kMenuButtonY);
  EXPECT_TRUE(menu->IsVisible());
  // A choice from the menu is no answer to the box.
  for (int32_t k = 0; k < 4; ++k) {
    Click(kMenuLeft + kMenuItemW / 2, kMenuTop + 2 + k * kMenuItemH + kMenuItemH / 2);
    if (!menu->IsVisible()) Click(kMenuButtonX, kMenuButtonY);
  }
  EXPECT_EQ(scene_->GetAnswers(), 0);
  const size_t objects = objects_->GetObjectCount();
  // The OK button of the centred box, left of the centre on its bottom row.
  const Shown shown = Window();
  int32_t okX = -1, okY = -1;
  for (int32_t y = kHeight / 2; y < kHeight / 2 + 60 && okX < 0; ++y)
    for (int32_t x = kWidth / 2 - 100; x < kWidth / 2; ++x)
      if (Near(shown.At(x, y), Blended(PixelOf(0xff0080)))) {
        okX = x + 20, okY = y + 8;
        break;
      }
  ASSERT_GE(okX, 0);
  Click(okX, okY);
  EXPECT_EQ(scene_->GetAnswers(), 1);
  Click(okX, okY);
  Settle(2000);
  // The first box answered once and is gone; the second waits.
  EXPECT_EQ(scene_->GetAnswers(), 2) << "the second box answered the second click";
  Settle(2000);
  EXPECT_EQ(objects_->GetObjectCount(), objects);
}

}  // namespace
