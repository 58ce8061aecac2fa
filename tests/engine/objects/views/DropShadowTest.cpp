#include "engine/objects/views/DropShadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/base/Random.h"

namespace {

uint8_t AlphaOf(const std::vector<uint32_t>& grid, int width, int x, int y) {
  return static_cast<uint8_t>(grid[size_t(y) * width + x] >> 24);
}

// A w x h frame of 32-bit pixels (blue, green, red, alpha), all transparent
// and coloured, so the shadow must ignore the colour.
struct Frame {
  int width, height;
  std::vector<uint32_t> pixels;
  Frame(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0x00FFEEDD) {}
  void SetAlpha(int x, int y, uint8_t a) {
    uint32_t& p = pixels[size_t(y) * width + x];
    p = (p & 0x00FFFFFF) | uint32_t{a} << 24;
  }
  ShadowSource Source() const {
    return {reinterpret_cast<const uint8_t*>(pixels.data()) + 3, width, height, 4, width * 4};
  }
};

TEST(DropShadow, OnePixelBecomesAThreeByThreePatch) {
  Frame frame(4, 4);
  frame.SetAlpha(0, 0, 255);
  const std::vector<uint32_t> shadow = MakeDropShadow(frame.Source());
  ASSERT_EQ(shadow.size(), 36u);
  // The pixel lands in cell (1, 1): 255/4 in the corner, 255/6 along the
  // edges, 255/9 inside, nothing beyond.
  const uint8_t expected[6][6] = {
      {63, 42, 42, 0, 0, 0}, {42, 28, 28, 0, 0, 0}, {42, 28, 28, 0, 0, 0},
      {0, 0, 0, 0, 0, 0},    {0, 0, 0, 0, 0, 0},    {0, 0, 0, 0, 0, 0},
  };
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(AlphaOf(shadow, 6, x, y), expected[y][x]) << x << "," << y;
      EXPECT_EQ(shadow[size_t(y) * 6 + x] & 0x00FFFFFF, 0u) << "black";
    }
}

// An opaque 10 x 10 frame: a 12 x 12 shadow, opaque inside, soft at the
// edges. The frame sits in cells 1..9 (its last row and column are not
// copied), so the far edges fade one cell sooner than the near ones.
TEST(DropShadow, OpaqueFrameHasASoftRim) {
  Frame frame(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) frame.SetAlpha(x, y, 255);
  const std::vector<uint32_t> shadow = MakeDropShadow(frame.Source());
  ASSERT_EQ(shadow.size(), 144u);
  for (int y = 2; y <= 8; ++y)
    for (int x = 2; x <= 8; ++x) EXPECT_EQ(AlphaOf(shadow, 12, x, y), 255) << x << "," << y;
  struct Probe {
    int x, y;
    uint8_t alpha;
  } probes[] = {
      {0, 0, 63},    // 1 of 4 cells
      {1, 0, 85},    // 2 of 6
      {5, 0, 127},   // 3 of 6
      {0, 5, 127},   //
      {1, 1, 113},   // 4 of 9
      {5, 1, 170},   // 6 of 9
      {9, 5, 170},   // cells 8..10: two of three columns
      {10, 5, 85},   // one of three
      {11, 5, 0},    // none
      {10, 10, 28},  // 1 of 9
      {11, 11, 0},   //
      {10, 1, 56},   // 2 of 9
  };
  for (const Probe& p : probes) EXPECT_EQ(AlphaOf(shadow, 12, p.x, p.y), p.alpha) << p.x << "," << p.y;
}

TEST(DropShadow, SizesAndSources) {
  EXPECT_TRUE(MakeDropShadow({nullptr, 4, 4, 4, 16}).empty());
  const uint8_t plane[6] = {255, 255, 255, 255, 255, 255};
  EXPECT_TRUE(MakeDropShadow({plane, 0, 3, 1, 2}).empty());
  EXPECT_TRUE(MakeDropShadow({plane, 3, -1, 1, 2}).empty());
  EXPECT_TRUE(MakeDropShadow({plane, 70000, 70000, 1, 70000}).empty());  // past the limit, nothing read
  // A 1 x 1 frame copies nothing: its only pixel is its last column.
  const std::vector<uint32_t> tiny = MakeDropShadow({plane, 1, 1, 1, 1});
  EXPECT_EQ(tiny, std::vector<uint32_t>(9, 0));
  // A plane of alpha bytes with padded rows reads like 32-bit pixels do.
  const uint8_t padded[3 * 4] = {0, 255, 0, 9, 255, 255, 255, 9, 0, 255, 0, 9};
  Frame frame(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) frame.SetAlpha(x, y, padded[y * 4 + x]);
  EXPECT_EQ(MakeDropShadow({padded, 3, 3, 1, 4}), MakeDropShadow(frame.Source()));
}

TEST(DropShadow, CentreLiesTwoPixelsRightAndDown) {
  struct Case {
    double left, top;
    int w, h;
    double x, y;
  } cases[] = {
      {10, 20, 10, 10, 17, 27},
      {10, 20, 11, 7, 17, 25},  // halves in integer division
      {-3.5, 0, 1, 1, -1.5, 2},
  };
  for (const Case& c : cases) {
    const ShadowCentre centre = GetShadowCentre(c.left, c.top, c.w, c.h);
    EXPECT_DOUBLE_EQ(centre.x, c.x);
    EXPECT_DOUBLE_EQ(centre.y, c.y);
  }
}

// The table's blur against the mean computed directly over each window, on
// seeded random grids of every small shape.
TEST(DropShadow, BlurIsTheMeanOfEachWindow) {
  plat::Rng rng(18);
  for (int w = 1; w <= 7; ++w)
    for (int h = 1; h <= 7; ++h)
      for (int round = 0; round < 3; ++round) {
        std::vector<uint32_t> grid(size_t(w) * h);
        for (uint32_t& p : grid) p = round == 2 ? 0xFFFFFFFF : rng.Next32();
        std::vector<uint32_t> expected(grid.size());
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            for (int channel = 0; channel < 4; ++channel) {
              uint32_t sum = 0, cells = 0;
              for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
                for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
                  sum += (grid[size_t(yy) * w + xx] >> (8 * channel)) & 0xFF;
                  ++cells;
                }
              expected[size_t(y) * w + x] |= (sum / cells) << (8 * channel);
            }
        BoxBlur3x3(grid.data(), w, h);
        ASSERT_EQ(grid, expected) << w << "x" << h << " round " << round;
      }
}

// Sums of a large grid pass 2^32 in the table; each window still comes out exact.
TEST(DropShadow, LargeOpaqueGridStaysOpaque) {
  const int w = 4200, h = 4200;  // 255 * w * h > 2^32
  std::vector<uint8_t> plane(size_t(w) * h, 255);
  BlurBytes3x3(plane.data(), w, h, 1, w);
  EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](uint8_t v) { return v == 255; }));
}

}  // namespace
