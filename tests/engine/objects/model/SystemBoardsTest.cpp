// The service layer's boards and canvases on the real object module: the
// system board (size for its text, centred, draggable, faded in, hidden
// after its seconds), the statistics overlay and its one refresh, the
// message box laid out on a stand-in widget (sizes, button places, depth,
// colours from the settings), the details box, and the drop shadow of a
// picture object.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/Control.h"
#include "engine/objects/model/ObjectApi.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/MessageBoxLayout.h"
#include "engine/objects/widgets/MessageBoxParts.h"
#include "tests/engine/objects/FakeModules.h"
#include "tests/engine/objects/model/StandInMessageBox.h"
#include "tests/engine/objects/module/ModuleTestKit.h"

namespace {

// Drives the service layer from outside: a BoxApi is put into the real object module, called as a
// client would, and judged by the objects it leaves there. The tests find the resulting canvas by
// name, through the api's list of boxes or from the returned pointer, then read its size, place
// and pixels. Fades, hiding and refreshes run on the test clock, so they advance with Step.
// ModuleTest::SetUp has to run first, because core and module come from it. ShadowTest adds a
// store of images to the same fixture.
class SystemBoardsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    core->SetDefaultSettings();
    api = new BoxApi();
    module->AddObject(api, nullptr);
  }
  Canvas* Board() { return dynamic_cast<Canvas*>(api->FindSystemBoard()); }
  Canvas* Note() { return dynamic_cast<Canvas*>(api->FindObject(kStatsNoteName)); }
  // Pixels of the canvas in rows [top, bottom) whose colour (alpha left out)
  // is `colour` in the bits of `mask` (text ink is blended: its strongest
  // pixels are one step below full).
  static int Count(const Canvas& canvas, int top, int bottom, uint32_t colour, uint32_t mask = 0xffffff) {
    int n = 0;
    // Rows are scanned over their full width, so border pixels of the same colour are counted too
    // and a caller has to allow for them.
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < canvas.GetPixelWidth(); ++x)
        n += (canvas.GetPixelColour(x, y) & mask) == (colour & mask);
    return n;
  }
  // Keeps the upper four bits of each channel: ink blended to 0xf7 becomes 0xf0, the same as full
  // 0xff, while 0xef becomes 0xe0 and is not counted.
  static constexpr uint32_t kInk = 0xf0f0f0;

  BoxApi* api = nullptr;
};

TEST_F(SystemBoardsTest, SystemBoardFitsItsTextAndFadesInCentred) {
  ASSERT_NE(api->ShowSystemBoard("公告", 0), 0u);
  Canvas* board = Board();
  ASSERT_NE(board, nullptr);
  // 4 bytes at size 15: 4 x 15 / 2 = 30 wide, and 10 of margin on each side.
  EXPECT_EQ(board->GetPixelWidth(), 50);
  // The text takes the 30 pixels between the margins.
  EXPECT_EQ(board->GetPixelHeight(), board->MeasureText("公告", 50) + 20);
  EXPECT_EQ(board->GetWidth(), 50);
  EXPECT_EQ(board->GetX(), 200);
  EXPECT_EQ(board->GetY(), 150);
  EXPECT_EQ(board->GetLayer(), OBJECT_TOPMOST_LAYER);
  EXPECT_NE(board->FindHandler(EV_LBUTTON_DRAG), nullptr) << "the user can drag it away";
  EXPECT_EQ(board->GetAlpha(), 0);
  EXPECT_TRUE(board->IsVisible());
  // Outer ring white, then black, then the green back colour and black text.
  EXPECT_EQ(board->GetPixelColour(0, 5), 0xffffffu);
  EXPECT_EQ(board->GetPixelColour(1, 5), 0u);
  EXPECT_EQ(board->GetPixelColour(3, 3), 0x8000u);
  // Count runs over the whole width, so four black pixels a row are taken off for the border. The
  // mask keeps the top two bits of each channel: blended text up to 0x3f still counts as black,
  // while the back colour 0x8000 keeps its bit and does not.
  EXPECT_GT(Count(*board, 10, board->GetPixelHeight() - 10, 0, 0xc0c0c0) - 4 * (board->GetPixelHeight() - 20),
            10)
      << "text drawn";
  for (int i = 0; i < 12; ++i) Step(30);
  EXPECT_EQ(board->GetAlpha(), 1.0);
  for (int i = 0; i < 200; ++i) Step(30);
  EXPECT_TRUE(board->IsVisible()) << "no seconds: never hidden";
}

TEST_F(SystemBoardsTest, SystemBoardHidesAfterItsSeconds) {
  const uint64_t result = api->ShowSystemBoard("维护通知", 3);
  ASSERT_NE(result, 0u);
  const uint32_t start = Now();
  Canvas* board = Board();
  while (Now() - start < 2990) Step(10);
  EXPECT_TRUE(board->IsVisible());
  // The 3000 ms run from the board's first update, which comes with a Step and not with the call,
  // so two more steps past 2990 are needed before it must be gone.
  Step(10);
  Step(10);
  EXPECT_FALSE(board->IsVisible()) << "hidden 3000 ms after its first run";
}

TEST_F(SystemBoardsTest, SystemBoardIsReusedAndKeepsItsPictureWithoutText) {
  api->ShowSystemBoard(std::string(200, 'x').c_str(), 0);
  Canvas* board = Board();
  // 200 bytes would ask for 200 x 15 / 2 = 1500 pixels; the text part is capped at 200 and the two
  // margins of 10 come on top.
  EXPECT_EQ(board->GetPixelWidth(), 200 + 20) << "no wider than half the screen";
  const int height = board->GetPixelHeight();
  const uint32_t inside = board->GetPixelColour(12, 12);
  api->HideSystemBoard();
  Step();
  EXPECT_FALSE(board->IsVisible());
  // Null text shows again what was last drawn: same object, same size, same pixels.
  api->ShowSystemBoard(nullptr, 0);
  EXPECT_EQ(Board(), board);
  EXPECT_TRUE(board->IsVisible());
  EXPECT_EQ(board->GetPixelHeight(), height);
  EXPECT_EQ(board->GetPixelColour(12, 12), inside);
  api->ShowSystemBoard("短", 0);
  EXPECT_EQ(Board(), board);
  EXPECT_EQ(board->GetPixelWidth(), 2 * 15 / 2 + 20);
}

TEST_F(SystemBoardsTest, BoardNamesTakenByOtherObjectsMakeNoBoards) {
  // Plain objects take both names before any board exists. The service must neither draw into them
  // nor make a second object of the same name.
  BaseObject* plain = api->CreateObject();
  plain->SetName(kSystemBoardName);
  BaseObject* other = api->CreateObject();
  other->SetName(kStatsNoteName);
  const size_t objects = module->GetObjectCount();
  EXPECT_EQ(api->ShowSystemBoard("text", 3), 0u);
  api->ShowStats(true);
  EXPECT_EQ(module->GetObjectCount(), objects);
  Step();
  // ShowStats gives the test no result, so the event count shows that no refresh was left behind
  // for an overlay that was never made.
  EXPECT_EQ(module->GetEventCount(), 0u);
}

TEST_F(SystemBoardsTest, StatisticsOverlayKeepsOneRefresh) {
  paint->fps = 59.5;
  const size_t events = module->GetEventCount();
  api->ShowStats(true);
  Canvas* note = Note();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetPixelWidth(), 100);
  EXPECT_EQ(note->GetX(), 50);
  EXPECT_EQ(note->GetY(), 50);
  EXPECT_EQ(note->GetLayer(), OBJECT_TOPMOST_LAYER);
  Step();
  EXPECT_EQ(module->GetEventCount(), events + 1);
  EXPECT_GT(Count(*note, 0, 60, 0x0000ff, kInk), 20) << "its first run writes in red";
  api->ShowStats(true);
  Step();
  EXPECT_EQ(module->GetEventCount(), events + 1) << "the first refresh was cancelled";
  EXPECT_EQ(Note(), note);
  // Refreshed every second: wiped and written again.
  note->Clear();
  // The test wiped the canvas, so new ink can only come from a refresh: none after 500 ms, one by
  // 500 + 600 = 1100 ms.
  Step(500);
  EXPECT_EQ(Count(*note, 0, 60, 0x0000ff, kInk), 0);
  Step(600);
  EXPECT_GT(Count(*note, 0, 60, 0x0000ff, kInk), 20);
  api->ShowStats(false);
  Step();
  EXPECT_FALSE(note->IsVisible());
  EXPECT_EQ(module->GetEventCount(), events);
}

TEST_F(SystemBoardsTest, MessageBoxOfOneShortLine) {
  api->SetIntSetting(GCS_MSGBOX_BORDER_COLOR, 0x00ffff);
  const MessageRecord ok{api->GetHandle(), 1, 0, 0};
  ASSERT_NE(api->ShowMessageBox("确定退出吗？", &ok, nullptr, -1), 0u);
  ASSERT_EQ(api->boxes.size(), 1u);
  StandInMessageBox& box = *api->boxes[0];
  Canvas& body = *box.GetCanvas();
  // The widget is created at 10x10 and gets its real size only afterwards, once the height of the
  // text is known.
  EXPECT_EQ(box.created, "10x10 ok -1");
  const int32_t line = body.MeasureText("确定退出吗？", 200);
  ASSERT_GT(line, 0);
  EXPECT_EQ(body.GetPixelWidth(), 200);
  EXPECT_EQ(body.GetPixelHeight(), kMessageBoxBaseHeight + line);
  EXPECT_EQ(body.GetWidth(), 200);
  // Centred on the screen, above the screens, still transparent.
  EXPECT_EQ(box.GetX(), 200);
  EXPECT_EQ(box.GetY(), 150);
  ObjectState own;
  box.GetState(&own);
  EXPECT_EQ(own.z, kMessageBoxZ);
  EXPECT_EQ(box.GetAlpha(), 0);
  // The OK button on the centre line, 20 pixels above the bottom edge.
  BaseObject* button = box.GetOkButton();
  EXPECT_EQ(button->GetX(), body.GetX());
  EXPECT_EQ(button->GetY(), body.GetY() + (kMessageBoxBaseHeight + line) / 2 - 20);
  // The border colour outside, black inside it, the back colour, white text.
  EXPECT_EQ(body.GetPixelColour(0, 30), 0x00ffffu);
  EXPECT_EQ(body.GetPixelColour(1, 30), 0u);
  EXPECT_EQ(body.GetPixelColour(3, 3), 0x8000u);
  EXPECT_GT(Count(body, 10, 10 + line, 0xffffff, kInk), 20);
  EXPECT_EQ(Count(body, 10 + line, body.GetPixelHeight() - 3, 0xffffff, kInk), 0) << "one line of text";
  for (int i = 0; i < 12; ++i) Step(30);
  EXPECT_EQ(box.GetAlpha(), 1.0) << "faded in";
  EXPECT_EQ(button->GetAlpha(), 1.0);
}

TEST_F(SystemBoardsTest, MessageBoxWidensForATallTextAndPlacesBothButtons) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "这是一行很长的说明文字，用来测试消息框会变宽。\n";
  const MessageRecord ok{api->GetHandle(), 1, 0, 0}, cancel{api->GetHandle(), 2, 0, 0};
  ASSERT_NE(api->ShowMessageBox(text.c_str(), &ok, &cancel, 10), 0u);
  StandInMessageBox& box = *api->boxes[0];
  Canvas& body = *box.GetCanvas();
  // The width grows from 200 in steps of 50 up to 500. Where it stops depends on the measured
  // text, so only the range and the multiple are checked.
  EXPECT_GT(body.GetPixelWidth(), 200);
  EXPECT_LE(body.GetPixelWidth(), 500);
  EXPECT_EQ(body.GetPixelWidth() % 50, 0);
  BaseObject* okButton = box.GetOkButton();
  BaseObject* cancelButton = box.GetCancelButton();
  EXPECT_LT(okButton->GetX(), body.GetX());
  EXPECT_GT(cancelButton->GetX(), body.GetX());
  EXPECT_EQ(okButton->GetY(), cancelButton->GetY());
  EXPECT_EQ(box.GetCountdownCanvas()->GetX(), body.GetRight() - 10);
  EXPECT_LT(box.GetCountdownCanvas()->GetY(), okButton->GetTop());
}

// A service layer that gives no box widget shows no box and says so.
TEST_F(SystemBoardsTest, WithoutAMessageBoxWidgetNothingIsShown) {
  class NoBoxApi : public ObjectApi {
   protected:
    MessageBoxParts* NewMessageBox() override { return nullptr; }
  };
  auto* plain = new NoBoxApi();
  module->AddObject(plain, nullptr);
  // Counted after the service object itself has been added, so a difference would be a leftover of
  // the two calls. ShowSystemDetails returns nothing to the test, which leaves the count and the
  // log as evidence.
  const size_t objects = module->GetObjectCount();
  EXPECT_EQ(plain->ShowMessageBox("text", nullptr, nullptr, -1), 0u);
  plain->ShowSystemDetails();
  EXPECT_EQ(module->GetObjectCount(), objects);
  EXPECT_NE(DailyLog().find("no engine message box to show"), std::string::npos);
}

TEST_F(SystemBoardsTest, SystemDetailsBox) {
  api->ShowSystemDetails();
  ASSERT_EQ(api->boxes.size(), 1u);
  StandInMessageBox& box = *api->boxes[0];
  EXPECT_EQ(box.created, "300x200 - -1");
  Canvas& body = *box.GetCanvas();
  EXPECT_EQ(body.GetPixelColour(0, 100), 0u);
  EXPECT_EQ(body.GetPixelColour(299, 199), 0u);
  EXPECT_EQ(body.GetPixelColour(290, 190), 0x8000u);
  EXPECT_GT(Count(body, 0, 120, 0xffffff, kInk), 100) << "six lines of white text";
  EXPECT_EQ(box.GetX(), 200);
  for (int i = 0; i < 12; ++i) Step(30);
  EXPECT_EQ(box.GetAlpha(), 1.0);
}

// ---- Drop shadow -----------------------------------------------------------------

class ShadowTest : public SystemBoardsTest {
 protected:
  Sprite* Opaque(uint16_t w, uint16_t h) {
    // Fully opaque, so the expected shadow alphas depend on geometry alone; grey, so a shadow that
    // took over the colour would not read as black.
    images.AddImage("opaque", w, h, {}, 0xff808080);
    const ImageRef ref = images.GetImageRef("opaque");
    Sprite* sprite = api->CreateSprite(&ref);
    sprite->SetPosition(100, 100);
    sprite->Show();
    return sprite;
  }
  FakePaintModule images;
};

TEST_F(ShadowTest, AnOpaqueSpriteCastsASoftShadowBelowAndRightOfIt) {
  Sprite* sprite = Opaque(10, 10);
  Canvas* shadow = api->CreateShadow(sprite);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetPixelWidth(), 12);
  EXPECT_EQ(shadow->GetPixelHeight(), 12);
  // Two pixels off the sprite's centre: the shadow spans 96 to 108 against 95 to 105, so it starts
  // one pixel later and reaches three pixels further.
  EXPECT_EQ(shadow->GetX(), 102);
  EXPECT_EQ(shadow->GetY(), 102);
  EXPECT_EQ(shadow->GetZ(), sprite->GetZ() - 1e-7);
  EXPECT_TRUE(shadow->IsVisible());
  EXPECT_EQ(sprite->GetChildLink(shadow->GetHandle()), LINK_BODY);
  // The frame lands one pixel right and down (its last row and column left
  // out), blurred by the 3 x 3 mean of what each window holds.
  struct Probe {
    int x, y;
    uint32_t alpha;
  };
  // The shifted frame fills 1 to 9 in both directions. At (0, 0) the window is cut to 4 pixels and
  // holds one: 255 / 4 = 63. At (1, 1) it holds 4 of 9: 113. At (5, 0) it holds 3 of 6: 127. At
  // (10, 5) it holds 3 of 9: 85, and at (10, 10) 1 of 9: 28. Fractions are dropped.
  const Probe probes[] = {{0, 0, 63},  {1, 1, 113},  {5, 0, 127}, {0, 5, 127},
                          {5, 5, 255}, {10, 10, 28}, {11, 11, 0}, {10, 5, 85}};
  for (const Probe& p : probes) {
    EXPECT_EQ(shadow->GetPixelAlpha(p.x, p.y), p.alpha) << p.x << "," << p.y;
    EXPECT_EQ(shadow->GetPixelColour(p.x, p.y), 0u) << "black";
  }
}

TEST_F(ShadowTest, TheShadowGoesWithItsObject) {
  Sprite* sprite = Opaque(8, 6);
  sprite->Hide();
  Canvas* shadow = api->CreateShadow(sprite);
  ASSERT_NE(shadow, nullptr);
  EXPECT_FALSE(shadow->IsVisible()) << "shown only with a shown object";
  sprite->Show();
  EXPECT_TRUE(shadow->IsVisible());
  sprite->MoveBy(5, 0);
  // GetLeft + 4 is the centre of the 8-pixel sprite; the shadow's offset of 2 has to survive the
  // move.
  EXPECT_EQ(shadow->GetX(), sprite->GetLeft() + 4 + 2);
  sprite->Hide();
  EXPECT_FALSE(shadow->IsVisible());
  // Taken before the delete, since the shadow goes with its object and the pointer must not be
  // used afterwards.
  const int32_t handle = shadow->GetHandle();
  api->DeleteObject(sprite, false);
  EXPECT_EQ(api->GetObject(handle), nullptr);
}

TEST_F(ShadowTest, NoPictureNoShadow) {
  Sprite* empty = api->CreateSprite(nullptr);
  EXPECT_EQ(api->CreateShadow(empty), nullptr);
  EXPECT_EQ(api->CreateShadow(api->CreateObject()), nullptr);
  EXPECT_EQ(api->CreateShadow(nullptr), nullptr);
  Sprite* sprite = Opaque(4, 4);
  images.RemoveImage("opaque");
  EXPECT_EQ(api->CreateShadow(sprite), nullptr) << "its image is gone";
}

TEST_F(ShadowTest, ACanvasCastsTheShadowOfItsOwnAlpha) {
  Canvas* canvas = api->CreateCanvas(6, 4, NO_TINT);  // transparent
  canvas->SetPixel(0, 0, 0x123456);                   // one opaque pixel at its corner
  canvas->SetPosition(50, 50);
  Canvas* shadow = api->CreateShadow(canvas);
  ASSERT_NE(shadow, nullptr);
  // The pixel lands at (1, 1). Windows holding it divide 255 by their own size: 4 at the corner
  // gives 63, 6 on the top row gives 42, 9 inside gives 28. The window round (3, 3) starts at 2
  // and misses it.
  EXPECT_EQ(shadow->GetPixelAlpha(0, 0), 63u);
  EXPECT_EQ(shadow->GetPixelAlpha(2, 0), 42u);
  EXPECT_EQ(shadow->GetPixelAlpha(2, 2), 28u);
  EXPECT_EQ(shadow->GetPixelAlpha(3, 3), 0u);
}

}  // namespace
