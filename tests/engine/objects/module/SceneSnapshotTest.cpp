// The scene of SceneScript.h composed through the object module's paint
// requests by a small test back end and presented to a headless window, so
// the object module's drawing order and dirty rectangles are checked apart
// from the real paint module: after every step the whole window must equal
// the picture the test composes on its own, so a ghost or a stale pixel
// anywhere fails. Each step's window is kept as a PNG.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/image/ImageStore.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "platform/display/Display.h"
#include "tests/engine/objects/module/ComposingPaintModule.h"
#include "tests/engine/objects/module/SceneScript.h"

namespace {

using scene::kHeight;
using scene::kWidth;

class SceneSnapshotTest : public SceneSnapshotFixture {
 protected:
  void SetUp() override {
    SceneSnapshotFixture::SetUp();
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
    ASSERT_EQ(core_->LoadModule(
                  std::make_unique<ComposingPaintModule>(window_, kWidth, kHeight, &scene::Background), true,
                  false),
              VANTREL_RETURN_OK);
    module_ = core_->FindService<ObjectModule>();
    paint_ = static_cast<ComposingPaintModule*>(core_->GetModule(MODULE_ID_PAINT));
    module_->SetViewCentre(kWidth / 2, kHeight / 2);
    module_->SetViewSize(kWidth, kHeight);
    SetPictures(scene::ScenePictures());
    SetReferenceBackground(paint_->GetBackground());
    prefix_ = "objects-scene-";
  }
  void TearDown() override {
    core_.reset();
    plat::CloseDisplay();
    SceneSnapshotFixture::TearDown();
  }

  GameCore& Core() override { return *core_; }
  ObjectModule& Objects() override { return *module_; }
  plat::HWND Window() override { return window_; }
  // The picture as an image in the test's own store.
  ImageRef PictureRef(size_t index) override {
    ImageInfo image = scene::MakeImage(scene::ScenePictures().at(index), int32_t(index) + 2);
    ImageRef ref;
    ref.imageId = image.id;
    ref.sourceWidth = image.width;
    ref.sourceHeight = image.height;
    ref.tint = NO_TINT;
    ref.image = store_.Add(std::move(image));
    return ref;
  }
  void Step() override {
    clock_.Advance(11);
    core_->Tick();
  }
  size_t FramesComposed() override { return paint_->GetFrameCount(); }
  size_t LastNodeCount() override { return paint_->GetLastNodeCount(); }
  uint64_t TakeComposed() override { return paint_->TakeComposed(); }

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
};

TEST_F(SceneSnapshotTest, EveryStepShowsTheSceneWithoutGhostsOrStalePixels) {
  PlayTheScene();
}

TEST_F(SceneSnapshotTest, AFrameDrawsOnlyTheObjectsThatTouchItsRectangles) {
  PlayTheGrid();
}

}  // namespace
