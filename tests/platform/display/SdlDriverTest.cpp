// The SDL backend on SDL's own screenless drivers: "dummy" (what CI has) and
// "offscreen" (whose window surface can be read back).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"
#include "tests/platform/display/Artefacts.h"
#include "tests/platform/display/Recorder.h"

namespace plat {
namespace {

using testing::Recorder;

// Looks through the drivers built into this SDL. Finding one does not mean that it can start;
// OpenDisplay answers that in SetUp.
bool HasDriver(const char* name) {
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
    if (std::strcmp(SDL_GetVideoDriver(i), name) == 0) return true;
  return false;
}

// Diagonal bands of 25 pixels in four colours, with the low four bits varied by column so that a
// shifted frame shows. At (30, 0) the band is (1 + 0) % 4 = 1 and 30 & 15 = 14, which gives
// 0xFF20C040 ^ 0x0E = 0xFF20C04E.
std::vector<uint32_t> Bands(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  const uint32_t colours[] = {0xFFE03020, 0xFF20C040, 0xFF2040E0, 0xFFF0F0F0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = colours[(x / 25 + y / 25) % 4] ^ (x & 0x0F);
  return px;
}

// Dispatches until `done` holds or a second of real time passed.
template <class Done>
bool LoopUntil(Done done) {
  const uint64_t end = GetTickCount64() + 1000;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    // The short wait brings the loop back to the condition and the deadline even when no message
    // comes.
    MsgWaitForMultipleObjects({}, 5);
    DispatchPending();
  }
  return true;
}

class SdlDriver : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before a display is opened, but gtest still runs TearDown, so
    // CloseDisplay is also called with none open.
    if (!HasDriver(GetParam())) GTEST_SKIP() << "SDL has no " << GetParam() << " driver here";
    DisplayConfig config;
    config.backend = DisplayBackend::Sdl;
    config.sdlVideoDriver = GetParam();
    ASSERT_TRUE(OpenDisplay(config));
    rec_.then = [this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_PAINT) {
        RECT c;
        GetClientRect(w, &c);
        // The whole frame is rebuilt at the current client size on each paint, even for a small
        // update. It stays in a member so that tests can compare it with what is shown.
        frame_ = Bands(c.right, c.bottom);
        PresentUpdate(w, PixelRows{frame_.data(), c.right, c.bottom, c.right});
        return 0;
      }
      return DefDisplayProc(w, m, wp, lp);
    };
    DisplayWindowDesc d;
    d.title = "显示测试";
    d.width = 200;
    d.height = 150;
    d.resizable = true;
    wnd_ = CreateDisplayWindow(d, rec_.Proc());
    ASSERT_NE(wnd_, nullptr);
  }
  void TearDown() override { CloseDisplay(); }

  Recorder rec_;
  HWND wnd_ = nullptr;
  std::vector<uint32_t> frame_;
};

TEST_P(SdlDriver, PresentsTheFirstFrameAndReadsItBack) {
  // Painting happens inside the message loop, so there is no frame to read back until the present
  // count rises.
  ASSERT_TRUE(LoopUntil([&] { return GetPresentStats(wnd_).presents > 0; }));
  // Whole frames only (the offscreen driver shows its window twice, so it
  // may be painted twice).
  EXPECT_EQ(GetPresentStats(wnd_).pixels % (200u * 150u), 0u);
  std::vector<uint32_t> shown;
  SIZE size;
  ASSERT_TRUE(ReadWindowPixels(wnd_, &shown, &size));
  ASSERT_EQ(size, (SIZE{200, 150}));
  // Read-back pixels have alpha 0xFF, so the expected ones are put in the same form before whole
  // frames are compared.
  for (uint32_t& p : frame_) p |= 0xFF000000u;
  EXPECT_EQ(shown, frame_);
  EXPECT_TRUE(SaveWindowPng(wnd_, testing::ArtefactPath(std::string("sdl-") + GetParam() + ".png")));
  EXPECT_EQ(GetScreenDeviceCaps(BITSPIXEL), 32);
  RECT work;
  EXPECT_TRUE(GetWorkArea(&work));
  EXPECT_FALSE(IsRectEmpty(work));
}

TEST_P(SdlDriver, ADirtyRectangleIsAllThatIsPresentedAgain) {
  ASSERT_TRUE(LoopUntil([&] { return GetPresentStats(wnd_).presents > 0; }));
  // Takes the first frame out of the counts, so only a new present can end the wait below.
  ResetPresentStats(wnd_);
  const RECT r{20, 30, 70, 50};
  ASSERT_TRUE(InvalidateRect(wnd_, &r, false));
  ASSERT_TRUE(LoopUntil([&] { return GetPresentStats(wnd_).presents > 0; }));
  const PresentStats stats = GetPresentStats(wnd_);
  // Right and bottom edges are exclusive: 70 - 20 by 50 - 30 is 1000 pixels, where a whole frame
  // would be 30000.
  EXPECT_EQ(stats.pixels, 50u * 20u);
  EXPECT_EQ(stats.lastRects, (std::vector<RECT>{r}));
}

TEST_P(SdlDriver, EventsPushedIntoSdlsQueueArriveAsWindowMessages) {
  ASSERT_TRUE(LoopUntil([&] { return GetPresentStats(wnd_).presents > 0; }));
  // No button is set; the event's default gives the left press checked below.
  InputEvent down(InputKind::ButtonDown);
  down.x = 20;
  down.y = 30;
  ASSERT_TRUE(InjectInput(wnd_, down));
  InputEvent text(InputKind::Text);
  text.text = reinterpret_cast<const char*>(u8"中");
  ASSERT_TRUE(InjectInput(wnd_, text));
  InputEvent enter(InputKind::KeyDown);
  enter.vk = VK_RETURN;
  ASSERT_TRUE(InjectInput(wnd_, enter));
  // Two GBK bytes for the character and one carriage return for Enter, which was injected last.
  ASSERT_TRUE(LoopUntil([&] { return rec_.Count(WM_CHAR) >= 3; }));
  const auto press = rec_.Only({WM_LBUTTONDOWN});
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(press[0].lParam), 20);
  EXPECT_EQ(GET_Y_LPARAM(press[0].lParam), 30);
  const auto chars = rec_.Only({WM_CHAR});
  EXPECT_EQ(chars[0].wParam, 0xD6u);
  EXPECT_EQ(chars[1].wParam, 0xD0u);
  EXPECT_EQ(chars[2].wParam, 0x0Du);
  InputEvent resize(InputKind::Resize);
  EXPECT_FALSE(InjectInput(wnd_, resize)) << "the SDL window changes only through the window calls";
}

TEST_P(SdlDriver, AResizeGivesWmSizeAndAFullFrameOfTheNewSize) {
  ASSERT_TRUE(LoopUntil([&] { return GetPresentStats(wnd_).presents > 0; }));
  rec_.got.clear();
  ResetPresentStats(wnd_);
  RECT before;
  ASSERT_TRUE(GetWindowRect(wnd_, &before));
  // Grows the window by a difference, so the client area becomes 260 x 190 whatever the width of a
  // window frame.
  ASSERT_TRUE(MoveWindow(wnd_, before.left, before.top, before.Width() + 60, before.Height() + 40));
  // Waits for pixels and not for a present, since a frame of the old size would end the wait too
  // early: 200 x 150 is 30000, the new size 49400.
  ASSERT_TRUE(LoopUntil([&] { return GetPresentStats(wnd_).pixels >= 260u * 190u; }));
  const auto sizes = rec_.Only({WM_SIZE});
  ASSERT_FALSE(sizes.empty());
  // Only the last WM_SIZE is compared, which leaves room for others on the way.
  EXPECT_EQ(sizes.back().lParam, MAKELPARAM(260, 190));
  std::vector<uint32_t> shown;
  SIZE size;
  ASSERT_TRUE(ReadWindowPixels(wnd_, &shown, &size));
  EXPECT_EQ(size, (SIZE{260, 190}));
  // The bottom right pixel, index 189 * 260 + 259 = 49399, lies outside the old 200 x 150 area, so
  // it can match only if the new part was painted.
  EXPECT_EQ(shown[259 + 189 * 260], frame_[259 + 189 * 260] | 0xFF000000u);
}

TEST_P(SdlDriver, ATimerOnTheWindowTicksFromTheMessageLoop) {
  ASSERT_EQ(SetTimer(wnd_, 7, 5), 7u);
  const uint64_t end = GetTickCount64() + 100;
  MSG msg;
  int ticks = 0;
  while (GetTickCount64() < end && GetMessage(&msg)) {
    if (msg.message == WM_TIMER) ++ticks;
    DispatchMessage(&msg);
  }
  // Real time runs here: 100 / 5 gives 20 ticks at best, with one more allowed at the edge, and a
  // busy machine may deliver far fewer.
  EXPECT_GE(ticks, 10);
  EXPECT_LE(ticks, 21);
}

TEST_P(SdlDriver, CursorsAndTheClipboardWorkThroughSdl) {
  // SetCursor returns the cursor it replaces, here the arrow.
  EXPECT_EQ(SetCursor(LoadCursor(nullptr, IDC_HAND)), LoadCursor(nullptr, IDC_ARROW));
  // ShowCursor returns a running count: hiding takes it from 0 to -1 and showing brings it back,
  // so calls have to stay paired.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(true), 0);
  // Setting the text may fail on a driver, so the read-back is checked only after it was accepted.
  if (SetClipboardText("剪贴板")) {
    std::string got;
    ASSERT_TRUE(GetClipboardText(&got));
    EXPECT_EQ(got, "剪贴板");
  }
}

// A name that HasDriver does not find skips its tests and fails none, so the list may name drivers
// that an SDL build lacks.
INSTANTIATE_TEST_SUITE_P(Drivers, SdlDriver, ::testing::Values("dummy", "offscreen"));

}  // namespace
}  // namespace plat
