#include "engine/core/image/NameHash.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(NameHash, KnownTexts) {
  struct Case {
    const char* text;
    ResourceKey key;
  };
  const Case cases[] = {
      {"abc", {822160044, 446371745, 96354}},
      {"", {0, 1315423911, 0}},
      // A byte above 0x7F adds -1 to the signed hashes and 255 to Hash31.
      {"\xff",
       {0x7fffffff, (1315423911u ^ ((1315423911u << 5) + (1315423911u >> 2) - 1u)) & 0x7fffffff, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RsHash(c.text), c.key.rs);
    EXPECT_EQ(JsHash(c.text), c.key.js);
    EXPECT_EQ(Hash31(c.text), c.key.h31);
    EXPECT_EQ(MakeResourceKey(c.text), c.key);
  }
}

TEST(NameHash, HighBytesAreSignedForRsAndJs) {
  // Two bytes: h = c1, then h = c1 * (63689 * 378551) + c2, with 0xb5 = -75
  // and 0xc6 = -58; unsigned bytes would give another key.
  const uint32_t rsUnsigned = ((0xb5u * (63689u * 378551u)) + 0xc6u) & 0x7fffffff;
  uint32_t rsSigned = ((uint32_t(-75) * (63689u * 378551u)) + uint32_t(-58)) & 0x7fffffff;
  EXPECT_EQ(RsHash("\xb5\xc6"), rsSigned);
  EXPECT_NE(RsHash("\xb5\xc6"), rsUnsigned);
  EXPECT_EQ(Hash31("\xb5\xc6"), 0xb5u * 31 + 0xc6u);
}

TEST(NameHash, CaseMatters) {
  EXPECT_NE(MakeResourceKey("Card.imge"), MakeResourceKey("card.imge"));
}

TEST(NameHash, ExtensionHashIsRsHash) {
  EXPECT_EQ(HashExtension(".imge"), RsHash(".imge"));
}

TEST(ResourceKeyOrder, UnsignedLexicographic) {
  struct Case {
    ResourceKey a, b;
    bool aFirst;
  };
  const Case cases[] = {
      {{1, 0, 0}, {2, 0, 0}, true},
      {{2, 0, 0}, {1, 9, 9}, false},
      {{1, 1, 5}, {1, 2, 0}, true},
      // Only h31 differs, one with its top bit set: that one orders after.
      {{1, 2, 0x80000000u}, {1, 2, 0x7fffffffu}, false},
      {{1, 2, 0x7fffffffu}, {1, 2, 0x80000000u}, true},
      {{1, 2, 3}, {1, 2, 3}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareResourceKeys(c.a, c.b), c.aFirst);
}

TEST(ResourceKeyOrder, OrdersAMap) {
  std::map<ResourceKey, int, ResourceKeyLess> table;
  table[{5, 0, 0x80000001u}] = 3;
  table[{5, 0, 1}] = 2;
  table[{4, 0xffffffffu, 0}] = 1;
  int expected = 1;
  for (const auto& [key, value] : table) EXPECT_EQ(value, expected++);
}

}  // namespace
