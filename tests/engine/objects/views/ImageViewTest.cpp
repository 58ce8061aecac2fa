/*
 * Checks how a view picks, reads and times the frames of a stored image. A view is bound through
 * an ImageRef, which carries an image handle, an image id, a source rectangle and a frame. The
 * view keeps its own frame and id but looks the image up by handle, so pixel, timing and change
 * calls all act on the descriptor in the store. The tests build those descriptors through
 * FakePaintModule or directly in an ImageStore, and the last two copy single frames out of a grid
 * without a view.
 */
#include "engine/objects/views/ImageView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "engine/core/image/ImageStore.h"
#include "engine/objects/views/Sprite.h"
#include "tests/engine/objects/FakeModules.h"

namespace {

TEST(ImageViewTest, FrameTimingVectors) {
  FakePaintModule images;
  images.AddImage("three", 2, 2, {100, 100, 100}, 0xff000000);
  images.AddImage("uneven", 2, 2, {50, 0, 200, 30}, 0xff000000);
  images.AddImage("still", 2, 2, {}, 0xff000000);
  images.AddImage("untimed", 2, 2, {0, 0, 0}, 0xff000000);
  struct Case {
    const char* image;
    // Shows in the result only where UpdateFrame finds no timing to use: "untimed" stays on 1,
    // while "three" goes from 2 to 0 after 300 ms.
    int32_t frameBefore;
    uint32_t elapsed;
    int32_t start;
    int32_t frameAfter;
  };
  // Time is spent frame by frame from the start frame, and a frame ends when its full duration is
  // reached. "three" from frame 2 with 150 uses 100 there and has 50 left in frame 0. "uneven" at
  // exactly 50 leaves frame 0, passes the zero-length frame 1 and lands on 2; at 280, its whole
  // loop, it is back on 0. A start of 5 in three frames wraps to 2.
  const Case cases[] = {
      {"three", 0, 250, 0, 2},  {"three", 0, 350, 0, 0},  {"three", 0, 150, 2, 0},   {"three", 1, 99, 1, 1},
      {"three", 2, 300, 0, 0},  {"three", 0, 0, 5, 2},    {"uneven", 0, 50, 0, 2},   {"uneven", 0, 249, 0, 2},
      {"uneven", 0, 250, 0, 3}, {"uneven", 0, 280, 0, 0}, {"untimed", 1, 500, 0, 1}, {"still", 0, 500, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image << " elapsed " << c.elapsed << " start " << c.start);
    ImageView view;
    ImageRef ref = images.GetImageRef(c.image);
    ref.frame = c.frameBefore;
    view.SetImageRef(&ref);
    view.UpdateFrame(c.elapsed, c.start);
    EXPECT_EQ(view.GetFrame(), c.frameAfter);
  }
}

TEST(ImageViewTest, SetFrameWrapsMarksChangesAndIgnoresStillImages) {
  FakePaintModule images;
  // The reference is to the descriptor the view works on, so a change marked through the view can
  // be read from its flags.
  ImageInfo& three = images.AddImage("three", 2, 2, {10, 20, 30}, 0xff000000);
  images.AddImage("still", 2, 2, {}, 0xff000000);
  ImageView view;
  ImageRef ref = images.GetImageRef("three");
  view.SetImageRef(&ref);
  // 7 wraps to 7 % 3 = 1, and the return value is the duration of the frame now shown.
  EXPECT_EQ(view.SetFrame(7), 20u);
  EXPECT_EQ(view.GetFrame(), 1);
  EXPECT_TRUE(three.flags & IMGF_CHANGED);
  view.ClearChanged();
  EXPECT_EQ(view.SetFrame(4), 20u);  // the same frame: not changed
  EXPECT_FALSE(three.flags & IMGF_CHANGED);
  // Stepping moves from 1 to 2 and then wraps to 0, returning 30 and 10. Unlike SetFrame, it
  // leaves the changed flag clear.
  EXPECT_EQ(view.NextFrame(), 30u);
  EXPECT_EQ(view.NextFrame(), 10u);
  EXPECT_FALSE(three.flags & IMGF_CHANGED);
  EXPECT_EQ(view.GetTotalDuration(), 60u);
  // A negative index wraps too: -1 is the last frame.
  EXPECT_EQ(view.GetFrameDuration(-1), 30u);

  ImageView still;
  ref = images.GetImageRef("still");
  still.SetImageRef(&ref);
  // Without durations the result is 0, and the frame does not move.
  EXPECT_EQ(still.SetFrame(7), 0u);
  EXPECT_EQ(still.GetFrame(), 0);
  ImageView empty;
  EXPECT_EQ(empty.SetFrame(1), 0u);
  EXPECT_EQ(empty.GetFrameDuration(1), 0u);
  EXPECT_EQ(empty.GetColourKey(), NO_TINT);
  EXPECT_EQ(empty.IsValid(), 0);
}

TEST(ImageViewTest, SpriteDurationsBetweenFramesWrap) {
  FakePaintModule images;
  images.AddImage("four", 2, 2, {1, 10, 100, 1000}, 0xff000000);
  Sprite sprite;
  ImageRef ref = images.GetImageRef("four");
  sprite.SetImage(&ref, true);
  EXPECT_EQ(sprite.GetWidth(), 2);
  struct Case {
    int32_t a, b;
    uint32_t total;
  };
  // The sum runs from a up to but not including b, wrapping past the end: 2 to 1 is 100 + 1000 +
  // 1. An end equal to the frame count is not reduced to 0, so 0 to 4 is one whole loop, while 2
  // to 2 is nothing. 65539 is 65536 + 3 and counts as frame 3.
  for (const Case& c :
       {Case{2, 1, 1101}, Case{0, 4, 1111}, Case{1, 3, 110}, Case{2, 2, 0}, Case{65539, 0, 1000}})
    EXPECT_EQ(sprite.GetDurationBetween(c.a, c.b), c.total) << c.a << " to " << c.b;
  EXPECT_EQ(sprite.SetFrame(65536 + 3), 1000u);  // the low 16 bits
  EXPECT_EQ(sprite.GetKind(), OBJKIND_SPRITE);
  EXPECT_EQ(sprite.GetImageView(), &sprite.GetView());
}

// A 3x2 image of two stacked frames in a store of its own; pixel bytes are
// (blue, green, red, alpha).
struct TwoFrames {
  TwoFrames() {
    ImageInfo image;
    image.id = 5;
    image.width = 3;
    image.height = 2;
    image.frameCount = 2;
    image.framesPerRow = 1;
    image.byteSize = 3 * 2 * 2 * 4;
    // The trailing () zeroes the buffer, so a pixel that Put never wrote has alpha 0.
    image.pixels.reset(new uint8_t[image.byteSize]());
    ref.imageId = 5;
    // The descriptor is moved into the store here; from now on it is reached only through the
    // handle, as Image() does.
    ref.image = store.Add(std::move(image));
    ref.sourceWidth = 3;
    ref.sourceHeight = 2;
  }
  ImageInfo& Image() { return *store.Find(ref.image); }
  // With one frame per row, each frame starts two pixel rows below the one before: frame 1 at (0,
  // 0) is byte (2 * 3 + 0) * 4 = 24.
  void Put(int frame, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    uint8_t* p = Image().pixels.get() + ((frame * 2 + y) * 3 + x) * 4;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  }
  ImageStore store;
  ImageRef ref;
};

TEST(ImageViewTest, PixelQueriesReadTheCurrentFrameInsideTheSource) {
  TwoFrames two;
  two.Put(0, 2, 1, 0x11, 0x22, 0x33, 0x80);
  two.Put(1, 0, 0, 0x44, 0x55, 0x66, 0xff);
  ImageView view;
  view.SetImageRef(&two.ref);
  // Alpha 0x80 already counts as opaque; the pixel need not be fully so.
  EXPECT_EQ(view.IsOpaqueAt(2, 1), 1);
  EXPECT_EQ(view.IsOpaqueAt(0, 0), 0);
  // Blue ends up in the high byte and red in the low one: bytes 11 22 33 read as 0x112233.
  EXPECT_EQ(view.GetColourAt(2, 1), 0x112233u);
  EXPECT_EQ(view.GetAlphaAt(2, 1), 0x80u);
  struct Case {
    int x, y;
  };
  // The first column and row past the 3 x 2 source, and a negative coordinate.
  for (const Case& c : {Case{3, 0}, Case{0, 2}, Case{-1, 0}}) EXPECT_EQ(view.IsOpaqueAt(c.x, c.y), 0);
  // Frame-relative reads outside the frame give 0 instead of reading past it.
  EXPECT_EQ(view.GetColourAt(3, 5), 0u);
  view.SetFrame(1);
  EXPECT_EQ(view.IsOpaqueAt(0, 0), 1);
  EXPECT_EQ(view.GetColourAt(0, 0), 0x445566u);
  // A source rectangle larger than the image never reads past its pixels.
  ImageRef wide = two.ref;
  wide.sourceWidth = 50;
  wide.sourceHeight = 50;
  wide.frame = 1;
  view.SetImageRef(&wide);
  EXPECT_EQ(view.IsOpaqueAt(10, 10), 0);
  EXPECT_EQ(view.IsValid(), 1);
  // The handle still finds the image, but its id no longer equals the 5 the view took from the
  // reference.
  two.Image().id = 6;  // reloaded under another id
  EXPECT_EQ(view.IsValid(), 0);
}

TEST(ImageViewTest, PalettedPixelsUseTheKeyAndThePalette) {
  ImageInfo paletted;
  paletted.width = 2;
  paletted.height = 1;
  paletted.frameCount = 1;
  paletted.colourKey = 1;
  paletted.flags = IMGF_PALETTE | IMGF_ALPHA;
  paletted.paletteCount = 2;
  paletted.palette.reset(new uint8_t[6]{0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
  paletted.byteSize = 4;
  // With IMGF_ALPHA a paletted pixel is two bytes, index then alpha: index 0 and index 1, both
  // with alpha 0xff.
  paletted.pixels.reset(new uint8_t[4]{0, 0xff, 1, 0xff});
  ImageStore store;
  ImageRef ref;
  ref.image = store.Add(std::move(paletted));
  ref.sourceWidth = 2;
  ref.sourceHeight = 1;
  ImageView view;
  view.SetImageRef(&ref);
  EXPECT_EQ(view.IsOpaqueAt(0, 0), 1);
  // The key decides before the stored alpha, which is 0xff here and is still what GetAlphaAt
  // returns below.
  EXPECT_EQ(view.IsOpaqueAt(1, 0), 0);  // the key index
  // Palette entries are three bytes, the first landing in the low byte: 10 20 30 gives 0x302010.
  EXPECT_EQ(view.GetColourAt(0, 0), 0x302010u);
  EXPECT_EQ(view.GetAlphaAt(1, 0), 0xffu);
  ImageInfo& image = *view.GetImage();
  // Without IMGF_ALPHA a pixel is a single index byte, so pixels[1] is now pixel 1 rather than the
  // alpha of pixel 0. Set to the key index it gives alpha 0; any alpha now comes from the key
  // alone.
  image.flags = IMGF_PALETTE;
  image.pixels[1] = 1;
  EXPECT_EQ(view.GetAlphaAt(1, 0), 0u);
  EXPECT_EQ(view.GetAlphaAt(0, 0), 255u);
}

TEST(ImageViewTest, AViewOfARemovedImageFindsNothingAndAnswersAsEmpty) {
  // The sanitizer build reports any read of the freed descriptor.
  FakePaintModule images;
  images.AddImage("gone", 2, 2, {10, 20, 30}, 0xff000000);
  Sprite sprite;
  ImageRef ref = images.GetImageRef("gone");
  sprite.SetImage(&ref, true);
  ImageView& view = sprite.GetView();
  ASSERT_EQ(view.IsValid(), 1);
  // Leaves frame 0 before the removal, so that "frame kept" below can tell a kept frame from a
  // reset one.
  EXPECT_EQ(view.SetFrame(1), 20u);
  images.RemoveImage("gone");
  // A new image may take the freed slot: the old handle still finds nothing.
  images.AddImage("other", 2, 2, {}, 0xffffffff);
  struct Case {
    const char* what;
    int64_t value;
    int64_t expected;
  };
  // The initialisers run in order, so the last entry reads the frame after SetFrame, NextFrame and
  // UpdateFrame have been tried and shows that none of them moved it.
  const Case cases[] = {
      {"valid", view.IsValid(), 0},
      {"image", view.GetImage() != nullptr, 0},
      {"opaque", view.IsOpaqueAt(0, 0), 0},
      {"colour", view.GetColourAt(0, 0), 0},
      {"alpha", view.GetAlphaAt(0, 0), 0},
      {"frame count", view.GetFrameCount(), 0},
      {"duration", view.GetFrameDuration(1), 0},
      {"total", view.GetTotalDuration(), 0},
      {"set frame", view.SetFrame(2), 0},
      {"next frame", view.NextFrame(), 0},
      {"update frame", view.UpdateFrame(15, 0), 0},
      {"colour key", view.GetColourKey(), NO_TINT},
      {"origin", view.GetOriginX(), 0},
      {"id kept", view.GetImageId(), ref.imageId},
      {"frame kept", view.GetFrame(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
  // Has no result to compare; it must merely leave the freed descriptor untouched.
  view.MarkChanged();
  sprite.AddFlags(OBJF_PIXEL_HIT);
  EXPECT_EQ(sprite.HitTest(static_cast<int32_t>(sprite.GetX()), static_cast<int32_t>(sprite.GetY())), 0);
  // Re-bound by its name, as the paint module does for a stale view.
  ImageRef again = images.GetImageRef("other");
  // Replaces the handle but not the stored id, so frames are found again while IsValid still
  // answers 0.
  view.SetImage(again.image);
  EXPECT_EQ(view.GetFrameCount(), 1);
  EXPECT_EQ(view.IsValid(), 0) << "the view's image id is still the removed one's";
}

TEST(ImageViewTest, ExtractImageFrameCopiesOneGridCell) {
  // Four 2x2 cells in a grid of two columns: cell n holds bytes n*16 + i.
  ImageInfo grid;
  grid.width = 2;
  grid.height = 2;
  grid.frameCount = 4;
  grid.framesPerRow = 2;
  grid.flags = IMGF_DURATIONS | IMGF_ALPHA;
  grid.durations.reset(new uint32_t[4]{1, 2, 3, 4});
  grid.colourKey = 0x123456;
  grid.originX = -3;
  grid.byteSize = 4 * 4 * 4;
  grid.pixels.reset(new uint8_t[grid.byteSize]);
  for (int cell = 0; cell < 4; ++cell)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        for (int b = 0; b < 4; ++b) {
          // Cell 3 starts at row 2, column 2 of the 4 x 4 pixel sheet. Its pixel (1, 0) is at byte
          // (2 * 4 + 3) * 4 = 44 and holds 52 to 55.
          const int row = (cell / 2) * 2 + y, column = (cell % 2) * 2 + x;
          grid.pixels[(row * 4 + column) * 4 + b] = uint8_t(cell * 16 + (y * 2 + x) * 4 + b);
        }
  ImageInfo cell;
  ExtractImageFrame(cell, grid, 3);
  ASSERT_EQ(cell.byteSize, 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cell.pixels[i], 3 * 16 + i) << i;
  EXPECT_EQ(cell.frameCount, 1);
  EXPECT_EQ(cell.framesPerRow, 1);
  // The durations flag has to go together with the array, since the copy has no durations to point
  // at.
  EXPECT_EQ(cell.flags, uint32_t{IMGF_ALPHA});
  EXPECT_EQ(cell.durations, nullptr);
  EXPECT_EQ(cell.colourKey, 0x123456u);
  EXPECT_EQ(cell.originX, -3);
  // A source shorter than its grid claims: the missing rows stay zero.
  grid.byteSize = 40;
  // 40 bytes cover two sheet rows of 16 and the first 8 bytes of the third, which is just the top
  // row of cell 2. The descriptor is reused: byte 8 held 56 from the previous call and must now be
  // 0, not a leftover.
  ExtractImageFrame(cell, grid, 2);
  EXPECT_EQ(cell.pixels[0], 2 * 16);
  EXPECT_EQ(cell.pixels[8], 0);
  FreeImageInfo(cell);
  FreeImageInfo(grid);
}

TEST(ImageViewTest, ACellBeyondThe32BitByteCountGivesAnEmptyDescriptor) {
  // 65535 x 16385 pixels of 4 bytes pass 2^32 bytes; the source claims far
  // fewer bytes than that, as a damaged descriptor may.
  ImageInfo strip;
  // The product is 4295163900, which cut to 32 bits would be only 196604, less than the bytes the
  // source claims, so a wrapped size would look plausible.
  strip.width = 65535;
  strip.height = 16385;
  strip.frameCount = 1;
  strip.byteSize = 1 << 20;
  strip.pixels.reset(new uint8_t[strip.byteSize]());
  ImageInfo cell;
  // The target starts out filled, so the checks show that a refused copy also clears what was
  // there.
  cell.byteSize = 4;
  cell.pixels.reset(new uint8_t[4]());
  ExtractImageFrame(cell, strip, 0);
  EXPECT_EQ(cell.pixels, nullptr);
  EXPECT_EQ(cell.byteSize, 0u);
  EXPECT_EQ(cell.width, 0);
  FreeImageInfo(strip);
}

}  // namespace
