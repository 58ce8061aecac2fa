// The engine message box: its buttons and countdown, the countdown second
// by second in virtual time, the one answer it gives (also when clicked
// twice while it fades), the fade-out and deletion, dragging, and a box
// shown through the object services kept as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/MessageBoxObject.h"
#include "engine/objects/widgets/TextButton.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

constexpr int32_t kOk = 7501, kCancel = 7502;

class MessageBoxTest : public WidgetTest {
 protected:
  // A box of 240 x 120 in the middle of the window, its buttons on its
  // bottom row as the object services place them.
  MessageBoxObject* MakeBox(bool ok, bool cancel, int32_t countdown) {
    MessageBoxObject* box = Make<MessageBoxObject>();
    MessageRecord okRecord, cancelRecord;
    MakeMessage(&okRecord, scene_->GetHandle(), kOk, 11);
    MakeMessage(&cancelRecord, scene_->GetHandle(), kCancel, 22);
    EXPECT_EQ(box->Create(240, 120, ok ? &okRecord : nullptr, cancel ? &cancelRecord : nullptr, countdown),
              1);
    Canvas* body = box->GetCanvas();
    body->SetBackColour(0x404040);
    body->Clear();
    box->SetPosition(320, 240);
    if (TextButton* button = box->GetOkButton()) button->SetPosition(cancel ? 270 : 320, 280);
    if (TextButton* button = box->GetCancelButton()) button->SetPosition(ok ? 370 : 320, 280);
    box->Show();
    box->Invalidate();
    Settle();
    return box;
  }
  std::vector<int32_t> Answers() const {
    std::vector<int32_t> out;
    for (const Received& r : scene_->received)
      if (r.record.message == kOk || r.record.message == kCancel) out.push_back(r.record.message);
    return out;
  }
  bool Gone(int32_t handle) const { return objects_->FindByHandle(handle) == nullptr; }
};

// The buttons are 80 x 30 text buttons on the settings' colour, sending
// their message to the box; the box is topmost and has no third button.
TEST_F(MessageBoxTest, TheButtonsAreTextButtonsOnTheSettingsColour) {
  struct Case {
    const char* what;
    int32_t setting;  // -1: left as the kernel has it
    uint32_t colour;
  };
  const Case cases[] = {{"default", -1, kDefaultMsgBoxButtonColour}, {"set", 0x30a030, 0x30a030}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setting >= 0) core().SetIntSetting(GCS_MSGBOX_BUTTON_COLOR, c.setting);
    MessageBoxObject* box = MakeBox(true, true, 0);
    for (TextButton* button : {box->GetOkButton(), box->GetCancelButton()}) {
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->GetWidth(), kMsgBoxButtonWidth);
      EXPECT_EQ(button->GetHeight(), kMsgBoxButtonHeight);
      EXPECT_EQ(button->GetFontSize(), kMsgBoxButtonFontSize);
      EXPECT_EQ(button->GetCanvas()->GetPixelColour(5, 15) & 0xFFFFFF, c.colour);
      EXPECT_EQ(button->GetClickRecord().target, box->GetHandle());
      EXPECT_GT(button->GetZ(), box->GetZ());
    }
    EXPECT_EQ(box->GetOkButton()->GetText(), kMsgBoxOkText);
    EXPECT_EQ(box->GetCancelButton()->GetText(), kMsgBoxCancelText);
    EXPECT_EQ(box->GetOkButton()->GetClickRecord().message, EV_MSGBOX_OK);
    EXPECT_EQ(box->GetCancelButton()->GetClickRecord().message, EV_MSGBOX_CANCEL);
    EXPECT_EQ(box->GetExtraButton(), nullptr);
    EXPECT_EQ(box->GetCountdownCanvas(), nullptr);
    EXPECT_EQ(box->GetLayer(), OBJECT_TOPMOST_LAYER);
    objects_->RemoveObject(box->GetHandle());
  }
  // Without records, no buttons.
  MessageBoxObject* bare = MakeBox(false, false, 0);
  EXPECT_EQ(bare->GetOkButton(), nullptr);
  EXPECT_EQ(bare->GetCancelButton(), nullptr);
}

// A countdown of N shows N, N-1, ... 0 a second apart and answers Cancel a
// second after showing 0; a countdown of more than 99 starts at 99.
TEST_F(MessageBoxTest, TheCountdownTicksEverySecondAndEndsInCancel) {
  MessageBoxObject* big = MakeBox(true, true, 150);
  EXPECT_EQ(big->GetCountdown(), kMaxCountdown);
  objects_->RemoveObject(big->GetHandle());

  const uint32_t created = plat::GetTickCount();
  MessageBoxObject* box = MakeBox(true, true, 3);
  ASSERT_NE(box->GetCountdownCanvas(), nullptr);
  // Beside the OK button, 5 pixels right of it, wherever it is placed.
  EXPECT_EQ(box->GetCountdownCanvas()->GetLeft(), box->GetOkButton()->GetRight() + 5);
  EXPECT_EQ(box->GetCountdownCanvas()->GetY(), box->GetOkButton()->GetY());
  const int32_t handle = box->GetHandle();
  std::vector<int32_t> shown{box->GetCountdown()};
  std::vector<uint32_t> at{created};
  while (Answers().empty() && plat::GetTickCount() < at[0] + 6000) {
    Settle(5);
    if (!Gone(handle) && box->GetCountdown() != shown.back()) {
      shown.push_back(box->GetCountdown());
      at.push_back(plat::GetTickCount());
    }
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 2, 1, 0}));
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_GE(at[i] - at[i - 1], 1000u - 5) << i;
    EXPECT_LE(at[i] - at[i - 1], 1000u + 40) << i;
  }
  EXPECT_EQ(Answers(), std::vector<int32_t>{kCancel});
  EXPECT_EQ(scene_->Of(kCancel).at(0).record.p1, 22);
  EXPECT_GE(plat::GetTickCount() - at.back(), 1000u - 5);
  // Closed: it fades out and goes.
  EXPECT_TRUE(box->IsClosed());
  Settle(600);
  EXPECT_TRUE(Gone(handle));
  EXPECT_EQ(Answers(), std::vector<int32_t>{kCancel});
}

// A box with only OK has no Cancel record to post when its countdown runs
// out, and closes all the same.
TEST_F(MessageBoxTest, AnOkOnlyBoxClosesSilentlyWhenItsCountdownEnds) {
  MessageBoxObject* box = MakeBox(true, false, 1);
  EXPECT_EQ(box->GetCancelButton(), nullptr);
  const int32_t handle = box->GetHandle();
  Settle(2200);
  EXPECT_TRUE(Answers().empty());
  EXPECT_TRUE(scene_->received.empty());
  Settle(600);
  EXPECT_TRUE(Gone(handle));
}

// OK clicked while the countdown shows 0 answers OK only; a second click,
// or a second answer of any kind, while the box fades does nothing more.
TEST_F(MessageBoxTest, TheBoxAnswersOnceAndItsButtonsAreDeadWhileItFades) {
  MessageBoxObject* box = MakeBox(true, true, 1);
  const int32_t handle = box->GetHandle();
  Settle(1100);
  ASSERT_EQ(box->GetCountdown(), 0);
  Click(270, 280);
  EXPECT_EQ(Answers(), std::vector<int32_t>{kOk});
  EXPECT_EQ(scene_->Of(kOk).at(0).record.p1, 11);
  ASSERT_FALSE(Gone(handle));
  EXPECT_TRUE(box->IsClosed());
  EXPECT_FALSE(box->GetOkButton()->IsActive());
  EXPECT_FALSE(box->GetCancelButton()->IsActive());
  // Clicked again, and both answers handed to it directly, mid-fade.
  Click(270, 280);
  Click(370, 280);
  for (int32_t message : {EV_MSGBOX_OK, EV_MSGBOX_CANCEL, EV_MSGBOX_COUNTDOWN}) {
    MessageRecord again;
    box->HandleMessage(MakeMessage(&again, handle, message));
  }
  Settle(1500);
  EXPECT_EQ(Answers(), std::vector<int32_t>{kOk});
  EXPECT_TRUE(Gone(handle));
  // Nothing is left of it, and nothing runs for it.
  EXPECT_EQ(objects_->GetEventCount(), 0u);
}

// The fade-out: a tenth less alpha a run, then the box and every part of
// it are deleted.
TEST_F(MessageBoxTest, ClosingFadesTheBoxOutThenDeletesItWithItsParts) {
  MessageBoxObject* box = MakeBox(true, true, 5);
  const std::vector<int32_t> parts{box->GetHandle(), box->GetCanvas()->GetHandle(),
                                   box->GetOkButton()->GetHandle(), box->GetCancelButton()->GetHandle(),
                                   box->GetCountdownCanvas()->GetHandle()};
  Click(370, 280);
  EXPECT_EQ(Answers(), std::vector<int32_t>{kCancel});
  std::vector<double> alphas{box->GetAlpha()};
  for (int ms = 0; ms < 1000 && !Gone(parts[0]); ++ms) {
    if (box->GetAlpha() != alphas.back()) alphas.push_back(box->GetAlpha());
    // Every part fades with the box.
    EXPECT_EQ(box->GetCountdownCanvas()->GetAlpha(), box->GetAlpha());
    EXPECT_EQ(box->GetOkButton()->GetCanvas()->GetAlpha(), box->GetAlpha());
    Settle(1);
  }
  ASSERT_GE(alphas.size(), 10u);
  for (size_t i = 1; i < alphas.size(); ++i) EXPECT_LT(alphas[i], alphas[i - 1]) << i;
  EXPECT_EQ(alphas.back(), 0.0);
  for (int32_t handle : parts) EXPECT_TRUE(Gone(handle)) << handle;
  Settle();
  EXPECT_EQ(Pixel(320, 240), kBackgroundPixel);
}

TEST_F(MessageBoxTest, DraggingTheBodyMovesTheWholeBox) {
  MessageBoxObject* box = MakeBox(true, true, 9);
  const double okX = box->GetOkButton()->GetX(), countX = box->GetCountdownCanvas()->GetX();
  using plat::MouseButton;
  Play(plat::InputScript().Move(240, 200).Down(MouseButton::Left, 240, 200).Move(250, 210).Move(300, 230));
  Release(300, 230);
  EXPECT_EQ(box->GetX(), 320 + 60);
  EXPECT_EQ(box->GetY(), 240 + 30);
  EXPECT_EQ(box->GetOkButton()->GetX(), okX + 60);
  EXPECT_EQ(box->GetCountdownCanvas()->GetX(), countX + 60);
  EXPECT_TRUE(Answers().empty());
  // The buttons still answer where they went.
  Click(270 + 60, 280 + 30);
  EXPECT_EQ(Answers(), std::vector<int32_t>{kOk});
}

// Through the object services: a centred box sized for its text, faded in,
// kept as a picture.
TEST_F(MessageBoxTest, TheObjectServicesShowTheirBoxesOnThisWidget) {
  MessageRecord ok, cancel;
  MakeMessage(&ok, scene_->GetHandle(), kOk);
  MakeMessage(&cancel, scene_->GetHandle(), kCancel);
  ASSERT_NE(scene_->ShowMessageBox("确定要离开牌桌吗？\n离开后本局由电脑代打。", &ok, &cancel, 10), 0u);
  Settle(500);
  SaveWindow("widget_message_box.png");
  // The OK button's face (the settings' colour) is on the screen, left of
  // the centre, on the bottom row; a press on the body answers nothing.
  const Shown shown = Window();
  const int magenta =
      shown.Count(200, 200, 320, 330, [](uint32_t p) { return p == Over(PixelOf(0xff0080), 0); });
  EXPECT_GT(magenta, 500);
  Click(300, 240);
  EXPECT_TRUE(Answers().empty());
}

// A box opened through the object services of a plain scene is the
// engine's own: the OK face clicked on the screen answers once, the box
// fades out with its buttons dead, and then nothing is left of it.
TEST_F(MessageBoxTest, AServicesBoxAnswersOnceAndFadesOutWithDeadButtons) {
  MessageRecord ok, cancel;
  MakeMessage(&ok, scene_->GetHandle(), kOk, 31);
  MakeMessage(&cancel, scene_->GetHandle(), kCancel, 32);
  const size_t before = objects_->GetObjectCount();
  ASSERT_NE(scene_->ShowMessageBox("牌局已结束。", &ok, &cancel, -1), 0u);
  // The box, its body and two buttons with their canvases.
  EXPECT_GT(objects_->GetObjectCount(), before + 3);
  Settle(500);
  // Where the OK face is on the screen: the settings' colour, left of the
  // centre line.
  const uint32_t face = Over(PixelOf(kDefaultMsgBoxButtonColour), 0);
  const Shown shown = Window();
  int32_t left = kWindowWidth, right = -1, top = kWindowHeight, bottom = -1;
  for (int32_t y = 0; y < kWindowHeight; ++y)
    for (int32_t x = 0; x < kWindowWidth / 2; ++x)
      if (shown.At(x, y) == face) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "no OK face on the screen";
  EXPECT_EQ(right - left + 1, kMsgBoxButtonWidth - 2) << "one face inside its one-pixel border";
  const int32_t x = (left + right) / 2, y = (top + bottom) / 2;
  BaseObject* picked = objects_->PickAt(x, y);
  ASSERT_NE(picked, nullptr);
  auto* button = dynamic_cast<TextButton*>(picked);
  if (!button) button = dynamic_cast<TextButton*>(picked->GetParent());
  ASSERT_NE(button, nullptr) << "the face belongs to a text button";
  const int32_t buttonHandle = button->GetHandle();
  Click(x, y);
  ASSERT_EQ(Answers(), std::vector<int32_t>{kOk});
  EXPECT_EQ(scene_->Of(kOk).at(0).record.p1, 31);
  ASSERT_FALSE(Gone(buttonHandle));
  EXPECT_FALSE(button->IsActive()) << "dead while the box fades";
  // Fading: the face grows darker run by run, and clicks on it do nothing.
  const uint32_t fullRed = Pixel(x, y) >> 16 & 0xFF;
  Click(x, y);
  Settle(60);
  const uint32_t laterRed = Pixel(x, y) >> 16 & 0xFF;
  EXPECT_LT(laterRed, fullRed);
  Settle(1500);
  EXPECT_EQ(Answers(), std::vector<int32_t>{kOk});
  EXPECT_TRUE(Gone(buttonHandle));
  EXPECT_EQ(objects_->GetObjectCount(), before);
  EXPECT_EQ(Pixel(x, y), kBackgroundPixel);
}

// Answered while it is still fading in, the box stops fading in, fades out
// and goes; the answer is given once.
TEST_F(MessageBoxTest, ABoxAnsweredWhileFadingInStillFadesOutAndGoes) {
  MessageRecord ok;
  MakeMessage(&ok, scene_->GetHandle(), kOk, 41);
  const size_t before = objects_->GetObjectCount();
  ASSERT_NE(scene_->ShowMessageBox("网络断开，请重新登录。", &ok, nullptr, -1), 0u);
  Settle(70);  // two or three runs of the fade-in
  BaseObject* body = objects_->PickAt(kWindowWidth / 2, kWindowHeight / 2);
  ASSERT_NE(body, nullptr);
  BaseObject* box = body->GetParent();
  ASSERT_NE(dynamic_cast<MessageBoxObject*>(box), nullptr);
  const int32_t handle = box->GetHandle();
  ASSERT_LT(box->GetAlpha(), 1.0);
  MessageRecord answer;
  box->HandleMessage(MakeMessage(&answer, handle, EV_MSGBOX_OK));
  Settle(1500);
  EXPECT_EQ(Answers(), std::vector<int32_t>{kOk});
  EXPECT_TRUE(Gone(handle));
  EXPECT_EQ(objects_->GetObjectCount(), before);
  EXPECT_EQ(objects_->GetEventCount(), 0u);
}

// The details box is the same widget: 300 x 200 on its green back, centred,
// with no buttons and no countdown.
TEST_F(MessageBoxTest, TheDetailsBoxIsAButtonlessBoxOfThisWidget) {
  scene_->ShowSystemDetails();
  Settle(500);
  BaseObject* body = objects_->PickAt(kWindowWidth / 2, kWindowHeight / 2 + 80);
  ASSERT_NE(body, nullptr);
  auto* box = dynamic_cast<MessageBoxObject*>(body->GetParent());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetCanvas(), body);
  EXPECT_EQ(box->GetOkButton(), nullptr);
  EXPECT_EQ(box->GetCancelButton(), nullptr);
  EXPECT_EQ(box->GetCountdownCanvas(), nullptr);
  EXPECT_EQ(box->GetAlpha(), 1.0);
  const Shown shown = Window();
  const uint32_t back = Over(PixelOf(0x8000), 0);
  EXPECT_EQ(shown.At(kWindowWidth / 2 - 140, kWindowHeight / 2 + 90), back);
  EXPECT_EQ(shown.At(kWindowWidth / 2 + 140, kWindowHeight / 2 - 90), back);
  EXPECT_EQ(shown.At(kWindowWidth / 2 - 155, kWindowHeight / 2), kBackgroundPixel) << "300 wide, no more";
  SaveWindow("widget_details_box.png");
}

}  // namespace
