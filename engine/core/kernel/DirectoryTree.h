// Creation of a folder tree, folder by folder.
//
// Paths are the program's own: GBK bytes, '\' or '/' as separators. Relative
// paths are relative to the program folder.
#pragma once

#include <string_view>

// 1 when every folder of `path` exists afterwards, else 0. Relative paths
// are the program folder's, so their first part is a folder like any other;
// the root of an absolute path is never tested ("/" alone gives 1). Doubled
// separators count as one and a trailing one adds no part. With `create` missing folders are made one by one;
// the first that cannot be made shows "Build   Directory<folder>   Fail!" and gives 0.
int CreateDirectoryTree(std::string_view path, bool create);
