/*
 * Finds the program folder and translates between the program's GBK paths and the disk's UTF-8
 * ones. ToDiskPath() unifies the separators, splits off a base that needs no conversion, converts
 * the rest and hands both to ResolveCase(), which reads a folder when a name in it is missing as
 * written. The program folder is cached under a mutex; GetProgramDir() returns a reference to that
 * cache, so ResetProgramDirForTests() must not run while another caller still uses it.
 */
#include "platform/fs/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/fs/Files.h"
#include "platform/fs/NameMatch.h"
#include "platform/text/Gbk.h"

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
    // readlink() adds no terminating zero, so the string is built from the returned length.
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

// lstat() makes a dangling link count as present, so its name is kept as written.
bool Exists(const std::string& diskPath) {
  struct stat st;
  return lstat(diskPath.c_str(), &st) == 0;
}

// The entry of `dir` equal to `name` without ASCII case, the first in byte
// order when several are; false when there is none.
bool FindNameNoCase(const std::string& dir, std::string_view name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (const dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (!Utf8EqualNoCase(entry, name)) continue;
    if (!any || entry < found) found = entry;
    any = true;
  }
  closedir(d);
  return any;
}

// `base` (ending in '/') joined with the relative UTF-8 path `rest`, each
// missing component looked up without case.
std::string ResolveCase(const std::string& base, std::string_view rest) {
  std::string whole = base;
  whole += rest;
  // When the path exists as written, no folder has to be read.
  if (Exists(whole)) return whole;
  std::string out = base;
  bool resolving = true;
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    if (!out.empty() && out.back() != '/') out += '/';
    if (resolving) {
      std::string exact = out;
      exact += part;
      std::string match;
      if (Exists(exact)) {
        out = std::move(exact);
        continue;
      }
      // With "skins" on disk, "/g/" and "Skins/new.pwr" give "/g/skins/new.pwr": the first part
      // takes the disk's spelling, and the second, matching nothing, stays as given.
      if (FindNameNoCase(out, part, match)) {
        out += match;
        continue;
      }
      resolving = false;
    }
    out += part;
  }
  // The loop drops a separator at the end; this puts one back, which WriteWholeFile() needs to
  // refuse such a path.
  if (rest.ends_with('/') && !out.ends_with('/')) out += '/';
  return out;
}

std::string SystemTempBase() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  if (!base.ends_with('/')) base += '/';
  return base;
}

// Creates or checks the private per-user folder; its disk path, or empty.
std::string PrivateSystemTemp() {
  std::string dir = SystemTempBase() + "kvlm-" + std::to_string(geteuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  // lstat() rather than stat(), so that a link to a folder does not pass for the folder itself.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  // A folder left at 0755, say, has bits in 077 and is narrowed to 0700 before use.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return {};
  return dir + '/';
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

std::string ToForwardSlashes(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size(); i += GbkCharLength(out, i)) {
    if (out[i] == '\\') out[i] = '/';
  }
  return out;
}

PathParts SplitPathParts(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  size_t nameAt = 0;
  // With the drive of "C:\a\b.txt" removed, nameAt ends at 3, which gives the folder "\a\", the
  // title "b" and the extension ".txt".
  for (size_t i = 0; i < path.size(); i += GbkCharLength(path, i))
    if (path[i] == '\\' || path[i] == '/') nameAt = i + 1;
  parts.folder = path.substr(0, nameAt);
  std::string_view file = path.substr(nameAt);
  // A dot never trails a lead byte, so the last one is a character of its own.
  size_t dot = file.rfind('.');
  parts.title = dot == std::string_view::npos ? file : file.substr(0, dot);
  if (dot != std::string_view::npos) parts.extension = file.substr(dot);
  return parts;
}

std::string ToDiskPath(std::string_view path) {
  if (path.empty()) return {};
  std::string slashed = ToForwardSlashes(path);
  const std::string& home = GetProgramDir();
  std::string base;
  std::string_view rest = slashed;
  // The program folder is already in the disk's own bytes; converting it from GBK could garble a
  // non-ASCII name in it, so the prefix is set aside.
  if (rest.starts_with(home)) {
    base = home;
    rest.remove_prefix(home.size());
  } else if (rest.starts_with('/')) {
    base = "/";
    rest.remove_prefix(1);
  } else {
    base = home;
  }
  std::string utf8;
  if (!GbkToUtf8(rest, utf8)) return {};
  return ResolveCase(base, utf8);
}

bool FromDiskName(std::string_view diskName, std::string& name) {
  return Utf8ToGbk(diskName, name);
}

std::string GetTempDir(TempPlace place) {
  if (place == TempPlace::Program) {
    std::string dir = GetProgramDir() + "temp/";
    return CreateFolder(dir) ? dir : std::string();
  }
  std::string disk = PrivateSystemTemp();
  std::string gbk;
  if (disk.empty() || !FromDiskName(disk, gbk)) return {};
  return gbk;
}

}  // namespace plat
