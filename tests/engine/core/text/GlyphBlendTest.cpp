// The vector kernel of the glyph blend against the scalar rule, on seeded
// random glyphs and targets of every small width, with the fast cases (full
// coverage, bitmap glyphs) and the edges (short rows, no room past the row,
// coverage ending with the glyph) all taken.
#include "engine/core/text/GlyphBlend.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/Random.h"

namespace {

TEST(GlyphBlend, ScalarRule) {
  struct Case {
    uint8_t coverage;
    int fade;
    uint32_t before, after;
  } cases[] = {
      {255, 256, 0x00000000, 0xFFC86432}, {128, 256, 0x00112233, 0x80C86432},
      {255, 256, 0xFF102030, 0xFFC76331}, {128, 256, 0x40102030, 0x806B4130},
      {255, 128, 0x00000000, 0x7FC86432}, {255, 0, 0x00000000, 0x00C86432},
      {0, 256, 0x40102030, 0x40102030},
  };
  for (const Case& c : cases) {
    uint32_t pixel = c.before;
    GlyphBlendRect rect;
    rect.dest = &pixel;
    rect.coverage = &c.coverage;
    rect.coverageEnd = &c.coverage + 1;
    rect.columns = rect.rows = rect.rowRoom = 1;
    rect.colour = 0xC86432;
    rect.fade = c.fade;
    BlendCoverageRectScalar(rect);
    EXPECT_EQ(pixel, c.after) << int(c.coverage) << " " << c.fade;
  }
}

TEST(GlyphBlend, VectorKernelGivesTheScalarResult) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  plat::Rng rng(108);
  for (int columns = 1; columns <= 34; ++columns)
    for (int round = 0; round < 24; ++round) {
      const bool solid = round % 3 == 0;
      const int rows = 1 + static_cast<int>(rng.Below(5));
      const int room =
          columns + static_cast<int>(rng.Below(10));  // at times less than a block past the glyph
      const int pitch = room + static_cast<int>(rng.Below(3));
      // Coverage in a buffer of its exact size: grey, or 0 and 255 only.
      const size_t coverageBytes = size_t(columns) * rows;
      auto coverage = std::make_unique<uint8_t[]>(coverageBytes);
      for (size_t i = 0; i < coverageBytes; ++i) {
        const uint32_t r = rng.Next32();
        coverage[i] = solid        ? (r & 1 ? 255 : 0)
                      : r % 4 == 0 ? 0
                      : r % 4 == 1 ? 255
                                   : static_cast<uint8_t>(r >> 8);
      }
      // The target: pixels of every kind, some with alpha 0, the last row
      // ending at the glyph's room so a whole block past it would overrun.
      const size_t targetPixels = size_t(pitch) * (rows - 1) + room;
      std::vector<uint32_t> scalar(targetPixels);
      for (uint32_t& p : scalar) p = rng.Below(4) == 0 ? rng.Next32() & 0x00FFFFFF : rng.Next32();
      std::vector<uint32_t> vector = scalar;
      const int fades[] = {256, 256, 255, 128, 1, 0};
      GlyphBlendRect rect;
      rect.destPitch = pitch;
      rect.coverage = coverage.get();
      rect.coveragePitch = columns;
      rect.coverageEnd = coverage.get() + coverageBytes;
      rect.columns = columns;
      rect.rows = rows;
      rect.rowRoom = room;
      rect.colour = rng.Next32() & 0xFFFFFF;
      rect.fade = fades[rng.Below(6)];
      rect.solid = solid;
      rect.dest = scalar.data();
      BlendCoverageRectScalar(rect);
      rect.dest = vector.data();
      BlendCoverageRectAvx2(rect);
      ASSERT_EQ(vector, scalar) << "columns " << columns << " rows " << rows << " room " << room << " fade "
                                << rect.fade << " solid " << solid;
    }
}

}  // namespace
