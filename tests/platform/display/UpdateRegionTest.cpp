#include "platform/display/UpdateRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plat::display {
namespace {

// Every pixel of a 40 x 40 grid counted once or not at all, the rectangles
// disjoint.
void ExpectCoversExactly(const UpdateRegion& region, const std::vector<RECT>& added) {
  int inRegion[40][40] = {};
  for (const RECT& r : region.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++inRegion[y][x];
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      bool want = false;
      for (const RECT& r : added) want = want || PtInRect(r, {x, y});
      ASSERT_EQ(inRegion[y][x], want ? 1 : 0) << "at " << x << "," << y;
    }
  }
}

TEST(UpdateRegion, OverlappingRectanglesCountTheirPixelsOnce) {
  struct Case {
    const char* what;
    std::vector<RECT> rects;
    uint64_t area;
  };
  const Case cases[] = {
      {"disjoint", {{0, 0, 10, 10}, {20, 20, 30, 25}}, 150},
      {"crossing", {{0, 5, 30, 10}, {10, 0, 15, 30}}, 150 + 125},
      {"one inside another", {{5, 5, 10, 10}, {0, 0, 20, 20}}, 400},
      {"the same twice", {{3, 3, 9, 9}, {3, 3, 9, 9}}, 36},
      {"touching edges", {{0, 0, 10, 10}, {10, 0, 20, 10}}, 200},
      {"empty ones", {{5, 5, 5, 9}, {8, 8, 2, 2}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateRegion region;
    for (const RECT& r : c.rects) region.Add(r);
    EXPECT_EQ(region.Area(), c.area);
    ExpectCoversExactly(region, c.rects);
  }
}

TEST(UpdateRegion, SubtractAndClipKeepTheRest) {
  UpdateRegion region;
  region.Add({0, 0, 30, 30});
  region.Subtract({10, 10, 20, 20});
  EXPECT_EQ(region.Area(), 900u - 100u);
  region.Clip({0, 0, 15, 40});
  EXPECT_EQ(region.Area(), 15u * 30u - 5u * 10u);
  EXPECT_EQ(region.Bounds(), (RECT{0, 0, 15, 30}));
}

TEST(UpdateRegion, TooManyPiecesBecomeTheirBounds) {
  UpdateRegion region;
  for (int i = 0; i < 200; ++i) region.Add({i * 2, 0, i * 2 + 1, 1});
  EXPECT_LE(region.Rects().size(), UpdateRegion::kMaxRects);
  EXPECT_EQ(region.Bounds(), (RECT{0, 0, 399, 1}));
}

// Many small pieces in two far corners: the coarsened region still holds
// every pixel added, its rectangles do not overlap, and it keeps the empty
// middle out instead of becoming one box around both corners.
TEST(UpdateRegion, ScatteredPiecesStayApartWhenCoarsened) {
  constexpr int kSide = 800;
  std::vector<RECT> added;
  for (int i = 0; i < 100; ++i) {
    const int x = (i % 10) * 4, y = (i / 10) * 4;
    added.push_back({x, y, x + 3, y + 3});
    added.push_back({kSide - 40 + x, kSide - 40 + y, kSide - 37 + x, kSide - 37 + y});
  }
  UpdateRegion region;
  for (const RECT& r : added) region.Add(r);
  ASSERT_LE(region.Rects().size(), UpdateRegion::kMaxRects);
  std::vector<uint8_t> count(size_t{kSide} * kSide, 0);
  for (const RECT& r : region.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++count[size_t(y) * kSide + x];
  for (const RECT& r : added)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ASSERT_EQ(count[size_t(y) * kSide + x], 1) << x << "," << y;
  EXPECT_TRUE(std::all_of(count.begin(), count.end(), [](uint8_t n) { return n <= 1; })) << "overlapping";
  EXPECT_EQ(region.Bounds(), (RECT{0, 0, kSide - 1, kSide - 1}));
  // Each corner lies in one tile: at most its 39 x 39 box is kept.
  EXPECT_GE(region.Area(), 200u * 3 * 3);
  EXPECT_LE(region.Area(), 2u * 39 * 39);
}

}  // namespace
}  // namespace plat::display
