#include "platform/fs/Paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

std::mutex g_mutex;
std::string g_programDir;

std::string FindProgramDir() {
  const char* home = std::getenv("KVLM_HOME");
  std::string dir;
  if (home && *home) {
    dir = home;
  } else {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      dir.assign(buf, static_cast<size_t>(n));
      size_t slash = dir.rfind('/');
      dir.resize(slash == std::string::npos ? 0 : slash);
    }
    if (dir.empty()) dir = ".";
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

const std::string& GetProgramDir() {
  std::lock_guard lock(g_mutex);
  if (g_programDir.empty()) g_programDir = FindProgramDir();
  return g_programDir;
}

void ResetProgramDirForTests() {
  std::lock_guard lock(g_mutex);
  g_programDir.clear();
}

}  // namespace plat
