// A fixture for engine tests: the program folder is a fresh temporary folder,
// the clock is virtual, and message boxes are captured instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/kernel/MessageBoxes.h"
#include "platform/base/Clock.h"
#include "tests/support/TempProgramFolder.h"

// 2024-01-31 09:05:07, read by the virtual clock as local time.
inline constexpr int64_t kJan31At090507 = 1706691907;

struct CapturedBox {
  std::string text;
  std::string caption;
  bool error;
};

class EngineTestHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = support::EnterTempProgramFolder("kvlm-engine");
    ASSERT_FALSE(home_.empty());
    clock_.SetUnixTime(kJan31At090507);
    SetMessageBoxHandler([this](const std::string& text, const std::string& caption, bool error) {
      boxes_.push_back({text, caption, error});
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    support::LeaveTempProgramFolder(home_);
  }

  // The whole file in the program folder, or "<missing>".
  std::string ReadHomeFile(const std::string& name) const {
    std::ifstream in(home_ + name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string DailyLog() const { return ReadHomeFile("Game20240131.log"); }

  std::string home_;  // ends in '/'
  plat::VirtualClock clock_;
  plat::ScopedClock scope_{&clock_};
  std::vector<CapturedBox> boxes_;
};
