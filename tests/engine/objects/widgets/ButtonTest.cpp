// Image buttons and check boxes under scripted input: the frame the window
// shows after each step, the sounds asked for, the records the owner gets,
// the cursor, and what a disabled, latched or keyboard button does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/CheckBox.h"
#include "platform/display/VirtualKeys.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;
using Strings = std::vector<std::string>;

constexpr int32_t kClickMessage = 7001;
// The four looks of the test button, and the place it stands.
const std::vector<uint32_t> kLooks = {Rgb(200, 40, 40), Rgb(40, 200, 40), Rgb(40, 40, 200), Rgb(90, 90, 90)};
constexpr int32_t kX = 200, kY = 150, kW = 60, kH = 30;
// A point inside it, one outside.
constexpr int32_t kInX = kX + 10, kInY = kY + 5;
constexpr int32_t kOutX = 400, kOutY = 400;

class ButtonTest : public WidgetTest {
 protected:
  Button* MakeButton(int32_t flags = 0) {
    const ImageRef image = AddImage("test_button", FlatFrames(kW, kH, kLooks));
    Button* button = Make<Button>();
    MessageRecord click;
    EXPECT_EQ(button->Create(&image, MakeMessage(&click, scene_->GetHandle(), kClickMessage, 5, 6), flags, 0),
              1);
    button->SetSound(BUTTON_SOUND_ENTER, kTouchButtonSound);
    button->SetSound(BUTTON_SOUND_PRESS, kHitButtonSound);
    button->SetPosition(kX, kY);
    button->Show();
    button->Invalidate();
    Settle();
    return button;
  }
  // The look the window shows, as an index into kLooks; -1 for anything
  // else.
  int ShownLook() {
    const uint32_t pixel = Pixel(kX, kY);
    for (size_t i = 0; i < kLooks.size(); ++i)
      if (pixel == kLooks[i]) return int(i);
    return -1;
  }
  size_t Clicks() const { return scene_->Of(kClickMessage).size(); }
};

// The pointer's road over a button, step by step: what the window shows,
// the sounds asked for and the clicks sent so far.
TEST_F(ButtonTest, LooksSoundsAndTheClickFollowThePointer) {
  Button* button = MakeButton();
  button->SetSound(BUTTON_SOUND_LEAVE, "SndLeave");
  EXPECT_EQ(ShownLook(), LOOK_NORMAL);

  struct Step {
    const char* what;
    plat::InputScript script;
    int look;
    Strings sounds;
    size_t clicks;
  };
  using plat::MouseButton;
  const Step steps[] = {
      {"enter", plat::InputScript().Move(kInX, kInY), LOOK_HOVER, {kTouchButtonSound}, 0},
      {"move inside", plat::InputScript().Move(kInX + 5, kInY), LOOK_HOVER, {kTouchButtonSound}, 0},
      {"press",
       plat::InputScript().Down(MouseButton::Left, kInX + 5, kInY),
       LOOK_PRESSED,
       {kTouchButtonSound, kHitButtonSound},
       0},
      {"release over it",
       plat::InputScript().Up(MouseButton::Left, kInX + 5, kInY),
       LOOK_HOVER,
       {kTouchButtonSound, kHitButtonSound},
       1},
      {"leave",
       plat::InputScript().Move(kOutX, kOutY),
       LOOK_NORMAL,
       {kTouchButtonSound, kHitButtonSound, "SndLeave"},
       1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Play(step.script);
    EXPECT_EQ(ShownLook(), step.look);
    EXPECT_EQ(button->GetFrame(), step.look);
    EXPECT_EQ(Played(), step.sounds);
    EXPECT_EQ(Clicks(), step.clicks);
  }
  // One play each, no completion record.
  for (const auto& played : music_->played) {
    EXPECT_EQ(played.loops, 1);
    EXPECT_EQ(played.notification.message, 0);
  }
  // The click record arrives as it was given.
  const MessageRecord sent = scene_->Of(kClickMessage).at(0).record;
  EXPECT_EQ(sent.target, scene_->GetHandle());
  EXPECT_EQ(sent.p1, 5);
  EXPECT_EQ(sent.p2, 6);
  SaveWindow("widget_button.png");
}

TEST_F(ButtonTest, AReleaseOutsideTheBodyIsNoClick) {
  Button* button = MakeButton();
  Move(kInX, kInY);
  Press(kInX, kInY);
  // Hover does not change while the button is held: the drag out keeps the
  // pressed look, and the release outside sends nothing.
  Move(kOutX, kOutY);
  EXPECT_EQ(button->GetFrame(), LOOK_PRESSED);
  Release(kOutX, kOutY);
  EXPECT_EQ(Clicks(), 0u);
  EXPECT_EQ(ShownLook(), LOOK_NORMAL);
}

TEST_F(ButtonTest, WithNotifyOnPressTheRecordComesOnThePressAndOnlyThen) {
  Button* button = MakeButton(BUTTON_NOTIFY_ON_PRESS);
  Move(kInX, kInY);
  Press(kInX, kInY);
  EXPECT_EQ(Clicks(), 1u);
  Release(kInX, kInY);
  EXPECT_EQ(Clicks(), 1u);
  // Switched back, the click sends it again.
  button->SetNotifyOnClick();
  Click(kInX, kInY);
  EXPECT_EQ(Clicks(), 2u);
}

// A disabled button shows its fourth frame and ignores the pointer: no
// looks, no sounds, no clicks. Enabled again under the pointer it shows the
// hover look, elsewhere the normal one.
TEST_F(ButtonTest, ADisabledButtonIgnoresInputUntilEnabled) {
  struct Case {
    const char* what;
    bool pointerOver;
    int lookWhenEnabled;
  };
  const Case cases[] = {{"pointer over it", true, LOOK_HOVER}, {"pointer away", false, LOOK_NORMAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Button* button = MakeButton();
    music_->played.clear();
    scene_->received.clear();
    button->SetEnabled(false);
    Settle();
    EXPECT_EQ(ShownLook(), LOOK_DISABLED);
    Move(kInX, kInY);
    Press(kInX, kInY);
    Release(kInX, kInY);
    Move(kInX + 3, kInY + 3);
    EXPECT_EQ(ShownLook(), LOOK_DISABLED);
    EXPECT_TRUE(Played().empty());
    EXPECT_EQ(Clicks(), 0u);
    if (!c.pointerOver) Move(kOutX, kOutY);
    button->SetEnabled(true);
    // The input module looks again at what lies under a still pointer.
    Settle(250);
    EXPECT_EQ(button->GetFrame(), c.lookWhenEnabled);
    Click(c.pointerOver ? kInX : kOutX, c.pointerOver ? kInY : kOutY);
    EXPECT_EQ(Clicks(), c.pointerOver ? 1u : 0u);
    objects_->RemoveObject(button->GetHandle());
    Move(kOutX, kOutY);
  }
}

// A button made with BUTTON_ENTER_CLICKS that has the keyboard focus is
// clicked by Enter; other keys, or the same key without the flag, do
// nothing.
TEST_F(ButtonTest, EnterClicksAButtonThatAsksForItAndHasTheFocus) {
  struct Case {
    const char* what;
    int32_t flags;
    uint32_t key;
    size_t clicks;
  };
  const Case cases[] = {
      {"Enter", BUTTON_ENTER_CLICKS, plat::VK_RETURN, 1},
      {"Space", BUTTON_ENTER_CLICKS, plat::VK_SPACE, 0},
      {"Escape", BUTTON_ENTER_CLICKS, plat::VK_ESCAPE, 0},
      {"Enter without the flag", 0, plat::VK_RETURN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene_->received.clear();
    Button* button = MakeButton(c.flags);
    // A press gives the focus to the object under the pointer.
    Play(plat::InputScript().Move(kInX, kInY).Down(plat::MouseButton::Left, kInX, kInY));
    Release(kOutX, kOutY);
    EXPECT_EQ(input_->GetInputState().focused != 0, c.flags != 0);
    Key(c.key);
    EXPECT_EQ(Clicks(), c.clicks);
    objects_->RemoveObject(button->GetHandle());
  }
}

TEST_F(ButtonTest, ALatchedButtonKeepsThePressedLookThroughEnterAndLeave) {
  Button* button = MakeButton();
  button->SetLatched(true);
  Settle();
  EXPECT_TRUE(button->IsLatched());
  EXPECT_EQ(ShownLook(), LOOK_PRESSED);
  Move(kInX, kInY);
  EXPECT_EQ(ShownLook(), LOOK_PRESSED);
  EXPECT_TRUE(Played().empty());
  // Let go under the pointer: the hover look; away from it: the normal one.
  button->SetLatched(false);
  Settle();
  EXPECT_EQ(ShownLook(), LOOK_HOVER);
  button->SetLatched(true);
  Move(kOutX, kOutY);
  EXPECT_EQ(ShownLook(), LOOK_PRESSED);
  button->SetLatched(false);
  Settle();
  EXPECT_EQ(ShownLook(), LOOK_NORMAL);
  // Latched, a press still notifies when the button asks to be told then.
  button->SetNotifyOnPress();
  button->SetLatched(true);
  Move(kInX, kInY);
  Press(kInX, kInY);
  EXPECT_EQ(Clicks(), 1u);
}

// The hand cursor over a button that asks for it: the system cursor, or
// the software cursor object when there is one (the system cursor is then
// left alone).
TEST_F(ButtonTest, AHandCursorButtonSwitchesTheCursorOrTellsTheCursorObject) {
  const plat::HCURSOR hand = plat::LoadCursor(nullptr, plat::IDC_HAND);
  const plat::HCURSOR arrow = plat::LoadCursor(nullptr, plat::IDC_ARROW);
  Button* button = MakeButton();
  button->SetHandCursor(1);
  EXPECT_EQ(button->IsHandCursor(), 1);
  Move(kInX, kInY);
  EXPECT_EQ(input_->GetCursorHandle(), hand);
  Move(kOutX, kOutY);
  EXPECT_EQ(input_->GetCursorHandle(), arrow);

  auto* cursor = new RecordingObject();
  cursor->SetName(kCursorObjectName);
  objects_->AddObject(cursor, nullptr);
  Move(kInX, kInY);
  Move(kOutX, kOutY);
  auto told = [&] {
    std::vector<int32_t> out;
    for (const MessageRecord& r : cursor->received)
      if (r.message == EV_CURSOR_HAND || r.message == EV_CURSOR_ARROW) out.push_back(r.message);
    return out;
  };
  EXPECT_EQ(told(), (std::vector<int32_t>{EV_CURSOR_HAND, EV_CURSOR_ARROW}));
  EXPECT_EQ(input_->GetCursorHandle(), arrow);
  // A button without the flag leaves the cursor alone.
  button->SetHandCursor(0);
  Move(kInX, kInY);
  EXPECT_EQ(told().size(), 2u);
}

// The caption lies over the picture, moves with the button and goes with
// it.
TEST_F(ButtonTest, TheCaptionIsDrawnOverThePictureAndMovesWithIt) {
  Button* button = MakeButton();
  button->SetCaption("确定", 0xFFFFFF, 16);
  Canvas* caption = button->GetCaptionCanvas();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetPixelWidth(), kW);
  EXPECT_EQ(caption->GetPixelHeight(), kH);
  EXPECT_EQ(button->GetCaptionCanvas(), caption);
  Settle();
  // The text's strokes: light where the picture is red.
  auto whiteInside = [&](int32_t cx, int32_t cy) {
    return Window().Count(cx - kW / 2, cy - kH / 2, cx + kW / 2, cy + kH / 2, [](uint32_t p) {
      return ((p >> 16) & 0xFF) > 220 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
    });
  };
  EXPECT_GT(whiteInside(kX, kY), 10);
  SaveWindow("widget_button_caption.png");
  button->SetPosition(kX + 100, kY + 100);
  button->Invalidate();
  Settle();
  EXPECT_EQ(whiteInside(kX, kY), 0);
  EXPECT_GT(whiteInside(kX + 100, kY + 100), 10);
  const int32_t handle = caption->GetHandle();
  objects_->RemoveObject(button->GetHandle());
  EXPECT_EQ(objects_->FindByHandle(handle), nullptr);
}

TEST_F(ButtonTest, SoundSlotsOutsideTheFourAreIgnored) {
  Button* button = MakeButton();
  for (int32_t slot : {-1, 4, 100}) button->SetSound(slot, "SndOther");
  button->SetSound(BUTTON_SOUND_SLOTS - 1, "SndNeverPlayed");
  EXPECT_EQ(button->GetSound(4), "");
  EXPECT_EQ(button->GetSound(3), "SndNeverPlayed");
  Click(kInX, kInY);
  Move(kOutX, kOutY);
  EXPECT_EQ(Played(), (Strings{kTouchButtonSound, kHitButtonSound}));
}

// ---- Check boxes -------------------------------------------------------------

constexpr int32_t kChecked = 7101, kUnchecked = 7102;
const std::vector<uint32_t> kBoxLooks = {Rgb(250, 250, 250), Rgb(20, 120, 20)};

class CheckBoxTest : public WidgetTest {
 protected:
  CheckBox* MakeBox(int32_t state, int32_t uncheckedMessage = kUnchecked) {
    const ImageRef image = AddImage("test_box", FlatFrames(20, 20, kBoxLooks));
    CheckBox* box = Make<CheckBox>();
    EXPECT_EQ(box->Create(&image, state), state);
    MessageRecord record;
    box->SetCheckedRecord(MakeMessage(&record, scene_->GetHandle(), kChecked));
    box->SetUncheckedRecord(MakeMessage(&record, scene_->GetHandle(), uncheckedMessage));
    box->SetPosition(100, 100);
    box->Show();
    box->Invalidate();
    Settle();
    return box;
  }
  std::vector<int32_t> Posted() const {
    std::vector<int32_t> out;
    for (const Received& r : scene_->received) out.push_back(r.record.message);
    return out;
  }
};

TEST_F(CheckBoxTest, EachPressTogglesTheBoxAndPostsTheNewState) {
  CheckBox* box = MakeBox(0);
  EXPECT_EQ(Pixel(100, 100), kBoxLooks[0]);
  struct Step {
    int32_t state;
    uint32_t pixel;
    std::vector<int32_t> posted;
  };
  const Step steps[] = {
      {1, kBoxLooks[1], {kChecked}},
      {0, kBoxLooks[0], {kChecked, kUnchecked}},
      {1, kBoxLooks[1], {kChecked, kUnchecked, kChecked}},
  };
  for (const Step& step : steps) {
    Click(100, 100);
    EXPECT_EQ(box->GetCheck(), step.state);
    EXPECT_EQ(Pixel(100, 100), step.pixel);
    EXPECT_EQ(Posted(), step.posted);
  }
}

// SetCheck posts its record also when nothing changes; a record with
// message 0 posts nothing; Toggle leaves a state other than 0 and 1 alone.
TEST_F(CheckBoxTest, SetCheckPostsEvenForTheSameStateAndEmptyRecordsPostNothing) {
  CheckBox* box = MakeBox(1, 0);
  box->SetCheck(1);
  box->SetCheck(1);
  Settle();
  EXPECT_EQ(Posted(), (std::vector<int32_t>{kChecked, kChecked}));
  box->SetCheck(0);
  Settle();
  EXPECT_EQ(Posted().size(), 2u);
  EXPECT_EQ(Pixel(100, 100), kBoxLooks[0]);
  box->SetCheck(5);
  Settle();
  EXPECT_EQ(Pixel(100, 100), kBoxLooks[1]);
  box->Toggle();
  EXPECT_EQ(box->GetCheck(), 5);
  // Posted, not sent: nothing arrives before the module's next update.
  scene_->received.clear();
  box->SetCheck(1);
  EXPECT_TRUE(scene_->received.empty());
  Settle();
  EXPECT_EQ(Posted(), (std::vector<int32_t>{kChecked}));
}

}  // namespace
