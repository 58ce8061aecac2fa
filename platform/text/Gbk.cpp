/*
 * Cuts GBK text on character boundaries and converts it to and from UTF-8 and UCS-4 through iconv.
 * The cutting functions step from the start of the text with GbkCharLength, because a trail byte
 * can have the same value as a lead byte and a backward look could not tell them apart. The
 * conversions share Converter::Run on descriptors kept per thread: strict callers stop at the
 * first fault, lossy ones put '?' in its place.
 */
#include "platform/text/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace plat {

size_t GbkCutLength(std::string_view text, size_t maxBytes) {
  size_t limit = text.size() < maxBytes ? text.size() : maxBytes;
  size_t i = 0;
  while (i < limit) {
    size_t n = GbkCharLength(text, i);
    // A pair that would cross the limit is left out whole: for the bytes D6 D0 CE C4 and a limit
    // of 3, the walk stops at 2.
    if (i + n > limit) break;
    i += n;
  }
  return i;
}

std::string CutGbk(std::string_view text, size_t maxBytes) {
  return std::string(text.substr(0, GbkCutLength(text, maxBytes)));
}

void CopyGbk(char* dst, size_t size, std::string_view text) {
  if (size == 0) return;
  // One byte is held back for the NUL, so the memset below has at least one byte to write.
  size_t n = GbkCutLength(text, size - 1);
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, 0, size - n);
}

size_t GbkPrevCharStart(std::string_view text, size_t pos) {
  if (pos > text.size()) pos = text.size();
  size_t i = 0;
  size_t last = 0;
  while (i < pos) {
    // Holds the start of the last character begun before pos: for 'a' D6 D0 and pos 3 the result
    // is 1. A pos inside a pair gives that pair's start, and pos 0 gives 0.
    last = i;
    i += GbkCharLength(text, i);
  }
  return last;
}

namespace {

// One iconv descriptor per direction and thread: opening one costs far more
// than a short conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; on a bad sequence either stops (strict) or writes
  // `replacement` and skips `skipUnit` input bytes.
  bool Run(const char* in, size_t inLen, std::string& out, bool strict, std::string_view replacement,
           size_t skipUnit) {
    out.clear();
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    // The descriptor is reused, so any state left by an earlier conversion that stopped at a fault
    // is reset first.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    bool clean = true;
    char buf[1024];
    auto* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      // Output made before a fault is kept too, which is how strict callers get the text up to the
      // bad sequence.
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r != static_cast<size_t>(-1)) continue;
      // The buffer is full but the input is good: src and left have already advanced, so the loop
      // goes on with an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ (bad or unmappable) or EINVAL (cut short at the end).
      clean = false;
      if (strict) return false;
      out.append(replacement);
      // The skip is capped at the bytes left, or the subtraction from left would wrap around.
      size_t skip = skipUnit < left ? skipUnit : left;
      src += skip;
      left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    return clean;
  }

 private:
  iconv_t cd_;
};

Converter& GbkToUtf8Conv() {
  thread_local Converter c("UTF-8", kGbkCodePage);
  return c;
}
Converter& Utf8ToGbkConv() {
  thread_local Converter c(kGbkCodePage, "UTF-8");
  return c;
}
Converter& GbkToUcs4Conv() {
  thread_local Converter c("UCS-4LE", kGbkCodePage);
  return c;
}
Converter& Ucs4ToGbkConv() {
  thread_local Converter c(kGbkCodePage, "UCS-4LE");
  return c;
}

// Skips one UTF-8 sequence (or one stray byte) after a conversion fault.
size_t Utf8SkipLength(std::string_view s, size_t at) {
  auto b = static_cast<uint8_t>(s[at]);
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // Stops at the first byte that is no continuation: E4 B8 41 gives 2, so the 'A' survives. The
  // result is at least 1, which keeps the caller's walk moving.
  size_t i = 1;
  while (i < n && at + i < s.size() && (static_cast<uint8_t>(s[at + i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

bool GbkToUtf8(std::string_view gbk, std::string& out) {
  return GbkToUtf8Conv().Run(gbk.data(), gbk.size(), out, true, "", 1);
}

bool Utf8ToGbk(std::string_view utf8, std::string& out) {
  return Utf8ToGbkConv().Run(utf8.data(), utf8.size(), out, true, "", 1);
}

bool GbkToUcs4(std::string_view gbk, std::u32string& out) {
  std::string bytes;
  bool ok = GbkToUcs4Conv().Run(gbk.data(), gbk.size(), bytes, true, "", 1);
  out.resize(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i * 4;
    // Assembles the little-endian bytes whatever the host's order: 2D 4E 00 00 becomes U+4E2D. The
    // top byte is widened before its shift so that it cannot overflow an int.
    out[i] = static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
  }
  return ok;
}

bool Ucs4ToGbk(std::u32string_view ucs4, std::string& out) {
  std::string bytes(ucs4.size() * 4, '\0');
  for (size_t i = 0; i < ucs4.size(); ++i) {
    auto c = static_cast<uint32_t>(ucs4[i]);
    // Lowest byte first, to match the UCS-4LE name the descriptor was opened with.
    for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<char>((c >> (8 * k)) & 0xFF);
  }
  return Ucs4ToGbkConv().Run(bytes.data(), bytes.size(), out, true, "", 4);
}

std::string GbkToUtf8Lossy(std::string_view gbk) {
  std::string out;
  // The result of Run is ignored because the text is wanted even after faults: FF followed by 'a'
  // gives "?a".
  GbkToUtf8Conv().Run(gbk.data(), gbk.size(), out, false, "?", 1);
  return out;
}

std::string Utf8ToGbkLossy(std::string_view utf8) {
  std::string out;
  if (Utf8ToGbk(utf8, out)) return out;
  // Walk sequence by sequence so one unmappable character costs one '?'.
  out.clear();
  std::string piece;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t n = Utf8SkipLength(utf8, i);
    // A four-byte emoji costs one '?' here, where Run skipping single bytes would write four.
    if (Utf8ToGbk(utf8.substr(i, n), piece))
      out += piece;
    else
      out += '?';
    i += n;
  }
  return out;
}

}  // namespace plat
