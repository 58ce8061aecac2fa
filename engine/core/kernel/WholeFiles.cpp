/*
 * Moves complete files between disk and memory through the platform layer; a failed read is logged
 * here, a failed write shows only in the result.
 */
#include "engine/core/kernel/WholeFiles.h"

#include "engine/core/kernel/EngineLog.h"
#include "platform/fs/Files.h"

std::optional<std::string> ReadWholeFile(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string contents;
  if (plat::ReadWholeFile(path, contents)) return contents;
  WriteDailyLog("文件%s 打开失败!", std::string(path).c_str());
  return std::nullopt;
}

int WriteWholeFile(std::string_view path, const void* data, size_t length) {
  std::string_view bytes(static_cast<const char*>(data), length);
  // The write stands first so that it also runs for length 0.
  return plat::WriteWholeFile(path, bytes) && length > 0 ? 1 : 0;
}
