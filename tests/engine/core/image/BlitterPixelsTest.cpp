// The pixel rules of each blit routine, pinned with exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/image/BlitterRoutines.h"
#include "tests/engine/core/image/BlitTestSupport.h"

namespace {

using blittest::Argb;
using blittest::Blit;
using blittest::Draw;
using blittest::Surface;

// One source pixel drawn onto one destination pixel.
uint32_t DrawTrueColour(uint32_t src, uint32_t dst, uint32_t imageFlags, double alpha = 1,
                        uint32_t tint = NO_TINT, uint32_t drawFlags = 0) {
  Surface surface(1, 1, dst);
  auto image = blittest::TrueColourImage({src}, 1, 1, imageFlags);
  // The left edge lies (width + 1) / 2 before the centre, so a centre of 1 puts a one-pixel image
  // on pixel 0.
  Blit(surface, image.info, {.centreX = 1, .centreY = 1, .flags = drawFlags, .alpha = alpha, .tint = tint});
  return surface.At(0, 0);
}

// A negative alphaByte builds an image of bare indices without IMGF_ALPHA; 0 to 255 builds an
// index and alpha pair.
uint32_t DrawPaletted(uint8_t index, int alphaByte, uint32_t colour, uint32_t dst, double alpha = 1,
                      uint32_t tint = NO_TINT, uint32_t drawFlags = 0, uint32_t key = NO_PALETTE_KEY) {
  Surface surface(1, 1, dst);
  std::vector<uint8_t> bytes{index};
  if (alphaByte >= 0) bytes.push_back(static_cast<uint8_t>(alphaByte));
  // A full table of 256 entries keeps every possible index byte in range; only the tested one gets
  // a colour.
  std::vector<uint32_t> colours(256, 0);
  colours[index] = colour;
  auto image = blittest::PalettedImage(bytes, 1, 1, colours, alphaByte >= 0 ? IMGF_ALPHA : 0, key);
  Blit(surface, image.info, {.centreX = 1, .centreY = 1, .flags = drawFlags, .alpha = alpha, .tint = tint});
  return surface.At(0, 0);
}

// The top byte is the threshold the source alpha is tested against, here 128; the low 24 bits are
// the colour, here black. The colour has red in its low byte, unlike Argb, as the 0x000000FF case
// below shows.
constexpr uint32_t kBlackTint128 = 0x80000000;

TEST(BlitAlphaRule, TrueColourAlpha) {
  struct Case {
    const char* what;
    uint32_t src, dst;
    double alpha;
    uint32_t tint, expected;
  };
  // The blend is (s * a + d * (255 - a)) >> 8. For half red over white that is (255 * 128 + 255 *
  // 127) >> 8 = 254 in red and (255 * 127) >> 8 = 126 in the others. A global alpha of 0.5 becomes
  // 127, and (255 * 127) >> 8 gives the 126. With a tint, the tint colour takes the destination's
  // place in the mix: 200 at A = 129 gives (200 * 129) >> 8 = 100, and the old 2 plays no part.
  const Case cases[] = {
      {"opaque over D != 0 gives s - 1", Argb(255, 200, 100, 1), 0xFF000000, 1, NO_TINT,
       Argb(255, 199, 99, 0)},
      {"opaque over D = 0 copies", Argb(255, 200, 100, 1), 0x00123456, 1, NO_TINT, Argb(255, 200, 100, 1)},
      {"half over opaque keeps D 255", Argb(128, 255, 0, 0), 0xFFFFFFFF, 1, NO_TINT,
       Argb(255, 254, 126, 126)},
      {"half over D = 0 copies with D 128", Argb(128, 255, 0, 0), 0x00FFFFFF, 1, NO_TINT,
       Argb(128, 255, 0, 0)},
      {"global 0.5 gives a = 126", Argb(255, 9, 8, 7), 0, 0.5, NO_TINT, Argb(126, 9, 8, 7)},
      {"larger destination alpha stays", Argb(10, 0, 0, 0), Argb(200, 100, 100, 100), 1, NO_TINT,
       Argb(200, 95, 95, 95)},
      {"alpha 0 is skipped", Argb(0, 1, 2, 3), Argb(7, 7, 7, 7), 1, NO_TINT, Argb(7, 7, 7, 7)},
      {"tint: A = 128 is not above 128", Argb(128, 200, 100, 50), Argb(1, 2, 3, 4), 1, kBlackTint128,
       Argb(1, 2, 3, 4)},
      {"tint: A = 129 mixes with black", Argb(129, 200, 100, 50), Argb(1, 2, 3, 4), 1, kBlackTint128,
       Argb(255, 100, 50, 25)},
      {"tint colour fills the faded part", Argb(255, 0, 0, 0), 0, 0.5, 0x000000FF /* red */,
       Argb(255, (255 * (255 - 126)) >> 8, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawTrueColour(c.src, c.dst, IMGF_ALPHA, c.alpha, c.tint), c.expected) << c.what;
  }
}

TEST(BlitAlphaRule, OpaqueSourceOverOpaqueLosesOneForEveryChannelValue) {
  // (s * 255) >> 8 is s - 1 for 1 to 255. Zero stays zero and has no s - 1, so the loop starts at
  // 1.
  for (uint32_t s = 1; s < 256; ++s)
    ASSERT_EQ(DrawTrueColour(Argb(255, s, s, s), 0xFF000000, IMGF_ALPHA), Argb(255, s - 1, s - 1, s - 1))
        << s;
}

TEST(BlitAlphaRule, PalettedThresholdIsAtLeast) {
  const uint32_t colour = Argb(0, 200, 100, 50);
  // Paletted images pass the tint test at A equal to the threshold, where true colour needs one
  // more: 128 draws here and is skipped in the true-colour case above. The two comparisons must
  // stay different.
  EXPECT_EQ(DrawPaletted(3, 128, colour, Argb(1, 2, 3, 4), 1, kBlackTint128), Argb(255, 100, 50, 25));
  EXPECT_EQ(DrawPaletted(3, 127, colour, Argb(1, 2, 3, 4), 1, kBlackTint128), Argb(1, 2, 3, 4));
  // Without tint the true-colour rule holds with the palette colour.
  EXPECT_EQ(DrawPaletted(3, 255, colour, 0xFF000000), Argb(255, 199, 99, 49));
  // The key index is never drawn, whatever its alpha.
  EXPECT_EQ(DrawPaletted(3, 255, colour, Argb(1, 2, 3, 4), 1, NO_TINT, 0, 3), Argb(1, 2, 3, 4));
}

TEST(BlitMaskedRule, OnlyOverOpaqueAndAlphaKept) {
  const uint32_t src = Argb(128, 200, 100, 50);
  // With OBJF_ALPHA_MODE a destination alpha of 254 is already enough to block the pixel; only 255
  // lets it through.
  EXPECT_EQ(DrawTrueColour(src, Argb(254, 255, 255, 255), IMGF_ALPHA, 1, NO_TINT, OBJF_ALPHA_MODE),
            Argb(254, 255, 255, 255));
  // White shows through by the usual weights: (200 * 128 + 255 * 127) >> 8 = 226 for red.
  EXPECT_EQ(DrawTrueColour(src, Argb(255, 255, 255, 255), IMGF_ALPHA, 1, NO_TINT, OBJF_ALPHA_MODE),
            Argb(255, 226, 176, 151));
  // With a tint the source mixes with black and not with the white below it, so red is (200 * 129)
  // >> 8 = 100.
  EXPECT_EQ(
      DrawTrueColour(Argb(129, 200, 100, 50), 0xFFFFFFFF, IMGF_ALPHA, 1, kBlackTint128, OBJF_ALPHA_MODE),
      Argb(255, 100, 50, 25));
  EXPECT_EQ(
      DrawPaletted(1, 128, Argb(0, 200, 100, 50), Argb(255, 255, 255, 255), 1, NO_TINT, OBJF_ALPHA_MODE),
      Argb(255, 226, 176, 151));
  EXPECT_EQ(
      DrawPaletted(1, 128, Argb(0, 200, 100, 50), Argb(254, 255, 255, 255), 1, NO_TINT, OBJF_ALPHA_MODE),
      Argb(254, 255, 255, 255));
}

TEST(BlitOpaqueRule, KeyedCopyAndFade) {
  struct Case {
    const char* what;
    uint32_t imageFlags;
    uint32_t src, dst;
    double alpha;
    uint32_t tint, expected;
  };
  // An alpha of 0.5 makes g = 127, and (200 * 127) >> 8 = 99. The faded copy mixes with the
  // destination colour even where its alpha is 0, unlike the alpha rule, which copies there, and
  // it leaves alpha 255. With a tint the source alpha only decides whether the pixel is drawn: A =
  // 129 passes, but the weight is still g, so red is 99 and not 100.
  const Case cases[] = {
      {"keyed copies the whole pixel", IMGF_TRANSPARENT, Argb(0x7F, 1, 2, 3), Argb(9, 9, 9, 9), 1, NO_TINT,
       Argb(0x7F, 1, 2, 3)},
      {"keyed skips alpha 0", IMGF_TRANSPARENT, Argb(0, 1, 2, 3), Argb(9, 9, 9, 9), 1, NO_TINT,
       Argb(9, 9, 9, 9)},
      {"keyed ignores the tint at alpha 1", IMGF_TRANSPARENT, Argb(255, 1, 2, 3), 0, 1, kBlackTint128,
       Argb(255, 1, 2, 3)},
      {"faded mixes by g", 0, Argb(255, 200, 100, 50), Argb(0, 0, 0, 0), 0.5, NO_TINT, Argb(255, 99, 49, 24)},
      {"faded tint needs A above", 0, Argb(128, 200, 100, 50), Argb(1, 1, 1, 1), 0.5, kBlackTint128,
       Argb(1, 1, 1, 1)},
      {"faded tint mixes by g", 0, Argb(129, 200, 100, 50), Argb(1, 1, 1, 1), 0.5, kBlackTint128,
       Argb(255, 99, 49, 24)},
      {"plain copy keeps alpha 0 pixels", 0, Argb(0, 1, 2, 3), Argb(9, 9, 9, 9), 1, NO_TINT,
       Argb(0, 1, 2, 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrawTrueColour(c.src, c.dst, c.imageFlags, c.alpha, c.tint), c.expected) << c.what;
}

TEST(BlitOpaqueRule, PalettedWithoutAlpha) {
  const uint32_t colour = Argb(0, 200, 100, 50);
  // The palette stores no alpha, so a drawn pixel comes out with alpha 255.
  EXPECT_EQ(DrawPaletted(255, -1, colour, 0), Argb(255, 200, 100, 50)) << "index 255 is a real colour";
  EXPECT_EQ(DrawPaletted(4, -1, colour, Argb(1, 1, 1, 1), 1, NO_TINT, 0, 4), Argb(1, 1, 1, 1)) << "key";
  // Same g = 127 as the true-colour fade: 200, 100 and 50 become 99, 49 and 24.
  EXPECT_EQ(DrawPaletted(4, -1, colour, 0, 0.5), Argb(255, 99, 49, 24));
  // The tint has no threshold test here: 0xFF threshold still tints.
  EXPECT_EQ(DrawPaletted(4, -1, colour, 0, 0.5, 0xFF000000), Argb(255, 99, 49, 24));
  EXPECT_EQ(DrawPaletted(4, -1, colour, 0, 1, 0xFF000000), Argb(255, 200, 100, 50)) << "no tint at alpha 1";
}

TEST(BlitInvertRule, TwiceRestoresAndMakesOpaque) {
  plat::Rng rng(11);
  const int w = 9, h = 7;
  auto words = blittest::RandomWords(rng, w * h);
  for (size_t i = 0; i < words.size(); i += 3) words[i] &= 0x00FFFFFF;  // some transparent pixels
  auto image = blittest::TrueColourImage(words, w, h, IMGF_TRANSPARENT | IMGF_ALPHA);
  Surface surface(20, 20);
  for (auto& p : surface.pixels) p = rng.Next32();
  // A deep copy, since Surface owns its vector; both draws are compared with it.
  const Surface before = surface;
  const Draw draw{.centreX = 10, .centreY = 10, .flags = OBJF_INVERT};
  Blit(surface, image.info, draw);
  size_t changed = 0;
  for (size_t i = 0; i < surface.pixels.size(); ++i) {
    // Inverting changes every colour bit, so an equal pixel is one the draw did not touch.
    if (surface.pixels[i] == before.pixels[i]) continue;
    ++changed;
    EXPECT_EQ(surface.pixels[i], (~before.pixels[i] & 0xFFFFFF) | 0xFF000000);
  }
  // Guards against passing on an empty draw. 21 of the 63 source pixels were made transparent, so
  // at most 42 can change, and the bound of 31 leaves room for random words that happen to have
  // alpha 0.
  EXPECT_GT(changed, size_t(w * h / 2));
  Blit(surface, image.info, draw);
  // Alpha is left out because the first draw set it to 255 on the drawn pixels and the second does
  // not bring the old value back.
  for (size_t i = 0; i < surface.pixels.size(); ++i)
    EXPECT_EQ(surface.pixels[i] & 0xFFFFFF, before.pixels[i] & 0xFFFFFF);
}

TEST(BlitGlobalAlpha, ZeroDrawsNothingInAnyRoutine) {
  plat::Rng rng(5);
  auto words = blittest::RandomWords(rng, 16);
  std::vector<uint32_t> colours(256, 0x123456);
  struct Case {
    bool paletted;
    uint32_t imageFlags, drawFlags;
    double angle;
  };
  // The flags and angles are varied together because they choose the blit routine: alpha, masked,
  // keyed, plain and inverted draws, straight and rotated, for both pixel formats.
  const Case cases[] = {
      {false, IMGF_ALPHA, 0, 0},
      {false, IMGF_ALPHA, OBJF_ALPHA_MODE, 0},
      {false, IMGF_ALPHA, 0, 30},
      {false, IMGF_ALPHA, OBJF_SMOOTH_ROTATE, 30},
      {false, IMGF_TRANSPARENT, 0, 0},
      {false, 0, 0, 0},
      {false, 0, 0, 45},
      {false, IMGF_TRANSPARENT, OBJF_INVERT, 0},
      {true, IMGF_ALPHA, 0, 0},
      {true, IMGF_ALPHA, OBJF_ALPHA_MODE, 0},
      {true, IMGF_ALPHA, 0, 45},
      {true, IMGF_ALPHA, OBJF_SMOOTH_ROTATE, 45},
      {true, 0, 0, 0},
      {true, 0, 0, 60},
      {true, 0, OBJF_SMOOTH_ROTATE, 60},
      {true, IMGF_TRANSPARENT, OBJF_INVERT, 0},
  };
  for (const Case& c : cases) {
    // The negative value checks that alpha is treated as nothing to draw below zero too, not
    // converted to a weight that wraps.
    for (double alpha : {0.0, -0.5}) {
      for (uint32_t tint : {NO_TINT, 0x00000000u, 0x10FFFFFFu}) {
        // Sixteen pixels need 32 bytes when each is an index and alpha pair. 0x90 serves as both,
        // and as an alpha of 144 it passes the tint thresholds 0 and 16, so the threshold is not
        // what stops those draws.
        std::vector<uint8_t> indices((c.imageFlags & IMGF_ALPHA) ? 32 : 16, 0x90);
        auto image = c.paletted ? blittest::PalettedImage(indices, 4, 4, colours, c.imageFlags)
                                : blittest::TrueColourImage(words, 4, 4, c.imageFlags);
        Surface surface(12, 12, 0x01020304);
        Blit(surface, image.info,
             {.centreX = 6,
              .centreY = 6,
              .angle = c.angle,
              .flags = c.drawFlags,
              .alpha = alpha,
              .tint = tint});
        // Exact equality matters: blending with a weight of 0 would still turn a channel of 4 into
        // (4 * 255) >> 8 = 3, so the draw has to be skipped, not run with no weight.
        for (uint32_t p : surface.pixels) ASSERT_EQ(p, 0x01020304u) << c.paletted << " " << c.imageFlags;
      }
    }
  }
}

// The four samples are passed as upper left, upper right, lower left, lower right, and fx and fy
// are fractions in 1/256 of a pixel. If the weights added up to 255, a channel of 255 would come
// back as (255 * 255) >> 8 = 254.
TEST(BlitSampling, BilinearWeightsSumTo256) {
  // A constant neighbourhood samples to itself only when the weights sum to 256.
  for (int fx = 0; fx < 256; ++fx)
    for (int fy = 0; fy < 256; ++fy)
      ASSERT_EQ(SampleBilinear(~0u, ~0u, ~0u, ~0u, fx, fy), ~0u) << fx << "," << fy;
  // Half way between 0 and 255 along x: (255 * 128) >> 8.
  EXPECT_EQ(SampleBilinear(0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 128, 0), 0x7F7F7F7Fu);
  // fx = fy = 128: w11 = 64, w10 = w01 = 64, w00 = 64.
  EXPECT_EQ(SampleBilinear(0x000000FF, 0, 0, 0, 128, 128), 0x0000003Fu);
}

TEST(BlitSampling, EdgeClampsAndClearsAlpha) {
  // Each pixel's low byte names its place, so the result shows which one was picked. Inside the
  // image alpha is kept; x = -3 picks column 0 and y = 5 picks row 1, both with alpha 0.
  const uint32_t pixels[] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  EXPECT_EQ(SampleEdge(pixels, 2, 2, 2, 1, 1), 0xFF000004u);
  EXPECT_EQ(SampleEdge(pixels, 2, 2, 2, -3, 0), 0x00000001u);
  EXPECT_EQ(SampleEdge(pixels, 2, 2, 2, 1, 5), 0x00000004u);
}

// The SSE2 (and AVX2) kernels must give exactly the scalar rules' results.
TEST(BlitSse2, MatchesScalarOnRandomData) {
  plat::Rng rng(2024);
  for (int round = 0; round < 200; ++round) {
    // Lengths from 1 to 67 cover rows shorter than one vector and every remainder after whole
    // blocks.
    const int count = 1 + static_cast<int>(rng.Below(67));
    auto src = blittest::RandomWords(rng, count);
    auto dst = blittest::RandomWords(rng, count);
    const bool opaqueRun = round % 4 == 1;  // whole blocks of A = 255 take a shortcut
    for (int i = 0; i < count; ++i) {
      if (opaqueRun) {
        src[i] |= 0xFF000000;
        if (rng.Below(8) == 0) src[i] &= 0xFF00FF00;  // zero channels stay zero
        if (rng.Below(4) == 0) dst[i] &= 0x00FFFFFF;
        continue;
      }
      if (rng.Below(4) == 0) src[i] &= 0x00FFFFFF;  // A = 0
      if (rng.Below(4) == 0) src[i] |= 0xFF000000;  // A = 255
      if (rng.Below(4) == 0) dst[i] &= 0x00FFFFFF;  // D = 0
    }
    // 256 is full weight, since (a * 256) >> 8 is a, while 255 would already lose one. Opaque runs
    // keep 256 because any fade would make their pixels partial.
    const int fade = round % 3 == 0 || opaqueRun ? 256 : static_cast<int>(rng.Below(256));
    auto scalar = dst, simd = dst;
    BlendAlphaRowScalar(scalar.data(), src.data(), count, fade);
    BlendAlphaRowSse2(simd.data(), src.data(), count, fade);
    ASSERT_EQ(scalar, simd) << "fade " << fade;
    // Running AVX2 code on a processor without it would crash the test, so this part is skipped
    // there.
    if (__builtin_cpu_supports("avx2")) {
      auto wide = dst;
      BlendAlphaRowAvx2(wide.data(), src.data(), count, fade);
      ASSERT_EQ(scalar, wide) << "fade " << fade;
    }

    scalar = dst, simd = dst;
    CopyKeyedRowScalar(scalar.data(), src.data(), count);
    CopyKeyedRowSse2(simd.data(), src.data(), count);
    ASSERT_EQ(scalar, simd);

    const int fx = static_cast<int>(rng.Below(256)), fy = static_cast<int>(rng.Below(256));
    // The first two words are the upper row's pair and the last two the lower row's, which is why
    // the vector version gets quad and quad + 2.
    const uint32_t quad[4] = {rng.Next32(), rng.Next32(), rng.Next32(), rng.Next32()};
    ASSERT_EQ(SampleBilinear(quad[0], quad[1], quad[2], quad[3], fx, fy),
              SampleBilinearSse2(quad, quad + 2, fx, fy));
  }
}

TEST(BlitSse2, GatheredAndRectangleBlendsMatchScalar) {
  plat::Rng rng(77);
  // 45 is not a multiple of 4 or 8, so each row ends in a partial vector. Nor is it a multiple of
  // 20, so the runs below start five pixels further into their pattern on each row.
  const int w = 45, h = 5;
  auto src = blittest::RandomWords(rng, size_t(w) * h);
  auto dst = blittest::RandomWords(rng, size_t(w) * h);
  for (size_t i = 0; i < src.size(); ++i) {
    if (i % 20 < 9) src[i] |= 0xFF000000;    // opaque runs
    if (i % 20 >= 15) src[i] &= 0x00FFFFFF;  // transparent runs
    if (i % 7 == 0) dst[i] &= 0x00FFFFFF;
  }
  for (int fade : {256, 200, 0}) {
    auto scalar = dst, rect = dst;
    for (int y = 0; y < h; ++y) BlendAlphaRowScalar(scalar.data() + y * w, src.data() + y * w, w, fade);
    BlendAlphaRect(rect.data(), w, src.data(), w, w, h, fade);
    EXPECT_EQ(rect, scalar) << "fade " << fade;

    std::vector<int> columns(w);
    // Random columns come unsorted and with repeats, so the gather cannot rely on neighbouring or
    // rising indices.
    for (auto& c : columns) c = static_cast<int>(rng.Below(w));
    std::vector<uint32_t> gathered(w);
    for (int i = 0; i < w; ++i) gathered[i] = src[size_t(columns[i])];
    auto expected = dst, actual = dst;
    BlendAlphaRowScalar(expected.data(), gathered.data(), w, fade);
    BlendAlphaGatherRow(actual.data(), src.data(), columns.data(), w, fade);
    EXPECT_EQ(actual, expected) << "fade " << fade;
  }
}

TEST(BlitSse2, BilinearResampleMatchesScalar) {
  plat::Rng rng(99);
  const int w = 23, h = 17;
  auto words = blittest::RandomWords(rng, w * h);
  BlitSource source{reinterpret_cast<const uint8_t*>(words.data()), w, 0, 0, w, h, 4, nullptr, 0};
  // One size enlarges both ways, one shrinks both ways, and the last squeezes the width to a
  // single column while stretching the height.
  for (auto [tw, th] : {std::pair{35, 26}, std::pair{11, 9}, std::pair{1, 40}}) {
    std::vector<uint32_t> simd(size_t(tw) * th), scalar(size_t(tw) * th);
    ResampleTrueColourBilinear(source, tw, th, simd.data(), true);
    ResampleTrueColourBilinear(source, tw, th, scalar.data(), false);
    EXPECT_EQ(simd, scalar) << tw << "x" << th;
  }
}

// D = 0: d = s, D = a; else d = (s * a + d * (255 - a)) >> 8 per colour
// channel, D = max(a, D).
uint32_t BlendOverReference(uint32_t d, uint32_t s, uint32_t a) {
  const uint32_t destAlpha = d >> 24;
  // An empty destination takes the source colour unmixed, with a as its new alpha. An a of 0 is
  // not skipped in either branch: over D != 0 a colour of 100 still becomes (100 * 255) >> 8 = 99.
  if (destAlpha == 0) return (s & 0xFFFFFF) | (a << 24);
  uint32_t out = std::max(a, destAlpha) << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((s >> shift) & 255) * a + ((d >> shift) & 255) * (255 - a)) >> 8) << shift;
  return out;
}

// Rotated bilinear rows: each vector path against the scalar rule, over
// random sources, angles, start positions and destinations (some with D = 0,
// some samples with A = 0), full weight and faded.
TEST(BlitSse2, RotatedBilinearRowsMatchScalar) {
  plat::Rng rng(4242);
  for (int round = 0; round < 300; ++round) {
    // At least 3 each way, so that an interior pixel exists and the Below(w - 2) further down has
    // a range of at least 1.
    const int w = 3 + static_cast<int>(rng.Below(40)), h = 3 + static_cast<int>(rng.Below(40));
    // Padding of up to four pixels per row shows up any code that steps rows by the width instead
    // of the pitch.
    const int pitch = w + static_cast<int>(rng.Below(5));
    auto pixels = blittest::RandomWords(rng, size_t(pitch) * h);
    for (auto& p : pixels)
      if (rng.Below(4) == 0) p &= 0x00FFFFFF;
    const double radians = static_cast<double>(rng.Below(3600)) * 3.14159265 / 1800;
    // Steps are 16.16 fixed point: 65536 is one source pixel, so a cosine of 0.5 gives 32768.
    const int64_t du = static_cast<int64_t>(std::cos(radians) * 65536);
    const int64_t dv = static_cast<int64_t>(std::sin(radians) * 65536);
    // A start inside the interior, and as many samples as stay inside it.
    int64_t u = (1 + int64_t{rng.Below(static_cast<uint32_t>(w - 2))}) * 65536 + rng.Below(65536);
    int64_t v = (1 + int64_t{rng.Below(static_cast<uint32_t>(h - 2))}) * 65536 + rng.Below(65536);
    int count = 0;
    // Stops before the first sample that leaves columns 1 to w - 2 or rows 1 to h - 2. Each sample
    // also reads the pixel to its right and the row below, which this keeps inside the image. The
    // start qualifies, so count is at least 1.
    for (int64_t pu = u, pv = v; count < 70; ++count, pu += du, pv += dv)
      if (pu < 65536 || pu >= int64_t{w - 1} * 65536 || pv < 65536 || pv >= int64_t{h - 1} * 65536) break;
    // The extra word lies past the row; since whole vectors are compared, a kernel that writes it
    // fails the test.
    auto dest = blittest::RandomWords(rng, size_t(count) + 1);
    for (auto& d : dest)
      if (rng.Below(4) == 0) d &= 0x00FFFFFF;
    // Full weight is 255 here, not the 256 of the row blends, so an opaque sample weighs (255 *
    // 255) >> 8 = 254.
    const uint32_t g = round % 2 ? 255 : rng.Below(256);
    auto scalar = dest, sse2 = dest;
    RotateSmoothRowScalar(scalar.data(), pixels.data(), pitch, u, v, du, dv, count, g);
    RotateSmoothRowSse2(sse2.data(), pixels.data(), pitch, u, v, du, dv, count, g);
    ASSERT_EQ(sse2, scalar) << "round " << round;
    if (__builtin_cpu_supports("avx2")) {
      auto avx2 = dest;
      RotateSmoothRowAvx2(avx2.data(), pixels.data(), pitch, u, v, du, dv, count, g);
      ASSERT_EQ(avx2, scalar) << "round " << round;
    }
    // The scalar rule is the sample and the smooth blend, pixel by pixel.
    auto expected = dest;
    for (int k = 0; k < count; ++k) {
      // The top bits are the pixel and the next eight the fraction: u = 98304 is 1.5 pixels, so
      // column 1 with a fraction of 128. Multiplying by k gives the same integers as adding the
      // step k times.
      const int64_t pu = u + k * du, pv = v + k * dv;
      const uint32_t* p = pixels.data() + (pv >> 16) * pitch + (pu >> 16);
      const uint32_t sample =
          SampleBilinear(p[0], p[1], p[pitch], p[pitch + 1], static_cast<int>((pu >> 8) & 255),
                         static_cast<int>((pv >> 8) & 255));
      // The weight uses the interpolated alpha, scaled by g, not the alpha of any single source
      // pixel.
      expected[size_t(k)] = BlendOverReference(expected[size_t(k)], sample, ((sample >> 24) * g) >> 8);
    }
    ASSERT_EQ(scalar, expected) << "round " << round;
  }
}

// Whole smooth rotations give the same picture at every vector width.
TEST(BlitSse2, SmoothRotationIsTheSameAtEveryVectorWidth) {
  plat::Rng rng(31);
  auto words = blittest::RandomWords(rng, 61 * 47);
  auto image = blittest::TrueColourImage(words, 61, 47, IMGF_ALPHA);
  // The angles include a negative one and fall in different quadrants, so the steps through the
  // source run in both directions.
  for (double angle : {30.0, -45.0, 100.0, 200.0, 271.5}) {
    for (double alpha : {1.0, 0.6}) {
      std::vector<std::vector<uint32_t>> pictures;
      for (BlitVectors vectors : {BlitVectors::kSse2, BlitVectors::kAvx2}) {
        // The vector choice outlives this test, so it is saved here and put back after the draw.
        const BlitVectors before = GetBlitVectors();
        SetBlitVectors(vectors);
        Surface surface(90, 90);
        // Reseeded on each pass so that both widths start from the same background; a shared
        // generator would make the pictures differ before anything is drawn.
        plat::Rng same(7);
        for (auto& p : surface.pixels) p = same.Next32() & (same.Below(3) == 0 ? 0x00FFFFFF : 0xFFFFFFFF);
        Blit(surface, image.info,
             {.centreX = 45, .centreY = 44, .angle = angle, .flags = OBJF_SMOOTH_ROTATE, .alpha = alpha});
        SetBlitVectors(before);
        pictures.push_back(surface.pixels);
      }
      EXPECT_EQ(pictures[0], pictures[1]) << angle << " at " << alpha;
    }
  }
}

// Scaled bilinear rows: each vector path against the scalar rule, for up-
// and down-scaling column maps, repeated columns, and rows that end where
// the source does (the last pair read is the row's last two pixels).
TEST(BlitSse2, BilinearScaleRowsMatchScalar) {
  plat::Rng rng(808);
  for (int round = 0; round < 300; ++round) {
    // At least two columns, because each output pixel reads column x and x + 1.
    const int width = 2 + static_cast<int>(rng.Below(60));
    const int count = 1 + static_cast<int>(rng.Below(50));
    // Exactly as wide as the pairs read, so a read past them is an overrun.
    std::vector<int> xs(static_cast<size_t>(count));
    // The step runs from 0 to just under three source pixels. Below 65536 columns repeat, as when
    // enlarging; above it they are skipped.
    const int64_t step = int64_t{rng.Below(3 * 65536)};
    int64_t position = int64_t{rng.Below(65536)};
    for (auto& x : xs) {
      // Held at width - 2 so that x + 1 is still a column of the source.
      x = static_cast<int>(std::min<int64_t>(position >> 16, width - 2));
      position += step;
    }
    std::sort(xs.begin(), xs.end());
    const int readable = xs.back() + 2;
    auto row0 = blittest::RandomWords(rng, size_t(readable));
    auto row1 = blittest::RandomWords(rng, size_t(readable));
    // Eight spare entries let a kernel load a whole vector of fractions at the end of the row. The
    // column map and both pixel rows have no such slack.
    std::vector<uint16_t> fxs(static_cast<size_t>(count) + 8);
    for (auto& f : fxs) f = static_cast<uint16_t>(rng.Below(256));
    const int fy = static_cast<int>(rng.Below(256));
    std::vector<uint32_t> scalar(static_cast<size_t>(count)), sse2(static_cast<size_t>(count));
    BilinearScaleRowScalar(row0.data(), row1.data(), xs.data(), fxs.data(), fy, count, scalar.data());
    BilinearScaleRowSse2(row0.data(), row1.data(), xs.data(), fxs.data(), fy, count, sse2.data());
    ASSERT_EQ(sse2, scalar) << "round " << round;
    if (__builtin_cpu_supports("avx2")) {
      std::vector<uint32_t> avx2(static_cast<size_t>(count));
      BilinearScaleRowAvx2(row0.data(), row1.data(), xs.data(), fxs.data(), fy, count, avx2.data());
      ASSERT_EQ(avx2, scalar) << "round " << round;
    }
    for (int i = 0; i < count; ++i) {
      const size_t x = size_t(xs[size_t(i)]);
      ASSERT_EQ(scalar[size_t(i)],
                SampleBilinear(row0[x], row0[x + 1], row1[x], row1[x + 1], fxs[size_t(i)], fy));
    }
  }
}

// An unrotated bilinear draw resamples each drawn row as it draws it; the
// picture must be the whole resampled image blended by the alpha rule,
// whatever the clip cuts away, at every vector width.
TEST(BlitSse2, BilinearScaledDrawsAreTheWholeResampleBlended) {
  plat::Rng rng(64);
  struct Case {
    int w, h, tw, th;
    plat::RECT clip;
    double alpha;
  };
  // The cases enlarge and shrink, with and without a clip. Some clips cut into the picture on all
  // sides, one reaches past its lower edge, and one source has only two rows to interpolate
  // between.
  const Case cases[] = {
      {23, 17, 40, 31, {0, 0, 0, 0}, 1.0},     {64, 48, 100, 70, {7, 5, 61, 33}, 1.0},
      {64, 48, 100, 70, {0, 20, 50, 90}, 0.5}, {9, 9, 5, 4, {0, 0, 0, 0}, 1.0},
      {30, 2, 77, 9, {10, 0, 40, 9}, 1.0},     {3, 30, 8, 61, {2, 3, 6, 50}, 0.75},
  };
  for (const Case& c : cases) {
    auto words = blittest::RandomWords(rng, size_t(c.w) * c.h);
    for (auto& p : words)
      if (rng.Below(4) == 0) p &= 0x00FFFFFF;
    auto image = blittest::TrueColourImage(words, c.w, c.h, IMGF_ALPHA);
    plat::Rng fill(5);
    // Ten extra pixels each way leave a border of five around the picture, where a stray write can
    // be seen.
    Surface background(c.tw + 10, c.th + 10);
    for (auto& p : background.pixels) p = fill.Next32() & (fill.Below(3) == 0 ? 0x00FFFFFF : 0xFFFFFFFF);
    // An all-zero rectangle in the table stands for no clip; the flag is then left off.
    const bool clipped = c.clip.right > 0;
    // Undoes the centring so that the picture starts at 5: a width of 77 gives a centre of 44, and
    // 44 - 39 = 5.
    Draw draw{.centreX = 5 + (c.tw + 1) / 2,
              .centreY = 5 + (c.th + 1) / 2,
              .targetWidth = c.tw,
              .targetHeight = c.th,
              .flags = OBJF_SMOOTH_SCALE | (clipped ? OBJF_CLIP : 0u),
              .alpha = c.alpha};
    if (clipped) draw.clip = c.clip;

    // The reference: the whole resample, then each visible row blended.
    std::vector<uint32_t> scaled(size_t(c.tw) * c.th);
    BlitSource source{image.info.pixels.get(), c.w, 0, 0, c.w, c.h, 4, nullptr, 0};
    ResampleTrueColourBilinear(source, c.tw, c.th, scaled.data(), false);
    Surface expected = background;
    // The fade the draw should arrive at: 0.5 gives 127 and 0.75 gives 191, while an alpha of 1
    // uses the full weight 256.
    const int fade = c.alpha < 1 ? static_cast<int>(c.alpha * 255) & 255 : 256;
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x) {
        // The object's position is its centre, so the clip is in the surface's coordinates.
        const int sx = x + 5, sy = y + 5;
        // Right and bottom are exclusive: a clip from 7 to 61 draws columns 7 to 60.
        if (clipped && (sx < c.clip.left || sx >= c.clip.right || sy < c.clip.top || sy >= c.clip.bottom))
          continue;
        BlendAlphaRowScalar(&expected.At(x + 5, y + 5), &scaled[size_t(y) * c.tw + x], 1, fade);
      }

    for (BlitVectors vectors : {BlitVectors::kSse2, BlitVectors::kAvx2}) {
      const BlitVectors before = GetBlitVectors();
      SetBlitVectors(vectors);
      Surface surface = background;
      Blit(surface, image.info, draw);
      SetBlitVectors(before);
      // Compares the whole surface, so pixels changed outside the clip or in the border fail as
      // well.
      EXPECT_EQ(surface.pixels, expected.pixels) << c.w << "x" << c.h << " to " << c.tw << "x" << c.th;
    }
  }
}

// Over an opaque destination (the usual back buffer) the blend kernels take
// their own paths; they must still give the scalar rule's result, for every
// mix of transparent, partial and opaque source pixels and every fade.
TEST(BlitSse2, BlendsOverOpaqueDestinationsMatchScalar) {
  plat::Rng rng(255);
  for (int round = 0; round < 300; ++round) {
    const int count = 1 + static_cast<int>(rng.Below(70));
    auto src = blittest::RandomWords(rng, size_t(count));
    auto dst = blittest::RandomWords(rng, size_t(count));
    // With D = 255 everywhere the copy rule for empty pixels cannot apply, and the result's alpha
    // stays 255.
    for (auto& d : dst) d |= 0xFF000000;
    for (auto& p : src) {
      // About a quarter of the pixels become transparent and a quarter opaque; the rest keep a
      // random alpha.
      switch (rng.Below(4)) {
        case 0:
          p &= 0x00FFFFFF;
          break;
        case 1:
          p |= 0xFF000000;
          break;
        default:
          break;
      }
    }
    // Now and then a run of one kind, so whole vector blocks share it.
    if (round % 3 == 0)
      for (auto& p : src) p = (p & 0x00FFFFFF) | (round % 2 ? 0xFF000000u : 0x80000000u);
    const int fade = round % 4 == 0 ? static_cast<int>(rng.Below(256)) : 256;
    auto scalar = dst, sse2 = dst;
    BlendAlphaRowScalar(scalar.data(), src.data(), count, fade);
    BlendAlphaRowSse2(sse2.data(), src.data(), count, fade);
    ASSERT_EQ(sse2, scalar) << "round " << round;
    if (__builtin_cpu_supports("avx2")) {
      auto avx2 = dst;
      BlendAlphaRowAvx2(avx2.data(), src.data(), count, fade);
      ASSERT_EQ(avx2, scalar) << "round " << round;
    }
    // Through a column map, at each vector width: the same as the gathered
    // pixels blended by the scalar rule.
    std::vector<int> columns(static_cast<size_t>(count));
    // Indices stay below count, the length of src, and may repeat or run backwards.
    for (auto& c : columns) c = static_cast<int>(rng.Below(static_cast<uint32_t>(count)));
    std::vector<uint32_t> gathered(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) gathered[size_t(i)] = src[size_t(columns[size_t(i)])];
    auto expected = dst;
    BlendAlphaRowScalar(expected.data(), gathered.data(), count, fade);
    // BlendAlphaGatherRow has no variant to call per width, so the global setting picks its path,
    // unlike the row kernels called by name above.
    for (BlitVectors vectors : {BlitVectors::kSse2, BlitVectors::kAvx2}) {
      const BlitVectors before = GetBlitVectors();
      SetBlitVectors(vectors);
      auto actual = dst;
      BlendAlphaGatherRow(actual.data(), src.data(), columns.data(), count, fade);
      // Restored before the assertion, which leaves the test at once on failure and would
      // otherwise pass the changed setting on to later tests.
      SetBlitVectors(before);
      ASSERT_EQ(actual, expected) << "round " << round << " gathered";
    }
  }
}

}  // namespace
