// The file calls a Windows program's file code needs, on program paths (GBK,
// '\' or '/' separators, names matched without case; see ToDiskPath()).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class PathKind { Missing, File, Folder };

// What is at `path`, following links; Missing also for an invalid path.
PathKind GetPathKind(std::string_view path);
inline bool PathExists(std::string_view path) {
  return GetPathKind(path) != PathKind::Missing;
}

// Creates one folder; true when `path` is a folder afterwards (also when it
// already was). The parent must exist, as with CreateDirectory.
bool CreateFolder(std::string_view path);

// Creates every missing folder of `path` (a trailing separator is allowed,
// doubled separators count once); true when `path` is a folder afterwards.
// Folders made before a failure stay.
bool CreateFolderTree(std::string_view path);

// The whole content of a regular file; false when it cannot be read (then
// `data` is empty).
bool ReadWholeFile(std::string_view path, std::string& data);

// Replaces the file's content with `data`, creating the file when missing
// (its folder must exist). The data goes to a new file beside it that then
// takes the old one's place, so a failure or a crash midway leaves the old
// content whole; an existing file keeps its permission bits, and a link is
// written through to the file it names.
bool WriteWholeFile(std::string_view path, std::string_view data);

// Deletes a file (not a folder); false when nothing was deleted.
bool DeleteFile(std::string_view path);

// Renames or moves a file or folder. Unless `replaceExisting`, fails when the
// target exists, as MoveFile does.
bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting = false);

// fopen of the file with a C mode ("rb", "wb+", "a+" ...); null on failure.
// The descriptor is not inherited by started programs.
std::FILE* OpenFile(std::string_view path, const char* mode);

struct FoundFile {
  std::string name;  // GBK, without the folder
  bool isFolder = false;
  uint64_t size = 0;  // bytes of a file; 0 for a folder
};

// The entries of a folder whose names match the last component of `pattern`
// (for example "skins\\*.pwr"; wildcards as GbkMatchWildcard, without case),
// as FindFirstFile/FindNextFile list them, sorted by name; "." and ".." are
// left out, and so are names that have no GBK form.
std::vector<FoundFile> FindFiles(std::string_view pattern);

}  // namespace plat
