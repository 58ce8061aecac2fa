/*
 * Lists the entries of one folder that match a wildcard. It splits the pattern at its last
 * separator, reads the folder through its disk path, and converts each name to GBK before
 * matching, so names are compared in the program's form. A folder that cannot be opened gives an
 * empty list, the same as no match.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/fs/Files.h"
#include "platform/fs/NameMatch.h"
#include "platform/fs/Paths.h"

namespace plat {

std::vector<FoundFile> FindFiles(std::string_view pattern) {
  std::vector<FoundFile> found;
  std::string slashed = ToForwardSlashes(pattern);
  size_t slash = slashed.rfind('/');
  std::string folder = slash == std::string::npos ? GetProgramDir() : slashed.substr(0, slash + 1);
  std::string_view namePattern = std::string_view(slashed).substr(slash == std::string::npos ? 0 : slash + 1);
  std::string disk = ToDiskPath(folder);
  if (namePattern.empty() || disk.empty()) return found;
  if (!disk.ends_with('/')) disk += '/';
  DIR* d = opendir(disk.c_str());
  if (!d) return found;
  while (const dirent* e = readdir(d)) {
    std::string_view diskName = e->d_name;
    FoundFile file;
    if (diskName == "." || diskName == ".." || !FromDiskName(diskName, file.name) ||
        !GbkMatchWildcard(namePattern, file.name)) {
      continue;
    }
    struct stat st;
    // stat() follows links, so a link to a folder is listed as a folder, and a link to nothing is
    // left out.
    if (stat((disk + e->d_name).c_str(), &st) != 0) continue;
    file.isFolder = S_ISDIR(st.st_mode);
    file.size = file.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    found.push_back(std::move(file));
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

}  // namespace plat
