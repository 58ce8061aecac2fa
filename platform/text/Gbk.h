// The program's code page. Texts are GBK bytes everywhere; conversion to
// UTF-8 or UCS-4 happens only where the platform needs it (fonts, file names,
// the clipboard, message boxes). Cuts count bytes and never split a pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The iconv name of the code page, pinned so that conversion and the
// compiler's literal encoding agree.
inline constexpr const char* kGbkCodePage = "GBK";

constexpr bool IsGbkLeadByte(uint8_t b) {
  return b >= 0x81 && b <= 0xFE;
}
constexpr bool IsGbkTrailByte(uint8_t b) {
  return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Bytes of the character at `pos`: 2 for a lead byte followed by a byte that
// can trail it, else 1. Every walk over GBK text (cuts, caret moves, name
// matching) steps with it, so they all agree where characters begin.
constexpr size_t GbkCharLength(std::string_view text, size_t pos) {
  return pos + 1 < text.size() && IsGbkLeadByte(static_cast<uint8_t>(text[pos])) &&
                 IsGbkTrailByte(static_cast<uint8_t>(text[pos + 1]))
             ? 2
             : 1;
}

// The length of the longest prefix of `text` of at most `maxBytes` bytes that
// does not end inside a two-byte character. A lead byte followed by a byte
// that cannot trail it counts as a single byte, as the system's own
// character walk treats it.
size_t GbkCutLength(std::string_view text, size_t maxBytes);

// `text` cut to at most `maxBytes` bytes on a character boundary.
std::string CutGbk(std::string_view text, size_t maxBytes);

// Copies `text` into a fixed buffer of `size` bytes with its NUL, cut on a
// character boundary; the rest of the buffer is zeroed. Nothing when size is 0.
void CopyGbk(char* dst, size_t size, std::string_view text);

// Byte offset of the start of the character before `pos` (pos > 0), walking
// from the start of the text, as a caret moving left must.
size_t GbkPrevCharStart(std::string_view text, size_t pos);

// Strict conversions: false on any byte sequence that is not valid in the
// source encoding or has no form in the target; `out` then holds what came
// before the fault.
bool GbkToUtf8(std::string_view gbk, std::string& out);
bool Utf8ToGbk(std::string_view utf8, std::string& out);
bool GbkToUcs4(std::string_view gbk, std::u32string& out);
bool Ucs4ToGbk(std::u32string_view ucs4, std::string& out);

// Lenient conversions for display: each bad byte or character becomes '?'.
std::string GbkToUtf8Lossy(std::string_view gbk);
std::string Utf8ToGbkLossy(std::string_view utf8);

}  // namespace plat
