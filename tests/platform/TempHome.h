// A fixture whose program folder is a fresh temporary folder, removed after
// the test; helpers to lay out and inspect files there by their disk names.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fs/Paths.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/Utf8Literal.h"

namespace plat {

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = support::EnterTempProgramFolder("kvlm-home");
    ASSERT_FALSE(home_.empty());
  }
  void TearDown() override { support::LeaveTempProgramFolder(home_); }

  // Writes a file at a disk path relative to the program folder, making its folders.
  void PutDiskFile(const std::string& rel, const std::string& content) {
    std::filesystem::path p = home_ + rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string DiskFile(const std::string& rel) const {
    std::ifstream in(home_ + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool DiskExists(const std::string& rel) const { return std::filesystem::exists(home_ + rel); }

  std::string home_;  // ends in '/'
};

}  // namespace plat
