// Where tests keep the pictures a person should look at: $KVLM_ARTEFACTS, or
// the build tree's artefacts folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace plat::testing {

inline std::string ArtefactPath(const std::string& name) {
  const char* env = std::getenv("KVLM_ARTEFACTS");
  std::filesystem::path dir = env && *env ? env : KVLM_ARTEFACTS_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / name).string();
}

}  // namespace plat::testing
