/*
 * Checks the daily log through the files it leaves in a temporary folder. The prefix and the
 * virtual clock's date name the file, each entry starts with the local time, and flags choose file
 * and line end. The fixture ends logging around each test, so prefix and flags do not carry over.
 */
#include "net/KrxLog.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/net/LogTestSupport.h"

namespace {

using KrxLog = DailyLogTest;

TEST_F(KrxLog, WritesTimeStampedLinesToTheDailyFileOfThePrefix) {
  KrxLogInit("Game", 0xA001D);
  KrxLogPrintf("text");
  clock_.Advance(2000);
  KrxLogPrintf("id:%ld code:%d", static_cast<long>(201001), -1);
  EXPECT_EQ(ReadLog("Game20240131.log"),
            "2024/01/31  13:05:09  text\r\n"
            "2024/01/31  13:05:11  id:201001 code:-1\r\n");
}

TEST_F(KrxLog, BeforeInitLinesGoToTheDefaultPrefix) {
  KrxLogPrintf("early");
  EXPECT_EQ(ReadLog("KRXLog20240131.log"), "2024/01/31  13:05:09  early\r\n");
}

TEST_F(KrxLog, AnEntryJustAfterMidnightStartsTheNextDaysFile) {
  KrxLogInit("Game", 0);
  // Ten hours, 54 minutes and 50 seconds bring 13:05:09 to 23:59:59, one second short of the next
  // day.
  clock_.SetUnixTime(kJan31At130509 + (23 - 13) * 3600 + (59 - 5) * 60 + (59 - 9));
  KrxLogPrintf("late");
  clock_.Advance(1000);
  KrxLogPrintf("early");
  EXPECT_EQ(ReadLog("Game20240131.log"), "2024/01/31  23:59:59  late\r\n");
  EXPECT_EQ(ReadLog("Game20240201.log"), "2024/02/01  00:00:00  early\r\n");
}

TEST_F(KrxLog, FlagsChooseTheLineEndAndWhetherAnythingIsWritten) {
  KrxLogInit("NoFile", KRXLOG_CRLF);
  KrxLogPrintf("lost");
  // The line end flag alone opens no file.
  EXPECT_EQ(FileCount(), 0u);

  KrxLogInit("Bare", KRXLOG_FILE);
  KrxLogPrintf("a");
  KrxLogPrintf("b");
  EXPECT_EQ(ReadLog("Bare20240131.log"), "2024/01/31  13:05:09  a2024/01/31  13:05:09  b");
}

TEST_F(KrxLog, LongEntriesAreCutAt4095Characters) {
  KrxLogInit("Game", 0);
  std::string longText(5000, 'x');
  KrxLogPrintf("%s", longText.c_str());
  EXPECT_EQ(ReadLog("Game20240131.log"), "2024/01/31  13:05:09  " + std::string(4095, 'x') + "\r\n");
}

}  // namespace
