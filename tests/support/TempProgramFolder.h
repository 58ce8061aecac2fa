// A fresh temporary folder as the program folder of a test: KVLM_HOME names
// it until the test leaves it, when the folder goes with what it holds.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/fs/Paths.h"

namespace support {

// Makes a new folder under the temporary folder, named from `prefix`, and
// makes it the program folder: its path, ending in '/'; empty when no folder
// could be made.
inline std::string EnterTempProgramFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return "";
  const std::string home = pattern + "/";
  setenv("KVLM_HOME", home.c_str(), 1);
  plat::ResetProgramDirForTests();
  return home;
}

// The program folder is the default one again, and `home` is removed.
inline void LeaveTempProgramFolder(const std::string& home) {
  unsetenv("KVLM_HOME");
  plat::ResetProgramDirForTests();
  if (!home.empty()) std::filesystem::remove_all(home);
}

}  // namespace support
