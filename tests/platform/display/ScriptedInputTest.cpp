/*
 * Plays scripted input into a headless window under a virtual clock and checks which messages
 * arrive, when and with what coordinates. The fixture opens the display, creates a window whose
 * procedure records what it gets, and starts a timer. A test then builds an InputScript, hands it
 * to PlayInputScript, which moves the clock along, and reads the recording. The window stands at
 * (200, 100), so points given on the screen differ from client points by that much. Time is
 * virtual, so exact tick values can be expected.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"
#include "tests/platform/display/Recorder.h"

namespace plat {
namespace {

using testing::Got;
using testing::Recorder;

// A window that handles input as the engine's host window does: a left press
// takes the focus and the capture, a release frees it; a 5 ms timer ticks.
class ScriptedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    DisplayConfig config;
    config.backend = DisplayBackend::Headless;
    ASSERT_TRUE(OpenDisplay(config));
    // Set before the window exists, so no message can reach the recorder's default handling first.
    rec_.then = [this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_LBUTTONDOWN) {
        SetFocus(w);
        SetCapture(w);
        // GetKeyState is negative while a key is down. It has to be read during the press, because
        // the script may have released Shift by the time the test looks.
        shiftAtPress_ = GetKeyState(VK_SHIFT) < 0;
      }
      if (m == WM_LBUTTONUP) ReleaseCapture();
      // Kept from the default handling, but already recorded, so tests can still count it.
      if (m == WM_SETCURSOR) return 0;
      return DefDisplayProc(w, m, wp, lp);
    };
    DisplayWindowDesc d;
    d.x = 200;
    d.y = 100;
    d.width = 320;
    d.height = 240;
    d.doubleClicks = doubleClicks_;
    wnd_ = CreateDisplayWindow(d, rec_.Proc());
    ASSERT_NE(wnd_, nullptr);
    // SetTimer gives back the id it was passed. The ticks land in the same recording as the input,
    // which is why tests pick out messages by kind.
    ASSERT_EQ(SetTimer(wnd_, 19840323, 5), 19840323u);
  }
  // Runs before the members are destroyed, so the recorder that the window procedure points to and
  // the clock both outlive the display.
  void TearDown() override { CloseDisplay(); }

  std::vector<Got> Mouse() const {
    return rec_.Only(
        {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP});
  }

  // Must be declared before useClock_, which holds a pointer to it: it is built first and
  // destroyed last. Starting at 5000 makes a step at 100 ms arrive at tick 5100.
  VirtualClock clock_{5000};
  ScopedClock useClock_{&clock_};
  Recorder rec_;
  HWND wnd_ = nullptr;
  bool doubleClicks_ = false;
  bool shiftAtPress_ = false;
};

TEST_F(ScriptedWindow, StepsArriveAtTheirVirtualTimesWithTimerTicksBetween) {
  InputScript script;
  script.At(0).Move(10, 10).At(100).Click(MouseButton::Left, 10, 10).At(200).Text(u8"中").Key(VK_RETURN);
  ASSERT_TRUE(PlayInputScript(wnd_, script, clock_));
  // Carries the clock from the last step at 200 ms on to 250 ms, the span behind the tick count
  // below.
  ASSERT_TRUE(RunFor(clock_, 50));
  const std::vector<Got> mouse = Mouse();
  ASSERT_EQ(mouse.size(), 3u);
  EXPECT_EQ(mouse[0].msg, WM_MOUSEMOVE);
  EXPECT_EQ(mouse[0].at, 5000u);
  EXPECT_EQ(mouse[1].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(mouse[1].at, 5100u);
  EXPECT_EQ(mouse[2].msg, WM_LBUTTONUP);
  const std::vector<Got> chars = rec_.Only({WM_CHAR});
  ASSERT_EQ(chars.size(), 3u);
  // The character arrives as its two GBK bytes, lead byte first, each in its own WM_CHAR. The
  // third WM_CHAR is the carriage return typed by Enter.
  EXPECT_EQ(chars[0].wParam, 0xD6u);
  EXPECT_EQ(chars[1].wParam, 0xD0u);
  EXPECT_EQ(chars[2].wParam, 0x0Du);
  EXPECT_EQ(chars[2].at, 5200u);
  // 250 ms of a 5 ms timer: one tick every 5 ms, none piled up.
  const int ticks = rec_.Count(WM_TIMER);
  // 250 / 5 = 50, with one tick of slack on either side.
  EXPECT_GE(ticks, 49);
  EXPECT_LE(ticks, 51);
  EXPECT_EQ(GetFocus(), wnd_) << "the press gave the window the focus";
}

TEST_F(ScriptedWindow, ACapturedDragLeavesTheWindowWithNegativeCoordinates) {
  InputScript script;
  script.Down(MouseButton::Left, 5, 5)
      .At(10)
      .Move(-20, -30)
      .At(20)
      .Move(400, 300)
      .At(30)
      .Up(MouseButton::Left, -1, 400);
  script.At(40).Move(-20, -30);  // no capture any more: not delivered
  ASSERT_TRUE(PlayInputScript(wnd_, script, clock_));
  const std::vector<Got> mouse = Mouse();
  // The press, two moves and the release; the move at 40 ms would be a fifth.
  ASSERT_EQ(mouse.size(), 4u);
  // Each coordinate travels in 16 bits and must be read as signed: -20 is stored as 0xFFEC.
  EXPECT_EQ(GET_X_LPARAM(mouse[1].lParam), -20);
  EXPECT_EQ(GET_Y_LPARAM(mouse[1].lParam), -30);
  EXPECT_EQ(mouse[1].wParam, MK_LBUTTON);
  EXPECT_EQ(GET_X_LPARAM(mouse[2].lParam), 400);
  EXPECT_EQ(mouse[3].msg, WM_LBUTTONUP);
  EXPECT_EQ(GET_X_LPARAM(mouse[3].lParam), -1);
  EXPECT_EQ(GET_Y_LPARAM(mouse[3].lParam), 400);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(IsPointerInWindow(wnd_));
  // While captured no WM_SETCURSOR came; before the press one did.
  EXPECT_EQ(rec_.Count(WM_SETCURSOR), 1);
}

class DoubleClickWindow : public ScriptedWindow {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which copies the flag into the window description; set
    // later, it would not reach the window.
    doubleClicks_ = true;
    ScriptedWindow::SetUp();
  }
};

TEST_F(DoubleClickWindow, TwoClicksWithin500MsAtOnePlaceMakeADoubleClick) {
  struct Case {
    const char* what;
    uint32_t gap;
    int dx;
    UINT second;
  };
  const Case cases[] = {
      {"300 ms apart", 300, 0, WM_LBUTTONDBLCLK},
      {"500 ms apart", 500, 0, WM_LBUTTONDOWN},
      {"300 ms, three pixels apart", 300, 3, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one window, so only the recording starts afresh here, not what the window
    // remembers of earlier clicks.
    rec_.got.clear();
    InputScript script;
    script.At(0)
        .Click(MouseButton::Left, 50, 50)
        .At(c.gap)
        .Click(MouseButton::Left, 50 + c.dx, 50)
        .At(c.gap + 1000);
    ASSERT_TRUE(PlayInputScript(wnd_, script, clock_, 5));
    // A quiet second, longer than the 500 ms limit, so the next case's first click cannot pair
    // with this case's last one.
    ASSERT_TRUE(RunFor(clock_, 1000, 5));
    const std::vector<UINT> presses = rec_.Kinds({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0], WM_LBUTTONDOWN);
    EXPECT_EQ(presses[1], c.second);
  }
}

TEST_F(ScriptedWindow, WheelKeysAndKeyStateThroughTheScript) {
  InputScript script;
  script.KeyDown(VK_SHIFT)
      .Click(MouseButton::Left, 1, 1)
      .Wheel(-1, 30, 40)
      .KeyUp(VK_SHIFT)
      .KeyDown('A')
      .KeyDown('A', true);
  ASSERT_TRUE(PlayInputScript(wnd_, script, clock_));
  EXPECT_TRUE(shiftAtPress_);
  const std::vector<Got> wheel = rec_.Only({WM_MOUSEWHEEL});
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -120);
  // Shift is still down at the wheel step. The left button is not, since Click includes the
  // release.
  EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel[0].wParam), MK_SHIFT);
  POINT p{GET_X_LPARAM(wheel[0].lParam), GET_Y_LPARAM(wheel[0].lParam)};
  // Client (30, 40) plus the window's origin (200, 100).
  EXPECT_EQ(p, (POINT{230, 140})) << "the wheel's point is on the screen";
  ScreenToClient(wnd_, &p);
  EXPECT_EQ(p, (POINT{30, 40}));
  const std::vector<Got> keys = rec_.Only({WM_KEYDOWN});
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].wParam, 'A');
  EXPECT_EQ(HIWORD(keys[1].lParam) & KF_REPEAT, 0u);
  // KF_REPEAT is defined for the high word of lParam, hence HIWORD. It is set when the key was
  // already down before this message.
  EXPECT_EQ(HIWORD(keys[2].lParam) & KF_REPEAT, KF_REPEAT);
  // The script never releases A, so the key still counts as held after the script has ended.
  EXPECT_LT(GetKeyState('A'), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  POINT cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  // The wheel step moved the pointer too; the click before it was at client (1, 1).
  EXPECT_EQ(cursor, (POINT{230, 140}));
}

TEST_F(ScriptedWindow, AResizeFromTheUserReachesTheWindowOnceAndRepaintsIt) {
  ASSERT_TRUE(RunFor(clock_, 10));
  // Drops what creating the window caused, so the counts below concern the script alone.
  rec_.got.clear();
  InputScript script;
  script.Resize(400, 300).At(5).Resize(400, 300).At(10).Minimize().At(15).Restore().At(20).Expose();
  ASSERT_TRUE(PlayInputScript(wnd_, script, clock_));
  const std::vector<Got> sizes = rec_.Only({WM_SIZE});
  // Four steps touch the size but three messages come: the second Resize asks for the size the
  // window already has.
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(400, 300));
  EXPECT_EQ(sizes[1].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(sizes[2].wParam, SIZE_RESTORED);
  EXPECT_EQ(sizes[2].lParam, MAKELPARAM(400, 300));
  EXPECT_EQ(rec_.Count(WM_PAINT), 3);
  std::vector<uint32_t> pixels;
  SIZE size;
  ASSERT_TRUE(ReadWindowPixels(wnd_, &pixels, &size));
  EXPECT_EQ(size, (SIZE{400, 300}));
}

}  // namespace
}  // namespace plat
