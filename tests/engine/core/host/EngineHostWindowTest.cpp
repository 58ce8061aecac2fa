// The host window on the headless display and on SDL's dummy driver, in
// virtual time: the engine's start, the ticks from the window's timer, the
// view resize, painting, focus and capture around a press, copy data, the
// fault box that must not run the modules again, and the close.
#include "engine/core/host/EngineHostWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/kernel/MessageBoxes.h"
#include "engine/objects/views/Sprite.h"
#include "platform/image/PngWriter.h"
#include "tests/engine/core/host/HostTestKit.h"
#include "tests/platform/display/Artefacts.h"

namespace {

// A display to run a test on. The configuration is a function, so each pass of a loop builds its
// own.
struct Backend {
  const char* name;
  plat::DisplayConfig (*config)();
};
const Backend kBackends[] = {{"headless", HeadlessDisplay}, {"SDL dummy", SdlDummyDisplay}};

using EngineHostTest = HostTestHome;

// Checks the start in the order it happens: modules, then view and root scene, then the timer. Up
// to the first RunFor the test has run no message loop, so what is seen until then comes from the
// start itself.
TEST_F(EngineHostTest, TheEngineStartsWithItsModulesInOrderAndTicksFromTheWindowsTimer) {
  for (const Backend& backend : kBackends) {
    SCOPED_TRACE(backend.name);
    HostRig rig(backend.config());
    ASSERT_TRUE(rig.ok());
    EXPECT_GE(rig.timer, ENGINE_TIMER_FIRST_ID);
    EXPECT_EQ(rig.timer, rig.host->GetTimerId());
    EXPECT_EQ(rig.core().GetWindow(), rig.hwnd());

    struct Loaded {
      int32_t id;
      const char* name;
      bool guarded;
    };
    // The last column is the guard: a guarded module that throws is switched off and reported, as
    // the fault box test below shows.
    const Loaded loaded[] = {{MODULE_ID_RESOURCE, "ResourceModule", true},
                             {MODULE_ID_OBJECT, "ObjectModule", false},
                             {MODULE_ID_PAINT, "PaintModule", true},
                             {MODULE_ID_MUSIC, "MusicModule", false},
                             {MODULE_ID_INPUT, "InputModule", true}};
    for (const Loaded& l : loaded) {
      ModuleBase* module = rig.core().GetModule(l.id);
      ASSERT_NE(module, nullptr) << l.name;
      EXPECT_STREQ(module->GetName(), l.name);
      EXPECT_TRUE(module->IsEnabled()) << l.name;
      EXPECT_EQ(module->IsGuarded(), l.guarded) << l.name;
    }
    // The list holds the modules found when the paint module started. Comparing it whole also
    // proves that music and input were not there yet.
    EXPECT_EQ(rig.probe.loadedWhenPaintStarted, (std::vector<int32_t>{MODULE_ID_RESOURCE, MODULE_ID_OBJECT}))
        << "resources and objects before the paint module, music and input after it";

    // The view, the root scene and the first frame.
    ASSERT_EQ(rig.probe.resizes.size(), 1u);
    EXPECT_EQ(rig.probe.resizes[0].cx, 400);
    EXPECT_EQ(rig.probe.resizes[0].cy, 300);
    // The view is the client area with its origin at 0, 0, so right and bottom equal width and
    // height.
    const plat::RECT view = rig.objects->GetViewRect();
    EXPECT_EQ(view, (plat::RECT{0, 0, 400, 300}));
    EXPECT_EQ(rig.host->GetRootObject(), rig.scene);
    EXPECT_EQ(rig.scene->GetHandle(), 1) << "the root is the first object";
    EXPECT_EQ(rig.scene->layouts, 1);
    EXPECT_EQ(rig.probe.frames, 1) << "RedrawAll built the first frame";

    // 5 ms ticks from the window's timer, driven by the message loop.
    ASSERT_TRUE(plat::RunFor(clock_, 1000));
    // 1000 ms at 5 ms a tick make 200 ticks; one either way is allowed for the ends of the run.
    EXPECT_GE(rig.probe.ticks, 199);
    EXPECT_LE(rig.probe.ticks, 201);
    // The count alone would also accept bunched ticks, so every gap is checked. The index starts
    // at 1 because the first tick has none before it.
    for (size_t i = 1; i < rig.probe.tickTimes.size(); ++i)
      EXPECT_EQ(rig.probe.tickTimes[i] - rig.probe.tickTimes[i - 1], 5u) << "tick " << i;
    // The tick at exactly 100 ms does not count as due yet, so the module runs on the next one, at
    // 105 ms, and its update times are multiples of 105.
    EXPECT_EQ(rig.input->GetLastUpdateTime() % 105, 0u) << "a 100 ms module runs every 105 ms on 5 ms ticks";
    EXPECT_GE(rig.probe.presents, 1) << "the first WM_PAINT presented";
    // How often the run above presented is left open, so the exact check starts from the count
    // reached here.
    const int presents = rig.probe.presents;
    plat::InvalidateRect(rig.hwnd(), nullptr, true);
    plat::DispatchPending();
    EXPECT_EQ(rig.probe.presents, presents + 1);
    EXPECT_EQ(plat::SendMessage(rig.hwnd(), plat::WM_ERASEBKGND, 0, 0), 1) << "the engine paints every pixel";
  }
}

// Only a non-zero size that differs from the stored one reaches the
// modules.
TEST_F(EngineHostTest, AResizeReachesTheModulesOnceAndAZeroOrUnchangedSizeNotAtAll) {
  HostRig rig(HeadlessDisplay());
  ASSERT_TRUE(rig.ok());
  // One WM_SIZE and the state expected after it. The resize count is a running total, not the
  // number caused by the step.
  struct Step {
    const char* name;
    plat::WPARAM kind;
    int32_t width, height;
    size_t resizes;  // calls of the paint module's resize so far
    plat::RECT view;
  };
  // The start already made one resize, at 400 x 300, so the first step brings the total to 2.
  // Minimising keeps the stored 640 x 480, which is why restoring to that size changes nothing.
  // Only the maximised step adds another, for 3.
  const Step steps[] = {
      {"to 640 x 480", plat::SIZE_RESTORED, 640, 480, 2, {0, 0, 640, 480}},
      {"the same size again", plat::SIZE_RESTORED, 640, 480, 2, {0, 0, 640, 480}},
      {"minimised", plat::SIZE_MINIMIZED, 0, 0, 2, {0, 0, 640, 480}},
      {"restored to the old size", plat::SIZE_RESTORED, 640, 480, 2, {0, 0, 640, 480}},
      {"a zero width", plat::SIZE_RESTORED, 0, 480, 2, {0, 0, 640, 480}},
      {"maximised", plat::SIZE_MAXIMIZED, 1024, 728, 3, {0, 0, 1024, 728}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // SendMessage returns after the window has handled the message, so the checks need no message
    // loop. The width travels in the low word, the height in the high word.
    plat::SendMessage(rig.hwnd(), plat::WM_SIZE, s.kind,
                      plat::MAKELPARAM(static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height)));
    EXPECT_EQ(rig.probe.resizes.size(), s.resizes);
    EXPECT_EQ(rig.objects->GetViewRect(), s.view);
    // The layout made at the start counts as the first, so both totals stay equal.
    EXPECT_EQ(rig.scene->layouts, static_cast<int>(s.resizes)) << "the root lays itself out with each resize";
    EXPECT_EQ(rig.host->GetViewWidth(), s.view.right);
  }
  EXPECT_EQ(rig.probe.resizes.back().cx, 1024);
  EXPECT_EQ(rig.probe.resizes.back().cy, 728);

  // The user's resize through the display, then the same size again.
  const int frames = rig.probe.frames;
  plat::InputScript script;
  // Of these four actions only the first brings a new size: the total goes from 3 to 4, while the
  // repeat, the minimise and the restore add nothing.
  script.Resize(500, 400).At(20).Resize(500, 400).At(40).Minimize().At(60).Restore();
  ASSERT_TRUE(plat::PlayInputScript(rig.hwnd(), script, clock_));
  ASSERT_TRUE(plat::RunFor(clock_, 50));
  ASSERT_EQ(rig.probe.resizes.size(), 4u);
  EXPECT_EQ(rig.probe.resizes.back().cx, 500);
  EXPECT_EQ(rig.probe.resizes.back().cy, 400);
  // Only growth is checked, since the number of frames built for one resize is not fixed here.
  EXPECT_GT(rig.probe.frames, frames) << "the whole view was painted again";
}

// With the GDI paint module: the scene reaches the window as the test
// composes it on its own, and a new size makes new buffers once.
TEST_F(EngineHostTest, ThePaintModuleShowsTheSceneAndANewSizeMakesNewBuffersOnce) {
  constexpr uint32_t kBack = 0xFF203050;
  // A light frame two pixels wide around stripes ten pixels wide. The blue part rises by 0x10 a
  // stripe, from 0x60 to 0xB0 at x = 50 to 57, so it never carries into green. The stripes differ
  // from left to right, so a shifted or mirrored picture would not match.
  const auto cardPixel = [](int x, int y) -> uint32_t {
    return x < 2 || y < 2 || x >= 58 || y >= 38 ? 0xFFF0F0F0 : 0xFF30C060 + (x / 10) * 0x10;
  };
  for (const Backend& backend : kBackends) {
    SCOPED_TRACE(backend.name);
    HostRig rig(backend.config(), RealPaint(320, 240));
    ASSERT_TRUE(rig.ok());
    GdiPaintModule* paint = rig.paint();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->GetWidth(), 320);
    EXPECT_EQ(paint->GetOutputPixels().size(), 320u * 240u);
    // The colour is given as 0x00BBGGRR, the pixels are 0xFFRRGGBB: red 0x20, green 0x30 and blue
    // 0x50 give kBack.
    paint->ClearBackground(0x00503020);
    ImageRef card = AddPicture(*paint, "card", 60, 40, cardPixel);
    Sprite* sprite = rig.objects->CreateSprite(&card, nullptr);
    sprite->SetPosition(100, 80);
    sprite->Show();
    sprite->Invalidate();
    rig.objects->RedrawAll();
    // The loop has to run before the window is read, so that the painting asked for above reaches
    // it.
    ASSERT_TRUE(plat::RunFor(clock_, 100));

    std::vector<uint32_t> shown;
    plat::SIZE size;
    ASSERT_TRUE(plat::ReadWindowPixels(rig.hwnd(), &shown, &size));
    ASSERT_EQ(size.cx, 320);
    ASSERT_EQ(size.cy, 240);
    std::vector<uint32_t> expected(320 * 240, kBack);
    // The sprite's position is the centre of its picture: 100 - 60 / 2 = 70 and 80 - 40 / 2 = 60
    // give the top left corner.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) expected[(60 + y) * 320 + 70 + x] = cardPixel(x, y);
    // The backend is part of the file name, so the second pass does not overwrite the first one's
    // picture.
    plat::SavePng(plat::testing::ArtefactPath(
                      std::string("host-window-") +
                      (backend.config().backend == plat::DisplayBackend::Sdl ? "sdl" : "headless") + ".png"),
                  plat::PixelRows{shown.data(), 320, 240, 320}, false);
    EXPECT_EQ(shown, expected) << "the window shows the card on the background";

    ASSERT_EQ(rig.probe.resizes.size(), 1u);
    // The script gives the new view size directly. MoveWindow takes the outer size, so the SDL
    // branch adds the growth of 80 and 60 to the present frame; whatever the borders are, 320 x
    // 240 becomes 400 x 300.
    if (backend.config().backend == plat::DisplayBackend::Headless) {
      plat::InputScript script;
      script.Resize(400, 300);
      ASSERT_TRUE(plat::PlayInputScript(rig.hwnd(), script, clock_));
    } else {
      plat::RECT frame;
      ASSERT_TRUE(plat::GetWindowRect(rig.hwnd(), &frame));
      ASSERT_TRUE(
          plat::MoveWindow(rig.hwnd(), frame.left, frame.top, frame.Width() + 80, frame.Height() + 60));
    }
    ASSERT_TRUE(plat::RunFor(clock_, 50));
    EXPECT_EQ(paint->GetWidth(), 400);
    EXPECT_EQ(paint->GetHeight(), 300);
    EXPECT_EQ(paint->GetOutputPixels().size(), 400u * 300u);
    // The background is a buffer of its own and must follow the new size together with the output.
    EXPECT_EQ(paint->GetBackgroundPixels().size(), 400u * 300u);
    EXPECT_EQ(rig.probe.resizes.size(), 2u) << "one new set of buffers";
    // Repeating the size, minimising and coming back to it must all leave the buffers alone, so
    // the total stays at 2.
    plat::SendMessage(rig.hwnd(), plat::WM_SIZE, plat::SIZE_RESTORED, plat::MAKELPARAM(400, 300));
    plat::SendMessage(rig.hwnd(), plat::WM_SIZE, plat::SIZE_MINIMIZED, 0);
    plat::SendMessage(rig.hwnd(), plat::WM_SIZE, plat::SIZE_RESTORED, plat::MAKELPARAM(400, 300));
    EXPECT_EQ(rig.probe.resizes.size(), 2u) << "the same size makes no new buffers";
  }
}

// Here the new size comes from moving the window, not from a WM_SIZE the test sends, so it passes
// through the display layer as a user's resize would.
TEST_F(EngineHostTest, TheSdlDummyWindowResizesThroughTheWindowSystem) {
  HostRig rig(SdlDummyDisplay());
  ASSERT_TRUE(rig.ok());
  plat::RECT frame;
  ASSERT_TRUE(plat::GetWindowRect(rig.hwnd(), &frame));
  // The outer size less the 400 x 300 view is what the borders take, and it is added to the wanted
  // 500 x 420. A window without borders is asked for exactly 500 x 420.
  ASSERT_TRUE(plat::MoveWindow(rig.hwnd(), frame.left, frame.top, 500 + frame.Width() - 400,
                               420 + frame.Height() - 300));
  ASSERT_TRUE(plat::RunFor(clock_, 50));
  ASSERT_EQ(rig.probe.resizes.size(), 2u);
  EXPECT_EQ(rig.probe.resizes.back().cx, 500);
  EXPECT_EQ(rig.probe.resizes.back().cy, 420);
  EXPECT_EQ(rig.objects->GetViewRect(), (plat::RECT{0, 0, 500, 420}));
}

// Closes by message and then looks at what is left: the host object outlives its window, so its
// core can still be asked for modules.
TEST_F(EngineHostTest, ClosingTheWindowUnloadsEveryModuleAndStopsTheTicks) {
  for (const Backend& backend : kBackends) {
    SCOPED_TRACE(backend.name);
    HostRig rig(backend.config());
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(plat::RunFor(clock_, 100));
    // Kept because the host forgets its handle when the window goes.
    const plat::HWND wnd = rig.hwnd();
    // Posted, not sent: the close is handled from the message loop, so the run below is needed for
    // it to happen.
    plat::PostMessage(wnd, plat::WM_CLOSE, 0, 0);
    ASSERT_TRUE(plat::RunFor(clock_, 50));
    EXPECT_FALSE(plat::IsWindow(wnd));
    EXPECT_EQ(rig.host->GetHwnd(), nullptr);
    EXPECT_TRUE(rig.probe.paintShutDown);
    // The tick counter is in the list too, so modules added after the engine's own are unloaded
    // with them.
    for (int32_t id : {MODULE_ID_RESOURCE, MODULE_ID_OBJECT, MODULE_ID_PAINT, MODULE_ID_MUSIC,
                       MODULE_ID_INPUT, TICK_COUNTER_ID})
      EXPECT_EQ(rig.core().GetModule(id), nullptr) << id;
    EXPECT_EQ(rig.host->GetRootObject(), nullptr);
    const int ticks = rig.probe.ticks;
    // A timer still alive would add about 20 ticks in these 100 ms.
    ASSERT_TRUE(plat::RunFor(clock_, 100));
    EXPECT_EQ(rig.probe.ticks, ticks);
  }
}

// Covers the other way out: no WM_CLOSE, only the host's destructor.
TEST_F(EngineHostTest, AHostDestroyedWithItsWindowOpenShutsTheEngineDown) {
  plat::ScopedDisplay display(HeadlessDisplay());
  HostProbe probe;
  auto host = std::make_unique<EngineHostWindow>();
  host->SetPaintHooks(StandInPaintHooks(&probe));
  ASSERT_TRUE(host->CreateWnd({}));
  // Taken now, since the host cannot be asked once it is gone.
  const plat::HWND wnd = host->GetHwnd();
  ASSERT_NE(host->InitEngine(MakeRootScene(new CountingScene)), 0u);
  ASSERT_TRUE(plat::RunFor(clock_, 30));
  host.reset();
  EXPECT_FALSE(plat::IsWindow(wnd));
  EXPECT_TRUE(probe.paintShutDown);
  // A timer or message left behind would now reach a deleted host, so the loop is run once more.
  ASSERT_TRUE(plat::RunFor(clock_, 30));
}

// Both windows live on one display, so their timers must not share an id. The first id is only
// bounded from below, because other windows may have taken ids earlier; the second must follow it
// directly.
TEST_F(EngineHostTest, TwoEngineWindowsTakeConsecutiveTimerIds) {
  plat::ScopedDisplay display(HeadlessDisplay());
  HostProbe first, second;
  EngineHostWindow a, b;
  a.SetPaintHooks(StandInPaintHooks(&first));
  b.SetPaintHooks(StandInPaintHooks(&second));
  ASSERT_TRUE(a.CreateWnd({}));
  ASSERT_TRUE(b.CreateWnd({}));
  const plat::UINT_PTR ida = a.InitEngine(MakeRootScene(new CountingScene));
  const plat::UINT_PTR idb = b.InitEngine(MakeRootScene(new CountingScene));
  EXPECT_GE(ida, ENGINE_TIMER_FIRST_ID);
  EXPECT_EQ(idb, ida + 1);
}

// A failed paint start must not fail InitEngine: it still returns a timer id, and the ticks still
// come.
TEST_F(EngineHostTest, WithoutAPaintModuleTheEngineStillRunsAndTheRootGoesWithIt) {
  plat::ScopedDisplay display(HeadlessDisplay());
  EngineHostWindow host;
  HostProbe probe;
  EnginePaintHooks refusing;
  // A paint module whose start fails: the other modules load all the same.
  class Refusing : public StandInPaintModule {
   public:
    using StandInPaintModule::StandInPaintModule;
    bool Init() override { return false; }
  };
  refusing.make = [&probe] { return std::make_unique<Refusing>(&probe); };
  host.SetPaintHooks(refusing);
  ASSERT_TRUE(host.CreateWnd({}));
  ASSERT_NE(host.InitEngine(MakeRootScene(new CountingScene)), 0u);
  EXPECT_EQ(host.GetCore().GetModule(MODULE_ID_PAINT), nullptr);
  for (int32_t id : {MODULE_ID_RESOURCE, MODULE_ID_OBJECT, MODULE_ID_MUSIC, MODULE_ID_INPUT})
    EXPECT_NE(host.GetCore().GetModule(id), nullptr) << id;
  EXPECT_EQ(host.GetRootObject(), nullptr) << "no view without painting; the root was freed";
  // No HostRig here, so the tick counter is loaded by hand: enabled and not guarded.
  host.GetCore().LoadModule(std::make_unique<TickCounter>(&probe), true, false);
  ASSERT_TRUE(plat::RunFor(clock_, 100));
  // 100 ms at 5 ms a tick make 20 ticks, with one allowed to be missing.
  EXPECT_GE(probe.ticks, 19);
}

// The window takes the keyboard focus and the mouse capture before the
// input module hears of the press; the release gives the capture back.
TEST_F(EngineHostTest, ALeftPressTakesFocusAndCaptureBeforeTheInputModuleSeesIt) {
  // Notes whether the input module already held the button when focus arrived. It looks before the
  // base class handles the message, so the base cannot change the answer.
  class Watching : public EngineHostWindow {
   public:
    // -1 means no focus message was seen, so a missing message cannot pass for "not held".
    int heldAtFocus = -1;

   protected:
    plat::LRESULT WindowProc(plat::HWND wnd, plat::UINT msg, plat::WPARAM wParam,
                             plat::LPARAM lParam) override {
      if (msg == plat::WM_SETFOCUS)
        if (InputModule* input = GetCore().FindService<InputModule>())
          heldAtFocus = (input->GetInputState().flags & INPUT_LBUTTON_HELD) != 0;
      return EngineHostWindow::WindowProc(wnd, msg, wParam, lParam);
    }
  };
  auto watching = std::make_unique<Watching>();
  // The rig takes ownership in the next line; this pointer stays good while the rig lives.
  Watching* host = watching.get();
  HostRig rig(HeadlessDisplay(), {}, std::move(watching));
  ASSERT_TRUE(rig.ok());
  int heldAtCaptureLoss = -1;
  // A second window that owns focus and capture before the press. Losing the capture sends it
  // WM_CAPTURECHANGED, the moment at which the button state is read.
  const plat::HWND other = plat::CreateDisplayWindow(
      {}, [&](plat::HWND w, plat::UINT m, plat::WPARAM wp, plat::LPARAM lp) -> plat::LRESULT {
        if (m == plat::WM_CAPTURECHANGED)
          heldAtCaptureLoss = (rig.input->GetInputState().flags & INPUT_LBUTTON_HELD) != 0;
        return plat::DefDisplayProc(w, m, wp, lp);
      });
  ASSERT_NE(other, nullptr);
  plat::SetFocus(other);
  plat::SetCapture(other);
  plat::SendMessage(rig.hwnd(), plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MakePointLParam(50, 60));
  // 0 in both means the message came and the button was not yet held; the flag is set only by the
  // time the press has been handled.
  EXPECT_EQ(host->heldAtFocus, 0);
  EXPECT_EQ(heldAtCaptureLoss, 0);
  EXPECT_EQ(plat::GetFocus(), rig.hwnd());
  EXPECT_EQ(plat::GetCapture(), rig.hwnd());
  EXPECT_TRUE(rig.input->GetInputState().flags & INPUT_LBUTTON_HELD);
  plat::SendMessage(rig.hwnd(), plat::WM_LBUTTONUP, 0, plat::MakePointLParam(50, 60));
  EXPECT_EQ(plat::GetCapture(), nullptr);
  EXPECT_FALSE(rig.input->GetInputState().flags & INPUT_LBUTTON_HELD);
}

// A module that fails while guarded is reported in a box after the module
// walk; while the box is up (its own loop dispatching the window's timer)
// no tick runs, so nothing can run the modules inside the report.
TEST_F(EngineHostTest, TheFaultBoxOfAGuardedModuleRunsNoTickWhileItIsUp) {
  // Throws on every update, so the count of updates tells whether the engine ran it again after
  // the first failure.
  class Faulty : public ModuleBase {
   public:
    bool Init() override { return true; }
    void Shutdown() override {}
    void Update() override {
      ++updates;
      throw std::runtime_error("broken");
    }
    int32_t GetID() const override { return 1901; }
    const char* GetName() const override { return "Faulty"; }
    int32_t OnMessage(int32_t, intptr_t, intptr_t) override { return MODULE_MESSAGE_UNKNOWN; }
    int updates = 0;
  };
  HostRig rig(HeadlessDisplay());
  ASSERT_TRUE(rig.ok());
  auto faulty = std::make_unique<Faulty>();
  Faulty* module = faulty.get();
  // The last argument makes the module guarded; this test depends on it, because it is what has
  // the exception caught and reported.
  ASSERT_EQ(rig.core().LoadModule(std::move(faulty), true, true), VANTREL_RETURN_OK);
  int ticksWhileUp = -1;
  int boxes = 0;
  // The hook stands for the time the box is up. Its own 60 ms loop would give 12 ticks if the
  // engine did not hold them back.
  plat::SetMessageBoxHook([&](const plat::RecordedMessageBox&) {
    ++boxes;
    const int before = rig.probe.ticks;
    plat::RunFor(clock_, 60);
    ticksWhileUp = rig.probe.ticks - before;
  });
  // The box comes up inside this run, so the hook's loop is nested in it.
  ASSERT_TRUE(plat::RunFor(clock_, 200));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(ticksWhileUp, 0);
  // One update in 200 ms: the module was switched off by its first failure, and no later tick
  // called it.
  EXPECT_EQ(module->updates, 1);
  EXPECT_FALSE(module->IsEnabled());
  EXPECT_NE(rig.core().GetModule(1901), nullptr) << "a failed module stays loaded";
  const auto shown = plat::TakeRecordedMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "模块:<Faulty>因故障关闭!");
  EXPECT_EQ(shown[0].caption, "牌桌") << "the application's title";
  EXPECT_EQ(shown[0].owner, rig.hwnd());
  EXPECT_NE(DailyLog().find("模块:<Faulty>因故障关闭!"), std::string::npos);
  // 200 ms make 40 ticks; without the 12 that fall into the box's 60 ms, 28 remain.
  EXPECT_GT(rig.probe.ticks, 25) << "the engine goes on after the box";
}

// A box shown at once would run its message loop in the middle of a module's update. The requests
// must wait until the tick has ended.
TEST_F(EngineHostTest, ABoxAskedForInsideATickIsShownWhenTheTickIsOver) {
  class Asking : public ModuleBase {
   public:
    bool Init() override { return true; }
    void Shutdown() override {}
    void Update() override {
      if (asked) return;
      // Set before asking, so later ticks do not ask again and exactly two boxes are expected.
      asked = true;
      // True only while Update runs; the hook reads it to tell whether a box came up inside the
      // tick.
      inside = true;
      ShowMessageBox("牌局结束", "", false);
      ShowMessageBox("连接中断", "错误", true);
      inside = false;
    }
    int32_t GetID() const override { return 1902; }
    const char* GetName() const override { return "Asking"; }
    int32_t OnMessage(int32_t, intptr_t, intptr_t) override { return MODULE_MESSAGE_UNKNOWN; }
    bool asked = false;
    bool inside = false;
  };
  HostRig rig(HeadlessDisplay());
  ASSERT_TRUE(rig.ok());
  auto asking = std::make_unique<Asking>();
  Asking* module = asking.get();
  rig.core().LoadModule(std::move(asking), true, false);
  std::vector<bool> insideWhenShown;
  plat::SetMessageBoxHook(
      [&](const plat::RecordedMessageBox&) { insideWhenShown.push_back(module->inside); });
  ASSERT_TRUE(plat::RunFor(clock_, 50));
  // Two entries, both false: each box was shown, and neither while Update was still running.
  EXPECT_EQ(insideWhenShown, (std::vector<bool>{false, false}));
  const auto shown = plat::TakeRecordedMessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "牌局结束");
  EXPECT_EQ(shown[0].caption, "牌桌");
  EXPECT_EQ(shown[0].owner, rig.hwnd());
  EXPECT_EQ(shown[1].caption, "错误");
  EXPECT_EQ(shown[1].owner, nullptr) << "the system error box has no owner";
  // The mask keeps the icon bits of the box type, so the buttons and other flags do not matter.
  EXPECT_EQ(shown[1].type & 0xF0u, plat::MB_ICONERROR);
}

// The host hands copy data to its root scene, so the test follows the record there and then
// deletes the scene under the host.
TEST_F(EngineHostTest, CopyDataGoesToTheRootSceneWhileItIsRegistered) {
  HostRig rig(HeadlessDisplay());
  ASSERT_TRUE(rig.ok());
  const char text[] = "hall:hello";
  plat::COPYDATASTRUCT data;
  data.dwData = 42;
  // Ten bytes, without the closing zero: the receiver has to go by the length, not look for an end
  // of string.
  data.cbData = sizeof text - 1;
  data.lpData = text;
  plat::SendMessage(rig.hwnd(), plat::WM_COPYDATA, 0, reinterpret_cast<plat::LPARAM>(&data));
  EXPECT_EQ(rig.scene->copies, std::vector<std::string>{"hall:hello"});
  EXPECT_EQ(rig.scene->numbers, std::vector<uintptr_t>{42});
  plat::SendMessage(rig.hwnd(), plat::WM_COPYDATA, 0, 0);
  EXPECT_EQ(rig.scene->copies.size(), 1u) << "no record, nothing to hand on";
  // Once the root is deleted the window hands nothing on (and never touches
  // the deleted scene).
  rig.objects->RemoveObject(rig.scene->GetHandle());
  // The object module has deleted the scene, so the rig's pointer must not be used again.
  rig.scene = nullptr;
  EXPECT_EQ(rig.host->GetRootObject(), nullptr);
  plat::SendMessage(rig.hwnd(), plat::WM_COPYDATA, 0, reinterpret_cast<plat::LPARAM>(&data));
  // The view still follows a new size when there is no root to lay out.
  plat::SendMessage(rig.hwnd(), plat::WM_SIZE, plat::SIZE_RESTORED, plat::MAKELPARAM(300, 200));
  EXPECT_EQ(rig.objects->GetViewRect(), (plat::RECT{0, 0, 300, 200}));
}

// The input module can be unloaded while the window lives on, so every message meant for it has to
// cope with finding none.
TEST_F(EngineHostTest, WindowMessagesWithoutAnInputModuleAreIgnored) {
  HostRig rig(HeadlessDisplay());
  ASSERT_TRUE(rig.ok());
  rig.core().UnloadModule(MODULE_ID_INPUT);
  for (plat::UINT msg : {plat::WM_MOUSEMOVE, plat::WM_LBUTTONDOWN, plat::WM_LBUTTONUP, plat::WM_KEYDOWN,
                         plat::WM_CHAR, plat::WM_SETCURSOR, plat::WM_KILLFOCUS, plat::WM_MOUSEWHEEL})
    plat::SendMessage(rig.hwnd(), msg, 0, plat::MakePointLParam(10, 10));
  EXPECT_EQ(plat::GetCapture(), nullptr) << "no capture taken for nobody";
  // The engine keeps running its loop with the module gone.
  ASSERT_TRUE(plat::RunFor(clock_, 50));
}

}  // namespace
