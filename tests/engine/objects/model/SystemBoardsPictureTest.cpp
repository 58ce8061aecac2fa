// The service layer's boards as a player sees them: on a headless window
// with the real object and paint modules, in virtual time, a card with its
// drop shadow, the system board with a notice, the statistics overlay after
// its first refresh, and a message box (laid out and drawn by the service
// layer on a stand-in widget with OK, Cancel and a countdown) faded in.
// Chosen pixels of the window are probed; the window is kept as
// "system_boards.png" in the artefacts folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/display/WindowMessages.h"
#include "tests/engine/objects/FakeModules.h"
#include "tests/engine/objects/PaintedObjectKernel.h"
#include "tests/engine/objects/model/StandInMessageBox.h"
#include "tests/platform/display/Artefacts.h"

namespace {

constexpr int kWidth = 480, kHeight = 320;
constexpr uint32_t kBackgroundRef = 0x305048;  // COLORREF: a dark table green

// Within one step on each channel: canvases are blended by their alpha,
// which leaves a full channel one step below its value.
bool Near(uint32_t p, uint32_t q) {
  for (int shift : {0, 8, 16}) {
    const int a = int(p >> shift & 0xff), b = int(q >> shift & 0xff);
    if (a - b > 1 || b - a > 1) return false;
  }
  return true;
}

uint32_t Red(uint32_t p) {
  return p >> 16 & 0xff;
}
uint32_t Green(uint32_t p) {
  return p >> 8 & 0xff;
}
uint32_t Blue(uint32_t p) {
  return p & 0xff;
}

class SystemBoardsPictureTest : public PaintedObjectKernel {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    StartPaintedKernel("boards", kWidth, kHeight, kBackgroundRef);
    if (HasFatalFailure()) return;
    api_ = new BoxApi();
    module_->AddObject(api_, nullptr);
  }
  BoxApi* api_ = nullptr;
  FakePaintModule images_;
};

TEST_F(SystemBoardsPictureTest, BoardsOverlayAndMessageBoxOnTheWindow) {
  // A card: white with a red mark, at the left.
  ImageInfo& card = images_.AddImage("card", 50, 70, {}, 0xfff8f8f8);
  auto* cardPixels = reinterpret_cast<uint32_t*>(card.pixels.get());
  for (int y = 25; y < 45; ++y)
    for (int x = 17; x < 33; ++x) cardPixels[y * 50 + x] = 0xffc02020;
  const ImageRef cardRef = images_.GetImageRef("card");
  Sprite* sprite = api_->CreateSprite(&cardRef);
  sprite->SetPosition(60, 240);
  sprite->Show();
  sprite->Invalidate();
  Canvas* shadow = api_->CreateShadow(sprite);
  ASSERT_NE(shadow, nullptr);

  api_->ShowSystemBoard("系统公告：今晚十二点停机维护，请提前结束牌局。", 0);
  api_->ShowStats(true);
  const MessageRecord ok{api_->GetHandle(), 1, 0, 0}, cancel{api_->GetHandle(), 2, 0, 0};
  ASSERT_NE(api_->ShowMessageBox("确定要离开牌桌吗？\n离开后本局由电脑代打。", &ok, &cancel, 10), 0u);
  Canvas* board = dynamic_cast<Canvas*>(api_->FindSystemBoard());
  ASSERT_NE(board, nullptr);
  board->SetPosition(kWidth / 2, 36);  // dragged up out of the box's way
  board->Invalidate();
  for (int i = 0; i < 14; ++i) Step(30);  // fades done
  Step(1000);                             // the overlay's first refresh is drawn

  module_->RedrawAll();
  plat::DispatchPending();
  std::vector<uint32_t> shown;
  plat::SIZE size;
  ASSERT_TRUE(plat::ReadWindowPixels(window_, &shown, &size));
  ASSERT_EQ(size, (plat::SIZE{kWidth, kHeight}));
  EXPECT_TRUE(plat::SaveWindowPng(window_, plat::testing::ArtefactPath("system_boards.png")));
  const auto at = [&](double x, double y) { return shown[size_t(y) * kWidth + size_t(x)] & 0xffffff; };
  const uint32_t background = 0x485030;  // 0x00BBGGRR shown as 0xRRGGBB

  // The board: white outer ring, black ring, green inside.
  const double boardLeft = board->GetLeft(), boardTop = board->GetTop();
  EXPECT_TRUE(Near(at(boardLeft, board->GetY()), 0xffffff));
  EXPECT_TRUE(Near(at(boardLeft + 1, board->GetY()), 0));
  EXPECT_TRUE(Near(at(boardLeft + 4, boardTop + 4), 0x008000));
  // The overlay: red ink at the top left over the table.
  int red = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) red += Red(at(x, y)) > 200 && Green(at(x, y)) < 80 && Blue(at(x, y)) < 80;
  EXPECT_GT(red, 30);
  // The box: its back colour beside the text, white ink on its first line,
  // the OK plate grey with dark caption ink.
  StandInMessageBox& box = *api_->boxes.at(0);
  Canvas& body = *box.GetCanvas();
  EXPECT_TRUE(Near(at(body.GetLeft() + 4, body.GetTop() + 4), 0x008000));
  int ink = 0;
  for (int y = 10; y < 26; ++y)
    for (int x = 0; x < body.GetPixelWidth(); ++x)
      ink += (at(body.GetLeft() + x, body.GetTop() + y) & 0xf0f0f0) == 0xf0f0f0;
  EXPECT_GT(ink, 40);
  BaseObject* okButton = box.GetOkButton();
  EXPECT_TRUE(Near(at(okButton->GetLeft() + 3, okButton->GetTop() + 3), 0xc0c0c0));
  EXPECT_TRUE(Near(at(okButton->GetLeft(), okButton->GetY()), 0x404040));
  // The card, and its shadow darkening the table right of and below it.
  EXPECT_EQ(at(60, 240), 0xc02020u);
  const uint32_t underShadow = at(sprite->GetRight() + 1, sprite->GetY());
  EXPECT_LT(Green(underShadow), Green(background));
  EXPECT_EQ(at(sprite->GetLeft() - 3, sprite->GetY()), background);
}

}  // namespace
