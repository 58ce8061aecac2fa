/*
 * Joins names to the program folder and asks the platform file layer about existence; only the
 * name's separators are converted, not the folder's.
 */
#include "engine/core/kernel/ProgramPaths.h"

#include "platform/fs/Files.h"
#include "platform/fs/Paths.h"

const std::string& GetProgramDir() {
  return plat::GetProgramDir();
}

std::string GetProgramFilePath(std::string_view name) {
  return plat::GetProgramDir() + plat::ToForwardSlashes(name);
}

bool FileExists(std::string_view path) {
  return plat::PathExists(path);
}

bool ProgramFileExists(std::string_view name) {
  return FileExists(GetProgramFilePath(name));
}
