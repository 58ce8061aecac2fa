// Where the program's files live.
#pragma once

#include <string>

namespace plat {

// The program folder, ending in '/': the folder named by the environment
// variable KVLM_HOME when it is set and not empty (tests point it at a
// temporary folder), else the folder of the executable. Read once and cached;
// ResetProgramDirForTests() drops the cache.
const std::string& GetProgramDir();
void ResetProgramDirForTests();

}  // namespace plat
