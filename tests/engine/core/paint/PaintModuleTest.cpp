// The paint module's image cache, decoding and figures: images found by name
// through the resource module (loose files, packages, memory entries), ids
// from 2, duplicates, removal and reload, re-binding of stale views, the
// pixel conversion of decoded pictures, refused files, the frame rate and
// the blit parameters of a draw node.
#include "engine/core/paint/PaintModule.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/image/PpsImage.h"
#include "engine/core/kernel/RunLog.h"
#include "engine/core/paint/ImageDecoding.h"
#include "tests/engine/core/paint/PaintTestKernel.h"
#include "tests/support/ImageFixtures.h"
#include "tools/PackageWriter.h"

namespace {

using namespace fixtures;

// Three 4x3 frames over a 4-colour table; index 3 is transparent and used.
Bytes ThreeFrameGif(int delay0, int delay1, int delay2) {
  // The first frame uses indices 0 to 3, the other two are flat. A single transparent pixel at the
  // start of the second frame lets the first show through there, which makes it visible whether
  // frames are composed on one another.
  std::vector<uint8_t> a = IndexPicture(4, 3, 4), b(12, 1), c(12, 2);
  b[0] = 3;
  return MakeGif(4, 3, Palette(4), 0,
                 {GifFrame(0, 0, 4, 3, a, delay0, 3), GifFrame(0, 0, 4, 3, b, delay1, 3),
                  GifFrame(0, 0, 4, 3, c, delay2, 3)});
}

Bytes RgbPngWithKey(const std::vector<Rgba>& pixels, int w, int h, Rgb key) {
  PngSpec s{w, h, PNG_COLOR_TYPE_RGB, 8};
  for (int y = 0; y < h; ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y * w + x)];
      // An RGB file has no alpha, so that byte is dropped; transparency comes solely from the key
      // colour set below.
      row.insert(row.end(), {p.r, p.g, p.b});
    }
    s.rows.push_back(row);
  }
  s.hasTransColour = true;
  s.transRed = key.r;
  s.transGreen = key.g;
  s.transBlue = key.b;
  return MakePng(s);
}

uint32_t Ext(const char* extension) {
  return HashExtension(extension);
}

class PaintModuleTest : public PaintTestKernel {
 protected:
  // Cards a.png (5x4 RGBA), b.png and c.png as loose files.
  void AddThreeImages() {
    AddFile("a.png", PngRgba(5, 4, Picture(5, 4, true)));
    AddFile("b.png", PngRgba(2, 2, Picture(2, 2, false)));
    AddFile("c.png", PngRgba(3, 1, Picture(3, 1, false)));
  }
  ImageRef Ref(const char* name, int32_t frame = 0) {
    ImageRef ref;
    paint_->GetImageRef(&ref, name, frame);
    return ref;
  }
};

// ---- the module ------------------------------------------------------------

TEST_F(PaintModuleTest, LoadsAsModule1003AfterTheResourceModuleAndSaysSoInTheRunLog) {
  EXPECT_EQ(paint_->GetID(), MODULE_ID_PAINT);
  EXPECT_STREQ(paint_->GetName(), "PaintModule");
  EXPECT_EQ(paint_->QueueCapacity(), 999999u);
  EXPECT_EQ(paint_->GetDisplayDepth(), 32) << "the screen is 32-bit";
  EXPECT_EQ(core_->GetIntSetting(GCS_GDI_PAINT), 1);
  EXPECT_NE(ReadHomeFile("GameRun.log").find("GDI PaintModule Load!\r\n"), std::string::npos);
  // Ids are counted up from here, so the first image gets 2. Id 1 is the one a canvas carries, and
  // RefreshImage leaves such views alone.
  EXPECT_EQ(paint_->GetLastImageId(), 1);
  EXPECT_EQ(paint_->GetFps(), 0) << "no update yet";
}

TEST_F(PaintModuleTest, WithoutAResourceModuleInitFailsAndNothingIsLogged) {
  GameCore core;
  core.Initialize(nullptr);
  // This core has no resource module, which the paint module needs to find its images. The failed
  // module isn't kept: looking it up gives null, and the setting reads -1 and not 1, so nothing
  // else can take painting for available.
  EXPECT_EQ(core.LoadModule(std::make_unique<GdiPaintModule>(), true, true),
            VANTREL_RETURN_MODULE_INITIAL_FAILD);
  EXPECT_EQ(core.GetModule(MODULE_ID_PAINT), nullptr);
  EXPECT_EQ(core.GetIntSetting(GCS_GDI_PAINT), -1);
  EXPECT_EQ(ReadHomeFile("GameRun.log").find("GDI PaintModule Load!"), std::string::npos);
}

// ---- the cache -------------------------------------------------------------

TEST_F(PaintModuleTest, ImagesTakeIdsFromTwoInTheOrderTheyAreFirstAskedForAndIdsAreNeverReused) {
  AddThreeImages();
  // An id is taken when an image is loaded, not when its file is added: b is asked for first and
  // gets 2, then a gets 3 and c 4. Removing a doesn't release 3, so its reload gets 5 and an old
  // id can't come to mean a new image.
  EXPECT_EQ(Ref("b").imageId, 2);
  EXPECT_EQ(Ref("a").imageId, 3);
  EXPECT_EQ(Ref("b").imageId, 2) << "cached";
  EXPECT_EQ(Ref("c").imageId, 4);
  EXPECT_EQ(paint_->GetLastImageId(), 4);
  EXPECT_EQ(paint_->GetCachedImageCount(), 3u);
  paint_->RemoveImage("a");
  EXPECT_EQ(paint_->GetCachedImageCount(), 2u);
  EXPECT_EQ(Ref("a").imageId, 5) << "reloaded under a new id";
  EXPECT_EQ(paint_->GetLastImageId(), 5);
  paint_->RemoveImage("nothing");  // ignored
  EXPECT_EQ(paint_->GetCachedImageCount(), 3u);
}

TEST_F(PaintModuleTest, AReferenceNamesTheImageItsFrameModuloTheCountAndTheNameKey) {
  AddFile("anim.gif", ThreeFrameGif(0, 7, 2));
  const ImageRef ref = Ref("anim", 5);
  EXPECT_EQ(ref.imageId, 2);
  ASSERT_NE(ref.image.Get(), nullptr);
  EXPECT_EQ(ref.frame, 2) << "5 modulo 3";
  EXPECT_EQ(ref.sourceX, 0);
  EXPECT_EQ(ref.sourceY, 0);
  EXPECT_EQ(ref.sourceWidth, 4);
  EXPECT_EQ(ref.sourceHeight, 3);
  EXPECT_EQ(ref.tint, NO_TINT);
  // The key is made from the name and the kind of resource, not from the file's own extension:
  // anim.gif is filed under anim.imge. That is why a reference can be asked for by the bare name.
  EXPECT_EQ(ref.nameKey, MakeResourceKey("anim.imge"));
  EXPECT_EQ(ref.image.Get(), paint_->GetImage("anim.imge"));
  // In C++ -1 % 3 is -1, which would point before the first frame; the module wraps it to 2, the
  // last one.
  EXPECT_EQ(Ref("anim", -1).frame, 2);
  EXPECT_EQ(Ref("anim", 3).frame, 0);
  EXPECT_EQ(ref.image.Get()->timeStamp, paint_->GetLastUpdateTime());
  EXPECT_EQ(ref.image.Get()->framesPerRow, 1);
}

TEST_F(PaintModuleTest, AMissingOrUndecodableImageGivesAnAllZeroReferenceAndIsNotCached) {
  AddFile("broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
  AddFile("notes.txt", Bytes{'h', 'i'});
  // Three ways to fail: no resource of that name, a png with broken bytes, and a text file, which
  // isn't filed as an image. Each must leave the reference cleared, even the tint, which for a
  // real image would be NO_TINT.
  for (const char* name : {"missing", "broken", "notes"}) {
    SCOPED_TRACE(name);
    const ImageRef ref = Ref(name, 1);
    EXPECT_EQ(ref.imageId, 0);
    EXPECT_TRUE(ref.image.IsEmpty());
    EXPECT_EQ(ref.sourceWidth, 0);
    EXPECT_EQ(ref.tint, 0u);
    EXPECT_EQ(ref.nameKey, ResourceKey{});
  }
  EXPECT_EQ(paint_->GetImage("broken.imge"), nullptr);
  EXPECT_EQ(paint_->GetImage("notes.text"), nullptr);
  EXPECT_EQ(paint_->GetCachedImageCount(), 0u);
  EXPECT_EQ(paint_->GetLastImageId(), 1) << "a failed load uses no id";
  EXPECT_NE(DailyLog().find("not decodable"), std::string::npos);
}

TEST_F(PaintModuleTest, ADuplicateKeyKeepsTheCachedImageFreesTheOfferedOneAndUsesNoId) {
  AddThreeImages();
  const ImageRef a = Ref("a");
  ImageInfo offered;
  CopyImageInfo(offered, *a.image.Get(), true);
  // One changed byte tells the offered picture from the cached one, so the comparison below would
  // fail if the cached one had been replaced.
  offered.pixels[0] ^= 0xFF;
  EXPECT_EQ(paint_->AddImage(MakeResourceKey("a.imge"), std::move(offered)), 0);
  EXPECT_EQ(paint_->GetLastImageId(), 2);
  EXPECT_EQ(paint_->GetCachedImageCount(), 1u);
  EXPECT_EQ(PixelBytes(*paint_->GetImage("a.imge"), 0, 0), PixelBytes(*a.image.Get(), 0, 0));
  EXPECT_EQ(paint_->AddImageCopy(a, "a"), 0) << "the copy's name is cached";

  // A copy under a new name is an image of its own with the next id.
  EXPECT_EQ(paint_->AddImageCopy(a, "copy of a"), 3);
  const ImageInfo* copy = paint_->GetImage("copy of a.imge");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pixels.get(), a.image.Get()->pixels.get());
  EXPECT_EQ(std::memcmp(copy->pixels.get(), a.image.Get()->pixels.get(), copy->byteSize), 0);
  paint_->RemoveImage("a");
  EXPECT_NE(paint_->GetImage("copy of a.imge"), nullptr) << "the copy outlives its source";
  // The reference was taken before the removal, so its handle no longer leads to any pixels and
  // there is nothing to copy.
  EXPECT_EQ(paint_->AddImageCopy(a, "from a stale reference"), 0);
}

TEST_F(PaintModuleTest, RemovingAnImageStalesItsReferencesAndTheNextRequestReloadsIt) {
  AddThreeImages();
  const ImageRef before = Ref("a");
  ImageView view;
  view.SetImageRef(&before);
  EXPECT_TRUE(view.IsValid());
  paint_->RemoveImage("a");
  EXPECT_EQ(before.image.Get(), nullptr) << "the handle finds nothing, not freed memory";
  EXPECT_FALSE(view.IsValid());
  EXPECT_EQ(view.GetImage(), nullptr);
  // The reload keeps the name key and changes the id, so it is the key that identifies a picture
  // across a removal.
  const ImageRef after = Ref("a");
  EXPECT_EQ(after.imageId, 3);
  EXPECT_EQ(after.nameKey, before.nameKey);
  EXPECT_FALSE(view.IsValid()) << "only a re-bind mends the view";
}

TEST_F(PaintModuleTest, RefreshRebindsAStaleViewWithTheImagesNewIdSoItStaysValid) {
  AddFile("anim.gif", ThreeFrameGif(1, 1, 1));
  // Frame 2 is asked for so that a re-bind which fell back to the first frame would be noticed.
  // Both views are bound before the removal and go stale together.
  const ImageRef original = Ref("anim", 2);
  ImageView reloading, cached;
  reloading.SetImageRef(&original);
  cached.SetImageRef(&original);
  paint_->RemoveImage("anim");

  // Not cached: the image is loaded again and the view takes it.
  EXPECT_EQ(paint_->RefreshImage(&reloading), 1);
  EXPECT_TRUE(reloading.IsValid());
  EXPECT_EQ(reloading.GetImageId(), 3);
  EXPECT_EQ(reloading.GetFrame(), 2);
  EXPECT_EQ(paint_->GetLastImageId(), 3);

  // Cached by now: the second view takes the same image, nothing is loaded.
  EXPECT_EQ(paint_->RefreshImage(&cached), 1);
  EXPECT_TRUE(cached.IsValid());
  EXPECT_EQ(cached.GetImage(), reloading.GetImage());
  EXPECT_EQ(paint_->GetLastImageId(), 3);
  EXPECT_EQ(paint_->GetCachedImageCount(), 1u);
}

TEST_F(PaintModuleTest, RefreshTriesAtMostOnceASecondPerViewAndNeverForCanvasOrEmptyViews) {
  const ResourceKey key = AddFile("gone.png", PngRgba(2, 2, Picture(2, 2, false)));
  const ImageRef ref = Ref("gone");
  ImageView view;
  view.SetImageRef(&ref);
  paint_->RemoveImage("gone");
  resources_->Unload(key);

  clock_.Advance(5000);
  // The failed attempt starts the wait: 999 ms later the view is turned away although the file is
  // back, and at 1000 ms it is tried again and binds.
  EXPECT_EQ(paint_->RefreshImage(&view), 0) << "no resource to load";
  AddFile("gone.png", PngRgba(2, 2, Picture(2, 2, false)));
  clock_.Advance(999);
  EXPECT_EQ(paint_->RefreshImage(&view), 0) << "tried 999 ms ago";
  EXPECT_EQ(paint_->GetCachedImageCount(), 0u) << "and did not try again";
  clock_.Advance(1);
  EXPECT_EQ(paint_->RefreshImage(&view), 1);
  EXPECT_TRUE(view.IsValid());

  ImageView empty;
  EXPECT_EQ(paint_->RefreshImage(&empty), 0);
  // A view turned away without an attempt records no time, so the wait doesn't begin for it.
  EXPECT_FALSE(empty.GetLastRefreshTime()) << "an empty view is not tried";
  ImageRef canvas = ref;
  canvas.imageId = 1;
  ImageView ofCanvas;
  ofCanvas.SetImageRef(&canvas);
  EXPECT_EQ(paint_->RefreshImage(&ofCanvas), 0);
  EXPECT_FALSE(ofCanvas.GetLastRefreshTime());
  EXPECT_EQ(paint_->RefreshImage(nullptr), 0);
}

TEST_F(PaintModuleTest, ImagesComeFromPackagesAndMemoryEntriesToo) {
  const std::string package = home_ + "skin.pwr";
  ASSERT_TRUE(WritePackage(
      package, {{"牌背.png", PngRgba(3, 2, Picture(3, 2, true))}, {"anim.gif", ThreeFrameGif(0, 7, 0)}}));
  ASSERT_EQ(resources_->LoadPackage(package.c_str()), 2);
  const ResourceKey memory = resources_->AddMemory("mem.png", PngRgba(4, 4, Picture(4, 4, false)));
  // Entries stay where they are in the resource table, so these stay valid.
  const ResourceEntry* packed = resources_->GetEntry(MakeResourceKey("牌背.imge"));
  const ResourceEntry* held = resources_->GetEntry(memory);
  ASSERT_NE(packed, nullptr);
  ASSERT_NE(held, nullptr);
  // The bytes are present before the first use, so finding them gone further down means that
  // decoding released them.
  ASSERT_TRUE(packed->IsLoaded());

  const ImageRef back = Ref("牌背");
  ASSERT_NE(back.image.Get(), nullptr);
  EXPECT_EQ(back.sourceWidth, 3);
  EXPECT_EQ(Ref("anim").image.Get()->frameCount, 3);
  ASSERT_NE(Ref("mem").image.Get(), nullptr);

  // A file-backed entry lets its bytes go once decoded (it reads them again
  // on its next use); a memory entry keeps them, since nothing could bring
  // them back.
  EXPECT_FALSE(packed->IsLoaded());
  EXPECT_TRUE(held->IsLoaded());
  // With the decoded images removed, the next lookups must decode again: one from bytes read anew
  // from the package, the other from those kept in memory.
  paint_->RemoveImage("牌背");
  paint_->RemoveImage("mem");
  EXPECT_NE(Ref("牌背").image.Get(), nullptr);
  EXPECT_NE(Ref("mem").image.Get(), nullptr);
}

// ---- decoding --------------------------------------------------------------

TEST_F(PaintModuleTest, GifFramesTakeTheirDelaysTimesTenAndZeroBecomesFortyMilliseconds) {
  const Bytes gif = ThreeFrameGif(0, 7, 2);
  ImageInfo image;
  ASSERT_EQ(paint_->DecodeImage(gif.data(), gif.size(), Ext(".gif"), image), 1);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
  ASSERT_EQ(image.frameCount, 3);
  ASSERT_TRUE(image.flags & IMGF_DURATIONS);
  // GIF delays count hundredths of a second, so 7 becomes 70 ms and 2 becomes 20. A delay of 0
  // would give a frame no time on the screen and is replaced by 40.
  EXPECT_EQ(std::vector<uint32_t>(image.durations.get(), image.durations.get() + 3),
            (std::vector<uint32_t>{40, 70, 20}));
  EXPECT_TRUE(image.flags & IMGF_PALETTE);
  EXPECT_EQ(image.paletteCount, 4);
  EXPECT_EQ(image.colourKey, 3u);
  EXPECT_TRUE(image.flags & IMGF_TRANSPARENT) << "index 3 is drawn";
  EXPECT_EQ(image.byteSize, 4u * 3u * 3u);
  EXPECT_EQ(image.pixels[3], 3) << "frame 0 shows the transparent index at (3, 0)";
  // Frames lie one after another with 4 * 3 = 12 bytes each, so offset 12 is the first pixel of
  // frame 1. Its own index there is the transparent 3, and the 0 comes from the frame beneath.
  EXPECT_EQ(image.pixels[12], 0) << "frame 1 shows frame 0 through its transparent pixel";
  EXPECT_EQ(image.pixels[13], 1);
  EXPECT_EQ(FrameDurationMs(0), 40u);
  EXPECT_EQ(FrameDurationMs(7), 70u);
}

struct DecodeCase {
  const char* name;
  const char* extension;
  Bytes file;
  uint16_t width, height, frames;
  uint32_t flags;      // exactly these IMGF_ bits
  uint32_t colourKey;  // index (256 none) or COLORREF (0xff00ff none)
  // Left empty for the JPEG, whose lossy coding need not return the exact colour; the loop then
  // skips the comparison. Otherwise its length follows the layout: one byte for an index, two for
  // index and alpha, four for blue, green, red and alpha.
  Bytes firstPixel;    // the first pixel's bytes
};

TEST_F(PaintModuleTest, DecodedPicturesBecomeDescriptorsByTheirKind) {
  const auto rgb = Picture(4, 3, false);
  const auto rgba = Picture(5, 4, true);
  const Rgb occurs{rgb[0].r, rgb[0].g, rgb[0].b};
  // The flags say what the pixels use, not what the file declares. A transparent colour or index
  // named in the file is kept as the colour key either way, but IMGF_TRANSPARENT is set when some
  // pixel really has it: index 2 is drawn and sets the flag, index 3 in the next palette case
  // isn't and doesn't. Partial alpha in a palette has no single key, so each index is stored with
  // its alpha.
  const std::vector<DecodeCase> cases = {
      {"png rgba",
       ".png",
       PngRgba(5, 4, rgba),
       5,
       4,
       1,
       IMGF_ALPHA,
       NO_TINT,
       {rgba[0].b, rgba[0].g, rgba[0].r, rgba[0].a}},
      {"png rgb whose transparent colour never occurs is opaque",
       ".png",
       RgbPngWithKey(rgb, 4, 3, {1, 2, 3}),
       4,
       3,
       1,
       0,
       plat::RGB(1, 2, 3),
       {rgb[0].b, rgb[0].g, rgb[0].r, 255}},
      {"png rgb whose transparent colour occurs keys it out",
       ".png",
       RgbPngWithKey(rgb, 4, 3, occurs),
       4,
       3,
       1,
       IMGF_TRANSPARENT,
       plat::RGB(occurs.r, occurs.g, occurs.b),
       {rgb[0].b, rgb[0].g, rgb[0].r, 0}},
      {"png palette with one transparent index",
       ".png",
       PngPalette(6, 3, IndexPicture(6, 3, 4), Palette(4), {255, 255, 0}),
       6,
       3,
       1,
       IMGF_PALETTE | IMGF_TRANSPARENT,
       2,
       {0}},
      {"png palette naming an index no pixel uses",
       ".png",
       PngPalette(6, 3, IndexPicture(6, 3, 3), Palette(4), {255, 255, 255, 0}),
       6,
       3,
       1,
       IMGF_PALETTE,
       3,
       {0}},
      {"png palette without transparency",
       ".png",
       PngPalette(9, 2, IndexPicture(9, 2, 2), Palette(2), {}, 1),
       9,
       2,
       1,
       IMGF_PALETTE,
       NO_PALETTE_KEY,
       {0}},
      {"png palette with partial alpha keeps index and alpha",
       ".png",
       PngPalette(7, 3, IndexPicture(7, 3, 5), Palette(5), {0, 128, 255, 255, 40}, 4),
       7,
       3,
       1,
       IMGF_PALETTE | IMGF_ALPHA,
       NO_PALETTE_KEY,
       {0, 0}},
      {"single-frame gif has no durations",
       ".gif",
       MakeGif(4, 4, Palette(4), 0, {GifFrame(0, 0, 4, 4, IndexPicture(4, 4, 4), 9)}),
       4,
       4,
       1,
       IMGF_PALETTE,
       NO_PALETTE_KEY,
       {0}},
      {"ico with two images keeps the first",
       ".ico",
       MakeIco(
           {{4, 4, 32, PngRgba(4, 4, Picture(4, 4, true))}, {2, 2, 32, PngRgba(2, 2, Picture(2, 2, true))}}),
       4,
       4,
       1,
       IMGF_ALPHA,
       NO_TINT,
       {Picture(4, 4, true)[0].b, Picture(4, 4, true)[0].g, Picture(4, 4, true)[0].r,
        Picture(4, 4, true)[0].a}},
      {"jpeg",
       ".jpeg",
       MakeJpeg(8, 8, std::vector<Rgba>(64, Rgba{200, 100, 50, 255}), 3, 100),
       8,
       8,
       1,
       0,
       NO_TINT,
       {}},
      {"tiff",
       ".tif",
       MakeTiffColour(3, 2, Picture(3, 2, false), false, 1),
       3,
       2,
       1,
       0,
       NO_TINT,
       {rgb[0].b, rgb[0].g, rgb[0].r, 255}},
      {"wbmp", ".wbmp", MakeWbmp(8, 1, {1, 0, 1, 0, 0, 1, 0, 1}), 8, 1, 1, IMGF_PALETTE, NO_PALETTE_KEY, {1}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageInfo image;
    ASSERT_EQ(paint_->DecodeImage(c.file.data(), c.file.size(), Ext(c.extension), image), 1);
    // Decoding assigns no id; an image gets one when it enters the cache.
    EXPECT_EQ(image.id, 0);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.frameCount, c.frames);
    EXPECT_EQ(image.flags, c.flags);
    EXPECT_EQ(image.colourKey, c.colourKey);
    EXPECT_EQ(image.durations, nullptr);
    // The last factor depends on the layout: 5 * 4 * 1 * 4 = 80 bytes for the RGBA picture, but 7
    // * 3 * 1 * 2 = 42 for indices with alpha.
    EXPECT_EQ(image.byteSize, size_t{c.width} * c.height * c.frames * ImageBytesPerPixel(image));
    if (!c.firstPixel.empty()) {
      EXPECT_EQ(Bytes(image.pixels.get(), image.pixels.get() + c.firstPixel.size()), c.firstPixel);
    }
  }
}

TEST_F(PaintModuleTest, APaletteBecomesRgbTriplesAndIndicesStayIndices) {
  const Bytes png = PngPalette(6, 3, IndexPicture(6, 3, 4), Palette(4), {255, 255, 0});
  ImageInfo image;
  ASSERT_EQ(paint_->DecodeImage(png.data(), png.size(), Ext(".png"), image), 1);
  ASSERT_EQ(image.paletteCount, 4);
  for (int i = 0; i < 4; ++i) {
    const Rgb colour = Palette(4)[static_cast<size_t>(i)];
    // Palette entries are stored red first, unlike true-colour pixels, which are stored blue
    // first; mixing the two up would swap red and blue.
    EXPECT_EQ(Bytes(image.palette.get() + i * 3, image.palette.get() + i * 3 + 3),
              (Bytes{colour.r, colour.g, colour.b}));
  }
  EXPECT_EQ(Bytes(image.pixels.get(), image.pixels.get() + 18), IndexPicture(6, 3, 4));
}

TEST_F(PaintModuleTest, AKeyedOutColourCountsWhereverItOccursInTrueColour) {
  const auto rgb = Picture(4, 3, false);
  // The key is taken from column 1 of row 1. A keyed pixel keeps its colour and merely gets alpha
  // 0, and a pixel elsewhere with the same colour has to be keyed as well.
  const Rgb key{rgb[5].r, rgb[5].g, rgb[5].b};
  const Bytes png = RgbPngWithKey(rgb, 4, 3, key);
  ImageInfo image;
  ASSERT_EQ(paint_->DecodeImage(png.data(), png.size(), Ext(".png"), image), 1);
  for (int i = 0; i < 12; ++i) {
    const Rgba& p = rgb[static_cast<size_t>(i)];
    const bool keyed = p.r == key.r && p.g == key.g && p.b == key.b;
    EXPECT_EQ(PixelBytes(image, i % 4, i / 4), (Bytes{p.b, p.g, p.r, static_cast<uint8_t>(keyed ? 0 : 255)}))
        << i;
  }
}

TEST_F(PaintModuleTest, PpsImagesDecodeThroughTheirOwnCodecAndPaletteBlocksAreRefused) {
  ImageInfo source;
  source.width = 2;
  source.height = 1;
  source.frameCount = 1;
  source.flags = IMGF_ALPHA;
  source.colourKey = NO_TINT;
  source.byteSize = 8;
  // The descriptor takes ownership of the array, whose length must agree with byteSize: 2 * 1
  // pixels of four bytes.
  source.pixels.reset(new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes pps = EncodePps(source, nullptr, PPS_RAW);
  ASSERT_FALSE(pps.empty());
  ImageInfo image;
  ASSERT_EQ(paint_->DecodeImage(pps.data(), pps.size(), Ext(".pps"), image), 1);
  EXPECT_EQ(Bytes(image.pixels.get(), image.pixels.get() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

  ImageInfo block;
  block.width = 2;
  block.height = 1;
  block.frameCount = 1;
  block.flags = IMGF_PALETTE_BLOCK;
  block.colourKey = NO_PALETTE_KEY;
  block.byteSize = 2;
  block.pixels.reset(new uint8_t[2]{0, 1});
  const uint8_t palette[PALETTE_BLOCK_BYTES] = {};
  const Bytes blockFile = EncodePps(block, palette, PPS_RAW);
  // The encoder does accept the block, so the refusal that follows is the decoder's.
  ASSERT_FALSE(blockFile.empty());
  // The descriptor still holds the picture decoded above; a refusal must empty it, or the old
  // pixels could be taken for the result.
  EXPECT_EQ(paint_->DecodeImage(blockFile.data(), blockFile.size(), Ext(".pps"), image), 0);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(paint_->DecodePpsImage(nullptr, 0, image), 0);
  AddFile("block.pps", blockFile);
  EXPECT_EQ(paint_->GetImage("block.imge"), nullptr);
}

TEST_F(PaintModuleTest, DamagedOrForeignFilesAreRefusedWithALogLineAndAnEmptyDescriptor) {
  const Bytes png = PngRgba(5, 4, Picture(5, 4, true));
  const Bytes gif = ThreeFrameGif(0, 7, 2);
  struct Refusal {
    const char* name;
    const char* extension;
    Bytes file;
    const char* logged;
  };
  // The decoder is chosen by the extension, which is why intact png bytes fail under .gif and
  // .txt. A PNG ends in a closing chunk of 12 bytes, so cutting 20 reaches into the chunk before
  // it.
  const std::vector<Refusal> refusals = {
      {"png cut inside its pixels", ".png",
       Bytes(png.begin(), png.begin() + static_cast<long>(png.size()) - 20), "not decodable: png"},
      {"gif cut after its header", ".gif", Bytes(gif.begin(), gif.begin() + 20), "not decodable: gif"},
      {"png bytes named .gif", ".gif", png, "not decodable: gif"},
      {"no bytes at all", ".png", {}, "not decodable"},
      {"a format this system cannot read", ".wmf", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, "not decodable"},
      {"not a picture extension", ".txt", png, "is not a picture"},
      {"a pps file that is not one", ".pps", {'p', 'p', 's', 1, 0, 0}, "pps image refused"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    ImageInfo image;
    image.width = 9;  // whatever the descriptor held is gone
    EXPECT_EQ(paint_->DecodeImage(r.file.data(), r.file.size(), Ext(r.extension), image), 0);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.flags, 0u);
    EXPECT_NE(DailyLog().find(r.logged), std::string::npos) << DailyLog();
  }
}

TEST(ImageDecodingTest, TypesGoByExtensionHash) {
  // Matching is exact: .PNG and .tiff give no type although .png and .tif are known, while .jpg
  // and .jpeg share one. The resource kind .imge isn't a file format and gives none either.
  const std::pair<const char*, int> cases[] = {
      {".bmp", 1},
      {".gif", 2},
      {".jpg", 3},
      {".jpeg", 3},
      {".png", 4},
      {".ico", 5},
      {".tif", 6},
      {".tga", 7},
      {".pcx", 8},
      {".wbmp", 9},
      {".wmf", 10},
      {".mng", 17},
      {".pps", IMAGE_TYPE_PPS},
      {".tiff", IMAGE_TYPE_NONE},
      {".PNG", IMAGE_TYPE_NONE},
      {".imge", IMAGE_TYPE_NONE},
  };
  for (const auto& [extension, type] : cases)
    EXPECT_EQ(ImageTypeOfExtension(HashExtension(extension)), type) << extension;
}

// The conversion takes no size of a decoded picture on trust: each row
// forges one field of a good picture.
TEST(ImageDecodingTest, ConversionRefusesPicturesWhoseSizesDoNotAgree) {
  plat::DecodedImage good;
  good.width = 3;
  good.height = 2;
  good.frameCount = 2;
  good.paletted = true;
  good.transparentIndex = 1;
  good.palette = {{1, 2, 3}, {4, 5, 6}};
  // 3 * 2 pixels in 2 frames make 12 indices, with one delay for each frame; several of the
  // forgeries upset just this agreement.
  good.pixels.assign(12, 0);
  good.delays = {0, 0};
  ImageInfo out;
  // The unforged picture has to pass first, or the refusals below would prove nothing. The error
  // text is optional, hence the null pointer.
  ASSERT_TRUE(ConvertDecodedImage(good, plat::kImageGif, out, nullptr));
  EXPECT_EQ(out.frameCount, 2);
  EXPECT_FALSE(out.flags & IMGF_TRANSPARENT) << "no pixel uses index 1";

  struct Forgery {
    const char* name;
    void (*forge)(plat::DecodedImage&);
  };
  const Forgery forgeries[] = {
      {"pixels short of the frames", [](plat::DecodedImage& d) { d.pixels.resize(11); }},
      {"pixels beyond the frames", [](plat::DecodedImage& d) { d.pixels.resize(13); }},
      {"one delay for two frames", [](plat::DecodedImage& d) { d.delays.resize(1); }},
      {"no frames", [](plat::DecodedImage& d) { d.frameCount = 0; }},
      {"width beyond 16 bits",
       [](plat::DecodedImage& d) {
         // 70000 is above 65535, the most that 16 bits hold. Height, frames, delays and pixels are
         // set to agree with it, so that the width is the sole fault.
         d.width = 70000;
         d.height = 1;
         d.frameCount = 1;
         d.delays = {0};
         d.pixels.assign(70000, 0);
       }},
      {"negative height", [](plat::DecodedImage& d) { d.height = -2; }},
      {"empty palette", [](plat::DecodedImage& d) { d.palette.clear(); }},
      {"palette of 257 entries", [](plat::DecodedImage& d) { d.palette.resize(257); }},
      {"transparent index outside the palette", [](plat::DecodedImage& d) { d.transparentIndex = 2; }},
  };
  for (const Forgery& f : forgeries) {
    SCOPED_TRACE(f.name);
    // Each forgery works on a fresh copy, so one fault doesn't carry over into the next row.
    plat::DecodedImage forged = good;
    f.forge(forged);
    ImageInfo image;
    image.width = 5;
    std::string error;
    EXPECT_FALSE(ConvertDecodedImage(forged, plat::kImageGif, image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

// ---- figures ---------------------------------------------------------------

TEST_F(PaintModuleTest, UpdatesTenMillisecondsApartGiveOneHundredFramesPerSecond) {
  // An interval of 1 lets each 10 ms tick through as an update, and 1000 / 10 gives a rate of 100.
  paint_->SetInterval(1);
  for (int i = 0; i < 99; ++i) {
    TickAfter(10);
    ASSERT_DOUBLE_EQ(paint_->GetFps(), 100.0) << i;
  }
  EXPECT_EQ(paint_->GetUpdateCount(), 99u);
  // From the 100th update on a running average: the sum of 99 rates loses
  // 1% and gains the new rate.
  TickAfter(10);
  // The 99 rates of 100 sum to 9900. The sum loses 99 and gains 100, and 9901 * 0.01 gives 99.01:
  // the rate dips a little because 99 values are now divided by 100.
  EXPECT_NEAR(paint_->GetFps(), (9900 - 99 + 100) * 0.01, 1e-9);
  // The sum settles where its loss of 1% equals the new rate, at 10000, hence 100. Each update
  // shrinks the remaining distance by 1%, and 2000 of them bring it below the tolerance.
  for (int i = 0; i < 2000; ++i) TickAfter(10);
  EXPECT_NEAR(paint_->GetFps(), 100.0, 1e-6);
}

TEST_F(PaintModuleTest, BeforeOneHundredUpdatesTheRateIsThePlainMean) {
  paint_->SetInterval(1);
  // The steps give rates of 100, 50, 100, 50 and 25, whose mean is 325 / 5 = 65. It is the rates
  // that are averaged: five updates over the whole 100 ms would give 50.
  for (uint32_t step : {10u, 20u, 10u, 20u, 40u}) TickAfter(step);
  EXPECT_DOUBLE_EQ(paint_->GetFps(), (100 + 50 + 100 + 50 + 25) / 5.0);
  // Two updates in one millisecond count 999.99.
  paint_->Update();
  // A step of 0 ms has no quotient, so it enters with this fixed rate and lifts the mean to
  // 1324.99 / 6, about 220.8.
  EXPECT_DOUBLE_EQ(paint_->GetFps(), (100 + 50 + 100 + 50 + 25 + 999.99) / 6.0);
}

TEST_F(PaintModuleTest, BlitParamsPlaceTheObjectAboutTheViewCentre) {
  struct Case {
    const char* name;
    int32_t viewWidth, viewHeight, centreX, centreY;
    ObjectState state;
    BlitParams expected;
  };
  auto state = [](double x, double y, double w, double h, double angle, uint32_t flags, plat::RECT clip) {
    ObjectState s;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.angle = angle;
    s.flags = flags;
    s.clip = clip;
    return s;
  };
  auto params = [](double angle, int32_t cx, int32_t cy, int32_t px, int32_t py, int32_t w, int32_t h,
                   int32_t r, uint32_t flags, plat::RECT clip) {
    BlitParams p;
    p.angle = angle;
    p.centreX = cx;
    p.centreY = cy;
    p.positionX = px;
    p.positionY = py;
    p.targetWidth = w;
    p.targetHeight = h;
    p.radius = r;
    p.drawFlags = flags;
    p.clipLeft = clip.left;
    p.clipTop = clip.top;
    p.clipRight = clip.right;
    p.clipBottom = clip.bottom;
    return p;
  };
  // The centre is the position plus half the view minus the view centre, cut toward zero: 10.7 +
  // 100 - 150 = -39.3 gives -39. A width of 201 halves to 100, so 10.7 stays 10, where 100.5 would
  // have made it 11. The radius is half the diagonal: 30 by 40 gives 50 / 2 = 25, and 31.5 by 10
  // gives 16. Values too large for an integer stop at its limits, since converting them directly
  // would be undefined.
  const Case cases[] = {
      {"centre at half the view", 200, 100, 100, 50, state(10.7, 20.2, 30, 40, 15, OBJF_CLIP, {1, 2, 3, 4}),
       params(15, 10, 20, 10, 20, 30, 40, 25, OBJF_CLIP, {1, 2, 3, 4})},
      {"odd view: half the width is an integer division", 201, 101, 100, 50,
       state(10.7, 20.2, 30, 40, 0, 0, {}), params(0, 10, 20, 10, 20, 30, 40, 25, 0, {})},
      {"moved centre truncates toward zero", 200, 100, 150, 60, state(10.7, 20.2, 30, 40, 0, 0, {}),
       params(0, -39, 10, 10, 20, 30, 40, 25, 0, {})},
      {"fractional size", 200, 100, 100, 50, state(0, 0, 31.5, 10, 0, 0, {}),
       params(0, 0, 0, 0, 0, 31, 10, 16, 0, {})},
      {"no width gives no radius", 200, 100, 100, 50, state(5, 5, 0, 10, 0, 0, {}),
       params(0, 5, 5, 5, 5, 0, 10, 0, 0, {})},
      {"an unplaced object does not overflow", 200, 100, 100, 50, state(-1e300, 1e300, 1e12, 2, 0, 0, {}),
       params(0, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 2, INT32_MAX, 0, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paint_->Resize(c.viewWidth, c.viewHeight);
    PaintRequest request;
    request.viewCentreX = c.centreX;
    request.viewCentreY = c.centreY;
    // The request has no rectangles and no nodes; it is rendered to hand the module the view
    // centre, which MakeBlitParams uses together with the size from Resize. Both calls must
    // therefore come before it.
    paint_->RenderFrame(request);
    DrawNode node;
    node.state = c.state;
    const BlitParams p = paint_->MakeBlitParams(node);
    EXPECT_EQ(p.angle, c.expected.angle);
    EXPECT_EQ(p.centreX, c.expected.centreX);
    EXPECT_EQ(p.centreY, c.expected.centreY);
    EXPECT_EQ(p.positionX, c.expected.positionX);
    EXPECT_EQ(p.positionY, c.expected.positionY);
    EXPECT_EQ(p.targetWidth, c.expected.targetWidth);
    EXPECT_EQ(p.targetHeight, c.expected.targetHeight);
    EXPECT_EQ(p.radius, c.expected.radius);
    EXPECT_EQ(p.drawFlags, c.expected.drawFlags);
    EXPECT_EQ(p.clipLeft, c.expected.clipLeft);
    EXPECT_EQ(p.clipTop, c.expected.clipTop);
    EXPECT_EQ(p.clipRight, c.expected.clipRight);
    EXPECT_EQ(p.clipBottom, c.expected.clipBottom);
  }
}

// ---- messages --------------------------------------------------------------

TEST_F(PaintModuleTest, AnImageHandedOverToBeFreedIsFreedWhetherSentOrPosted) {
  auto record = [] {
    auto image = std::make_unique<ImageInfo>();
    image->id = 1;
    image->width = 2;
    image->height = 2;
    image->frameCount = 1;
    image->byteSize = 16;
    image->pixels.reset(new uint8_t[16]());
    return image;
  };
  ImageRecordPtr sent = record();
  // The parameter leads to the sender's smart pointer and not straight to the image, so the module
  // can take the image out; the null left behind keeps it from being freed twice.
  EXPECT_FALSE(core_->SendMessage(MODULE_ID_PAINT, EM_FREE_IMAGE, FreeImageParam(sent))) << "answers 0";
  EXPECT_EQ(sent, nullptr) << "taken out of the sender's slot";

  ImageRecordPtr posted = record();
  // Posting takes the record over at once, so the sender's pointer is empty before the module has
  // handled the message.
  core_->PostMessageWithRecord(MODULE_ID_PAINT, EM_FREE_IMAGE, posted);
  EXPECT_EQ(posted, nullptr);
  // One update has to carry the message through both the core's pending list and the module's own
  // queue, hence the two counts below.
  TickAfter(20);
  EXPECT_EQ(core_->GetPendingCount(), 0u);
  EXPECT_EQ(paint_->GetQueue().GetCount(), 0u) << "dispatched in the update";
  EXPECT_FALSE(core_->SendMessage(MODULE_ID_PAINT, EM_FREE_IMAGE, 0)) << "nothing to free";
}

TEST_F(PaintModuleTest, AFrameSentToThePaintModuleStaysWithItsSender) {
  paint_->Resize(8, 8);
  PaintRequestPtr slot = std::make_unique<PaintRequest>();
  slot->rects.push_back({0, 0, 4, 4});
  // Unlike an image to be freed, the request is merely borrowed: the module renders from it, as
  // its list of frame rectangles shows, and leaves the pointer and the contents in place.
  EXPECT_FALSE(core_->SendMessage(MODULE_ID_PAINT, EM_PAINT_FRAME, PaintFrameParam(slot)));
  ASSERT_NE(slot, nullptr) << "the sender frees or reuses it";
  EXPECT_EQ(slot->rects.size(), 1u);
  ASSERT_EQ(paint_->GetLastFrameRects().size(), 1u);
  // A slot that holds no request must be tolerated. The answer is 0 here too, so the sender can't
  // tell from it whether a frame was drawn.
  PaintRequestPtr empty;
  EXPECT_FALSE(core_->SendMessage(MODULE_ID_PAINT, EM_PAINT_FRAME, PaintFrameParam(empty)));
  EXPECT_FALSE(core_->SendMessage(MODULE_ID_PAINT, 4242, 0)) << "unknown codes answer 0 too";
}

}  // namespace
