/*
 * Checks one function that either tests for a folder path or creates it part by part, returning 1
 * or 0. Relative paths land under the fixture's home folder, and the fixture also records the
 * message boxes that a failed creation raises.
 */
#include "engine/core/kernel/DirectoryTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/core/EngineTestHome.h"

namespace {

namespace fs = std::filesystem;

using CreateDirectoryTreeTest = EngineTestHome;

TEST_F(CreateDirectoryTreeTest, DoubledAndTrailingSeparators) {
  struct Case {
    std::string path;
    bool create;
    int result;
    std::vector<std::string> existAfter;
    std::vector<std::string> missingAfter;
  };
  // The rows share one home folder, so their order matters: the third finds a/b/c only because the
  // second created it.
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
  // A missing folder with create off returns 0 quietly, without a box.
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CreateDirectoryTreeTest, AFileInTheWayFailsWithABox) {
  // The file occupies the name of the first part, so no folder can be made there.
  std::ofstream(home_ + "plain") << "x";
  EXPECT_EQ(CreateDirectoryTree("plain\\sub", true), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Build   Directoryplain   Fail!");
  EXPECT_FALSE(boxes_[0].error);
}

TEST_F(CreateDirectoryTreeTest, ARootHasASinglePart) {
  EXPECT_EQ(CreateDirectoryTree("/", true), 1);
}

}  // namespace
