/*
 * Turns short texts into integers, booleans and unquoted strings and compares each result with a
 * table row; a failure prints the text that caused it.
 */
#include "engine/core/kernel/TextValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextValueTest, ToIntAndToBool) {
  struct Case {
    const char* text;
    int32_t asInt;
    int32_t asBool;
  };
  // Just the exact word TRUE becomes 1. Other text goes by its leading number, so ToBool can give
  // 2 or -7, and numbers out of range stop at the limits.
  const Case cases[] = {
      {"TRUE", 0, 1},  {"true", 0, 0},
      {"FALSE", 0, 0}, {"False", 0, 0},
      {"2", 2, 2},     {" -7x", -7, -7},
      {"", 0, 0},      {"99999999999", INT32_MAX, INT32_MAX},
      {"TRUE ", 0, 0}, {"-99999999999", INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    TextValue v{c.text};
    EXPECT_EQ(v.ToInt(), c.asInt) << c.text;
    EXPECT_EQ(v.ToBool(), c.asBool) << c.text;
  }
  TextValue v;
  v.SetType(3, 9);
  EXPECT_EQ(v.type, 3);
  EXPECT_EQ(v.flag, 9);
}

TEST(GetQuotedTextTest, TakesWhatLiesBetweenTheFirstAndLastQuote) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"\"Arial\"", "Arial"}, {"Arial", "Arial"}, {"\"Arial", "\"Arial"},
      {"x\"a\"b\"y", "a\"b"}, {"\"\"", ""},       {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetQuotedText(c.text), c.expected) << c.text;
}

}  // namespace
