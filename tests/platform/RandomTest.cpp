/*
 * Checks that seeded generators repeat their sequence and stay in range, and that the kernel
 * source succeeds and varies between calls.
 */
#include "platform/base/Random.h"

#include <gtest/gtest.h>

#include <array>

namespace plat {
namespace {

TEST(Random, SameSeedSameSequence) {
  Rng a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    uint64_t x = a.Next64();
    EXPECT_EQ(x, b.Next64());
    differs |= x != c.Next64();
  }
  EXPECT_TRUE(differs);
}

TEST(Random, BelowIsInRangeAndCoversIt) {
  Rng r(7);
  EXPECT_EQ(r.Below(0), 0u);
  EXPECT_EQ(r.Below(1), 0u);
  std::array<int, 6> seen{};
  for (int i = 0; i < 6000; ++i) {
    uint32_t v = r.Below(6);
    ASSERT_LT(v, 6u);
    ++seen[v];
  }
  // An even spread gives 1000 of each value; 800 leaves room for chance.
  for (int n : seen) EXPECT_GT(n, 800);
}

TEST(Random, KernelBytesVary) {
  uint64_t a = 0, b = 0;
  ASSERT_TRUE(GetRandomBytes(&a, sizeof a));
  ASSERT_TRUE(GetRandomBytes(&b, sizeof b));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace plat
