// Text buttons: the four looks drawn on the canvas, compared pixel by pixel
// with the normal look and the tint rule written out here, and the looks,
// clicks and cursor under scripted input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/TextButton.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

constexpr int32_t kClickMessage = 7201;
constexpr int32_t kW = 100, kH = 30, kX = 300, kY = 200;
constexpr uint32_t kBackRef = 0x40c0ff;  // COLORREF: an orange back
constexpr uint32_t kTextRef = 0x602000;  // a dark blue text and border

// The canvas's pixels as 0xAARRGGBB words.
std::vector<uint32_t> PixelsOf(const Canvas& canvas) {
  std::vector<uint32_t> out(size_t(canvas.GetPixelWidth()) * canvas.GetPixelHeight());
  std::memcpy(out.data(), canvas.GetPixels(), out.size() * 4);
  return out;
}
bool IsBorder(int x, int y) {
  return x == 0 || y == 0 || x == kW - 1 || y == kH - 1;
}
// A pixel tinted towards black by `amount`: each channel c * (255 - a) >> 8,
// a = amount x 255 truncated; alpha kept.
uint32_t TintedToBlack(uint32_t pixel, double amount) {
  const uint32_t a = static_cast<uint32_t>(amount * 255);
  uint32_t out = pixel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((pixel >> shift) & 0xFF) * (255 - a)) >> 8) << shift;
  return out;
}

class TextButtonTest : public WidgetTest {
 protected:
  TextButton* MakeButton() {
    TextButton* button = Make<TextButton>();
    MessageRecord click;
    Canvas* canvas = button->Create("出牌", kW, kH, 14, kBackRef, kTextRef,
                                    MakeMessage(&click, scene_->GetHandle(), kClickMessage));
    EXPECT_NE(canvas, nullptr);
    EXPECT_EQ(canvas, button->GetCanvas());
    button->SetPosition(kX, kY);
    button->Show();
    button->Invalidate();
    Settle();
    return button;
  }
  size_t Clicks() const { return scene_->Of(kClickMessage).size(); }
};

// Every look against the normal one: hover changes only the border, which
// is inverted; pressed is the text darkened by half inside the inverted
// border; disabled is the whole normal look darkened by a fifth.
TEST_F(TextButtonTest, EachLookIsTheNormalLookChangedByItsRule) {
  TextButton* button = MakeButton();
  Canvas& canvas = *button->GetCanvas();
  EXPECT_EQ(button->GetLook(), LOOK_NORMAL);
  const std::vector<uint32_t> normal = PixelsOf(canvas);
  const uint32_t text = PixelOf(kTextRef), inverted = PixelOf(~kTextRef & 0xFFFFFF), back = PixelOf(kBackRef);
  // The normal look: the border in the text colour, the back colour inside
  // wherever the text leaves it, and some text.
  int inked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = normal[size_t(y) * kW + x];
      if (IsBorder(x, y))
        ASSERT_EQ(p, text) << x << "," << y;
      else
        inked += p != back;
    }
  EXPECT_GT(inked, 20);

  struct Case {
    int look;
    const char* what;
    uint32_t (*inside)(uint32_t normal);
    uint32_t border;
  };
  const Case cases[] = {
      {LOOK_HOVER, "hover", [](uint32_t p) { return p; }, inverted},
      {LOOK_PRESSED, "pressed", [](uint32_t p) { return TintedToBlack(p, 0.5); }, inverted},
      {LOOK_DISABLED, "disabled", [](uint32_t p) { return TintedToBlack(p, 0.2); }, TintedToBlack(text, 0.2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    button->DrawState(c.look);
    EXPECT_EQ(button->GetLook(), c.look);
    const std::vector<uint32_t> shown = PixelsOf(canvas);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = size_t(y) * kW + x;
        const uint32_t expected = IsBorder(x, y) ? c.border : c.inside(normal[i]);
        if (shown[i] != expected && wrong++ < 3)
          ADD_FAILURE() << "(" << x << "," << y << ") " << std::hex << shown[i] << " not " << expected;
      }
    EXPECT_EQ(wrong, 0);
  }
  // Looks outside 0..3 draw nothing.
  button->DrawState(7);
  EXPECT_EQ(button->GetLook(), LOOK_DISABLED);
}

TEST_F(TextButtonTest, LooksAndTheClickFollowThePointer) {
  TextButton* button = MakeButton();
  button->SetHandCursor(1);
  const plat::HCURSOR hand = plat::LoadCursor(nullptr, plat::IDC_HAND);
  const plat::HCURSOR arrow = plat::LoadCursor(nullptr, plat::IDC_ARROW);
  struct Step {
    const char* what;
    plat::InputScript script;
    int look;
    size_t clicks;
    plat::HCURSOR cursor;
  };
  using plat::MouseButton;
  const Step steps[] = {
      {"enter", plat::InputScript().Move(kX, kY), LOOK_HOVER, 0, hand},
      {"press", plat::InputScript().Down(MouseButton::Left, kX, kY), LOOK_PRESSED, 0, hand},
      {"release", plat::InputScript().Up(MouseButton::Left, kX, kY), LOOK_HOVER, 1, hand},
      {"leave", plat::InputScript().Move(10, 10), LOOK_NORMAL, 1, arrow},
      {"press and drag out", plat::InputScript().Move(kX, kY).Down(MouseButton::Left, kX, kY).Move(10, 10),
       LOOK_PRESSED, 1, hand},
      {"release outside", plat::InputScript().Up(MouseButton::Left, 10, 10), LOOK_NORMAL, 1, arrow},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Play(step.script);
    EXPECT_EQ(button->GetLook(), step.look);
    EXPECT_EQ(Clicks(), step.clicks);
    EXPECT_EQ(input_->GetCursorHandle(), step.cursor);
  }
  // The window shows the border of the look drawn last.
  EXPECT_EQ(Pixel(kX - kW / 2, kY), Over(PixelOf(kTextRef), kBackgroundPixel));
  Move(kX, kY);
  EXPECT_EQ(Pixel(kX - kW / 2, kY), Over(PixelOf(~kTextRef & 0xFFFFFF), kBackgroundPixel));
}

TEST_F(TextButtonTest, ADisabledTextButtonIgnoresTheClickAndComesBackUnderThePointer) {
  TextButton* button = MakeButton();
  button->SetEnabled(false);
  EXPECT_EQ(button->GetLook(), LOOK_DISABLED);
  Click(kX, kY);
  Move(kX + 5, kY);
  EXPECT_EQ(button->GetLook(), LOOK_DISABLED);
  EXPECT_EQ(Clicks(), 0u);
  button->SetEnabled(true);
  // The input module looks again at what lies under a still pointer.
  Settle(250);
  EXPECT_EQ(button->GetLook(), LOOK_HOVER);
  Click(kX, kY);
  EXPECT_EQ(Clicks(), 1u);
}

// A new text or text colour is drawn in the normal look at once.
TEST_F(TextButtonTest, TextAndColourChangesRedrawTheNormalLook) {
  TextButton* button = MakeButton();
  Move(kX, kY);
  ASSERT_EQ(button->GetLook(), LOOK_HOVER);
  button->SetText("不出");
  EXPECT_EQ(button->GetText(), "不出");
  EXPECT_EQ(button->GetLook(), LOOK_NORMAL);
  button->SetTextColour(0x0000ff);
  Settle();
  EXPECT_EQ(Pixel(kX - kW / 2, kY), Over(PixelOf(0x0000ff), kBackgroundPixel));
  button->SetClickRecord(nullptr);
  Click(kX, kY);
  EXPECT_EQ(Clicks(), 0u);
}

}  // namespace
