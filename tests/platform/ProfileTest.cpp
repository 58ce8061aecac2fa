/*
 * Checks the INI profile calls against real files in a temporary home folder: a test puts bytes on
 * disk, calls the functions, then compares the returned text or the whole file left behind. Most
 * tests run a table of rows through one loop, and a trace names the row that failed. File text is
 * treated as GBK bytes, so several rows hold two-byte characters whose second byte looks like a
 * letter or a bracket. The last test skips the disk and checks that parsing and printing a
 * document loses nothing.
 */
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/profile/IniDocument.h"
#include "platform/profile/Profile.h"
#include "tests/platform/TempHome.h"

namespace plat {
namespace {

// "中文字" in GBK, and two characters whose trail bytes are the letters 'A' and 'a'.
constexpr const char* kZhongWenZi = "\xD6\xD0\xCE\xC4\xD7\xD6";
// Folding case byte by byte would turn 0x41 into 0x61 and make this name equal to the next one;
// the tests need the two to stay different.
constexpr const char* kTrailUpperA = "\x81\x41";
constexpr const char* kTrailLowerA = "\x81\x61";
// A character whose trail byte is ']'.
constexpr const char* kTrailBracket = "\x81\x5D";

class ProfileTest : public TempHome {
 protected:
  // Written with a backslash, while the disk helpers below use '/'. Both must reach the same file,
  // or the calls would not see what PutIni wrote.
  static constexpr const char* kPath = "cfg\\Game.ini";
  void PutIni(const std::string& text) { PutDiskFile("cfg/Game.ini", text); }
  std::string Ini() const { return DiskFile("cfg/Game.ini"); }
  // The text GetPrivateProfileString copies, checked against its result and NUL.
  std::string Get(const char* section, const char* key, const char* def, uint32_t size = 256) {
    // The spare byte keeps buf[n] in bounds when a faulty call returns n == size, since EXPECT_LT
    // does not stop the function. The 'X' fill makes a missing NUL show.
    std::vector<char> buf(size + 1, 'X');
    uint32_t n = GetPrivateProfileString(section, key, def, buf.data(), size, kPath);
    // The size counts the NUL, so at most size - 1 bytes of text come back. A size of 0 can never
    // pass here; that case calls the function directly.
    EXPECT_LT(n, size);
    EXPECT_EQ(buf[n], '\0');
    return std::string(buf.data(), n);
  }
};

// All rows read one file with repeated names. Music is 1 in the first [GameSet] and 9 in the
// second, and the first one wins, yet Later is found although only the second section has it.
TEST_F(ProfileTest, ReadsValuesWithDefaultsAndCaps) {
  PutIni(std::string("; comment\r\n"
                     "[GameSet]\r\n"
                     "Music = 1 \r\n"
                     "Name=\"  quoted  \"\r\n"
                     "Single='x'\r\n"
                     "Mixed=\"x'\r\n"
                     "Empty=\r\n"
                     "NoEquals\r\n"
                     "\r\n"
                     "[ Deposit ]\r\n"
                     "Save=100|200|300\r\n"
                     "Zh=") +
         kZhongWenZi +
         "\r\n"
         "[GameSet]\r\n"
         "Later=2\r\n"
         "Music=9\r\n"
         "[\xD6\xD0]\r\n"
         "k=v\r\n"
         "[" +
         kTrailUpperA +
         "]\r\n"
         "t=upper\r\n"
         "[" +
         kTrailBracket +
         "]\r\n"
         "b=bracket\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    uint32_t size;
    std::string expected;
  };
  // Cuts are by bytes but stop at whole characters. With size 4 there is room for 3 bytes: "100"
  // fits exactly, while of the GBK text only one 2-byte character fits and the third byte stays
  // unused.
  const Case cases[] = {
      {"GAMESET", "music", "d", 256, "1"},  // names without case, value trimmed
      {" gameset ", " MUSIC ", "d", 256, "1"},
      {"GameSet", "Name", "d", 256, "  quoted  "},  // quotes removed, what they hold kept
      {"GameSet", "Single", "d", 256, "x"},
      {"GameSet", "Mixed", "d", 256, "\"x'"},
      {"GameSet", "Empty", "d", 256, ""},  // present but empty: not the default
      {"GameSet", "NoEquals", "d", 256, "d"},
      {"GameSet", "Later", "d", 256, "2"},  // a second section of the same name counts
      {"GameSet", "None", "dflt", 256, "dflt"},
      {"None", "Music", "dflt", 256, "dflt"},
      {"None", "Music", "d  \t", 256, "d"},  // trailing blanks of the default go
      {"None", "Music", "  d", 256, "  d"},
      {"None", "Music", nullptr, 256, ""},
      {"deposit", "save", "", 256, "100|200|300"},
      {"deposit", "save", "", 4, "100"},
      {"deposit", "save", "", 1, ""},
      {"deposit", "zh", "", 5, "\xD6\xD0\xCE\xC4"},
      {"deposit", "zh", "", 4, "\xD6\xD0"},  // never half a character
      {"deposit", "zh", "", 2, ""},
      {"None", "x", kZhongWenZi, 4, "\xD6\xD0"},  // defaults are cut the same way
      {"\xD6\xD0", "K", "d", 256, "v"},
      {kTrailUpperA, "t", "d", 256, "upper"},
      {kTrailLowerA, "t", "d", 256, "d"},         // a trail byte is not a letter
      {kTrailBracket, "b", "d", 256, "bracket"},  // nor the end of a section name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
    EXPECT_EQ(Get(c.section, c.key, c.def, c.size), c.expected);
  }
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(Get("a", "b", "def"), "def");
  EXPECT_EQ(GetPrivateProfileInt("a", "b", 30, kPath), 30u);
  // The result is unsigned, so a default of -1 comes back as 0xFFFFFFFF.
  EXPECT_EQ(GetPrivateProfileInt("a", "b", -1, kPath), 0xFFFFFFFFu);
  char c = 'X';
  EXPECT_EQ(GetPrivateProfileString("a", "b", "def", &c, 0, kPath), 0u);  // no room: nothing written
  EXPECT_EQ(c, 'X');
}

// The number is read from the front and stops at the first character that does not fit: "12abc"
// gives 12 and "0x1g" gives 1. Text with no leading number gives 0, not the default; the default
// of 30 is only for a missing or empty value.
TEST_F(ProfileTest, IntegersReadAsTheWindowsCallReadsThem) {
  struct Case {
    std::optional<std::string> value;  // none: the key is missing
    uint32_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 30},
      {"", 30},  // an empty value reads as no value
      {"  ", 30},
      {"\"\"", 30},
      {"0", 0},
      {"45", 45},
      {"-5", static_cast<uint32_t>(-5)},
      {"+7", 7},
      {"12abc", 12},
      {"1 2", 1},
      {"abc", 0},
      {"- 5", 0},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", static_cast<uint32_t>(-16)},
      {"0x", 0},
      {"0x1g", 1},
      {"\"42\"", 42},
      {"4294967295", 0xFFFFFFFFu},
      {"4294967296", 0},  // wraps at 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    // The row without a value still writes the section with another key, so only the key is
    // missing. Each row replaces the same file, so a read must see the new bytes and not an
    // earlier row's.
    PutIni("[throwwait]\n" + (c.value ? "-1=" + *c.value + "\n" : std::string("0=1\n")));
    EXPECT_EQ(GetPrivateProfileInt("ThrowWait", "-1", 30, kPath), c.expected);
  }
}

// A null section lists section names and a null key lists that section's keys, each name ended by
// a NUL and the list by one more. The result leaves out that last NUL: "x", "Y" and "w" take 7
// bytes and return 6.
TEST_F(ProfileTest, ListsSectionAndKeyNames) {
  PutIni("[a]\nx=1\nY=2\n[B]\nz=3\n[A]\ny=4\nw=5\n");
  struct Case {
    const char* section;
    uint32_t size;
    // Built with an explicit length, because the names are separated by NULs and a plain C string
    // would end at the first.
    std::string expected;
    uint32_t result;
  };
  const Case cases[] = {
      {nullptr, 64, std::string("a\0B\0\0", 5), 4},
      {"A", 64, std::string("x\0Y\0w\0\0", 7), 6},  // each name once, first spelling
      {"A", 5, std::string("x\0Y\0\0", 5), 3},      // cut: two NULs, size - 2
      {"none", 64, std::string("\0", 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section ? c.section : "(sections)");
    std::vector<char> buf(c.size, 'X');
    EXPECT_EQ(GetPrivateProfileString(c.section, nullptr, "def", buf.data(), c.size, kPath), c.result);
    EXPECT_EQ(std::string(buf.data(), c.expected.size()), c.expected);
  }
}

// A new key goes after the section's last key, ahead of trailing comments and blank lines, so ";
// about b" stays with [b]. Added lines follow the file's line ends, and an unfinished last line is
// ended first: "x=1" gains its CRLF before "y=2" is added.
TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
  // The rows keep pointers into these two strings, so both must outlive the table.
  const std::string zhong = "\xD6\xD0";
  const std::string gbkValue = std::string(kZhongWenZi) + "\x81\x5C";  // ends in a '\' trail byte
  struct Case {
    std::optional<std::string> before;  // none: no file
    const char* section;
    // Null removes every section of that name, with the comments inside it.
    const char* key;
    // Null removes the key, every copy of it; an empty string keeps the key with nothing after
    // '='.
    const char* value;
    std::string after;
  };
  const Case cases[] = {
      {std::nullopt, "GAMESET", "Music", "1", "[GAMESET]\nMusic=1\n"},
      {std::nullopt, kTrailBracket, "k", "v", std::string("[") + kTrailBracket + "]\nk=v\n"},
      {"[a]\r\nx=1\r\n", "A", "X", "2", "[a]\r\nx=2\r\n"},
      {"[a]\nx = 1 \n", "a", "x", "5", "[a]\nx = 5\n"},
      {"; head\n[a]\nx=1\n; about b\n\n[b]\ny=2\n", "a", "z", "3",
       "; head\n[a]\nx=1\nz=3\n; about b\n\n[b]\ny=2\n"},
      {"; head\n[a]\nx=1\n\n[b]\ny=2\n", "c", "k", "v", "; head\n[a]\nx=1\n\n[b]\ny=2\n[c]\nk=v\n"},
      {"[a]\r\nx=1", "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
      {"[a]\r\nx=1\ny=2\r\n", "a", "z", "1", "[a]\r\nx=1\ny=2\r\nz=1\r\n"},
      {"[ a ]\nk=1\n", "a", "k", "2", "[ a ]\nk=2\n"},
      {"k=1\n[a]\n", "a", "k", "2", "k=1\n[a]\nk=2\n"},
      {"[a]\n", "a", "k", "", "[a]\nk=\n"},
      {"[a]\nx=1\n[b]\ny=2\n", "a", "x", nullptr, "[a]\n[b]\ny=2\n"},
      {"[a]\nx=1\n[A]\nX=2\n", "a", "x", nullptr, "[a]\n[A]\n"},
      {"[a]\nx=1\n; note\n[b]\ny=2\n", "a", nullptr, nullptr, "[b]\ny=2\n"},
      {"[b]\n[a]\nx=1\n[A]\ny=2\n", "A", nullptr, nullptr, "[b]\n"},
      {"[a]\nx=1\n", "a", "none", nullptr, "[a]\nx=1\n"},
      {"[" + zhong + "]\n", zhong.c_str(), zhong.c_str(), gbkValue.c_str(),
       "[" + zhong + "]\n" + zhong + "=" + gbkValue + "\n"},
      {std::string("[") + kTrailUpperA + "]\nk=1\n", kTrailLowerA, "k", "2",
       std::string("[") + kTrailUpperA + "]\nk=1\n[" + kTrailLowerA + "]\nk=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.value_or("(no file)") + " <- " + c.section + "/" + (c.key ? c.key : "(null)"));
    // Clears the previous row's file, or the second row, which expects no file, would start from
    // the first row's output. Removing a file that is not there is no error.
    std::filesystem::remove(home_ + "cfg/Game.ini");
    if (c.before) {
      PutIni(*c.before);
    } else {
      // The write does not create folders, so the folder has to exist even when the file does not.
      std::filesystem::create_directories(home_ + "cfg");
    }
    EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, kPath));
    EXPECT_EQ(Ini(), c.after);
    // Rows that delete a section are not read back, as a null key would ask for a list of names.
    if (c.key) {
      EXPECT_EQ(Get(c.section, c.key, "def"), c.value ? c.value : "def");  // read back
    }
  }
}

// Writing the same value again leaves the same line: the value's own leading
// blanks stand where the line's blanks after '=' stood, never next to them.
TEST_F(ProfileTest, RewritingAValueGivesOneCopyOfIt) {
  struct Case {
    std::string before;
    const char* value;
    std::string after;
  };
  const Case cases[] = {
      {"[a]\nk=v\n", " v", "[a]\nk= v\n"},
      {"[a]\nk= v\n", " v", "[a]\nk= v\n"},
      {"[a]\nk =  v\n", "\t w", "[a]\nk =\t w\n"},
      {"[a]\nk = v\n", "w", "[a]\nk = w\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    PutIni(c.before);
    // One write is not enough to show growth: from "k=v" the first gives "k= v", and only a later
    // one could add a second blank.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(WritePrivateProfileString("a", "k", c.value, kPath));
    EXPECT_EQ(Ini(), c.after);
  }
  // Starts again with no file, so the first write adds the key and the next three replace it; both
  // ways must give the same line.
  std::filesystem::remove(home_ + "cfg/Game.ini");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WritePrivateProfileString("a", "k", " v", kPath));
  EXPECT_EQ(Ini(), "[a]\nk= v\n");
}

TEST_F(ProfileTest, DeletesOnAMissingFileCreateNothing) {
  // With the folder in place a file could be created, so its absence below means something.
  std::filesystem::create_directories(home_ + "cfg");
  EXPECT_TRUE(WritePrivateProfileString("a", "k", nullptr, kPath));
  EXPECT_TRUE(WritePrivateProfileString("a", nullptr, nullptr, kPath));
  EXPECT_FALSE(DiskExists("cfg/Game.ini"));
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, kPath));
}

TEST_F(ProfileTest, RefusesWhatTheFileCannotHoldAndLeavesItWhole) {
  const std::string before = "[a]\nk=1\n";
  PutIni(before);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each name or value here would read back as something else. The key "k=j" would give the line
  // "k=j=v", read as k with the value "j=v", and a line break in a value would start new lines.
  // Names are checked for deletes too, as the row with a null value shows.
  const Case cases[] = {
      {"a", "k", "x\n[admin]\nlevel=9"},
      {"a", "k", "x\r"},
      {"a\nb", "k", "v"},
      {"a", "k=j", "v"},
      {"a]b", "k", "v"},
      {"a\x81", "k", "v"},    // a lone lead byte would join the closing ']'
      {" a\x81 ", "k", "v"},  // the same once trimmed
      {"\xD6\xD0\xB1", "k", "v"},
      {"a", "[admin]", "v"},  // would start a section of its own
      {"a", " [k", "v"},
      {"a", ";k", "v"},  // would be a comment, never found again
      {"a", "k\n", nullptr},
      {nullptr, "k", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + c.key);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, kPath));
    EXPECT_EQ(Ini(), before);
  }
  EXPECT_FALSE(WritePrivateProfileString("a", "k", "v", "none\\x.ini"));  // no folder
  EXPECT_FALSE(WritePrivateProfileString("a", "k", "v", "cfg"));          // a folder, not a file
  EXPECT_FALSE(WritePrivateProfileString("a", "k", "v", nullptr));
}

// A program path may use either slash, any letter case and GBK bytes. The write through "users\"
// lands in the existing "Users" folder under a UTF-8 name, and an upper-case path with '/' finds
// it again.
TEST_F(ProfileTest, PathsAreProgramPaths) {
  std::filesystem::create_directories(home_ + "Users");
  const std::string path = "users\\" + std::string(kZhongWenZi) + ".dat";
  ASSERT_TRUE(WritePrivateProfileString("DEPOSIT", "Save", "100|200", path.c_str()));
  EXPECT_EQ(DiskFile(Utf8(u8"Users/中文字.dat")), "[DEPOSIT]\nSave=100|200\n");
  const std::string upper = "USERS/" + std::string(kZhongWenZi) + ".DAT";
  char buf[32];
  EXPECT_EQ(GetPrivateProfileString("deposit", "save", "", buf, sizeof buf, upper.c_str()), 7u);
  EXPECT_STREQ(buf, "100|200");
}

// Each write reads, edits and replaces the whole file: writers on several
// threads must not lose one another's keys.
TEST_F(ProfileTest, WritesFromSeveralThreadsAllLand) {
  std::filesystem::create_directories(home_ + "cfg");
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop changes t while earlier threads are
    // still running.
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        // No two threads share a key, so a key missing at the end means one write overwrote
        // another's file.
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
        WritePrivateProfileString("s", key.c_str(), std::to_string(k).c_str(), kPath);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
      // The default reads as 0xFFFFFFFF, which no thread writes, so a lost key cannot pass for a
      // stored 0.
      EXPECT_EQ(GetPrivateProfileInt("s", key.c_str(), -1, kPath), static_cast<uint32_t>(k)) << key;
    }
  }
}

TEST(IniDocument, TextComesBackByteForByte) {
  using namespace std::string_literals;
  // The texts mix line ends, leave the last line unfinished, put text after ']' and hold a NUL;
  // the s suffix keeps the bytes after that NUL.
  for (const std::string& text : {""s, "\n\n"s, "[a\r\nb]\r\r\n=\n;x"s, "\r\n[a]x=1\n\0k=\"\n"s}) {
    EXPECT_EQ(IniDocument(text).Text(), text);
  }
}

}  // namespace
}  // namespace plat
