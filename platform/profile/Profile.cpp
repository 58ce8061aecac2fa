/*
 * Answers each profile call by loading the file into an IniDocument, and saves a change by writing
 * the whole text back. One mutex is held from load to save; it orders the threads of this process
 * only, so another process can still write in between. Names are trimmed here because the document
 * compares the names it is given as they are.
 */
#include "platform/profile/Profile.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/Files.h"
#include "platform/fs/NameMatch.h"
#include "platform/profile/IniDocument.h"
#include "platform/text/Gbk.h"

namespace plat {

namespace {

// Reads and read-modify-writes of the same process never interleave.
std::mutex g_profileMutex;

// `leading` is false for the default value of GetPrivateProfileString, which loses only its
// trailing blanks.
std::string_view TrimBlanks(std::string_view text, bool leading = true) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (leading && !text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

IniDocument LoadDocument(const char* path) {
  std::string text;
  if (path) ReadWholeFile(path, text);
  return IniDocument(text);
}

uint32_t CopyText(std::string_view text, char* out, uint32_t size) {
  // `size` must be at least 1, or size - 1 would wrap; the public call returns early on 0. With
  // size 4, "abcdef" gives "abc" and returns 3.
  size_t n = GbkCutLength(text, size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<uint32_t>(n);
}

uint32_t CopyNameList(const std::vector<std::string>& names, char* out, uint32_t size) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  // The names "a" and "bc" make a list of 5 bytes, which needs a size of 6 for the closing NUL and
  // returns 5.
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  // One byte has no room for two NULs, and size - 2 would wrap.
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  // Zeroing first supplies both closing NULs, and fills the gap when the cut stops a byte early to
  // spare a two-byte character. With size 5 the list of "a" and "bc" becomes "a", NUL, "b", NUL,
  // NUL and returns 3.
  std::memset(out, 0, size);
  std::memcpy(out, list.data(), GbkCutLength(list, size - 2));
  return size - 2;
}

uint32_t ParseProfileInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // Unsigned arithmetic makes overflow wrap: "4294967297" gives 1. "0x1F" gives 1 * 16 + 15 =
    // 31, and "0x" alone gives 0.
    value = value * base + digit;
  }
  return negative ? 0u - value : value;
}

bool HasLineBreak(const char* text) {
  return text && std::strpbrk(text, "\r\n") != nullptr;
}

// A key line read back as a section header or a comment: its key could never
// be found again, and "[x]=v" would end the section the key was written to.
bool StartsLikeOtherLine(std::string_view key) {
  std::string_view name = TrimBlanks(key);
  return !name.empty() && (name.front() == '[' || name.front() == ';');
}

// A name whose last byte is a lead byte with nothing to trail it: written
// before the section's closing ']', the two would read as one character and
// the section could never be found again.
bool EndsInLoneLeadByte(std::string_view name) {
  size_t last = 0;
  // Walking by character is needed because a second byte can have a lead byte's value too. `last`
  // ends as the start of the final character, which stands alone only if it is also the final
  // byte.
  for (size_t i = 0; i < name.size(); i += GbkCharLength(name, i)) last = i;
  return !name.empty() && last == name.size() - 1 && IsGbkLeadByte(static_cast<uint8_t>(name.back()));
}

bool FitsInFile(const char* section, const char* key, const char* value) {
  // A line break would split the entry when the file is read back, and its second half could pass
  // for a line of its own.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  // `section` must not be null here, which the caller has checked; `key` and `value` may be.
  if (FindGbkChar(section, ']') != std::string_view::npos || EndsInLoneLeadByte(TrimBlanks(section)))
    return false;
  return !key || (FindGbkChar(key, '=') == std::string_view::npos && !StartsLikeOtherLine(key));
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* path) {
  if (!out || size == 0) return 0;
  std::lock_guard lock(g_profileMutex);
  IniDocument doc = LoadDocument(path);
  // The section is tested first, so a null section lists the sections even when a key is given,
  // and no null pointer reaches TrimBlanks.
  if (!section) return CopyNameList(doc.SectionNames(), out, size);
  if (!key) return CopyNameList(doc.KeyNames(TrimBlanks(section)), out, size);
  std::optional<std::string> value = doc.Find(TrimBlanks(section), TrimBlanks(key));
  if (value) return CopyText(*value, out, size);
  return CopyText(TrimBlanks(defaultValue ? defaultValue : "", false), out, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (!section || !key) return static_cast<uint32_t>(defaultValue);
  std::lock_guard lock(g_profileMutex);
  std::optional<std::string> value = LoadDocument(path).Find(TrimBlanks(section), TrimBlanks(key));
  return value && !value->empty() ? ParseProfileInt(*value) : static_cast<uint32_t>(defaultValue);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
  if (!section) return !key && !value;
  if (!path || !FitsInFile(section, key, value)) return false;
  std::lock_guard lock(g_profileMutex);
  std::string text;
  if (!ReadWholeFile(path, text) && PathExists(path)) return false;  // never replace what could not be read
  IniDocument doc(text);
  std::string_view sectionName = TrimBlanks(section);
  if (!key) {
    // Nothing to delete counts as success and skips the write, so deleting from a missing file
    // does not create it.
    if (!doc.RemoveSection(sectionName)) return true;
  } else if (!value) {
    if (!doc.RemoveKey(sectionName, TrimBlanks(key))) return true;
  } else {
    doc.Set(sectionName, TrimBlanks(key), value);
  }
  return WriteWholeFile(path, doc.Text());
}

}  // namespace plat
