/*
 * Exercises the file layer that takes program paths, which are GBK text with either separator and
 * any letter case, and maps them to UTF-8 names on a case-sensitive disk. The first tests check
 * pure text functions for wildcards, case folding and path splitting. The FsTest ones work in the
 * fixture's temporary home, which is also the program folder. There they usually make files by one
 * route and check them by the other, through the layer and directly on disk, so that a mistake in
 * the mapping cannot cancel itself out.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/Files.h"
#include "platform/fs/NameMatch.h"
#include "platform/fs/Paths.h"
#include "tests/platform/TempHome.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// "中" in GBK, and two characters whose trail bytes are the letters 'A' and 'a'.
constexpr const char* kZhong = "\xD6\xD0";
constexpr const char* kTrailUpperA = "\x81\x41";
constexpr const char* kTrailLowerA = "\x81\x61";
// A character whose trail byte is '\'.
constexpr const char* kTrailBackslash = "\x81\x5C";

// A pattern ending in ".*" also takes a name without a dot, as "readme.*" takes "readme", while
// "*.pwr" insists on its dot. Letters fold, but the trail bytes 0x41 and 0x61 must stay different
// characters.
TEST(NameMatch, WildcardsAsADirectoryListingMatchesThem) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const std::string zhong = kZhong;
  const Case cases[] = {
      {"*.pwr", "skin.pwr", true},
      {"*.pwr", "SKIN.PWR", true},
      {"*.PWR", "skin.pwr", true},
      {"*.pwr", "skin.pwr.bak", false},
      {"*.pwr", "skinpwr", false},
      {"*.*", "readme", true},
      {"*.*", "a.b", true},
      {"readme.*", "readme", true},
      {"readme.*", "readme.txt", true},
      {"readme.*", "readm", false},
      {"*", "x", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "a" + zhong + "c", true},  // '?' takes a whole two-byte character
      {"a??c", "a" + zhong + "c", false},
      {zhong + "*", zhong + "x.txt", true},
      {"*a*b*", "xaybz", true},
      {"*a*b", "xaybz", false},
      {"", "a", false},
      {std::string(kTrailUpperA) + "*", std::string(kTrailLowerA) + "x", false},
      {std::string(kTrailUpperA) + "*", std::string(kTrailUpperA) + "X", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.name);
    EXPECT_EQ(GbkMatchWildcard(c.pattern, c.name), c.matches);
  }
}

TEST(NameMatch, CaseFoldsAsciiLettersOnly) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"Skin", "SKIN", true},
      {"ab", "abc", false},
      {kTrailUpperA, kTrailLowerA, false},  // a trail byte is not a letter
      {std::string("a") + kTrailUpperA, std::string("A") + kTrailUpperA, true},
      {"[x]", "[X]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(GbkEqualNoCase(c.a, c.b), c.equal);
  }
  // The bytes are 'a', 81, 5C, 5C. Index 2 is the trail byte of a character, so the first real
  // backslash is at 3.
  EXPECT_EQ(FindGbkChar(std::string("a") + kTrailBackslash + "\\", '\\'), 3u);
}

TEST(Paths, BackslashesBecomeSlashesButNotInsideACharacter) {
  EXPECT_EQ(ToForwardSlashes("users\\1.dat"), "users/1.dat");
  // Separators are replaced one for one; doubled and trailing ones are kept.
  EXPECT_EQ(ToForwardSlashes("a/b\\\\c\\"), "a/b//c/");
  EXPECT_EQ(ToForwardSlashes(std::string(kTrailBackslash) + "\\x"), std::string(kTrailBackslash) + "/x");
}

// The folder keeps its last separator and the extension its dot, which is the last one in the
// name, so the four parts joined give the path back.
TEST(Paths, SplitsIntoDriveFolderTitleAndExtension) {
  struct Case {
    const char* name;
    std::string path;
    std::string drive, folder, title, extension;
  };
  const Case cases[] = {
      {"full Windows path", "C:\\Games\\Kvlm\\Game.exe", "C:", "\\Games\\Kvlm\\", "Game", ".exe"},
      {"forward slashes, two dots", "/opt/kvlm/replay.v1.dived", "", "/opt/kvlm/", "replay.v1", ".dived"},
      {"no folder, no dot", "noext", "", "", "noext", ""},
      {"dot only in a folder", "dir.d/noext", "", "dir.d/", "noext", ""},
      {"trailing separator", "a\\b\\", "", "a\\b\\", "", ""},
      {"empty", "", "", "", "", ""},
      // 9C 5C is one character whose trail byte is '\\': it separates nothing.
      {"trail byte 5C in the name", "dir\\\x9C\x5C.txt", "", "dir\\", "\x9C\x5C", ".txt"},
      {"trail byte 5C in a folder", "\xB1\x5C\\a.b", "", "\xB1\x5C\\", "a", ".b"},
      {"trail byte 5C at the end", "x\\\xD5\x5C", "", "x\\", "\xD5\x5C", ""},
  };
  for (const Case& c : cases) {
    PathParts parts = SplitPathParts(c.path);
    EXPECT_EQ(parts.drive, c.drive) << c.name;
    EXPECT_EQ(parts.folder, c.folder) << c.name;
    EXPECT_EQ(parts.title, c.title) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

class FsTest : public TempHome {};

TEST_F(FsTest, ProgramFolderIsTheHomeVariableElseTheExecutablesFolder) {
  EXPECT_EQ(GetProgramDir(), home_);
  const std::string exeDir = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  struct Case {
    const char* home;  // null: unset
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, exeDir},
      {"", exeDir},  // an empty variable names nothing
      {"/some/where", "/some/where/"},
      {"/some/where/", "/some/where/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "(unset)");
    if (c.home) {
      setenv("KVLM_HOME", c.home, 1);
    } else {
      unsetenv("KVLM_HOME");
    }
    // The reset follows the change of the variable, so that the next GetProgramDir looks at the
    // new value.
    ResetProgramDirForTests();
    EXPECT_EQ(GetProgramDir(), c.expected);
  }
}

TEST_F(FsTest, ProgramPathsMapToDiskPaths) {
  struct Case {
    std::string path;
    std::string disk;
  };
  // The result is empty both for an empty path and for one that cannot be converted, so a caller
  // cannot tell these two from the result.
  const Case cases[] = {
      {"users\\1.dat", home_ + "users/1.dat"},                // relative to the program folder
      {home_ + "skins\\skin.ini", home_ + "skins/skin.ini"},  // the program folder's own prefix
      {"/abs\\y", "/abs/y"},
      {"", ""},
      {"\xFF\xFF.txt", ""},  // not GBK
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ToDiskPath(c.path), c.disk);
  }
}

TEST_F(FsTest, GbkNamesAreUtf8OnDiskAndListBackAsGbk) {
  const std::string folder = std::string("\xD6\xD0\xCE\xC4");  // "中文"
  // The name's second byte is 0x5C. Taken for a separator it would split the name and put the file
  // elsewhere, so this covers creating, writing and listing at once.
  const std::string file = folder + "\\" + kTrailBackslash + ".txt";
  ASSERT_TRUE(CreateFolderTree(folder));
  ASSERT_TRUE(WriteWholeFile(file, "body"));
  EXPECT_EQ(DiskFile(Utf8(u8"中文/乗.txt")), "body");

  std::vector<FoundFile> found = FindFiles(folder + "\\*.txt");
  ASSERT_EQ(found.size(), 1u);
  // The listing gives the bare name in GBK, without the folder of the pattern.
  EXPECT_EQ(found[0].name, std::string(kTrailBackslash) + ".txt");

  // A file made on disk under its UTF-8 name is read by its GBK name.
  PutDiskFile(Utf8(u8"皮肤.ini"), "x=1");
  std::string data;
  EXPECT_TRUE(ReadWholeFile("\xC6\xA4\xB7\xF4.ini", data));
  EXPECT_EQ(data, "x=1");
}

TEST_F(FsTest, MissingNamesAreFoundWithoutCase) {
  PutDiskFile("Skins/Default/Skin.INI", "x");
  for (const std::string path :
       {"skins\\default\\skin.ini", "SKINS/DEFAULT/SKIN.INI", "Skins\\Default\\Skin.INI"}) {
    SCOPED_TRACE(path);
    std::string data;
    EXPECT_TRUE(ReadWholeFile(path, data));
    EXPECT_EQ(data, "x");
    EXPECT_EQ(GetPathKind(path), PathKind::File);
  }
  // Folders that exist are found; from the first missing name on the path stays as given.
  EXPECT_EQ(ToDiskPath("skins\\default\\New.ini"), home_ + "Skins/Default/New.ini");
  EXPECT_EQ(ToDiskPath("skins\\Other\\Sub\\x"), home_ + "Skins/Other/Sub/x");
  // A trailing separator survives the mapping as a slash.
  EXPECT_EQ(ToDiskPath("skins\\default\\"), home_ + "Skins/Default/");
}

// "a.TXT" equals neither name exactly. 'A' (0x41) sorts before 'a' (0x61), so "A.txt" is the one
// read.
TEST_F(FsTest, AnExactNameWinsOverOnesThatDifferInCase) {
  PutDiskFile("a.txt", "lower");
  PutDiskFile("A.txt", "upper");
  struct Case {
    const char* path;
    const char* content;
  };
  const Case cases[] = {
      {"a.txt", "lower"}, {"A.txt", "upper"}, {"a.TXT", "upper"}};  // else first in byte order
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string data;
    EXPECT_TRUE(ReadWholeFile(c.path, data));
    EXPECT_EQ(data, c.content);
  }
}

TEST_F(FsTest, PathKinds) {
  PutDiskFile("dir/file", "x");
  struct Case {
    const char* path;
    PathKind kind;
  };
  const Case cases[] = {{"dir", PathKind::Folder},
                        {"DIR\\", PathKind::Folder},
                        {"dir\\FILE", PathKind::File},
                        {"dir\\none", PathKind::Missing},
                        {"none\\file", PathKind::Missing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetPathKind(c.path), c.kind);
    // PathExists must agree with GetPathKind, and is true for folders as well as files.
    EXPECT_EQ(PathExists(c.path), c.kind != PathKind::Missing);
  }
}

TEST_F(FsTest, FolderTrees) {
  EXPECT_TRUE(CreateFolderTree("a\\\\b\\c\\"));  // doubled and trailing separators
  EXPECT_TRUE(fs::is_directory(home_ + "a/b/c"));
  EXPECT_TRUE(CreateFolderTree(home_ + "a\\b\\c"));  // all there already
  EXPECT_TRUE(CreateFolderTree("A\\B\\d"));          // existing folders found without case
  EXPECT_TRUE(fs::is_directory(home_ + "a/b/d"));

  PutDiskFile("f", "x");
  // "f" is a plain file, so no folder can be made below it.
  EXPECT_FALSE(CreateFolderTree("f\\sub"));
  EXPECT_FALSE(CreateFolder("x\\y"));  // one level only
  // The refused call must not leave the parent folder behind either.
  EXPECT_FALSE(DiskExists("x"));
  EXPECT_TRUE(CreateFolder("x"));
  // A folder that is already there counts as success.
  EXPECT_TRUE(CreateFolder("x"));
}

TEST_F(FsTest, WholeFiles) {
  // The length is given because the text holds a NUL. Its 7 bytes also include CR LF and a
  // two-byte character, so a stop at NUL, a line-end conversion or a text conversion would show.
  const std::string bytes("a\0b\r\n\xD6\xD0", 7);
  ASSERT_TRUE(WriteWholeFile("f.bin", bytes));
  std::string data;
  EXPECT_TRUE(ReadWholeFile("F.BIN", data));
  EXPECT_EQ(data, bytes);

  // Writing an empty text empties the file, and reading it back must clear what `data` still held.
  EXPECT_TRUE(WriteWholeFile("f.bin", ""));
  EXPECT_TRUE(ReadWholeFile("f.bin", data));
  EXPECT_EQ(data, "");

  // Failures leave nothing behind and report false.
  EXPECT_FALSE(WriteWholeFile("none\\f.bin", "x"));
  EXPECT_FALSE(ReadWholeFile("none\\f.bin", data));
  EXPECT_FALSE(ReadWholeFile(home_, data));  // a folder
  ASSERT_TRUE(CreateFolder("dir"));
  EXPECT_FALSE(WriteWholeFile("dir", "x"));
  EXPECT_TRUE(fs::is_directory(home_ + "dir"));
  // The count is exact because the home holds nothing but what this test made.
  size_t entries = std::distance(fs::directory_iterator(home_), fs::directory_iterator());
  EXPECT_EQ(entries, 2u);  // f.bin and dir: no stray temporary files
}

// The new text must not widen the access to a file with mode 0600, and a link must stay a link
// with its target changed, not turn into a plain file of its own.
TEST_F(FsTest, ReplacingAFileKeepsItsModeAndWritesThroughLinks) {
  PutDiskFile("secret.dat", "old");
  ASSERT_EQ(chmod((home_ + "secret.dat").c_str(), 0600), 0);
  ASSERT_TRUE(WriteWholeFile("secret.dat", "new"));
  struct stat st;
  ASSERT_EQ(stat((home_ + "secret.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(DiskFile("secret.dat"), "new");

  fs::create_symlink(home_ + "secret.dat", home_ + "link.dat");
  ASSERT_TRUE(WriteWholeFile("link.dat", "via link"));
  EXPECT_TRUE(fs::is_symlink(home_ + "link.dat"));
  EXPECT_EQ(DiskFile("secret.dat"), "via link");
}

TEST_F(FsTest, DeleteAndMove) {
  PutDiskFile("a.txt", "a");
  PutDiskFile("b.txt", "b");
  PutDiskFile("dir/x", "x");

  // The source is found without case. An existing target stops the move unless the third argument
  // is true, and both files then stay as they were.
  EXPECT_FALSE(MoveFile("A.TXT", "b.txt"));  // the target exists
  EXPECT_EQ(DiskFile("a.txt"), "a");
  EXPECT_EQ(DiskFile("b.txt"), "b");
  EXPECT_TRUE(MoveFile("A.TXT", "b.txt", true));
  EXPECT_FALSE(DiskExists("a.txt"));
  EXPECT_EQ(DiskFile("b.txt"), "a");
  // A move may go into another folder that exists.
  EXPECT_TRUE(MoveFile("b.txt", "dir\\c.txt"));
  EXPECT_EQ(DiskFile("dir/c.txt"), "a");
  EXPECT_FALSE(MoveFile("none.txt", "d.txt"));

  EXPECT_TRUE(DeleteFile("DIR\\c.txt"));
  EXPECT_FALSE(DiskExists("dir/c.txt"));
  // Deleting a name that is already gone reports false.
  EXPECT_FALSE(DeleteFile("dir\\c.txt"));
  EXPECT_FALSE(DeleteFile("dir"));  // folders are not files
  EXPECT_TRUE(DiskExists("dir/x"));
}

TEST_F(FsTest, OpenFileTakesProgramPaths) {
  ASSERT_TRUE(CreateFolder("logs"));
  // Mode "a+" creates the file; its folder has to exist, as the null result for "none" below
  // shows.
  std::FILE* f = OpenFile(std::string("logs\\") + kZhong + ".log", "a+");
  ASSERT_NE(f, nullptr);
  std::fputs("line\n", f);
  std::fclose(f);
  EXPECT_EQ(DiskFile(Utf8(u8"logs/中.log")), "line\n");
  EXPECT_EQ(OpenFile("none\\x.log", "rb"), nullptr);
}

TEST_F(FsTest, ListingWithPatterns) {
  PutDiskFile("skins/a.pwr", "12345");
  PutDiskFile("skins/B.PWR", "");
  PutDiskFile("skins/c.txt", "");
  PutDiskFile("skins/readme", "");
  PutDiskFile(Utf8(u8"skins/中.pwr"), "");
  PutDiskFile("skins/\xFF.pwr", "");  // no GBK form: left out
  fs::create_directories(home_ + "skins/sub.pwr");

  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  const std::string zhong = kZhong;
  // The expected order is byte order, B (0x42), a (0x61), s, then the GBK lead byte D6. Folders
  // are listed along with files. An empty pattern after the separator and a missing folder both
  // give an empty list.
  const Case cases[] = {
      {"skins\\*.pwr", {"B.PWR", "a.pwr", "sub.pwr", zhong + ".pwr"}},
      {"SKINS/*.PWR", {"B.PWR", "a.pwr", "sub.pwr", zhong + ".pwr"}},
      {"skins\\*.*", {"B.PWR", "a.pwr", "c.txt", "readme", "sub.pwr", zhong + ".pwr"}},
      {"skins\\?.txt", {"c.txt"}},
      {"skins\\b.pwr", {"B.PWR"}},
      {"skins\\" + zhong + ".*", {zhong + ".pwr"}},
      {"skins\\", {}},
      {"none\\*", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<std::string> names;
    for (const FoundFile& f : FindFiles(c.pattern)) names.push_back(f.name);
    EXPECT_EQ(names, c.names);
  }
  std::vector<FoundFile> found = FindFiles("skins\\a.*");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_FALSE(found[0].isFolder);
  EXPECT_TRUE(FindFiles("skins\\sub.pwr")[0].isFolder);
}

TEST_F(FsTest, TempFolders) {
  EXPECT_EQ(GetTempDir(), home_ + "temp/");
  // The call itself has made the folder; nothing else in this test does.
  EXPECT_TRUE(fs::is_directory(home_ + "temp"));

  const std::string sys = home_ + "sys";
  fs::create_directories(sys);
  setenv("TMPDIR", sys.c_str(), 1);
  // The effective user id in the name gives each user a folder of their own below the shared one.
  const std::string mine = sys + "/kvlm-" + std::to_string(geteuid()) + "/";
  EXPECT_EQ(GetTempDir(TempPlace::System), mine);
  struct stat st;
  // lstat does not follow links, so the mode read is that of the folder itself.
  ASSERT_EQ(lstat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted in the shared folder under the private folder's name is refused.
  fs::remove(mine);
  fs::create_directories(home_ + "elsewhere");
  fs::create_directory_symlink(home_ + "elsewhere", sys + "/kvlm-" + std::to_string(geteuid()));
  EXPECT_EQ(GetTempDir(TempPlace::System), "");
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace plat
