/*
 * Checks the layout of daily log lines and the cut applied to long text, using the fixture's clock
 * for fixed timestamps.
 */
#include "engine/core/kernel/EngineLog.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/core/EngineTestHome.h"

namespace {

using DailyLogTest = EngineTestHome;

TEST_F(DailyLogTest, LinesCarryDateFiveBlanksTimeSixBlanksAndText) {
  WriteDailyLog("first");
  clock_.Advance(2000);
  // The %s inside the argument must come out untouched, since only the format string is expanded.
  WriteDailyLog("path %s loaded", "C:\\100%s\\x");
  EXPECT_EQ(DailyLog(),
            "2024/01/31     09:05:07      first\r\n"
            "2024/01/31     09:05:09      path C:\\100%s\\x loaded\r\n");
}

TEST_F(DailyLogTest, LongTextIsCutAt1023BytesOnACharacterBoundary) {
  // 1022 ASCII bytes then a two-byte character: the pair would straddle the cut.
  std::string text(1022, 'x');
  text += "\xB1\xED";
  text += "tail";
  WriteDailyLog("%s", text.c_str());
  // The lead byte would be byte 1023, so it is dropped too and 1022 remain.
  std::string expected = "2024/01/31     09:05:07      " + std::string(1022, 'x') + "\r\n";
  EXPECT_EQ(DailyLog(), expected);
}

}  // namespace
