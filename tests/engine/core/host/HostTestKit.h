// The engine's host window on a display of the test's choice, in virtual
// time: a root scene that counts its layouts and keeps the copy data it is
// handed, a stand-in paint module whose calls are written down in a probe
// that outlives it, and a module that counts the kernel's ticks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/image/NameHash.h"
#include "engine/core/input/InputModule.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/objects/model/BaseObject.h"
#include "engine/objects/module/ObjectModule.h"
#include "platform/display/Display.h"
#include "platform/display/Headless.h"
#include "platform/display/InputScript.h"
#include "platform/display/WindowMessages.h"
#include "tests/engine/core/EngineTestHome.h"

// What the stand-in paint module and the tick counter saw, kept by the test.
struct HostProbe {
  std::vector<int32_t> loadedWhenPaintStarted;  // module ids loaded at its Init
  int paintUpdates = 0;
  int presents = 0;
  int frames = 0;
  std::vector<plat::SIZE> resizes;
  bool paintShutDown = false;
  int ticks = 0;
  std::vector<uint32_t> tickTimes;
};

// Module 1003 as far as the host window needs it: it takes the frames and
// the presents and is told the view size.
class StandInPaintModule : public ModuleBase {
 public:
  explicit StandInPaintModule(HostProbe* probe) : probe_(probe) {}
  bool Init() override {
    for (int32_t id : {MODULE_ID_RESOURCE, MODULE_ID_OBJECT, MODULE_ID_MUSIC, MODULE_ID_INPUT})
      if (GetModule(id)) probe_->loadedWhenPaintStarted.push_back(id);
    return true;
  }
  void Shutdown() override { probe_->paintShutDown = true; }
  void Update() override {
    DispatchMessages();
    ++probe_->paintUpdates;
  }
  int32_t GetID() const override { return MODULE_ID_PAINT; }
  const char* GetName() const override { return "PaintModule"; }
  int32_t OnMessage(int32_t code, intptr_t, intptr_t) override {
    if (code == EM_PRESENT) ++probe_->presents;
    if (code == EM_PAINT_FRAME) ++probe_->frames;
    return MODULE_MESSAGE_NO_RESULT;
  }

 private:
  HostProbe* probe_;
};

inline EnginePaintHooks StandInPaintHooks(HostProbe* probe) {
  EnginePaintHooks hooks;
  hooks.make = [probe] { return std::make_unique<StandInPaintModule>(probe); };
  hooks.resize = [probe](GameCore&, int32_t width, int32_t height) {
    probe->resizes.push_back({width, height});
  };
  return hooks;
}

// A module that updates on every tick that finds the clock moved.
inline constexpr int32_t TICK_COUNTER_ID = 1900;
class TickCounter : public ModuleBase {
 public:
  explicit TickCounter(HostProbe* probe) : probe_(probe) {}
  bool Init() override {
    SetInterval(0);
    return true;
  }
  void Shutdown() override {}
  void Update() override {
    ++probe_->ticks;
    probe_->tickTimes.push_back(GetLastUpdateTime());
  }
  int32_t GetID() const override { return TICK_COUNTER_ID; }
  const char* GetName() const override { return "TickCounter"; }
  int32_t OnMessage(int32_t, intptr_t, intptr_t) override { return MODULE_MESSAGE_UNKNOWN; }

 private:
  HostProbe* probe_;
};

// The root scene: lays nothing out, counts how often it is asked to.
class CountingScene : public BaseObject {
 public:
  void Layout() { ++layouts; }
  void OnCopyData(const plat::COPYDATASTRUCT& data) {
    copies.emplace_back(static_cast<const char*>(data.lpData), data.cbData);
    numbers.push_back(data.dwData);
  }
  int layouts = 0;
  std::vector<std::string> copies;
  std::vector<uintptr_t> numbers;
};

inline plat::DisplayConfig HeadlessDisplay() {
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Headless;
  return config;
}

inline plat::DisplayConfig SdlDummyDisplay() {
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Sdl;
  config.sdlVideoDriver = "dummy";
  return config;
}

struct HostOptions {
  int32_t width = 400;
  int32_t height = 300;
  bool doubleClicks = false;
  // The GDI paint module instead of the stand-in.
  bool realPaint = false;
  // With realPaint: makes the paint module in place of the default maker
  // (a GDI paint module that counts what it does, say).
  std::function<std::unique_ptr<ModuleBase>()> makePaint;
};

inline HostOptions DoubleClickWindow(bool on) {
  HostOptions options;
  options.doubleClicks = on;
  return options;
}

inline HostOptions RealPaint(int32_t width = 400, int32_t height = 300) {
  HostOptions options;
  options.width = width;
  options.height = height;
  options.realPaint = true;
  return options;
}

// A host window on the display, its engine started with a counting root
// scene and the stand-in paint module (or the real one), and a tick counter
// loaded after the five modules.
class HostRig {
 public:
  explicit HostRig(const plat::DisplayConfig& config, const HostOptions& options = {},
                   std::unique_ptr<EngineHostWindow> window = nullptr)
      : display(config) {
    if (!display.ok()) return;
    host = window ? std::move(window) : std::make_unique<EngineHostWindow>();
    if (options.realPaint) {
      // The real module, its resizes counted on the way.
      EnginePaintHooks hooks = DefaultEnginePaintHooks();
      if (options.makePaint) hooks.make = options.makePaint;
      hooks.resize = [resize = hooks.resize, this](GameCore& core, int32_t width, int32_t height) {
        probe.resizes.push_back({width, height});
        resize(core, width, height);
      };
      host->SetPaintHooks(std::move(hooks));
    } else {
      host->SetPaintHooks(StandInPaintHooks(&probe));
    }
    plat::DisplayWindowDesc desc;
    desc.title = "牌桌";
    desc.width = options.width;
    desc.height = options.height;
    desc.resizable = true;
    desc.doubleClicks = options.doubleClicks;
    if (!host->CreateWnd(desc)) return;
    scene = new CountingScene;
    timer = host->InitEngine(MakeRootScene(scene));
    core().LoadModule(std::make_unique<TickCounter>(&probe), true, false);
    objects = core().FindService<ObjectModule>();
    input = core().FindService<InputModule>();
  }
  ~HostRig() {
    host.reset();
    plat::SetMessageBoxHook(nullptr);
  }
  bool ok() const { return host && host->GetHwnd() && objects && input; }
  GameCore& core() { return host->GetCore(); }
  plat::HWND hwnd() const { return host->GetHwnd(); }
  GdiPaintModule* paint() { return static_cast<GdiPaintModule*>(core().FindService<PaintModule>()); }

  plat::ScopedDisplay display;
  HostProbe probe;
  std::unique_ptr<EngineHostWindow> host;
  CountingScene* scene = nullptr;  // owned by the object module
  plat::UINT_PTR timer = 0;
  ObjectModule* objects = nullptr;
  InputModule* input = nullptr;
};

// A w x h picture registered with the paint module under `name`, its pixels
// (0xAARRGGBB) given by `pixel`; a reference to it for a sprite.
template <class Pixel>
ImageRef AddPicture(PaintModule& paint, const char* name, uint16_t w, uint16_t h, Pixel pixel) {
  ImageInfo image;
  image.width = w;
  image.height = h;
  image.frameCount = 1;
  image.framesPerRow = 1;
  image.byteSize = uint32_t{w} * h * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  auto* words = reinterpret_cast<uint32_t*>(image.pixels.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) words[y * w + x] = pixel(x, y);
  image.colourKey = NO_TINT;
  paint.AddImage(MakeResourceKey((std::string(name) + ".imge").c_str()), std::move(image));
  ImageRef ref;
  paint.GetImageRef(&ref, name, 0);
  return ref;
}

// Engine tests in virtual time with the music module on SDL's silent
// driver.
class HostTestHome : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};
