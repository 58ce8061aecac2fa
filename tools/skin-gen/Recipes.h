// The drawing recipes of the skin: one function per kind of picture, named in
// the inventory's recipe column. Each draws one frame of an item into a
// cleared, transparent surface of the item's size.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "tools/skin-gen/Inventory.h"

namespace skin {

// `variant` tells apart pictures of one line that stand for several files:
// the character number of a portrait row, 0 otherwise.
using RecipeFn = void (*)(cairo_t* cr, const SkinItem& item, int frame, int variant);

// Null for a name no recipe has.
RecipeFn FindRecipe(const std::string& name);

// The recipes, by the file that holds them.
void RegisterWidgetRecipes();
void RegisterTableRecipes();
void RegisterFaceRecipes();
void AddRecipe(const char* name, RecipeFn fn);

// The UTF-8 characters of a text, one string each.
std::vector<std::string> Utf8Chars(const std::string& text);

}  // namespace skin
