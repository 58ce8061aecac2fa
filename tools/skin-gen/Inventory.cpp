/*
 * Turns the tab-separated inventory into checked SkinItem records and answers questions about
 * them, such as the file extension or an argument's value. LoadInventory reads line by line, cuts
 * each row with Split, converts its fields and stops at the first fault, so the accessors can rely
 * on the ranges it enforced. Arguments stay as text and are parsed only when asked for.
 */
#include "tools/skin-gen/Inventory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>

#include "platform/text/Gbk.h"

namespace {

// Keeps empty parts: "a,,b" gives three, a trailing separator adds an empty one, and an empty text
// gives one empty part. The column count in LoadInventory depends on this when columns are blank.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The whole text must be a number, so "", "+5" and "12px" fail. The last still writes 12 to value,
// so go by the result.
bool ParseInt(const std::string& text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A backslash before any other character is kept as it is.
std::string DecodeBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

bool SkinItem::InPackage() const {
  // Only the first package counts, and it needs a name before the ending.
  return !packages.empty() && packages[0].size() > 4 && packages[0].ends_with(".pwr");
}

std::string SkinItem::Extension() const {
  // The mere presence of "cap" counts, whatever its value.
  if (kind == "image") return frames > 1 || args.count("cap") ? ".pps" : ".png";
  if (kind == "portrait") return ".png";
  if (kind == "bitmap") return ".bmp";
  if (kind == "icon") return ".ico";
  if (kind == "sound") return ".wav";
  if (kind == "music") return ".mid";
  if (kind == "text") return ".txt";
  if (kind == "ini") return ".ini";
  return "";
}

int SkinItem::IntArg(const std::string& key, int fallback) const {
  auto it = args.find(key);
  int value = 0;
  // A value that is not a whole number gives the fallback too, without a message.
  return it != args.end() && ParseInt(it->second, value) ? value : fallback;
}

std::string SkinItem::TextArg(const std::string& key, const std::string& fallback) const {
  auto it = args.find(key);
  return it == args.end() ? fallback : it->second;
}

std::vector<std::string> SkinItem::TextList() const {
  return Split(text, ',');
}

// After a failure `items` still holds the rows read before the fault.
bool LoadInventory(const std::string& path, std::vector<SkinItem>& items, std::string& error) {
  static const std::set<std::string> kKinds = {"image", "sound",  "music",    "text",
                                               "ini",   "bitmap", "portrait", "icon"};
  items.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::set<std::pair<std::string, std::string>> seen;
  std::string line;
  int number = 0;
  bool header = true;
  while (std::getline(in, line)) {
    ++number;
    // Binary mode leaves the '\r' of CRLF line ends in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The first line that is neither blank nor a comment is skipped unread.
    if (header) {  // the column names
      header = false;
      continue;
    }
    auto fail = [&](const std::string& what) {
      error = path + ":" + std::to_string(number) + ": " + what;
      return false;
    };
    std::vector<std::string> cols = Split(line, '\t');
    if (cols.size() != 11) return fail("expected 11 columns, found " + std::to_string(cols.size()));
    SkinItem item;
    item.line = number;
    item.title = cols[0];
    if (item.title.empty()) return fail("empty title");
    if (!plat::Utf8ToGbk(item.title, item.titleGbk)) return fail("title has no GBK form");
    item.packages = Split(cols[1], ',');
    item.kind = cols[2];
    if (!kKinds.count(item.kind)) return fail("unknown kind " + item.kind);
    if (!ParseInt(cols[3], item.frames) || item.frames < 1 || item.frames > 1000)
      return fail("bad frame count");
    if (!ParseInt(cols[4], item.width) || !ParseInt(cols[5], item.height) || item.width < 0 ||
        item.height < 0 || item.width > 4096 || item.height > 4096)
      return fail("bad size");
    // Sounds and texts may have a size of 0.
    if (item.IsImage() && (item.width == 0 || item.height == 0)) return fail("an image needs a size");
    item.recipe = cols[6];
    if (item.recipe.empty()) return fail("no recipe");
    item.text = DecodeBreaks(cols[7]);
    if (!cols[8].empty()) {
      for (const std::string& pair : Split(cols[8], ';')) {
        // Cuts at the first '=', so a value may contain more. A repeated key keeps its last value,
        // and a trailing ';' fails as an empty argument.
        size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) return fail("bad argument " + pair);
        item.args[pair.substr(0, eq)] = pair.substr(eq + 1);
      }
    }
    item.shows = cols[9];
    item.use = cols[10];
    // A title may recur in different packages, but not within one. A blank column fails here as an
    // empty name, so loaded items have at least one package.
    for (const std::string& package : item.packages) {
      if (package.empty()) return fail("empty package name");
      if (!seen.insert({package, item.title}).second) return fail(item.title + " twice in " + package);
    }
    items.push_back(std::move(item));
  }
  if (items.empty()) {
    error = path + ": no entries";
    return false;
  }
  return true;
}

std::vector<std::string> InventoryPackages(const std::vector<SkinItem>& items) {
  // A vector with a linear search keeps the first-seen order; folder places are left out.
  std::vector<std::string> names;
  for (const SkinItem& item : items)
    for (const std::string& package : item.packages)
      if (package.ends_with(".pwr") && std::find(names.begin(), names.end(), package) == names.end())
        names.push_back(package);
  return names;
}
