/*
 * Checks how paths split into title and extension, and how ASCII letters are lowered in text with
 * two-byte characters, whose second byte can look like a letter or a backslash.
 */
#include "engine/core/kernel/PathPieces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathPiecesTest, TitleAndExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* title;
    const char* nameLowerExt;
  };
  // The extension starts at the last dot of the file name, so Pack.Tar.GZ keeps Pack.Tar as its
  // title, and a dot in a folder name does not count.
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
  // In the second case the B after 0xB1 is half of a character and stays, while the C behind it is
  // lowered.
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

}  // namespace
