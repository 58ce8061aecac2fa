/*
 * Checks the free helper functions for integer logarithms, path splitting, file lookup, bounded
 * copies, hex text, random ids and system version flags. The tests share no state, so they can run
 * in any order. Pure lookups are driven from tables, and a failed row prints the input that caused
 * it. The file lookup works on a temporary folder that its own test creates and removes.
 */
#include "net/NetUtils.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(NetUtils, FloorLog2AndPowerOfTwo) {
  struct Case {
    int n, floorLog2, powerOfTwo;
  };
  // Inputs of zero and below give 0 and 1. From 1 up the logarithm rounds down, so 1023 gives 9
  // and 1024 gives 10. A powerOfTwo of -1 marks rows that check the logarithm alone, as 2 to the
  // 1023 fits no int.
  const Case cases[] = {{-5, 0, 1}, {0, 0, 1},     {1, 0, 2},     {2, 1, 4},
                        {3, 1, 8},  {1023, 9, -1}, {1024, 10, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FloorLog2(c.n), c.floorLog2) << c.n;
    if (c.powerOfTwo != -1) {
      EXPECT_EQ(PowerOfTwo(c.n), c.powerOfTwo) << c.n;
    }
  }
  // 30 is the largest exponent whose power still fits a signed 32-bit int.
  EXPECT_EQ(PowerOfTwo(30), 1 << 30);
}

TEST(NetUtils, SplitPathJoinsTheChosenParts) {
  struct Case {
    const char* path;
    int parts;
    const char* expected;
  };
  // The parts value is a bit mask: 1 drive, 2 folder, 4 name, 8 extension. So 3 joins drive and
  // folder, and 12 gives the file name with its extension. The extension starts at the last dot of
  // the file name, so the dot in "dir.d/noext" does not count.
  const Case cases[] = {
      {"C:\\Games\\Kvlm\\Game.exe", 3, "C:\\Games\\Kvlm\\"},
      {"C:\\Games\\Kvlm\\Game.exe", 12, "Game.exe"},
      {"C:\\Games\\Kvlm\\Game.exe", 1, "C:"},
      {"C:\\Games\\Kvlm\\Game.exe", 4, "Game"},
      {"C:\\Games\\Kvlm\\Game.exe", 8, ".exe"},
      {"C:\\Games\\Kvlm\\Game.exe", 15, "C:\\Games\\Kvlm\\Game.exe"},
      {"/opt/kvlm/replay.v1.dived", 2, "/opt/kvlm/"},
      {"/opt/kvlm/replay.v1.dived", 12, "replay.v1.dived"},
      {"/opt/kvlm/replay.v1.dived", 8, ".dived"},
      {"noext", 12, "noext"},
      {"dir.d/noext", 8, ""},
      {"", 15, ""},
      // 9C 5C is one two-byte character whose trail byte is '\\'.
      {"dir\\\x9C\x5C.txt", 12, "\x9C\x5C.txt"},
      {"dir\\\x9C\x5C.txt", 2, "dir\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPath(c.path, c.parts), c.expected) << c.path << " " << c.parts;
}

TEST(NetUtils, PathExistsTellsFilesFromFolders) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvlm-pathexists-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
  // the real folder name afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::filesystem::path folder = pattern;
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // checks look for it.
  std::ofstream(folder / "file.txt") << "x";
  struct Case {
    std::string path;
    int wantFolder, expected;
  };
  // The kind has to match as well as the name: a file asked for as a folder gives 0, and so does
  // the reverse. A wildcard is not expanded, although file.txt would match it.
  const Case cases[] = {
      {(folder / "file.txt").string(), 0, 1},
      {(folder / "file.txt").string(), 1, 0},
      {folder.string(), 1, 1},
      {folder.string(), 0, 0},
      {(folder / "*.txt").string(), 0, 0},
      {(folder / "missing").string(), 1, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PathExists(c.path.c_str(), c.wantFolder), c.expected) << c.path;
  std::filesystem::remove_all(folder);
}

TEST(NetUtils, CopyStringBoundedCopiesLikeStrncpy) {
  char dest[8];
  // The filler shows which bytes a copy wrote and which it left alone.
  std::memset(dest, '#', sizeof dest);
  CopyStringBounded(dest, "abcdef", 3);
  EXPECT_EQ(std::string(dest, 4), "abc#");  // no terminator when cut
  CopyStringBounded(dest, "ab", 5);
  // The explicit length of 6 keeps the embedded zeros in the comparison: two characters, three
  // bytes of padding up to the limit of 5, then the untouched filler.
  EXPECT_EQ(std::string(dest, 6), std::string("ab\0\0\0#", 6));
  // A limit of -1 copies the whole string with its terminator.
  CopyStringBounded(dest, "whole", -1);
  EXPECT_STREQ(dest, "whole");
  CopyStringBounded(nullptr, "x", -1);
  CopyStringBounded(dest, nullptr, -1);
  EXPECT_STREQ(dest, "whole");
}

TEST(NetUtils, BytesToHexAppendsLowercaseDigits) {
  const uint8_t bytes[] = {0x00, 0x7f, 0xAB, 0xff};
  std::string text = "id=";
  BytesToHex(bytes, 4, text);
  EXPECT_EQ(text, "id=007fabff");
  // A count of zero or below appends nothing and keeps the text already there.
  BytesToHex(bytes, 0, text);
  BytesToHex(bytes, -3, text);
  EXPECT_EQ(text, "id=007fabff");
}

TEST(NetUtils, MakeRandomIdFillsOnlyAnEmptyId) {
  char id[32] = {};
  ASSERT_EQ(MakeRandomId(id), 1);
  // 30 digits and the terminator fit the 32-byte buffer.
  ASSERT_EQ(std::strlen(id), 30u);
  for (char ch : std::string(id)) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << ch;

  char other[32] = {};
  MakeRandomId(other);
  EXPECT_STRNE(id, other);

  std::string before = id;
  // An id that is already set gives 0 and stays as it is, so a caller can repeat the call without
  // losing its id.
  EXPECT_EQ(MakeRandomId(id), 0);
  EXPECT_EQ(before, id);
}

TEST(NetUtils, VersionFlagsReportAModernNtSystem) {
  uint32_t flags = 0;
  ASSERT_EQ(GetOsVersionFlags(&flags), 1);
  EXPECT_GE(flags, OSVER_NT4);  // callers read values below the first NT flag as 9x
  EXPECT_TRUE(flags & OSVER_NT_ABOVE_6);
}

}  // namespace
