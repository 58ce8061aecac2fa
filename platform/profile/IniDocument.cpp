/*
 * Splits an ini text into lines that keep their own endings, and parses a line anew whenever it is
 * looked at, so an edit leaves no index to update. Lookups and RemoveKey share the walk in
 * ForEachKeyIn; Set and RemoveSection walk the lines themselves, because they also need the
 * headers or the lines that are not keys. The views in a Parsed point into the line's text and die
 * when that text is changed or moved.
 */
#include "platform/profile/IniDocument.h"

#include <algorithm>

#include "platform/fs/NameMatch.h"

namespace plat {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = SkipBlanks(text, 0);
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Unquote(std::string_view value) {
  // Only one matching outer pair goes: "'a'" in double quotes keeps its single quotes. The size
  // test keeps a lone quote from being taken for both ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

void AddNameOnce(std::vector<std::string>& names, std::string_view name) {
  auto same = [name](const std::string& n) { return GbkEqualNoCase(n, name); };
  if (std::none_of(names.begin(), names.end(), same)) names.emplace_back(name);
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      // Only text after the last '\n' gets here, so "a=1\n" gives one line and no empty second
      // one.
      lines_.push_back({std::string(text.substr(pos)), ""});
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    bool crlf = line.ends_with('\r');
    // The '\r' moves into the line's ending; left in the text it would become part of the value.
    if (crlf) line.remove_suffix(1);
    lines_.push_back({std::string(line), crlf ? "\r\n" : "\n"});
    pos = nl + 1;
  }
  eol_ = !lines_.empty() && !lines_.front().eol.empty() ? lines_.front().eol : "\n";
}

IniDocument::Parsed IniDocument::ParseLine(std::string_view line) {
  Parsed p;
  size_t begin = SkipBlanks(line, 0);
  if (begin == line.size() || line[begin] == ';') return p;
  if (line[begin] == '[') {
    std::string_view inner = line.substr(begin + 1);
    // The second byte of a GBK character can be 0x5D, the code of ']', so the search goes by
    // character. '=' (0x3D) lies below the range of second bytes, and a plain find is enough for
    // it.
    size_t close = FindGbkChar(inner, ']');
    // A line such as "[a=b" stops here as Other and is not tried as a key.
    if (close == std::string_view::npos) return p;
    p.kind = Kind::Section;
    p.name = TrimBlanks(inner.substr(0, close));
    return p;
  }
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = Kind::Key;
  p.name = TrimBlanks(line.substr(begin, eq - begin));
  p.equals = eq;
  // For "  k = v " begin is 2, equals is 4 and valueStart is 6; the name is "k" and the value "v".
  p.valueStart = SkipBlanks(line, eq + 1);
  p.value = TrimBlanks(line.substr(p.valueStart));
  return p;
}

template <typename F>
void IniDocument::ForEachKeyIn(std::string_view section, F&& f) const {
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Parsed p = ParseLine(lines_[i].text);
    // Each header sets the flag anew, so a later section of the same name is walked too, and keys
    // above the first header belong to no section.
    if (p.kind == Kind::Section) inSection = GbkEqualNoCase(p.name, section);
    if (p.kind == Kind::Key && inSection && !f(i, p)) return;
  }
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  std::optional<std::string> value;
  ForEachKeyIn(section, [&](size_t, const Parsed& p) {
    if (!GbkEqualNoCase(p.name, key)) return true;
    value = Unquote(p.value);
    return false;
  });
  return value;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    Parsed p = ParseLine(line.text);
    if (p.kind == Kind::Section) AddNameOnce(names, p.name);
  }
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  ForEachKeyIn(section, [&](size_t, const Parsed& p) {
    AddNameOnce(names, p.name);
    return true;
  });
  return names;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  size_t header = std::string::npos;
  size_t insertAfter = 0;
  bool inSection = false;
  bool inFirst = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Parsed p = ParseLine(lines_[i].text);
    if (p.kind == Kind::Section) {
      inSection = GbkEqualNoCase(p.name, section);
      inFirst = inSection && header == std::string::npos;
      if (inFirst) header = insertAfter = i;
    } else if (p.kind == Kind::Key && inSection) {
      // The search runs through later sections of the same name as well, so a key found there is
      // changed in place instead of being added twice.
      if (GbkEqualNoCase(p.name, key)) {
        std::string& text = lines_[i].text;
        bool ownBlanks = !value.empty() && IsBlank(value.front());
        // Everything from the cut to the line's end is replaced, old quotes included. For "k = 1",
        // the value "2" cuts at 4 and the value " 2" at 3; both give "k = 2".
        text.resize(ownBlanks ? p.equals + 1 : p.valueStart);
        text += value;
        return;
      }
      // Only keys of the first such section move the insertion point. With "[a]", "x=1", a blank
      // line and "[b]", it ends at 1, so a new key lands at index 2, above the blank line.
      if (inFirst) insertAfter = i;
    }
  }
  std::string keyLine = std::string(key) + "=" + std::string(value);
  if (header != std::string::npos) {
    InsertLine(insertAfter + 1, std::move(keyLine));
    return;
  }
  InsertLine(lines_.size(), "[" + std::string(section) + "]");
  InsertLine(lines_.size(), std::move(keyLine));
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
  std::vector<size_t> doomed;
  ForEachKeyIn(section, [&](size_t i, const Parsed& p) {
    if (GbkEqualNoCase(p.name, key)) doomed.push_back(i);
    return true;
  });
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) lines_.erase(lines_.begin() + *it);
  return !doomed.empty();
}

bool IniDocument::RemoveSection(std::string_view section) {
  std::vector<Line> kept;
  bool inSection = false;
  bool removed = false;
  for (Line& line : lines_) {
    Parsed p = ParseLine(line.text);
    if (p.kind == Kind::Section) inSection = GbkEqualNoCase(p.name, section);
    removed = removed || inSection;
    // Comments and blank lines below the header go with the section, up to the next header. The
    // line is moved only after the last use of `p`, whose views point into it.
    if (!inSection) kept.push_back(std::move(line));
  }
  lines_ = std::move(kept);
  return removed;
}

void IniDocument::InsertLine(size_t at, std::string text) {
  // A last line without an ending gets one first; otherwise "a=1" followed by "b=2" would be read
  // back as "a=1b=2".
  if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), Line{std::move(text), eol_});
}

std::string IniDocument::Text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

}  // namespace plat
