// Pieces of a file name: title and extension, and ASCII lower case that
// leaves two-byte characters alone.
//
// Paths are the program's own: GBK bytes, '\' or '/' as separators. Relative
// paths are relative to the program folder.
#pragma once

#include <string>
#include <string_view>

// Turns 'A'-'Z' into 'a'-'z' and leaves two-byte characters alone.
void LowerCaseAscii(std::string& text);
void LowerCaseAscii(char* text);
// The extension with its dot, lower-cased; "" when the name has none.
std::string GetLowerExtension(std::string_view path);
// The file name without folder and extension.
std::string GetFileTitle(std::string_view path);
// The file title followed by the lower-cased extension.
std::string GetFileNameLowerExt(std::string_view path);
