/*
 * Carries out file and folder work on program paths with POSIX calls. Each public function first
 * passes its paths through ToDiskPath() and fails when that gives an empty string; the helpers
 * that take a path expect the disk form. A whole-file write goes to a new file in the target's
 * folder and is renamed over the target last. The one piece of shared state is the counter that
 * names those new files.
 */
#include "platform/fs/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/fs/Paths.h"

namespace plat {

namespace {

bool IsFolderOnDisk(const std::string& disk) {
  struct stat st;
  return stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolderOnDisk(const std::string& disk) {
  // EEXIST also comes back when a file has that name, so the second check decides; a link to a
  // folder passes it, as stat() follows links.
  return mkdir(disk.c_str(), 0777) == 0 || (errno == EEXIST && IsFolderOnDisk(disk));
}

bool WriteAll(int fd, std::string_view data) {
  // write() may take fewer bytes than offered: if 4096 of 10000 go out, the view shrinks to the
  // other 5904 and the loop goes on.
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The file a write must replace: the target of a link, else the path itself.
std::string FollowLink(const std::string& disk) {
  struct stat st;
  if (lstat(disk.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return disk;
  char buf[PATH_MAX];
  return realpath(disk.c_str(), buf) ? std::string(buf) : disk;
}

// Creates a new, empty file beside `target` under a name no one else uses.
int CreateSiblingFile(const std::string& target, std::string& name) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = target + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name is worth another try; an error such as a missing folder would come back
    // with the next name too.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

PathKind GetPathKind(std::string_view path) {
  std::string disk = ToDiskPath(path);
  struct stat st;
  if (disk.empty() || stat(disk.c_str(), &st) != 0) return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

bool CreateFolder(std::string_view path) {
  std::string disk = ToDiskPath(path);
  return !disk.empty() && MakeFolderOnDisk(disk);
}

bool CreateFolderTree(std::string_view path) {
  std::string disk = ToDiskPath(path);
  if (disk.empty()) return false;
  // The search starts at 1 to pass over the root slash: for "/a/b/c" the loop makes "/a" and
  // "/a/b", and the last call makes the whole path.
  for (size_t slash = disk.find('/', 1); slash != std::string::npos; slash = disk.find('/', slash + 1)) {
    if (disk[slash - 1] == '/') continue;
    if (!MakeFolderOnDisk(disk.substr(0, slash))) return false;
  }
  return MakeFolderOnDisk(disk);
}

bool ReadWholeFile(std::string_view path, std::string& data) {
  data.clear();
  std::string disk = ToDiskPath(path);
  if (disk.empty()) return false;
  int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[16384];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (!ok) data.clear();
  return ok;
}

bool WriteWholeFile(std::string_view path, std::string_view data) {
  std::string disk = ToDiskPath(path);
  if (disk.empty() || disk.ends_with('/')) return false;
  std::string target = FollowLink(disk);
  struct stat old;
  bool replacing = stat(target.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) return false;
  std::string temp;
  int fd = CreateSiblingFile(target, temp);
  if (fd < 0) return false;
  // The old permission bits go on before the data, and fsync() comes before the rename so that the
  // new name does not reach the disk ahead of its content.
  bool ok = (!replacing || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, data) && fsync(fd) == 0;
  // close() stands first so that it runs even after a failure.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool DeleteFile(std::string_view path) {
  std::string disk = ToDiskPath(path);
  return !disk.empty() && !IsFolderOnDisk(disk) && unlink(disk.c_str()) == 0;
}

bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting) {
  std::string src = ToDiskPath(from);
  std::string dst = ToDiskPath(to);
  if (src.empty() || dst.empty()) return false;
  if (replaceExisting) return rename(src.c_str(), dst.c_str()) == 0;
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename.
  struct stat st;
  // lstat() lets a dangling link at the target count as existing.
  return lstat(dst.c_str(), &st) != 0 && rename(src.c_str(), dst.c_str()) == 0;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
  std::string disk = ToDiskPath(path);
  if (disk.empty() || !mode) {
    errno = ENOENT;
    return nullptr;
  }
  std::string cmode = mode;
  cmode += 'e';
  return std::fopen(disk.c_str(), cmode.c_str());
}

}  // namespace plat
