// A scene of sprites (overlapping, out of registration order, in two layers,
// with per-pixel and global alpha, turned, clipped) composed through the
// object module's paint requests and presented to a headless window, then
// changed step by step: after every step the whole window must equal a
// picture the test composes on its own by blitting the visible sprites in
// drawing order onto the background, so a ghost or a stale pixel anywhere
// fails. Each step's window is kept as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/image/ImageStore.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "platform/display/Display.h"
#include "platform/image/PngWriter.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/objects/module/ComposingPaintModule.h"
#include "tests/platform/display/Artefacts.h"

namespace {

using plat::RECT;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A true-colour image of w x h whose pixels come from `pixel` (0xAARRGGBB).
ImageInfo MakeImage(int32_t id, uint16_t w, uint16_t h, const std::function<uint32_t(int, int)>& pixel) {
  ImageInfo image;
  image.id = id;
  image.width = w;
  image.height = h;
  image.frameCount = 1;
  image.framesPerRow = 1;
  image.flags = IMGF_ALPHA;
  image.colourKey = NO_TINT;
  image.byteSize = uint32_t{w} * h * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      std::memcpy(image.pixels.get() + (size_t(y) * w + x) * 4, &p, 4);
    }
  return image;
}

uint32_t Background(int32_t x, int32_t y) {
  const uint32_t check = ((x / 16 + y / 16) % 2) ? 0x30 : 0x50;
  return Argb(255, check, uint32_t(y) * 255 / kHeight, uint32_t(x) * 255 / kWidth);
}

class SceneSnapshotTest : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    ASSERT_TRUE(display_.ok());
    plat::DisplayWindowDesc desc;
    desc.title = "scene";
    desc.width = kWidth;
    desc.height = kHeight;
    window_ = plat::CreateDisplayWindow(desc, &plat::DefDisplayProc);
    ASSERT_NE(window_, nullptr);
    core_ = std::make_unique<GameCore>();
    core_->Initialize(window_);
    ASSERT_EQ(core_->LoadModule(std::make_unique<ObjectModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core_->LoadModule(std::make_unique<ComposingPaintModule>(window_, kWidth, kHeight, &Background),
                                true, false),
              VANTREL_RETURN_OK);
    module_ = core_->FindService<ObjectModule>();
    paint_ = static_cast<ComposingPaintModule*>(core_->GetModule(MODULE_ID_PAINT));
    module_->SetViewCentre(kWidth / 2, kHeight / 2);
    module_->SetViewSize(kWidth, kHeight);

    // A panel with a frame, opaque.
    AddImage(MakeImage(2, 160, 100, [](int x, int y) {
      const bool frame = x < 3 || y < 3 || x >= 157 || y >= 97;
      return frame ? Argb(255, 240, 240, 200) : Argb(255, 40 + x, 60 + y, 110);
    }));
    // A disc with a soft edge: alpha falls off over its outer 8 pixels.
    AddImage(MakeImage(3, 60, 60, [](int x, int y) {
      const double r = std::hypot(x - 29.5, y - 29.5);
      const double a = std::clamp((30.0 - r) / 8.0, 0.0, 1.0);
      return Argb(uint32_t(a * 255), 230, 30 + 3 * x, 40 + 2 * y);
    }));
    // A card with a mark and a cut corner (alpha 0).
    AddImage(MakeImage(4, 40, 56, [](int x, int y) {
      if (x + y < 8) return Argb(0, 0, 0, 0);
      const bool mark = std::abs(x - 20) < 6 && std::abs(y - 28) < 10;
      return mark ? Argb(255, 200, 20, 20) : Argb(255, 250 - y, 250 - x, 255);
    }));
    // A half-transparent bar.
    AddImage(MakeImage(5, 90, 12, [](int x, int y) { return Argb(128, 20, 200 - y * 8, x * 2); }));
  }
  void TearDown() override {
    core_.reset();
    plat::CloseDisplay();
    EngineTestHome::TearDown();
  }

  void AddImage(ImageInfo image) {
    ImageRef ref;
    ref.imageId = image.id;
    ref.sourceWidth = image.width;
    ref.sourceHeight = image.height;
    ref.tint = NO_TINT;
    ref.image = store_.Add(std::move(image));
    refs_.push_back(ref);
  }
  Sprite* AddSprite(size_t image, double x, double y, const std::function<void(Sprite&)>& extra = nullptr) {
    Sprite* sprite = module_->CreateSprite(&refs_[image], nullptr);
    sprite->SetPosition(x, y);
    sprite->Show();
    if (extra) extra(*sprite);
    sprite->Invalidate();
    sprites_.push_back(sprite->GetHandle());
    return sprite;
  }
  void Step() {
    clock_.Advance(11);
    core_->Tick();
  }

  // The scene as the test composes it on its own: the background, then every
  // live, shown and drawn sprite in (layer, z, handle) order.
  std::vector<uint32_t> Reference() const {
    std::vector<Sprite*> shown;
    for (int32_t handle : sprites_)
      if (auto* s = static_cast<Sprite*>(module_->FindByHandle(handle)); s && s->IsVisible() && s->IsDrawn())
        shown.push_back(s);
    std::stable_sort(shown.begin(), shown.end(), [](Sprite* a, Sprite* b) {
      const uint32_t la = uint32_t(a->GetLayer()), lb = uint32_t(b->GetLayer());
      if (la != lb) return la < lb;
      if (a->GetZ() != b->GetZ()) return a->GetZ() < b->GetZ();
      return a->GetHandle() < b->GetHandle();
    });
    std::vector<uint32_t> picture = paint_->GetBackground();
    SurfaceInfo surface{reinterpret_cast<uint8_t*>(picture.data()), kWidth, kHeight, 32, NO_TINT};
    for (Sprite* s : shown) {
      ObjectState state;
      s->GetState(&state);
      DrawView(surface, BlitParamsOf(state, kWidth / 2, kHeight / 2, kWidth, kHeight), s->GetView(),
               state.alpha);
    }
    return picture;
  }

  // Compares the whole window with the reference and keeps its picture.
  void ExpectWindowShowsScene(const std::string& step) {
    SCOPED_TRACE(step);
    std::vector<uint32_t> shown;
    plat::SIZE size;
    ASSERT_TRUE(plat::ReadWindowPixels(window_, &shown, &size));
    ASSERT_EQ(size, (plat::SIZE{kWidth, kHeight}));
    std::string name = step;
    std::replace(name.begin(), name.end(), ' ', '-');
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++steps_);
    name = prefix_ + number + "-" + name;
    ASSERT_TRUE(plat::SaveWindowPng(window_, plat::testing::ArtefactPath(name + ".png")));
    const std::vector<uint32_t> expected = Reference();
    size_t wrong = 0;
    int32_t firstX = -1, firstY = -1;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const size_t i = size_t(y) * kWidth + x;
        if ((shown[i] | 0xFF000000u) != (expected[i] | 0xFF000000u) && wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    if (wrong) {
      plat::SavePng(plat::testing::ArtefactPath(name + "-expected.png"),
                    plat::PixelRows{expected.data(), kWidth, kHeight, kWidth}, false);
    }
    EXPECT_EQ(wrong, 0u) << "first at " << firstX << "," << firstY;
  }
  // Pixels presented since the last call.
  uint64_t TakePresented() {
    const uint64_t pixels = plat::GetPresentStats(window_).pixels;
    plat::ResetPresentStats(window_);
    return pixels;
  }

  plat::ScopedDisplay display_{[] {
    plat::DisplayConfig c;
    c.backend = plat::DisplayBackend::Headless;
    return c;
  }()};
  plat::HWND window_ = nullptr;
  std::unique_ptr<GameCore> core_;
  ObjectModule* module_ = nullptr;
  ComposingPaintModule* paint_ = nullptr;
  ImageStore store_;
  std::vector<ImageRef> refs_;
  std::vector<int32_t> sprites_;
  std::string prefix_ = "objects-scene-";
  int steps_ = 0;
};

enum : size_t { kPanel, kDisc, kCard, kBar };

TEST_F(SceneSnapshotTest, EveryStepShowsTheSceneWithoutGhostsOrStalePixels) {
  Sprite* panel = AddSprite(kPanel, 120, 100);
  // Registered after the panel, put beneath it.
  Sprite* under = AddSprite(kDisc, 60, 60, [](Sprite& s) { s.SetZ(-20000); });
  Sprite* disc = AddSprite(kDisc, 150, 110);
  Sprite* turned = AddSprite(kCard, 175, 125, [](Sprite& s) { s.SetAngle(30); });
  Sprite* faint = AddSprite(kCard, 60, 160, [](Sprite& s) { s.SetAlpha(0.5); });
  Sprite* bar = AddSprite(kBar, 200, 60, [](Sprite& s) { s.SetClipRect(170, 50, 230, 70); });
  // Layer 1 lies above every object of layer 0 whatever its depth.
  Sprite* top = AddSprite(kCard, 110, 70, [](Sprite& s) {
    s.SetLayer(1);
    s.SetZ(-50000);
  });
  Sprite* smooth = AddSprite(kCard, 270, 180, [](Sprite& s) {
    s.AddFlags(OBJF_SMOOTH_ROTATE);
    s.SetAngle(-60);
  });
  (void)panel;
  module_->RedrawAll();
  ExpectWindowShowsScene("composed");
  EXPECT_EQ(TakePresented(), uint64_t{kWidth} * kHeight);

  struct Change {
    const char* name;
    std::function<void()> apply;
    uint64_t presented;  // pixels presented by the step; 0: not counted
    // False for a step that leaves the window out of date on purpose (a
    // change the module is not told of).
    bool compare = true;
  };
  const std::vector<Change> changes = {
      // (40, 132, 80, 188) and (60, 142, 100, 198) overlap in 20 x 46.
      {"moved",
       [&] {
         faint->SetPosition(80, 170);
         faint->Invalidate();
       },
       2 * 40 * 56 - 20 * 46},
      {"hidden",
       [&] {
         disc->Hide();
         disc->Invalidate();
       },
       60 * 60},
      // The clip gives up (170..190) of the bar's 12 rows.
      {"clip shrunk",
       [&] {
         bar->SetClipRect(190, 50, 230, 70);
         bar->Invalidate();
       },
       60 * 12},
      {"clip removed",
       [&] {
         bar->ClearFlags(OBJF_CLIP);
         bar->Invalidate();
       },
       90 * 12},
      {"turned further",
       [&] {
         turned->RotateBy(25);
         turned->Invalidate();
       },
       0},
      {"brought to front",
       [&] {
         under->BringToFront();
         under->Invalidate();
       },
       60 * 60},
      {"shown again beneath the turned card",
       [&] {
         disc->SetPosition(170, 120);
         disc->Show();
         disc->Invalidate();
       },
       0},
      {"faded",
       [&] {
         turned->SetAlpha(0.3);
         turned->Invalidate();
       },
       0},
      {"deleted", [&] { module_->RemoveObject(disc->GetHandle()); }, 60 * 60},
      // Moved without a change notice, then deleted: the area where it was
      // drawn is repainted (and the one it covers now).
      {"moved silently then deleted",
       [&] {
         faint->SetPosition(250, 60);
         module_->RemoveObject(faint->GetHandle());
       },
       2 * 40 * 56},
      // Moved without a notice to a place a later frame draws over in part
      // (the smoothly turned card fades), then deleted: both places are
      // repainted.
      {"moved silently under a repainted area",
       [&] {
         top->SetPosition(250, 180);
         smooth->SetAlpha(0.6);
         smooth->Invalidate();
       },
       0, false},
      {"deleted after a frame drew it where it went", [&] { module_->RemoveObject(top->GetHandle()); }, 0},
      {"deleted by a posted message",
       [&] { core_->PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, turned->GetHandle()); }, 0},
  };
  for (const Change& change : changes) {
    change.apply();
    Step();
    if (!change.compare) {
      TakePresented();
      continue;
    }
    ExpectWindowShowsScene(change.name);
    const uint64_t presented = TakePresented();
    EXPECT_GT(presented, 0u) << change.name;
    EXPECT_LT(presented, uint64_t{kWidth} * kHeight / 4) << change.name << ": only the changed area";
    if (change.presented) {
      EXPECT_EQ(presented, change.presented) << change.name;
    }
  }
  // Nothing changed: nothing is composed or presented.
  const size_t frames = paint_->GetFrameCount();
  Step();
  Step();
  EXPECT_EQ(paint_->GetFrameCount(), frames);
  EXPECT_EQ(TakePresented(), 0u);
}

TEST_F(SceneSnapshotTest, AFrameDrawsOnlyTheObjectsThatTouchItsRectangles) {
  prefix_ = "objects-grid-";
  for (int i = 0; i < 20; ++i) AddSprite(kCard, 25 + (i % 5) * 60, 35 + (i / 5) * 60);
  module_->RedrawAll();
  EXPECT_EQ(paint_->GetLastNodeCount(), 20u);
  auto* moving = static_cast<Sprite*>(module_->FindByHandle(sprites_[7]));
  moving->MoveBy(3, 0);
  moving->Invalidate();
  Step();
  EXPECT_EQ(paint_->GetLastNodeCount(), 1u) << "its neighbours lie 20 px away";
  ExpectWindowShowsScene("one-of-twenty-moved");
  moving->MoveBy(25, 0);  // now overlapping its right neighbour
  moving->Invalidate();
  Step();
  EXPECT_EQ(paint_->GetLastNodeCount(), 2u);
  ExpectWindowShowsScene("moved-over-a-neighbour");
}

}  // namespace
