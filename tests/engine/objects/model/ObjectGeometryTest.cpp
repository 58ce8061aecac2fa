/*
 * Checks the geometry functions on plain object states, without a kernel. Tables of worked cases
 * fix how bounds round, how points turn, what counts as equal geometry and when a state touches a
 * rectangle. A randomised test then compares the touch test with an independent pixel rasteriser,
 * so that a covered pixel is not missed.
 */
#include "engine/objects/model/ObjectGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/base/Random.h"

namespace {

// Fields not named here, such as depth, alpha, flags and clip, keep their defaults.
ObjectState State(double x, double y, double w, double h, double angle = 0) {
  ObjectState s;
  s.x = x;
  s.y = y;
  s.width = w;
  s.height = h;
  s.angle = angle;
  return s;
}

TEST(ObjectGeometryTest, BoundsOfEvenOddFractionalAndRotatedStates) {
  struct Case {
    const char* what;
    ObjectState state;
    RECT bounds;
  };
  // Centre and size are cut to whole numbers, and an odd size puts its extra pixel before the
  // centre: centre 10 and width 5 give 7 to 12. A turned state gets a square as wide as its
  // diagonal whatever the angle: 6x8 has diagonal 10, so 95 to 105. Values beyond int32 stop at
  // its limits.
  const Case cases[] = {
      {"even size", State(10, 10, 4, 4), {8, 8, 12, 12}},
      {"fractional centre", State(10.5, 10.5, 4, 4), {8, 8, 12, 12}},
      {"odd width", State(10, 20, 5, 3), {7, 18, 12, 21}},
      {"fractional size", State(10, 10, 4.5, 4.5), {8, 8, 12, 12}},
      {"negative centre truncates towards zero", State(-10.5, -10.5, 4, 4), {-12, -12, -8, -8}},
      {"rotated 6x8", State(100, 100, 6, 8, 30), {95, 95, 105, 105}},
      {"rotated 6x8 by -90", State(100, 100, 6, 8, -90), {95, 95, 105, 105}},
      {"rotated 6x8 by 720", State(100, 100, 6, 8, 720), {95, 95, 105, 105}},
      {"rotated of width 0", State(50.7, 40.2, 0, 8, 10), {50, 40, 50, 40}},
      {"unplaced", ObjectState{}, {-100000, -100000, -100000, -100000}},
      {"not a number", State(NAN, NAN, NAN, NAN), {0, 0, 0, 0}},
      {"far beyond int32", State(1e300, -1e300, 2, 2), {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN + 2}},
  };
  for (const Case& c : cases) {
    RECT bounds;
    EXPECT_EQ(*GetStateBounds(&bounds, &c.state), c.bounds) << c.what;
  }
}

TEST(ObjectGeometryTest, RotatePointTurnsOnTheScreenAndRoundsHalvesAway) {
  struct Case {
    int px, py, cx, cy;
    double deg;
    int forward;
    POINT expected;
  };
  // Forward turns counter-clockwise on the screen, where y grows downwards: (20, 10) about (10,
  // 10) by 90 goes up to (10, 0), and backwards down to (10, 20).
  const Case cases[] = {
      {20, 10, 10, 10, 90, 1, {10, 0}},  {20, 10, 10, 10, 90, 0, {10, 20}},
      {20, 10, 10, 10, 0, 1, {20, 10}},  {20, 10, 10, 10, 180, 1, {0, 10}},
      {10, 0, 10, 10, -90, 1, {20, 10}}, {11, 10, 10, 10, 60, 1, {11, 9}},  // (0.5, 0.866) rounds to (1, 1)
      {-5, -5, 0, 0, 45, 1, {-7, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RotatePoint(c.px, c.py, c.cx, c.cy, c.deg, c.forward), c.expected)
        << c.px << "," << c.py << " by " << c.deg << " forward " << c.forward;
}

TEST(ObjectGeometryTest, GeometryEqualityIgnoresDepthAlphaAndFlags) {
  ObjectState a = State(1, 2, 3, 4, 5), b = a;
  b.z = 7;
  b.alpha = 0.5;
  b.flags = OBJF_CLIP;
  b.clip = {1, 1, 2, 2};
  EXPECT_EQ(StateGeometryEquals(&a, &b), 1);
  // The comparison is exact, so even this small difference in angle counts.
  b.angle = 5.0000001;
  EXPECT_EQ(StateGeometryEquals(&a, &b), 0);
}

TEST(ObjectGeometryTest, TouchesRectCases) {
  struct Case {
    const char* what;
    ObjectState state;
    RECT rect;
    int touches;
  };
  // The last case needs more than the bounds: the turned square's bounds run from 86 to 114 and
  // overlap the rectangle, but its nearest corner (112, 112) is about 17 from the centre along the
  // diagonal, where the square's side is at 10.
  const Case cases[] = {
      {"unrotated overlap", State(10, 10, 4, 4), {11, 11, 20, 20}, 1},
      {"unrotated right edge is exclusive", State(10, 10, 4, 4), {12, 0, 20, 20}, 0},
      {"rotated edges cross", State(100, 100, 20, 20, 45), {110, 90, 130, 110}, 1},
      {"rect around the centre", State(100, 100, 20, 20, 30), {99, 99, 101, 101}, 1},
      {"rect inside the square, centre outside it", State(100, 100, 40, 40, 10), {104, 104, 110, 110}, 1},
      {"far away", State(100, 100, 20, 20, 45), {200, 200, 210, 210}, 0},
      {"beyond the turned square's corner", State(100, 100, 20, 20, 45), {112, 112, 116, 116}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StateTouchesRect(&c.rect, &c.state), c.touches) << c.what;
}

// Pixels an object covers when drawn: the pixel centre lies inside the turned
// rectangle (exact geometry with the layer's degree factor).
std::vector<POINT> RasterisePixels(const ObjectState& s) {
  std::vector<POINT> pixels;
  // Half the diagonal plus a margin of 2, so the loops cover the turned rectangle at any angle.
  const double r = std::sqrt(s.width * s.width + s.height * s.height) / 2 + 2;
  const double radians = s.angle * OBJECT_DEGREES_TO_RADIANS, c = std::cos(radians), sn = std::sin(radians);
  for (int py = int(std::floor(s.y - r)); py <= int(std::ceil(s.y + r)); ++py) {
    for (int px = int(std::floor(s.x - r)); px <= int(std::ceil(s.x + r)); ++px) {
      // Into the object's frame: turn back (clockwise on the screen).
      const double dx = px + 0.5 - s.x, dy = s.y - (py + 0.5);
      const double u = dx * c + dy * sn, v = dy * c - dx * sn;
      // The strict comparison means that a state of width or height 0 covers no pixel.
      if (std::abs(u) < s.width / 2 && std::abs(v) < s.height / 2) pixels.push_back({px, py});
    }
  }
  return pixels;
}

TEST(ObjectGeometryTest, TouchesRectNeverMissesACoveredPixel) {
  // The fixed seed makes a failure repeatable.
  plat::Rng rng(20240131);
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    ObjectState s = State(rng.Below(4000) / 10.0 - 100, rng.Below(4000) / 10.0 - 100, rng.Below(600) / 10.0,
                          rng.Below(600) / 10.0, rng.Below(7200) / 10.0 - 360);
    // Unrotated states follow the cut whole-number bounds instead of pixel centres: centre 10.9
    // with width 4 covers pixel 12, yet its bounds end before 12.
    if (s.angle == 0) s.angle = 1;
    for (const POINT& p : RasterisePixels(s)) {
      // Small rectangles around the pixel, down to the pixel itself.
      const int grow = static_cast<int>(rng.Below(3));
      // Always contains the pixel, as right and bottom are exclusive; when both draws are 0 it is
      // exactly that pixel.
      const RECT rect{p.x - grow, p.y - static_cast<int>(rng.Below(3)), p.x + 1, p.y + 1 + grow};
      ++checked;
      ASSERT_EQ(StateTouchesRect(&rect, &s), 1)
          << "x " << s.x << " y " << s.y << " w " << s.width << " h " << s.height << " angle " << s.angle
          << " pixel " << p.x << "," << p.y << " grow " << grow;
    }
  }
  // Guards against passing with hardly any pixels checked.
  EXPECT_GT(checked, 100000);
}

}  // namespace
