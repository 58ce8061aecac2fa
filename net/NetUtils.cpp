/*
 * Stateless helpers: the number and string routines work on their own, while path splitting, hex
 * text and random data come from the platform layer.
 */
#include "net/NetUtils.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/Bytes.h"
#include "platform/base/Random.h"
#include "platform/fs/Paths.h"

int FloorLog2(int n) {
  int count = 0;
  // 10 goes through 5 and 2 to 1, so the count is 3.
  while (n > 1) {
    n >>= 1;
    ++count;
  }
  return count;
}

int PowerOfTwo(int n) {
  int value = 1;
  // n may be at most 30; a 31st doubling overflows a 32-bit int.
  for (int i = 0; i < n; ++i) value *= 2;
  return value;
}

void CopyStringBounded(char* dest, const char* src, int max) {
  if (!dest || !src) return;
  if (max == -1) {
    std::strcpy(dest, src);
    return;
  }
  // After a shorter source strncpy fills up to max with zeros, so dest needs max bytes whatever
  // the source length.
  if (max > 0) std::strncpy(dest, src, static_cast<size_t>(max));
}

std::string SplitPath(std::string_view path, int parts) {
  plat::PathParts pieces = plat::SplitPathParts(path);
  std::string out;
  if (parts & SPLIT_DRIVE) out += pieces.drive;
  if (parts & SPLIT_FOLDER) out += pieces.folder;
  if (parts & SPLIT_NAME) out += pieces.title;
  if (parts & SPLIT_EXTENSION) out += pieces.extension;
  return out;
}

int PathExists(const char* path, int wantFolder) {
  if (!path || !*path) return 0;
  std::error_code error;
  // With the error_code overload a failed lookup does not throw but counts as absent.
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
