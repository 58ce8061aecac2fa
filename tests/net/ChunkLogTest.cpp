/*
 * Checks which lines JoinMessageChunks leaves in the daily log when it is given malformed records,
 * and that well-formed input leaves no log file. Records are built by hand with a length field
 * that need not match the bytes after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/MessageChunks.h"
#include "platform/base/Bytes.h"
#include "tests/net/LogTestSupport.h"

namespace {

using ChunkLog = DailyLogTest;

std::vector<uint8_t> Record(int32_t length, size_t bytes) {
  std::vector<uint8_t> record(4 + bytes, 0x61);
  plat::PutI32(record.data(), 0, length);
  return record;
}

TEST_F(ChunkLog, BadRecordLengthsFailAndLeaveTheirLines) {
  KrxLogInit("Game", 0xA001D);
  struct Case {
    std::vector<uint8_t> records;
    const char* line;
  };
  // The limit passed below is 4000: the first record is complete but one byte over it, the second
  // has a negative length, and the third promises 100 bytes but carries 50.
  const Case cases[] = {
      {Record(4001, 4001), "packet length error! len = 4001"},
      {Record(-5, 8), "packet decompose error! len = -5"},
      {Record(100, 50), "packet decompose error! len = 100"},
  };
  // Grows with each case, because the calls append to one file.
  std::string expected;
  for (const auto& c : cases) {
    CByteStream out;
    EXPECT_EQ(JoinMessageChunks(c.records.data(), c.records.size(), out, 4000), 0) << c.line;
    EXPECT_EQ(out.GetSize(), 0u);
    expected += std::string("2024/01/31  13:05:09  ") + c.line + "\r\n";
  }
  EXPECT_EQ(ReadLog("Game20240131.log"), expected);
}

TEST_F(ChunkLog, GoodRecordsLeaveNoLine) {
  auto records = Record(3, 3);
  records.insert(records.end(), {0, 0, 0, 0});  // a trailing short piece is not a record
  CByteStream out;
  EXPECT_EQ(JoinMessageChunks(records.data(), records.size(), out, 4000), 1);
  EXPECT_EQ(out.GetSize(), 3u);
  EXPECT_EQ(FileCount(), 0u);
}

}  // namespace
