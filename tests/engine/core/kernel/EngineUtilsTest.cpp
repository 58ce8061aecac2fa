/*
 * Covers a set of small engine helpers: the daily log, comma lists, text values, path pieces,
 * program-folder files, folder creation, error boxes and zlib compression. Pure text and
 * compression functions are tested with plain tables of inputs and expected results. Those that
 * touch the disk, the clock or message boxes run on a shared fixture, which supplies a home
 * folder, a settable clock and a list of the boxes shown. Tests of files usually write through one
 * helper and look at the result through another or directly on disk.
 */
#include "engine/core/kernel/EngineUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "tests/engine/core/EngineTestHome.h"

namespace fs = std::filesystem;

namespace {

using DailyLogTest = EngineTestHome;

TEST_F(DailyLogTest, LinesCarryDateFiveBlanksTimeSixBlanksAndText) {
  WriteDailyLog("first");
  // Moving the clock by 2000 ms turns 09:05:07 into 09:05:09 on the next line.
  clock_.Advance(2000);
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
  // Cutting at 1023 would leave half a character, so the text ends one byte earlier, and the tail
  // is lost with it.
  std::string expected = "2024/01/31     09:05:07      " + std::string(1022, 'x') + "\r\n";
  EXPECT_EQ(DailyLog(), expected);
}

TEST(SplitCommaListTest, KeepsEmptyFieldsButNotATrailingComma) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  };
  // Blanks around a field are kept, and empty text gives no field at all, while ",," gives two
  // empty ones.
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
  EXPECT_EQ(SplitCommaList("x,y", list), 3u);
  EXPECT_EQ(list, (std::vector<std::string>{"old", "x", "y"}));
  // Splitting empty text adds nothing but still returns the current size, not 0.
  EXPECT_EQ(SplitCommaList("", list), 3u);
}

TEST(SplitTextValuesTest, ValuesAreTextTypedWithFlagZero) {
  std::vector<TextValue> values;
  ASSERT_EQ(SplitTextValues("12,,TRUE", values), 3u);
  EXPECT_EQ(values[0].GetText(), "12");
  EXPECT_EQ(values[0].ToInt(), 12);
  EXPECT_EQ(values[1].GetText(), "");
  // The text "TRUE" converts to 1 although it is not a number.
  EXPECT_EQ(values[2].ToBool(), 1);
  for (const TextValue& v : values) {
    EXPECT_EQ(v.type, kTextValueTypeText);
    EXPECT_EQ(v.flag, 0);
  }
}

TEST(TextValueTest, ToIntAndToBool) {
  struct Case {
    const char* text;
    int32_t asInt;
    int32_t asBool;
  };
  // Only the exact text "TRUE" becomes 1 as a bool; other text takes its integer value, so "2"
  // stays 2. Number parsing skips a leading blank, stops at the first non-digit (" -7x" gives -7)
  // and saturates at the int32_t limits.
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
  // With fewer than two quotes the text comes back whole. Inner quotes survive, as x"a"b"y gives
  // a"b.
  const Case cases[] = {
      {"\"Arial\"", "Arial"}, {"Arial", "Arial"}, {"\"Arial", "\"Arial"},
      {"x\"a\"b\"y", "a\"b"}, {"\"\"", ""},       {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetQuotedText(c.text), c.expected) << c.text;
}

TEST(PathPiecesTest, TitleAndExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* title;
    const char* nameLowerExt;
  };
  // The extension starts at the last dot of the file name and includes that dot; a dot in a folder
  // name does not count. Only the extension is lowered, so Pack.Tar.GZ becomes Pack.Tar.gz.
  const Case cases[] = {
      {"skins\\Card.PNG", ".png", "Card", "Card.png"},
      {"a/b/Pack.Tar.GZ", ".gz", "Pack.Tar", "Pack.Tar.gz"},
      {"NoExt", "", "NoExt", "NoExt"},
      {"dir.D\\file", "", "file", "file"},
      // 0x81 0x5C is one character whose trail byte is a backslash.
      {"d\\x\x81\x5C.BMP", ".bmp", "x\x81\x5C", "x\x81\x5C.bmp"},
      {"folder\\", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetLowerExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(GetFileTitle(c.path), c.title) << c.path;
    EXPECT_EQ(GetFileNameLowerExt(c.path), c.nameLowerExt) << c.path;
  }
}

TEST(LowerCaseAsciiTest, LeavesTwoByteCharactersAlone) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The literals are split after \xB1 because B and C are hex digits and would otherwise join the
  // escape.
  const Case cases[] = {
      {"ABC xyz", "abc xyz"},
      {"A\xB1"
       "BC",
       "a\xB1"
       "Bc"},                // 'B' trails the lead byte
      {"AB\xB1", "ab\xB1"},  // a lone lead byte at the end
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    LowerCaseAscii(text);
    EXPECT_EQ(text, c.expected);
  }
}

using ProgramPathTest = EngineTestHome;

TEST_F(ProgramPathTest, ProgramFilePathsAreIndependentStrings) {
  // Two results are used in one expression, so a buffer shared between calls would make both
  // halves alike.
  std::string both = GetProgramFilePath("a.ini") + "|" + GetProgramFilePath("skins\\b.ini");
  EXPECT_EQ(both, home_ + "a.ini|" + home_ + "skins/b.ini");
  // A 600-character name shows that the path is not cut to a fixed length.
  std::string longName(600, 'n');
  EXPECT_EQ(GetProgramFilePath(longName), home_ + longName);
  EXPECT_EQ(GetProgramDir(), home_);
}

TEST_F(ProgramPathTest, ExistenceOfFilesAndFolders) {
  fs::create_directories(home_ + "skins");
  std::ofstream(home_ + "skins/skin.ini") << "x";
  EXPECT_TRUE(ProgramFileExists("skins\\skin.ini"));
  EXPECT_TRUE(ProgramFileExists("SKINS\\Skin.INI"));  // names on disk match without case
  EXPECT_TRUE(ProgramFileExists("skins"));
  EXPECT_TRUE(FileExists(home_ + "skins\\skin.ini"));
  EXPECT_FALSE(ProgramFileExists("skins\\other.ini"));
  EXPECT_FALSE(FileExists(""));
}

using WholeFileTest = EngineTestHome;

TEST_F(WholeFileTest, WriteThenReadBackWithTerminatingZero) {
  fs::create_directories(home_ + "sub");
  // The array has no terminator, so sizeof is exactly 4, and the zero in the middle proves that
  // length, not a terminator, decides what is written.
  const char data[] = {'a', '\0', 'b', '\xff'};
  EXPECT_EQ(WriteWholeFile("sub\\f.bin", data, sizeof data), 1);
  std::optional<std::string> read = ReadWholeFile(home_ + "sub/f.bin");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::string(data, sizeof data));
  EXPECT_EQ(read->c_str()[read->size()], '\0');
}

TEST_F(WholeFileTest, ChineseNamesRoundTrip) {
  EXPECT_EQ(WriteWholeFile("录像.dat", "xyz", 3), 1);
  EXPECT_EQ(ReadWholeFile("录像.dat").value_or(""), "xyz");
  // Reading the name as UTF-8 bytes checks what is really on disk, which a round trip through the
  // two helpers alone would not show.
  EXPECT_EQ(ReadHomeFile(reinterpret_cast<const char*>(u8"录像.dat")), "xyz");
}

TEST_F(WholeFileTest, WriteFailures) {
  // Writing does not create missing parent folders.
  EXPECT_EQ(WriteWholeFile("missing\\f.bin", "x", 1), 0);
  EXPECT_EQ(WriteWholeFile("", "x", 1), 0);
  // An empty record counts as not written but leaves an empty file.
  EXPECT_EQ(WriteWholeFile("empty.bin", "", 0), 0);
  EXPECT_EQ(ReadHomeFile("empty.bin"), "");
}

TEST_F(WholeFileTest, UnreadableFilesGiveNothingAndALogLine) {
  EXPECT_FALSE(ReadWholeFile(""));
  // An empty name fails before anything is logged, so the log file does not exist yet.
  EXPECT_EQ(DailyLog(), "<missing>");
  // The %s in the name must appear literally in the log line, so the name cannot serve as a format
  // string.
  EXPECT_FALSE(ReadWholeFile("no%s.bin"));
  fs::create_directories(home_ + "folder");
  EXPECT_FALSE(ReadWholeFile("folder"));
  EXPECT_EQ(DailyLog(),
            "2024/01/31     09:05:07      文件no%s.bin 打开失败!\r\n"
            "2024/01/31     09:05:07      文件folder 打开失败!\r\n");
}

using CreateDirectoryTreeTest = EngineTestHome;

TEST_F(CreateDirectoryTreeTest, DoubledAndTrailingSeparators) {
  struct Case {
    std::string path;
    bool create;
    int result;
    std::vector<std::string> existAfter;
    std::vector<std::string> missingAfter;
  };
  // Each row sees the folders left by earlier rows: the fifth expects a/b to exist but x to be
  // missing, and with create off it must not add x.
  const Case cases[] = {
      {"a\\\\b\\c\\", false, 0, {}, {"a"}},
      {"a\\\\b\\c\\", true, 1, {"a", "a/b", "a/b/c"}, {}},
      {"a\\b\\c", false, 1, {"a/b/c"}, {}},
      {home_ + "d//e/", true, 1, {"d", "d/e"}, {}},
      {"a\\b\\x\\\\y", false, 0, {}, {"a/b/x"}},
      // A relative path of one part is a folder of the program folder.
      {"one", false, 0, {}, {"one"}},
      {"one\\", true, 1, {"one"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDirectoryTree(c.path, c.create), c.result) << c.path;
    for (const auto& d : c.existAfter) EXPECT_TRUE(fs::is_directory(home_ + d)) << c.path << " " << d;
    for (const auto& d : c.missingAfter) EXPECT_FALSE(fs::exists(home_ + d)) << c.path << " " << d;
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CreateDirectoryTreeTest, AFileInTheWayFailsWithABox) {
  std::ofstream(home_ + "plain") << "x";
  EXPECT_EQ(CreateDirectoryTree("plain\\sub", true), 0);
  // One failed part raises one box, which names that part and not the whole path.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Build   Directoryplain   Fail!");
  EXPECT_FALSE(boxes_[0].error);
}

TEST_F(CreateDirectoryTreeTest, ARootHasASinglePart) {
  EXPECT_EQ(CreateDirectoryTree("/", true), 1);
}

TEST_F(ProgramPathTest, LastErrorBoxNamesWhatFailedAndWhy) {
  // The box text is built from errno, so it must be set immediately before the call.
  errno = ENOENT;
  ShowLastErrorBox("open");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, std::string("open 由于以下错误而失败: ") + std::strerror(ENOENT));
  EXPECT_EQ(boxes_[0].caption, "错误");
  EXPECT_TRUE(boxes_[0].error);
}

std::vector<uint8_t> RandomBytes(size_t n) {
  // The fixed seed gives the same bytes on every run, so size comparisons on them are repeatable.
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

TEST(CompressionTest, RoundTrips) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::string text(5000, 'a');
  const Case cases[] = {
      {"repetitive", std::vector<uint8_t>(text.begin(), text.end())},
      {"incompressible", RandomBytes(3000)},
      {"one byte", {42}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> packed = CompressData(c.data.data(), c.data.size());
    ASSERT_FALSE(packed.empty()) << c.name;
    EXPECT_EQ(packed[0], 0x78) << c.name;  // a zlib stream header
    // The length goes in as the room for the output and comes back as the number of bytes
    // unpacked.
    size_t length = c.data.size();
    std::vector<uint8_t> unpacked = UncompressData(length, packed.data(), packed.size());
    EXPECT_EQ(length, c.data.size()) << c.name;
    EXPECT_EQ(unpacked, c.data) << c.name;
  }
}

TEST(CompressionTest, IncompressibleDataComesOutLonger) {
  std::vector<uint8_t> data = RandomBytes(3000);
  // Random bytes offer nothing to squeeze, so the stream's header, block data and checksum come on
  // top of the 3000.
  EXPECT_GT(CompressData(data.data(), data.size()).size(), data.size());
}

TEST(CompressionTest, DamagedOrOversizedStreamsReportZero) {
  std::vector<uint8_t> data = RandomBytes(100);
  std::vector<uint8_t> packed = CompressData(data.data(), data.size());
  // Room for 50 bytes cannot hold the 100 packed ones. The returned vector still has 50 entries,
  // so failure shows only in the length being 0.
  size_t shortLength = 50;
  std::vector<uint8_t> out = UncompressData(shortLength, packed.data(), packed.size());
  EXPECT_EQ(shortLength, 0u);
  EXPECT_EQ(out.size(), 50u);
  // Flipping bits in the middle spoils the coding or the checksum that zlib verifies at the end.
  packed[packed.size() / 2] ^= 0x55;
  size_t length = 100;
  UncompressData(length, packed.data(), packed.size());
  EXPECT_EQ(length, 0u);
  // Empty input gives an empty vector, not a stream holding just a header and checksum.
  EXPECT_TRUE(CompressData("", 0).empty());
}

}  // namespace
