// Geometry and dispatch of BlitImage: placement, clamping, scaling, rotation,
// clipping, routing, and a hashed golden of a seeded random scene.
#include "engine/core/image/Blitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/core/image/BlitterRoutines.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/image/BlitTestSupport.h"

namespace {

using blittest::Argb;
using blittest::Blit;
using blittest::Draw;
using blittest::Surface;

// An opaque image whose every pixel is distinct (0xFF000000 | y << 12 | x).
std::vector<uint32_t> NumberedWords(int w, int h) {
  std::vector<uint32_t> words;
  // Rows are appended top to bottom, so pixel (x, y) sits at index y * w + x, which is how the
  // expectations below look it up. The columns have 12 bits to themselves: (3, 2) becomes
  // 0xFF002003, and values stay distinct while w is at most 4096.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) words.push_back(0xFF000000u | uint32_t(y) << 12 | uint32_t(x));
  return words;
}

// Scans the whole surface for the smallest rectangle that holds every pixel differing from the
// background. Right and bottom are exclusive, hence the + 1, so the result compares directly with
// a half-open RECT. A pixel drawn in exactly the background value goes unnoticed, so callers draw
// opaque images over 0.
plat::RECT DrawnBox(Surface& surface, uint32_t background = 0) {
  // The box starts inside out so that the first differing pixel sets all four edges. If nothing
  // was drawn it is returned unchanged, and a right edge of -1 means "empty".
  plat::RECT box{surface.width, surface.height, -1, -1};
  for (int y = 0; y < surface.height; ++y)
    for (int x = 0; x < surface.width; ++x)
      if (surface.At(x, y) != background) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

// An unrotated image starts at centre - (size + 1) / 2 in integer division, so odd sizes take
// their extra pixel on the left and top. With the centre at (60, 40), a width of 101 gives 60 - 51
// = 9 and a height of 51 gives 40 - 26 = 14. Sizes 1 and 2 both start at 59, 39.
TEST(BlitPlacement, OddAndEvenSizes) {
  struct Case {
    int w, h, left, top;
  };
  const Case cases[] = {{100, 50, 10, 15}, {101, 51, 9, 14}, {1, 1, 59, 39}, {2, 2, 59, 39}};
  for (const Case& c : cases) {
    Surface surface(200, 200);
    auto image = blittest::TrueColourImage(NumberedWords(c.w, c.h), c.w, c.h, 0);
    Blit(surface, image.info, {.centreX = 60, .centreY = 40});
    EXPECT_EQ(DrawnBox(surface), (plat::RECT{c.left, c.top, c.left + c.w, c.top + c.h})) << c.w << "x" << c.h;
    // The box alone would not notice a mirrored or shifted copy; the first source pixel has to
    // land in the top-left corner. Its value is 0xFF000000, which still differs from the
    // background of 0 because of the opaque alpha.
    EXPECT_EQ(surface.At(c.left, c.top), 0xFF000000u);
  }
}

TEST(BlitBounds, RotatedAndUnrotated) {
  BlitParams params;
  params.centreX = 60;
  params.centreY = 40;
  params.targetWidth = 101;
  params.targetHeight = 51;
  // Without an angle the bounds are the placed target itself: left 60 - 51 = 9 and top 40 - 26 =
  // 14, then right 9 + 101 = 110 and bottom 14 + 51 = 65.
  EXPECT_EQ(GetBlitBounds(params), (plat::RECT{9, 14, 110, 65}));
  // Any turn has to fit, so the bounds become a square of side 2r about the centre, whatever the
  // angle: 60 - 55 = 5 to 115 across and 40 - 55 = -15 to 95 down. The bounds are not cut to a
  // surface, so they may be negative.
  params.angle = 10;
  // r = (int)sqrt(50 * 50 + 25 * 25) = 55
  EXPECT_EQ(GetBlitBounds(params), (plat::RECT{5, -15, 115, 95}));
  EXPECT_EQ(EffectiveBlitRadius(params), 55);
  // A side of zero makes the radius zero, although the other half side alone would give 5.
  EXPECT_EQ(BlitRadius(0, 10), 0);
  // Halves are taken before squaring: 3 / 2 = 1 and sqrt(2) truncates to 1. Halving as a fraction
  // would give sqrt(4.5), which truncates to 2.
  EXPECT_EQ(BlitRadius(3, 3), 1) << "w / 2 is an integer division";
}

// The clip rectangle is given relative to the centre and follows the draw to its position, so it
// moves by position - centre, here (+5, -2). Left becomes -5 and is cut to 0, top 3, right 35, and
// bottom 98 is cut to the surface height of 40.
TEST(BlitBounds, ClipRectIsMovedAndCutToTheSurface) {
  Surface surface(50, 40);
  SurfaceInfo info = surface.Info();
  BlitParams params;
  params.centreX = 20;
  params.centreY = 20;
  params.positionX = 25;
  params.positionY = 18;
  params.clipLeft = -10;
  params.clipTop = 5;
  params.clipRight = 30;
  params.clipBottom = 100;
  EXPECT_EQ(ClipBlitRect(info, params), (plat::RECT{0, 3, 35, 40}));
}

// The same stretch from two columns to three samples differently by format: the middle column
// takes source column 1 in true colour and column 0 when paletted. Each expectation pins its own
// rounding, so the two scalers cannot share one formula without changing pictures.
TEST(BlitScaling, NearestTwoToThree) {
  const uint32_t a = Argb(255, 1, 1, 1), b = Argb(255, 2, 2, 2);
  Surface surface(3, 1);
  auto image = blittest::TrueColourImage({a, b}, 2, 1, 0);
  // A width of 3 centred on 2 starts at 2 - 2 = 0, so the target covers the surface exactly and
  // the pixel vector can be compared as a whole.
  Blit(surface, image.info, {.centreX = 2, .centreY = 1, .targetWidth = 3});
  EXPECT_EQ(surface.pixels, (std::vector<uint32_t>{a, b, b})) << "columns 0, 1, 1";

  Surface paletted(3, 1);
  std::vector<uint32_t> colours(256, 0);
  // Palette entries carry no alpha, yet the drawn pixels must equal a and b, whose alpha is 255.
  // All three channels of an entry are equal, so the byte order of the palette plays no part here.
  colours[1] = 0x010101;
  colours[2] = 0x020202;
  auto indexed = blittest::PalettedImage({1, 2}, 2, 1, colours, 0);
  Blit(paletted, indexed.info, {.centreX = 2, .centreY = 1, .targetWidth = 3});
  EXPECT_EQ(paletted.pixels, (std::vector<uint32_t>{a, a, b})) << "columns 0, 0, 1";

  Surface one(1, 1);
  // Only the first of the four source pixels is b, so sampling from the middle or the end would
  // show up as a.
  auto wide = blittest::TrueColourImage({b, a, a, a}, 4, 1, 0);
  Blit(one, wide.info, {.centreX = 1, .centreY = 1, .targetWidth = 1});
  EXPECT_EQ(one.pixels[0], b) << "a 1-pixel target samples the first pixel";
}

// The arguments are the source buffer and its size, the rectangle to take (x, y, width, height)
// and the size to make. The result is a new buffer of 32-bit pixels owned by the caller, or null
// if there is nothing valid to scale.
TEST(BlitScaling, ScaleImage32) {
  const std::vector<uint32_t> words{1, 2, 3, 4, 5, 6};  // 3 x 2
  const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
  std::unique_ptr<uint8_t[]> same = ScaleImage32(bytes, 3, 2, 0, 0, 3, 2, 3, 2);
  ASSERT_TRUE(same);
  // Equal sizes must reproduce the input byte for byte: 6 pixels of 4 bytes are 24.
  EXPECT_EQ(0, std::memcmp(same.get(), bytes, 24));
  // The rectangle starts at column 1 of the first row and holds 2 and 3. Stretched to three
  // columns it picks source columns 0, 1, 1 of the rectangle, the same choice as the true-colour
  // draw above.
  std::unique_ptr<uint8_t[]> wider = ScaleImage32(bytes, 3, 2, 1, 0, 2, 1, 3, 1);
  ASSERT_TRUE(wider);
  const auto* out = reinterpret_cast<const uint32_t*>(wider.get());
  EXPECT_EQ((std::vector<uint32_t>{out[0], out[1], out[2]}), (std::vector<uint32_t>{2, 3, 3}));
  // An empty target gives null, not a zero-length buffer, so callers have one failure value to
  // check.
  EXPECT_EQ(ScaleImage32(bytes, 3, 2, 0, 0, 3, 2, 0, 5), nullptr);
  EXPECT_EQ(ScaleImage32(bytes, 3, 2, 5, 0, 3, 2, 4, 4), nullptr) << "rectangle outside the buffer";
  // The most negative height cannot be negated in 32 bits, so it has to be rejected as it stands,
  // before arithmetic on it or on row 5.
  EXPECT_EQ(ScaleImage32(bytes, 3, INT32_MIN, 0, 5, 3, 2, 4, 4), nullptr) << "no rows";
}

// A quarter turn maps whole pixels to whole pixels, so every source pixel can be accounted for.
// The loop walks the square of side 2r about the centre, works each drawn pixel back to its source
// position and collects the values, which works because every source value is distinct.
TEST(BlitRotation, NinetyDegreesIsExact) {
  const int w = 8, h = 6;
  const int r = BlitRadius(w, h);  // 5
  auto words = NumberedWords(w, h);
  auto image = blittest::TrueColourImage(words, w, h, 0);
  Surface surface(40, 40);
  const int cx = 20, cy = 20;
  Blit(surface, image.info, {.centreX = cx, .centreY = cy, .angle = 90});
  std::set<uint32_t> seen;
  for (int j = 0; j < 2 * r; ++j)
    for (int i = 0; i < 2 * r; ++i) {
      uint32_t p = surface.At(cx - r + i, cy - r + j);
      // The source is fully opaque and never 0, so 0 means that no source pixel was drawn here.
      if (!p) continue;
      EXPECT_TRUE(seen.insert(p).second) << "drawn twice";
      // Counter-clockwise: destination column i reads source row, row j reads
      // the source columns from the right.
      int sx = (w + 1) / 2 - (j - r), sy = (h + 1) / 2 + (i - r);
      // Numbers for r = 5: sx = 4 - (j - 5) = 9 - j and sy = 3 + (i - 5) = i - 2. At i = 2, j = 2
      // that is source (7, 0), the top-right corner, drawn at surface (17, 17).
      EXPECT_EQ(p, words[size_t(sy) * w + sx]) << i << "," << j;
    }
  EXPECT_EQ(seen.size(), size_t(w * h)) << "every pixel lands once";
  // The source's top-right corner lands in the top-left quarter of the square.
  auto corner =
      std::find(surface.pixels.begin(), surface.pixels.end(), words[w - 1]) - surface.pixels.begin();
  // The offset counts pixels row by row on a surface 40 wide, so the remainder is the column and
  // the quotient the row.
  EXPECT_LT(corner % 40, cx);
  EXPECT_LT(corner / 40, cy);
  // Columns 17..22 (h wide) and rows 17..24 (w high) for r = 5.
  EXPECT_EQ(DrawnBox(surface), (plat::RECT{17, 17, 23, 25}));
}

// The square of side 2r is the whole space a turned image may write to, including for turns beyond
// a full circle and for turns below one degree. Here r is sqrt(10 * 10 + 6 * 6), truncated to 11,
// so drawing must stay within 19 to 41 on both axes.
TEST(BlitRotation, StaysInsideTheSquare) {
  for (double angle : {45.0, -30.0, 400.0, 0.5}) {
    for (uint32_t flags : {0u, uint32_t{OBJF_SMOOTH_ROTATE}}) {
      Surface surface(60, 60);
      auto image = blittest::TrueColourImage(NumberedWords(21, 13), 21, 13, IMGF_ALPHA);
      Blit(surface, image.info, {.centreX = 30, .centreY = 30, .angle = angle, .flags = flags});
      const int r = BlitRadius(21, 13);  // 11
      plat::RECT box = DrawnBox(surface);
      EXPECT_GE(box.left, 30 - r);
      EXPECT_GE(box.top, 30 - r);
      EXPECT_LE(box.right, 30 + r);
      EXPECT_LE(box.bottom, 30 + r);
      // An empty box, {60, 60, -1, -1}, would pass all four edge checks, so this one makes sure
      // that something was really drawn.
      EXPECT_GT(box.right - box.left, 10) << angle;
    }
  }
}

// Frames are stacked vertically in one buffer, and sourceY counts rows over the whole stack: row 2
// * 16 = 32 is the start of frame 2. Each frame has its own flat colour, so a pixel from the wrong
// frame is visible at once.
TEST(BlitFrames, SourceYPicksAndClampsFrames) {
  const int w = 16, h = 16;
  std::vector<uint32_t> words;
  for (uint32_t frame = 0; frame < 3; ++frame) words.insert(words.end(), w * h, 0xFF000010 + frame);
  auto image = blittest::TrueColourImage(words, w, h, 0, 3);
  {
    Surface surface(16, 16);
    Blit(surface, image.info, {.centreX = 8, .centreY = 8}, 0, 2 * h, w, h);
    for (uint32_t p : surface.pixels) ASSERT_EQ(p, 0xFF000012u);
  }
  {
    Surface surface(16, 16);
    // Row 40 leaves only 48 - 40 = 8 rows, fewer than the 16 asked for, and reading more would run
    // past the buffer. The target is also 8 high, so the clamped source is drawn unscaled from row
    // 8 - 4 = 4 to 12.
    Blit(surface, image.info, {.centreX = 8, .centreY = 8, .targetHeight = 8}, 0, 40, w, h);
    EXPECT_EQ(DrawnBox(surface), (plat::RECT{0, 4, 16, 12})) << "height clamped to 8";
  }
}

// Each case is checked pixel by pixel against a plain model: a surface pixel changes only if it
// lies in the placed image, on the surface and in the clip. Cutting an edge must also skip the
// matching source pixels; in "corner" the image starts at (-8, -7), so surface (0, 0) must show
// source (8, 7).
TEST(BlitClipping, EveryEdge) {
  const int w = 10, h = 10;
  auto words = NumberedWords(w, h);
  auto image = blittest::TrueColourImage(words, w, h, 0);
  struct Case {
    const char* what;
    int cx, cy;
    uint32_t flags;
    plat::RECT clip;
  };
  const Case cases[] = {
      {"inside", 10, 10, 0, {}},
      {"left", 2, 10, 0, {}},
      {"right", 18, 10, 0, {}},
      {"top", 10, 1, 0, {}},
      {"bottom", 10, 19, 0, {}},
      {"corner", -3, -2, 0, {}},
      {"off the surface", -30, 10, 0, {}},
      {"clip inside", 10, 10, OBJF_CLIP, {7, 8, 12, 11}},
      {"clip past the surface", 16, 16, OBJF_CLIP, {5, 5, 40, 40}},
      {"clip before the surface", 3, 3, OBJF_CLIP, {-10, -10, 5, 6}},
      {"empty clip", 10, 10, OBJF_CLIP, {9, 9, 9, 12}},
  };
  for (const Case& c : cases) {
    Surface surface(20, 20, 0x11111111);
    Blit(surface, image.info, {.centreX = c.cx, .centreY = c.cy, .flags = c.flags, .clip = c.clip});
    const int left = c.cx - (w + 1) / 2, top = c.cy - (h + 1) / 2;
    // The clip rectangle counts only with OBJF_CLIP; the cases without the flag carry an empty one
    // and still have to draw.
    plat::RECT clip = c.flags & OBJF_CLIP ? c.clip : plat::RECT{0, 0, 20, 20};
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        // Right and bottom edges are exclusive for both the image and the clip. In "clip inside"
        // the clip therefore leaves columns 7 to 11 and rows 8 to 10, and in "empty clip", where
        // left equals right, nothing.
        bool inside = x >= left && x < left + w && y >= top && y < top + h && x >= clip.left &&
                      x < clip.right && y >= clip.top && y < clip.bottom;
        uint32_t expected = inside ? words[size_t(y - top) * w + (x - left)] : 0x11111111u;
        ASSERT_EQ(surface.At(x, y), expected) << c.what << " at " << x << "," << y;
      }
  }
}

TEST(BlitClipping, RotatedDrawHonoursTheClip) {
  auto image = blittest::TrueColourImage(NumberedWords(15, 9), 15, 9, IMGF_ALPHA);
  for (uint32_t smooth : {0u, uint32_t{OBJF_SMOOTH_ROTATE}}) {
    // The unclipped draw is the reference: clipping may only drop pixels, never change the
    // sampling of those that remain. The clip reaches down to 40 on a surface 30 high, so it also
    // has to be cut to the surface.
    Surface whole(30, 30);
    Blit(whole, image.info, {.centreX = 12, .centreY = 14, .angle = 33, .flags = smooth});
    const plat::RECT clip{4, 9, 17, 40};
    Surface clipped(30, 30);
    Blit(clipped, image.info,
         {.centreX = 12, .centreY = 14, .angle = 33, .flags = smooth | OBJF_CLIP, .clip = clip});
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        ASSERT_EQ(clipped.At(x, y), plat::PtInRect(clip, {x, y}) ? whole.At(x, y) : 0u) << x << "," << y;
    // Drawn across the surface edge: nothing lands outside (the sanitizer build checks the writes).
    Surface edge(8, 8);
    Blit(edge, image.info, {.centreX = 1, .centreY = 7, .angle = 33, .flags = smooth});
    EXPECT_NE(DrawnBox(edge).right, -1);
  }
}

// Centres, radii and clip rectangles near the ends of the 32-bit range must
// not wrap around into the surface (the sanitizer build also checks the
// arithmetic); targets above the largest frame size draw nothing.
TEST(BlitClipping, FarOffGeometryDrawsNothingOrStaysExact) {
  // The image is flagged transparent as well as alpha, because OBJF_INVERT takes effect only on
  // images with IMGF_TRANSPARENT; without it the inverted case would run the ordinary alpha
  // routine.
  auto image = blittest::TrueColourImage(NumberedWords(4, 4), 4, 4, IMGF_ALPHA | IMGF_TRANSPARENT);
  struct Case {
    const char* what;
    int cx, cy, px, py, radius;
    double angle;
    uint32_t flags;
    plat::RECT clip;
    int targetWidth;
    bool drawsLikeAtTenTen;  // else nothing is drawn
  };
  // Examples of the sums at risk: a centre of -10 less a radius of INT32_MAX is -2147483657, below
  // the lowest 32-bit value. Moving a clip from centre 10 to position INT32_MIN needs a shift of
  // -2147483658, which does not fit either, so the shift itself must not be computed in 32 bits.
  const Case cases[] = {
      {"centre at the lowest x", INT32_MIN, 10, INT32_MIN, 10, 0, 0, 0, {}, 0, false},
      {"centre at the highest x", INT32_MAX, 10, INT32_MAX, 10, 0, 0, 0, {}, 0, false},
      {"rotated at the lowest y", 10, INT32_MIN, 10, INT32_MIN, 0, 30, 0, {}, 0, false},
      {"caller's radius at the top of the range", -10, 10, -10, 10, INT32_MAX, 30, 0, {}, 0, false},
      {"inverted at the lowest x", INT32_MIN, 10, INT32_MIN, 10, 0, 0, OBJF_INVERT, {}, 0, false},
      {"clip over the whole range",
       10,
       10,
       10,
       10,
       0,
       0,
       OBJF_CLIP,
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
       0,
       true},
      {"clip moved past the top of the range",
       10,
       10,
       INT32_MAX,
       10,
       0,
       0,
       OBJF_CLIP,
       {0, 0, INT32_MAX, 64},
       0,
       false},
      {"clip moved below the range", 10, 10, INT32_MIN, 10, 0, 0, OBJF_CLIP, {INT32_MIN, 0, 0, 64}, 0, false},
      {"target wider than any frame", 10, 10, 10, 10, 0, 0, 0, {}, 70000, false},
  };
  // The non-zero fill makes stray writes of 0 visible as well. This ordinary draw at (10, 10) is
  // what the unbounded clip has to reproduce exactly.
  Surface reference(32, 32, 0x01010101);
  Blit(reference, image.info, {.centreX = 10, .centreY = 10});
  for (const Case& c : cases) {
    Surface surface(32, 32, 0x01010101);
    // The parameters are filled in by hand because these cases need a position apart from the
    // centre and a radius of the caller's choice. A targetWidth of 0 in the table stands for the
    // image's own 4.
    BlitParams params;
    params.angle = c.angle;
    params.centreX = c.cx;
    params.centreY = c.cy;
    params.positionX = c.px;
    params.positionY = c.py;
    params.radius = c.radius;
    params.targetWidth = c.targetWidth ? c.targetWidth : 4;
    params.targetHeight = 4;
    params.drawFlags = c.flags;
    params.clipLeft = c.clip.left;
    params.clipTop = c.clip.top;
    params.clipRight = c.clip.right;
    params.clipBottom = c.clip.bottom;
    SurfaceInfo info = surface.Info();
    BlitImage(info, params, image.info, 0, 0, 4, 4, 1, NO_TINT);
    const Surface untouched(32, 32, 0x01010101);
    EXPECT_EQ(surface.pixels, c.drawsLikeAtTenTen ? reference.pixels : untouched.pixels) << c.what;
    (void)GetBlitBounds(params);
  }
  BlitParams far;
  far.centreX = INT32_MAX;
  far.targetWidth = far.targetHeight = 10;
  // A width of 10 puts the right edge at INT32_MAX + 5, which has to stop at INT32_MAX; wrapped to
  // a negative number, it would turn the rectangle inside out. The vertical edges are ordinary: 0
  // - 5 and 0 + 5.
  EXPECT_EQ(GetBlitBounds(far), (plat::RECT{INT32_MAX - 5, -5, INT32_MAX, 5})) << "right edge saturates";
}

// A scaled copy larger than the blitter makes draws nothing, however the
// draw is scaled, instead of exhausting the memory.
TEST(BlitClipping, AScaledCopyTooLargeToMakeDrawsNothing) {
  auto image = blittest::TrueColourImage(NumberedWords(4, 4), 4, 4, IMGF_ALPHA);
  const uint32_t flagSets[] = {OBJF_SMOOTH_SCALE, 0};
  for (uint32_t flags : flagSets) {
    Surface surface(32, 32, 0x01010101);
    BlitParams params;
    params.centreX = params.positionX = 10;
    params.centreY = params.positionY = 10;
    // 60000 x 3000 is 180 million pixels, or 720 MB at 4 bytes each, from a source of only 16
    // pixels. Both values of the smooth-scaling flag are tried so that either way of making the
    // copy has to refuse.
    params.targetWidth = 60000;
    params.targetHeight = 3000;
    params.angle = 30;
    params.drawFlags = flags;
    SurfaceInfo info = surface.Info();
    BlitImage(info, params, image.info, 0, 0, 4, 4, 1, NO_TINT);
    EXPECT_EQ(surface.pixels, Surface(32, 32, 0x01010101).pixels) << flags;
  }
}

// The target stays 10 x 10 in every case, so the draw asks for pixels that an empty source cannot
// supply; the refusal must come from the source rectangle, before anything is scaled. Column 4 and
// row 4 are the first ones past a 4 x 4 image.
TEST(BlitClamping, EmptyOrOutsideSourcesDrawNothing) {
  auto image = blittest::TrueColourImage(NumberedWords(4, 4), 4, 4, IMGF_ALPHA);
  struct Case {
    const char* what;
    int sx, sy, sw, sh;
    uint32_t flags;
  };
  const Case cases[] = {
      {"zero width", 0, 0, 0, 4, 0},       {"zero height", 0, 0, 4, 0, OBJF_SMOOTH_SCALE},
      {"x past the image", 4, 0, 4, 4, 0}, {"y past the rows", 0, 4, 4, 4, 0},
      {"negative width", 0, 0, -2, 4, 0},
  };
  for (const Case& c : cases) {
    Surface surface(12, 12, 5);
    Blit(surface, image.info,
         {.centreX = 6, .centreY = 6, .targetWidth = 10, .targetHeight = 10, .flags = c.flags}, c.sx, c.sy,
         c.sw, c.sh);
    for (uint32_t p : surface.pixels) ASSERT_EQ(p, 5u) << c.what;
  }
}

// A negative origin moves to (0, 0) and the size stays 4 x 4, so the whole image appears unscaled.
// Cutting off the overhang instead would leave 1 x 2 pixels stretched over the target.
TEST(BlitClamping, NegativeSourceOriginIsClampedToTheImage) {
  auto words = NumberedWords(4, 4);
  auto image = blittest::TrueColourImage(words, 4, 4, 0);
  Surface surface(4, 4);
  Blit(surface, image.info, {.centreX = 2, .centreY = 2, .targetWidth = 4, .targetHeight = 4}, -3, -2, 4, 4);
  EXPECT_EQ(surface.pixels, words);
}

using BlitClampingLog = EngineTestHome;

TEST_F(BlitClampingLog, PalettedImageWithoutPaletteDrawsNothingAndSaysSo) {
  auto image = blittest::PalettedImage({1, 2, 3, 4}, 2, 2, {}, 0);
  // The palette is dropped after the image is built, so the image still claims to be paletted but
  // has no colours to look up. At this centre it would cover the middle of the surface; the
  // untouched pixels are therefore due to the refusal and not to placement.
  image.info.palette = nullptr;
  Surface surface(4, 4, 9);
  Blit(surface, image.info, {.centreX = 2, .centreY = 2});
  for (uint32_t p : surface.pixels) EXPECT_EQ(p, 9u);
  EXPECT_NE(DailyLog().find("256color pic without rgbquad!"), std::string::npos) << DailyLog();
}

// Routing needs only the image flags, the draw flags, the angle and the alpha, so the images here
// have no pixels. Inversion is decided first and wins even at 30 degrees. Images with alpha then
// count as turned at any non-zero angle in the table, down to 0.25, while the others need a full
// degree either way: 0.9 is drawn straight and -1 is turned.
TEST(BlitRouting, OneCasePerRow) {
  struct Case {
    uint32_t imageFlags;
    uint32_t drawFlags;
    double angle;
    double alpha;
    BlitRoutine routine;
  };
  constexpr uint32_t P = IMGF_PALETTE, A = IMGF_ALPHA, T = IMGF_TRANSPARENT;
  // Unturned true colour without alpha takes the plain copy only at full opacity and with no
  // transparency flag; an alpha of 0.99 already moves it to the keyed routine. The masked routines
  // need OBJF_ALPHA_MODE on an unturned image with alpha.
  const Case cases[] = {
      {P | T, OBJF_INVERT, 30, 1, BlitRoutine::kPalettedInvert},
      {P | A, OBJF_ALPHA_MODE, 0, 1, BlitRoutine::kPalettedAlphaMasked},
      {P | A, OBJF_INVERT, 0, 1, BlitRoutine::kPalettedAlpha},  // invert needs IMGF_TRANSPARENT
      {P | A, OBJF_SMOOTH_ROTATE, 0.5, 1, BlitRoutine::kPalettedAlphaRotatedSmooth},
      {P | A, OBJF_ALPHA_MODE, 0.5, 1, BlitRoutine::kPalettedAlphaRotated},
      {P, OBJF_SMOOTH_ROTATE, 0.9, 1, BlitRoutine::kPaletted},
      {P, OBJF_SMOOTH_ROTATE, -1, 1, BlitRoutine::kPalettedRotatedSmooth},
      {P, 0, 1, 1, BlitRoutine::kPalettedRotated},
      {T, OBJF_INVERT, 0, 1, BlitRoutine::kTrueColourInvert},
      {A, OBJF_ALPHA_MODE, 0, 1, BlitRoutine::kTrueColourAlphaMasked},
      {A, 0, 0, 0.5, BlitRoutine::kTrueColourAlpha},
      {A, OBJF_SMOOTH_ROTATE, 0.25, 1, BlitRoutine::kTrueColourRotatedSmooth},
      {0, OBJF_SMOOTH_ROTATE, 2, 1, BlitRoutine::kTrueColourRotatedSmooth},
      {A, OBJF_ALPHA_MODE, 0.25, 1, BlitRoutine::kTrueColourAlphaRotated},
      {T, 0, 45, 1, BlitRoutine::kTrueColourRotated},
      {T, OBJF_SMOOTH_SCALE, 0.5, 1, BlitRoutine::kTrueColourKeyed},
      {0, 0, 0, 0.99, BlitRoutine::kTrueColourKeyed},
      {0, OBJF_ALPHA_MODE, 0, 1, BlitRoutine::kPlainCopy},
  };
  for (const Case& c : cases) {
    ImageInfo image;
    image.flags = c.imageFlags;
    EXPECT_EQ(SelectBlitRoutine(image, c.drawFlags, c.angle, c.alpha), c.routine)
        << "flags " << c.imageFlags << " draw " << c.drawFlags << " angle " << c.angle;
  }
}

// A seeded random scene over every routine, scaled, rotated, faded, tinted
// and clipped; the hash pins the whole picture.
TEST(BlitGolden, SeededRandomScene) {
  // The seed fixes the scene only together with the sequence of random calls. Adding, removing or
  // moving a call shifts all later values and changes the hash even if the blitter is unchanged.
  plat::Rng rng(510);
  Surface surface(160, 120);
  // About a third of the background is fully zero and the rest opaque, so blending meets both
  // kinds of destination.
  for (auto& p : surface.pixels) p = rng.Below(3) == 0 ? 0 : rng.Next32() | 0xFF000000;
  // Repeated entries act as weights: three of the ten angles are 0, so that the unturned routines
  // get a good share. The lengths of these tables must match the Below arguments that index them
  // further down.
  const double angles[] = {0, 0, 0, 0.5, 30, 90, 180, 270, -45, 400};
  const double alphas[] = {1, 1, 0.5, 0.25, 1.5};
  const uint32_t flagChoices[] = {0,
                                  OBJF_ALPHA_MODE,
                                  OBJF_SMOOTH_ROTATE,
                                  OBJF_SMOOTH_SCALE,
                                  OBJF_INVERT,
                                  OBJF_CLIP,
                                  OBJF_SMOOTH_ROTATE | OBJF_SMOOTH_SCALE};
  std::vector<uint32_t> colours = blittest::RandomWords(rng, 256);
  // All draws go to the same surface without clearing, so each one blends over the results of
  // those before it. An early difference can thus reach the final hash, but the hash does not tell
  // which draw caused it.
  for (int n = 0; n < 80; ++n) {
    const int w = 1 + static_cast<int>(rng.Below(24)), h = 1 + static_cast<int>(rng.Below(24));
    blittest::TestImage image;
    switch (rng.Below(5)) {
      case 0:
        image = blittest::TrueColourImage(blittest::RandomWords(rng, size_t(w) * h), w, h, IMGF_ALPHA);
        break;
      case 1:
        image = blittest::TrueColourImage(blittest::RandomWords(rng, size_t(w) * h), w, h,
                                          IMGF_TRANSPARENT | IMGF_ALPHA);
        break;
      case 2:
        image = blittest::TrueColourImage(blittest::RandomWords(rng, size_t(w) * h), w, h,
                                          rng.Below(2) ? IMGF_TRANSPARENT : 0);
        break;
      case 3: {
        // Paletted pixels with alpha take two bytes each, so the buffer is twice the pixel count.
        std::vector<uint8_t> pairs(size_t(w) * h * 2);
        for (auto& b : pairs) b = static_cast<uint8_t>(rng.Next32());
        image = blittest::PalettedImage(pairs, w, h, colours,
                                        IMGF_ALPHA | (rng.Below(2) ? IMGF_TRANSPARENT : 0), rng.Below(256));
        break;
      }
      default: {
        std::vector<uint8_t> indices(size_t(w) * h);
        for (auto& b : indices) b = static_cast<uint8_t>(rng.Next32());
        image = blittest::PalettedImage(indices, w, h, colours, rng.Below(2) ? IMGF_TRANSPARENT : 0,
                                        rng.Below(300));
      }
    }
    Draw draw;
    // Centres run from -10 to 169 across and -10 to 129 down on a 160 x 120 surface, so some draws
    // are cut by an edge or miss the surface.
    draw.centreX = static_cast<int>(rng.Below(180)) - 10;
    draw.centreY = static_cast<int>(rng.Below(140)) - 10;
    // Half of the draws keep the source size on each axis independently, so scaling on one axis
    // only occurs too. The second random call is made only when the first gives 0, so the number
    // of calls varies from draw to draw.
    draw.targetWidth = rng.Below(2) ? w : 1 + static_cast<int>(rng.Below(40));
    draw.targetHeight = rng.Below(2) ? h : 1 + static_cast<int>(rng.Below(40));
    draw.angle = angles[rng.Below(10)];
    draw.flags = flagChoices[rng.Below(7)];
    draw.alpha = alphas[rng.Below(5)];
    draw.tint = rng.Below(3) == 0 ? rng.Next32() : NO_TINT;
    int x0 = static_cast<int>(rng.Below(60)), y0 = static_cast<int>(rng.Below(60));
    // The left and top edges lie between -20 and 39, and the right edge is at least 20 past the
    // left, so the rectangle is never empty. It is set for every draw but matters only when the
    // chosen flags include OBJF_CLIP.
    draw.clip = {x0 - 20, y0 - 20, x0 + static_cast<int>(rng.Below(100)),
                 y0 + static_cast<int>(rng.Below(100))};
    Blit(surface, image.info, draw);
  }
  EXPECT_EQ(blittest::HashPixels(surface.pixels), 0x4b046d630e9d743aull);
}

}  // namespace

namespace {

// Drawing limited to areas: inside them every pixel is what the whole draw
// makes, outside them nothing changes, for each routine, scaled or not,
// with and without the draw's own clip; the reach holds the whole draw.
TEST(BlitAreas, InsideTheAreasAsTheWholeDrawAndNothingOutside) {
  struct Case {
    const char* name;
    uint32_t imageFlags, drawFlags;
    double angle, alpha;
    int targetWidth, targetHeight;  // 0: the source size
    int radius;                     // the caller's; 0: worked out
  };
  constexpr uint32_t P = IMGF_PALETTE, A = IMGF_ALPHA, T = IMGF_TRANSPARENT;
  const Case cases[] = {
      {"copy", 0, OBJF_ALPHA_MODE, 0, 1, 0, 0, 0},
      {"keyed", T, 0, 0, 1, 0, 0, 0},
      {"alpha", A, 0, 0, 1, 0, 0, 0},
      {"faded", A, 0, 0, 0.6, 0, 0, 0},
      {"inverted", T, OBJF_INVERT, 0, 1, 0, 0, 0},
      {"scaled", A, 0, 0, 1, 29, 13, 0},
      {"scaled smoothly", 0, OBJF_SMOOTH_SCALE, 0, 1, 31, 22, 0},
      {"turned", T, 0, 37, 1, 0, 0, 0},
      {"turned with alpha", A, OBJF_ALPHA_MODE, -20, 1, 0, 0, 0},
      {"turned smoothly", A, OBJF_SMOOTH_ROTATE, 61, 1, 0, 0, 0},
      {"turned and scaled", A, 0, 15, 0.8, 24, 30, 0},
      {"clipped by its own rectangle", A, OBJF_CLIP, 0, 1, 0, 0, 0},
      {"turned and clipped", A, OBJF_CLIP, 25, 1, 0, 0, 0},
      {"paletted", P, 0, 0, 1, 0, 0, 0},
      {"paletted with alpha, turned", P | A, 0, 40, 1, 0, 0, 0},
      {"paletted, turned smoothly", P, OBJF_SMOOTH_ROTATE, -33, 1, 0, 0, 0},
      // Turns this small are drawn unturned, at the turning square's corner.
      {"a small turn drawn unturned", T, OBJF_SMOOTH_SCALE, 0.5, 1, 0, 0, 0},
      {"turned about a larger radius of the caller's", A, 0, 50, 1, 0, 0, 16},
      {"turned about a smaller radius of the caller's", A, 0, 50, 1, 0, 0, 4},
  };
  // Disjoint areas: across the draw's middle and edges, past the surface,
  // empty, and one the draw misses.
  const std::vector<plat::RECT> areas = {{10, 10, 22, 18}, {22, 10, 26, 40}, {0, 30, 18, 36},
                                         {30, -5, 60, 14}, {5, 5, 5, 9},     {0, 0, 4, 3}};
  // The standard fixes the output of mt19937 for a given seed, so the source data is the same on
  // every platform.
  std::mt19937 random(5);
  const int w = 17, h = 12;
  std::vector<uint32_t> words(size_t(w) * h);
  // One buffer serves both paletted formats: plain indices use the first 17 * 12 = 204 bytes, and
  // pixels with alpha use all 408.
  std::vector<uint8_t> indices(size_t(w) * h * 2);
  for (uint32_t& word : words) word = uint32_t(random());
  for (uint8_t& index : indices) index = uint8_t(random());
  std::vector<uint32_t> colours(256);
  for (uint32_t& colour : colours) colour = uint32_t(random()) & 0xFFFFFF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blittest::TestImage image =
        c.imageFlags & P
            ? blittest::PalettedImage(
                  std::vector<uint8_t>(indices.begin(),
                                       indices.begin() + (c.imageFlags & A ? 2 : 1) * ptrdiff_t(w) * h),
                  w, h, colours, c.imageFlags & ~P)
            : blittest::TrueColourImage(words, w, h, c.imageFlags);
    BlitParams params;
    params.angle = c.angle;
    // Position and centre are equal, so the clip rectangle is used where it stands, without a
    // shift. At its own size the image covers columns 11 to 27 and rows 13 to 24, which the first
    // two areas cut through.
    params.centreX = params.positionX = 20;
    params.centreY = params.positionY = 19;
    params.targetWidth = c.targetWidth ? c.targetWidth : w;
    params.targetHeight = c.targetHeight ? c.targetHeight : h;
    params.radius = c.radius;
    params.drawFlags = c.drawFlags;
    params.clipLeft = 14;
    params.clipTop = 8;
    params.clipRight = 40;
    params.clipBottom = 33;
    // Both surfaces start with the same fill, and the two calls differ only in the areas. The full
    // draw then gives the expected value inside the areas, and the fill gives it outside.
    Surface whole(44, 40, 0x11223344), limited(44, 40, 0x11223344);
    SurfaceInfo wholeInfo = whole.Info(), limitedInfo = limited.Info();
    BlitImage(wholeInfo, params, image.info, 0, 0, w, h, c.alpha, NO_TINT);
    BlitImageInAreas(limitedInfo, params, areas, image.info, 0, 0, w, h, c.alpha, NO_TINT);
    const plat::RECT reach = GetBlitReach(params);
    int changed = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 44; ++x) {
        const bool inside = std::any_of(areas.begin(), areas.end(), [&](const plat::RECT& a) {
          return plat::PtInRect(a, {x, y});
        });
        ASSERT_EQ(limited.At(x, y), inside ? whole.At(x, y) : 0x11223344u) << x << "," << y;
        // The reach is checked against the full draw, since pixels that the areas suppress would
        // hide a reach that is too small.
        if (whole.At(x, y) != 0x11223344u) {
          ++changed;
          ASSERT_TRUE(plat::PtInRect(reach, {x, y})) << "drawn outside the reach at " << x << "," << y;
        }
      }
    // If the full draw left the surface untouched, every comparison above would pass without
    // proving anything.
    EXPECT_GT(changed, 0) << "the draw drew something";
  }
}

// An empty list means that nothing may be drawn, not that there is no limit. In the second list
// the image covers 7 to 12 on both axes, so one area ends before it at 5 and the other starts
// after it at 14.
TEST(BlitAreas, NoAreasOrNoneMetDrawNothing) {
  auto image = blittest::TrueColourImage(NumberedWords(6, 6), 6, 6, 0);
  BlitParams params;
  params.centreX = params.positionX = 10;
  params.centreY = params.positionY = 10;
  params.targetWidth = params.targetHeight = 6;
  for (const std::vector<plat::RECT>& areas :
       {std::vector<plat::RECT>{}, std::vector<plat::RECT>{{0, 0, 5, 5}, {14, 0, 20, 20}}}) {
    Surface surface(20, 20, 7);
    SurfaceInfo info = surface.Info();
    BlitImageInAreas(info, params, areas, image.info, 0, 0, 6, 6, 1, NO_TINT);
    // All 20 * 20 = 400 pixels must still hold the fill value.
    EXPECT_EQ(std::count(surface.pixels.begin(), surface.pixels.end(), 7u), 400);
  }
}

}  // namespace
