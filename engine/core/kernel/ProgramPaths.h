// Paths relative to the program folder, and whether a path exists.
//
// Paths are the program's own: GBK bytes, '\' or '/' as separators. Relative
// paths are relative to the program folder.
#pragma once

#include <string>
#include <string_view>

// The program folder, with its trailing separator.
const std::string& GetProgramDir();
// The program folder followed by `name`, as a path of this machine.
std::string GetProgramFilePath(std::string_view name);
// True when the path names an existing file or folder.
bool FileExists(std::string_view path);
bool ProgramFileExists(std::string_view name);
