// The wait bar's gradient, its rotation both ways, its timer and its picture.
#include "net/WaitBar.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/msg/Message.h"

namespace {

using plat::RGB;
using Colors = CWaitBar::Colors;

// Block 3 holds the peak and the others step away from it on both sides, so 2 equals 4 and 1
// equals 5. Red on white has a step of 255 / 3 = 85: green goes 0, 85, 170 and reaches 255 in
// block 0.
TEST(WaitBarTest, GradientsFadeFromThePeakTowardsTheBase) {
  struct Case {
    const char* name;
    // A COLORREF keeps red in its lowest byte, so 0x1A462E is red 0x2E = 46, green 0x46 = 70 and
    // blue 0x1A = 26.
    plat::COLORREF peak, base;
    Colors expected;
  };
  const plat::COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
  const Case cases[] = {
      {"red on white",
       red,
       white,
       {white, RGB(255, 170, 170), RGB(255, 85, 85), red, RGB(255, 85, 85), RGB(255, 170, 170)}},
      {"peak equal to base",
       RGB(9, 99, 199),
       RGB(9, 99, 199),
       {RGB(9, 99, 199), RGB(9, 99, 199), RGB(9, 99, 199), RGB(9, 99, 199), RGB(9, 99, 199),
        RGB(9, 99, 199)}},
      // A channel 2 above the base gets a step of 0 and keeps the peak's value
      // everywhere; one 2 below gets the base's value in every other block.
      {"channels less than 3 from the base",
       RGB(102, 98, 100),
       RGB(100, 100, 100),
       {RGB(102, 100, 100), RGB(102, 100, 100), RGB(102, 100, 100), RGB(102, 98, 100), RGB(102, 100, 100),
        RGB(102, 100, 100)}},
      // Peak (46, 70, 26) under the base (115, 148, 66): steps -23, -26 and
      // -13 (-40 / 3 truncated toward zero), the blue stopping short of the base.
      {"the communication dialog's default colours",
       0x1A462E,
       0x429473,
       {RGB(115, 148, 65), RGB(92, 122, 52), RGB(69, 96, 39), RGB(46, 70, 26), RGB(69, 96, 39),
        RGB(92, 122, 52)}},
  };
  for (const Case& c : cases) {
    const Colors got = CWaitBar::ComputeGradient(c.peak, c.base);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(WaitBarTest, TicksMoveTheColoursEitherWayAndSixBringThemBack) {
  const plat::COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
  const Colors start = CWaitBar::ComputeGradient(red, white);
  // The rotations work in place, so each gets its own copy and start stays as the reference. Right
  // brings the last colour to the front, left sends the first one to the end.
  Colors right = start, left = start;
  CWaitBar::RotateRight(right);
  CWaitBar::RotateLeft(left);
  EXPECT_EQ(right,
            (Colors{RGB(255, 170, 170), white, RGB(255, 170, 170), RGB(255, 85, 85), red, RGB(255, 85, 85)}));
  EXPECT_EQ(left,
            (Colors{RGB(255, 170, 170), RGB(255, 85, 85), red, RGB(255, 85, 85), RGB(255, 170, 170), white}));

  // Direction 1 turns right and 0 turns left. The ticks are direct calls to OnTimer, so this needs
  // neither a window nor a running timer.
  for (int direction : {1, 0}) {
    CWaitBar bar;
    bar.SetColors(red, white);
    bar.SetDirection(direction);
    bar.OnTimer(CWaitBar::kTimerId);
    EXPECT_EQ(bar.GetBlockColors(), direction ? right : left);
    bar.OnTimer(7);  // another timer's tick moves nothing
    EXPECT_EQ(bar.GetBlockColors(), direction ? right : left);
    // Starts at 1 because one tick has already been made: five more complete the round of six.
    for (int i = 1; i < 6; ++i) bar.OnTimer(CWaitBar::kTimerId);
    EXPECT_EQ(bar.GetBlockColors(), start) << "direction " << direction;
  }
}

TEST(WaitBarTest, DrawsSixBlocksAndTheLastReachesTheRightEdge) {
  const plat::COLORREF base = RGB(1, 2, 3);
  const Colors colors = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0),
                         RGB(40, 0, 0), RGB(50, 0, 0), RGB(60, 0, 0)};
  // 100 / 6 gives blocks of 16 pixels and leaves 4 over, so the last block is 20 wide; 96 divides
  // evenly; 5 gives a block width of 0, and the last colour fills the whole bar.
  for (int width : {100, 96, 5}) {
    const int height = 4, stride = width + 3;
    std::vector<uint32_t> px(static_cast<size_t>(stride) * height, 0xDEADBEEF);
    CWaitBar::DrawBlocks(colors, base, px.data(), width, height, stride);
    const int w = width / 6;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int block = w ? std::min(x / w, 5) : 5;
        // The picture keeps red in bits 16 to 23 under a full alpha, unlike a COLORREF: block 2
        // has red 30 and gives 0xFF1E0000. The base colour is expected nowhere.
        const uint32_t want = 0xFF000000u | (static_cast<uint32_t>(10 * (block + 1)) << 16);
        ASSERT_EQ(px[y * stride + x], want) << "width " << width << " at " << x << "," << y;
      }
      EXPECT_EQ(px[y * stride + width], 0xDEADBEEFu) << "the stride's spare pixels stay";
    }
  }
}

TEST(WaitBarTest, TheTimerAnimatesUntilStopped) {
  CWaitBar bar;
  ASSERT_TRUE(bar.Create(nullptr, 60, 6));
  bar.SetColors(RGB(255, 0, 0), RGB(255, 255, 255));
  int paints = 0;
  uint32_t firstPixel = 0;
  bar.SetPaintCallback([&](const plat::PixelRows& rows) {
    ++paints;
    firstPixel = rows.pixels[0];
  });
  // Paints before it returns, so the count is 1 with no message pumped. The first pixel belongs to
  // block 0, which is still the white base.
  bar.Redraw();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(firstPixel, 0xFFFFFFFFu);
  bar.Start(5);
  bar.Start(5);  // restarting replaces the timer
  EXPECT_TRUE(bar.IsRunning());
  const uint64_t end = plat::GetTickCount64() + 2000;
  plat::MSG msg;
  // Needs two timer paints on top of the one from Redraw, and gives up after 2 seconds.
  while (paints < 3 && plat::GetTickCount64() < end) {
    plat::MsgWaitForMultipleObjects({}, 10);
    while (plat::PeekMessage(&msg, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
  }
  ASSERT_GE(paints, 3);
  bar.Stop();
  EXPECT_FALSE(bar.IsRunning());
  const int stopped = paints;
  // Ticks have time to arrive and are dispatched here, so one left in the queue by Stop would
  // raise the count too.
  plat::MsgWaitForMultipleObjects({}, 30);
  while (plat::PeekMessage(&msg, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
  EXPECT_EQ(paints, stopped);
}

}  // namespace
