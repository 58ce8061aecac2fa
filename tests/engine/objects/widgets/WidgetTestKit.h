// Widgets in the whole engine, in virtual time: the host window on the
// headless display with its five modules (the real object, paint and input
// modules; a music module that writes down what it is asked to play), a root
// scene that owns the widgets and keeps every record they send or post it,
// flat test pictures whose every frame is one colour of the test's own, and
// input played as the window system would deliver it (platform InputScript)
// through the host's message map and the input module.
//
// What the window shows is read back from the presented frame, so a look is
// checked as the user would see it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/image/NameHash.h"
#include "engine/core/input/InputModule.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/objects/model/Scene.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/MessageBoxObject.h"
#include "engine/objects/widgets/ScrollBar.h"
#include "engine/objects/widgets/WidgetServices.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/display/WindowMessages.h"
#include "tests/engine/core/host/HostTestKit.h"
#include "tests/engine/objects/RecordingMusicModule.h"
#include "tests/platform/display/Artefacts.h"
#include "tests/platform/display/ShownPixels.h"

namespace widgettest {

// 0xAARRGGBB of a pixel, from its channels.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | r << 16 | g << 8 | b;
}
// The window's pixel of a COLORREF 0x00BBGGRR.
constexpr uint32_t PixelOf(uint32_t colourref) {
  return Rgb(colourref & 0xFF, (colourref >> 8) & 0xFF, (colourref >> 16) & 0xFF);
}

// What the screen shows where a pixel with alpha (a canvas's, an image's
// with IMGF_ALPHA) lies over `below`: mix(s, d, a) = (s x a + d x (255 - a))
// >> 8 for each colour channel, so an opaque pixel comes out as s x 255 >> 8.
constexpr uint32_t Over(uint32_t pixel, uint32_t below) {
  const uint32_t a = pixel >> 24;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((pixel >> shift) & 0xFF) * a + ((below >> shift) & 0xFF) * (255 - a)) >> 8) << shift;
  return out;
}

inline constexpr int32_t kWindowWidth = 640;
inline constexpr int32_t kWindowHeight = 480;
inline constexpr uint32_t kBackgroundRef = 0x302010;  // COLORREF of the window's background
inline constexpr uint32_t kBackgroundPixel = PixelOf(kBackgroundRef);

// A record the owner received, with what its p1 pointed to when it was a
// scroll report or a slider value (both live only during the call).
struct Received {
  MessageRecord record;
  uint32_t at = 0;  // engine ms
  ScrollInfo scroll{};
  double value = 0;
};

// The root scene: owns the widgets the tests make (they are registered with
// it as their source) and keeps every record it is handed.
class OwnerScene : public Scene {
 public:
  int32_t HandleMessage(const MessageRecord* record) override {
    Received r;
    r.record = *record;
    if (GameCore* core = GetCore()) r.at = core->GetTime();
    if (record->message == EV_SCROLL_CHANGED && record->p1)
      r.scroll = *reinterpret_cast<const ScrollInfo*>(record->p1);
    if (record->message == EV_SLIDER_VALUE && record->p1)
      r.value = *reinterpret_cast<const double*>(record->p1);
    received.push_back(r);
    return 1;
  }
  void OnCopyData(const plat::COPYDATASTRUCT&) {}

  // The records of one message, in the order received.
  std::vector<Received> Of(int32_t message) const {
    std::vector<Received> out;
    for (const Received& r : received)
      if (r.record.message == message) out.push_back(r);
    return out;
  }
  std::vector<Received> received;
};

// Any object that keeps the records handed to it (a software cursor, a
// scroll target).
class RecordingObject : public BaseObject {
 public:
  int32_t HandleMessage(const MessageRecord* record) override {
    received.push_back(*record);
    return BaseObject::HandleMessage(record);
  }
  std::vector<MessageRecord> received;
};

// An opaque true-colour image (no alpha, so it is copied as it is) of
// `frames` frames of w x h, frame k filled with colours[k] (0xFFRRGGBB); with
// `border`, each frame gets a one-pixel frame of that colour.
inline ImageInfo FlatFrames(int w, int h, const std::vector<uint32_t>& colours, uint32_t border = 0) {
  ImageInfo image;
  image.width = uint16_t(w);
  image.height = uint16_t(h);
  image.frameCount = uint16_t(colours.size());
  image.framesPerRow = 1;
  image.flags = 0;
  image.colourKey = NO_TINT;
  image.byteSize = uint32_t(w) * h * 4 * uint32_t(colours.size());
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (size_t f = 0; f < colours.size(); ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool edge = border && (x == 0 || y == 0 || x == w - 1 || y == h - 1);
        const uint32_t p = edge ? border : colours[f];
        std::memcpy(image.pixels.get() + ((f * h + y) * size_t(w) + x) * 4, &p, 4);
      }
  return image;
}

class WidgetTest : public HostTestHome {
 protected:
  void SetUp() override {
    HostTestHome::SetUp();
    display_ = std::make_unique<plat::ScopedDisplay>(HeadlessDisplay());
    ASSERT_TRUE(display_->ok());
    host_ = std::make_unique<EngineHostWindow>();
    plat::DisplayWindowDesc desc;
    desc.title = "widgets";
    desc.width = kWindowWidth;
    desc.height = kWindowHeight;
    ASSERT_TRUE(host_->CreateWnd(desc));
    scene_ = new OwnerScene;
    ASSERT_NE(host_->InitEngine(MakeRootScene(scene_)), 0u);
    // Sounds are written down instead of played.
    core().UnloadModule(MODULE_ID_MUSIC);
    auto music = std::make_unique<RecordingMusicModule>();
    music_ = music.get();
    ASSERT_EQ(core().LoadModule(std::move(music), true, false), VANTREL_RETURN_OK);
    objects_ = core().FindService<ObjectModule>();
    input_ = core().FindService<InputModule>();
    paint_ = dynamic_cast<GdiPaintModule*>(core().FindService<PaintModule>());
    ASSERT_NE(objects_, nullptr);
    ASSERT_NE(input_, nullptr);
    ASSERT_NE(paint_, nullptr);
    paint_->ClearBackground(kBackgroundRef);
    objects_->RedrawAll();
    Settle(30);
  }
  void TearDown() override {
    host_.reset();
    display_.reset();
    HostTestHome::TearDown();
  }

  GameCore& core() { return host_->GetCore(); }
  plat::HWND hwnd() const { return host_->GetHwnd(); }

  // Registers an image of flat frames under `name` with the paint module
  // and returns a reference to its frame 0.
  ImageRef AddImage(const std::string& name, ImageInfo image) {
    paint_->AddImage(MakeResourceKey((name + ".imge").c_str()), std::move(image));
    ImageRef ref;
    paint_->GetImageRef(&ref, name, 0);
    return ref;
  }

  // A widget of type T registered with the scene as its source.
  template <class T>
  T* Make() {
    auto* widget = new T();
    scene_->RegisterObject(widget);
    return widget;
  }

  // Moves virtual time on, the host's timer ticking the engine and every
  // window message handled.
  void Settle(uint32_t ms = 60) { ASSERT_TRUE(plat::RunFor(clock_, ms)); }
  // Plays the script, then lets what it raised be delivered and painted.
  void Play(const plat::InputScript& script, uint32_t settleMs = 60) {
    ASSERT_TRUE(plat::PlayInputScript(hwnd(), script, clock_));
    Settle(settleMs);
  }
  void Move(int32_t x, int32_t y) { Play(plat::InputScript().Move(x, y)); }
  void Press(int32_t x, int32_t y) { Play(plat::InputScript().Down(plat::MouseButton::Left, x, y)); }
  void Release(int32_t x, int32_t y) { Play(plat::InputScript().Up(plat::MouseButton::Left, x, y)); }
  void Click(int32_t x, int32_t y) {
    Play(plat::InputScript().Move(x, y).Click(plat::MouseButton::Left, x, y));
  }
  void Key(uint32_t vk) { Play(plat::InputScript().Key(vk)); }

  // What the window shows.
  using Shown = plat::testing::ShownPixels;
  Shown Window() { return plat::testing::ReadShownPixels(hwnd()); }
  uint32_t Pixel(int32_t x, int32_t y) { return Window().At(x, y); }
  // Keeps what the window shows as a picture to look at.
  void SaveWindow(const std::string& name) {
    ASSERT_TRUE(plat::SaveWindowPng(hwnd(), plat::testing::ArtefactPath(name)));
  }

  std::vector<std::string> Played() const {
    std::vector<std::string> names;
    for (const auto& p : music_->played) names.push_back(p.name);
    return names;
  }

  std::unique_ptr<plat::ScopedDisplay> display_;
  std::unique_ptr<EngineHostWindow> host_;
  OwnerScene* scene_ = nullptr;  // owned by the object module
  RecordingMusicModule* music_ = nullptr;
  ObjectModule* objects_ = nullptr;
  InputModule* input_ = nullptr;
  GdiPaintModule* paint_ = nullptr;
};

}  // namespace widgettest
