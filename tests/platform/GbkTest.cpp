#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace plat {
namespace {

// The compiler turns the UTF-8 source text into GBK bytes.
TEST(Gbk, QuotedTextsInTheSourceAreGbkBytes) {
  std::string s = "中文";
  EXPECT_EQ(s, "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(std::string("游戏玩家"), "\xD3\xCE\xCF\xB7\xCD\xE6\xBC\xD2");
  EXPECT_EQ(sizeof("错误的记分错误，记分总和不为0!") - 1, 30u);
}

TEST(Gbk, LeadAndTrailBytes) {
  EXPECT_FALSE(IsGbkLeadByte(0x80));
  EXPECT_TRUE(IsGbkLeadByte(0x81));
  EXPECT_TRUE(IsGbkLeadByte(0xFE));
  EXPECT_FALSE(IsGbkLeadByte(0xFF));
  EXPECT_TRUE(IsGbkTrailByte(0x40));
  EXPECT_FALSE(IsGbkTrailByte(0x7F));
  EXPECT_FALSE(IsGbkTrailByte(0x3F));
}

TEST(Gbk, CutsNeverSplitACharacter) {
  const std::string text = "ab\xD6\xD0\xCE\xC4";  // "ab中文"
  struct Case {
    size_t limit;
    size_t expected;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}, {100, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(GbkCutLength(text, c.limit), c.expected);
  }
  // A lone lead byte at the end is one byte of its own.
  EXPECT_EQ(GbkCutLength("a\xD6", 2), 2u);
  // A lead byte with a byte that cannot trail it is one byte too.
  EXPECT_EQ(GbkCutLength("\xD6\x20x", 2), 2u);
}

TEST(Gbk, CopyIntoAFixedBuffer) {
  char buf[6];
  std::memset(buf, 'X', sizeof buf);
  CopyGbk(buf, sizeof buf, "ab\xD6\xD0\xCE\xC4");  // 5 bytes of room: "ab中"
  EXPECT_STREQ(buf, "ab\xD6\xD0");
  EXPECT_EQ(buf[5], 0);
}

TEST(Gbk, PreviousCharacterStart) {
  const std::string text =
      "a\xD6\xD0"
      "b";
  EXPECT_EQ(GbkPrevCharStart(text, 4), 3u);
  EXPECT_EQ(GbkPrevCharStart(text, 3), 1u);
  EXPECT_EQ(GbkPrevCharStart(text, 1), 0u);
}

TEST(Gbk, ConversionRoundTrips) {
  std::string utf8;
  ASSERT_TRUE(
      GbkToUtf8("\xD6\xD0\xCE\xC4"
                "x",
                utf8));
  EXPECT_EQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87x");
  std::string back;
  ASSERT_TRUE(Utf8ToGbk(utf8, back));
  EXPECT_EQ(back,
            "\xD6\xD0\xCE\xC4"
            "x");
  std::u32string ucs;
  ASSERT_TRUE(
      GbkToUcs4("\xD6\xD0"
                "A",
                ucs));
  EXPECT_EQ(ucs, (std::u32string{0x4E2D, 'A'}));
  std::string gbk;
  ASSERT_TRUE(Ucs4ToGbk(ucs, gbk));
  EXPECT_EQ(gbk,
            "\xD6\xD0"
            "A");
}

TEST(Gbk, InvalidInputIsReported) {
  std::string out;
  // A lead byte followed by a byte that cannot trail.
  EXPECT_FALSE(GbkToUtf8("a\x81\x20", out));
  // A lone lead byte at the end.
  EXPECT_FALSE(GbkToUtf8("ab\xD6", out));
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(GbkToUtf8Lossy("ab\xD6"), "ab?");
  // A character with no GBK form.
  EXPECT_FALSE(Utf8ToGbk("\xF0\x9F\x98\x80", out));
  EXPECT_EQ(Utf8ToGbkLossy("a\xF0\x9F\x98\x80"
                           "b"),
            "a?b");
  // Broken UTF-8.
  EXPECT_FALSE(Utf8ToGbk("\xE4\xB8", out));
  std::string gbk;
  EXPECT_FALSE(Ucs4ToGbk(std::u32string{0x1F600}, gbk));
}

}  // namespace
}  // namespace plat
