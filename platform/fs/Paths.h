// Where the program's files live, and how the program's paths reach the disk.
//
// Paths inside the program are GBK bytes and may use '\' as the separator, as
// the Windows program wrote them. On disk, names are UTF-8 and the separator
// is '/'. ToDiskPath() bridges the two; every call of platform/fs takes the
// program's form and goes through it.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The program folder, ending in '/': the folder named by the environment
// variable KVLM_HOME when it is set and not empty (tests point it at a
// temporary folder), else the folder of the executable. Read once and cached;
// ResetProgramDirForTests() drops the cache.
const std::string& GetProgramDir();
void ResetProgramDirForTests();

// `path` with every '\' separator turned into '/'. A '\' byte that trails a
// GBK lead byte is part of a character and stays.
std::string ToForwardSlashes(std::string_view path);

// The pieces of a program path, as views into it: the drive ("C:", when the
// path starts with a letter and a colon), the folder with its trailing
// separator, the file title and the extension with its dot. Both '\' and '/'
// separate folders; a '\' byte that trails a GBK lead byte is part of a
// character and separates nothing. The extension starts at the last dot of
// the file name; a name without a dot has none.
struct PathParts {
  std::string_view drive;
  std::string_view folder;
  std::string_view title;
  std::string_view extension;
};
PathParts SplitPathParts(std::string_view path);

// The on-disk path of a program path:
// - separators become '/';
// - a path that starts with GetProgramDir() keeps that prefix as it stands
//   (it already is the disk's name); an absolute path starts at '/'; any other
//   path is relative to the program folder, the current folder the Windows
//   program had when the hall started it;
// - the rest is converted from GBK to UTF-8;
// - when the path does not exist as written, each component that is missing
//   is looked up again without ASCII case in its folder (the first match in
//   byte order wins); from the first component that matches nothing the rest
//   stays as written, so a file about to be created keeps its given name.
// Empty when `path` is empty or is not valid GBK.
std::string ToDiskPath(std::string_view path);

// A name read from the disk (UTF-8) in the program's form (GBK); false when it
// has no GBK form.
bool FromDiskName(std::string_view diskName, std::string& name);

enum class TempPlace {
  Program,  // "temp/" in the program folder, where the program keeps its own temporary files
  System,   // a private folder of this user under $TMPDIR (or /tmp)
};

// The temporary folder, ending in '/', in the program's form, created when it
// is missing; empty when it cannot be created. The system one is
// "kvlm-<uid>/", mode 0700; it is refused (empty) when something else of that
// name is there: a link, a file, or a folder owned by another user, so that no
// other user can see or plant the files written into it.
std::string GetTempDir(TempPlace place = TempPlace::Program);

}  // namespace plat
