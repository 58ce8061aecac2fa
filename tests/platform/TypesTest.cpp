/*
 * Pins down the value conventions of the basic types: the byte order of colours, the half-open
 * edges of rectangles and the clamping of 64-bit values to 32 bits.
 */
#include "platform/base/Types.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/base/Saturate.h"

namespace plat {
namespace {

TEST(Types, ColorRefChannels) {
  COLORREF c = RGB(0x12, 0x34, 0x56);
  // Red is the lowest byte, so the channels read backwards in the number.
  EXPECT_EQ(c, 0x563412u);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(c), 0x56);
  EXPECT_EQ(RGB(255, 0, 255), 0xFF00FFu);
}

TEST(Types, RectOperations) {
  RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, out;
  EXPECT_TRUE(IntersectRect(&out, a, b));
  EXPECT_EQ(out, (RECT{5, 5, 10, 10}));
  EXPECT_FALSE(IntersectRect(&out, a, RECT{10, 0, 20, 10}));  // touching edges do not overlap
  // A failed intersection still writes its output, clearing the earlier result.
  EXPECT_EQ(out, RECT{});
  EXPECT_TRUE(UnionRect(&out, a, b));
  EXPECT_EQ(out, (RECT{0, 0, 20, 20}));
  // An empty rectangle adds nothing; counting its corner 0,0 would stretch the result to
  // 0,0,20,20.
  EXPECT_TRUE(UnionRect(&out, RECT{}, b));
  EXPECT_EQ(out, b);
  EXPECT_TRUE(PtInRect(a, POINT{0, 9}));
  EXPECT_FALSE(PtInRect(a, POINT{10, 9}));
}

TEST(Types, WideValuesStopAtTheEndsOfThe32BitRange) {
  struct Case {
    int64_t wide;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {-5, -5},
      {INT32_MAX, INT32_MAX},
      {int64_t{INT32_MAX} + 1, INT32_MAX},
      {INT32_MIN, INT32_MIN},
      {int64_t{INT32_MIN} - 1, INT32_MIN},
      {INT64_MAX, INT32_MAX},
      {INT64_MIN, INT32_MIN},
      {int64_t{1} << 32, INT32_MAX},  // would wrap to 0
  };
  for (const Case& c : cases) EXPECT_EQ(ClampToInt32(c.wide), c.expected) << c.wide;
}

}  // namespace
}  // namespace plat
