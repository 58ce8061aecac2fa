// The service layer's images on the real paint module, reading the probe
// skin (every frame a flat colour of its own): references by name and
// frame, the run-log line of a missing image (one line whatever the name
// holds), saving as a pps file read back through the decoder, releasing the
// decoded image and its file's bytes, and the background layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image/PpsImage.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/objects/model/ObjectApi.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "tests/engine/core/EngineTestHome.h"

namespace {

// The probe colours of the frames used here (probe-colours.tsv), as
// COLORREF 0x00BBGGRR.
constexpr uint32_t kPenFrame0 = 0x70e0e0;  // #e0e070
// The background test needs this colour as 0xAARRGGBB and so spells it 0x40f070, with the red and
// blue bytes swapped.
constexpr uint32_t kPenFrame2 = 0x70f040;  // #40f070

// Each test gets a fresh kernel with a 400 by 300 paint surface. A failed ASSERT in SetUp keeps
// the test body from running, so the bodies use the pointers below without checking them.
class ObjectApiPaintTest : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    core = std::make_unique<GameCore>();
    ASSERT_EQ(core->LoadModule(std::make_unique<ResourceModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core->LoadModule(std::make_unique<ObjectModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core->LoadModule(std::make_unique<GdiPaintModule>(32), true, false), VANTREL_RETURN_OK);
    resources = core->FindService<ResourceModule>();
    paint = static_cast<GdiPaintModule*>(core->GetModule(MODULE_ID_PAINT));
    paint->Resize(400, 300);
    module = core->FindService<ObjectModule>();
    module->SetWindowShownQuery([] { return false; });
    ASSERT_GT(resources->LoadPackage(PROBE_SKIN_DIR "/skins/common.pwr"), 0);
    api = new ObjectApi();
    module->AddObject(api, nullptr);
  }
  void TearDown() override {
    // The kernel goes before the base class tears down the test home it was working in. The plain
    // pointers of the fixture dangle from here on.
    core.reset();
    EngineTestHome::TearDown();
  }
  // The colour at the centre of what the reference shows.
  static uint32_t CentreColour(const ImageRef& ref) {
    // The view lives on the stack and is given the address of the reference, so the reference must
    // outlive this call.
    ImageView view;
    view.SetImageRef(&ref);
    return view.GetColourAt(view.GetWidth() / 2, view.GetHeight() / 2);
  }

  // Owns the modules handed to LoadModule; the pointers below are borrowed from it.
  std::unique_ptr<GameCore> core;
  ResourceModule* resources = nullptr;
  GdiPaintModule* paint = nullptr;
  ObjectModule* module = nullptr;
  ObjectApi* api = nullptr;
};

TEST_F(ObjectApiPaintTest, ImagesByNameAndFrame) {
  // The cast gives both sides the interface type, so the comparison holds even if that base does
  // not sit at the start of the module object.
  EXPECT_EQ(api->GetPaintModule(), static_cast<PaintServices*>(paint));
  EXPECT_EQ(api->GetScreenWidth(), 400);
  EXPECT_EQ(api->GetScreenHeight(), 300);
  ImageRef ref;
  ASSERT_NE(api->GetImage(&ref, "digit_Pen", 2)->imageId, 0);
  EXPECT_EQ(ref.frame, 2);
  EXPECT_EQ(CentreColour(ref), kPenFrame2);
  // The same reference is filled a second time, so the colour also shows that the old frame 2 was
  // replaced.
  api->GetImage(&ref, "digit_Pen", 0);
  EXPECT_EQ(CentreColour(ref), kPenFrame0);
  // The searched words must stay spelled like the expected lines of the next test, or this check
  // would pass without testing anything.
  EXPECT_EQ(ReadHomeFile("GameRun.log").find("does not exists"), std::string::npos);
}

TEST_F(ObjectApiPaintTest, AMissingImageIsZeroAndOneLineOfTheRunLogWhateverItsName) {
  struct Case {
    const char* name;
    const char* logged;
  };
  // Control characters are logged as \x and two upper-case hex digits, so CR LF becomes \x0D\x0A
  // and the text after it stays on the same line. Percent signs and UTF-8 text come through
  // unchanged.
  const Case cases[] = {
      {"NoSuchPicture", "res \"NoSuchPicture\" does not exists!"},
      {"forged\r\n2024/01/31     09:05:07     fake",
       "res \"forged\\x0D\\x0A2024/01/31     09:05:07     fake\" does not exists!"},
      {"%s%n%x", "res \"%s%n%x\" does not exists!"},
      {"tab\there\x7f", "res \"tab\\x09here\\x7F\" does not exists!"},
      {"缺图", "res \"缺图\" does not exists!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Each case starts without a log, since the newline count below covers the whole file.
    std::filesystem::remove(home_ + "GameRun.log");
    ImageRef ref;
    // A value other than 0 beforehand proves that a failed lookup clears the reference instead of
    // leaving it alone.
    ref.imageId = 77;
    EXPECT_EQ(api->GetImage(&ref, c.name, 0), &ref);
    EXPECT_EQ(ref.imageId, 0);
    EXPECT_EQ(ref.sourceWidth, 0);
    const std::string log = ReadHomeFile("GameRun.log");
    EXPECT_NE(log.find(std::string("     ") + c.logged + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

TEST_F(ObjectApiPaintTest, SaveImageWritesAPpsFileOfTheImage) {
  // SaveImage does not create folders: the same call returns 0 here and 1 once the folder exists.
  ASSERT_EQ(api->SaveImage("digit_Pen", "saved\\pen.pps"), 0) << "no folder to write into";
  std::filesystem::create_directories(home_ + "saved");
  ASSERT_EQ(api->SaveImage("digit_Pen", "saved\\pen.pps"), 1);
  std::ifstream in(home_ + "saved/pen.pps", std::ios::binary);
  // The extra parentheses round the first argument keep the line from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ImageInfo decoded;
  ASSERT_NE(DecodePps(bytes.data(), bytes.size(), decoded), 0u);
  ImageRef original;
  api->GetImage(&original, "digit_Pen", 0);
  const ImageInfo* image = original.image.Get();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(decoded.width, image->width);
  EXPECT_EQ(decoded.height, image->height);
  EXPECT_EQ(decoded.frameCount, image->frameCount);
  // Must stop the test on a mismatch, because the memcmp below reads this many bytes from both
  // buffers.
  ASSERT_EQ(decoded.byteSize, image->byteSize);
  EXPECT_EQ(std::memcmp(decoded.pixels.get(), image->pixels.get(), decoded.byteSize), 0);

  EXPECT_EQ(api->SaveImage("NoSuchPicture", "saved\\none.pps"), 0);
  EXPECT_FALSE(std::filesystem::exists(home_ + "saved/none.pps"));
  std::filesystem::create_directories(home_ + "saved/folder.pps");
  EXPECT_EQ(api->SaveImage("digit_Pen", "saved\\folder.pps"), 0) << "a folder stands where the file goes";
}

TEST_F(ObjectApiPaintTest, ReleaseImageDropsTheDecodedImageAndOnRequestItsBytes) {
  // The resource key carries the category ".imge", while the image calls take the bare name.
  const ResourceKey key = MakeResourceKey("digit_Pen.imge");
  ImageRef ref;
  api->GetImage(&ref, "digit_Pen", 0);
  // The sprite is a second user of the image, and shows that releasing reaches views already
  // displaying it.
  Sprite* sprite = api->CreateSprite(&ref);
  EXPECT_EQ(sprite->GetView().IsValid(), 1);
  api->ReleaseImage("digit_Pen", false);
  EXPECT_EQ(sprite->GetView().IsValid(), 0) << "its image is gone";
  EXPECT_TRUE(resources->Exists(key));
  ImageRef again;
  EXPECT_NE(api->GetImage(&again, "digit_Pen", 0)->imageId, 0) << "decoded again from the kept bytes";
  // With true the resource itself goes as well, so there is nothing left to decode and the next
  // GetImage gives id 0.
  api->ReleaseImage("digit_Pen", true);
  EXPECT_FALSE(resources->Exists(key));
  EXPECT_EQ(api->GetImage(&again, "digit_Pen", 0)->imageId, 0);
}

TEST_F(ObjectApiPaintTest, BackgroundLayer) {
  // Red as a COLORREF has its byte lowest; the background pixels are 0xAARRGGBB, hence 0xffff0000
  // below.
  api->ClearBackground(0x0000ff);
  EXPECT_EQ(paint->GetBackgroundPixels()[0], 0xffff0000u);
  ImageRef ref;
  api->GetImage(&ref, "digit_Pen", 2);
  api->DrawBackgroundImage(&ref, 0, 0, 0, -1, 0);  // sizes below 1: the whole screen
  const auto pixels = paint->GetBackgroundPixels();
  const uint32_t fill = 0xff000000u | 0x40f070u;
  // Pixels are stored row by row, 400 to a row: this is (200, 150), the centre, and the next is
  // (100, 75), which shows that the image spreads beyond the middle.
  EXPECT_EQ(pixels[150 * 400 + 200], fill);
  EXPECT_EQ(pixels[75 * 400 + 100], fill);
}

}  // namespace
