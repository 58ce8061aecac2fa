// The paint back end on the headless display: frames composed inside their
// dirty rectangles and presented to the engine window, compared pixel for
// pixel with pictures the test composes itself by blitting the same images in
// the same order into one buffer; clamping, background repaints, resizes, the
// pixel conversions of 24- and 16-bit displays and the report for any other
// depth. The pictures are kept under the artefacts folder.
#include "engine/core/paint/GdiPaintModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/paint/PixelConversion.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/display/WindowMessages.h"
#include "tests/engine/core/StandInModule.h"
#include "tests/engine/core/paint/PaintTestKernel.h"
#include "tests/engine/core/paint/PaintedWindow.h"
#include "tests/platform/display/Artefacts.h"
#include "tests/support/ImageFixtures.h"

namespace {

using namespace fixtures;
using plat::RECT;

// The view, the window and the composed pictures share this size. Surface and Keep take it for
// granted, so a shorter vector handed to them would be used past its end.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// ---- the pure pixel work ----------------------------------------------------

TEST(PixelConversionTest, SixteenBitsAreRgb565) {
  struct Case {
    uint32_t pixel;  // 0xAARRGGBB
    uint16_t word;
  };
  // Each channel drops its low bits and alpha is ignored. For 0x123456 red gives 0x12 >> 3 = 2,
  // green 0x34 >> 2 = 13 and blue 0x56 >> 3 = 10, so the word is 2 << 11 | 13 << 5 | 10 = 0x11AA.
  // The last two rows straddle the cut: 7, 3, 7 vanish, while 8, 4, 8 set the lowest bit of each
  // field.
  const Case cases[] = {
      {0xFFFFFFFF, 0xFFFF}, {0xFFFF0000, 0xF800}, {0xFF00FF00, 0x07E0},
      {0xFF0000FF, 0x001F}, {0xFF123456, 0x11AA}, {0x00FFFFFF, 0xFFFF},
      {0xFF000000, 0x0000}, {0xFF070307, 0x0000}, {0xFF080408, 0x0821},
  };
  for (const Case& c : cases) {
    uint8_t out[2];
    ConvertTo565(&c.pixel, 1, out);
    EXPECT_EQ(out[0] | out[1] << 8, c.word) << std::hex << c.pixel;
  }
}

TEST(PixelConversionTest, TwentyFourBitRowsArePackedThreeBytesAPixelWithoutAlpha) {
  // Three pixels a row, two rows: 9-byte rows, the second right after the first.
  const uint32_t pixels[6] = {0x80112233, 0x00445566, 0xFF778899, 0x01AABBCC, 0x7FDDEEFF, 0xFE010203};
  uint8_t out[18];
  // The fill makes a byte the conversion skips stand out, save at the fifth pixel's green, where
  // 0xEE is also the right answer.
  std::memset(out, 0xEE, sizeof out);
  // All six pixels go in as one run, which works because the rows carry no padding; rows aligned
  // to four bytes would take 12 bytes each and not 9.
  ConvertTo24(pixels, 6, out);
  const uint8_t expected[18] = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77,
                                0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST(PixelConversionTest, RectanglesAreCutToTheBuffer) {
  struct Case {
    const char* name;
    RECT in, out;
  };
  // Right and bottom are cut to the buffer; left and top are raised to zero but held at the right
  // and bottom edges. So {-50, 10, -10, 50} has its left raised to 0 and drawn back to -10. An
  // empty result can thus keep negative coordinates and must be recognised as empty before it is
  // used as an index.
  const Case cases[] = {
      {"inside", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"reaching past the right and bottom", {300, 220, 400, 300}, {300, 220, 320, 240}},
      {"reaching past the left and top", {-10, -5, 20, 30}, {0, 0, 20, 30}},
      {"the whole view and more", {-1, -1, 1000, 1000}, {0, 0, 320, 240}},
      {"wholly right of the view", {400, 10, 500, 50}, {320, 10, 320, 50}},
      {"wholly below", {10, 300, 50, 310}, {10, 240, 50, 240}},
      {"wholly left: empty where its right edge was", {-50, 10, -10, 50}, {-10, 10, -10, 50}},
      {"inverted", {50, 50, 10, 10}, {10, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClampRectToBuffer(c.in, kWidth, kHeight), c.out);
  }
}

TEST(PixelConversionTest, CopyRectCopiesTheRectangleOnly) {
  std::vector<uint32_t> from(20), to(20, 0);
  for (uint32_t i = 0; i < 20; ++i) from[i] = i + 1;
  // The 5 is the row length of both buffers, and right and bottom are exclusive. The rectangle
  // covers columns 1 and 2 of rows 1 and 2, so indices 6, 7, 11 and 12 receive 7, 8, 12 and 13.
  CopyRect(from.data(), to.data(), 5, {1, 1, 3, 3});
  CopyRect(from.data(), to.data(), 5, {4, 0, 4, 4});  // empty
  const std::vector<uint32_t> expected = {0, 0, 0, 0, 0, 0, 7, 8, 0, 0, 0, 12, 13, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(to, expected);
}

// ---- frames on the headless display ---------------------------------------

// An object on the screen: an image by name with the state it is drawn with.
struct Shown {
  std::string name;
  double x, y, width, height;
  int32_t frame = 0;
  double angle = 0;
  double alpha = 1.0;
  uint32_t flags = 0;
  RECT clip{};
};

// A soft-edged disc with colour bands: alpha at every level.
std::vector<Rgba> Disc(int size) {
  std::vector<Rgba> p;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Distances are measured from pixel centres, hence the 0.5, and scaled so that d is 0 in the
      // middle and 1 at the rim.
      const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
      const double d = std::sqrt(dx * dx + dy * dy) / (size / 2.0);
      // Opaque up to d = 0.7, then falling in a straight line to nothing at the rim: d = 0.85
      // gives 0.15 / 0.3 * 255, about 127.
      const uint8_t a = d < 0.7 ? 255 : d < 1 ? static_cast<uint8_t>((1 - d) / 0.3 * 255) : 0;
      // The casts need values that fit a byte. At size 40 red ends at 200 - 117 = 83 and green at
      // 40 + 156 = 196; green would wrap from size 55 on.
      p.push_back({static_cast<uint8_t>(200 - y * 3), static_cast<uint8_t>(40 + x * 4),
                   static_cast<uint8_t>((x / 5 + y / 5) % 2 ? 230 : 30), a});
    }
  return p;
}

// An opaque tile with a frame around it.
std::vector<Rgba> Tile(int size) {
  std::vector<Rgba> p;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool edge = x == 0 || y == 0;
      p.push_back(edge ? Rgba{90, 70, 40, 255}
                       : Rgba{static_cast<uint8_t>(20 + x), static_cast<uint8_t>(80 + y), 60, 255});
    }
  return p;
}

class GdiFrameTest : public PaintTestKernel {
 protected:
  void SetUp() override {
    PaintTestKernel::SetUp();
    ASSERT_TRUE(display_.ok());
    window_ = CreatePaintedWindow("engine", kWidth, kHeight, core_);
    ASSERT_NE(window_, nullptr);
    StartKernel(window_, 0);
    paint_->Resize(kWidth, kHeight);
    // Creating and resizing the window may leave messages waiting. They are dispatched before the
    // counters are reset, so that a test counts the presents of its own frames and no earlier
    // ones.
    plat::DispatchPending();
    plat::ResetPresentStats(window_);

    AddFile("ball.png", PngRgba(40, 40, Disc(40)));
    AddFile("tile.png", PngRgba(32, 32, Tile(32)));
    std::vector<uint8_t> a(24 * 16), b(24 * 16), c(24 * 16);
    // Index 4 is the transparent one in all three frames. The first picture doesn't use it, the
    // second does at each seventh pixel and the third at each fifth, so the frames differ and a
    // wrong choice of frame shows.
    for (int i = 0; i < 24 * 16; ++i) {
      a[static_cast<size_t>(i)] = static_cast<uint8_t>((i / 3) % 4);
      b[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 7 == 0 ? 4 : 1 + (i / 24) % 3);
      c[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 5 == 0 ? 4 : 2);
    }
    AddFile("anim.gif", MakeGif(24, 16, Palette(8), 0,
                                {GifFrame(0, 0, 24, 16, a, 5, 4), GifFrame(0, 0, 24, 16, b, 5, 4),
                                 GifFrame(0, 0, 24, 16, c, 5, 4)}));
    // The objects vary in scale, alpha, frame, rotation and clipping, and their order matters
    // where they overlap. The clipped one spans 238 to 262 by 52 to 68, and its clip takes 6
    // columns off the right and 4 rows off the bottom. The last ball spans 290 to 330 by 210 to
    // 250 and so runs out of the view at the corner.
    scene_ = {
        {"ball", 60, 60, 40, 40},
        {"ball", 150, 80, 60, 30, 0, 0, 0.5},
        {"anim", 200, 150, 48, 32, 1, 30},
        {"ball", 100, 180, 40, 40, 0, 45, 1.0, OBJF_SMOOTH_ROTATE},
        {"anim", 250, 60, 24, 16, 2, 0, 1.0, OBJF_CLIP, {238, 52, 256, 64}},
        {"ball", 310, 230, 40, 40},
    };
  }
  // The kernel goes down first, while the display that its window belongs to is still open.
  void TearDown() override {
    PaintTestKernel::TearDown();
    plat::CloseDisplay();
  }

  // Fills the background layer: a colour, then the tile over the top-left
  // quarter.
  void PaintBackground() {
    paint_->ClearBackground(plat::RGB(30, 40, 90));
    const ImageRef tile = Ref("tile");
    // Steps of 32 give five columns, which end exactly at 160, and four rows at 0, 32, 64 and 96,
    // the last reaching down to 128 and so past half the height. ExpectedBackground must use the
    // same loops.
    for (int y = 0; y < kHeight / 2; y += 32)
      for (int x = 0; x < kWidth / 2; x += 32) paint_->DrawBackgroundImage(tile, x, y, 32, 32, 0);
  }
  // The same background, composed by the test.
  std::vector<uint32_t> ExpectedBackground() {
    // 30, 40 and 90 are 0x1E, 0x28 and 0x5A. A COLORREF keeps red in its low byte, whereas a pixel
    // here keeps it in bits 16 to 23 under an opaque alpha.
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xFF1E285Au);
    const ImageRef tile = Ref("tile");
    for (int y = 0; y < kHeight / 2; y += 32)
      for (int x = 0; x < kWidth / 2; x += 32) {
        BlitParams p;
        // The blit places an image by its centre, DrawBackgroundImage by its top-left corner;
        // adding half of 32 turns one into the other.
        p.centreX = x + 16;
        p.centreY = y + 16;
        p.targetWidth = 32;
        p.targetHeight = 32;
        BlitImage(Surface(pixels), p, *tile.image.Get(), 0, 0, 32, 32, 1.0, NO_TINT);
      }
    return pixels;
  }
  // The surface points into the vector and owns nothing, so the vector must outlive the blit and
  // keep its storage meanwhile.
  static SurfaceInfo Surface(std::vector<uint32_t>& pixels) {
    SurfaceInfo s;
    s.surfacePixels = reinterpret_cast<uint8_t*>(pixels.data());
    s.surfaceWidth = kWidth;
    s.surfaceHeight = kHeight;
    return s;
  }
  // The objects blitted in order over `background`, as the test reads the
  // draw: centred on the object's position (the view centre is the middle of
  // the view), scaled to its size, its frame taken from the stacked frames.
  std::vector<uint32_t> Compose(std::vector<uint32_t> pixels, const std::vector<Shown>& objects) {
    for (const Shown& o : objects) {
      // The image comes from the module's own cache, so these comparisons cover the composing and
      // not the decoding. The lookup also loads an image that isn't cached, which matters for the
      // moment at which Compose is called.
      const ImageRef ref = Ref(o.name.c_str(), o.frame);
      const ImageInfo* image = ref.image.Get();
      if (!image) continue;
      BlitParams p;
      p.angle = o.angle;
      p.centreX = p.positionX = static_cast<int32_t>(o.x);
      p.centreY = p.positionY = static_cast<int32_t>(o.y);
      p.targetWidth = static_cast<int32_t>(o.width);
      p.targetHeight = static_cast<int32_t>(o.height);
      p.drawFlags = o.flags;
      p.clipLeft = o.clip.left;
      p.clipTop = o.clip.top;
      p.clipRight = o.clip.right;
      p.clipBottom = o.clip.bottom;
      BlitImage(Surface(pixels), p, *image, 0, ref.frame * image->height, image->width, image->height,
                o.alpha, NO_TINT);
    }
    return pixels;
  }

  ImageRef Ref(const char* name, int32_t frame = 0) {
    ImageRef ref;
    paint_->GetImageRef(&ref, name, frame);
    return ref;
  }
  // A request over `rects` drawing `objects` in order; each gets a view of
  // its own, kept in views_ for as long as the request is used.
  PaintRequest Request(const std::vector<RECT>& rects, const std::vector<Shown>& objects) {
    views_.clear();
    // The nodes keep pointers into views_, so the room is reserved up front; growing the vector in
    // the loop would move the views and leave earlier nodes dangling. For the same reason a new
    // call to Request ends the use of the previous request's nodes.
    views_.reserve(objects.size());
    PaintRequest request;
    request.viewCentreX = kWidth / 2;
    request.viewCentreY = kHeight / 2;
    request.rects = rects;
    for (const Shown& o : objects) {
      views_.emplace_back();
      const ImageRef ref = Ref(o.name.c_str(), o.frame);
      views_.back().SetImageRef(&ref);
      request.nodes.push_back(Node(o, &views_.back()));
    }
    return request;
  }
  static DrawNode Node(const Shown& o, ImageView* view) {
    DrawNode node;
    node.state.x = o.x;
    node.state.y = o.y;
    node.state.width = o.width;
    node.state.height = o.height;
    node.state.angle = o.angle;
    node.state.alpha = o.alpha;
    node.state.flags = o.flags;
    node.state.clip = o.clip;
    node.state.visible = 1;
    node.imageView = view;
    return node;
  }
  // What the window shows, as 0xFFRRGGBB.
  std::vector<uint32_t> WindowPixels() {
    std::vector<uint32_t> pixels;
    plat::SIZE size;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and doesn't
    // compile in a function that has to return one.
    EXPECT_TRUE(plat::ReadWindowPixels(window_, &pixels, &size));
    EXPECT_EQ(size, (plat::SIZE{kWidth, kHeight}));
    return pixels;
  }
  // The window's pixels read back with full alpha, while a composed picture may hold other values
  // there, so the expected side is made opaque before the two are compared.
  static std::vector<uint32_t> Opaque(std::vector<uint32_t> pixels) {
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
  static void Keep(const std::string& name, const std::vector<uint32_t>& pixels) {
    EXPECT_TRUE(
        plat::SavePng(plat::testing::ArtefactPath(name), {pixels.data(), kWidth, kHeight, kWidth}, false));
  }
  // The first pixel where two pictures differ, for the failure message.
  static std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) {
        char text[96];
        std::snprintf(text, sizeof text, "(%zu, %zu): %08x, expected %08x", i % kWidth, i / kWidth, a[i],
                      b[i]);
        return text;
      }
    return a.size() == b.size() ? "" : "sizes differ";
  }

  plat::ScopedDisplay display_{[] {
    plat::DisplayConfig c;
    c.backend = plat::DisplayBackend::Headless;
    c.headlessScreen = {1024, 768};
    return c;
  }()};
  plat::HWND window_ = nullptr;
  std::vector<Shown> scene_;
  std::vector<ImageView> views_;
};

TEST_F(GdiFrameTest, AWholeFrameIsThePictureOfTheImagesBlittedInOrder) {
  PaintBackground();
  // RenderFrame composes the picture and marks the window's area for an update; the window shows
  // it once the pending messages are dispatched.
  paint_->RenderFrame(Request({{0, 0, kWidth, kHeight}}, scene_));
  plat::DispatchPending();
  const std::vector<uint32_t> expected = Compose(ExpectedBackground(), scene_);
  const std::vector<uint32_t> shown = WindowPixels();
  Keep("paint-scene-shown.png", shown);
  Keep("paint-scene-expected.png", expected);
  EXPECT_EQ(std::vector<uint32_t>(paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end()),
            expected)
      << FirstDifference({paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end()}, expected);
  EXPECT_EQ(shown, Opaque(expected)) << FirstDifference(shown, Opaque(expected));
  const plat::PresentStats stats = plat::GetPresentStats(window_);
  EXPECT_EQ(stats.presents, 1u);
  EXPECT_EQ(stats.pixels, uint64_t{kWidth} * kHeight);
  // Probes: the plain background; a tile's edge (90, 70, 40), which the
  // blend of an alpha image takes down by one (s x 255 >> 8).
  EXPECT_EQ(shown[300 + 10 * kWidth], 0xFF1E285Au);
  EXPECT_EQ(shown[0], 0xFF594527u);
}

TEST_F(GdiFrameTest, OnlyTheDirtyAreasAreComposedAndPresented) {
  PaintBackground();
  paint_->RenderFrame(Request({{0, 0, kWidth, kHeight}}, scene_));
  plat::DispatchPending();
  const std::vector<uint32_t> before = WindowPixels();
  plat::ResetPresentStats(window_);

  // The first ball moves; the object module reports where it was and where
  // it is now, and draws every object that touches them.
  std::vector<Shown> moved = scene_;
  moved[0].x = 90;
  moved[0].y = 72;
  // A 40 by 40 ball about (60, 60) covers 40 to 80 both ways, and about (90, 72) it covers 70 to
  // 110 by 52 to 92. The two areas share 10 by 28 pixels, so 1600 + 1600 - 280 = 2920 are to be
  // presented.
  const RECT was{40, 40, 80, 80}, now{70, 52, 110, 92};
  paint_->RenderFrame(Request({was, now}, moved));
  plat::DispatchPending();
  const std::vector<uint32_t> after = Compose(ExpectedBackground(), moved);
  const std::vector<uint32_t> shown = WindowPixels();
  Keep("paint-dirty-shown.png", shown);
  uint64_t dirtyPixels = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool dirty = plat::PtInRect(was, {x, y}) || plat::PtInRect(now, {x, y});
      dirtyPixels += dirty;
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      // Inside the areas the new picture must show, elsewhere the one read before the move. The
      // assertion stops at the first wrong pixel, which avoids thousands of messages.
      ASSERT_EQ(shown[i], dirty ? Opaque(after)[i] : before[i]) << x << "," << y << (dirty ? " dirty" : "");
    }
  const plat::PresentStats stats = plat::GetPresentStats(window_);
  EXPECT_EQ(stats.presents, 1u);
  EXPECT_EQ(stats.pixels, dirtyPixels) << "the overlap once, nothing outside the two areas";
  // Outside the dirty areas the composition was not refreshed either: the
  // picture there is the old one although the ball has moved.
  EXPECT_NE(before, Opaque(after));
}

TEST_F(GdiFrameTest, DirtyRectanglesAreClampedAndOneOutsideTheViewCopiesNothing) {
  PaintBackground();
  paint_->RenderFrame(Request({{0, 0, kWidth, kHeight}}, scene_));
  plat::DispatchPending();
  const std::vector<uint32_t> before(paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end());
  plat::ResetPresentStats(window_);

  // The background turns red after the first frame, so red in the output marks the pixels that the
  // next frame copied.
  paint_->ClearBackground(plat::RGB(255, 0, 0));
  // The first rectangle keeps 20 by 20 pixels. The second has its left edge drawn back to 320, and
  // the third's left is raised to 0 and then held at its right edge of -1, which leaves both
  // without width. They still appear in the list of the frame's rectangles.
  paint_->RenderFrame(Request({{300, 220, 400, 300}, {400, 0, 500, 50}, {-30, -30, -1, 100}}, {}));
  const std::vector<RECT> rects(paint_->GetLastFrameRects().begin(), paint_->GetLastFrameRects().end());
  EXPECT_EQ(rects, (std::vector<RECT>{{300, 220, 320, 240}, {320, 0, 320, 50}, {-1, 0, -1, 100}}));
  // Asked before the messages are dispatched, since presenting uses the update area up.
  EXPECT_EQ(plat::GetUpdateRects(window_), (std::vector<RECT>{{300, 220, 320, 240}}))
      << "only the clamped area is invalidated";
  plat::DispatchPending();
  const std::vector<uint32_t> output(paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      ASSERT_EQ(output[i], x >= 300 && y >= 220 ? 0xFFFF0000u : before[i]) << x << "," << y;
    }
  EXPECT_EQ(plat::GetPresentStats(window_).pixels, 20u * 20u);
}

TEST_F(GdiFrameTest, ARequestWithoutNodesRepaintsItsAreasFromTheBackground) {
  PaintBackground();
  paint_->RenderFrame(Request({{0, 0, kWidth, kHeight}}, scene_));
  plat::DispatchPending();
  const std::vector<uint32_t> before = WindowPixels();

  // A cleared background shows nothing until a frame covers it.
  paint_->ClearBackground(0x00102030);
  plat::DispatchPending();
  EXPECT_EQ(WindowPixels(), before);
  EXPECT_EQ(plat::GetUpdateRects(window_), std::vector<RECT>{});

  const RECT area{40, 40, 120, 100};
  paint_->RenderFrame(Request({area}, {}));
  plat::DispatchPending();
  const std::vector<uint32_t> shown = WindowPixels();
  Keep("paint-background-repaint.png", shown);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      // 0x00102030 is a COLORREF with blue 0x10, green 0x20 and red 0x30, hence the pixel
      // 0xFF302010. The request names no objects, so the first ball, which lay inside the area,
      // vanishes.
      ASSERT_EQ(shown[i], plat::PtInRect(area, {x, y}) ? 0xFF302010u : before[i]) << x << "," << y;
    }
}

TEST_F(GdiFrameTest, ClearBackgroundStoresBlueGreenRedOpaque) {
  paint_->ClearBackground(0x00102030);
  const std::span<const uint32_t> background = paint_->GetBackgroundPixels();
  ASSERT_EQ(background.size(), size_t{kWidth} * kHeight);
  for (const size_t i : {size_t{0}, size_t{kWidth * kHeight / 2 + 7}, size_t{kWidth * kHeight - 1}}) {
    uint8_t bytes[4];
    std::memcpy(bytes, &background[i], 4);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x30);
    EXPECT_EQ(bytes[3], 0xFF);
  }
  EXPECT_EQ(paint_->GetOutputPixels()[0], 0u) << "nothing rendered yet";
  SurfaceInfo surface;
  paint_->GetBackgroundSurface(&surface);
  // The surface is a view of the background buffer itself and not a copy; what is written through
  // it appears in the next frame that covers the spot, which the depth tests rely on.
  EXPECT_EQ(surface.surfacePixels, reinterpret_cast<const uint8_t*>(background.data()));
  EXPECT_EQ(surface.surfaceWidth, kWidth);
  EXPECT_EQ(surface.surfaceHeight, kHeight);
  EXPECT_EQ(surface.surfaceDepth, 32);
  EXPECT_EQ(surface.surfaceKey, NO_TINT);
}

TEST_F(GdiFrameTest, ResizeToTheSameSizeKeepsTheBuffersAndAnotherSizeStartsThemEmpty) {
  PaintBackground();
  paint_->RenderFrame(Request({{0, 0, kWidth, kHeight}}, scene_));
  const std::vector<uint32_t> output(paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end());
  const std::vector<uint32_t> background(paint_->GetBackgroundPixels().begin(),
                                         paint_->GetBackgroundPixels().end());
  const uint32_t* where = paint_->GetOutputPixels().data();
  paint_->Resize(kWidth, kHeight);
  // The same address and contents show that a repeated Resize neither reallocates nor clears. A
  // change of size does both and loses the picture.
  EXPECT_EQ(paint_->GetOutputPixels().data(), where);
  EXPECT_EQ(std::vector<uint32_t>(paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end()),
            output);
  EXPECT_EQ(std::vector<uint32_t>(paint_->GetBackgroundPixels().begin(), paint_->GetBackgroundPixels().end()),
            background);

  paint_->Resize(100, 50);
  EXPECT_EQ(paint_->GetWidth(), 100);
  EXPECT_EQ(paint_->GetHeight(), 50);
  for (std::span<const uint32_t> buffer :
       {paint_->GetBackgroundPixels(), paint_->GetCompositionPixels(), paint_->GetOutputPixels()}) {
    EXPECT_EQ(buffer.size(), 5000u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0u), 5000);
  }
  EXPECT_TRUE(paint_->GetConvertedBits().empty()) << "a 32-bit display needs no conversion";
  // A negative width counts as zero and leaves empty buffers; the frame rendered afterwards must
  // do nothing and not index into them.
  paint_->Resize(-5, 10);
  EXPECT_EQ(paint_->GetWidth(), 0);
  EXPECT_TRUE(paint_->GetOutputPixels().empty());
  paint_->RenderFrame(Request({{0, 0, 10, 10}}, scene_));  // nothing to draw into
}

TEST_F(GdiFrameTest, AnImageRemovedWhileShownIsReloadedAndStaysDrawn) {
  PaintBackground();
  const std::vector<Shown> one = {{"ball", 60, 60, 40, 40}};
  PaintRequest request = Request({{0, 0, kWidth, kHeight}}, one);
  paint_->RenderFrame(request);
  // Composed before the removal, because Compose looks the ball up by name and would otherwise
  // load it again itself, leaving RenderFrame just a cached image to bind.
  const std::vector<uint32_t> expected = Compose(ExpectedBackground(), one);
  const int32_t id = views_[0].GetImageId();

  paint_->RemoveImage("ball");
  EXPECT_FALSE(views_[0].IsValid());
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    TickAfter(20);
    // The same request is used again. Its node still points to the stale view, and the frame has
    // to re-bind that view before drawing, so that not even the first pass lacks the ball.
    paint_->RenderFrame(request);
    EXPECT_EQ(std::vector<uint32_t>(paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end()),
              expected);
    EXPECT_TRUE(views_[0].IsValid());
  }
  EXPECT_GT(views_[0].GetImageId(), id);
  EXPECT_EQ(paint_->GetLastImageId(), views_[0].GetImageId()) << "loaded once, not once a frame";

  // Gone from the resources as well: the object is not drawn, and the load
  // is not tried again within the second.
  paint_->RemoveImage("ball");
  resources_->UnloadByPath("ball.png");
  // Two seconds get past the limit of one reload a second, so this frame does try, finds no
  // resource and leaves the bare background.
  TickAfter(2000);
  paint_->RenderFrame(request);
  EXPECT_EQ(std::vector<uint32_t>(paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end()),
            ExpectedBackground());
}

TEST_F(GdiFrameTest, APresentToAnotherWindowShowsTheWholeView) {
  PaintBackground();
  // A 10 by 10 frame keeps the last repainted area small, so the 76800 pixels presented below
  // prove that another window gets the whole output.
  paint_->RenderFrame(Request({{0, 0, 10, 10}}, {}));
  plat::DisplayWindowDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  const plat::HWND other = plat::CreateDisplayWindow(desc, plat::DefDisplayProc);
  ASSERT_NE(other, nullptr);
  plat::DispatchPending();
  plat::ResetPresentStats(other);
  plat::ResetPresentStats(window_);
  EXPECT_FALSE(core_->SendMessage(MODULE_ID_PAINT, EM_PRESENT, reinterpret_cast<intptr_t>(other)));
  EXPECT_EQ(plat::GetPresentStats(other).pixels, uint64_t{kWidth} * kHeight);
  EXPECT_EQ(plat::GetPresentStats(window_).presents, 0u);
  std::vector<uint32_t> pixels;
  plat::SIZE size;
  ASSERT_TRUE(plat::ReadWindowPixels(other, &pixels, &size));
  EXPECT_EQ(pixels, Opaque({paint_->GetOutputPixels().begin(), paint_->GetOutputPixels().end()}));
}

// ---- other display depths --------------------------------------------------

class ErrorReports : public StandInModule {
 public:
  // Registers under the error module's id, so that the paint module's reports arrive here and can
  // be counted.
  ErrorReports() : StandInModule(MODULE_ID_ERROR, "ErrorModule") {}
  void Update() override {}
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code == EM_ERROR_COLOR_DEPTH && param == 0) ++depthReports;
    return VANTREL_RETURN_OK;
  }
  int depthReports = 0;
};

class DepthTest : public PaintTestKernel {
 protected:
  // A 3x2 view whose frame is six known pixels.
  void RenderKnownPixels() {
    paint_->Resize(3, 2);
    const uint32_t pixels[6] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80123456, 0x00000000};
    SurfaceInfo surface;
    // The pixels are written straight into the background, because ClearBackground stores opaque
    // colours and the tests also need alpha values of 0x80 and 0. The request has no nodes, so the
    // frame is a plain copy of them.
    paint_->GetBackgroundSurface(&surface);
    std::memcpy(surface.surfacePixels, pixels, sizeof pixels);
    PaintRequest request;
    request.rects = {{0, 0, 3, 2}};
    paint_->RenderFrame(request);
  }
};

TEST_F(DepthTest, ASixteenBitDisplayGetsTheFrameAsRgb565) {
  StartKernel(nullptr, 16);
  RenderKnownPixels();
  const std::span<const uint8_t> bits = paint_->GetConvertedBits();
  const std::vector<uint8_t> expected = {0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07,
                                         0x1F, 0x00, 0xAA, 0x11, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.end()), expected);
}

TEST_F(DepthTest, ATwentyFourBitDisplayGetsPackedRowsWithoutAlpha) {
  StartKernel(nullptr, 24);
  RenderKnownPixels();
  const std::span<const uint8_t> bits = paint_->GetConvertedBits();
  const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                         0xFF, 0x00, 0x00, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.end()), expected);
}

// A frame converts only the rectangles it repainted; the conversion then
// still matches the whole output, pixel for pixel.
TEST_F(DepthTest, AFrameConvertsWhatItRepaintedAndTheConversionMatchesTheWholeOutput) {
  struct Case {
    int32_t depth;
    std::function<std::vector<uint8_t>(uint32_t)> bytesOf;  // one pixel as the display holds it
  };
  const Case cases[] = {
      {16,
       [](uint32_t p) {
         const uint32_t r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
         const uint32_t word = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
         return std::vector<uint8_t>{uint8_t(word), uint8_t(word >> 8)};
       }},
      {24,
       [](uint32_t p) {
         return std::vector<uint8_t>{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    StartKernel(nullptr, c.depth);
    paint_->Resize(7, 5);
    SurfaceInfo surface;
    paint_->GetBackgroundSurface(&surface);
    auto* background = reinterpret_cast<uint32_t*>(surface.surfacePixels);
    // Each pixel gets a colour of its own: for i = 34 the channels are 238, 170 and 102, so none
    // carries into the next.
    for (int i = 0; i < 35; ++i) background[i] = 0xFF000000u | uint32_t(i) * 0x070503u;
    PaintRequest request;
    request.rects = {{0, 0, 7, 5}};
    paint_->RenderFrame(request);
    // A new background, shown only where the next frames repaint.
    for (int i = 0; i < 35; ++i) background[i] = 0xFF000000u | (uint32_t(i) * 0x0B0D11u + 0x102030u);
    // The last two are clamped: {6, 3, 9, 9} becomes {6, 3, 7, 5} and {-3, 4, 1, 6} becomes {0, 4,
    // 1, 5}. The first two begin in mid-row, where a wrong offset into the converted bytes would
    // show.
    request.rects = {{2, 1, 5, 3}, {6, 3, 9, 9}, {-3, 4, 1, 6}};
    paint_->RenderFrame(request);
    const std::span<const uint32_t> output = paint_->GetOutputPixels();
    // Row 1, column 2 is the corner of the first rectangle. Pixel 0 lies in none of them and keeps
    // 0xFF000000, while the background there is now 0xFF102030.
    EXPECT_EQ(output[1 * 7 + 2], background[1 * 7 + 2]) << "repainted";
    EXPECT_NE(output[0], background[0]) << "not repainted";
    std::vector<uint8_t> expected;
    // The whole output is converted here, so the bytes of the first frame must have survived
    // outside the three rectangles.
    for (uint32_t p : output)
      for (uint8_t b : c.bytesOf(p)) expected.push_back(b);
    const std::span<const uint8_t> bits = paint_->GetConvertedBits();
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.end()), expected);
  }
}

TEST_F(DepthTest, AnyOtherDepthIsReportedOnEveryFrameAndLoggedOnce) {
  StartKernel(nullptr, 8);
  RenderKnownPixels();
  RenderKnownPixels();
  const std::span<const uint8_t> bits = paint_->GetConvertedBits();
  EXPECT_EQ(bits.size(), 6u) << "one byte a pixel";
  EXPECT_EQ(std::count(bits.begin(), bits.end(), 0), 6) << "never filled";
  const std::string log = DailyLog();
  const size_t first = log.find("display depth of 8 bits cannot be shown");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("display depth", first + 1), std::string::npos);

  ASSERT_EQ(core_->LoadModule(std::make_unique<ErrorReports>(), true, false), VANTREL_RETURN_OK);
  RenderKnownPixels();
  PaintRequest request;
  request.rects = {{0, 0, 1, 1}};
  paint_->RenderFrame(request);
  paint_->RenderFrame(request);
  // Three frames were rendered after the error module arrived, one by RenderKnownPixels and two
  // here; the two before it had no module to report to.
  EXPECT_EQ(dynamic_cast<ErrorReports*>(core_->GetModule(MODULE_ID_ERROR))->depthReports, 3);
}

}  // namespace
