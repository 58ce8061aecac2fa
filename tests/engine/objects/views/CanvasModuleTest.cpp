// Canvases as the object module makes them: registered, drawing text through
// the module's renderer, drawn by paint requests like any picture object;
// and where their picture goes when they are deleted: to the paint module,
// which frees it, or, when no paint module takes it, freed by the canvas
// itself. The sanitizer build checks that the picture is freed exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/objects/views/CanvasTestSupport.h"

namespace {

using namespace canvastest;

// What a paint module saw of the pictures handed to it.
struct FreedImages {
  int messages = 0;                               // EM_FREE_IMAGE received
  std::vector<std::unique_ptr<ImageInfo>> taken;  // the records it took
};

// A paint module that takes the picture out of the sender's slot (or, when
// told to, leaves it there), and answers paint frames with a list of the
// handles drawn.
class FreeingPaintModule : public ModuleBase {
 public:
  FreeingPaintModule(std::shared_ptr<FreedImages> freed, bool takes)
      : freed_(std::move(freed)), takes_(takes) {}
  bool Init() override { return true; }
  void Shutdown() override {}
  void Update() override { DispatchMessages(); }
  int32_t GetID() const override { return MODULE_ID_PAINT; }
  const char* GetName() const override { return "PaintModule"; }
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code == EM_FREE_IMAGE) {
      ++freed_->messages;
      auto* slot = reinterpret_cast<std::unique_ptr<ImageInfo>*>(param);
      if (takes_ && slot && *slot) freed_->taken.push_back(std::move(*slot));
    } else if (code == EM_PAINT_FRAME) {
      if (const PaintRequest* request = PeekPaintRequest(param))
        for (const DrawNode& node : request->nodes) {
          drawn.push_back(node.handle);
          valid.push_back(node.imageView && node.imageView->IsValid() && node.imageView->GetImage());
        }
    }
    return MODULE_MESSAGE_NO_RESULT;
  }

  std::vector<int32_t> drawn;
  std::vector<bool> valid;

 private:
  std::shared_ptr<FreedImages> freed_;
  bool takes_;
};

enum class Paint { kTakes, kDeclines, kMissing };

class CanvasModuleTest : public EngineTestHome {
 protected:
  void Start(Paint paint) {
    core_ = std::make_unique<GameCore>();
    ASSERT_EQ(core_->LoadModule(std::make_unique<ObjectModule>(), true, false), VANTREL_RETURN_OK);
    if (paint != Paint::kMissing) {
      ASSERT_EQ(core_->LoadModule(std::make_unique<FreeingPaintModule>(freed_, paint == Paint::kTakes), true,
                                  false),
                VANTREL_RETURN_OK);
    }
    module_ = core_->FindService<ObjectModule>();
    paint_ = static_cast<FreeingPaintModule*>(core_->GetModule(MODULE_ID_PAINT));
    module_->SetWindowShownQuery([] { return true; });
    module_->SetViewCentre(100, 100);
    module_->SetViewSize(200, 200);
  }
  void TearDown() override {
    core_.reset();
    EngineTestHome::TearDown();
  }
  void Step() {
    clock_.Advance(11);
    core_->Tick();
  }

  std::shared_ptr<FreedImages> freed_ = std::make_shared<FreedImages>();
  std::unique_ptr<GameCore> core_;
  ObjectModule* module_ = nullptr;
  FreeingPaintModule* paint_ = nullptr;
};

TEST_F(CanvasModuleTest, CreateCanvasRegistersACanvasThatDrawsTextAndIsPainted) {
  Start(Paint::kTakes);
  Canvas* transparent = module_->CreateCanvas(30, 20, kMagenta, nullptr);
  Canvas* black = module_->CreateCanvas(40, 24, 0x000000, nullptr);
  ASSERT_NE(transparent, nullptr);
  EXPECT_EQ(transparent->GetHandle(), 1);
  EXPECT_EQ(black->GetHandle(), 2);
  EXPECT_EQ(module_->FindByHandle(2), black);
  EXPECT_EQ(black->GetKind(), OBJKIND_CANVAS);
  EXPECT_EQ(black->GetZ(), 2 - 10000.0);
  EXPECT_EQ(black->GetWidth(), 40);
  EXPECT_EQ(black->GetHeight(), 24);
  EXPECT_TRUE(SamePicture(Snapshot(*transparent), Picture(30, 20, 0)));
  EXPECT_TRUE(SamePicture(Snapshot(*black), Picture(40, 24, 0xFF000000)));

  // Text goes through the module's renderer, which draws with real faces.
  black->SetFont(16, 400, "宋体");
  black->SetTextColour(0xFFFFFF, 1.0);
  black->DrawText(2, 4, "中文");
  int ink = 0;
  for (uint32_t p : Snapshot(*black).pixels) ink += p != 0xFF000000;
  EXPECT_GT(ink, 40);

  // Shown and invalidated, a canvas is drawn by the next frame like a
  // sprite, through its own image view.
  black->SetPosition(100, 100);
  black->Show();
  black->Invalidate();
  Step();
  ASSERT_EQ(paint_->drawn, std::vector<int32_t>{2});
  EXPECT_TRUE(paint_->valid[0]);
}

TEST_F(CanvasModuleTest, TheDeletedCanvasesPictureIsFreedOnce) {
  const struct {
    const char* name;
    Paint paint;
    int messages;
    size_t taken;
  } cases[] = {
      {"the paint module takes it", Paint::kTakes, 1, 1},
      {"the paint module leaves it", Paint::kDeclines, 1, 0},
      {"no paint module", Paint::kMissing, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freed_ = std::make_shared<FreedImages>();
    Start(c.paint);
    Canvas* canvas = module_->CreateCanvas(5, 4, 0x102030, nullptr);
    ImageRef ref;
    canvas->GetImageRef(&ref);
    // Another object showing the canvas's picture.
    Sprite* viewer = module_->CreateSprite(&ref, nullptr);
    ASSERT_EQ(viewer->GetView().GetImage(), canvas->GetView().GetImage());

    module_->RemoveObject(canvas->GetHandle());
    EXPECT_EQ(freed_->messages, c.messages);
    ASSERT_EQ(freed_->taken.size(), c.taken);
    if (c.taken) {
      const ImageInfo& image = *freed_->taken[0];
      EXPECT_EQ(image.id, 1);
      EXPECT_EQ(image.width, 5);
      EXPECT_EQ(image.height, 4);
      EXPECT_EQ(image.byteSize, 80u);
      ASSERT_NE(image.pixels, nullptr);
      const uint32_t first = *reinterpret_cast<const uint32_t*>(image.pixels.get());
      EXPECT_EQ(first, OpaqueOf(0x102030));
    }
    // The picture has left its store: the viewer's reference finds nothing.
    EXPECT_EQ(ref.image.Get(), nullptr);
    EXPECT_EQ(viewer->GetView().GetImage(), nullptr);
    EXPECT_EQ(viewer->GetView().IsValid(), 0);
    core_.reset();
  }
}

// Canvases still alive when the kernel goes are deleted with the object
// module, whose neighbour the paint module still takes their pictures.
TEST_F(CanvasModuleTest, CanvasesLeftAtShutdownHandTheirPicturesOver) {
  Start(Paint::kTakes);
  module_->CreateCanvas(8, 8, 0, nullptr);
  module_->CreateCanvas(0, 0, 0, nullptr);  // no pixels, still a picture record
  module_->CreateCanvas(3, 2, 0, nullptr);
  core_.reset();
  EXPECT_EQ(freed_->messages, 3);
  EXPECT_EQ(freed_->taken.size(), 3u);
}

// A canvas that was never registered knows no kernel: it frees its picture
// itself.
TEST_F(CanvasModuleTest, AnUnregisteredCanvasFreesItsOwnPicture) {
  Start(Paint::kTakes);
  {
    Canvas canvas;
    canvas.Create(6, 6, 0, module_->GetTextRenderer());
  }
  EXPECT_EQ(freed_->messages, 0);
}

}  // namespace
