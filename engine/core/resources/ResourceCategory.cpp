/*
 * Maps file extensions to resource categories in two independent ways: as text for building names,
 * and as hashes for tagging entries. Names go through a grouped table searched by string, hashes
 * through a flat table of pairs that is hashed on first use. Both lookups fall back to the
 * extension itself, so an unknown type still gets a usable category. The two tables have to be
 * edited separately, since neither is derived from the other.
 */
#include "engine/core/resources/ResourceCategory.h"

#include <array>
#include <utility>

#include "engine/core/image/NameHash.h"
#include "engine/core/kernel/PathPieces.h"

namespace {

struct CategoryGroup {
  const char* category;
  std::initializer_list<const char*> extensions;
};

// The categories names are given.
const CategoryGroup kNameCategories[] = {
    {".imge",
     {".pps", ".bmp", ".png", ".gif", ".jpg", ".jpeg", ".ico", ".tga", ".tif", ".mng", ".pcx", ".wbmp",
      ".wmf"}},
    {".sound", {".mp3", ".wav", ".mid", ".ogg", ".sound"}},
    {".text", {".txt", ".doc"}},
    {".ini", {".ini", ".xyi"}},
    {".vedio", {".avi", ".rm", ".rmvb", ".mpeg"}},
    {".script", {".xys", ".lua"}},
    {".flash", {".swf", ".flv"}},
    {".http", {".htm", ".html", ".asp", ".aspx", ".jsp", ".php", ".cgi"}},
};

// The 32 rows of the category-hash table, in the order packages were built
// with. It is narrower than the naming table: .txt, .doc, .ini, .xyi and
// .sound have no row, so their stored category hash is their own.
constexpr std::pair<const char*, const char*> kCategoryHashRows[] = {
    {".pps", ".imge"},  {".png", ".imge"},  {".jpg", ".imge"},   {".jpeg", ".imge"},  {".gif", ".imge"},
    {".bmp", ".imge"},  {".mng", ".imge"},  {".ico", ".imge"},   {".tga", ".imge"},   {".tif", ".imge"},
    {".pcx", ".imge"},  {".wbmp", ".imge"}, {".wmf", ".imge"},   {".mp3", ".sound"},  {".wav", ".sound"},
    {".ogg", ".sound"}, {".mid", ".sound"}, {".lua", ".script"}, {".xys", ".script"}, {".swf", ".flash"},
    {".flv", ".flash"}, {".avi", ".vedio"}, {".rm", ".vedio"},   {".rmvb", ".vedio"}, {".mpeg", ".vedio"},
    {".htm", ".http"},  {".asp", ".http"},  {".html", ".http"},  {".aspx", ".http"},  {".jsp", ".http"},
    {".php", ".http"},  {".cgi", ".http"},
};
static_assert(std::size(kCategoryHashRows) == 32);

using HashRows = std::array<std::pair<uint32_t, uint32_t>, std::size(kCategoryHashRows)>;

// Built on the first call and then shared; the function-local static makes that build happen once
// even with several threads.
const HashRows& CategoryHashTable() {
  static const HashRows table = [] {
    HashRows rows{};
    for (size_t i = 0; i < rows.size(); ++i)
      rows[i] = {HashExtension(kCategoryHashRows[i].first), HashExtension(kCategoryHashRows[i].second)};
    return rows;
  }();
  return table;
}

}  // namespace

int AppendResourceCategory(std::string& name, std::string_view lowerExtension) {
  for (const CategoryGroup& group : kNameCategories) {
    for (const char* extension : group.extensions) {
      // The match is exact and case-sensitive, so ".PNG" would miss its row and be appended as it
      // stands.
      if (lowerExtension == extension) {
        name += group.category;
        return 1;
      }
    }
  }
  name += lowerExtension;
  return 0;
}

uint32_t GetCategoryHash(uint32_t extensionHash) {
  for (const auto& [extension, category] : CategoryHashTable())
    if (extension == extensionHash) return category;
  return extensionHash;
}

std::string MakeResourceName(std::string_view path, const char* name) {
  std::string resourceName = name && *name ? std::string(name) : GetFileTitle(path);
  // The category comes from the path even when a name is given: name "click" with path "a.wav"
  // gives "click.sound", while "click.wav" as the name would give "click.wav.sound".
  AppendResourceCategory(resourceName, GetLowerExtension(path));
  return resourceName;
}
