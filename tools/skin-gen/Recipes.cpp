/*
 * Maps recipe names to drawing functions, filling the table on the first lookup, and splits UTF-8
 * text into characters.
 */
#include "tools/skin-gen/Recipes.h"

#include <map>
#include <mutex>

namespace skin {

namespace {

std::map<std::string, RecipeFn>& Table() {
  static std::map<std::string, RecipeFn> table;
  return table;
}

}  // namespace

void AddRecipe(const char* name, RecipeFn fn) {
  Table()[name] = fn;
}

RecipeFn FindRecipe(const std::string& name) {
  static std::once_flag once;
  // Worker threads may look recipes up at the same time, so registration runs once and the others
  // wait for it.
  std::call_once(once, [] {
    RegisterWidgetRecipes();
    RegisterTableRecipes();
    RegisterFaceRecipes();
  });
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : it->second;
}

std::vector<std::string> Utf8Chars(const std::string& text) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xE9 starts a 3-byte character.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    chars.push_back(text.substr(i, n));
    i += n;
  }
  return chars;
}

}  // namespace skin
