/*
 * Drives the headless display backend through its Windows-style calls and checks the messages,
 * pixels, focus, cursors, clipboard and message boxes that result. The HeadlessWindow fixture
 * opens a display and one 160 by 120 window whose messages go to a Recorder; the Recorder's `then`
 * function supplies the answers and presents `frame_` on WM_PAINT. Painting and injected input
 * wait until DispatchPending runs, so a typical test dispatches the start-up messages, acts,
 * dispatches again and compares. Windows must be closed before the objects their procedures use
 * are gone. The last two tests open displays of their own to check closing, other threads and
 * refused creation.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <thread>

#include "platform/display/Display.h"
#include "platform/display/Headless.h"
#include "platform/display/InputScript.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"
#include "platform/msg/Message.h"
#include "tests/platform/display/Artefacts.h"
#include "tests/platform/display/Recorder.h"

namespace plat {
namespace {

using testing::Recorder;

// Only the backend is chosen; the screen size the tests expect, 1024 by 768, is not set here.
DisplayConfig Headless() {
  DisplayConfig c;
  c.backend = DisplayBackend::Headless;
  return c;
}

// Position and size lead directly to the rectangles the tests expect: at 100,50 a 160 by 120
// window covers {100, 50, 260, 170}, with no frame around the client area.
DisplayWindowDesc Desc(int w, int h) {
  DisplayWindowDesc d;
  d.title = "测试";
  d.x = 100;
  d.y = 50;
  d.width = w;
  d.height = h;
  return d;
}

// A picture with something different in every pixel: a gradient with a
// checker pattern and a diagonal band.
std::vector<uint32_t> Picture(int w, int h, uint32_t seed) {
  // Widening before the multiplication keeps the product out of int.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The divisor is at least 1, so a picture one pixel wide or high does not divide by zero. At
      // width 160, x = 159 gives the full 255 and x = 80 gives 128.
      uint32_t r = (x * 255 / std::max(w - 1, 1)) & 0xFF, g = (y * 255 / std::max(h - 1, 1)) & 0xFF;
      uint32_t b = ((x / 8 + y / 8) % 2) ? 0xC0 : 0x20;
      if (std::abs(x - y) < 4) r = g = b = 0xFF;
      // Alpha is always 0xFF. The seed is mixed into blue alone, and since XOR with a non-zero
      // byte changes every value, seeds 0 and 0x5A differ in each pixel: 0xC0 becomes 0x9A and
      // 0x20 becomes 0x7A.
      px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | (b ^ (seed & 0xFF));
    }
  }
  return px;
}

// Gives an empty vector on failure and leaves *w and *h alone, so callers that start them at 0
// notice through the size check.
std::vector<uint32_t> DecodePng(const std::string& path, int* w, int* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng's simplified interface expects a zeroed structure with the version filled in before the
  // first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Bytes in the order B, G, R, A read as a little-endian 32-bit number give 0xAARRGGBB, the
  // layout Picture builds, so the two vectors compare directly.
  image.format = PNG_FORMAT_BGRA;
  // The macro gives bytes: 160 * 120 * 4 = 76800, which makes 19200 pixels.
  std::vector<uint32_t> out(PNG_IMAGE_SIZE(image) / 4);
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return out;
}

InputEvent TextEvent(const char* utf8) {
  InputEvent e(InputKind::Text);
  e.text = utf8;
  return e;
}

class HeadlessWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    // Has to be set before the window is created, because WM_CREATE and WM_SIZE arrive during
    // creation. Its result becomes the window procedure's answer.
    rec_.then = [this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      // The whole frame is handed over each time; PresentUpdate copies only the part that needs
      // updating. With presentOnPaint_ off, WM_PAINT goes to the default handling like the rest.
      if (m == WM_PAINT && presentOnPaint_) {
        PresentUpdate(w, PixelRows{frame_.data(), width_, height_, width_});
        return 0;
      }
      return DefDisplayProc(w, m, wp, lp);
    };
    wnd_ = CreateDisplayWindow(Desc(width_, height_), rec_.Proc());
    ASSERT_NE(wnd_, nullptr);
  }
  // The windows' procedures use the members: close while they exist.
  void TearDown() override { CloseDisplay(); }

  // Declared first, so on its own it would be destroyed last, after the recorder and the frame
  // that the window's procedure uses. That is why TearDown closes the display itself.
  ScopedDisplay display_{Headless()};
  Recorder rec_;
  HWND wnd_ = nullptr;
  int width_ = 160, height_ = 120;
  std::vector<uint32_t> frame_ = Picture(160, 120, 0);
  // Turned off by the tests that maximise or resize the window, since frame_ stays 160 by 120.
  bool presentOnPaint_ = true;
};

TEST_F(HeadlessWindow, StartsWithCreateAndSizeThenPaintsItsWholeClientAfterAnErase) {
  // Before the loop runs: WM_CREATE and WM_SIZE, nothing else yet.
  ASSERT_EQ(rec_.got.size(), 2u);
  EXPECT_EQ(rec_.got[0].msg, WM_CREATE);
  EXPECT_EQ(rec_.got[1].msg, WM_SIZE);
  EXPECT_EQ(rec_.got[1].wParam, SIZE_RESTORED);
  EXPECT_EQ(rec_.got[1].lParam, MAKELPARAM(160, 120));
  // The whole client area is waiting to be painted from the start, without a call to
  // InvalidateRect.
  EXPECT_EQ(GetUpdateRects(wnd_), (std::vector<RECT>{{0, 0, 160, 120}}));
  DispatchPending();
  EXPECT_EQ(rec_.Kinds({WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
  EXPECT_TRUE(GetUpdateRects(wnd_).empty()) << "painting validates the window";
  const PresentStats stats = GetPresentStats(wnd_);
  EXPECT_EQ(stats.presents, 1u);
  EXPECT_EQ(stats.pixels, 160u * 120u);
  RECT r;
  ASSERT_TRUE(GetClientRect(wnd_, &r));
  EXPECT_EQ(r, (RECT{0, 0, 160, 120}));
  ASSERT_TRUE(GetWindowRect(wnd_, &r));
  EXPECT_EQ(r, (RECT{100, 50, 260, 170}));
  EXPECT_EQ(GetWindowText(wnd_), "测试");
}

TEST_F(HeadlessWindow, APresentedFrameReadsBackAndItsSnapshotPngHoldsTheSamePixels) {
  DispatchPending();
  std::vector<uint32_t> shown;
  SIZE size;
  ASSERT_TRUE(ReadWindowPixels(wnd_, &shown, &size));
  ASSERT_EQ(size, (SIZE{160, 120}));
  // An exact comparison: a channel swap, a shifted row or a changed alpha would show in at least
  // one pixel.
  EXPECT_EQ(shown, frame_);
  const std::string path = testing::ArtefactPath("headless-present.png");
  ASSERT_TRUE(SaveWindowPng(wnd_, path));
  int w = 0, h = 0;
  const std::vector<uint32_t> file = DecodePng(path, &w, &h);
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 120);
  EXPECT_EQ(file, frame_);
}

TEST_F(HeadlessWindow, OnlyTheInvalidatedAreasArePresentedEachPixelOnce) {
  DispatchPending();
  // Clears the 19200 pixels of the first paint from the counters. The recorder is not cleared, so
  // its counts below still include the first WM_PAINT and WM_ERASEBKGND.
  ResetPresentStats(wnd_);
  const std::vector<uint32_t> before = frame_;
  // The whole frame changes, but only two overlapping areas are invalidated.
  frame_ = Picture(160, 120, 0x5A);
  const RECT a{10, 10, 60, 40}, b{40, 30, 100, 90};
  InvalidateRect(wnd_, &a, false);
  InvalidateRect(wnd_, &b, false);
  const RECT outside{150, 110, 400, 400};  // reaches past the client area
  InvalidateRect(wnd_, &outside, false);
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_PAINT), 2) << "one WM_PAINT for all three";
  EXPECT_EQ(rec_.Count(WM_ERASEBKGND), 1) << "no erase was asked for";
  const PresentStats stats = GetPresentStats(wnd_);
  EXPECT_EQ(stats.presents, 1u);
  const uint64_t overlap = 20 * 10;
  // Right and bottom edges are exclusive. The areas are 50 * 30 = 1500 and 60 * 60 = 3600, sharing
  // x 40 to 60 and y 30 to 40, which is 200. The third is clipped to 10 * 10 = 100, so the total
  // is 5000; counting the overlap twice would give 5200.
  EXPECT_EQ(stats.pixels, 50u * 30u + 60u * 60u - overlap + 10u * 10u);
  std::vector<uint32_t> shown;
  SIZE size;
  ASSERT_TRUE(ReadWindowPixels(wnd_, &shown, &size));
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const bool dirty = PtInRect(a, {x, y}) || PtInRect(b, {x, y}) || PtInRect(outside, {x, y});
      const size_t i = static_cast<size_t>(y) * 160 + x;
      // Outside the invalidated areas the old picture must remain, although the window was handed
      // a frame in which every pixel had changed.
      ASSERT_EQ(shown[i], dirty ? frame_[i] : before[i]) << x << "," << y;
    }
  }
}

TEST_F(HeadlessWindow, AnAreaInvalidatedWhilePaintingGetsItsOwnPaint) {
  DispatchPending();
  bool again = true;
  // Replaces the fixture's answers: nothing is presented and the default handling is not called,
  // yet the update area must be empty afterwards.
  rec_.then = [&](HWND w, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_PAINT) {
      EXPECT_FALSE(GetUpdateRects(w).empty());
      // Invalidates during one paint only. Doing it each time would keep asking for another paint,
      // and DispatchPending would not come to an end.
      if (again) {
        again = false;
        const RECT r{0, 0, 5, 5};
        InvalidateRect(w, &r, false);
      }
    }
    return 0;
  };
  InvalidateRect(wnd_, nullptr, false);
  DispatchPending();
  // The first paint at start-up, the one asked for here, and the one for the 5 by 5 area
  // invalidated meanwhile.
  EXPECT_EQ(rec_.Count(WM_PAINT), 3);
  EXPECT_TRUE(GetUpdateRects(wnd_).empty());
}

TEST_F(HeadlessWindow, AMinimisedOrHiddenWindowIsPaintedOnlyOnceShownAgain) {
  DispatchPending();
  rec_.got.clear();
  ShowWindow(wnd_, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(wnd_));
  InvalidateRect(wnd_, nullptr, false);
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_PAINT), 0);
  ASSERT_EQ(rec_.Only({WM_SIZE}).size(), 1u);
  EXPECT_EQ(rec_.Only({WM_SIZE})[0].wParam, SIZE_MINIMIZED);
  // A minimised window reports a client size of 0 by 0; the real size comes back with the restore.
  EXPECT_EQ(rec_.Only({WM_SIZE})[0].lParam, 0);
  ShowWindow(wnd_, SW_RESTORE);
  EXPECT_FALSE(IsIconic(wnd_));
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_PAINT), 1);
  EXPECT_EQ(rec_.Only({WM_SIZE}).back().lParam, MAKELPARAM(160, 120));
  rec_.got.clear();
  // ShowWindow returns whether the window was visible before: true when hiding it here, false when
  // showing it again below.
  EXPECT_TRUE(ShowWindow(wnd_, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(wnd_));
  InvalidateRect(wnd_, nullptr, false);
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_PAINT), 0);
  EXPECT_FALSE(ShowWindow(wnd_, SW_SHOW));
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_PAINT), 1);
}

TEST_F(HeadlessWindow, MaximisingFillsTheWorkAreaAndRestoringGoesBack) {
  DispatchPending();
  rec_.got.clear();
  presentOnPaint_ = false;
  ShowWindow(wnd_, SW_MAXIMIZE);
  DispatchPending();
  EXPECT_TRUE(IsZoomed(wnd_));
  RECT work, r;
  ASSERT_TRUE(GetWorkArea(&work));
  // The work area is 40 pixels lower than the 768-pixel screen, and a maximised window fills this
  // area instead of the screen.
  EXPECT_EQ(work, (RECT{0, 0, 1024, 728}));
  ASSERT_TRUE(GetWindowRect(wnd_, &r));
  EXPECT_EQ(r, work);
  EXPECT_EQ(rec_.Only({WM_SIZE}).back().lParam, MAKELPARAM(1024, 728));
  EXPECT_EQ(rec_.Only({WM_SIZE}).back().wParam, SIZE_MAXIMIZED);
  ShowWindow(wnd_, SW_RESTORE);
  DispatchPending();
  ASSERT_TRUE(GetWindowRect(wnd_, &r));
  // The position and size from before maximising are remembered, not just the size.
  EXPECT_EQ(r, (RECT{100, 50, 260, 170}));
}

TEST_F(HeadlessWindow, MovingAndSizingTellTheWindowAndMovePointConversions) {
  DispatchPending();
  rec_.got.clear();
  presentOnPaint_ = false;
  ASSERT_TRUE(MoveWindow(wnd_, 10, 20, 300, 200));
  DispatchPending();
  EXPECT_EQ(rec_.Only({WM_SIZE}).back().lParam, MAKELPARAM(300, 200));
  EXPECT_EQ(rec_.Count(WM_PAINT), 1);
  // The client area now starts at 10,20, so screen point 15,25 becomes 5,5, and the way back adds
  // the same offset.
  POINT p{15, 25};
  ASSERT_TRUE(ScreenToClient(wnd_, &p));
  EXPECT_EQ(p, (POINT{5, 5}));
  ASSERT_TRUE(ClientToScreen(wnd_, &p));
  EXPECT_EQ(p, (POINT{15, 25}));
  // The same size again: no WM_SIZE.
  rec_.got.clear();
  // SWP_NOMOVE makes the two zeros count for nothing; only the size is applied, and it is the one
  // the window already has.
  ASSERT_TRUE(SetWindowPos(wnd_, HWND_TOPMOST, 0, 0, 300, 200, SWP_NOMOVE));
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_SIZE), 0);
  EXPECT_FALSE(MoveWindow(wnd_, 0, 0, 0, 10));
}

TEST_F(HeadlessWindow, SetFocusAndCaptureTellTheWindowsConcerned) {
  Recorder other;
  HWND second = CreateDisplayWindow(Desc(50, 50), other.Proc());
  ASSERT_NE(second, nullptr);
  // SetFocus and SetCapture return the previous holder, which is null at first. Their messages
  // reach the recorders during the call, so no DispatchPending is needed here.
  EXPECT_EQ(SetFocus(wnd_), nullptr);
  EXPECT_EQ(GetFocus(), wnd_);
  EXPECT_EQ(SetFocus(second), wnd_);
  EXPECT_EQ(rec_.Only({WM_KILLFOCUS}).size(), 1u);
  // Each focus message names the other window: the loser is told who gains the focus, and the
  // winner who had it.
  EXPECT_EQ(rec_.Only({WM_KILLFOCUS})[0].wParam, reinterpret_cast<WPARAM>(second));
  EXPECT_EQ(other.Only({WM_SETFOCUS}).at(0).wParam, reinterpret_cast<WPARAM>(wnd_));
  EXPECT_EQ(SetFocus(second), second) << "the same focus again changes nothing";
  EXPECT_EQ(other.Count(WM_SETFOCUS), 1);

  EXPECT_EQ(SetCapture(wnd_), nullptr);
  EXPECT_EQ(GetCapture(), wnd_);
  EXPECT_EQ(SetCapture(second), wnd_);
  // The window that loses the capture is told, both when another takes it and when the holder
  // releases it.
  EXPECT_EQ(rec_.Count(WM_CAPTURECHANGED), 1);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(other.Count(WM_CAPTURECHANGED), 1);
  // The recorder is a local of this test and its window's procedure uses it, so the window has to
  // go before the test returns; TearDown would be too late.
  DestroyWindow(second);
  EXPECT_EQ(GetFocus(), nullptr) << "a destroyed window keeps no focus";
}

TEST_F(HeadlessWindow, LosingTheWindowSystemsFocusKillsFocusAndCapture) {
  InjectInput(wnd_, InputEvent(InputKind::FocusGained));
  DispatchPending();
  EXPECT_EQ(GetFocus(), wnd_);
  EXPECT_EQ(GetForegroundWindow(), wnd_);
  EXPECT_EQ(rec_.Count(WM_SETFOCUS), 1);
  SetCapture(wnd_);
  InjectInput(wnd_, InputEvent(InputKind::FocusLost));
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_KILLFOCUS), 1);
  // One FocusLost event ends both focus and capture, so a drag in progress does not hang on.
  EXPECT_EQ(rec_.Count(WM_CAPTURECHANGED), 1);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // The result tells whether the window was active, not whether it flashed: false here although
  // the flash is counted, true once the window is in the foreground again.
  EXPECT_FALSE(FlashWindow(wnd_, true));
  EXPECT_EQ(GetFlashCount(wnd_), 1);
  EXPECT_TRUE(SetForegroundWindow(wnd_));
  EXPECT_EQ(GetForegroundWindow(), wnd_);
  EXPECT_TRUE(FlashWindow(wnd_, false));
}

TEST_F(HeadlessWindow, CursorsAndTheShowCounter) {
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), hand = LoadCursor(nullptr, IDC_HAND);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(hand, nullptr);
  EXPECT_NE(arrow, hand);
  EXPECT_EQ(LoadCursor(nullptr, 1234), nullptr);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_TRUE(IsCursorShown());
  // ShowCursor returns the new counter. It starts at 0, and the cursor is visible while the
  // counter is 0 or more, so two hides need two shows: -1, -2, -1, 0.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_FALSE(IsCursorShown());
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  EXPECT_FALSE(IsCursorShown()) << "one show does not undo two hides";
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(IsCursorShown());
  EXPECT_EQ(SetCursor(nullptr), hand);
  EXPECT_FALSE(IsCursorShown()) << "no cursor";
  const uint32_t px[4] = {0xFFFF0000, 0x00000000, 0x00000000, 0xFFFF0000};
  // In a 2 by 2 cursor, 1,1 is the last valid hot spot; x = 2 is already outside.
  HCURSOR own = CreateCursorFromPixels(PixelRows{px, 2, 2, 2}, 1, 1);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(CreateCursorFromPixels(PixelRows{px, 2, 2, 2}, 2, 0), nullptr) << "hot spot outside";
  SetCursor(own);
  EXPECT_FALSE(DestroyCursor(own)) << "the cursor in use stays";
  // Another cursor has to be selected before the own one can be destroyed. A second DestroyCursor
  // on it then fails.
  SetCursor(arrow);
  EXPECT_TRUE(DestroyCursor(own));
  EXPECT_FALSE(DestroyCursor(own));
}

TEST_F(HeadlessWindow, TheClipboardHoldsGbkTextHere) {
  std::string got;
  EXPECT_FALSE(GetClipboardText(&got)) << "nothing on it yet";
  ASSERT_TRUE(SetClipboardText("中文 abc"));
  ASSERT_TRUE(GetClipboardText(&got));
  EXPECT_EQ(got, "中文 abc");
  // An empty text still counts as text, so reading it succeeds, unlike reading before anything was
  // set.
  ASSERT_TRUE(SetClipboardText(""));
  ASSERT_TRUE(GetClipboardText(&got));
  EXPECT_EQ(got, "");
}

TEST_F(HeadlessWindow, MessageBoxesAreRecordedAndAnsweredInTurn) {
  QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBox(wnd_, "确定退出吗？", "提示", MB_YESNO | MB_ICONQUESTION), IDNO);
  // The queued answer went to the first box. With none left, a box with only OK answers IDOK and a
  // yes/no box answers IDYES.
  EXPECT_EQ(MessageBox(nullptr, "出错了", "错误", MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "再试", "", MB_YESNO), IDYES);
  const std::vector<RecordedMessageBox> boxes = TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, wnd_);
  EXPECT_EQ(boxes[0].text, "确定退出吗？");
  EXPECT_EQ(boxes[0].caption, "提示");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes[1].caption, "错误");
  // Taking the records also empties the list.
  EXPECT_TRUE(TakeRecordedMessageBoxes().empty());
}

TEST_F(HeadlessWindow, ABoxHookRunsWhileTheBoxIsUpAndCanRunTheThreadsMessages) {
  std::vector<std::string> seen;
  int dispatched = 0;
  // Stays in the queue until the hook dispatches it while the box is up.
  PostMessage(wnd_, WM_USER + 7, 0, 0);
  SetMessageBoxHook([&](const RecordedMessageBox& box) {
    seen.push_back(box.text);
    // What a modal box's own loop would do.
    const int before = rec_.Count(WM_USER + 7);
    DispatchPending();
    dispatched = rec_.Count(WM_USER + 7) - before;
  });
  QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBox(wnd_, "等待", "", MB_OKCANCEL), IDCANCEL) << "the hook does not change the answer";
  EXPECT_EQ(seen, std::vector<std::string>{"等待"});
  EXPECT_EQ(dispatched, 1);
  // The hook refers to locals of this test, so it has to be removed before they go. The second box
  // is still recorded but no longer reaches `seen`.
  SetMessageBoxHook(nullptr);
  MessageBox(wnd_, "再来", "", MB_OK);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(TakeRecordedMessageBoxes().size(), 2u);
}

TEST_F(HeadlessWindow, ScreenMetricsAndTheInputMethodWindow) {
  EXPECT_EQ(GetScreenDeviceCaps(BITSPIXEL), 32);
  EXPECT_EQ(GetScreenDeviceCaps(HORZRES), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 728);
  ASSERT_TRUE(SetImeCompositionWindow(wnd_, {30, 40}, 14));
  RECT ime;
  ASSERT_TRUE(GetImeCompositionRect(wnd_, &ime));
  // The caret point 30,40 with a line height of 14 becomes a rectangle one pixel wide: right edge
  // 30 + 1, bottom edge 40 + 14.
  EXPECT_EQ(ime, (RECT{30, 40, 31, 54}));
}

TEST_F(HeadlessWindow, StoppedTextInputDeliversNoCharactersFromText) {
  DispatchPending();
  StopTextInput();
  EXPECT_FALSE(IsTextInputActive());
  InjectInput(wnd_, TextEvent("abc"));
  DispatchPending();
  EXPECT_EQ(rec_.Count(WM_CHAR), 0);
  StartTextInput();
  InjectInput(wnd_, TextEvent("abc"));
  DispatchPending();
  // Three, not six: the text injected while input was stopped is dropped, not kept for later.
  EXPECT_EQ(rec_.Count(WM_CHAR), 3);
}

TEST_F(HeadlessWindow, CloseDestroysThroughTheDefaultHandling) {
  DispatchPending();
  InjectInput(wnd_, InputEvent(InputKind::Close));
  DispatchPending();
  // The recorder's default handling turns WM_CLOSE into the destruction of the window; a procedure
  // that answered WM_CLOSE itself could keep it open.
  EXPECT_EQ(rec_.Kinds({WM_CLOSE, WM_DESTROY}), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(wnd_));
  EXPECT_FALSE(IsDisplayWindow(wnd_));
  EXPECT_FALSE(InvalidateRect(wnd_, nullptr, false));
}

TEST(HeadlessDisplay, ClosingTheDisplayDestroysItsWindowsAndOtherThreadsGetNothing) {
  // Lives outside the display's scope because WM_DESTROY arrives while the display is closing.
  Recorder rec;
  HWND wnd;
  {
    ScopedDisplay display(Headless());
    ASSERT_TRUE(display.ok());
    EXPECT_FALSE(OpenDisplay(Headless())) << "one display at a time";
    wnd = CreateDisplayWindow(Desc(10, 10), rec.Proc());
    ASSERT_NE(wnd, nullptr);
    // The display belongs to the thread that opened it. Elsewhere it counts as not open, and even
    // a valid window handle is refused.
    std::thread other([&] {
      EXPECT_FALSE(IsDisplayOpen());
      EXPECT_FALSE(InvalidateRect(wnd, nullptr, false));
      EXPECT_EQ(CreateDisplayWindow(Desc(10, 10), rec.Proc()), nullptr);
      RECT r;
      EXPECT_FALSE(GetClientRect(wnd, &r));
    });
    // The thread uses wnd and rec by reference, so it has to finish before the display closes.
    other.join();
  }
  EXPECT_EQ(rec.Count(WM_DESTROY), 1);
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_FALSE(IsDisplayOpen());
  EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OK), 0) << "no display: logged, not shown";
}

TEST(HeadlessDisplay, AWindowThatRefusesCreationLeavesNothingBehind) {
  ScopedDisplay display(Headless());
  // Answering WM_CREATE with -1 refuses the window, and the caller gets null instead of a handle.
  // A width of 0 is refused as well.
  HWND wnd = CreateDisplayWindow(
      Desc(10, 10), [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : 0; });
  EXPECT_EQ(wnd, nullptr);
  EXPECT_EQ(CreateDisplayWindow(Desc(0, 10), DefDisplayProc), nullptr);
}

}  // namespace
}  // namespace plat
