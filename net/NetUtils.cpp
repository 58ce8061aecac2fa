#include "net/NetUtils.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/Bytes.h"
#include "platform/base/Random.h"
#include "platform/fs/Paths.h"

int FloorLog2(int n) {
  int count = 0;
  while (n > 1) {
    n >>= 1;
    ++count;
  }
  return count;
}

int PowerOfTwo(int n) {
  int value = 1;
  for (int i = 0; i < n; ++i) value *= 2;
  return value;
}

void CopyStringBounded(char* dest, const char* src, int max) {
  if (!dest || !src) return;
  if (max == -1) {
    std::strcpy(dest, src);
    return;
  }
  if (max > 0) std::strncpy(dest, src, static_cast<size_t>(max));
}

std::string SplitPath(std::string_view path, int parts) {
  std::string_view drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  size_t slash = path.find_last_of("\\/");
  size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view folder = path.substr(0, nameAt);
  std::string_view file = path.substr(nameAt);
  size_t dot = file.rfind('.');
  std::string_view name = dot == std::string_view::npos ? file : file.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);

  std::string out;
  if (parts & SPLIT_DRIVE) out += drive;
  if (parts & SPLIT_FOLDER) out += folder;
  if (parts & SPLIT_NAME) out += name;
  if (parts & SPLIT_EXTENSION) out += extension;
  return out;
}

int PathExists(const char* path, int wantFolder) {
  if (!path || !*path) return 0;
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return 0;
  bool isFolder = std::filesystem::is_directory(status);
  return (wantFolder != 0) == isFolder ? 1 : 0;
}

int GetExeDir(std::string& out) {
  out = plat::GetProgramDir();
  return 1;
}

void BytesToHex(const void* bytes, int count, std::string& text) {
  if (count > 0) plat::AppendLowerHex(bytes, static_cast<size_t>(count), text);
}

int GetOsVersionFlags(uint32_t* flags) {
  *flags = OSVER_NT_ABOVE_6 | OSVER_WORKSTATION;
  return 1;
}

int GenerateRandomBytes(void* buffer, size_t n) {
  return plat::GetRandomBytes(buffer, n) ? 1 : 0;
}

int MakeRandomId(char* id) {
  return plat::MakeRandomId(id) ? 1 : 0;
}
