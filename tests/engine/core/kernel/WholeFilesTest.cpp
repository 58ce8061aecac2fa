/*
 * Writes files through the engine's file functions into the home folder the fixture supplies and
 * reads them back, comparing the answers, the bytes and the log.
 */
#include "engine/core/kernel/WholeFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/core/EngineTestHome.h"

namespace fs = std::filesystem;

namespace {

using WholeFileTest = EngineTestHome;

TEST_F(WholeFileTest, WriteThenReadBackWithTerminatingZero) {
  fs::create_directories(home_ + "sub");
  // The zero in the middle shows that the given length, and not a terminator, decides how much is
  // written.
  const char data[] = {'a', '\0', 'b', '\xff'};
  // A relative name is taken from the home folder and its backslash separates folders, as the read
  // by full path confirms.
  EXPECT_EQ(WriteWholeFile("sub\\f.bin", data, sizeof data), 1);
  std::optional<std::string> read = ReadWholeFile(home_ + "sub/f.bin");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::string(data, sizeof data));
  EXPECT_EQ(read->c_str()[read->size()], '\0');
}

TEST_F(WholeFileTest, ChineseNamesRoundTrip) {
  EXPECT_EQ(WriteWholeFile("录像.dat", "xyz", 3), 1);
  EXPECT_EQ(ReadWholeFile("录像.dat").value_or(""), "xyz");
  EXPECT_EQ(ReadHomeFile(reinterpret_cast<const char*>(u8"录像.dat")), "xyz");
}

TEST_F(WholeFileTest, WriteFailures) {
  EXPECT_EQ(WriteWholeFile("missing\\f.bin", "x", 1), 0);
  EXPECT_EQ(WriteWholeFile("", "x", 1), 0);
  // An empty record counts as not written but leaves an empty file.
  EXPECT_EQ(WriteWholeFile("empty.bin", "", 0), 0);
  EXPECT_EQ(ReadHomeFile("empty.bin"), "");
}

TEST_F(WholeFileTest, UnreadableFilesGiveNothingAndALogLine) {
  EXPECT_FALSE(ReadWholeFile(""));
  EXPECT_EQ(DailyLog(), "<missing>");
  // The %s has to reach the log as it stands, which shows that the name isn't used as a format
  // string.
  EXPECT_FALSE(ReadWholeFile("no%s.bin"));
  fs::create_directories(home_ + "folder");
  EXPECT_FALSE(ReadWholeFile("folder"));
  EXPECT_EQ(DailyLog(),
            "2024/01/31     09:05:07      文件no%s.bin 打开失败!\r\n"
            "2024/01/31     09:05:07      文件folder 打开失败!\r\n");
}

}  // namespace
