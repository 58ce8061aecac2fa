/*
 * Checks the splitting of comma-separated text into strings and into typed text values. Both
 * splitters fill a vector passed by the caller and return a count, which the tests compare with
 * the expected fields.
 */
#include "engine/core/kernel/CommaLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SplitCommaListTest, KeepsEmptyFieldsButNotATrailingComma) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  };
  // A comma closes the field before it, and leftover text adds a field only when it is not empty,
  // so "," gives one empty field.
  const Case cases[] = {
      {"a,,b,", {"a", "", "b"}}, {",a", {"", "a"}}, {"", {}},         {"a", {"a"}},
      {" a , b", {" a ", " b"}}, {",", {""}},       {",,", {"", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list;
    EXPECT_EQ(SplitCommaList(c.text, list), c.fields.size()) << c.text;
    EXPECT_EQ(list, c.fields) << c.text;
  }
}

TEST(SplitCommaListTest, AppendsAndReturnsTheNewSize) {
  std::vector<std::string> list = {"old"};
  // The count includes the entry already there: 1 + 2 = 3.
  EXPECT_EQ(SplitCommaList("x,y", list), 3u);
  EXPECT_EQ(list, (std::vector<std::string>{"old", "x", "y"}));
  EXPECT_EQ(SplitCommaList("", list), 3u);
}

TEST(SplitTextValuesTest, ValuesAreTextTypedWithFlagZero) {
  std::vector<TextValue> values;
  ASSERT_EQ(SplitTextValues("12,,TRUE", values), 3u);
  EXPECT_EQ(values[0].GetText(), "12");
  EXPECT_EQ(values[0].ToInt(), 12);
  EXPECT_EQ(values[1].GetText(), "");
  EXPECT_EQ(values[2].ToBool(), 1);
  for (const TextValue& v : values) {
    EXPECT_EQ(v.type, kTextValueTypeText);
    EXPECT_EQ(v.flag, 0);
  }
}

}  // namespace
