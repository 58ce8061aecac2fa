/*
 * Compares and matches names, ignoring ASCII case. The GBK functions step by GbkCharLength(), so
 * that a trail byte is not taken for a character of its own; the UTF-8 comparison can go byte by
 * byte. Wildcard matching runs in MatchFrom(), which GbkMatchWildcard() may call a second time
 * with a shortened pattern.
 */
#include "platform/fs/NameMatch.h"

#include "platform/text/Gbk.h"

namespace plat {

namespace {

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares the characters of `len` bytes at a[i] and b[j].
bool SameChar(std::string_view a, size_t i, std::string_view b, size_t j, size_t len) {
  if (len == 1) return FoldAscii(a[i]) == FoldAscii(b[j]);
  return a.compare(i, len, b, j, len) == 0;
}

bool MatchFrom(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtracking point: the last '*' seen and the name
  // position it has absorbed up to.
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      size_t pl = GbkCharLength(pattern, p);
      size_t nl = GbkCharLength(name, n);
      bool any = pl == 1 && pattern[p] == '?';
      if (any || (pl == nl && SameChar(pattern, p, name, n, pl))) {
        p += pl;
        n += nl;
        continue;
      }
    }
    // On a mismatch the last '*' takes in one more character and matching resumes after it: for
    // "*.txt" against "a.b.txt" the try at the first dot fails on 'b', so the star grows until it
    // has absorbed "a.b".
    if (starP == std::string_view::npos) return false;
    starN += GbkCharLength(name, starN);
    n = starN;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool GbkEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    size_t len = GbkCharLength(a, i);
    if (GbkCharLength(b, i) != len || !SameChar(a, i, b, i, len)) return false;
    i += len;
  }
  return true;
}

bool Utf8EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

size_t FindGbkChar(std::string_view text, char c) {
  for (size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

bool GbkMatchWildcard(std::string_view pattern, std::string_view name) {
  if (MatchFrom(pattern, name)) return true;
  // Drops the ".*" and tries again: "readme.*" fails on "readme" for want of a dot, but "readme"
  // matches.
  return pattern.ends_with(".*") && MatchFrom(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace plat
