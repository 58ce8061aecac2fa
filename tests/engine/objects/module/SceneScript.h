// The scene the snapshot tests play on every paint back end: its pictures
// (drawn by pixel functions, so a test can make them as images or as files),
// the sprites (overlapping, out of registration order, in two layers, with
// per-pixel and global alpha, turned, clipped), the changes made to them one
// frame at a time, and the picture the test composes on its own to compare
// the window with: the background, then every visible sprite blitted in
// drawing order from the test's own copy of its picture. A fixture derives
// from SceneSnapshotFixture and says how its back end is reached.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "engine/core/image/ImageInfo.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/ImageView.h"
#include "engine/objects/views/Sprite.h"
#include "platform/display/Display.h"
#include "platform/image/PngWriter.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/platform/display/Artefacts.h"

// The blit of one object, as the paint module turns a draw node into one:
// centre in the view (the view centre at half the view's size places view
// coordinates as they are), size and radius from the state, the object's
// flags and clip.
inline BlitParams BlitParamsOf(const ObjectState& state, int32_t viewCentreX, int32_t viewCentreY,
                               int32_t viewWidth, int32_t viewHeight) {
  BlitParams p;
  p.angle = state.angle;
  p.centreX = static_cast<int32_t>(state.x - viewCentreX + viewWidth / 2);
  p.centreY = static_cast<int32_t>(state.y - viewCentreY + viewHeight / 2);
  p.positionX = static_cast<int32_t>(state.x);
  p.positionY = static_cast<int32_t>(state.y);
  p.targetWidth = static_cast<int32_t>(state.width);
  p.targetHeight = static_cast<int32_t>(state.height);
  p.radius = state.width > 0 && state.height > 0
                 ? static_cast<int32_t>(
                       std::sqrt(state.width / 2 * (state.width / 2) + state.height / 2 * (state.height / 2)))
                 : 0;
  p.drawFlags = state.flags;
  p.clipLeft = state.clip.left;
  p.clipTop = state.clip.top;
  p.clipRight = state.clip.right;
  p.clipBottom = state.clip.bottom;
  return p;
}

// Draws the view's current frame of `image` (the view's own, or the test's
// copy of it) with the object's state into `surface`.
inline void DrawView(const SurfaceInfo& surface, const BlitParams& params, const ImageView& view,
                     const ImageInfo& image, double alpha) {
  if (!view.IsValid()) return;
  BlitImage(surface, params, image, view.GetSourceX(), view.GetSourceY() + image.height * view.GetFrame(),
            view.GetWidth(), view.GetHeight(), alpha, view.GetTint());
}
inline void DrawView(const SurfaceInfo& surface, const BlitParams& params, const ImageView& view,
                     double alpha) {
  if (const ImageInfo* image = view.GetImage()) DrawView(surface, params, view, *image, alpha);
}

namespace scene {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A checked gradient: a background copied from the wrong place shows.
inline uint32_t Background(int32_t x, int32_t y) {
  const uint32_t check = ((x / 16 + y / 16) % 2) ? 0x30 : 0x50;
  return Argb(255, check, uint32_t(y) * 255 / kHeight, uint32_t(x) * 255 / kWidth);
}

// A picture of `frames` frames of width x height stacked top to bottom; its
// pixels (0xAARRGGBB) come from `pixel`. With `alpha` it is drawn through
// the blitter's alpha blend (as a picture file with an alpha channel is),
// else copied (its alpha bytes are ignored).
struct Picture {
  std::string name;
  uint16_t width = 0, height = 0;
  int frames = 1;
  std::function<uint32_t(int x, int y, int frame)> pixel;
  bool alpha = true;
};

// The scene's four pictures, in the order of the indices below.
enum : size_t { kPanel, kDisc, kCard, kBar, kScenePictures };
inline std::vector<Picture> ScenePictures() {
  return {
      // A panel with a frame, opaque.
      {"panel", 160, 100, 1,
       [](int x, int y, int) {
         const bool frame = x < 3 || y < 3 || x >= 157 || y >= 97;
         return frame ? Argb(255, 240, 240, 200) : Argb(255, 40 + x, 60 + y, 110);
       }},
      // A disc with a soft edge: alpha falls off over its outer 8 pixels.
      {"disc", 60, 60, 1,
       [](int x, int y, int) {
         const double r = std::hypot(x - 29.5, y - 29.5);
         const double a = std::clamp((30.0 - r) / 8.0, 0.0, 1.0);
         return Argb(uint32_t(a * 255), 230, 30 + 3 * x, 40 + 2 * y);
       }},
      // A card with a mark and a cut corner (alpha 0).
      {"card", 40, 56, 1,
       [](int x, int y, int) {
         if (x + y < 8) return Argb(0, 0, 0, 0);
         const bool mark = std::abs(x - 20) < 6 && std::abs(y - 28) < 10;
         return mark ? Argb(255, 200, 20, 20) : Argb(255, 250 - y, 250 - x, 255);
       }},
      // A half-transparent bar.
      {"bar", 90, 12, 1, [](int x, int y, int) { return Argb(128, 20, 200 - y * 8, x * 2); }},
  };
}

// The picture as a true-colour image.
inline ImageInfo MakeImage(const Picture& picture, int32_t id = 0) {
  ImageInfo image;
  image.id = id;
  image.width = picture.width;
  image.height = picture.height;
  image.frameCount = static_cast<uint16_t>(picture.frames);
  image.framesPerRow = 1;
  image.flags = picture.alpha ? IMGF_ALPHA : 0;
  image.colourKey = NO_TINT;
  image.byteSize = uint32_t{picture.width} * picture.height * picture.frames * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (int f = 0; f < picture.frames; ++f)
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const uint32_t p = picture.pixel(x, y, f);
        const size_t row = size_t(f) * picture.height + y;
        std::memcpy(image.pixels.get() + (row * picture.width + x) * 4, &p, 4);
      }
  return image;
}

}  // namespace scene

// The scene on a back end: the object module, a window the frames reach,
// references to the pictures through the back end, and a frame step.
class SceneSnapshotFixture : public EngineTestHome {
 protected:
  virtual GameCore& Core() = 0;
  virtual ObjectModule& Objects() = 0;
  virtual plat::HWND Window() = 0;
  // A reference to picture `index` as the back end holds it.
  virtual ImageRef PictureRef(size_t index) = 0;
  // Moves time on until the object module has sent its frame and the window
  // shows it.
  virtual void Step() = 0;
  // Frames composed so far and the draw nodes of the last one.
  virtual size_t FramesComposed() = 0;
  virtual size_t LastNodeCount() = 0;
  // Pixels composed since the last call: the area of each frame's dirty
  // rectangles (overlaps once), summed over the frames.
  virtual uint64_t TakeComposed() = 0;
  // Further checks of what the back end holds against the reference.
  virtual void ExpectBackEndHolds(const std::vector<uint32_t>& /*expected*/) {}

  // The pictures the scene may use (the scene's four first); the reference
  // blits these copies, not the back end's.
  void SetPictures(std::vector<scene::Picture> pictures) {
    pictures_ = std::move(pictures);
    own_.clear();
    for (const scene::Picture& p : pictures_) own_.push_back(scene::MakeImage(p));
    refs_.clear();
  }
  // The background as the test composes it.
  void SetReferenceBackground(std::vector<uint32_t> pixels) { background_ = std::move(pixels); }

  Sprite* AddSprite(size_t picture, double x, double y, const std::function<void(Sprite&)>& extra = nullptr) {
    while (refs_.size() <= picture) refs_.push_back(PictureRef(refs_.size()));
    Sprite* sprite = Objects().CreateSprite(&refs_[picture], nullptr);
    sprite->SetPosition(x, y);
    sprite->Show();
    if (extra) extra(*sprite);
    sprite->Invalidate();
    sprites_.push_back(sprite->GetHandle());
    pictureOf_[sprite->GetHandle()] = picture;
    return sprite;
  }

  // The scene as the test composes it on its own: the background, then every
  // live, shown and drawn sprite in (layer, z, handle) order, each from the
  // test's copy of its picture.
  std::vector<uint32_t> Reference() {
    std::vector<Sprite*> shown;
    for (int32_t handle : sprites_)
      if (auto* s = static_cast<Sprite*>(Objects().FindByHandle(handle)); s && s->IsVisible() && s->IsDrawn())
        shown.push_back(s);
    std::stable_sort(shown.begin(), shown.end(), [](Sprite* a, Sprite* b) {
      const uint32_t la = uint32_t(a->GetLayer()), lb = uint32_t(b->GetLayer());
      if (la != lb) return la < lb;
      if (a->GetZ() != b->GetZ()) return a->GetZ() < b->GetZ();
      return a->GetHandle() < b->GetHandle();
    });
    std::vector<uint32_t> picture = background_;
    SurfaceInfo surface{reinterpret_cast<uint8_t*>(picture.data()), scene::kWidth, scene::kHeight, 32,
                        NO_TINT};
    for (Sprite* s : shown) {
      ObjectState state;
      s->GetState(&state);
      DrawView(surface,
               BlitParamsOf(state, scene::kWidth / 2, scene::kHeight / 2, scene::kWidth, scene::kHeight),
               s->GetView(), own_[pictureOf_[s->GetHandle()]], state.alpha);
    }
    return picture;
  }

  // The number of pixels of `pixels` that differ from `expected` (alpha
  // aside); the first one's place in `first`.
  static size_t CountWrong(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& expected,
                           plat::POINT* first) {
    size_t wrong = 0;
    for (int32_t y = 0; y < scene::kHeight; ++y)
      for (int32_t x = 0; x < scene::kWidth; ++x) {
        const size_t i = size_t(y) * scene::kWidth + x;
        if ((pixels[i] | 0xFF000000u) != (expected[i] | 0xFF000000u) && wrong++ == 0) *first = {x, y};
      }
    return wrong;
  }

  // Compares the whole window with the reference and keeps its picture (and
  // the expected one when they differ).
  void ExpectWindowShowsScene(const std::string& step) {
    SCOPED_TRACE(step);
    std::vector<uint32_t> shown;
    plat::SIZE size;
    ASSERT_TRUE(plat::ReadWindowPixels(Window(), &shown, &size));
    ASSERT_EQ(size, (plat::SIZE{scene::kWidth, scene::kHeight}));
    std::string name = step;
    std::replace(name.begin(), name.end(), ' ', '-');
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++steps_);
    name = prefix_ + number + "-" + name;
    ASSERT_TRUE(plat::SaveWindowPng(Window(), plat::testing::ArtefactPath(name + ".png")));
    const std::vector<uint32_t> expected = Reference();
    plat::POINT first{-1, -1};
    const size_t wrong = CountWrong(shown, expected, &first);
    if (wrong) {
      plat::SavePng(plat::testing::ArtefactPath(name + "-expected.png"),
                    plat::PixelRows{expected.data(), scene::kWidth, scene::kHeight, scene::kWidth}, false);
    }
    EXPECT_EQ(wrong, 0u) << "first at " << first.x << "," << first.y;
    ExpectBackEndHolds(expected);
  }
  // Pixels presented since the last call.
  uint64_t TakePresented() {
    const uint64_t pixels = plat::GetPresentStats(Window()).pixels;
    plat::ResetPresentStats(Window());
    return pixels;
  }

  // The scene composed whole, then changed a step at a time: after each
  // step the window shows the reference, and only the changed area was
  // composed and presented. A last step with nothing changed composes and
  // presents nothing.
  void PlayTheScene() {
    using namespace scene;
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
    TakePresented();
    TakeComposed();
    Objects().RedrawAll();
    Step();
    ExpectWindowShowsScene("composed");
    EXPECT_EQ(TakePresented(), uint64_t{kWidth} * kHeight);
    EXPECT_EQ(TakeComposed(), uint64_t{kWidth} * kHeight);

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
        {"deleted", [&] { Objects().RemoveObject(disc->GetHandle()); }, 60 * 60},
        // Moved without a change notice, then deleted: the area where it was
        // drawn is repainted (and the one it covers now).
        {"moved silently then deleted",
         [&] {
           faint->SetPosition(250, 60);
           Objects().RemoveObject(faint->GetHandle());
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
        {"deleted after a frame drew it where it went", [&] { Objects().RemoveObject(top->GetHandle()); }, 0},
        {"deleted by a posted message",
         [&] { Core().PostMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, turned->GetHandle()); }, 0},
    };
    for (const Change& change : changes) {
      change.apply();
      Step();
      const uint64_t presented = TakePresented(), composed = TakeComposed();
      if (!change.compare) continue;
      ExpectWindowShowsScene(change.name);
      EXPECT_GT(presented, 0u) << change.name;
      EXPECT_LT(presented, uint64_t{kWidth} * kHeight / 4) << change.name << ": only the changed area";
      EXPECT_EQ(composed, presented) << change.name << ": what was composed is what was presented";
      if (change.presented) {
        EXPECT_EQ(presented, change.presented) << change.name;
      }
    }
    // Nothing changed: nothing is composed or presented.
    const size_t frames = FramesComposed();
    Step();
    Step();
    EXPECT_EQ(FramesComposed(), frames);
    EXPECT_EQ(TakePresented(), 0u);
    EXPECT_EQ(TakeComposed(), 0u);
  }

  // Twenty cards on a grid, one moving: a frame draws only the objects that
  // touch its rectangles.
  void PlayTheGrid() {
    prefix_ += "grid-";
    for (int i = 0; i < 20; ++i) AddSprite(scene::kCard, 25 + (i % 5) * 60, 35 + (i / 5) * 60);
    Objects().RedrawAll();
    Step();
    EXPECT_EQ(LastNodeCount(), 20u);
    auto* moving = static_cast<Sprite*>(Objects().FindByHandle(sprites_[7]));
    moving->MoveBy(3, 0);
    moving->Invalidate();
    Step();
    EXPECT_EQ(LastNodeCount(), 1u) << "its neighbours lie 20 px away";
    ExpectWindowShowsScene("one-of-twenty-moved");
    moving->MoveBy(25, 0);  // now overlapping its right neighbour
    moving->Invalidate();
    Step();
    EXPECT_EQ(LastNodeCount(), 2u);
    ExpectWindowShowsScene("moved-over-a-neighbour");
  }

  std::vector<int32_t> sprites_;
  std::string prefix_;
  int steps_ = 0;

 private:
  std::vector<scene::Picture> pictures_;
  std::vector<ImageInfo> own_;
  std::vector<ImageRef> refs_;
  std::map<int32_t, size_t> pictureOf_;
  std::vector<uint32_t> background_;
};

// The area covered by a set of rectangles inside a width x height view,
// overlaps counted once.
inline uint64_t CoveredArea(const std::vector<plat::RECT>& rects, int32_t width, int32_t height) {
  std::vector<uint8_t> covered(size_t(width) * height, 0);
  uint64_t area = 0;
  for (const plat::RECT& r : rects)
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
        if (!covered[size_t(y) * width + x]) {
          covered[size_t(y) * width + x] = 1;
          ++area;
        }
  return area;
}
