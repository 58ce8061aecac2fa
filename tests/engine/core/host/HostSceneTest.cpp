// The scene of SceneScript.h through the program's own chain: the host
// window on the headless display starts its five modules as the program
// does, the pictures are files of a package the test writes (and frames of
// the probe skin), found by name through the resource module and decoded by
// the GDI paint module, the object module sends each frame to it, and the
// window's WM_PAINT presents it. After every step the window and the paint
// module's finished frame must equal the picture the test composes on its
// own from its copies of the pictures, and only the changed area may have
// been composed and presented. Each step's window is kept as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/resources/ResourceModule.h"
#include "platform/display/UpdateRegion.h"
#include "tests/engine/core/host/HostTestKit.h"
#include "tests/engine/objects/module/SceneScript.h"
#include "tests/support/ImageFixtures.h"
#include "tools/PackageWriter.h"

namespace {

using scene::kHeight;
using scene::kWidth;

// The GDI paint module as the host loads it, counting its frames, the draw
// nodes of the last one and the pixels it composed.
class CountingGdiPaintModule : public GdiPaintModule {
 public:
  void RenderFrame(const PaintRequest& request) override {
    GdiPaintModule::RenderFrame(request);
    ++frames;
    lastNodes = request.nodes.size();
    lastRects = request.rects.size();
    composed += CoveredArea(request.rects, GetWidth(), GetHeight());
  }
  size_t frames = 0;
  size_t lastNodes = 0;
  size_t lastRects = 0;
  uint64_t composed = 0;
};

// The picture as a PNG file's bytes.
fixtures::Bytes PngOf(const scene::Picture& picture) {
  std::vector<fixtures::Rgba> pixels;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.pixel(x, y, 0);
      pixels.push_back({uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  return fixtures::PngRgba(picture.width, picture.height, pixels);
}

// The frames of a probe skin picture as the generator draws them: a border
// of one pixel around a fill, each frame in colours of its own, read from
// the colour map the generator wrote; opaque, so copied when drawn.
scene::Picture ProbePicture(const std::string& title, uint16_t width, uint16_t height) {
  std::ifstream in(PROBE_SKIN_DIR "/probe-colours.tsv", std::ios::binary);
  std::vector<uint32_t> fills, borders;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream cols(line);
    std::string name, package, character, frame, fill, border;
    std::getline(cols, name, '\t');
    std::getline(cols, package, '\t');
    std::getline(cols, character, '\t');
    std::getline(cols, frame, '\t');
    std::getline(cols, fill, '\t');
    std::getline(cols, border, '\t');
    if (name != title || character != "0" || fill.size() != 7 || border.size() != 7) continue;
    fills.push_back(0xFF000000u | uint32_t(std::stoul(fill.substr(1), nullptr, 16)));
    borders.push_back(0xFF000000u | uint32_t(std::stoul(border.substr(1), nullptr, 16)));
  }
  const int frames = int(fills.size());
  return {title,
          width,
          height,
          frames,
          [=](int x, int y, int f) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            return edge ? borders[size_t(f)] : fills[size_t(f)];
          },
          false};
}

// The scene's pictures, then the probe skin's four-frame caption button and
// a small soft dot of the test's package.
enum : size_t { kButton = scene::kScenePictures, kDot };
constexpr uint16_t kButtonWidth = 28, kButtonHeight = 20;

scene::Picture DotPicture() {
  return {"dot", 6, 6, 1, [](int x, int y, int) {
            const bool rim = x == 0 || y == 0 || x == 5 || y == 5;
            return scene::Argb(rim ? 96 : 255, 250, 240 - 30 * y, 40 * x);
          }};
}

class HostSceneTest : public SceneSnapshotFixture {
 protected:
  void SetUp() override {
    SceneSnapshotFixture::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    HostOptions options = RealPaint(kWidth, kHeight);
    options.makePaint = [] { return std::make_unique<CountingGdiPaintModule>(); };
    rig_ = std::make_unique<HostRig>(HeadlessDisplay(), options);
    ASSERT_TRUE(rig_->ok());
    paint_ = dynamic_cast<CountingGdiPaintModule*>(rig_->paint());
    ASSERT_NE(paint_, nullptr);
    ASSERT_EQ(paint_->GetWidth(), kWidth);

    // The scene's pictures and the backdrop as PNG files in a package.
    std::vector<scene::Picture> pictures = scene::ScenePictures();
    std::vector<PackageMember> members;
    for (const scene::Picture& p : pictures) members.push_back({p.name + ".png", PngOf(p)});
    const scene::Picture backdrop{"backdrop", uint16_t(kWidth), uint16_t(kHeight), 1,
                                  [](int x, int y, int) { return scene::Background(x, y); }};
    members.push_back({"backdrop.png", PngOf(backdrop)});
    members.push_back({"dot.png", PngOf(DotPicture())});
    ASSERT_TRUE(WritePackage(home_ + "scene.pwr", members));
    auto* resources = rig_->core().FindService<ResourceModule>();
    ASSERT_NE(resources, nullptr);
    ASSERT_EQ(resources->LoadPackage((home_ + "scene.pwr").c_str()), int32_t(members.size()));
    ASSERT_GT(resources->LoadPackage(PROBE_SKIN_DIR "/skins/frame.pwr"), 0);

    // The backdrop drawn into the background layer, by name.
    ImageRef ref;
    ASSERT_NE(paint_->GetImageRef(&ref, "backdrop", 0)->imageId, 0);
    paint_->DrawBackgroundImage(ref, 0, 0, kWidth, kHeight, 0);
    std::vector<uint32_t> background(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) background[size_t(y) * kWidth + x] = scene::Background(x, y);
    SetReferenceBackground(std::move(background));

    pictures.push_back(ProbePicture("btnFrameClose", kButtonWidth, kButtonHeight));
    ASSERT_EQ(pictures.back().frames, 4) << "the probe skin's colour map";
    pictures.push_back(DotPicture());
    SetPictures(std::move(pictures));
    prefix_ = "host-scene-";
  }
  void TearDown() override {
    rig_.reset();
    SceneSnapshotFixture::TearDown();
  }

  GameCore& Core() override { return rig_->core(); }
  ObjectModule& Objects() override { return *rig_->objects; }
  plat::HWND Window() override { return rig_->hwnd(); }
  ImageRef PictureRef(size_t index) override {
    static const char* const names[] = {"panel", "disc", "card", "bar", "btnFrameClose", "dot"};
    ImageRef ref;
    paint_->GetImageRef(&ref, names[index], 0);
    EXPECT_NE(ref.imageId, 0) << names[index];
    return ref;
  }
  // Twenty milliseconds of the window's message loop: four engine ticks,
  // two object module updates, and the WM_PAINT that follows a frame.
  void Step() override { ASSERT_TRUE(plat::RunFor(clock_, 20)); }
  size_t FramesComposed() override { return paint_->frames; }
  size_t LastNodeCount() override { return paint_->lastNodes; }
  uint64_t TakeComposed() override { return std::exchange(paint_->composed, 0); }
  // The finished frame the window is given when it paints holds the
  // reference everywhere, not only where it was presented.
  void ExpectBackEndHolds(const std::vector<uint32_t>& expected) override {
    const auto output = paint_->GetOutputPixels();
    ASSERT_EQ(output.size(), expected.size());
    plat::POINT first{-1, -1};
    EXPECT_EQ(CountWrong({output.begin(), output.end()}, expected, &first), 0u)
        << "the paint module's finished frame, first at " << first.x << "," << first.y;
  }

  std::unique_ptr<HostRig> rig_;
  CountingGdiPaintModule* paint_ = nullptr;
};

TEST_F(HostSceneTest, EveryStepShowsTheSceneWithoutGhostsOrStalePixels) {
  PlayTheScene();
}

TEST_F(HostSceneTest, AFrameDrawsOnlyTheObjectsThatTouchItsRectangles) {
  PlayTheGrid();
}

// Frames of a skin picture by name: each button shows its frame's colours,
// over and under the scene's pictures, turned and faded; a frame change
// repaints the button's area alone.
TEST_F(HostSceneTest, ProbeSkinFramesShowTheirColoursAndAFrameChangeRepaintsTheButtonAlone) {
  prefix_ += "probe-";
  Sprite* panel = AddSprite(scene::kPanel, 160, 120);
  Sprite* plain = AddSprite(kButton, 60, 40);
  Sprite* framed = AddSprite(kButton, 120, 90, [](Sprite& s) { s.SetFrame(2); });
  Sprite* turned = AddSprite(kButton, 200, 120, [](Sprite& s) {
    s.SetFrame(1);
    s.SetAngle(90);
  });
  AddSprite(kButton, 230, 160, [](Sprite& s) {
    s.SetFrame(3);
    s.SetAlpha(0.5);
  });
  AddSprite(scene::kDisc, 215, 130);
  Objects().RedrawAll();
  Step();
  ExpectWindowShowsScene("buttons");
  EXPECT_EQ(framed->GetFrame(), 2);
  TakePresented();
  TakeComposed();

  struct Change {
    const char* name;
    std::function<void()> apply;
    uint64_t presented;  // 0: not counted
  };
  const Change changes[] = {
      {"frame changed",
       [&] {
         plain->SetFrame(3);
         plain->Invalidate();
       },
       uint64_t{kButtonWidth} * kButtonHeight},
      // A turned picture repaints the square its corners can reach.
      {"turned button back to its first frame",
       [&] {
         turned->SetFrame(0);
         turned->Invalidate();
       },
       0},
      {"button moved under the panel edge",
       [&] {
         framed->SetPosition(85, 75);
         framed->SetZ(panel->GetZ() - 1);
         framed->Invalidate();
       },
       0},
  };
  for (const Change& change : changes) {
    change.apply();
    Step();
    ExpectWindowShowsScene(change.name);
    const uint64_t presented = TakePresented();
    EXPECT_EQ(TakeComposed(), presented) << change.name;
    if (change.presented) {
      EXPECT_EQ(presented, change.presented) << change.name;
    }
    EXPECT_GT(presented, 0u) << change.name;
  }
}

// More scattered changes in one frame than the window's update region keeps
// as pieces: the region is coarsened, yet every pixel composed is presented
// (the window equals the reference everywhere) and the empty middle between
// the two groups of dots is not presented. The dots have sizes of their own
// (drawn scaled) so that their rectangles do not line up and merge.
TEST_F(HostSceneTest, ManyScatteredChangesInOneFrameArePresentedWithoutTheSpaceBetween) {
  prefix_ += "dots-";
  std::mt19937 random(17);
  std::uniform_int_distribution<int> side(3, 10), x(6, 110), y(6, 90);
  std::vector<Sprite*> dots;
  for (int i = 0; i < 300; ++i) {
    const double cornerX = i % 2 ? kWidth - 120 : 0, cornerY = i % 2 ? kHeight - 100 : 0;
    const int w = side(random), h = side(random);
    const double px = cornerX + x(random), py = cornerY + y(random);
    dots.push_back(AddSprite(kDot, px, py, [&](Sprite& s) { s.SetSize(w, h); }));
  }
  Objects().RedrawAll();
  Step();
  ExpectWindowShowsScene("dots");
  TakePresented();
  TakeComposed();
  for (Sprite* dot : dots) {
    dot->MoveBy(3, 2);
    dot->Invalidate();
  }
  Step();
  ExpectWindowShowsScene("every dot moved");
  ASSERT_GT(paint_->lastRects, plat::display::UpdateRegion::kMaxRects)
      << "more rectangles than the region keeps";
  const uint64_t presented = TakePresented(), composed = TakeComposed();
  EXPECT_GE(presented, composed);
  EXPECT_LT(presented, uint64_t{kWidth} * kHeight / 2) << "the middle stays out";
}

}  // namespace
