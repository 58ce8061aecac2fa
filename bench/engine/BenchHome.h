// A program folder of its own for a benchmark that starts the engine, so its
// logs go to a temporary folder that is removed afterwards.
#pragma once

#include <string>

#include "tests/support/TempProgramFolder.h"

class BenchHome {
 public:
  BenchHome() : path_(support::EnterTempProgramFolder("kvlm-bench")) {}
  ~BenchHome() { support::LeaveTempProgramFolder(path_); }
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;

 private:
  std::string path_;
};
