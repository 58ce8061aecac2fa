/*
 * Checks that log text is cut to a byte limit without splitting a two-byte character, first on
 * FormatLogText and then through the shared daily log into a file. The fixture works in a
 * temporary home under a virtual clock, which fixes the file name and the time stamp.
 */
#include "platform/log/DailyLog.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/base/Clock.h"
#include "tests/platform/TempHome.h"

namespace plat {
namespace {

// The attribute needs a declaration of its own, as GCC refuses it on a definition.
std::string Format(size_t maxBytes, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Format(size_t maxBytes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatLogText(format, args, maxBytes);
  va_end(args);
  return text;
}

// Every log cuts its entries with the same rule: at most the limit, and
// never inside a two-byte character.
TEST(LogText, CutsAtTheLimitOnACharacterBoundary) {
  const std::string pair = "\xD6\xD0";  // one two-byte character
  struct Case {
    const char* name;
    size_t limit;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"short text whole", 8, "abc", "abc"},
      {"exactly the limit", 8, "abcdefgh", "abcdefgh"},
      {"one byte over", 8, "abcdefghi", "abcdefgh"},
      {"pair across the limit", 8, "abcdefg" + pair, "abcdefg"},
      {"pair ending at the limit", 8, "abcdef" + pair + "z", "abcdef" + pair},
      {"far over the limit", 4095, std::string(5000, 'x'), std::string(4095, 'x')},
      {"pair across the daily limit", 4095, std::string(4094, 'x') + pair, std::string(4094, 'x')},
      {"pair across the engine limit", 1023, std::string(1022, 'x') + pair + "yz", std::string(1022, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.limit, "%s", c.text.c_str()), c.expected) << c.name;
  EXPECT_EQ(Format(16, "%d-%s", 42, "id"), "42-id");
}

class DailyLogTest : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    clock_.SetUnixTime(1706706309);  // 2024-01-31 13:05:09
    // The log is shared between tests, so it is reset before and after each one, the second time
    // while the temporary home still stands.
    ResetDailyLog();
  }
  void TearDown() override {
    ResetDailyLog();
    TempHome::TearDown();
  }
  VirtualClock clock_;
  // Declared after clock_, so that it is destroyed first and lets go of a clock that still exists.
  ScopedClock scope_{&clock_};
};

TEST_F(DailyLogTest, TheSharedLogCutsItsEntriesOnACharacterBoundary) {
  SetDailyLog("Game", 0);
  // The text has 4096 bytes; a cut at 4095 would split the pair, so 4094 remain. The time stamp
  // does not count.
  DailyLogPrintf("%s\xD6\xD0", std::string(4094, 'x').c_str());
  EXPECT_EQ(DiskFile("Game20240131.log"), "2024/01/31  13:05:09  " + std::string(4094, 'x') + "\r\n");
}

}  // namespace
}  // namespace plat
