/*
 * Checks that names relative to the program's folder become full paths with forward slashes, and
 * that existence checks accept backslashes, any letter case and folders.
 */
#include "engine/core/kernel/ProgramPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/core/EngineTestHome.h"

namespace {

namespace fs = std::filesystem;

using ProgramPathTest = EngineTestHome;

TEST_F(ProgramPathTest, ProgramFilePathsAreIndependentStrings) {
  // Both results are used in one expression, which would show the same path twice if they shared a
  // static buffer.
  std::string both = GetProgramFilePath("a.ini") + "|" + GetProgramFilePath("skins\\b.ini");
  EXPECT_EQ(both, home_ + "a.ini|" + home_ + "skins/b.ini");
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

}  // namespace
