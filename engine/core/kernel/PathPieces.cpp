#include "engine/core/kernel/PathPieces.h"

#include <cstdint>
#include <utility>

#include "platform/fs/Paths.h"

namespace {

// The file name of `path` split at its last dot into title and extension.
std::pair<std::string, std::string> SplitFileName(std::string_view path) {
  plat::PathParts parts = plat::SplitPathParts(path);
  return {std::string(parts.title), std::string(parts.extension)};
}

}  // namespace

void LowerCaseAscii(char* text) {
  for (char* p = text; *p; ++p) {
    if (static_cast<uint8_t>(*p) & 0x80) {
      if (p[1] == '\0') break;  // a lone lead byte at the end has no partner to skip
      ++p;
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<char>(*p - 'A' + 'a');
    }
  }
}

void LowerCaseAscii(std::string& text) {
  LowerCaseAscii(text.data());
}

std::string GetLowerExtension(std::string_view path) {
  std::string extension = SplitFileName(path).second;
  LowerCaseAscii(extension);
  return extension;
}

std::string GetFileTitle(std::string_view path) {
  return SplitFileName(path).first;
}

std::string GetFileNameLowerExt(std::string_view path) {
  auto [title, extension] = SplitFileName(path);
  LowerCaseAscii(extension);
  return title + extension;
}
