#include "engine/core/kernel/DirectoryTree.h"

#include <string>
#include <vector>

#include "engine/core/kernel/MessageBoxes.h"
#include "platform/fs/Files.h"
#include "platform/fs/Paths.h"
#include "platform/text/Gbk.h"

int CreateDirectoryTree(std::string_view path, bool create) {
  std::string tree = plat::ToForwardSlashes(path);
  for (size_t doubled; (doubled = tree.find("//")) != std::string::npos;) tree.erase(doubled, 1);
  // The folders to test: each prefix that ends before a separator, then the
  // whole path. The root of an absolute path is never tested.
  std::vector<std::string> folders;
  for (size_t i = 0; i < tree.size(); i += plat::GbkCharLength(tree, i))
    if (tree[i] == '/' && i > 0) folders.push_back(tree.substr(0, i));
  if (!tree.empty() && tree.back() != '/') folders.push_back(tree);
  for (const std::string& folder : folders) {
    if (plat::GetPathKind(folder) == plat::PathKind::Folder) continue;
    if (!create) return 0;
    if (!plat::CreateFolder(folder)) {
      ShowMessageBox("Build   Directory" + folder + "   Fail!", "", false);
      return 0;
    }
  }
  return 1;
}
