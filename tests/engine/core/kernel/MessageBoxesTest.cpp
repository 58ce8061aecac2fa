/*
 * Checks that the last-error box builds its text from the caller's words and the current errno.
 */
#include "engine/core/kernel/MessageBoxes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/engine/core/EngineTestHome.h"

namespace {

using MessageBoxTest = EngineTestHome;

TEST_F(MessageBoxTest, LastErrorBoxNamesWhatFailedAndWhy) {
  // Set directly before the call, since other library calls may change errno.
  errno = ENOENT;
  ShowLastErrorBox("open");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, std::string("open 由于以下错误而失败: ") + std::strerror(ENOENT));
  EXPECT_EQ(boxes_[0].caption, "错误");
  EXPECT_TRUE(boxes_[0].error);
}

}  // namespace
