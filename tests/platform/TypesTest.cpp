#include "platform/base/Types.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Types, ColorRefChannels) {
  COLORREF c = RGB(0x12, 0x34, 0x56);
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
  EXPECT_EQ(out, RECT{});
  EXPECT_TRUE(UnionRect(&out, a, b));
  EXPECT_EQ(out, (RECT{0, 0, 20, 20}));
  EXPECT_TRUE(UnionRect(&out, RECT{}, b));
  EXPECT_EQ(out, b);
  EXPECT_TRUE(PtInRect(a, POINT{0, 9}));
  EXPECT_FALSE(PtInRect(a, POINT{10, 9}));
}

}  // namespace
}  // namespace plat
