// The host window as a real X11 window on Xvfb (started and stopped by the
// test), in real time: a click and a typed Chinese character pushed into
// SDL's event queue arrive at an engine object as input events, and what the
// X server shows is the paint module's frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image/ObjectFlags.h"
#include "platform/base/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/image/PngWriter.h"
#include "tests/engine/core/host/HostTestKit.h"
#include "tests/engine/core/input/InputTestKit.h"
#include "tests/platform/display/Artefacts.h"
#include "tests/platform/display/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// On X11, SDL connects to the session bus (input methods, screen saver);
// libdbus keeps a read buffer after the connection is closed and freed. That
// is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

class XvfbHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access(plat::testing::kXvfb, X_OK) != 0) return;
    server_ = new plat::testing::XServer;
    if (!server_->Start()) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no Xvfb here";
    std::string pattern = (std::filesystem::temp_directory_path() / "kvlm-xvfb-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern + "/";
    setenv("KVLM_HOME", home_.c_str(), 1);
    plat::ResetProgramDirForTests();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DISPLAY", server_->name().c_str(), 1);
  }
  void TearDown() override {
    if (!server_) return;
    unsetenv("KVLM_HOME");
    plat::ResetProgramDirForTests();
    std::filesystem::remove_all(home_);
  }

  // Runs the window's messages until `done` holds or three seconds passed.
  template <class Done>
  static bool LoopUntil(Done done) {
    const uint64_t end = plat::GetTickCount64() + 3000;
    while (!done()) {
      if (plat::GetTickCount64() > end) return false;
      plat::MsgWaitForMultipleObjects({}, 5);
      plat::DispatchPending();
    }
    return true;
  }

  // The window's client area as the X server shows it, read over a
  // connection of our own.
  static std::vector<uint32_t> Screenshot(plat::HWND wnd) {
    Display* x = XOpenDisplay(server_->name().c_str());
    if (!x) return {};
    plat::POINT o{0, 0};
    plat::ClientToScreen(wnd, &o);
    XImage* image = XGetImage(x, DefaultRootWindow(x), o.x, o.y, kWidth, kHeight, AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (image) {
      out.resize(kWidth * kHeight);
      for (int y = 0; y < kHeight; ++y)
        for (int xx = 0; xx < kWidth; ++xx)
          out[y * kWidth + xx] = 0xFF000000u | (XGetPixel(image, xx, y) & 0xFFFFFF);
      XDestroyImage(image);
    }
    XCloseDisplay(x);
    return out;
  }

  static plat::testing::XServer* server_;
  std::string home_;
};

plat::testing::XServer* XvfbHost::server_ = nullptr;

TEST_F(XvfbHost, AClickAndATypedChineseCharacterReachAnObjectAndTheScreenShowsTheFrame) {
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Sdl;
  config.sdlVideoDriver = "x11";
  HostRig rig(config, RealPaint(kWidth, kHeight));
  ASSERT_TRUE(rig.ok());
  GdiPaintModule* paint = rig.paint();
  ASSERT_NE(paint, nullptr);

  // A green table with a card on it; the card takes the focus and the input.
  paint->ClearBackground(0x00306020);
  const ImageRef card = AddPicture(*paint, "card", 60, 84, [](int x, int y) -> uint32_t {
    if (x < 3 || y < 3 || x >= 57 || y >= 81) return 0xFF202020;
    const bool pip = (x - 30) * (x - 30) + (y - 42) * (y - 42) < 140;
    return pip ? 0xFFD02020 : 0xFFF8F4E8;
  });
  EventLog log;
  auto* object = new LoggingObject(&log, "card");
  object->SetImage(&card, true);
  object->SetRawSize(60, 84);
  object->SetPosition(160, 120);
  object->SetFocusable(true);
  object->Show();
  rig.objects->AddObject(object, nullptr);
  object->Listen({EV_LBUTTON_DOWN, EV_LBUTTON_CLICK, EV_FOCUS_GAINED, EV_CHAR});
  rig.objects->RedrawAll();
  ASSERT_TRUE(LoopUntil([&] { return plat::GetPresentStats(rig.hwnd()).presents > 0; }));

  // Through SDL's own queue, as the X server's events arrive.
  plat::InputScript script;
  script.Move(150, 130).Click(plat::MouseButton::Left, 150, 130).Text(u8"牌");
  for (const plat::ScriptStep& step : script.Steps()) ASSERT_TRUE(plat::InjectInput(rig.hwnd(), step.event));
  auto seen = [&](int32_t message) {
    for (const SeenEvent& e : log)
      if (e.message == message) return &e;
    return static_cast<const SeenEvent*>(nullptr);
  };
  ASSERT_TRUE(LoopUntil([&] { return seen(EV_CHAR) != nullptr; })) << log.size() << " events so far";
  ASSERT_NE(seen(EV_LBUTTON_DOWN), nullptr);
  EXPECT_EQ(seen(EV_LBUTTON_DOWN)->state.x, 150);
  EXPECT_EQ(seen(EV_LBUTTON_DOWN)->state.y, 130);
  EXPECT_NE(seen(EV_LBUTTON_CLICK), nullptr);
  EXPECT_NE(seen(EV_FOCUS_GAINED), nullptr);
  EXPECT_TRUE(object->GetFlags() & OBJF_FOCUSED);
  EXPECT_EQ(seen(EV_CHAR)->state.character[0], 0xC5) << "lead byte of 牌 in GBK";
  EXPECT_EQ(seen(EV_CHAR)->state.character[1], 0xC6) << "trail byte";

  // What the X server shows.
  ASSERT_TRUE(LoopUntil([&] { return plat::GetUpdateRects(rig.hwnd()).empty(); }));
  const std::vector<uint32_t> screen = Screenshot(rig.hwnd());
  ASSERT_EQ(screen.size(), size_t{kWidth} * kHeight);
  plat::SavePng(plat::testing::ArtefactPath("xvfb-host-window.png"),
                plat::PixelRows{screen.data(), kWidth, kHeight, kWidth}, false);
  std::vector<uint32_t> frame(paint->GetOutputPixels().begin(), paint->GetOutputPixels().end());
  for (uint32_t& p : frame) p |= 0xFF000000u;
  EXPECT_EQ(screen, frame) << "the window shows the paint module's finished frame";
  EXPECT_EQ(screen[10 * kWidth + 10], 0xFF206030u) << "the table";
  EXPECT_EQ(screen[120 * kWidth + 160], 0xFFD02020u) << "the card's pip";
  EXPECT_EQ(screen[90 * kWidth + 140], 0xFFF8F4E8u) << "the card's face";
}

}  // namespace
