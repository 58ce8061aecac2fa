/*
 * Checks the run log and the switch that turns log files off. Lines carry the virtual clock's time
 * and end in CRLF, and starting the log empties it first.
 */
#include "engine/core/kernel/RunLog.h"

#include <gtest/gtest.h>

#include "engine/core/kernel/EngineLog.h"
#include "platform/log/DailyLog.h"
#include "tests/engine/core/EngineTestHome.h"

namespace {

// 2013-03-05 09:07:03, read by the virtual clock as local time.
constexpr int64_t kMar5At090703 = 1362474423;

using RunLogTest = EngineTestHome;

TEST_F(RunLogTest, StartEmptiesTheLogThenLinesAreAppended) {
  clock_.SetUnixTime(kMar5At090703);
  WriteRunLog("left from the last run");
  StartRunLog();
  WriteRunLog("abc");
  // 61 seconds take the stamp from 09:07:03 to 09:08:04.
  clock_.Advance(61000);
  // The argument contains %d itself and must come out unchanged, so the finished text may not be
  // formatted a second time.
  WriteRunLog("res \"%s\" does not exists!", "100%d.png");
  EXPECT_EQ(ReadHomeFile("GameRun.log"),
            "2013/03/05     09:07:03     GameCore Start\r\n"
            "2013/03/05     09:07:03     abc\r\n"
            "2013/03/05     09:08:04     res \"100%d.png\" does not exists!\r\n");
}

TEST_F(RunLogTest, LogFilesCanBeTurnedOff) {
  plat::SetLogFilesEnabled(false);
  StartRunLog();
  WriteRunLog("not written");
  WriteDailyLog("not written either");
  plat::DailyLogPrintf("nor this");
  plat::SetLogFilesEnabled(true);
  EXPECT_TRUE(std::filesystem::is_empty(home_)) << "no log file at all";
  WriteDailyLog("back on");
  EXPECT_EQ(DailyLog(), "2024/01/31     09:05:07      back on\r\n");
}

TEST_F(RunLogTest, LongTextsAreCut) {
  StartRunLog();
  std::string text(3000, 'y');
  WriteRunLog("%s", text.c_str());
  std::string log = ReadHomeFile("GameRun.log");
  // The limit of 1023 characters applies to the text alone; the time stamp and line end are added
  // around it.
  EXPECT_NE(log.find("     " + std::string(1023, 'y') + "\r\n"), std::string::npos);
  EXPECT_EQ(log.find(std::string(1024, 'y')), std::string::npos);
}

TEST_F(RunLogTest, AnUnopenableLogLosesTheLineQuietly) {
  // A folder with the log's name makes opening the file fail.
  std::filesystem::create_directories(home_ + "GameRun.log");
  StartRunLog();
  WriteRunLog("lost");
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "GameRun.log"));
}

}  // namespace
