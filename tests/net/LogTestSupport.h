// A temporary program folder and a virtual clock for tests that read the
// daily log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "net/KrxLog.h"
#include "platform/base/Clock.h"
#include "platform/fs/Paths.h"

// 2024-01-31 13:05:09 in the virtual clock's local time.
inline constexpr int64_t kJan31At130509 = 1706706309;

class DailyLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kvlm-netlog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("KVLM_HOME", home_.c_str(), 1);
    plat::ResetProgramDirForTests();
    clock_.SetUnixTime(kJan31At130509);
    KrxLogTerm();
  }
  void TearDown() override {
    KrxLogTerm();
    unsetenv("KVLM_HOME");
    plat::ResetProgramDirForTests();
    std::filesystem::remove_all(home_);
  }
  // The whole file, or "<missing>" when it does not exist.
  std::string ReadLog(const std::string& name) const {
    std::ifstream in(home_ + "/" + name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t FileCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(home_), {}));
  }

  std::string home_;
  plat::VirtualClock clock_;
  plat::ScopedClock scope_{&clock_};
};
