// The contact sheet: every picture of the skin with all its frames on one
// PNG, grouped by package or folder and labelled, to be looked at by eye.
#pragma once

#include <string>
#include <vector>

#include "tools/skin-gen/Encode.h"
#include "tools/skin-gen/Inventory.h"

namespace skin {

struct SheetEntry {
  const SkinItem* item = nullptr;
  int variant = 0;
  const Frames* frames = nullptr;
};

bool DrawSheet(const std::vector<SheetEntry>& entries, const std::string& path, std::string& error);

}  // namespace skin
