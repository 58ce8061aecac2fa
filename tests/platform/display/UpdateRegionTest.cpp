#include "platform/display/UpdateRegion.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace plat::display
