// Whole files read and written at once.
//
// Paths are the program's own: GBK bytes, '\' or '/' as separators. Relative
// paths are relative to the program folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The whole file; the string's size is the file's and its terminating zero
// follows the data. Nothing for an empty path or a file that cannot be read,
// in which case "文件<path> 打开失败!" goes to the daily log.
std::optional<std::string> ReadWholeFile(std::string_view path);
// Creates or truncates the file and writes the data; 1 when all of it was
// written, else 0 (also for an empty buffer, which leaves an empty file).
int WriteWholeFile(std::string_view path, const void* data, size_t length);
